/*
 * Paints a thin separator and supplies two painting helpers, one for crisp edges and one for tall
 * translucent fills. Divider fixes its thickness at one logical pixel, and its paint handler snaps
 * that rectangle to the device grid before filling it. Both helpers compute in device coordinates
 * and map back, because the painter takes logical ones.
 */
#include "widgets/divider.h"

#include "widgets/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace widgets {

QRectF snappedToDevicePixels(const QPainter& painter, const QRectF& rect) {
  const QTransform toDevice = painter.deviceTransform();
  // A rotated rect has no edges along the pixel grid and a singular transform has no way back, so
  // both leave rect as it was.
  if (!toDevice.isInvertible() || toDevice.isRotating()) return rect;
  const QRectF device = toDevice.mapRect(rect);
  // Whole pixels that the rect covers (at least one), about its middle: a
  // line stays inside the widget that draws it.
  const auto snap = [](double start, double extent, double& outStart, double& outExtent) {
    outExtent = std::max(1.0, std::floor(extent));
    // A start of 10.4 and an extent of 1.5 give one pixel at floor(11.15) = 11, the pixel that
    // holds the middle.
    outStart = std::floor(start + extent / 2 - outExtent / 2 + 0.5);
  };
  double left = 0, width = 0, top = 0, height = 0;
  snap(device.left(), device.width(), left, width);
  snap(device.top(), device.height(), top, height);
  return toDevice.inverted().mapRect(QRectF(left, top, width, height));
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  if (orientation == Qt::Horizontal) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(1);
  }
}

QSize Divider::sizeHint() const {
  return orientation_ == Qt::Horizontal ? QSize(16, 1) : QSize(1, 16);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(snappedToDevicePixels(painter, QRectF(rect())),
                   roleColor(Theme::scheme(this).outlineVariant));
}

void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color) {
  const QTransform toDevice = painter.deviceTransform();
  // The band arithmetic uses just dy and m22, so rotation, shear and a vertical flip take the
  // plain fill.
  if (color.alpha() == 255 || toDevice.type() > QTransform::TxScale || toDevice.m22() <= 0) {
    painter.fillRect(rect, color);
    return;
  }
  // The bands meet on whole device rows, so that neither rounding nor
  // antialiasing leaves a seam where they join.
  constexpr double kRows = 64;
  const double bottom = toDevice.map(QPointF(0, rect.bottom())).y();
  double from = toDevice.map(QPointF(0, rect.top())).y();
  // The first edge lies strictly past from, so the first band is not empty: 10 gives 64, and 64
  // gives 128.
  double to = (std::floor(from / kRows) + 1) * kRows;
  const auto logical = [&toDevice](double y) { return (y - toDevice.dy()) / toDevice.m22(); };
  while (from < bottom) {
    const double end = std::min(to, bottom);
    const double top = logical(from);
    painter.fillRect(QRectF(rect.left(), top, rect.width(), logical(end) - top), color);
    from = end;
    to += kRows;
  }
}

}  // namespace widgets
