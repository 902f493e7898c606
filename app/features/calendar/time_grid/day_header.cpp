/*
 * Shows a day's all-day occurrences as child chips under its weekday and number, and counts those
 * that do not fit as "+N". New data comes in through setDay, which stores it and calls rebuild
 * when the chips must change; rebuild makes the chips and place gives them their geometry. Chip i
 * stands for data_.allDay[i], and the painted items used by the keyboard depend on that match.
 * Height, chip geometry and painting all take their vertical offsets from dayHeaderParts, so they
 * stay in line.
 */
#include "features/calendar/time_grid/day_header.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/time_grid/header_chip.h"
#include "features/calendar/time_grid/part_helpers.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "state/calendar_view_state.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

namespace {

// What the multi-day header draws, from the top: the weekday, the day
// number's mark and its rows of chips (two, the second may be "+N"; one on a
// short view, "+N" then beside the first chip).
struct DayHeaderParts {
  int weekdayTop, weekdayHeight, markTop, markSide, chipsTop, chipHeight, chipStep, height;
};

QFont weekdayFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(widgets::TextRole::labelSmall, context->font());
}

// Each part starts where the one above ends, plus a gap. Unscaled, with fonts that fit the
// minimums, the weekday is at 4, the mark at 22 and the chips at 56. With a step of 18, two rows
// give 92 and one row gives 74. A larger font pushes down everything below it.
DayHeaderParts dayHeaderParts(const QWidget* context, int rows) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  DayHeaderParts p{};
  p.weekdayTop = m.px(4);
  p.weekdayHeight = std::max(m.px(16), QFontMetrics(weekdayFont(context)).height());
  p.markTop = p.weekdayTop + p.weekdayHeight + m.px(2);
  p.markSide = std::max(m.px(30), QFontMetrics(dayNumberFont(context, 16)).height());
  p.chipsTop = p.markTop + p.markSide + m.px(4);
  p.chipHeight = std::max(m.px(16), QFontMetrics(headerChipFont(context)).height());
  p.chipStep = p.chipHeight + m.px(2);
  p.height = p.chipsTop + rows * p.chipStep;
  return p;
}

}  // namespace

DayHeader::DayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : TintedDropTarget(container, parent), widgets::PaintedItems(this), day_(day) {
  setObjectName(QStringLiteral("dayHeader"));
  setAccessibleName(core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
}

void DayHeader::setDay(const TimeGridDay& data) {
  // The sizes are compared first because std::equal takes only the start of the second range and
  // would read past the end of a shorter data_.allDay.
  const bool same = data.allDay.size() == data_.allDay.size() &&
                    std::equal(data.allDay.begin(), data.allDay.end(), data_.allDay.begin(),
                               [](const auto& a, const auto& b) {
                                 return a.event == b.event && a.start == b.start && a.end == b.end;
                               }) &&
                    data.allDayColors == data_.allDayColors;
  data_ = data;
  // Unchanged data keeps the chip widgets in place. Without chips the rebuild still runs, so the
  // first data is handled even when it is empty.
  if (same && !chips_.empty()) return;
  rebuild();
}

// Values outside 1 to 2 are clamped, so 0 becomes 1 and 5 becomes 2. place and moreRect know only
// these two layouts.
void DayHeader::setChipRows(int rows) {
  rows = std::clamp(rows, 1, 2);
  if (rows == rows_) return;
  rows_ = rows;
  rebuild();
}

// With two rows, 2 events show 2 chips, but 3 events show 1 chip and "+2", since the count takes
// the second row. With one row, 2 events show 1 chip and "+1".
std::size_t DayHeader::shownCount() const {
  const std::size_t count = data_.allDay.size();
  // What does not fit is counted: one chip and "+N" under it, or beside it
  // where there is one row.
  return count <= static_cast<std::size_t>(rows_) ? count : 1;
}

void DayHeader::rebuild() {
  // deleteLater keeps an old chip alive until control is back in the event loop, so a chip whose
  // own event led here is not destroyed while its handler runs.
  for (CalendarDraggable* chip : chips_) chip->deleteLater();
  chips_.clear();
  const std::size_t shown = shownCount();
  for (std::size_t i = 0; i < shown; ++i) {
    // The colours are read by the same index as the occurrences, so allDayColors needs an entry
    // for each one shown.
    auto* chip = new CalendarDraggable(
        container_, CalendarDragItem{nullptr, data_.allDay[i]},
        new HeaderChip(container_, data_.allDay[i], data_.allDayColors[i]), std::nullopt, this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    chip->show();
    chips_.push_back(chip);
  }
  // The chips get their geometry before itemsChanged, because paintedItem builds its rectangles
  // from it.
  place();
  itemsChanged();
  update();
}

// The index must be from 0 to paintedCount() - 1, as it goes straight into data_.allDay and
// chips_.
widgets::PaintedItem DayHeader::paintedItem(int index) const {
  const auto i = static_cast<std::size_t>(index);
  widgets::PaintedItem item;
  item.name = shownTitle(data_.allDay[i]);
  item.description = headerChipDescription(data_.allDay[i], day_);
  // Around the chip: its ring is drawn beside it, the chip covering the rest.
  const int ring = widgets::Metrics::of(this).px(2);
  item.rect = chips_[i]->geometry().adjusted(-ring, -ring, ring, ring);
  return item;
}

void DayHeader::activateItem(int index) {
  // The limit is the number of chips, not of events, so an occurrence counted in "+N" cannot be
  // opened by index.
  if (index < 0 || index >= paintedCount()) return;
  openOccurrenceEditor(jobs_, this, container_, data_.allDay[static_cast<std::size_t>(index)]);
}

void DayHeader::keyPressEvent(QKeyEvent* event) {
  // The painted items get the key first, and only a key they do not use goes on to the base class.
  if (itemKey(event)) {
    event->accept();
    return;
  }
  TintedDropTarget::keyPressEvent(event);
}

void DayHeader::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  TintedDropTarget::focusInEvent(event);
}

void DayHeader::focusOutEvent(QFocusEvent* event) {
  // The repaint lets paintFocusRing draw the header again for its new focus state.
  update();
  TintedDropTarget::focusOutEvent(event);
}

QString DayHeader::moreText() const {
  const std::size_t count = data_.allDay.size();
  const std::size_t shown = shownCount();
  return count > shown ? QStringLiteral("+%1").arg(count - shown) : QString();
}

int DayHeader::heightFor(const QWidget* context, int chipRows) {
  return dayHeaderParts(context, std::clamp(chipRows, 1, 2)).height;
}

// With two rows the text takes the whole second row. With one row it gets a box just wide enough
// at the right edge: in a header 100 wide, a text 14 wide gives a box of 16 that starts at 82.
QRect DayHeader::moreRect() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const DayHeaderParts parts = dayHeaderParts(this, rows_);
  if (rows_ > 1) {
    return {m.px(4), parts.chipsTop + parts.chipStep, std::max(0, width() - m.px(6)),
            parts.chipHeight};
  }
  const int wide = QFontMetrics(m.font(10, font())).horizontalAdvance(moreText()) + m.px(2);
  return {std::max(0, width() - m.px(2) - wide), parts.chipsTop, wide, parts.chipHeight};
}

