#pragma once
// The queries every calendar view shares: the scope's events expanded per
// month, the occurrences and dated tasks of one day, the undated tasks, and
// the colours, labels and edit rights of calendar items. The view state
// itself (mode, day count, focused day, scope) is state/calendar_view_state.
//
// Days are local calendar dates (QDate); occurrence times are local
// (core::LocalZone). The month's occurrences carry the local offset in force
// at each instant (Qt::OffsetFromUTC): their fields and instants are exact,
// but calendar arithmetic on them goes through core::addDays or the zone,
// not QDateTime::addDays, which would keep the offset across a clock change. Functions taking a Ref
// watch providers for the caller: a provider that calls one of them lives, by what it watches, in
// the scope whose calendarScopeProvider it reads (the container places it), so inside a project
// calendar it shows the project's rows with no list of dependencies.

#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"
#include "data/app_repository.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"
#include "state/derived_providers.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace features::calendar {

// One month's expansion: the occurrences of the scope's events from the
// local midnight seven days before the month's first day to the local
// midnight of the 15th of the next month (end excluded), in expansion order,
// with the occurrences of each day of that window listed once.
class MonthOccurrences {
 public:
  MonthOccurrences() = default;
  MonthOccurrences(const data::Rows<models::CalendarEvent>& events, QDate month);

  QDate firstDay() const { return firstDay_; }  // of the window
  QDate endDay() const { return endDay_; }      // exclusive
  bool covers(QDate day) const { return day >= firstDay_ && day < endDay_; }
  std::size_t size() const { return found_.size(); }
  // The occurrence at position i of the expansion, its local times built
  // when asked: a month cell shows a few of a busy day's hundreds.
  models::EventOccurrence at(std::size_t i) const;
  // The occurrences that overlap the day, in expansion order; empty for a
  // day outside the window.
  std::vector<models::EventOccurrence> onDay(QDate day) const;
  // The same as positions for at(), without building one.
  const std::vector<std::uint32_t>& indexesOn(QDate day) const;

 private:
  QDate firstDay_;
  QDate endDay_;
  data::Rows<models::CalendarEvent> events_;
  std::vector<core::OccurrenceInstant> found_;
  std::shared_ptr<const core::LocalZone> zone_;
  std::vector<std::vector<std::uint32_t>> byDay_;
};

// The month key of a day: the first day of its month.
QDate monthKey(QDate day);

// Keyed by the first day of a month; recomputed when the scope's events
// change.
extern const platform::Family<QDate, MonthOccurrences> monthOccurrencesProvider;

// The occurrences that overlap the day: start before the next local
// midnight and end after the day's midnight (a zero-length one: starts at or
// after it). Watches the expansion of `month` when given and its window
// holds the day (a month view's cells beyond its month), else of the day's
// own month.
std::vector<models::EventOccurrence> occurrencesOnDay(platform::Ref& ref, QDate day,
                                                      std::optional<QDate> month = std::nullopt);
// The same filter over any expansion's list, in its order.
std::vector<models::EventOccurrence> occurrencesOnDay(
    const std::vector<models::EventOccurrence>& occurrences, QDate day);

using TaskTest = std::function<bool(const models::Task&)>;

// Task::isOverdue through the process-wide zone (no system time lookups).
bool isOverdueAt(const models::Task& task, const QDateTime& now);
// A task not done, overdue at now and due on a local date before now's: it
// is shown on today.
bool isCarriedOver(const models::Task& task, const QDateTime& now);
// All-day, or carried over (now: the current time when not given).
bool shownWithoutTime(const models::Task& task, const QDateTime& now);
bool shownWithoutTime(platform::Ref& ref, const models::Task& task);

// The dated tasks of the day: carried-over tasks on today, every other task
// on the local date of its due time; without includeDone, done tasks leave
// unless they wait for their author's confirmation. Carried over first, then
// all-day, then timed, each by due time (input order on ties).
std::vector<models::TaskPtr> calendarTasksOnDay(const data::Rows<models::Task>& tasks, QDate day,
                                                const QDateTime& now, bool includeDone,
                                                const TaskTest& filter);
// calendarTasksOnDay of each day from `first` to `end` (excluded) in one pass
// over the tasks: the list of the day i days after `first` at index i.
std::vector<std::vector<models::TaskPtr>> calendarTasksByDay(const data::Rows<models::Task>& tasks,
                                                             QDate first, QDate end,
                                                             const QDateTime& now, bool includeDone,
                                                             const TaskTest& filter);

