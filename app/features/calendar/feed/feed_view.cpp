/*
 * Lists days one under another in a column that scrolls without end both ways, with day widgets
 * built only near the part in view. A FeedDay reads its data once, when built, and lays it out as
 * lines; painting, hit tests and keyboard items all work from those lines. The FeedView numbers
 * days from anchor_, keeps the scroll position in offset_, and lets layoutDays build, place and
 * drop days to match. When data or theme change, the days are thrown away and built anew rather
 * than updated. The view filters the days' mouse events before they get them, so a drag scrolls
 * while a tap still reaches the row.
 */
#include "features/calendar/feed/feed_view.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "features/tasks/subtask_guard.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "widgets/elided_label.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace features::calendar {

namespace {

// The shortest gap between timed events worth a line of its own. Exactly 15 minutes counts; gaps
// are cut to whole minutes first, so 14 min 59 s does not.
constexpr std::chrono::minutes kMinFree{15};
// How far beyond the view built days are kept before they are dropped.
constexpr int kKeepDays = 3;

}  // namespace

// Orders a day's occurrences for the list and notes the free time before each. Whole-day ones come
// first and take no part in the free time; the timed ones are walked in order of start against the
// latest end so far.
std::vector<FeedItem> feedDayItems(const std::vector<models::EventOccurrence>& occurrences,
                                   QDate day) {
  const auto zone = core::LocalZone::current();
  const qint64 dayStart = zone->toMs(day, QTime(0, 0));
  // The day ends at the next local midnight, not 24 hours after its start, so a day on which the
  // clocks change keeps its true length.
  const qint64 dayEnd = zone->toMs(day.addDays(1), QTime(0, 0));
  struct Entry {
    const models::EventOccurrence* occurrence;
    bool whole;
    qint64 start;  // within the day
    // Left uncut at midnight, unlike start. The walk below cuts it to the day where it needs to.
    qint64 end;
  };
  std::vector<Entry> entries;
  entries.reserve(occurrences.size());
  for (const models::EventOccurrence& o : occurrences) {
    const qint64 s = o.start.toMSecsSinceEpoch();
    const qint64 e = o.end.toMSecsSinceEpoch();
    // An event that covers the day from midnight to midnight is listed as a whole-day one even
    // without the all-day flag. One from Monday 18:00 to Wednesday 09:00 is whole on Tuesday only.
    const bool whole = (o.event && o.event->allDay) || (s <= dayStart && e >= dayEnd);
    entries.push_back({&o, whole, std::max(s, dayStart), e});
  }
  // Whole-day entries go first, then by start and end. The sort is stable, so entries that tie on
  // all three keep the order they came in.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.whole != b.whole) return a.whole;
    if (a.start != b.start) return a.start < b.start;
    return a.end < b.end;
  });
  std::vector<FeedItem> out;
  out.reserve(entries.size());
  // Stays empty until the first timed entry has been placed, so the time from midnight to that
  // entry is never reported as free.
  std::optional<qint64> busyEnd;
  for (const Entry& entry : entries) {
    if (entry.whole) {
      out.push_back({*entry.occurrence, std::nullopt});
      continue;
    }
    std::optional<std::chrono::minutes> free;
    if (busyEnd) {
      // Overlapping events give a negative gap, which fails the test below and leaves free empty.
      const auto gap = std::chrono::duration_cast<std::chrono::minutes>(
          std::chrono::milliseconds(entry.start - *busyEnd));
      if (gap >= kMinFree) free = gap;
    }
    out.push_back({*entry.occurrence, free});
    const qint64 end = std::min(entry.end, dayEnd);
    // The latest end wins, not the last one. With 9:00–12:00, 10:00–10:30 and 12:30–13:00, busyEnd
    // stays at 12:00 after the second event, so the third shows 30 minutes free, not two hours.
    busyEnd = busyEnd ? std::max(*busyEnd, end) : end;
  }
  return out;
}

