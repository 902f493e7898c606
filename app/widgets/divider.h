#pragma once
// A one-pixel line in the scheme's outline-variant colour, between areas
// (the shell's navigation and its sections) or in a row ("или"), on whole
// device pixels at any scale.

#include <QRectF>
#include <QWidget>

class QColor;
class QPainter;

namespace widgets {

// rect as the painter puts it on the device, moved onto the whole device
// pixels it covers (at least one) about its middle: at a fractional scale
// every line of one width is equally sharp and thick, wherever it lies.
QRectF snappedToDevicePixels(const QPainter& painter, const QRectF& rect);

// painter.fillRect(rect, color), a translucent colour in bands of at most 64
// device rows: Qt's raster engine hands a blended fill of more rows to its
// thread pool, and waking that costs several times the fill (ten times on
// one core). For the tall translucent fills of a frame: a column's line, a
// day's tint.
void fillInBands(QPainter& painter, const QRectF& rect, const QColor& color);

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