// The dated tasks of a task list by the local date of their due time, for
// calendarTasksOnDay of any day and any now without a pass over every task.
// It follows the lists of one table publish by publish: a change touches
// only its task's day, and a list that changes no dated task leaves the index
// as it was (equal to the last, so nothing downstream is recomputed).
class CalendarTaskDays {
  struct Data;

 public:
  CalendarTaskDays() = default;
  // calendarTasksOnDay(tasks, day, now, includeDone, filter) of the list
  // last given.
  std::vector<models::TaskPtr> onDay(QDate day, const QDateTime& now, bool includeDone,
                                     const TaskTest& filter) const;
  friend bool operator==(const CalendarTaskDays& a, const CalendarTaskDays& b) {
    return a.d_ == b.d_;
  }

  class Follower {
   public:
    CalendarTaskDays operator()(const data::TableRows<models::Task>& tasks);

   private:
    data::TableRows<models::Task> last_;
    std::shared_ptr<const Data> current_;
  };

 private:
  struct Entry {
    int rank;  // all-day, then timed
    qint64 due;
    std::size_t slot;  // the list's order on ties
    models::TaskPtr task;
  };
  using Day = std::vector<Entry>;  // by rank, due, slot
  // The open tasks of the days before `today`, by due time (then slot):
  // what today shows first, asked for by the grid and the agenda alike.
  struct Carried {
    QDate today;
    std::vector<models::TaskPtr> tasks;
  };
  struct Data {
    QMap<QDate, std::shared_ptr<const Day>> days;
    std::shared_ptr<const core::LocalZone> zone;  // the days' zone
    data::TableRows<models::Task> tasks;          // for a query under another zone
    // Made on first use for the days above (all on the UI thread); a copy
    // that changes the days starts without it.
    mutable std::shared_ptr<const Carried> carried;
  };
  static std::shared_ptr<const Carried> carriedOf(const Data& data, QDate today);
  static Entry entryOf(const models::TaskPtr& task, std::size_t slot);
  static void put(Data& data, const Entry& entry, const core::LocalZone& zone);
  static bool take(Data& data, const models::Task& task, std::size_t slot,
                   const core::LocalZone& zone);
  explicit CalendarTaskDays(std::shared_ptr<const Data> d) : d_(std::move(d)) {}

  std::shared_ptr<const Data> d_;
};

// CalendarTaskDays of the task list.
extern const platform::Provider<CalendarTaskDays> calendarTaskDaysProvider;

// calendarTasksOnDay over the watched tasks, now from the clock, with the
// filter of calendarTaskVisible.
std::vector<models::TaskPtr> tasksOnDay(platform::Ref& ref, QDate day, bool includeDone = true);

// Which tasks the calendar of the scope shows: the personal calendar the
// user's own tasks (Task::isMineFor) whose calendar is visible or unknown,
// a project calendar its project's tasks.
TaskTest calendarTaskVisible(platform::Ref& ref);

// Tasks without a due time, not done, top level, passing the filter, by
// manual position.
std::vector<models::TaskPtr> undatedTasks(const data::Rows<models::Task>& tasks,
                                          const TaskTest& filter);
std::vector<models::TaskPtr> calendarUndatedTasks(platform::Ref& ref);

// The task's calendar when it is known; else the default task calendar when
// known; else the first known calendar marked default; else nothing.
std::optional<QString> taskCalendarId(platform::Ref& ref, const models::Task& task);

inline constexpr std::int64_t defaultTaskColor = 0xFF7E57C2;
inline constexpr std::int64_t defaultEventColor = 0xFF2196F3;
// The project's colour, else the calendar's, else the default (ARGB).
std::int64_t taskColor(platform::Ref& ref, const models::Task& task);
std::int64_t eventColor(platform::Ref& ref, const models::EventOccurrence& occurrence);
// The same over the maps read once, for a view that colours many at a time.
std::int64_t eventColor(const state::ById<models::Project>& projects,
                        const state::ById<models::CalendarInfo>& calendars,
                        const models::CalendarEvent& event);

// The user's own event unless its calendar is known and read-only; another
// owner's event only in a project the user may edit. Without `watch` the
// providers are read once (inside callbacks).
bool canEditEvent(platform::Ref& ref, const models::CalendarEvent& event, bool watch = true);
// The same for a container (a view's callback outside any build).
bool canEditEvent(platform::ProviderContainer& container, const models::CalendarEvent& event);

// "Весь день", "09:00–10:30", "с 22:00" or "до 02:00" for the day shown.
QString occurrenceTimeLabel(const models::EventOccurrence& occurrence, QDate day);

}  // namespace features::calendar
