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

#include <QHash>

#include <algorithm>

namespace features::calendar {

namespace {

using platform::Ref;

// Task::isOverdue's rule, through the process-wide zone: the calendar asks
// it of every dated task for every day it shows.
bool overdueAt(const models::Task& task, qint64 nowMs, const core::LocalZone& zone) {
  if (!task.dueAt || task.isDone) return false;
  const qint64 due = task.dueAt->toMSecsSinceEpoch();
  if (!task.dueAllDay) return due < nowMs;
  return zone.toMs(zone.dateOf(due).addDays(1), QTime(0, 0)) <= nowMs;
}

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
  return QDateTime::fromMSecsSinceEpoch(zone.localMs(ms), Qt::UTC);
}

QDateTime nowOf(Ref& ref) { return ref.read(state::clockProvider)->now(); }

// Watches, or reads once.
template <typename T>
const T& get(Ref& ref, const platform::Provider<T>& provider, bool watch) {
  return watch ? ref.watch(provider) : ref.read(provider);
}

template <typename Source>
bool canEdit(Source&& get, const models::CalendarEvent& event) {
  const auto& user = get(state::userIdProvider).value();
  const std::optional<QString> userId = user ? *user : std::nullopt;
  if (userId && event.ownerId == *userId) {
    const auto calendar = get(state::calendarsByIdProvider).value(event.calendarId);
    return !(calendar && calendar->isReadonly);
  }
  if (!event.projectId) return false;
  return get(state::canEditProjectProvider(event.projectId));
}

}  // namespace

QDate monthKey(QDate day) { return QDate(day.year(), day.month(), 1); }

MonthOccurrences::MonthOccurrences(const data::Rows<models::CalendarEvent>& events, QDate month) {
  const auto zone = core::LocalZone::current();
  const QDate first = monthKey(month);
  firstDay_ = first.addDays(-7);
  endDay_ = first.addMonths(1).addDays(14);
  const qint64 fromMs = zone->toMs(firstDay_, QTime(0, 0));
  const qint64 toMs = zone->toMs(endDay_, QTime(0, 0));
  const auto found = core::expandEventInstants(events, fromMs, toMs, zone);

  // The local midnights of the window's days, and of the day after it.
  const int days = static_cast<int>(firstDay_.daysTo(endDay_));
  std::vector<qint64> midnights(static_cast<std::size_t>(days) + 1);
  for (int i = 0; i <= days; ++i) midnights[i] = zone->toMs(firstDay_.addDays(i), QTime(0, 0));
  byDay_.resize(static_cast<std::size_t>(days));

  all_.reserve(found.size());
  for (auto& list : byDay_) list.reserve(found.size() / std::max(days, 1) * 2);
  // Occurrences that start or end at the same instant share one QDateTime.
  QHash<qint64, QDateTime> times;
  times.reserve(static_cast<qsizetype>(found.size()));
  const auto timeOf = [&times, &zone](qint64 ms) {
    auto it = times.find(ms);
    if (it == times.end()) it = times.insert(ms, localTime(ms, *zone));
    return *it;
  };
  for (const core::OccurrenceInstant& f : found) {
    const auto index = static_cast<std::uint32_t>(all_.size());
    all_.push_back({events[f.event], timeOf(f.startMs), timeOf(f.endMs)});
    // The first day whose next midnight lies after the start; a zero-length
    // occurrence belongs to that day alone, any other to every day it
    // reaches into.
    auto it = std::upper_bound(midnights.begin(), midnights.end(), f.startMs);
    auto day = static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - midnights.begin() - 1, 0));
    if (f.startMs < midnights.front()) day = 0;
    for (; day < byDay_.size(); ++day) {
      const qint64 dayStart = midnights[day];
      const qint64 dayEnd = midnights[day + 1];
      if (f.startMs >= dayEnd) continue;
      const bool inDay = f.endMs == f.startMs ? f.startMs >= dayStart : f.endMs > dayStart;
      if (!inDay) break;
      byDay_[day].push_back(index);
      if (f.endMs == f.startMs) break;
    }
  }
}

std::vector<models::EventOccurrence> MonthOccurrences::onDay(QDate day) const {
  std::vector<models::EventOccurrence> out;
  if (!covers(day)) return out;
  const auto& indexes = byDay_[static_cast<std::size_t>(firstDay_.daysTo(day))];
  out.reserve(indexes.size());
  for (std::uint32_t i : indexes) out.push_back(all_[i]);
  return out;
}