namespace detail {

// Takes a snapshot of the day: occurrences_ and events_ are filled side by side and share one
// index, so a painted row leads back to its occurrence. Nothing here is refreshed later; new data
// means a new FeedDay.
FeedDay::FeedDay(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : QWidget(parent), widgets::PaintedItems(this), container_(container), day_(day) {
  setObjectName(QStringLiteral("feedDay"));
  // Without tracking, moves arrive only while a button is down, and the hover highlight would not
  // follow the pointer.
  setMouseTracking(true);
  const DayItems items = dayItemsOf(container_, day_, false);
  empty_ = items.empty();
  today_ = day_ == todayOf(container_);
  const QDateTime midnight = core::atLocal(day_, QTime(0, 0));
  // Only the first of a month carries the month heading. On other days heading_ stays empty, and
  // layoutLines leaves its line out.
  if (day_.day() == 1) heading_ = core::fmtMonthYear(midnight);
  rowText_ = core::fmtWeekdayDayMonth(midnight);
  if (today_) rowText_ += QStringLiteral(" · ") + l10n::tr("сегодня");
  for (const FeedItem& item : feedDayItems(items.occurrences, day_)) {
    // The text is stored with the index of the event about to be added, so layoutLines can put it
    // just above that event. The pair must therefore be made before the push_back below.
    if (item.freeBefore) {
      free_.emplace_back(
          static_cast<int>(occurrences_.size()),
          l10n::tr("свободно {time}", {{"time", core::fmtDuration(*item.freeBefore)}}));
    }
    occurrences_.push_back(item.occurrence);
    events_.push_back(eventRowLook(container_, item.occurrence, day_, true));
  }
  TaskRowSource source(container_);
  for (const models::TaskPtr& task : items.tasks)
    tasks_.push_back(source.lookOf(task, kTaskTimeWidth));
  QStringList titles;
  for (const EventRowLook& e : events_) titles << e.title;
  for (const TaskRowLook& t : tasks_) titles << t.task->title;
  setAccessibleName(heading_.isEmpty() ? rowText_ : heading_ + QStringLiteral(", ") + rowText_);
  setAccessibleDescription(titles.join(QStringLiteral(", ")));
  // The lines must exist before the items are announced, since paintedItem takes its rectangles
  // from them.
  layoutLines();
  itemsChanged();
}

QStringList FeedDay::freeTimeTexts() const {
  QStringList out;
  for (const auto& [index, text] : free_) out << text;
  return out;
}

// Stacks the lines from top to bottom and sets height_ to their sum. Heights come from the current
// font and metrics, so this has to run again when either changes. The paddings added here are
// taken off again in paintEvent; change both together.
void FeedDay::layoutLines() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFont base = font();
  const int spacing = m.px(4);
  lines_.clear();
  int y = 0;
  const auto add = [&](LineKind kind, int height, int index) {
    // Spacing goes between lines only, so the first one starts at the very top.
    if (!lines_.empty()) y += spacing;
    lines_.push_back({kind, y, height, index});
    y += height;
  };
  if (!heading_.isEmpty()) {
    add(LineKind::heading,
        m.px(16) + QFontMetrics(m.font(widgets::TextRole::titleLarge, base)).height() + m.px(4), 0);
  }
  if (empty_) {
    // An empty day gets a lower row and no divider, which keeps runs of empty days compact.
    add(LineKind::dayRow, m.px(kCircle) + m.px(4), 0);
  } else {
    const int text = QFontMetrics(m.font(widgets::TextRole::titleSmall, base)).height();
    add(LineKind::dayRow, m.px(8) + std::max(m.px(kCircle), text) + m.px(4), 0);
  }
  const int freeH = QFontMetrics(m.font(widgets::TextRole::bodySmall, base)).height();
  size_t nextFree = 0;
  for (size_t i = 0; i < events_.size(); ++i) {
    // Relies on free_ being in ascending order of event index, as the constructor fills it: one
    // pass over both lists is enough.
    while (nextFree < free_.size() && free_[nextFree].first == static_cast<int>(i)) {
      add(LineKind::free, freeH, static_cast<int>(nextFree));
      ++nextFree;
    }
    add(LineKind::event, eventRowHeight(m, base, !events_[i].subtitle.isEmpty(), true),
        static_cast<int>(i));
  }
  for (size_t i = 0; i < tasks_.size(); ++i) {
    add(LineKind::task, taskRowHeight(m, base, tasks_[i].projectName.has_value()),
        static_cast<int>(i));
  }
  if (!empty_) {
    y += m.px(8);
    add(LineKind::divider, 1, 0);
  }
  height_ = y;
  // hovered_ is an index into lines_, which has just been rebuilt, so the old value could point at
  // another row.
  hovered_ = -1;
}

// The width plays no part: texts are kept to one line and elided, so a narrower column does not
// make the day taller.
int FeedDay::heightFor(int) const { return height_; }

QSize FeedDay::sizeHint() const { return {widgets::Metrics::of(this).px(320), height_}; }

// Gives a line's place in the widget. Only top and height are stored; left and width are worked
// out from the current width, so a resize needs no new layout. Rows under the day's label are
// indented by kIndent.
QRect FeedDay::lineRect(const Line& line) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  int left = m.px(16);
  if (line.kind == LineKind::free || line.kind == LineKind::event || line.kind == LineKind::task) {
    left += m.px(kIndent);
  }
  return QRect(left, line.top, std::max(0, width() - left - m.px(16)), line.height);
}

