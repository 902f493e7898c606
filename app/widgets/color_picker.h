#pragma once
// A small filled circle of a colour, and the choice of one colour from the
// fixed palette that projects also take their colours from. Colours are ARGB
// integers.

#include "core/color_scheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPixmap;
class QRectF;

namespace widgets {

inline constexpr std::array<std::int64_t, 11> kPaletteColors = {
    0xFF3949AB, 0xFF1E88E5, 0xFF00897B, 0xFF43A047, 0xFFF9A825, 0xFFFB8C00,
    0xFFE53935, 0xFFD81B60, 0xFF8E24AA, 0xFF6D4C41, 0xFF546E7A,
};

// A filled circle of color in rect; when the colour lies too close to the
// scheme's surface to show its edge (below 3:1), a ring in the outline colour
// marks it.
void paintDisc(QPainter& painter, const QRectF& rect, const QColor& color,
               const core::ColorScheme& scheme);

// The icon of a coloured choice in a combo box: a 10-pixel dot of argb, then
// gap pixels of space before the name, drawn for the device pixel ratio.
QPixmap dotPixmap(std::int64_t argb, qreal ratio, int gap);

class ColorDot : public QWidget {
  Q_OBJECT

 public:
  // diameter in logical pixels (callers use 6 to 12).
  ColorDot(std::int64_t color, double diameter, QWidget* parent = nullptr);

  std::int64_t color() const { return color_; }
  void setColor(std::int64_t color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t color_;
  double diameter_;
};

// The eleven swatches wrapped into rows; the swatch equal to the selected
// value has a border (a value outside the palette marks none). A tap reports
// the swatch's colour; the picker keeps no choice: the caller sets the new
// value with setSelected().
class ColorPicker : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(std::int64_t)>;
  ColorPicker(std::int64_t selected, OnChanged onChanged, QWidget* parent = nullptr);

  std::int64_t selected() const { return selected_; }
  void setSelected(std::int64_t color);
  // The swatches in palette order.
  const std::vector<QAbstractButton*>& swatches() const { return swatches_; }
  // The swatch shown selected; null when none.
  QAbstractButton* selectedSwatch() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The swatches' side as they are now (a new interface scale resizes
  // them) and the gap between them at the current scale.
  int side() const;
  int gap() const;
  int perRow(int width) const;
  void placeSwatches();
  std::int64_t selected_;
  OnChanged onChanged_;
  std::vector<QAbstractButton*> swatches_;
};

}  // namespace widgets