// It reads data_ and rows_ through moreText and moreRect, so both must be up to date before the
// call. In a header 100 wide whose "+N" starts at 82, the chip runs from 2 and is 80 wide; without
// "+N" it is 96 wide.
void DayHeader::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const DayHeaderParts parts = dayHeaderParts(this, rows_);
  // One row: the first chip leaves "+N" its room at the row's end.
  const int end = rows_ == 1 && !moreText().isEmpty() ? moreRect().left() : width() - m.px(2);
  int y = parts.chipsTop;
  for (CalendarDraggable* chip : chips_) {
    chip->setGeometry(m.px(2), y, std::max(0, end - m.px(2)), parts.chipHeight);
    y += parts.chipStep;
  }
}

void DayHeader::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void DayHeader::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const bool today = isTodayIn(container_, day_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintTint(painter);
  const QDateTime midnight = core::LocalZone::current()->startOfDay(day_);
  const DayHeaderParts parts = dayHeaderParts(this, rows_);
  painter.setFont(weekdayFont(this));
  painter.setPen(widgets::roleColor(today ? s.primary : s.outline));
  painter.drawText(QRect(0, parts.weekdayTop, width(), parts.weekdayHeight), Qt::AlignCenter,
                   core::fmtShortWeekday(midnight));
  // The mark is placed by its centre in floating point, so an odd width such as 101 centres it at
  // 50.5.
  paintDayNumber(painter, this, day_, dayNumberFont(this, 16),
                 QPointF(width() / 2.0, parts.markTop + parts.markSide / 2.0), parts.markSide,
                 today);
  if (const QString more = moreText(); !more.isEmpty()) {
    painter.setFont(m.font(10, font()));
    painter.setPen(widgets::roleColor(s.onSurfaceVariant));
    painter.drawText(moreRect(), (rows_ > 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                     more);
  }
  paintFocusRing(painter);
}

void DayHeader::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button moves the focused day, though a release of any button is accepted and
  // goes no further.
  if (event->button() == Qt::LeftButton) container_.notifier(state::focusedDayProvider).set(day_);
  event->accept();
}

void DayHeader::dropped(CalendarDragItem item) {
  runMove(jobs_, moveToDay(this, container_, std::move(item), day_, true));
}

}  // namespace features::calendar::detail
