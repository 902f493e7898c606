/*
 * Lays out, paints and handles the one-day header with its single line of all-day chips. Day data
 * arrives through a provider binding in setDay, which rebuilds the labels, left edges and widths
 * as lists that share their indices with data_.allDay. chipRect turns an index into a place by
 * subtracting the scroll offset, and painting, hit tests, keyboard items and drags all rely on it.
 * scrollTo keeps that offset in range, so it has to run again whenever the chips or the width
 * change.
 */
#include "features/calendar/time_grid/single_day_header.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/time_grid/all_day_chip.h"
#include "features/calendar/time_grid/day_header.h"
#include "features/calendar/time_grid/part_helpers.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "l10n/l10n.h"
#include "models/calendar.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "widgets/metrics.h"
#include "widgets/painted_items.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

namespace {

// The one-day header: the day's mark (34 from 6) and, 6 lower, the chips.
int singleMarkSide(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  // Large text can make the number's line taller than the scaled 34, and the mark then follows the
  // font.
  return std::max(m.px(34), QFontMetrics(dayNumberFont(context, 17)).height());
}

int singleChipLineTop(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  return m.px(6) + singleMarkSide(context) + m.px(6);
}

}  // namespace

SingleDayHeader::SingleDayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : TintedDropTarget(container, parent), widgets::PaintedItems(this), day_(day) {
  setObjectName(QStringLiteral("singleDayHeader"));
  setAccessibleName(core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  // The keyboard's chip scrolls into the line.
  reveal = [this](QRect r) {
    const QRect line = lineRect();
    // A chip cut off on the left scrolls back by just the part that is hidden.
    if (r.left() < line.left()) {
      scrollTo(scroll_ - (line.left() - r.left()));
    } else if (r.right() > line.right()) {
      // The smaller distance wins, so a chip wider than the line stops with its left edge in view.
      // With a line from 0 to 199 and a chip from 150 to 399, the choice is between 200 and 150,
      // and it scrolls by 150.
      scrollTo(scroll_ + std::min(r.right() - line.right(), r.left() - line.left()));
    }
  };
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
}

void SingleDayHeader::setDay(const TimeGridDay& data) {
  data_ = data;
  const widgets::Metrics m = widgets::Metrics::of(this);
  times_.clear();
  lefts_.clear();
  widths_.clear();
  int x = 0;
  for (const models::EventOccurrence& o : data_.allDay) {
    times_.push_back(occurrenceTimeLabel(o, day_));
    // Measured from the same title and time label that paintEvent later draws, so the width fits
    // the text.
    const int w = AllDayChip::widthFor(this, shownTitle(o), times_.back());
    lefts_.push_back(x);
    widths_.push_back(w);
    // Each chip starts 6 scaled units after the one before: widths of 80 and 50 at scale 1 give
    // left edges 0 and 86.
    x += w + m.px(6);
  }
  // Both are indices into the previous list and could point at a different chip in the new one.
  pressed_ = -1;
  dragging_ = -1;
  // The new chips may take less room than the old, so the old offset is clamped again.
  scrollTo(scroll_);
  // Comes after the lists are filled, since paintedCount reads widths_.
  itemsChanged();
  update();
}

widgets::PaintedItem SingleDayHeader::paintedItem(int index) const {
  const auto i = static_cast<std::size_t>(index);
  widgets::PaintedItem item;
  item.name = shownTitle(data_.allDay[i]);
  item.description = headerChipDescription(data_.allDay[i], day_);
  item.rect = chipRect(index);
  return item;
}

void SingleDayHeader::activateItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  openOccurrenceEditor(jobs_, this, container_, data_.allDay[static_cast<std::size_t>(index)]);
}

void SingleDayHeader::keyPressEvent(QKeyEvent* event) {
  if (itemKey(event)) {
    event->accept();
    return;
  }
  TintedDropTarget::keyPressEvent(event);
}

void SingleDayHeader::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  TintedDropTarget::focusInEvent(event);
}

void SingleDayHeader::focusOutEvent(QFocusEvent* event) {
  update();
  TintedDropTarget::focusOutEvent(event);
}

int SingleDayHeader::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  // The header is never lower than the ordinary day header, and otherwise takes the height of its
  // mark, its chip line and the gap below.
  return std::max(DayHeader::heightFor(context),
                  singleChipLineTop(context) + AllDayChip::heightFor(context) + m.px(6));
}

QRect SingleDayHeader::lineRect() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // Starts 8 units in and takes 12 off the width, which leaves about 4 free on the right; a very
  // narrow header gets an empty line instead of a negative width.
  return QRect(m.px(8), singleChipLineTop(this), std::max(0, width() - m.px(12)),
               AllDayChip::heightFor(this));
}

QRect SingleDayHeader::chipRect(int chip) const {
  const QRect line = lineRect();
  const auto i = static_cast<std::size_t>(chip);
  // The index must be valid, as it is not checked here. The result may lie partly or wholly
  // outside the line when scrolled.
  return QRect(line.left() + lefts_[i] - scroll_, line.top(), widths_[i], line.height());
}

int SingleDayHeader::chipAt(QPoint pos) const {
  // Parts of chips scrolled out of the line are not painted, so they must not take clicks either.
  if (!lineRect().contains(pos)) return -1;
  for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
    if (chipRect(i).contains(pos)) return i;
  }
  return -1;
}