const FeedDay::Line* FeedDay::lineOf(LineKind kind, int index) const {
  for (const Line& line : lines_) {
    if (line.kind == kind && line.index == index) return &line;
  }
  return nullptr;
}

QRect FeedDay::eventRect(int i) const {
  const Line* line = lineOf(LineKind::event, i);
  return line ? lineRect(*line) : QRect();
}

QRect FeedDay::taskRect(int i) const {
  const Line* line = lineOf(LineKind::task, i);
  return line ? lineRect(*line) : QRect();
}

QRect FeedDay::doneRect(int i) const {
  const Line* line = lineOf(LineKind::task, i);
  if (!line) return {};
  return taskRowParts(lineRect(*line), widgets::Metrics::of(this), font(), tasks_[i]).done;
}

// Items are numbered with the events first and the tasks after them. With 2 events and 3 tasks,
// item 1 is the second event and item 2 the first task. Headings, free times and dividers are no
// items.
int FeedDay::paintedCount() const { return static_cast<int>(events_.size() + tasks_.size()); }

widgets::PaintedItem FeedDay::paintedItem(int index) const {
  widgets::PaintedItem item;
  const int events = static_cast<int>(events_.size());
  if (index < events) {
    const EventRowLook& look = events_[static_cast<std::size_t>(index)];
    item.name = look.title;
    QStringList parts{look.time};
    if (!look.subtitle.isEmpty()) parts << look.subtitle;
    item.description = parts.join(QStringLiteral(" · "));
    item.rect = eventRect(index);
    return item;
  }
  const TaskRowLook& look = tasks_[static_cast<std::size_t>(index - events)];
  item.name = look.task->title;
  QStringList parts;
  if (!look.time.isEmpty()) parts << look.time;
  if (look.projectName) parts << *look.projectName;
  item.description = parts.join(QStringLiteral(" · "));
  item.rect = taskRect(index - events);
  item.checked = look.task->isDone;
  // The toggle is offered just where activate would save it: an editable task with no pending
  // subtasks.
  if (look.editable && !look.pending) item.toggleName = widgets::doneToggleName(look.task->isDone);
  return item;
}

void FeedDay::activateItem(int index) {
  const int events = static_cast<int>(events_.size());
  const Line* line =
      index < events ? lineOf(LineKind::event, index) : lineOf(LineKind::task, index - events);
  // Clear of the done mark: the row's own tap.
  if (line) activate(*line, lineRect(*line).topRight());
}

