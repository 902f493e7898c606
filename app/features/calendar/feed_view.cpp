/*
 * Builds each day as a column of labels and tiles and stacks those columns into a scrolling list
 * without ends. Days are keyed by their distance from anchor_; layoutDays() walks cursor_ to the
 * day at the top of the view, then builds and places days downwards until the view is full.
 * Scrolling moves offset_ and lays out again, while new calendar data or a focus change from
 * elsewhere drops the built days and their heights first. Wheel and mouse input over the day
 * widgets comes in through one event filter, which tells a tap from a drag.
 */
#include "features/calendar/feed_view.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/event_tile.h"
#include "l10n/l10n.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace features::calendar {

namespace {

constexpr std::chrono::minutes kMinFree{15};
// How far beyond the view built days are kept before they are dropped.
constexpr int kKeepDays = 3;

// Copies the label's own palette and replaces one role in it, so its other colours stay as they
// were.
void setMuted(QLabel* label, const core::ColorScheme& scheme) {
  QPalette muted = label->palette();
  muted.setColor(QPalette::WindowText, widgets::roleColor(scheme.onSurfaceVariant));
  label->setPalette(muted);
}

// The day number in a circle: filled for today, muted for an empty day.
class DayCircle final : public QWidget {
 public:
  DayCircle(int number, bool today, bool empty, QWidget* parent = nullptr)
      : QWidget(parent), number_(number), today_(today), empty_(empty) {
    setObjectName(QStringLiteral("feedDayCircle"));
    const int size = widgets::Metrics::of(this).px(detail::FeedDay::kCircle);
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const widgets::Metrics m = widgets::Metrics::of(this);
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = m.font(16, font());
    f.setWeight(QFont::Medium);
    p.setFont(f);
    // Today wins over empty: an empty today still gets the filled circle, and empty_ is not looked
    // at.
    if (today_) {
      p.setPen(Qt::NoPen);
      p.setBrush(widgets::roleColor(scheme.primary));
      p.drawEllipse(QRectF(rect()));
      p.setPen(widgets::roleColor(scheme.onPrimary));
    } else {
      p.setPen(widgets::roleColor(empty_ ? scheme.onSurfaceVariant : scheme.onSurface));
    }
    p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
  }

 private:
  int number_;
  bool today_;
  bool empty_;
};

}  // namespace

// Clips the occurrences to the day, sorts them and walks them with the latest end so far. For
// 09:00–10:00, 09:30–12:00, 12:10–13:00 and 14:00–15:00 the gaps are -30, 10 and 60 minutes, so
// only the last one gets a free time, of 60 minutes.
std::vector<FeedItem> feedDayItems(const std::vector<models::EventOccurrence>& occurrences,
                                   QDate day) {
  const auto zone = core::LocalZone::current();
  const qint64 dayStart = zone->toMs(day, QTime(0, 0));
  // Taken from the next day's midnight and not as 24 hours on, because a day with a clock change
  // is shorter or longer.
  const qint64 dayEnd = zone->toMs(day.addDays(1), QTime(0, 0));
  struct Entry {
    const models::EventOccurrence* occurrence;
    bool whole;
    qint64 start;  // within the day
    qint64 end;
  };
  std::vector<Entry> entries;
  entries.reserve(occurrences.size());
  for (const models::EventOccurrence& o : occurrences) {
    const qint64 s = o.start.toMSecsSinceEpoch();
    const qint64 e = o.end.toMSecsSinceEpoch();
    // An event over several days counts as whole on the days it fills: one from Monday 10:00 to
    // Wednesday 12:00 is whole on Tuesday and timed on the other two.
    const bool whole = (o.event && o.event->allDay) || (s <= dayStart && e >= dayEnd);
    // The start is clipped, so an event running on from yesterday sorts as starting at midnight.
    // The end stays as it is for the sort and is cut to the day further down.
    entries.push_back({&o, whole, std::max(s, dayStart), e});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.whole != b.whole) return a.whole;
    if (a.start != b.start) return a.start < b.start;
    return a.end < b.end;
  });
  std::vector<FeedItem> out;
  out.reserve(entries.size());
  // Stays empty until the first timed occurrence, which is why that one has no free time before
  // it. Whole-day ones leave it alone.
  std::optional<qint64> busyEnd;
  for (const Entry& entry : entries) {
    if (entry.whole) {
      out.push_back({*entry.occurrence, std::nullopt});
      continue;
    }
    std::optional<std::chrono::minutes> free;
    if (busyEnd) {
      const auto gap = std::chrono::duration_cast<std::chrono::minutes>(
          std::chrono::milliseconds(entry.start - *busyEnd));
      // An overlap gives a negative gap and fails this test too. The cast to minutes drops the
      // seconds, so 14 min 59 s is too short.
      if (gap >= kMinFree) free = gap;
    }
    out.push_back({*entry.occurrence, free});
    const qint64 end = std::min(entry.end, dayEnd);
    // The later end wins: after 09:00–12:00 a shorter 10:00–11:00 leaves the day busy until 12:00.
    busyEnd = busyEnd ? std::max(*busyEnd, end) : end;
  }
  return out;
}