void SingleDayHeader::scrollTo(int offset) {
  const int total = widths_.empty() ? 0 : lefts_.back() + widths_.back();
  // Chips 500 wide in a line of 300 allow offsets from 0 to 200; chips that fit allow only 0.
  const int next = std::clamp(offset, 0, std::max(0, total - lineRect().width()));
  if (next == scroll_) return;
  scroll_ = next;
  update();
}

void SingleDayHeader::resizeEvent(QResizeEvent* event) {
  // A wider line leaves less to scroll, so the present offset may now be too large.
  scrollTo(scroll_);
  QWidget::resizeEvent(event);
}

void SingleDayHeader::wheelEvent(QWheelEvent* event) {
  // The mouse wheel scrolls the chips sideways.
  if (!lineRect().contains(event->position().toPoint()) || widths_.empty()) {
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
    return;
  }
  // Vertical movement takes precedence, and sideways movement counts only without it. One ordinary
  // notch is 120, which moves the chips by 60 pixels.
  const int step = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  scrollTo(scroll_ - step / 2);
  event->accept();
}

void SingleDayHeader::mousePressEvent(QMouseEvent* event) {
  // Another button sets -1, which also drops a left press still waiting for its release.
  pressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
  press_.press(*event);
  clickedItem(pressed_);
  event->accept();
}

void SingleDayHeader::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!(event->buttons() & Qt::LeftButton)) {
    setCursor(chipAt(at) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return;
  }
  if (pressed_ < 0 || press_.move(*event) != widgets::PressTracker::Gesture::drag) return;
  press_.cancel();
  // pressed_ is emptied before the drag begins, so a release that still arrives opens nothing.
  startChipDrag(std::exchange(pressed_, -1), press_.pressedAt().toPoint());
}

void SingleDayHeader::mouseReleaseEvent(QMouseEvent* event) {
  const int chip = std::exchange(pressed_, -1);
  press_.release(*event);
  // A release over a different chip, or off the line, is no tap.
  if (chip >= 0 && event->button() == Qt::LeftButton &&
      chipAt(event->position().toPoint()) == chip) {
    openOccurrenceEditor(jobs_, this, container_, data_.allDay[static_cast<std::size_t>(chip)]);
  }
  event->accept();
}

void SingleDayHeader::startChipDrag(int chip, QPoint grab) {
  const auto i = static_cast<std::size_t>(chip);
  const CalendarDragItem item{nullptr, data_.allDay[i]};
  // Checked before any state changes, so a refused drag leaves no chip faded.
  if (!canDrag(container_, item)) return;
  const QRect r = chipRect(chip);
  // The image has the chip's size, and the pointer keeps its grab point.
  const DragStart start{item, r.size(), grab - r.topLeft(), [&](QPainter& painter) {
                          AllDayChip::paintChip(painter, this, QRect(QPoint(0, 0), r.size()),
                                                shownTitle(data_.allDay[i]), times_[i],
                                                data_.allDayColors[i]);
                        }};
  // Set before the drag starts, so the chip is painted faded while it lasts.
  dragging_ = chip;
  update();
  // On false no member is touched again, because a drop may have rebuilt the grid and this header
  // with it.
  if (!startCalendarDrag(this, container_, start)) return;
  dragging_ = -1;
  update();
}

void SingleDayHeader::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const bool today = isTodayIn(container_, day_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintTint(painter);
  const QFont numberFont = dayNumberFont(this, 17);
  const double side = singleMarkSide(this);
  // Works out the mark's width beforehand so that the centre passed below puts its left edge 8
  // units in, even when a wide number stretches it.
  const double markWidth =
      std::max(side, QFontMetricsF(numberFont).horizontalAdvance(QString::number(day_.day())) +
                         2 * m.scaled(6));
  const QRectF circle =
      paintDayNumber(painter, this, day_, numberFont,
                     QPointF(m.scaled(8) + markWidth / 2, m.scaled(6) + side / 2), side, today);
  painter.setFont(m.font(widgets::TextRole::titleSmall, font()));
  painter.setPen(widgets::roleColor(today ? s.primary : s.onSurface));
  // The returned mark places the date, which therefore moves right as the mark grows.
  painter.drawText(QRectF(circle.right() + m.scaled(10), circle.top(), width(), circle.height()),
                   Qt::AlignVCenter,
                   core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  const QRect line = lineRect();
  if (data_.allDay.empty()) {
    painter.setFont(m.font(12, font()));
    painter.setPen(widgets::roleColor(s.outline));
    painter.drawText(line, Qt::AlignVCenter, l10n::tr("Весь день: ничего"));
    return;
  }
  // Keeps chips that are partly scrolled out from painting over the header's margins.
  painter.setClipRect(line);
  for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
    const QRect r = chipRect(i);
    // Chips outside the line are skipped, so a crowded day paints only what is in view.
    if (r.right() < line.left() || r.left() > line.right()) continue;
    const auto at = static_cast<std::size_t>(i);
    // Set for each chip, so the fade of a dragged one does not carry over to the next.
    painter.setOpacity(i == dragging_ ? CalendarDraggable::kFadedOpacity : 1.0);
    AllDayChip::paintChip(painter, this, r, shownTitle(data_.allDay[at]), times_[at],
                          data_.allDayColors[at]);
  }
  paintFocusRing(painter);
}

void SingleDayHeader::dropped(CalendarDragItem item) {
  runMove(jobs_, moveToDay(this, container_, std::move(item), day_, true));
}

}  // namespace features::calendar::detail