const platform::Family<QDate, MonthOccurrences> monthOccurrencesProvider =
    platform::family<QDate, MonthOccurrences>(
        QStringLiteral("monthOccurrencesProvider"),
        [](Ref& ref, const QDate& month) {
          return MonthOccurrences(ref.watch(state::calendarEventsProvider), month);
        },
        platform::ProviderOptions{.dependencies = {&state::calendarEventsProvider}});

std::vector<const platform::ProviderBase*> calendarScopeDependencies() {
  return {&state::calendarScopeProvider};
}

std::vector<models::EventOccurrence> occurrencesOnDay(Ref& ref, QDate day,
                                                      std::optional<QDate> month) {
  QDate key = monthKey(day);
  if (month) {
    const QDate first = monthKey(*month);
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
    if (s < dayEnd && (e > dayStart || (e == s && s >= dayStart))) out.push_back(o);
  }
  return out;
}

bool isCarriedOver(const models::Task& task, const QDateTime& now) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  return carriedOver(task, nowMs, zone->dateOf(nowMs), *zone);
}

bool shownWithoutTime(const models::Task& task, const QDateTime& now) {
  return task.dueAllDay || isCarriedOver(task, now);
}

bool shownWithoutTime(Ref& ref, const models::Task& task) {
  return task.dueAllDay || isCarriedOver(task, nowOf(ref));
}

std::vector<models::TaskPtr> calendarTasksOnDay(const data::Rows<models::Task>& tasks, QDate day,
                                                const QDateTime& now, bool includeDone,
                                                const TaskTest& filter) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const QDate today = zone->dateOf(nowMs);
  struct Ranked {
    int rank;
    qint64 due;
    models::TaskPtr task;
  };
  std::vector<Ranked> kept;
  for (const models::TaskPtr& task : tasks) {
    if (!task || !task->dueAt) continue;
    if (!includeDone && task->isDone && !(task->requiresConfirmation && !task->isConfirmed)) {
      continue;
    }
    const qint64 due = task->dueAt->toMSecsSinceEpoch();
    const bool carried = carriedOver(*task, nowMs, today, *zone);
    const QDate shownOn = carried ? today : zone->dateOf(due);
    if (shownOn != day) continue;
    if (filter && !filter(*task)) continue;
    kept.push_back({carried ? 0 : task->dueAllDay ? 1 : 2, due, task});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.due < b.due;
  });
  std::vector<models::TaskPtr> out;
  out.reserve(kept.size());
  for (Ranked& r : kept) out.push_back(std::move(r.task));
  return out;
}

std::vector<models::TaskPtr> tasksOnDay(Ref& ref, QDate day, bool includeDone) {
  const TaskTest visible = calendarTaskVisible(ref);
  const auto& tasks = ref.watch(state::tasksProvider).valueOrEmpty();
  return calendarTasksOnDay(tasks, day, nowOf(ref), includeDone, visible);
}

TaskTest calendarTaskVisible(Ref& ref) {
  const auto& calendars = ref.watch(state::calendarsByIdProvider);
  const std::optional<QString> scope = ref.watch(state::calendarScopeProvider);
  const std::optional<QString> userId = state::currentUserId(ref);
  if (scope) {
    return [scope](const models::Task& task) { return task.projectId == scope; };
  }
  // The calendar a task is shown in follows taskCalendarId's choice.
  const std::optional<QString> fallback = taskCalendarId(ref, models::Task{});
  return [calendars, user = userId.value_or(QString()), fallback](const models::Task& task) {
    if (!task.isMineFor(user)) return false;
    std::optional<QString> id = task.calendarId;
    if (!id || !calendars.contains(*id)) id = fallback;
    if (!id) return true;
    const auto calendar = calendars.value(*id);
    return !calendar || calendar->isVisible;
  };
}

std::vector<models::TaskPtr> undatedTasks(const data::Rows<models::Task>& tasks,
                                          const TaskTest& filter) {
  std::vector<models::TaskPtr> out;
  for (const models::TaskPtr& task : tasks) {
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
  if (event.projectId) {
    if (const auto project = ref.watch(state::projectsByIdProvider).value(*event.projectId)) {
      return project->color;
    }
  }
  if (const auto calendar = ref.watch(state::calendarsByIdProvider).value(event.calendarId)) {
    return calendar->color;
  }
  return defaultEventColor;
}

bool canEditEvent(Ref& ref, const models::CalendarEvent& event, bool watch) {
  return canEdit([&](const auto& provider) -> decltype(auto) { return get(ref, provider, watch); },
                 event);
}

bool canEditEvent(platform::ProviderContainer& container, const models::CalendarEvent& event) {
  return canEdit([&](const auto& provider) -> decltype(auto) { return container.read(provider); },
                 event);
}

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