namespace detail {

// Builds all labels and tiles once from the day's items. The labels have no way to change later,
// so FeedView deletes the day and builds a new one when the data changes.
FeedDay::FeedDay(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : QWidget(parent), day_(day) {
  setObjectName(QStringLiteral("feedDay"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const DayItems items = dayItemsOf(container, day_, false);
  empty_ = items.empty();
  today_ = day_ == todayOf(container);
  const QDateTime midnight = core::atLocal(day_, QTime(0, 0));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(m.px(16), 0, m.px(16), 0);
  column->setSpacing(m.px(4));
  if (day_.day() == 1) {
    heading_ = widgets::plainLabel(core::fmtMonthYear(midnight));
    heading_->setObjectName(QStringLiteral("feedMonthHeading"));
    widgets::setTextRole(heading_, widgets::TextRole::titleLarge);
    heading_->setContentsMargins(0, m.px(16), 0, m.px(4));
    column->addWidget(heading_);
  }

  auto* rowBox = new QWidget;
  rowBox->setObjectName(QStringLiteral("feedDayRow"));
  auto* row = new QHBoxLayout(rowBox);
  row->setContentsMargins(0, m.px(empty_ ? 2 : 8), 0, m.px(empty_ ? 2 : 4));
  row->setSpacing(m.px(16));
  row->addWidget(new DayCircle(day_.day(), today_, empty_));
  QString text = core::fmtWeekdayDayMonth(midnight);
  if (today_) text += QStringLiteral(" · ") + l10n::tr("сегодня");
  row_ = widgets::plainLabel(text);
  row_->setObjectName(QStringLiteral("feedDayText"));
  if (empty_) {
    widgets::setTextRole(row_, widgets::TextRole::bodySmall);
    setMuted(row_, scheme);
  } else {
    widgets::setTextRole(row_, widgets::TextRole::titleSmall);
  }
  row->addWidget(row_, 1);
  // The circle's 40 and the row's margins of 2 above and below make the 44 of an empty day.
  if (empty_) rowBox->setFixedHeight(m.px(kCircle) + m.px(4));
  column->addWidget(rowBox);

  // Takes a tile without a parent and hands it to the box. The box has no parent itself until the
  // caller adds it to the column.
  auto indented = [&m](QWidget* w) {
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(m.px(kIndent), 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(w);
    return box;
  };
  for (const FeedItem& item : feedDayItems(items.occurrences, day_)) {
    if (item.freeBefore) {
      auto* free = widgets::plainLabel(
          l10n::tr("свободно {time}", {{"time", core::fmtDuration(*item.freeBefore)}}));
      free->setObjectName(QStringLiteral("feedFreeTime"));
      widgets::setTextRole(free, widgets::TextRole::bodySmall);
      setMuted(free, scheme);
      free_.push_back(free);
      column->addWidget(indented(free));
    }
    auto* tile = new EventTile(container, item.occurrence, day_, true);
    events_.push_back(tile);
    column->addWidget(indented(tile));
  }
  for (const models::TaskPtr& task : items.tasks) {
    auto* tile = new CalendarTaskTile(container, *task, kTaskTimeWidth);
    tasks_.push_back(tile);
    column->addWidget(indented(tile));
  }
  if (!empty_) {
    column->addSpacing(m.px(8));
    divider_ = new QWidget;
    divider_->setObjectName(QStringLiteral("feedDivider"));
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    QPalette line = divider_->palette();
    line.setColor(QPalette::Window, widgets::roleColor(scheme.outlineVariant));
    divider_->setPalette(line);
    column->addWidget(divider_);
  }
}

QString FeedDay::monthHeading() const { return heading_ ? heading_->text() : QString(); }
QString FeedDay::rowText() const { return row_->text(); }

QStringList FeedDay::freeTimeTexts() const {
  QStringList out;
  for (const QLabel* label : free_) out << label->text();
  return out;
}

// Labels and tiles may need more height in a narrow column, so the layout is asked for the given
// width. This works on a day that is still hidden, which is how heightOf() measures it.
int FeedDay::heightFor(int width) const {
  if (layout()->hasHeightForWidth()) return layout()->totalHeightForWidth(width);
  return layout()->totalSizeHint().height();
}

}  // namespace detail

FeedView::FeedView(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("feedView"));
  // Drags anywhere on the list (its own space or a day's tile) scroll it.
  installEventFilter(this);
  // Read before the binding below, which therefore need not fire for the current value.
  anchor_ = container_.read(state::focusedDayProvider);
  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate& day) { focusChanged(day); }, {.fireImmediately = false});
  bindCalendarData(this, container_, [this] { rebuildShown(); });
}

// days_ also holds hidden days close to the view, so those are left out. A widget inside a hidden
// parent does not count as visible, so the list is empty while the view itself is hidden.
std::vector<detail::FeedDay*> FeedView::shownDays() const {
  std::vector<detail::FeedDay*> out;
  for (const auto& [index, day] : days_) {
    if (day->isVisible()) out.push_back(day);
  }
  return out;
}

// Finds any built day, including one that is hidden just outside the view, and gives null for a
// day not built.
detail::FeedDay* FeedView::shownDay(QDate day) const {
  const auto it = days_.find(static_cast<int>(anchor_.daysTo(day)));
  return it == days_.end() ? nullptr : it->second;
}

int FeedView::columnWidth() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return std::min(width(), m.px(kMaxWidth));
}

