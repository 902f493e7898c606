#pragma once

#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/tinted_drop_target.h"
#include "models/task.h"

#include <QDate>

#include <functional>
#include <vector>

namespace features::calendar {

namespace detail {

class LinkLine;

// One day of the no-time strip: its tasks as 18-pixel chips painted by one
// list (ChipRows). Collapsed, the strip has room for three rows (fewer on a
// short view): a day with more tasks than rows shows the first rows but one
// and "ещё {n}" in the last. Expanded, all of them, scrolling inside the
// cell. Takes tasks only.
class NoTimeCell final : public TintedDropTarget {
  Q_OBJECT

 public:
  static constexpr double kRow = 18;
  static constexpr double kGap = 2;

  NoTimeCell(platform::ProviderContainer& container, QDate day, bool expanded,
             std::function<void()> onExpand, QWidget* parent = nullptr);
  QDate day() const { return day_; }
  // The tasks shown as chips, in order.
  std::vector<models::TaskPtr> shownTasks() const;
  ChipRows* chipRows() const { return rows_; }
  LinkLine* moreLine() const { return more_; }
  // The rows the collapsed strip has (three, fewer on a short view).
  void setCapacity(int rows);

 protected:
  bool accepts(const CalendarDragItem& item) const override { return item.task != nullptr; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setLooks(const std::vector<ChipLook>& looks);
  void refresh();
  void place();

  const QDate day_;
  const bool expanded_;
  std::function<void()> onExpand_;
  std::vector<ChipLook> looks_;
  bool built_ = false;
  int capacity_ = 3;
  ChipRows* rows_ = nullptr;
  LinkLine* more_ = nullptr;
};

}  // namespace detail
}  // namespace features::calendar