// Goes through activate with a point inside the done mark, so the keyboard follows the same rules
// as a click on it. An event has no mark and simply opens.
void FeedDay::toggleItem(int index) {
  const int events = static_cast<int>(events_.size());
  if (index < events) {
    activateItem(index);
    return;
  }
  if (const Line* line = lineOf(LineKind::task, index - events)) {
    activate(*line, doneRect(index - events).center());
  }
}

// Turns an index into lines_ into an item number, or -1 for a line that is no item and for no line
// at all.
int FeedDay::itemOfLine(int line) const {
  if (line < 0) return -1;
  const Line& l = lines_[static_cast<std::size_t>(line)];
  if (l.kind == LineKind::event) return l.index;
  if (l.kind == LineKind::task) return static_cast<int>(events_.size()) + l.index;
  return -1;
}

// Returns an index into lines_, not an item number; itemOfLine converts it. Gives -1 outside the
// event and task rows.
int FeedDay::itemAt(QPoint at) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind != LineKind::event && line.kind != LineKind::task) continue;
    if (lineRect(line).contains(at)) return static_cast<int>(i);
  }
  return -1;
}

void FeedDay::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const QFont base = font();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto text = [&](const QRect& r, widgets::TextRole role, QRgb color, const QString& t) {
    const QFont f = m.font(role, base);
    p.setFont(f);
    p.setPen(widgets::roleColor(color));
    // Plain text in one line, as the labels were.
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               widgets::elidedText(QFontMetrics(f), t, Qt::ElideRight, r.width()));
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    const QRect r = lineRect(line);
    switch (line.kind) {
      case LineKind::heading:
        text(r.adjusted(0, m.px(16), 0, -m.px(4)), widgets::TextRole::titleLarge, s.onSurface,
             heading_);
        break;
      case LineKind::dayRow: {
        // These insets undo the padding that layoutLines put into the row's height, 4 in all for
        // an empty day and 8 above with 4 below otherwise, so the circle has its full size left.
        const QRect inner =
            empty_ ? r.adjusted(0, m.px(2), 0, -m.px(2)) : r.adjusted(0, m.px(8), 0, -m.px(4));
        const int circle = m.px(kCircle);
        const QRect disc(inner.left(), inner.top() + (inner.height() - circle) / 2, circle, circle);
        // The day number in a circle: filled for today, muted for an empty day.
        QFont number = m.font(16, base);
        number.setWeight(QFont::Medium);
        p.setFont(number);
        if (today_) {
          p.setPen(Qt::NoPen);
          p.setBrush(widgets::roleColor(s.primary));
          p.drawEllipse(QRectF(disc));
          p.setPen(widgets::roleColor(s.onPrimary));
        } else {
          p.setPen(widgets::roleColor(empty_ ? s.onSurfaceVariant : s.onSurface));
        }
        p.drawText(disc, Qt::AlignCenter, QString::number(day_.day()));
        const QRect label = inner.adjusted(circle + m.px(16), 0, 0, 0);
        if (empty_) {
          text(label, widgets::TextRole::bodySmall, s.onSurfaceVariant, rowText_);
        } else {
          text(label, widgets::TextRole::titleSmall, s.onSurface, rowText_);
        }
        break;
      }
      case LineKind::free:
        text(r, widgets::TextRole::bodySmall, s.onSurfaceVariant, free_[line.index].second);
        break;
      case LineKind::event:
      case LineKind::task: {
        // hovered_ counts lines, not items, so it is compared with i and not with line.index.
        if (static_cast<int>(i) == hovered_) {
          const double radius = m.scaled(8);
          p.setPen(Qt::NoPen);
          p.setBrush(widgets::roleColor(s.onSurface, 0.06));
          p.drawRoundedRect(QRectF(r), radius, radius);
        }
        if (line.kind == LineKind::event) {
          paintEventRow(p, r, events_[line.index], m, s, base);
        } else {
          paintTaskRow(p, r, tasks_[line.index], m, s, base);
        }
        break;
      }
      case LineKind::divider:
        p.fillRect(QRect(m.px(16), line.top, std::max(0, width() - 2 * m.px(16)), 1),
                   widgets::roleColor(s.outlineVariant));
        break;
    }
  }
  // Drawn last so that no row covers it.
  paintFocusRing(p);
}

