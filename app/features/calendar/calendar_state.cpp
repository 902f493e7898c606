/*
 * Works out what the calendar shows on a day and how it looks: expanded event occurrences by month
 * window, tasks by due day, their colours, edit rights and time labels. Event rows become a cached
 * MonthOccurrences per month, which occurrencesOnDay queries. Task rows go through
 * CalendarTaskDays, an index keyed by local due date that its Follower updates from row changes,
 * while the calendarTasks functions compute the same answer straight from the rows. An open task
 * whose due day has passed moves to today, ahead of today's own tasks, and the indexed and direct
 * paths must agree on this. Days are cut at midnights of core::LocalZone::current(), so an index
 * built under another zone object is not used for lookups.
 */
#include "features/calendar/calendar_state.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"
#include "l10n/l10n.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"

#include <algorithm>

namespace features::calendar {

namespace {

using platform::Ref;

// Task::isOverdue's rule, through the process-wide zone: the calendar asks
// it of every dated task for every day it shows.
bool overdueAt(const models::Task& task, qint64 nowMs, const core::LocalZone& zone) {
  // A done or undated task is not overdue; this check also guards the dereference of dueAt below.
  if (!task.dueAt || task.isDone) return false;
  const qint64 due = task.dueAt->toMSecsSinceEpoch();
  if (!task.dueAllDay) return due < nowMs;
  // An all-day task has its whole due day to be finished: due on 10 May, it becomes overdue at
  // local midnight on 11 May. A timed one is overdue as soon as its instant has passed.
  return zone.toMs(zone.dateOf(due).addDays(1), QTime(0, 0)) <= nowMs;
}

// Narrower than overdue: the due date must also lie before today. A task due at 09:00 today is
// overdue at 10:00 but stays at its place in today's list.
bool carriedOver(const models::Task& task, qint64 nowMs, QDate today, const core::LocalZone& zone) {
  return task.dueAt && !task.isDone && overdueAt(task, nowMs, zone) &&
         zone.dateOf(task.dueAt->toMSecsSinceEpoch()) < today;
}

// An occurrence's local time as the calendar holds it: the instant with
// the zone's offset in force then. A QDateTime carrying the QTimeZone itself
// costs the zone database a lookup of microseconds each, tens of
// milliseconds for a month of a busy calendar.
QDateTime localTime(qint64 ms, const core::LocalZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, zone.offsetAt(ms));
}

// The local wall-clock fields of an instant, for formatting only.
QDateTime wallClock(qint64 ms, const core::LocalZone& zone) {
  // The local fields are labelled UTC so that Qt applies no second shift. The result is therefore
  // not the real instant and must not be compared with one or converted back.
  return QDateTime::fromMSecsSinceEpoch(zone.localMs(ms), Qt::UTC);
}

// The clock is read, not watched, so callers gain no dependency on it; their results change when
// something they do watch changes.
QDateTime nowOf(Ref& ref) { return ref.read(state::clockProvider)->now(); }

// Watches, or reads once.
template <typename T>
const T& get(Ref& ref, const platform::Provider<T>& provider, bool watch) {
  return watch ? ref.watch(provider) : ref.read(provider);
}

// Takes the provider lookup as a callable so that one rule serves both a Ref and a container. The
// owner is judged by the calendar alone and never reaches the project check; anybody else needs
// edit rights in the event's project, and an event without a project is closed to them.
template <typename Source>
bool canEdit(Source&& get, const models::CalendarEvent& event) {
  const auto& user = get(state::userIdProvider).value();
  const std::optional<QString> userId = user ? *user : std::nullopt;
  if (userId && event.ownerId == *userId) {
    const auto calendar = get(state::calendarsByIdProvider).value(event.calendarId);
    // Only a known read-only calendar blocks the owner; an id not found in the map does not.
    return !(calendar && calendar->isReadonly);
  }
  if (!event.projectId) return false;
  return get(state::canEditProjectProvider(event.projectId));
}

}  // namespace

// The first of the month serves as the provider key, so all days of a month share one cached
// entry.
QDate monthKey(QDate day) { return QDate(day.year(), day.month(), 1); }