// Mouse events go to the innermost widget under the pointer, so each descendant needs the filter.
// Widgets added to the day after this call are not covered.
void FeedView::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// Gives the built day or builds it hidden; layoutDays() places and shows it. The map decides its
// lifetime, and the index counts days from anchor_, negative before it.
detail::FeedDay* FeedView::dayAt(int index) {
  auto it = days_.find(index);
  if (it != days_.end()) return it->second;
  auto* day = new detail::FeedDay(container_, anchor_.addDays(index), this);
  watch(day);
  day->hide();
  return days_.emplace(index, day).first->second;
}

int FeedView::heightOf(int index) {
  auto it = heights_.find(index);
  if (it != heights_.end()) return it->second;
  // At least 1, because the loops in layoutDays() move by these heights and would not end on days
  // of height 0.
  const int h = std::max(1, dayAt(index)->heightFor(columnWidth()));
  heights_.emplace(index, h);
  return h;
}

// With days 100 high, cursor_ 0 at top 0 and an offset of 250, the cursor moves to day 2 at top
// 200, and that day is placed at y = -50. Days below it follow until the view's height is reached.
void FeedView::layoutDays() {
  if (width() <= 0 || height() <= 0) return;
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
  const int x = (width() - w) / 2;
  // Ends up one past the last day shown.
  int last = cursor_;
  for (double y = cursorTop_ - offset_; y < height(); ++last) {
    const int h = heightOf(last);
    detail::FeedDay* day = dayAt(last);
    day->setGeometry(x, static_cast<int>(std::lround(y)), w, h);
    day->show();
    y += h;
  }
  // Days out of view are hidden, and dropped once they are well away.
  for (auto it = days_.begin(); it != days_.end();) {
    const bool shown = it->first >= cursor_ && it->first < last;
    if (!shown) it->second->hide();
    // With cursor_ 10 and last 15, days 7 to 17 stay built, so a small scroll back does not build
    // them again.
    if (it->first < cursor_ - kKeepDays || it->first >= last + kKeepDays) {
      delete it->second;
      it = days_.erase(it);
    } else {
      ++it;
    }
  }
}

