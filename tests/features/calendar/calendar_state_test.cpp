// The calendar's shared queries in a provider container: occurrences and
// tasks of a day, undated tasks, colours, edit rights and time labels; a
// project calendar's nested scope sees its own project only.
#include "features/calendar/calendar_state.h"

#include "core/local_zone.h"
#include "harness.h"
#include "rows.h"
#include "state/calendar_view_state.h"
#include "state/table_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace features::calendar::calendar_state_test {
namespace {

using state::testing::Harness;
using state::testing::rows;

const QDate today(2026, 3, 10);

QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}
QDateTime utcMidnight(QDate d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }

models::CalendarEvent timed(QString id, QDateTime start, QDateTime end) {
  models::CalendarEvent e;
  e.id = id;
  e.uid = id;
  e.ownerId = "u1";
  e.calendarId = "cal";
  e.startsAt = start.toUTC();
  e.endsAt = end.toUTC();
  return e;
}

models::CalendarEvent allDay(QString id, QDate first, int days) {
  models::CalendarEvent e = timed(id, utcMidnight(first), utcMidnight(first.addDays(days)));
  e.allDay = true;
  return e;
}

models::Task task(QString id, std::optional<QDateTime> due, bool dueAllDay = false) {
  models::Task t;
  t.id = id;
  t.ownerId = "u1";
  if (due) t.dueAt = due->toUTC();
  t.dueAllDay = dueAllDay;
  return t;
}

QStringList idsOf(const std::vector<models::EventOccurrence>& list) {
  QStringList out;
  for (const auto& o : list) out << o.event->id;
  return out;
}
QStringList idsOf(const std::vector<models::TaskPtr>& list) {
  QStringList out;
  for (const auto& t : list) out << t->id;
  return out;
}

// What a calendar view would watch, made in whatever scope reads it.
const auto dayEvents = platform::family<QDate, QStringList>(
    "test.dayEvents",
    [](platform::Ref& ref, const QDate& day) { return idsOf(occurrencesOnDay(ref, day)); });
const auto dayTasks = platform::family<QDate, QStringList>(
    "test.dayTasks",
    [](platform::Ref& ref, const QDate& day) { return idsOf(tasksOnDay(ref, day, false)); });
const auto undated = platform::provider<QStringList>(
    "test.undated", [](platform::Ref& ref) { return idsOf(calendarUndatedTasks(ref)); });

struct CalendarStateTest : ::testing::Test {
  Harness h;
  void SetUp() override {
    models::CalendarInfo shown = state::testing::calendar("cal", true);
    shown.color = 0xFF111111;
    shown.isDefault = true;
    models::CalendarInfo hidden = state::testing::calendar("hidden", false);
    models::CalendarInfo readonly = state::testing::calendar("ro", true);
    readonly.isReadonly = true;
    h.repo().calendars.add(rows({shown, hidden, readonly}));
    models::Project p;
    p.id = "p1";
    p.color = 0xFF222222;
    h.repo().projects.add(rows({p}));
    h.repo().members.add(rows({state::testing::member("p1", "u1", models::ProjectRole::editor),
                               state::testing::member("p2", "u1", models::ProjectRole::viewer)}));
  }
};

