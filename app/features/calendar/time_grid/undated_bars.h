#pragma once

#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/tinted_drop_target.h"
#include "models/task.h"

#include <functional>
#include <vector>

namespace features::calendar {

namespace detail {

class LinkLine;

// The bar of undated tasks across the days: the first two and "ещё {n} без
// срока" when there are more than three, all of them (scrolling past eight)
// and "Свернуть" when expanded, painted by one list (ChipRows). Takes tasks
// that have a due time, and takes it away.
class UndatedBars final : public TintedDropTarget {
  Q_OBJECT

 public:
  static constexpr double kRow = 20;
  static constexpr double kBar = 18;
  static constexpr double kMinImageWidth = 60;

  UndatedBars(platform::ProviderContainer& container, std::function<void()> onToggle,
              QWidget* parent = nullptr);
  // Rows the bar takes for that many tasks (logical height: rows × 20 + 3).
  // capacity: the rows it has collapsed (three, fewer on a short view).
  static int rowsFor(int count, bool expanded, int capacity = 3);
  void setCapacity(int rows);
  void set(std::vector<models::TaskPtr> tasks, bool expanded, int days);
  // The tasks shown as bars, in order.
  std::vector<models::TaskPtr> shownTasks() const;
  ChipRows* chipRows() const { return rows_; }
  LinkLine* line() const { return line_; }
  // The dragged image's width, logical pixels.
  double imageWidth() const;

 protected:
  bool accepts(const CalendarDragItem& item) const override;
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void place();

  std::function<void()> onToggle_;
  std::vector<models::TaskPtr> tasks_;
  std::vector<ChipLook> looks_;
  bool expanded_ = false;
  int capacity_ = 3;
  int days_ = 1;
  bool built_ = false;
  ChipRows* rows_ = nullptr;
  LinkLine* line_ = nullptr;
};

}  // namespace detail
}  // namespace features::calendar