// Acts on a row as a tap at the given point would. An event opens its editor; a task opens too,
// unless the point lies in its done mark, which toggles it instead.
void FeedDay::activate(const Line& line, QPoint at) {
  if (line.kind == LineKind::event) {
    const models::EventOccurrence& occurrence = occurrences_[line.index];
    if (occurrence.event) {
      jobs_.run(QStringLiteral("calendar.event.open"),
                openEventEditor(window(), container_, *occurrence.event, occurrence));
    }
    return;
  }
  const TaskRowLook& look = tasks_[line.index];
  if (!taskRowParts(lineRect(line), widgets::Metrics::of(this), font(), look).done.contains(at)) {
    openTaskFromCalendar(jobs_, window(), container_, *look.task);
    return;
  }
  // Pending subtasks are checked before editable: such a task shows the hint and is not saved,
  // even when it could be edited.
  if (look.pending) {
    widgets::showMessage(this, tasks::pendingSubtasksHint(look.pending->open()));
  } else if (look.editable) {
    saveDoneWithUndo(jobs_, this, container_, *look.task, !look.task->isDone);
  }
}

void FeedDay::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    press_.press(*event);
    // A press beside the rows passes -1 on, as itemAt finds no line there.
    clickedItem(itemOfLine(itemAt(event->position().toPoint())));
  }
  QWidget::mousePressEvent(event);
}

void FeedDay::keyPressEvent(QKeyEvent* event) {
  if (itemKey(event)) {
    event->accept();
    return;
  }
  // Past the first or last item: the list goes on to the next day.
  event->ignore();
}

void FeedDay::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  QWidget::focusInEvent(event);
}

void FeedDay::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void FeedDay::mouseMoveEvent(QMouseEvent* event) {
  const int item = itemAt(event->position().toPoint());
  setCursor(item >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (item != hovered_) {
    hovered_ = item;
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void FeedDay::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Looked up before release below ends the press, while its starting point can still be asked
  // for.
  const int pressed = press_.held() ? itemAt(press_.pressedAt().toPoint()) : -1;
  // The day follows no press's moves: where the pointer is let go tells a tap.
  press_.move(*event);
  const bool tap = press_.release(*event) == widgets::PressTracker::Gesture::tap &&
                   event->button() == Qt::LeftButton;
  // Both ends must lie on the same row: pressing one event and letting go over the next opens
  // neither.
  if (tap && pressed >= 0 && pressed == itemAt(at)) activate(lines_[pressed], at);
  QWidget::mouseReleaseEvent(event);
}

void FeedDay::leaveEvent(QEvent* event) {
  if (hovered_ >= 0) {
    hovered_ = -1;
    update();
  }
  QWidget::leaveEvent(event);
}

void FeedDay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) layoutLines();
  QWidget::changeEvent(event);
}

}  // namespace detail

FeedView::FeedView(platform::ProviderContainer& container, QWidget* parent)
    : QAbstractScrollArea(parent), container_(container) {
  setObjectName(QStringLiteral("feedView"));
  // Drags anywhere on the list (its own space or a day's tile) scroll it.
  // The days are children of the viewport, which clips them; the list has
  // no bars of its own.
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes straight to the days' items.
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  installEventFilter(this);
  viewport()->installEventFilter(this);
  // Read by hand because the binding below does not fire at once. No day is built yet; the first
  // resize with a real size lays the list out.
  anchor_ = container_.read(state::focusedDayProvider);
  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate& day) { focusChanged(day); }, {.fireImmediately = false});
  bindCalendarData(this, container_, [this] { rebuildShown(); });
  // A new look makes every day taller or lower: measured again, not kept.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { rebuildShown(); });
  }
}

