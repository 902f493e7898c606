#pragma once
// A one-pixel line in the scheme's outline-variant colour, between areas
// (the shell's navigation and its sections) or in a row ("или"), on whole
// device pixels at any scale.

#include <QRectF>
#include <QWidget>

class QPainter;

namespace widgets {

// rect as the painter puts it on the device, moved onto the whole device
// pixels it covers (at least one) about its middle: at a fractional scale
// every line of one width is equally sharp and thick, wherever it lies.
QRectF snappedToDevicePixels(const QPainter& painter, const QRectF& rect);

class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::Orientation orientation_;
};

}  // namespace widgets
