/*
 * Lists the tasks without a due date as chip rows, with a line beneath that expands or collapses
 * them when they exceed the capacity. Tasks arrive through set() and their looks through a
 * provider; build() combines the two, picks how many chips to show and ends in place(), which
 * divides the height between rows and line. The widget doesn't size itself: the owner can ask
 * rowsFor() for the row count. A task with a due date dropped here has it cleared.
 */
#include "features/calendar/time_grid/undated_bars.h"

#include "features/calendar/calendar_drag.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/link_line.h"
#include "features/calendar/time_grid/part_helpers.h"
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

UndatedBars::UndatedBars(platform::ProviderContainer& container, std::function<void()> onToggle,
                         QWidget* parent)
    : TintedDropTarget(container, parent), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("undatedBars"));
  rows_ = new ChipRows(container_, this);
  rows_->setAccessibleName(l10n::tr("Без срока"));
  // The rows are as tall as the look makes them.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { place(); });
  }
  rows_->feedbackWidth = [this] { return imageWidth(); };
  platform::bind(this, container_, timeGridUndatedChipsProvider,
                 [this](const std::vector<ChipLook>& looks) {
                   looks_ = looks;
                   // Looks that arrive before the first set() are only stored; that call builds
                   // with them.
                   if (built_) build();
                 });
}

int UndatedBars::rowsFor(int count, bool expanded, int capacity) {
  if (count <= 0) return 0;
  // The extra row is the line's. With capacity 3, five tasks take 6 rows expanded and 3 collapsed;
  // twelve take 9 expanded, since chips stop at eight.
  if (expanded && count > capacity) return std::min(count, 8) + 1;
  return std::min(count, capacity);
}

void UndatedBars::setCapacity(int rows) {
  // At least one row, because build() subtracts one from the capacity as an unsigned number.
  rows = std::max(1, rows);
  if (rows == capacity_) return;
  capacity_ = rows;
  if (built_) build();
}

void UndatedBars::set(std::vector<models::TaskPtr> tasks, bool expanded, int days) {
  // Testing built_ lets the first call through even when its arguments equal the initial values.
  if (tasks == tasks_ && expanded == expanded_ && days == days_ && built_) return;
  tasks_ = std::move(tasks);
  expanded_ = expanded;
  // imageWidth() divides by this.
  days_ = std::max(days, 1);
  build();
}

double UndatedBars::imageWidth() const {
  const double logical = widgets::Metrics::of(this).logicalWidth(width());
  // About one day column wide: 700 across 7 days gives 96, unless the minimum is larger.
  return std::max(logical / days_ - 4, kMinImageWidth);
}

std::vector<models::TaskPtr> UndatedBars::shownTasks() const {
  std::vector<models::TaskPtr> out;
  for (const ChipLook& look : rows_->looks()) out.push_back(look.task);
  return out;
}

void UndatedBars::build() {
  built_ = true;
  const auto capacity = static_cast<std::size_t>(capacity_);
  const bool overflows = tasks_.size() > capacity;
  const bool expanded = expanded_ && overflows;
  // The looks follow the same list as tasks_; between their two updates
  // the shorter one counts. Collapsed, the last row of an overflowing bar
  // is its line.
  const std::size_t count = std::min(tasks_.size(), looks_.size());
  // Five tasks at capacity 3 show two chips and a line counting the other three. At capacity 1 an
  // overflowing bar shows just the line.
  const std::size_t shown =
      expanded || !overflows ? count : std::min<std::size_t>(capacity - 1, count);
  rows_->setLooks(std::vector<ChipLook>(looks_.begin(), looks_.begin() + std::ptrdiff_t(shown)));
  QString text;
  if (expanded) {
    text = l10n::tr("Свернуть");
  } else if (overflows) {
    // Counted from tasks_, so tasks whose looks haven't arrived are included in the number.
    text = l10n::tr("ещё {n} без срока", {{"n", static_cast<qint64>(tasks_.size() - shown)}});
  }
  line_ = LinkLine::replace(
      line_, text, [this] { onToggle_(); }, this);
  rows_->setVisible(!tasks_.empty());
  place();
}

void UndatedBars::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QRect inner = rect().adjusted(m.px(2), m.px(2), -m.px(2), -m.px(1));
  const int lineHeight = line_ ? LinkLine::heightFor(this) + m.px(2) : 0;
  // At most eight rows show when expanded; the rest scroll.
  const int room = std::max(0, inner.height() - lineHeight);
  // Expanded rows fill the room above the line; collapsed ones are no taller than their content,
  // which keeps the line right under the last chip.
  const int tall = expanded_ ? room : std::min(rows_->contentHeight(), room);
  rows_->setGeometry(inner.left(), inner.top(), inner.width(), tall);
  if (line_) {
    line_->setGeometry(inner.left(), inner.top() + tall + m.px(2), inner.width(),
                       LinkLine::heightFor(this));
  }
}

void UndatedBars::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void UndatedBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
}

bool UndatedBars::accepts(const CalendarDragItem& item) const {
  // A task without a due date is refused, as a drop would have nothing to clear.
  return item.task && item.task->dueAt.has_value();
}

void UndatedBars::dropped(CalendarDragItem item) {
  if (!item.task) return;
  runMove(jobs_, clearTaskDue(this, container_, *item.task));
}

}  // namespace features::calendar::detail