std::vector<detail::FeedDay*> FeedView::shownDays() const {
  std::vector<detail::FeedDay*> out;
  for (const auto& [index, day] : days_) {
    if (day->isVisible()) out.push_back(day);
  }
  return out;
}

// Days are found by their distance from anchor_: with the anchor on 10 May, 13 May has index 3 and
// 9 May has -1. The result may be a hidden day that is merely kept, and is null when none is
// built.
detail::FeedDay* FeedView::shownDay(QDate day) const {
  const auto it = days_.find(static_cast<int>(anchor_.daysTo(day)));
  return it == days_.end() ? nullptr : it->second;
}

int FeedView::columnWidth() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return std::min(viewport()->width(), m.px(kMaxWidth));
}

// Mouse and wheel events go to the widget under the pointer, so the view has to filter each day
// and its children to see drags that start there.
void FeedView::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Returns the day at an index, building it hidden if needed. The viewport owns it, and layoutDays
// decides where and whether it shows.
detail::FeedDay* FeedView::dayAt(int index) {
  auto it = days_.find(index);
  if (it != days_.end()) return it->second;
  auto* day = new detail::FeedDay(container_, anchor_.addDays(index), viewport());
  day->reveal = [this, day](QRect rect) { reveal(day, rect); };
  watch(day);
  day->hide();
  return days_.emplace(index, day).first->second;
}

int FeedView::heightOf(int index) {
  auto it = heights_.find(index);
  if (it != heights_.end()) return it->second;
  // At least 1, since the loops in layoutDays move on by these heights and would not end on days
  // of height 0. Measuring builds the day; the height stays known after the widget is dropped.
  const int h = std::max(1, dayAt(index)->heightFor(columnWidth()));
  heights_.emplace(index, h);
  return h;
}

// Brings the widgets in line with offset_. cursor_ is the index of the day at the view's top edge
// and cursorTop_ its top, in the same coordinates as offset_. With days 100 high and offset_ at
// 250, the cursor ends on day 2 with top 200, and that day is placed at y = -50.
void FeedView::layoutDays() {
  if (viewport()->width() <= 0 || viewport()->height() <= 0) return;
  // Move the cursor to the day at the top of the view.
  while (cursorTop_ > offset_) {
    --cursor_;
    cursorTop_ -= heightOf(cursor_);
  }
  while (cursorTop_ + heightOf(cursor_) <= offset_) {
    cursorTop_ += heightOf(cursor_);
    ++cursor_;
  }
  const int w = columnWidth();
  const int x = (viewport()->width() - w) / 2;
  int last = cursor_;
  // Afterwards last is one past the lowest day in view; the steps below treat it as an exclusive
  // end.
  for (double y = cursorTop_ - offset_; y < viewport()->height(); ++last) {
    const int h = heightOf(last);
    detail::FeedDay* day = dayAt(last);
    day->setGeometry(x, static_cast<int>(std::lround(y)), w, h);
    day->show();
    y += h;
  }
  chainTabOrder(cursor_, last);
  // Days out of view are hidden, and dropped once they are well away.
  for (auto it = days_.begin(); it != days_.end();) {
    const bool shown = it->first >= cursor_ && it->first < last;
    if (!shown) it->second->hide();
    // With days 2 to 5 in view, cursor_ is 2 and last is 6, so days -1 to 8 stay built and the
    // rest go.
    if (it->first < cursor_ - kKeepDays || it->first >= last + kKeepDays) {
      // Later: the day may be handling the tap that changed the data.
      it->second->deleteLater();
      it = days_.erase(it);
    } else {
      ++it;
    }
  }
}

