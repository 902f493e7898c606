#include "widgets/divider.h"

#include "widgets/theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace widgets {

QRectF snappedToDevicePixels(const QPainter& painter, const QRectF& rect) {
  const QTransform toDevice = painter.deviceTransform();
  if (!toDevice.isInvertible() || toDevice.isRotating()) return rect;
  const QRectF device = toDevice.mapRect(rect);
  // Whole pixels that the rect covers (at least one), about its middle: a
  // line stays inside the widget that draws it.
  const auto snap = [](double start, double extent, double& outStart, double& outExtent) {
    outExtent = std::max(1.0, std::floor(extent));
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

}  // namespace widgets