TEST_F(CalendarStateTest, OccurrencesOfEachDay) {
  models::CalendarEvent weekly = timed("weekly", local(today, 9), local(today, 10));
  weekly.rrule = "FREQ=WEEKLY";
  weekly.exdates = {local(today.addDays(7), 9).toUTC()};
  models::CalendarEvent project = timed("project", local(today, 12), local(today, 13));
  project.projectId = "p1";
  project.ownerId = "u2";
  project.participants = {"u1"};
  h.repo().events.add(rows<models::CalendarEvent>({
      timed("late", local(today, 22), local(today.addDays(1), 2)),
      timed("midnight", local(today.addDays(1), 0), local(today.addDays(1), 0)),
      allDay("three", today.addDays(-1), 3),
      weekly,
      project,
  }));
  // A month view's cells beyond its month read its own expansion.
  platform::ProviderContainer& root = *h.container;
  const auto inMonth = platform::provider<QStringList>("test.inMonth", [](platform::Ref& ref) {
    return idsOf(occurrencesOnDay(ref, QDate(2026, 4, 14), QDate(2026, 3, 1)));
  });
  EXPECT_EQ(root.read(inMonth), QStringList{"weekly"});
  EXPECT_FALSE(root.exists(monthOccurrencesProvider(QDate(2026, 4, 1))));
  struct Case {
    QDate day;
    QStringList ids;
  };
  // Expansion order: by start, all-day first, then the longer.
  const Case cases[] = {
      {today.addDays(-1), {"three"}},
      {today, {"three", "weekly", "project", "late"}},
      {today.addDays(1), {"three", "late", "midnight"}},
      {today.addDays(2), {}},
      {today.addDays(7), {}},  // excluded
      {today.addDays(14), {"weekly"}},
      {today.addDays(35), {"weekly"}},  // the next month's own expansion
  };
  const MonthOccurrences& march = root.read(monthOccurrencesProvider(QDate(2026, 3, 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day.toString().toStdString());
    EXPECT_EQ(h.read(dayEvents(c.day)), c.ids);
    // The positions of a day name the same occurrences.
    if (!march.covers(c.day)) continue;
    QStringList byPosition;
    for (std::uint32_t i : march.indexesOn(c.day)) byPosition << march.at(i).event->id;
    EXPECT_EQ(byPosition, c.ids);
  }
  // A project calendar expands only its project's events.
  platform::ProviderContainer scope(
      root, {state::calendarScopeProvider.overrideWithValue(QStringLiteral("p1"))});
  EXPECT_EQ(scope.read(dayEvents(today)), QStringList{"project"});
  EXPECT_EQ(root.read(dayEvents(today)), (QStringList{"three", "weekly", "project", "late"}));

  // The cache follows the events.
  h.repo().events.add(rows({timed("new", local(today, 8), local(today, 9))}));
  EXPECT_EQ(root.read(dayEvents(today)), QStringList{"new"});
}

TEST_F(CalendarStateTest, TasksOfEachDayAndUndatedTasks) {
  models::Task carried = task("carried", local(today.addDays(-2), 0), true);
  models::Task carriedTimed = task("carriedTimed", local(today.addDays(-1), 18));
  models::Task doneOld = task("doneOld", local(today.addDays(-2), 0), true);
  doneOld.isDone = true;
  models::Task awaiting = task("awaiting", local(today, 11));
  awaiting.isDone = true;
  awaiting.requiresConfirmation = true;
  models::Task doneToday = task("doneToday", local(today, 11));
  doneToday.isDone = true;
  models::Task hidden = task("hidden", local(today, 8));
  hidden.calendarId = "hidden";
  models::Task unknown = task("unknown", local(today, 8, 30));
  unknown.calendarId = "gone";
  models::Task notMine = task("notMine", local(today, 8));
  notMine.projectId = "p1";
  notMine.ownerId = "u2";
  models::Task projectTask = task("projectTask", local(today, 7));
  projectTask.projectId = "p1";
  projectTask.ownerId = "u2";
  projectTask.watchers = {"u1"};
  models::Task undatedB = task("undatedB", std::nullopt);
  undatedB.position = 2;
  models::Task undatedA = task("undatedA", std::nullopt);
  undatedA.position = 1;
  models::Task undatedChild = task("undatedChild", std::nullopt);
  undatedChild.parentId = "undatedA";
  models::Task undatedDone = task("undatedDone", std::nullopt);
  undatedDone.isDone = true;
  h.repo().tasks.add(rows({task("timed", local(today, 10)), task("allDay", local(today, 0), true),
                           carried, carriedTimed, doneOld, awaiting, doneToday, hidden, unknown,
                           notMine, projectTask, undatedB, undatedA, undatedChild, undatedDone,
                           task("tomorrow", local(today.addDays(1), 9))}));

  // The clock stands at 09:00 UTC on 10 March, later than the carried-over
  // timed task in every zone.
  EXPECT_EQ(h.read(dayTasks(today)), (QStringList{"carried", "carriedTimed", "allDay",
                                                  "projectTask", "unknown", "timed", "awaiting"}));
  EXPECT_EQ(h.read(dayTasks(today.addDays(-2))), QStringList{});
  EXPECT_EQ(h.read(dayTasks(today.addDays(1))), QStringList{"tomorrow"});
  EXPECT_EQ(h.read(undated), (QStringList{"undatedA", "undatedB"}));

  // Done tasks stay with includeDone; carried-over ones are drawn without a time.
  const auto all = calendarTasksOnDay(h.read(state::tasksProvider).valueOrEmpty(), today,
                                      h.clock->now(), true, nullptr);
  EXPECT_TRUE(idsOf(all).contains("doneToday"));
  EXPECT_TRUE(shownWithoutTime(carriedTimed, h.clock->now()));
  EXPECT_FALSE(isCarriedOver(task("timed", local(today, 10)), h.clock->now()));
  EXPECT_TRUE(shownWithoutTime(task("allDay", local(today, 0), true), h.clock->now()));

  platform::ProviderContainer scope(
      *h.container, {state::calendarScopeProvider.overrideWithValue(QStringLiteral("p1"))});
  EXPECT_EQ(scope.read(dayTasks(today)), (QStringList{"projectTask", "notMine"}));

  // One pass for a run of days gives each day what its own query gives.
  const data::Rows<models::Task> tasks = h.read(state::tasksProvider).valueOrEmpty();
  const QDate first = today.addDays(-3);
  const auto mine = [](const models::Task& t) { return t.isMineFor("u1"); };
  for (bool includeDone : {false, true}) {
    SCOPED_TRACE(includeDone);
    const auto byDay =
        calendarTasksByDay(tasks, first, today.addDays(2), h.clock->now(), includeDone, mine);
    ASSERT_EQ(byDay.size(), 5u);
    for (std::size_t i = 0; i < byDay.size(); ++i) {
      const QDate day = first.addDays(static_cast<qint64>(i));
      EXPECT_EQ(idsOf(byDay[i]),
                idsOf(calendarTasksOnDay(tasks, day, h.clock->now(), includeDone, mine)));
    }
  }
}

// The index of days, followed publish by publish, gives every day what a
// pass over the whole list gives: moves between days, ticks of carried-over
// and awaiting tasks, dated and undated, removals, and equal ties in the
// list's order; a change of undated tasks only leaves it as it was.
TEST(CalendarTaskDaysTest, FollowsTheListAsAWholePassWould) {
  const QDateTime now = local(today, 12);
  auto dated = [](const char* id, QDate day, int hour, bool allDay = false) {
    return task(QString::fromLatin1(id), local(day, allDay ? 0 : hour), allDay);
  };
  models::Task awaiting = dated("awaiting", today, 9);
  awaiting.isDone = awaiting.requiresConfirmation = true;
  models::Task doneOld = dated("doneOld", today.addDays(-2), 9);
  doneOld.isDone = true;
  models::Task carried = dated("carried", today.addDays(-1), 9);
  models::Task carriedDone = carried;
  carriedDone.isDone = true;
  models::Task other = dated("other", today, 9);
  other.ownerId = "u2";
  struct Step {
    const char* what;
    std::vector<std::pair<std::size_t, std::optional<models::Task>>> put;  // null: taken out
    bool sameIndex = false;
  };
  const std::vector<Step> steps = {
      {"start",
       {{0, dated("a", today, 10)},
        {1, dated("tie", today, 10)},
        {2, dated("allDay", today, 0, true)},
        {3, carried},
        {4, doneOld},
        {5, awaiting},
        {6, task("undated", std::nullopt)},
        {7, other},
        {8, dated("tomorrow", today.addDays(1), 8)}}},
      {"move to tomorrow", {{0, dated("a", today.addDays(1), 7)}}},
      {"tick the carried one", {{3, carriedDone}}},
      {"untick it", {{3, carried}}},
      {"confirm the awaiting one", {{5, dated("awaiting", today, 9).copyWith({.isDone = true})}}},
      {"an undated one only",
       {{6, task("undated", std::nullopt).copyWith({.title = QStringLiteral("x")})}},
       true},
      {"date the undated one", {{6, dated("undated", today.addDays(-3), 9)}}},
      {"undate a dated one", {{8, task("tomorrow", std::nullopt)}}},
      {"take one out", {{1, std::nullopt}}},
      {"a new row on a busy day", {{9, dated("tie", today.addDays(1), 7)}}},
  };
  data::TableRows<models::Task>::Builder table;
  CalendarTaskDays::Follower follow;
  CalendarTaskDays last;
  const TaskTest mine = [](const models::Task& t) { return t.isMineFor("u1"); };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (const auto& [slot, row] : step.put) {
      const QString key = row ? row->id : table.at(slot)->id;
      table.set(slot, row ? std::make_shared<const models::Task>(*row) : nullptr, key);
    }
    const data::TableRows<models::Task> list = table.publish();
    const CalendarTaskDays index = follow(list);
    EXPECT_EQ(index == last, step.sameIndex);
    last = index;
    // A day later, today's carried-over tasks are another day's.
    for (const QDateTime& at : {now, now.addDays(1), now}) {
      for (int offset = -3; offset <= 2; ++offset) {
        const QDate day = today.addDays(offset);
        for (bool includeDone : {false, true}) {
          for (const TaskTest& filter : {TaskTest(), mine}) {
            EXPECT_EQ(idsOf(index.onDay(day, at, includeDone, filter)),
                      idsOf(calendarTasksOnDay(list, day, at, includeDone, filter)))
                << day.toString(Qt::ISODate).toStdString() << " " << includeDone << " "
                << bool(filter) << " " << at.toString(Qt::ISODate).toStdString();
          }
        }
      }
    }
  }
}