// Expands the events once for a window wider than the month, then files each occurrence under the
// days it touches. For May the window runs from 24 April up to, but not including, 15 June: 7 + 31
// + 14 = 52 days. occurrencesOnDay repeats these bounds, so change both together.
MonthOccurrences::MonthOccurrences(const data::Rows<models::CalendarEvent>& events, QDate month)
    : events_(events), zone_(core::LocalZone::current()) {
  const QDate first = monthKey(month);
  firstDay_ = first.addDays(-7);
  endDay_ = first.addMonths(1).addDays(14);
  const qint64 fromMs = zone_->toMs(firstDay_, QTime(0, 0));
  const qint64 toMs = zone_->toMs(endDay_, QTime(0, 0));
  // The found instants refer to their events by index into events_, so the two must stay together
  // and events_ must keep its order.
  found_ = core::expandEventInstants(events_, fromMs, toMs, zone_);

  // The local midnights of the window's days, and of the day after it.
  const int days = static_cast<int>(firstDay_.daysTo(endDay_));
  // One entry more than there are days, so that midnights[day + 1] is valid for the last day. Each
  // midnight is asked of the zone, since a day with a clock change is not 24 hours long.
  std::vector<qint64> midnights(static_cast<std::size_t>(days) + 1);
  for (int i = 0; i <= days; ++i) midnights[i] = zone_->toMs(firstDay_.addDays(i), QTime(0, 0));
  byDay_.resize(static_cast<std::size_t>(days));
  // Only a capacity hint, twice the whole-number average per day; the max avoids dividing by zero.
  for (auto& list : byDay_) list.reserve(found_.size() / std::max(days, 1) * 2);
  for (std::size_t index = 0; index < found_.size(); ++index) {
    const core::OccurrenceInstant& f = found_[index];
    // The first day whose next midnight lies after the start; a zero-length
    // occurrence belongs to that day alone, any other to every day it
    // reaches into.
    auto it = std::upper_bound(midnights.begin(), midnights.end(), f.startMs);
    // The midnight before the one found opens the day of the start; a start before the window is
    // clamped to day 0. A start at or after the last midnight gives an index past byDay_, so the
    // loop does not run.
    auto day = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - midnights.begin() - 1, 0));
    if (f.startMs < midnights.front()) day = 0;
    for (; day < byDay_.size(); ++day) {
      const qint64 dayStart = midnights[day];
      const qint64 dayEnd = midnights[day + 1];
      if (f.startMs >= dayEnd) continue;
      // The end is exclusive. From 22:00 on 10 May to 02:00 on 12 May an occurrence is filed under
      // the 10th, 11th and 12th; were it to end at 00:00 on the 12th, it would stop at the 11th.
      const bool inDay = f.endMs == f.startMs ? f.startMs >= dayStart : f.endMs > dayStart;
      if (!inDay) break;
      // Indexes are appended in ascending order, so each day keeps the order of found_.
      byDay_[day].push_back(static_cast<std::uint32_t>(index));
      if (f.endMs == f.startMs) break;
    }
  }
}

// The date-times are built on request rather than stored for the whole window. The index is not
// checked and must come from indexesOn or lie below the size of found_.
models::EventOccurrence MonthOccurrences::at(std::size_t i) const {
  const core::OccurrenceInstant& f = found_[i];
  return {events_[f.event], localTime(f.startMs, *zone_), localTime(f.endMs, *zone_)};
}

const std::vector<std::uint32_t>& MonthOccurrences::indexesOn(QDate day) const {
  // A shared empty list lets the method return a reference for days outside the window too.
  // References to other lists point into this object and must not outlive it.
  static const std::vector<std::uint32_t> none;
  if (!covers(day)) return none;
  return byDay_[static_cast<std::size_t>(firstDay_.daysTo(day))];
}

std::vector<models::EventOccurrence> MonthOccurrences::onDay(QDate day) const {
  std::vector<models::EventOccurrence> out;
  const auto& indexes = indexesOn(day);
  out.reserve(indexes.size());
  for (std::uint32_t i : indexes) out.push_back(at(i));
  return out;
}

const platform::Family<QDate, MonthOccurrences> monthOccurrencesProvider =
    platform::family<QDate, MonthOccurrences>(
        QStringLiteral("monthOccurrencesProvider"), [](Ref& ref, const QDate& month) {
          // Watching the events means that a change to them rebuilds the months in use.
          return MonthOccurrences(ref.watch(state::calendarEventsProvider), month);
        });