void FeedView::dropAll() {
  for (auto& [index, day] : days_) {
    // Hidden at once, because deleteLater leaves the widget alive until control returns to the
    // event loop, and it would show beneath its replacement.
    day->hide();
    day->deleteLater();
  }
  days_.clear();
  heights_.clear();
}

void FeedView::rebuildShown() {
  // The cursor keeps its place; the days are measured again. The day with
  // the keyboard's focus gets it back, on the same item (a Space that
  // ticked a task changed the data).
  std::optional<std::pair<int, int>> focus;
  for (const auto& [index, day] : days_) {
    if (day->hasFocus()) focus = {{index, day->focusedItem()}};
  }
  // The focus was noted above because this hides the focused day and empties days_.
  dropAll();
  layoutDays();
  if (!focus) return;
  const auto it = days_.find(focus->first);
  if (it == days_.end() || !it->second->isVisible() || it->second->paintedCount() == 0) return;
  // The item number is capped, as the new day may have fewer items: focus on item 3 of a day now
  // left with three moves to item 2.
  it->second->setFocusedItem(std::min(focus->second, it->second->paintedCount() - 1));
  it->second->setFocus(Qt::OtherFocusReason);
}

void FeedView::chainTabOrder(int first, int last) {
  // Days are made as the list moves, in no order; Tab goes top to bottom.
  if (chained_ == std::pair(first, last)) return;
  chained_ = {first, last};
  detail::FeedDay* previous = nullptr;
  for (int i = first; i < last; ++i) {
    const auto it = days_.find(i);
    if (it == days_.end()) continue;
    if (previous) QWidget::setTabOrder(previous, it->second);
    previous = it->second;
  }
}

// Scrolls just enough to bring a rectangle, given in the day's own coordinates, into view with a
// small margin.
void FeedView::reveal(detail::FeedDay* day, QRect rect) {
  if (!day->isVisible()) return;
  const int margin = widgets::Metrics::of(this).px(8);
  const int top = day->y() + rect.top() - margin;
  const int bottom = day->y() + rect.bottom() + margin;
  if (top < 0) {
    scrollBy(top);
  } else if (bottom > viewport()->height()) {
    // Capped at top so a row taller than the view keeps its upper edge visible. In a view 600
    // high, a row from 100 to 900 scrolls by 100, not 300.
    scrollBy(std::min(bottom - viewport()->height(), top));
  }
}

// Gets the arrow keys a FeedDay ignored because it had no further item, and moves the focus to the
// nearest day with items: its first item going down, its last going up.
void FeedView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool down = key == Qt::Key_Down || key == Qt::Key_Right;
  const bool up = key == Qt::Key_Up || key == Qt::Key_Left;
  auto* from = qobject_cast<detail::FeedDay*>(QApplication::focusWidget());
  int at = 0;
  bool found = false;
  for (const auto& [index, day] : days_) {
    if (day == from) {
      at = index;
      found = true;
    }
  }
  if (!found || !(up || down) || !from->isVisible()) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // The nearest day with items, within two months.
  constexpr int kSearch = 62;
  double top = from->y() + offset_;  // in offset coordinates
  for (int step = 1; step <= kSearch; ++step) {
    const int index = down ? at + step : at - step;
    // Going down, the next top lies below the day just left, so that day's height is added; going
    // up, it is the new day's own height that is taken off.
    top += down ? heightOf(index - 1) : -heightOf(index);
    detail::FeedDay* next = dayAt(index);
    if (next->paintedCount() == 0) continue;
    const int item = down ? 0 : next->paintedCount() - 1;
    const QRect r = next->paintedItem(item).rect;
    const int margin = widgets::Metrics::of(this).px(8);
    if (top + r.top() - margin < offset_) {
      scrollBy(top + r.top() - margin - offset_);
    } else if (top + r.bottom() + margin > offset_ + viewport()->height()) {
      scrollBy(top + r.bottom() + margin - offset_ - viewport()->height());
    }
    // Looked up again, not reused from next: scrollBy runs layoutDays, which may have dropped that
    // day.
    const auto it = days_.find(index);
    if (it == days_.end()) break;  // dropped on the way: the list moved too far
    it->second->setFocusedItem(item);
    it->second->setFocus(Qt::OtherFocusReason);
    event->accept();
    return;
  }
  // Nothing near: the days looked at and not shown go again.
  layoutDays();
  event->accept();
}

