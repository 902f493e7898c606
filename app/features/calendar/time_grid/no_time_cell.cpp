/*
 * Shows a day's tasks as a list of chips, with a line for the rest when the collapsed cell is too
 * small. New looks and a new capacity both lead to refresh, which decides how many tasks are
 * shown, and then to place, which sets the geometry. expanded_ is fixed at construction, so the
 * expand callback cannot change this cell and its owner has to act on it.
 */
#include "features/calendar/time_grid/no_time_cell.h"

#include "features/calendar/calendar_drag.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/link_line.h"
#include "features/calendar/time_grid/part_helpers.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "l10n/l10n.h"
#include "models/task.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

NoTimeCell::NoTimeCell(platform::ProviderContainer& container, QDate day, bool expanded,
                       std::function<void()> onExpand, QWidget* parent)
    : TintedDropTarget(container, parent),
      day_(day),
      expanded_(expanded),
      onExpand_(std::move(onExpand)) {
  setObjectName(QStringLiteral("noTimeCell"));
  // The list is made before the binding below, because setLooks passes its data on to rows_.
  rows_ = new ChipRows(container_, this);
  rows_->setAccessibleName(l10n::tr("Без времени"));
  // The rows are as tall as the look makes them.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { place(); });
  }
  platform::bind(this, container_, timeGridDayChipsProvider(day_),
                 [this](const TimeGridDayChips& chips) { setLooks(chips.noTime); });
}

// The tasks are read from the list and not from looks_, so those behind the "ещё {n}" line are
// left out.
std::vector<models::TaskPtr> NoTimeCell::shownTasks() const {
  std::vector<models::TaskPtr> out;
  for (const ChipLook& look : rows_->looks()) out.push_back(look.task);
  return out;
}

void NoTimeCell::setLooks(const std::vector<ChipLook>& looks) {
  // looks_ starts out empty, so without built_ a first empty list would look unchanged and refresh
  // would be skipped.
  if (built_ && looks == looks_) return;
  built_ = true;
  looks_ = looks;
  refresh();
}

void NoTimeCell::setCapacity(int rows) {
  // At least one row is kept, because refresh takes one from the capacity as an unsigned number,
  // and 0 would wrap round to a huge count.
  rows = std::max(1, rows);
  if (rows == capacity_) return;
  capacity_ = rows;
  if (built_) refresh();
}

void NoTimeCell::refresh() {
  // With a capacity of 3, 3 tasks are all shown, while 5 tasks give 2 chips and a line with n = 3.
  // With a capacity of 1, 2 tasks give no chips and a line with n = 2.
  const std::size_t count = looks_.size();
  const auto capacity = static_cast<std::size_t>(capacity_);
  // Collapsed, the rows that do not hold every task end in "ещё {n}".
  const std::size_t shown = expanded_ || count <= capacity ? count : capacity - 1;
  rows_->setLooks(std::vector<ChipLook>(looks_.begin(), looks_.begin() + std::ptrdiff_t(shown)));
  // It only expands; the gutter's label collapses.
  more_ = LinkLine::replace(
      more_,
      shown < count ? l10n::tr("ещё {n}", {{"n", static_cast<qint64>(count - shown)}}) : QString(),
      [this] { onExpand_(); }, this);
  // The number of chips may have changed and a new line has no place yet, so the geometry is set
  // again.
  place();
}

void NoTimeCell::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QRect inner = rect().adjusted(m.px(2), m.px(2), -m.px(2), -m.px(2));
  // No line needs placing here, since an expanded cell shows every task and refresh then leaves
  // more_ null.
  if (expanded_) {
    // Expanded, a day with more tasks than rows scrolls inside the cell.
    rows_->setGeometry(inner);
    return;
  }
  // The list is only as tall as its content, so the line follows right under the last chip, and it
  // is cut to the cell where that is shorter.
  const int tall = std::min(rows_->contentHeight(), std::max(0, inner.height()));
  rows_->setGeometry(inner.left(), inner.top(), inner.width(), tall);
  if (more_) {
    more_->setGeometry(inner.left(), inner.top() + tall + m.px(kGap), inner.width(),
                       LinkLine::heightFor(this));
  }
}

void NoTimeCell::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void NoTimeCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  // The day's left border is painted after the tint so that the tint does not cover it.
  painter.fillRect(QRectF(0, 0, 1, height()), widgets::roleColor(s.outlineVariant, 0.35));
}

void NoTimeCell::dropped(CalendarDragItem item) {
  runMove(jobs_, moveToDay(this, container_, std::move(item), day_, true));
}

}  // namespace features::calendar::detail
