#pragma once

#include <QWidget>

class QPaintEvent;

namespace features::calendar {

namespace detail {

// The hour gutter: 01:00 to 23:00, right-aligned 6 pixels from the edge.
class HourLabels final : public QWidget {
  Q_OBJECT

 public:
  explicit HourLabels(QWidget* parent = nullptr) : QWidget(parent) {}
  // The gutter's width: 52 logical pixels, or the widest label's room.
  static int widthFor(const QWidget* context);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace detail
}  // namespace features::calendar
