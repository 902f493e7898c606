#pragma once

#include "features/calendar/time_grid/time_grid_data.h"
#include "features/calendar/time_grid/tinted_drop_target.h"

#include <QDate>

#include <vector>

namespace features::calendar {

class CalendarDraggable;

namespace detail {

// One day's header in a grid of two to seven days, 92 pixels tall.
class DayHeader final : public TintedDropTarget {
  Q_OBJECT

 public:
  DayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);
  // 92 logical pixels, or what its texts need at a larger text scale.
  static int heightFor(const QWidget* context);
  QDate day() const { return day_; }
  // The chips shown, and the "+N" after the first (empty when none).
  std::vector<CalendarDraggable*> chips() const { return chips_; }
  QString moreText() const;

 protected:
  bool accepts(const CalendarDragItem&) const override { return true; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setDay(const TimeGridDay& data);
  void place();

  const QDate day_;
  TimeGridDay data_;
  std::vector<CalendarDraggable*> chips_;
};

}  // namespace detail
}  // namespace features::calendar