std::vector<models::EventOccurrence> occurrencesOnDay(Ref& ref, QDate day,
                                                      std::optional<QDate> month) {
  QDate key = monthKey(day);
  if (month) {
    const QDate first = monthKey(*month);
    // Days at the edge of a month grid reuse that month's entry instead of expanding a neighbour.
    // With May given, 27 April is answered from May, while 20 June lies outside the window and is
    // answered from June. If these bounds were wider than those of MonthOccurrences, the extra
    // days would come back empty.
    if (day >= first.addDays(-7) && day < first.addMonths(1).addDays(14)) key = first;
  }
  return ref.watch(monthOccurrencesProvider(key)).onDay(day);
}

std::vector<models::EventOccurrence> occurrencesOnDay(
    const std::vector<models::EventOccurrence>& occurrences, QDate day) {
  const auto zone = core::LocalZone::current();
  const qint64 dayStart = zone->toMs(day, QTime(0, 0));
  const qint64 dayEnd = zone->toMs(day.addDays(1), QTime(0, 0));
  std::vector<models::EventOccurrence> out;
  for (const models::EventOccurrence& o : occurrences) {
    const qint64 s = o.start.toMSecsSinceEpoch();
    const qint64 e = o.end.toMSecsSinceEpoch();
    // The same half-open rule as in MonthOccurrences: an occurrence ending at this day's midnight
    // belongs to the day before, while a zero-length one at that midnight belongs to this day.
    if (s < dayEnd && (e > dayStart || (e == s && s >= dayStart))) out.push_back(o);
  }
  return out;
}

bool isOverdueAt(const models::Task& task, const QDateTime& now) {
  return task.isOverdue(now, *core::LocalZone::current());
}

bool isCarriedOver(const models::Task& task, const QDateTime& now) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  return carriedOver(task, nowMs, zone->dateOf(nowMs), *zone);
}

// A carried-over task loses its time because that time belongs to an earlier day, not to the one
// it is now listed under.
bool shownWithoutTime(const models::Task& task, const QDateTime& now) {
  return task.dueAllDay || isCarriedOver(task, now);
}

bool shownWithoutTime(Ref& ref, const models::Task& task) {
  return task.dueAllDay || isCarriedOver(task, nowOf(ref));
}

namespace {

// Where and in which order the calendar shows a dated task.
struct ShownTask {
  QDate day;
  int rank;  // carried over, all-day, timed
  // Stays the real due instant even for a carried task, which puts the longest overdue first.
  qint64 due;
};

std::optional<ShownTask> shownTask(const models::Task& task, qint64 nowMs, QDate today,
                                   bool includeDone, const core::LocalZone& zone) {
  if (!task.dueAt) return std::nullopt;
  // A done task that still awaits confirmation is shown even when done tasks are left out.
  // CalendarTaskDays::onDay repeats this condition.
  if (!includeDone && task.isDone && !(task.requiresConfirmation && !task.isConfirmed)) {
    return std::nullopt;
  }
  const qint64 due = task.dueAt->toMSecsSinceEpoch();
  const QDate dueDay = zone.dateOf(due);
  // carriedOver's rule with the due date read once.
  bool carried = false;
  if (!task.isDone && dueDay < today) {
    carried = task.dueAllDay ? zone.toMs(dueDay.addDays(1), QTime(0, 0)) <= nowMs : due < nowMs;
  }
  // With now at 08:00 on 10 May, an open task due on 9 May gets 10 May and rank 0, an all-day one
  // due on 10 May gets rank 1, and one due at 07:00 that morning gets rank 2, since its due day is
  // not over. A done task due on 9 May stays on the 9th.
  return ShownTask{carried ? today : dueDay, carried ? 0 : task.dueAllDay ? 1 : 2, due};
}

struct RankedTask {
  int rank;
  qint64 due;
  models::TaskPtr task;
};

// Moves the task pointers out, so the caller's list is spent afterwards. The stable sort leaves
// tasks equal in rank and due time in row order.
std::vector<models::TaskPtr> inShownOrder(std::vector<RankedTask>& kept) {
  std::stable_sort(kept.begin(), kept.end(), [](const RankedTask& a, const RankedTask& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.due < b.due;
  });
  std::vector<models::TaskPtr> out;
  out.reserve(kept.size());
  for (RankedTask& r : kept) out.push_back(std::move(r.task));
  return out;
}

}  // namespace

