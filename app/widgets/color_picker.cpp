/*
 * Draws colour discs and lays out a wrapping palette of round buttons without a layout object. A
 * click only calls onChanged_; the mark moves when the owner answers with setSelected. Row count,
 * height and positions all derive from the first swatch's current width and the scaled gap, so
 * they agree after a resize or a change of scale.
 */
#include "widgets/color_picker.h"

#include "l10n/l10n.h"
#include "widgets/backdrop.h"
#include "widgets/color_names.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

constexpr int kSwatch = 36;
constexpr int kSpacing = 8;

// Without Q_OBJECT there is no qobject_cast to this type; the picker uses static_cast, which holds
// because it puts nothing but Swatch objects in swatches_.
class Swatch final : public QAbstractButton {
 public:
  Swatch(std::int64_t color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    const int side = Metrics::of(parent).px(kSwatch);
    setFixedSize(side, side);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(colorName(color));
  }
  std::int64_t color() const { return color_; }
  void setMarked(bool marked) {
    marked_ = marked;
    // The mark is otherwise only painted, so the description carries it to assistive tools.
    setAccessibleDescription(marked ? l10n::tr("Выбран") : QString());
    update();
  }
  bool marked() const { return marked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (marked_) {
      painter.setPen(QPen(palette().color(QPalette::WindowText), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(itemColor(color_));
    // At a side of 36 the box is 34 wide and the disc 26; the 2-pixel mark, centred on the box's
    // edge, leaves 3 pixels clear around the disc.
    painter.drawEllipse(box.adjusted(4, 4, -4, -4));
    if (hasFocus()) {
      painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(box);
    }
  }

 private:
  std::int64_t color_;
  bool marked_ = false;
};

}  // namespace

ColorDot::ColorDot(std::int64_t color, double diameter, QWidget* parent)
    : QWidget(parent), color_(color), diameter_(diameter) {
  // Rounded up so that a fractional disc is not cut off: a diameter of 7.5 gets an 8 by 8 widget.
  const int side = static_cast<int>(std::ceil(diameter_));
  setFixedSize(side, side);
}

void ColorDot::setColor(std::int64_t color) {
  color_ = color;
  update();
}

QSize ColorDot::sizeHint() const {
  const int side = static_cast<int>(std::ceil(diameter_));
  return {side, side};
}

QPixmap dotPixmap(std::int64_t argb, qreal ratio, int gap) {
  QPixmap pixmap(QSize(10 + gap, 10) * ratio);
  // Set before the painter opens, so drawing is in logical pixels: with gap 6 and ratio 1.5 the
  // pixmap is 24 by 15 device pixels, and the dot still measures 10.
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(itemColor(argb));
  painter.drawEllipse(QRectF(0, 0, 10, 10));
  return pixmap;
}

void paintDisc(QPainter& painter, const QRectF& rect, const QColor& color,
               const core::ColorScheme& scheme) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(rect);
  const double a = relativeLuminance(color.rgba());
  const double b = relativeLuminance(scheme.surface);
  // The WCAG contrast ratio: luminances 1.0 and 0.4 give 1.05 / 0.45 = 2.33, so the ring is drawn;
  // 1.0 and 0.2 give 4.2, and it is not.
  if ((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) < 3.0) {
    const double ring = std::max(1.0, rect.width() / 20);
    painter.setPen(QPen(roleColor(scheme.outline), ring));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the stroke, so the ring stays within rect.
    painter.drawEllipse(rect.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
  }
  painter.restore();
}

void ColorDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintDisc(painter, QRectF(0, 0, diameter_, diameter_), itemColor(color_), Theme::scheme(this));
}

ColorPicker::ColorPicker(std::int64_t selected, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), selected_(selected), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("colorPicker"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (std::int64_t color : kPaletteColors) {
    auto* swatch = new Swatch(color, this);
    connect(swatch, &QAbstractButton::clicked, this, [this, color] {
      if (onChanged_) onChanged_(color);
    });
    swatches_.push_back(swatch);
  }
  // Needs the swatches made above; selected_ alone marks nothing.
  setSelected(selected);
  placeSwatches();
}

void ColorPicker::setSelected(std::int64_t color) {
  selected_ = color;
  for (QAbstractButton* button : swatches_) {
    auto* swatch = static_cast<Swatch*>(button);
    // The whole 64-bit values are compared, so the same colour with another alpha, or
    // sign-extended from 32 bits, marks no swatch.
    swatch->setMarked(swatch->color() == color);
  }
}

QAbstractButton* ColorPicker::selectedSwatch() const {
  for (QAbstractButton* button : swatches_) {
    if (static_cast<Swatch*>(button)->marked()) return button;
  }
  return nullptr;
}

int ColorPicker::side() const { return swatches_.empty() ? 0 : swatches_.front()->width(); }

int ColorPicker::gap() const { return Metrics::of(this).px(kSpacing); }

// n swatches need n sides but n - 1 gaps, hence the extra gap: at side 36 and gap 8, width 300
// gives 308 / 44 = 7. At least 1, as placeSwatches divides by it.
int ColorPicker::perRow(int width) const { return std::max(1, (width + gap()) / (side() + gap())); }

int ColorPicker::heightForWidth(int width) const {
  const int count = static_cast<int>(swatches_.size());
  // Rounds up: 11 swatches at 7 a row take 2 rows, 80 pixels high with side 36 and gap 8.
  const int rows = (count + perRow(width) - 1) / perRow(width);
  return rows * side() + std::max(0, rows - 1) * gap();
}

QSize ColorPicker::sizeHint() const {
  const int count = static_cast<int>(swatches_.size());
  // The preferred width puts all swatches in one row; the minimum below lets a layout squeeze them
  // into one column.
  return {count * side() + (count - 1) * gap(), side()};
}

QSize ColorPicker::minimumSizeHint() const { return {side(), side()}; }

bool ColorPicker::event(QEvent* event) {
  // A swatch was resized (a new interface scale): the rows are taller.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    // The picker's own width may stay the same, and then no resize event would move the swatches.
    placeSwatches();
  }
  return QWidget::event(event);
}

void ColorPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSwatches();
}

void ColorPicker::placeSwatches() {
  const int columns = perRow(width());
  for (std::size_t i = 0; i < swatches_.size(); ++i) {
    // With 7 columns, index 8 goes to row 1, column 1.
    const int row = static_cast<int>(i) / columns;
    const int column = static_cast<int>(i) % columns;
    swatches_[i]->move(column * (side() + gap()), row * (side() + gap()));
  }
}

}  // namespace widgets
