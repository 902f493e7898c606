#pragma once

#include "features/calendar/time_grid/time_grid_data.h"
#include "features/calendar/time_grid/tinted_drop_target.h"
#include "models/calendar.h"
#include "widgets/painted_items.h"
#include "widgets/press_tracker.h"

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

namespace features::calendar {

namespace detail {

// The one-day grid's header; a tap on it does not change the focused day.
// Its all-day chips are painted in one sideways line that the wheel
// scrolls, so a day with many all-day events makes no widget per event; a
// tap on a chip opens its occurrence and a drag moves it.
class SingleDayHeader final : public TintedDropTarget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  SingleDayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);
  static int heightFor(const QWidget* context);
  QDate day() const { return day_; }
  // The chips' occurrences in order, their time labels and where each is
  // drawn (scrolled).
  const std::vector<models::EventOccurrence>& occurrences() const { return data_.allDay; }
  QString timeTextOf(int chip) const { return times_[static_cast<std::size_t>(chip)]; }
  QRect chipRect(int chip) const;
  int chipAt(QPoint pos) const;  // -1 for none
  int scrollOffset() const { return scroll_; }

  int paintedCount() const override { return static_cast<int>(widths_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;

 protected:
  bool accepts(const CalendarDragItem&) const override { return true; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDay(const TimeGridDay& data);
  QRect lineRect() const;
  void scrollTo(int offset);
  void startChipDrag(int chip, QPoint grab);

  const QDate day_;
  TimeGridDay data_;
  std::vector<QString> times_;
  std::vector<int> lefts_;  // each chip's left within the line, unscrolled
  std::vector<int> widths_;
  int scroll_ = 0;
  int pressed_ = -1;
  widgets::PressTracker press_;
  int dragging_ = -1;  // faded in place
};

}  // namespace detail
}  // namespace features::calendar