TEST_F(CalendarStateTest, CalendarsColoursAndEditRights) {
  const auto check = platform::provider<bool>("test.check", [](platform::Ref& ref) {
    models::Task t = task("t", std::nullopt);
    EXPECT_EQ(taskCalendarId(ref, t), QStringLiteral("cal"));  // the first default
    EXPECT_EQ(taskColor(ref, t), 0xFF111111);
    t.calendarId = "ro";
    EXPECT_EQ(taskCalendarId(ref, t), QStringLiteral("ro"));
    t.projectId = "p1";
    EXPECT_EQ(taskColor(ref, t), 0xFF222222);
    t.projectId = "unknown";
    t.calendarId = "gone";
    EXPECT_EQ(taskColor(ref, t), 0xFF111111);

    models::CalendarEvent e = timed("e", local(today, 9), local(today, 10));
    const auto colour = [&ref](models::CalendarEvent event) {
      return eventColor(ref, {std::make_shared<models::CalendarEvent>(event), {}, {}});
    };
    EXPECT_EQ(colour(e), 0xFF111111);
    e.calendarId = "gone";
    EXPECT_EQ(colour(e), defaultEventColor);
    e.projectId = "p1";
    EXPECT_EQ(colour(e), 0xFF222222);

    struct Case {
      const char* name;
      QString owner;
      QString calendar;
      std::optional<QString> project;
      bool editable;
    };
    const Case cases[] = {
        {"own", "u1", "cal", std::nullopt, true},
        {"own, read-only calendar", "u1", "ro", std::nullopt, false},
        {"own, unknown calendar", "u1", "gone", std::nullopt, true},
        {"another owner's without a project", "u2", "cal", std::nullopt, false},
        {"another owner's in a project the user edits", "u2", "cal", "p1", true},
        {"another owner's in a project the user views", "u2", "cal", "p2", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      models::CalendarEvent event = timed("e", local(today, 9), local(today, 10));
      event.ownerId = c.owner;
      event.calendarId = c.calendar;
      event.projectId = c.project;
      EXPECT_EQ(canEditEvent(ref, event), c.editable);
      EXPECT_EQ(canEditEvent(ref, event, false), c.editable);
      EXPECT_EQ(canEditEvent(ref.container(), event), c.editable);
    }
    return true;
  });
  EXPECT_TRUE(h.read(check));
}

TEST(OccurrenceTimeLabel, ByWhereTheOccurrenceStartsAndEnds) {
  const auto occurrence = [](QDateTime start, QDateTime end, bool allDay = false) {
    auto event = std::make_shared<models::CalendarEvent>();
    event->allDay = allDay;
    return models::EventOccurrence{event, start, end};
  };
  struct Case {
    const char* name;
    models::EventOccurrence occurrence;
    QDate day;
    QString label;
  };
  const Case cases[] = {
      {"within the day", occurrence(local(today, 9), local(today, 10, 30)), today,
       QString::fromUtf8("09:00\u201310:30")},
      {"to the next midnight", occurrence(local(today, 22), local(today.addDays(1), 0)), today,
       QString::fromUtf8("22:00\u201300:00")},
      {"first day", occurrence(local(today, 22), local(today.addDays(1), 2)), today, "с 22:00"},
      {"second day", occurrence(local(today, 22), local(today.addDays(1), 2)), today.addDays(1),
       "до 02:00"},
      {"a middle day", occurrence(local(today, 22), local(today.addDays(2), 2)), today.addDays(1),
       "Весь день"},
      {"all-day", occurrence(local(today, 0), local(today.addDays(1), 0), true), today,
       "Весь день"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(occurrenceTimeLabel(c.occurrence, c.day), c.label);
  }
}

}  // namespace
}  // namespace features::calendar::calendar_state_test