std::vector<models::TaskPtr> calendarTasksOnDay(const data::Rows<models::Task>& tasks, QDate day,
                                                const QDateTime& now, bool includeDone,
                                                const TaskTest& filter) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const QDate today = zone->dateOf(nowMs);
  std::vector<RankedTask> kept;
  for (const models::TaskPtr& task : tasks) {
    if (!task) continue;
    const std::optional<ShownTask> shown = shownTask(*task, nowMs, today, includeDone, *zone);
    if (!shown || shown->day != day) continue;
    // An empty filter admits every task; a given one is asked only about tasks that fall on the
    // day.
    if (filter && !filter(*task)) continue;
    kept.push_back({shown->rank, shown->due, task});
  }
  return inShownOrder(kept);
}

// Covers first up to, but not including, end, with element i holding the tasks of first plus i
// days, empty lists included. Each task is placed in one pass rather than one pass per day.
std::vector<std::vector<models::TaskPtr>> calendarTasksByDay(const data::Rows<models::Task>& tasks,
                                                             QDate first, QDate end,
                                                             const QDateTime& now, bool includeDone,
                                                             const TaskTest& filter) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const QDate today = zone->dateOf(nowMs);
  // A reversed range gives an empty result; the range check in the loop then rejects each task
  // before kept is indexed.
  const qint64 days = std::max<qint64>(first.daysTo(end), 0);
  std::vector<std::vector<RankedTask>> kept(static_cast<std::size_t>(days));
  for (const models::TaskPtr& task : tasks) {
    if (!task) continue;
    const std::optional<ShownTask> shown = shownTask(*task, nowMs, today, includeDone, *zone);
    if (!shown || shown->day < first || shown->day >= end) continue;
    if (filter && !filter(*task)) continue;
    kept[static_cast<std::size_t>(first.daysTo(shown->day))].push_back(
        {shown->rank, shown->due, task});
  }
  std::vector<std::vector<models::TaskPtr>> out;
  out.reserve(kept.size());
  for (auto& day : kept) out.push_back(inShownOrder(day));
  return out;
}

// The task must have a due date. Rank 0 is not stored, because being carried over depends on the
// current day and is settled when the index is read.
CalendarTaskDays::Entry CalendarTaskDays::entryOf(const models::TaskPtr& task, std::size_t slot) {
  return Entry{task->dueAllDay ? 1 : 2, task->dueAt->toMSecsSinceEpoch(), slot, task};
}

namespace {

bool entryBefore(int rankA, qint64 dueA, std::size_t slotA, int rankB, qint64 dueB,
                 std::size_t slotB) {
  if (rankA != rankB) return rankA < rankB;
  if (dueA != dueB) return dueA < dueB;
  // The slot settles ties, so the order is total and matches the row order that the stable sort
  // keeps in calendarTasksOnDay.
  return slotA < slotB;
}

}  // namespace

// Day lists are shared between successive versions of the index, so the list is copied, changed
// and swapped in. Inserting in place would alter what holders of an earlier version see.
void CalendarTaskDays::put(Data& data, const Entry& entry, const core::LocalZone& zone) {
  std::shared_ptr<const Day>& shared = data.days[zone.dateOf(entry.due)];
  auto day = shared ? std::make_shared<Day>(*shared) : std::make_shared<Day>();
  const auto at =
      std::lower_bound(day->begin(), day->end(), entry, [](const Entry& a, const Entry& b) {
        return entryBefore(a.rank, a.due, a.slot, b.rank, b.due, b.slot);
      });
  day->insert(at, entry);
  shared = std::move(day);
}