// Leaves the view without days, so callers must run layoutDays() afterwards.
void FeedView::dropAll() {
  for (auto& [index, day] : days_) delete day;
  days_.clear();
  heights_.clear();
}

void FeedView::rebuildShown() {
  // The cursor keeps its place; the days are measured again.
  dropAll();
  layoutDays();
}

void FeedView::scrollBy(double dy, bool byUserDrag) {
  offset_ += dy;
  layoutDays();
  if (byUserDrag) trackTopDay();
}

void FeedView::trackTopDay() {
  // From an anchor of 10 May, an offset of 3600 gives 3600 / 120 = 30 days and so 9 June, whatever
  // the real heights of the days passed.
  const QDate top = anchor_.addDays(static_cast<int>(std::lround(offset_ / kDayEstimate)));
  const QDate focused = container_.read(state::focusedDayProvider);
  if (top.year() == focused.year() && top.month() == focused.month()) return;
  // Set before the provider changes, so that focusChanged() knows the change as the list's own and
  // does not re-anchor in the middle of a drag.
  ownFocusChange_ = true;
  container_.notifier(state::focusedDayProvider).set(top);
}

void FeedView::focusChanged(QDate day) {
  if (ownFocusChange_) {
    ownFocusChange_ = false;
    return;
  }
  // The keys of days_ and heights_ are distances from the anchor, so neither map can be kept once
  // it moves.
  anchor_ = day;
  ++generation_;
  offset_ = 0;
  cursor_ = 0;
  cursorTop_ = 0;
  dropAll();
  layoutDays();
}

void FeedView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width can wrap text differently, so old heights no longer hold. The built days stay and
  // are measured again.
  if (event->oldSize().width() != width()) heights_.clear();
  layoutDays();
}

void FeedView::wheelEvent(QWheelEvent* event) {
  const QPoint pixels = event->pixelDelta();
  // A wheel without pixel deltas reports 120 units a notch: 120 away from the user scrolls by -60
  // pixels, towards earlier days.
  const double dy = pixels.isNull() ? -event->angleDelta().y() / 120.0 * kWheelStep : -pixels.y();
  if (dy != 0) scrollBy(dy, false);
  event->accept();
}

bool FeedView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // Global positions are used because the day under the pointer moves with the list, which
        // would distort positions local to it.
        pressedAt_ = mouse->globalPosition();
        lastDragAt_ = pressedAt_;
        dragging_ = false;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton)) break;
      const QPointF at = mouse->globalPosition();
      // Only the vertical distance counts. Once dragging_ is set, the threshold no longer applies
      // and small steps scroll too.
      if (!dragging_ && std::abs(at.y() - pressedAt_->y()) < QApplication::startDragDistance()) {
        break;
      }
      dragging_ = true;
      // The first step includes the way since the press: pressed at y 300 and first past the
      // threshold at 285, the list scrolls by 15.
      const double dy = lastDragAt_->y() - at.y();
      lastDragAt_ = at;
      scrollBy(dy, true);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      pressedAt_.reset();
      lastDragAt_.reset();
      if (dragging_) {
        dragging_ = false;
        return true;  // the end of a drag is no tap
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace features::calendar
