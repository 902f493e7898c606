/*
 * Splits its width into one column per added widget; the columns are set only on a resize, so
 * widgets are added before it.
 */
#include "features/calendar/time_grid/days_row.h"

namespace features::calendar::detail {

void DaysRow::add(QWidget* day) {
  day->setParent(this);
  days_.push_back(day);
}

void DaysRow::resizeEvent(QResizeEvent* event) {
  const int n = static_cast<int>(days_.size());
  for (int i = 0; i < n; ++i) {
    // Both edges come from the full width, so rounding leaves no gap: 100 over 3 days gives edges
    // 0, 33, 66 and 100.
    const int left = width() * i / n;
    const int right = width() * (i + 1) / n;
    days_[static_cast<std::size_t>(i)]->setGeometry(left, 0, right - left, height());
  }
  QWidget::resizeEvent(event);
}

}  // namespace features::calendar::detail