// Needs the row as it was when indexed, since its old due date leads to the day; the slot then
// identifies the entry. Answers false when there was nothing to remove.
bool CalendarTaskDays::take(Data& data, const models::Task& task, std::size_t slot,
                            const core::LocalZone& zone) {
  if (!task.dueAt) return false;
  const auto found = data.days.find(zone.dateOf(task.dueAt->toMSecsSinceEpoch()));
  if (found == data.days.end()) return false;
  const Day& day = **found;
  const auto at =
      std::find_if(day.begin(), day.end(), [slot](const Entry& e) { return e.slot == slot; });
  if (at == day.end()) return false;
  // A day that loses its last entry leaves the map, so no empty lists pile up.
  if (day.size() == 1) {
    data.days.erase(found);
    return true;
  }
  auto next = std::make_shared<Day>(day);
  next->erase(next->begin() + (at - day.begin()));
  *found = std::move(next);
  return true;
}

CalendarTaskDays CalendarTaskDays::Follower::operator()(
    const data::TableRows<models::Task>& tasks) {
  const std::shared_ptr<const core::LocalZone> zone = core::LocalZone::current();
  // Zones are compared by pointer: a different zone object means the day keys may be wrong, and
  // the index is built anew. The first call, with no index yet, takes the same path.
  const bool sameZone = current_ && current_->zone == zone;
  if (sameZone && tasks.version() == last_.version()) return CalendarTaskDays(current_);
  // Must be asked before last_ is replaced below. A null answer means there is no list of changes
  // to apply, and all slots are read again.
  const auto* changes = sameZone ? tasks.changesSince(last_) : nullptr;
  last_ = tasks;
  if (!changes) {
    auto data = std::make_shared<Data>();
    data->zone = zone;
    data->tasks = tasks;
    for (std::size_t slot = 0; slot < tasks.slotCount(); ++slot) {
      const models::TaskPtr& task = tasks.atSlot(slot);
      if (task && task->dueAt) put(*data, entryOf(task, slot), *zone);
    }
    current_ = std::move(data);
    return CalendarTaskDays(current_);
  }
  std::shared_ptr<Data> next;
  for (const data::RowChange<models::Task>& change : *changes) {
    const bool dated =
        (change.before && change.before->dueAt) || (change.after && change.after->dueAt);
    if (!dated) continue;
    if (!next) {
      // Copied at the first dated change only, so a batch touching undated tasks costs nothing.
      // The copy shares the day lists until put or take replaces one, and the cached carried-over
      // list is dropped because it may no longer hold.
      next = std::make_shared<Data>(*current_);
      next->carried.reset();
    }
    // The old entry goes first, then the new one is placed: a task moved from 10 to 12 May leaves
    // one list and joins the other. A change within one day takes the same route, as its time or
    // contents may differ. A row deleted or stripped of its due date is only removed.
    if (change.before) take(*next, *change.before, change.slot, *zone);
    if (change.after && change.after->dueAt) {
      put(*next, entryOf(change.after, change.slot), *zone);
    }
  }
  // Undated tasks are no calendar's: the last index stands, its list too
  // (what it holds of them is never read).
  if (next) {
    next->tasks = tasks;
    current_ = std::move(next);
  }
  return CalendarTaskDays(current_);
}

// Builds the list of open tasks due before today and keeps it in the index for that date; a new
// day or a new index version makes it afresh. Filters are left to the caller, so one list serves
// them all.
std::shared_ptr<const CalendarTaskDays::Carried> CalendarTaskDays::carriedOf(const Data& data,
                                                                             QDate today) {
  if (data.carried && data.carried->today == today) return data.carried;
  auto carried = std::make_shared<Carried>();
  carried->today = today;
  // A day's due times all come before the next day's, so the days in order,
  // each sorted by due time, are the whole list in order.
  std::vector<const Entry*> day;
  for (auto it = data.days.begin(); it != data.days.end() && it.key() < today; ++it) {
    day.clear();
    for (const Entry& e : **it) {
      if (!e.task->isDone) day.push_back(&e);
    }
    // The stored order puts all-day tasks before timed ones, but carried tasks share one rank and
    // go by due time alone. A timed task due at 09:00 therefore precedes an all-day one stamped
    // 12:00 on the same day.
    std::sort(day.begin(), day.end(), [](const Entry* a, const Entry* b) {
      return a->due != b->due ? a->due < b->due : a->slot < b->slot;
    });
    for (const Entry* e : day) carried->tasks.push_back(e->task);
  }
  data.carried = carried;
  return carried;
}