// The way drags, the wheel and the keyboard move the list; a positive dy brings later days up.
// Layout comes first so that the top day is judged at the new position.
void FeedView::scrollBy(double dy) {
  offset_ += dy;
  layoutDays();
  trackTopDay();
}

void FeedView::showDay(QDate day) {
  // Cleared so that focusChanged does not take this call for the view's own change and skip it.
  ownFocusChange_ = false;
  focusChanged(day);
}

void FeedView::trackTopDay() {
  // However the list moved (a drag, the wheel), the title follows the first
  // day in view.
  if (viewport()->width() <= 0 || viewport()->height() <= 0) return;
  const QDate top = topDay();
  const QDate focused = container_.read(state::focusedDayProvider);
  // The focused day is changed only when the month or year differs. Scrolling from 20 May to 25
  // May leaves it alone; reaching 1 June sets it to 1 June.
  if (top.year() == focused.year() && top.month() == focused.month()) return;
  // Must be set before the provider is changed, since the change comes back through focusChanged,
  // which would otherwise re-anchor the list in the middle of a scroll.
  ownFocusChange_ = true;
  container_.notifier(state::focusedDayProvider).set(top);
}

void FeedView::focusChanged(QDate day) {
  if (ownFocusChange_) {
    ownFocusChange_ = false;
    return;
  }
  // Indexes count from the anchor, so moving it gives each one a new meaning. The cursor goes back
  // to 0 and dropAll clears both maps before anything is laid out again.
  anchor_ = day;
  ++generation_;
  offset_ = 0;
  cursor_ = 0;
  cursorTop_ = 0;
  dropAll();
  layoutDays();
}

void FeedView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (event->oldSize().width() != event->size().width()) heights_.clear();
  layoutDays();
}

void FeedView::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  // Pixel deltas are used when the device gives them; otherwise 120 units of angle make one
  // kWheelStep. Turning up gives positive deltas, hence the minus: 120 scrolls by -kWheelStep,
  // towards earlier days.
  const double dy = pixels.isNull() ? -event->angleDelta().y() / 120.0 * kWheelStep : -pixels.y();
  if (dy != 0) scrollBy(dy);
  event->accept();
}

// Sees the events of the view, its viewport and the days before they do. Returning true keeps an
// event from its widget: wheel turns and drags are taken, while presses and plain taps go on to
// the day.
bool FeedView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress: {
      // Positions are taken in global coordinates here and below, because the days move under the
      // pointer as the list scrolls and their local coordinates shift with them.
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // Only up and down count: sideways jitter leaves a tap a tap.
        press_.press(mouse->globalPosition(), Qt::LeftButton, mouse->modifiers(),
                     {.longPress = false, .axes = Qt::Vertical});
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!press_.held() || !(mouse->buttons() & Qt::LeftButton)) break;
      // Until the press has become a drag, moves go on to the day. After that, the first scrolls
      // by the whole way since the press and later ones by their own step: 12 pixels down, then 5
      // more, scroll by -12 and then -5.
      if (press_.move(mouse->globalPosition()) != widgets::PressTracker::Gesture::drag) break;
      // The move that starts the drag scrolls by all of it.
      scrollBy(-(press_.started() ? press_.offset() : press_.step()).y());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (press_.release(mouse->globalPosition()) == widgets::PressTracker::Gesture::drag) {
        return true;  // the end of a drag is no tap
      }
      break;
    }
    default:
      break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace features::calendar
