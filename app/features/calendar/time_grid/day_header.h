#pragma once

#include "features/calendar/time_grid/time_grid_data.h"
#include "features/calendar/time_grid/tinted_drop_target.h"
#include "widgets/painted_items.h"

#include <QDate>
#include <QRect>

#include <cstddef>
#include <vector>

namespace features::calendar {

class CalendarDraggable;

namespace detail {

// One day's header in a grid of two to seven days, 92 pixels tall: two rows
// of chips, or one where the view is short (the grid sets it). Its chips are
// widgets (each drags); the keyboard and assistive tools reach them as the
// header's painted items.
class DayHeader final : public TintedDropTarget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  DayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);
  // 92 logical pixels with two rows of chips, or what its texts need at a
  // larger text scale.
  static int heightFor(const QWidget* context, int chipRows = 2);
  // Two rows of chips (two events, or one and "+N" under it for more) or
  // one (one event, or one and "+N" beside it for more).
  void setChipRows(int rows);
  int chipRows() const { return rows_; }
  QDate day() const { return day_; }
  // The chips shown, and the "+N" after them (empty when none).
  std::vector<CalendarDraggable*> chips() const { return chips_; }
  QString moreText() const;

  int paintedCount() const override { return static_cast<int>(chips_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;

 protected:
  bool accepts(const CalendarDragItem&) const override { return true; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void setDay(const TimeGridDay& data);
  void rebuild();
  std::size_t shownCount() const;
  QRect moreRect() const;
  void place();

  const QDate day_;
  TimeGridDay data_;
  int rows_ = 2;
  std::vector<CalendarDraggable*> chips_;
};

}  // namespace detail
}  // namespace features::calendar
