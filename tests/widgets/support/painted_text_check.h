#pragma once
// A checker of the texts a painted list draws, which the widget checker
// cannot see (no widget stands for a row). The view is drawn onto a device
// that records each run of glyphs with its font, its box (the advance by the
// font's height) and whether the painter's clip cut it; a glyph of the icon
// font counts as an icon. Then, row by row: every text lies inside its row,
// under no icon and over no other text, is not cut by a clip, and where it
// ends with "…" it is none of the texts that must be shown whole.

#include <QFont>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

class QWidget;

namespace testing_layout {

struct DrawnText {
  QString text;
  QFont font;
  QRectF box;  // in the drawn widget's pixels
  bool icon = false;
  bool clipped = false;  // part of it lay outside the painter's clip
  QRectF shown;          // the part inside the clip
};

// Everything widget draws as glyphs (its children too), in drawing order;
// neighbouring runs of one line are joined. Glyphs of iconFamily are icons.
std::vector<DrawnText> drawnTexts(QWidget* widget, const QString& iconFamily);

struct PaintedList {
  QWidget* view = nullptr;  // what is drawn
  std::vector<QRect> rows;  // each row in view's pixels
  // Texts the list may not shorten (shown whole, or the list is wrong).
  QStringList whole;
  // The list cuts its texts at a box's edge on purpose: only what the clip
  // leaves counts.
  bool clipsByDesign = false;
  // The view does not scroll its rows: each lies inside it.
  bool rowsInView = false;
};

// Every fault, one line each, naming the text and its row.
QStringList paintedTextFaults(const PaintedList& list, const QString& iconFamily);

::testing::AssertionResult paintedTextSound(const PaintedList& list, const QString& iconFamily);

}  // namespace testing_layout