std::vector<models::TaskPtr> CalendarTaskDays::onDay(QDate day, const QDateTime& now,
                                                     bool includeDone,
                                                     const TaskTest& filter) const {
  if (!d_) return {};
  const std::shared_ptr<const core::LocalZone> zone = core::LocalZone::current();
  // The keys were cut in another zone, so the answer is computed from the rows kept with the
  // index.
  if (zone != d_->zone) return calendarTasksOnDay(d_->tasks, day, now, includeDone, filter);
  const QDate today = zone->dateOf(now.toMSecsSinceEpoch());
  const auto shows = [&](const models::Task& t) {
    if (!includeDone && t.isDone && !(t.requiresConfirmation && !t.isConfirmed)) return false;
    return !filter || filter(t);
  };
  std::vector<models::TaskPtr> out;
  if (day == today) {
    // Open tasks of earlier days are carried over to today, first.
    const std::shared_ptr<const Carried> carried = carriedOf(*d_, today);
    out.reserve(carried->tasks.size());
    for (const models::TaskPtr& task : carried->tasks) {
      // These tasks are open already, so only the filter is left to ask.
      if (!filter || filter(*task)) out.push_back(task);
    }
  }
  const auto found = d_->days.constFind(day);
  if (found == d_->days.constEnd()) return out;
  for (const Entry& e : **found) {
    // Without this an open task due on 8 May would appear on the 8th as well as on today, the
    // 10th. Done tasks stay on their own day.
    if (day < today && !e.task->isDone) continue;  // carried over
    if (shows(*e.task)) out.push_back(e.task);
  }
  return out;
}

const platform::Provider<CalendarTaskDays> calendarTaskDaysProvider =
    platform::keptProvider<CalendarTaskDays, CalendarTaskDays::Follower>(
        QStringLiteral("calendarTaskDaysProvider"),
        [](Ref& ref, CalendarTaskDays::Follower& follow) {
          // The follower is kept between runs of this provider, which is what lets it apply
          // changes instead of indexing all tasks each time.
          return follow(ref.watch(state::tasksProvider).valueOrEmpty());
        });

std::vector<models::TaskPtr> tasksOnDay(Ref& ref, QDate day, bool includeDone) {
  const TaskTest visible = calendarTaskVisible(ref);
  return ref.watch(calendarTaskDaysProvider).onDay(day, nowOf(ref), includeDone, visible);
}

TaskTest calendarTaskVisible(Ref& ref) {
  const auto& calendars = ref.watch(state::calendarsByIdProvider);
  const std::optional<QString> scope = ref.watch(state::calendarScopeProvider);
  const std::optional<QString> userId = state::currentUserId(ref);
  if (scope) {
    // With a scope set, the project alone decides; the owner and hidden calendars play no part.
    return [scope](const models::Task& task) { return task.projectId == scope; };
  }
  // The calendar a task is shown in follows taskCalendarId's choice.
  const std::optional<QString> fallback = taskCalendarId(ref, models::Task{});
  // The test carries its own copies and can outlive this call, but it answers for the state at
  // that moment; the providers watched above prompt a new one.
  return [calendars, user = userId.value_or(QString()), fallback](const models::Task& task) {
    if (!task.isMineFor(user)) return false;
    std::optional<QString> id = task.calendarId;
    if (!id || !calendars.contains(*id)) id = fallback;
    // A task that belongs to no known calendar is shown, as no check box could bring it back.
    if (!id) return true;
    const auto calendar = calendars.value(*id);
    return !calendar || calendar->isVisible;
  };
}

std::vector<models::TaskPtr> undatedTasks(const data::Rows<models::Task>& tasks,
                                          const TaskTest& filter) {
  std::vector<models::TaskPtr> out;
  for (const models::TaskPtr& task : tasks) {
    // Subtasks are left out along with done and dated tasks.
    if (!task || task->dueAt || task->isDone || task->parentId) continue;
    if (filter && !filter(*task)) continue;
    out.push_back(task);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a->position < b->position; });
  return out;
}

std::vector<models::TaskPtr> calendarUndatedTasks(Ref& ref) {
  const TaskTest visible = calendarTaskVisible(ref);
  return undatedTasks(ref.watch(state::tasksProvider).valueOrEmpty(), visible);
}

