#pragma once
// One checker of a screen as drawn, for the widget tests: every visible text
// fits its widget, every visible widget lies inside its parent and has a size,
// and every text stands out from what is drawn behind it. A test builds the
// screen in the state it cares about and asserts EXPECT_TRUE(layoutSound(w)),
// which names each fault and the widget (object names from the window down).

#include <QColor>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QWidget;

namespace testing_layout {

struct CheckOptions {
  // The least contrast of a text's darkest or lightest pixel with the colour
  // most of its box has. The measured ink of anti-aliased glyphs is paler
  // than the text colour, so this sits below the 4.5 of body text.
  double minContrast = 3.0;
};

// Every fault of the visible widgets under root (root included), one line each.
QStringList layoutFaults(QWidget* root, const CheckOptions& options = {});

// For EXPECT_TRUE: the faults, if any, as the failure's message.
::testing::AssertionResult layoutSound(QWidget* root, const CheckOptions& options = {});

// EXPECT_TRUE(layoutSound(root)), with what the screen shows in the message.
void expectSound(QWidget* root, const QString& what, const CheckOptions& options = {});

// The contrast ratio of two colours (1 to 21), by their relative luminance.
double contrastRatio(QRgb a, QRgb b);

}  // namespace testing_layout