// Tries the task's own calendar, then the preferred one, then the first marked as default. Each
// must be present in the id map, so a stale id falls through to the next choice; nothing is
// returned when all fail.
std::optional<QString> taskCalendarId(Ref& ref, const models::Task& task) {
  const auto& calendars = ref.watch(state::calendarsByIdProvider);
  if (task.calendarId && calendars.contains(*task.calendarId)) return task.calendarId;
  const std::optional<QString> preferred = ref.watch(state::defaultTaskCalendarProvider);
  if (preferred && calendars.contains(*preferred)) return preferred;
  // The first in the table's order, not the map's.
  for (const auto& calendar : ref.watch(state::calendarsProvider).valueOrEmpty()) {
    if (calendar->isDefault && calendars.contains(calendar->id)) return calendar->id;
  }
  return std::nullopt;
}

// A project that is set but not found falls through to the calendar, and a missing calendar to the
// default colour.
std::int64_t taskColor(Ref& ref, const models::Task& task) {
  if (task.projectId) {
    if (const auto project = ref.watch(state::projectsByIdProvider).value(*task.projectId)) {
      return project->color;
    }
  }
  if (const auto id = taskCalendarId(ref, task)) {
    if (const auto calendar = ref.watch(state::calendarsByIdProvider).value(*id)) {
      return calendar->color;
    }
  }
  return defaultTaskColor;
}

std::int64_t eventColor(Ref& ref, const models::EventOccurrence& occurrence) {
  if (!occurrence.event) return defaultEventColor;
  const models::CalendarEvent& event = *occurrence.event;
  // Only the maps that decide are watched.
  if (event.projectId) {
    if (const auto project = ref.watch(state::projectsByIdProvider).value(*event.projectId)) {
      return project->color;
    }
  }
  // The project has been tried by now, so an empty map sends the overload straight to the calendar
  // without watching projects needlessly.
  return eventColor({}, ref.watch(state::calendarsByIdProvider), event);
}

std::int64_t eventColor(const state::ById<models::Project>& projects,
                        const state::ById<models::CalendarInfo>& calendars,
                        const models::CalendarEvent& event) {
  if (event.projectId) {
    if (const auto project = projects.value(*event.projectId)) return project->color;
  }
  if (const auto calendar = calendars.value(event.calendarId)) return calendar->color;
  return defaultEventColor;
}

bool canEditEvent(Ref& ref, const models::CalendarEvent& event, bool watch) {
  // The decltype(auto) return keeps the reference that get hands back. With plain auto the
  // provider's value would be copied into a temporary, and canEdit could be left with a reference
  // into it.
  return canEdit([&](const auto& provider) -> decltype(auto) { return get(ref, provider, watch); },
                 event);
}

// Reads once and subscribes to nothing, so the answer holds for the moment of the call.
bool canEditEvent(platform::ProviderContainer& container, const models::CalendarEvent& event) {
  return canEdit([&](const auto& provider) -> decltype(auto) { return container.read(provider); },
                 event);
}

// The day must be one the occurrence reaches, since the last case also catches a day it does not
// touch. From 22:00 on 10 May to 02:00 on 12 May the label gives the start on the 10th, the
// whole-day text on the 11th and the end on the 12th.
QString occurrenceTimeLabel(const models::EventOccurrence& occurrence, QDate day) {
  if (occurrence.event && occurrence.event->allDay) return l10n::tr("Весь день");
  const auto zone = core::LocalZone::current();
  const qint64 startMs = occurrence.start.toMSecsSinceEpoch();
  const qint64 endMs = occurrence.end.toMSecsSinceEpoch();
  const bool startsOn = zone->dateOf(startMs) == day;
  // Ending at the next midnight still ends on the day.
  const bool endsOn =
      zone->dateOf(endMs) == day || endMs == zone->toMs(day.addDays(1), QTime(0, 0));
  const QString from = core::fmtTime(wallClock(startMs, *zone));
  const QString to = core::fmtTime(wallClock(endMs, *zone));
  if (startsOn && endsOn) return from + QChar(0x2013) + to;
  if (startsOn) return l10n::tr("с {time}", {{"time", from}});
  if (endsOn) return l10n::tr("до {time}", {{"time", to}});
  return l10n::tr("Весь день");
}

}  // namespace features::calendar
