// Moves of tasks and events by drag and drop: the records each drop saves,
// the reminder kept in place, series moved with their exclusions on local
// fields, and the acting moves over the demo repository with a refused save
// and the real question answered offscreen.
#include "features/calendar/calendar_drag.h"

#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"
#include "data/memory_repository.h"
#include "refusing_repository.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "support/full_records.h"
#include "support/printers.h"
#include "support/scoped_local_zone.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <set>
#include <string>
#include <vector>

namespace features::calendar::calendar_drag_test {
namespace {

// Wall-clock time in the zone that is current when the test runs, so the expected values hold in
// whatever zone is set. Comparisons with stored UTC values work because QDateTime equality
// compares the instant, not the zone.
QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}
// The stored form of an all-day event's bounds here: midnight of the date in UTC, whatever the
// local zone. Local midnight of the same date is a different instant in a zone with an offset,
// which is why the two helpers must not be swapped.
QDateTime utcMidnight(QDate d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }
QDateTime utc(const QDateTime& t) { return t.toUTC(); }

// Between the American clock change (8 March 2026) and the European one (29 March), so moves to
// the end of March from here cross the European change.
const QDate monday(2026, 3, 16);

// An empty due leaves the task undated. Due and reminder are converted to UTC, the form taskMoved
// is also expected to return.
models::Task task(std::optional<QDateTime> due, bool allDay = false,
                  std::optional<QDateTime> remind = std::nullopt) {
  models::Task t;
  t.id = "t1";
  t.ownerId = "demo-user";
  t.title = "Задача";
  if (due) t.dueAt = due->toUTC();
  t.dueAllDay = allDay;
  if (remind) t.remindAt = remind->toUTC();
  return t;
}

// Runs a table of drops through the pure functions, without window or repository. A row sets
// either day or time: with a day, taskDropOnDay first works out the due and the all-day flag and
// taskMoved applies them; without one, time is dereferenced and must be present. An empty due
// means that no save is expected, and the allDay and remind of that row are then not compared.
TEST(TaskMoves, DueAndReminderOfEachDrop) {
  struct Case {
    const char* name;
    models::Task task;
    std::optional<QDate> day;  // a drop on a whole day ...
    bool dayAllDay;
    std::optional<QDateTime> time;  // ... or on a time of the grid
    std::optional<QDateTime> due;   // nothing: no save
    bool allDay;
    std::optional<QDateTime> remind;
  };
  const QDate d = monday;
  // An all-day due stored as its UTC midnight shows on that instant's local
  // date: a day early west of UTC.
  const QDate legacy = core::LocalZone::current()->dateOf(utcMidnight(d).toMSecsSinceEpoch());
  // The reminder keeps its lead, and an all-day task counts its lead from 09:00. Timed 10:00 with
  // a reminder at 09:45 has 15 minutes, so on an all-day area it becomes 08:45; all-day with 08:45
  // dropped at 14:30 becomes 14:15. All-day to all-day shifts by calendar days instead: 6 to 30
  // March is 24 days, and adding 24 times 24 hours would land on 01:00 in a zone whose clocks went
  // forward once in between. An undated task has no lead to keep, so its reminder stays put.
  const Case cases[] = {
      {"a timed task on its own day", task(local(d, 10)), d, false, {}, {}, false, {}},
      {"an all-day task on its own date", task(local(d, 0), true), d, true, {}, {}, false, {}},
      {"stored as its UTC midnight, still its own date",
       task(utcMidnight(d), true),
       legacy,
       true,
       {},
       {},
       false,
       {}},
      {"undated on a day: all-day, reminder kept",
       task({}, false, local(d, 8)),
       d,
       false,
       {},
       local(d, 0),
       true,
       local(d, 8)},
      {"timed on another day keeps its time",
       task(local(d, 10, 20), false, local(d, 10)),
       d.addDays(2),
       false,
       {},
       local(d.addDays(2), 10, 20),
       false,
       local(d.addDays(2), 10)},
      {"timed on an all-day area keeps the lead before 09:00",
       task(local(d, 10), false, local(d, 9, 45)),
       d.addDays(1),
       true,
       {},
       local(d.addDays(1), 0),
       true,
       local(d.addDays(1), 8, 45)},
      {"timed on an all-day area across the clock changes",
       task(local(QDate(2026, 3, 27), 10), false, local(QDate(2026, 3, 27), 9)),
       QDate(2026, 3, 30),
       true,
       {},
       local(QDate(2026, 3, 30), 0),
       true,
       local(QDate(2026, 3, 30), 8)},
      {"timed to 14:30",
       task(local(d, 10), false, local(d, 9, 45)),
       {},
       false,
       local(d, 14, 30),
       local(d, 14, 30),
       false,
       local(d, 14, 15)},
      {"all-day to 14:30 keeps the lead before 09:00",
       task(local(d, 0), true, local(d, 8, 45)),
       {},
       false,
       local(d.addDays(1), 14, 30),
       local(d.addDays(1), 14, 30),
       false,
       local(d.addDays(1), 14, 15)},
      {"all-day across the clock changes: whole days, same local time",
       task(local(QDate(2026, 3, 6), 0), true, local(QDate(2026, 3, 6), 8, 45)),
       QDate(2026, 3, 30),
       false,
       {},
       local(QDate(2026, 3, 30), 0),
       true,
       local(QDate(2026, 3, 30), 8, 45)},
      {"all-day stored at UTC midnight moves to a local midnight",
       task(utcMidnight(d), true, local(d, 8)),
       legacy.addDays(1),
       true,
       {},
       local(legacy.addDays(1), 0),
       true,
       local(d.addDays(1), 8)},
  };
  // A failed ASSERT leaves the whole test, so rows after it don't run; the trace names the row
  // that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<models::Task> moved;
    if (c.day) {
      const TaskDrop drop = taskDropOnDay(c.task, *c.day, c.dayAllDay);
      moved = taskMoved(c.task, drop.due, drop.allDay);
    } else {
      // A drop on the time grid is never all-day, hence the fixed false, even for a task that was
      // all-day before.
      moved = taskMoved(c.task, *c.time, false);
    }
    ASSERT_EQ(moved.has_value(), c.due.has_value());
    if (!moved) continue;
    EXPECT_EQ(moved->dueAt, c.due);
    // Checked apart from the value, because a local QDateTime for the same instant would pass the
    // comparison above.
    EXPECT_EQ(moved->dueAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(moved->dueAllDay, c.allDay);
    EXPECT_EQ(moved->remindAt, c.remind);
    // For a row without a day the fallback is the date of the expected due, which was built in
    // local time.
    if (c.allDay) {
      // Shown on the day it was dropped on, west of UTC too.
      EXPECT_EQ(core::LocalZone::current()->dateOf(moved->dueAt->toMSecsSinceEpoch()),
                c.day.value_or(c.due->date()));
    }
  }
  // A task without a due has nothing to clear, so no record comes back and the caller has nothing
  // to save.
  EXPECT_FALSE(taskDueCleared(task({})));
  // Starts from an all-day due to show that the flag is reset together with the date; the reminder
  // must survive unchanged.
  const auto cleared = taskDueCleared(task(local(monday, 9), true, local(monday, 8)));
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->dueAt);
  EXPECT_FALSE(cleared->dueAllDay);
  EXPECT_EQ(cleared->remindAt, local(monday, 8));
}

// Builds a mutable event so that a test can add a rule or exclusions before use. For all-day
// events pass UTC midnights with an exclusive end: Monday to Monday plus three covers three days.
// createdAt is filled in so that a detached copy can be seen to lose it.
std::shared_ptr<models::CalendarEvent> event(QString id, QDateTime start, QDateTime end,
                                             bool allDay = false) {
  auto e = std::make_shared<models::CalendarEvent>();
  e->id = id;
  e->uid = id + "@daybern";
  e->ownerId = "demo-user";
  e->calendarId = "cal";
  e->title = "Событие";
  e->startsAt = start.toUTC();
  e->endsAt = end.toUTC();
  e->allDay = allDay;
  e->createdAt = start.toUTC();
  return e;
}

// Pairs a stored event with the times it is displayed at. For all-day events these are local
// midnights, while the event itself holds UTC midnights.
models::EventOccurrence shown(const models::CalendarEventPtr& e, QDateTime start, QDateTime end) {
  return {e, start, end};
}

// Passed in rather than generated by the move, so the id and uid of a detached copy can be
// compared exactly.
const NewEventIds ids{"copy-id", "copy-uid@daybern"};

// Events without a rule: the move isn't marked as repeating, and even the "one" choice gives a
// single save under the event's own id, not a copy. An empty start in a row means that no move is
// expected.
TEST(OccurrenceMoves, SingleEventsByThePartsRules) {
  const auto meeting = event("m", local(monday, 9), local(monday, 10, 30));
  const auto three = event("a", utcMidnight(monday), utcMidnight(monday.addDays(3)), true);
  struct Case {
    const char* name;
    models::EventOccurrence occurrence;
    QDateTime newStart;
    bool toTimed;
    std::optional<QDateTime> start, end;
    bool allDay;
  };
  // A timed event keeps its length, 09:00-10:30 staying 90 minutes on 31 March. An all-day event
  // moved by 16 days keeps its three days, 16-19 March becoming 1-4 April at UTC midnights. Turned
  // into a timed one it gets one hour, whatever its length in days was. The last row asks for the
  // start it already has, so nothing is returned.
  const Case cases[] = {
      {"timed on another day's all-day area keeps its time",
       shown(meeting, local(monday, 9), local(monday, 10, 30)),
       occurrenceStartOnDay(shown(meeting, local(monday, 9), {}), QDate(2026, 3, 31)), false,
       local(QDate(2026, 3, 31), 9), local(QDate(2026, 3, 31), 10, 30), false},
      {"all-day three days, later by whole days",
       shown(three, local(monday, 0), local(monday.addDays(3), 0)),
       occurrenceStartOnDay(shown(three, local(monday, 0), {}), monday.addDays(16)), false,
       utcMidnight(monday.addDays(16)), utcMidnight(monday.addDays(19)), true},
      {"all-day to 11:00 becomes 11:00-12:00",
       shown(three, local(monday, 0), local(monday.addDays(3), 0)), local(monday, 11), true,
       local(monday, 11), local(monday, 12), false},
      {"where it already is",
       shown(meeting, local(monday, 9), local(monday, 10, 30)),
       local(monday, 9),
       true,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto move = occurrenceMoved(c.occurrence, c.newStart, c.toTimed, ids);
    ASSERT_EQ(move.has_value(), c.start.has_value());
    if (!move) continue;
    EXPECT_FALSE(move->repeating);
    const auto saves = move->saves(RepeatMoveChoice::one);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, c.occurrence.event->id);
    EXPECT_EQ(saves[0].startsAt, utc(*c.start));
    EXPECT_EQ(saves[0].endsAt, utc(*c.end));
    EXPECT_EQ(saves[0].allDay, c.allDay);
  }
}

// Starts of the expanded series between two dates, local.
std::vector<QDateTime> startsOf(const models::CalendarEvent& e, QDate from, QDate to) {
  // Expands a copy of the record over the range from local midnight of the first date to local
  // midnight of the second, so that tests compare what a calendar would show and not only the
  // stored fields.
  std::vector<QDateTime> out;
  const std::vector<models::CalendarEventPtr> events{std::make_shared<models::CalendarEvent>(e)};
  for (const auto& o : core::expandEvents(events, local(from, 0), local(to, 0))) {
    out.push_back(o.start);
  }
  return out;
}

// Drags one occurrence from Monday 6 April 09:00 to Tuesday 11:00, a shift of one day and two
// hours in local fields, then checks both answers to the repeat question on the same move. Neither
// answer alters the source series, as the second part still compares with its start.
TEST(OccurrenceMoves, ASeriesMovesWithItsExclusionsOnLocalFields) {
  // Weekly on Mondays from 2 March at 09:00, across both clock changes.
  const QDate first(2026, 3, 2);
  auto series = event("s", local(first, 9), local(first, 10));
  series->rrule = "FREQ=WEEKLY";
  series->projectId = "p1";
  series->participants = {"u2"};
  // Exclusions are stored as the UTC instants of the starts they remove. They only match while
  // they coincide with a generated start, so they have to move together with the series.
  series->exdates = {local(QDate(2026, 3, 23), 9).toUTC()};
  const QDate dropped(2026, 4, 6);  // after the European and American changes

  const auto move = occurrenceMoved(shown(series, local(dropped, 9), local(dropped, 10)),
                                    local(dropped.addDays(1), 11), true, ids);
  ASSERT_TRUE(move);
  ASSERT_TRUE(move->repeating);

  // All: every occurrence on Tuesday at 11:00 local, on both sides of the
  // changes, and the excluded one stays excluded.
  const auto all = move->saves(RepeatMoveChoice::all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].startsAt, utc(local(first.addDays(1), 11)));
  EXPECT_EQ(all[0].endsAt, utc(local(first.addDays(1), 12)));
  ASSERT_EQ(all[0].exdates.size(), 1u);
  // Monday 23 March 09:00 takes the same shift as the series and becomes Tuesday 24 March 11:00;
  // left at the old instant it would no longer match, and the excluded week would reappear.
  EXPECT_EQ(all[0].exdates[0], utc(local(QDate(2026, 3, 24), 11)));
  const auto starts = startsOf(all[0], first, QDate(2026, 4, 15));
  std::vector<QDateTime> expected;
  // Tuesdays from 3 March to 14 April without the 24th: six starts, each at 11:00 local on its own
  // date.
  for (QDate d = first.addDays(1); d < QDate(2026, 4, 15); d = d.addDays(7)) {
    if (d != QDate(2026, 3, 24)) expected.push_back(local(d, 11));
  }
  EXPECT_EQ(starts, expected);

  // One: a copy in the same project with the same people; the series loses
  // that occurrence.
  const auto one = move->saves(RepeatMoveChoice::one);
  // The copy comes first and the series second; the refused-save test below depends on this order.
  ASSERT_EQ(one.size(), 2u);
  const models::CalendarEvent& copy = one[0];
  EXPECT_EQ(copy.id, "copy-id");
  EXPECT_TRUE(copy.uid.endsWith("@daybern"));
  EXPECT_EQ(copy.startsAt, utc(local(dropped.addDays(1), 11)));
  EXPECT_EQ(copy.endsAt, utc(local(dropped.addDays(1), 12)));
  EXPECT_EQ(copy.projectId, QStringLiteral("p1"));
  EXPECT_EQ(copy.participants, QStringList{"u2"});
  // The copy stands alone: a rule or exclusions taken over from the series would make it repeat
  // too. It also has no creation time of its own yet.
  EXPECT_FALSE(copy.rrule);
  EXPECT_TRUE(copy.exdates.empty());
  EXPECT_FALSE(copy.createdAt);
  const models::CalendarEvent& rest = one[1];
  EXPECT_EQ(rest.id, "s");
  EXPECT_EQ(rest.startsAt, series->startsAt);
  ASSERT_EQ(rest.exdates.size(), 2u);
  // The added exclusion is the start the occurrence had in the series, 6 April 09:00, not the time
  // it was dropped at. The older one keeps its place before it.
  EXPECT_EQ(rest.exdates[1], utc(local(dropped, 9)));
}

// The drop stays on its own date, so only the kind of time changes. UTC midnights on 2 and 9 March
// must turn into 14:00 local on those same dates, for the start and the exclusion alike.
TEST(OccurrenceMoves, AnAllDaySeriesBecomingTimedTakesItsExclusionsAlong) {
  const QDate first(2026, 3, 2);
  auto series = event("s", utcMidnight(first), utcMidnight(first.addDays(1)), true);
  series->rrule = "FREQ=WEEKLY";
  series->exdates = {utcMidnight(QDate(2026, 3, 9))};
  const QDate dropped(2026, 3, 30);
  const auto move = occurrenceMoved(shown(series, local(dropped, 0), local(dropped.addDays(1), 0)),
                                    local(dropped, 14), true, ids);
  ASSERT_TRUE(move);
  const auto all = move->saves(RepeatMoveChoice::all);
  EXPECT_FALSE(all[0].allDay);
  EXPECT_EQ(all[0].startsAt, utc(local(first, 14)));
  EXPECT_EQ(all[0].endsAt, utc(local(first, 15)));
  EXPECT_EQ(all[0].exdates, std::vector<QDateTime>{utc(local(QDate(2026, 3, 9), 14))});
  const auto one = move->saves(RepeatMoveChoice::one);
  EXPECT_EQ(one[0].startsAt, utc(local(dropped, 14)));
  EXPECT_FALSE(one[0].allDay);
  // With "one" the series stays all-day, so its new exclusion has to be the UTC midnight of the
  // date, although the copy is now timed.
  EXPECT_EQ(one[1].exdates.back(), utcMidnight(dropped));
}

// Compares the copy with its series through their JSON, so a field that the move forgets to carry
// over fails here without being listed by name.
TEST(OccurrenceMoves, ADetachedOccurrenceKeepsEveryFieldOfItsSeries) {
  models::CalendarEvent full = test_support::eventWithEveryField();
  full.recurrenceId.reset();  // a live series, not an overriding instance
  full.deletedAt.reset();
  // Guards the fixture: a field left at its default would look the same in the copy even if the
  // move had dropped it, and the comparison below would prove nothing.
  ASSERT_EQ(test_support::keysAtDefault(full.toJson(), models::CalendarEvent{}.toJson()),
            std::vector<std::string>{});
  const auto series = std::make_shared<const models::CalendarEvent>(full);
  const QDate day(2026, 3, 16);
  const models::EventOccurrence occurrence = shown(series, local(day, 0), local(day.addDays(1), 0));
  const auto move =
      occurrenceMoved(occurrence, occurrenceStartOnDay(occurrence, day.addDays(2)), false, ids);
  ASSERT_TRUE(move);
  const models::CalendarEvent copy = move->saves(RepeatMoveChoice::one)[0];

  // What the move decides; everything else is the series'.
  EXPECT_EQ(copy.id, "copy-id");
  EXPECT_EQ(copy.uid, "copy-uid@daybern");
  EXPECT_EQ(copy.startsAt, utcMidnight(day.addDays(2)));
  EXPECT_EQ(copy.endsAt, utcMidnight(day.addDays(3)));
  EXPECT_FALSE(copy.rrule);
  EXPECT_TRUE(copy.exdates.empty());
  EXPECT_FALSE(copy.createdAt);
  models::Json kept = copy.toJson();
  models::Json expected = full.toJson();
  // Removed from both sides because the move sets or clears them; they are checked one by one
  // above.
  for (const char* decided : {"id", "uid", "starts_at", "ends_at", "rrule", "exdates"}) {
    kept.erase(decided);
    expected.erase(decided);
  }
  EXPECT_EQ(kept, expected);
}

// ---- acting moves ----

// The kit's window over a repository that refuses saves on demand, the
// repeat question answered by the test unless it asks for the real one.
struct Scenario : widgets::testing::KitHarness {
  // The overrides are built while the base class is being constructed, before choice and asked
  // exist. Only the pointer is captured there, and the question callback must not run until
  // construction is over.
  Scenario() : KitHarness({800, 600}, overrides(this)) {
    refusing = std::dynamic_pointer_cast<testing::RefusingRepository>(
        container->read(state::repositoryProvider));
  }

  static std::vector<platform::Override> overrides(Scenario* self) {
    // Called at sign-in, once the demo repository is there.
    std::vector<platform::Override> extra = {
        state::repositoryFactoryProvider.overrideWithValue([self](const QString&) {
          return std::shared_ptr<data::AppRepository>(
              std::make_shared<testing::RefusingRepository>(self->repository));
        }),
    };
    // Read during construction, so realQuestion has to be set before a Scenario is created; that
    // is also why it is static.
    if (!realQuestion) {
      extra.push_back(
          repeatMoveQuestionProvider.overrideWithValue([self](QWidget*) { return answer(self); }));
    }
    return extra;
  }

  // A static function taking the pointer, not a coroutine lambda: parameters are copied into the
  // coroutine frame, whereas captures would live only as long as the lambda object. An empty
  // choice stands for a cancelled question.
  static QCoro::Task<std::optional<RepeatMoveChoice>> answer(Scenario* self) {
    ++self->asked;
    co_return self->choice;
  }

  // Writes straight to the demo repository behind the wrapper, so preparing a test can't be
  // refused and doesn't add to the saves count.
  void put(const models::CalendarEvent& e) { testing_support::run(repository->saveEvent(e)); }
  void run(QCoro::Task<void> move) { testing_support::run(std::move(move)); }

  // The first read starts the stream; the rounds of event processing let queued rows reach the
  // provider before the second read takes them. Rows that haven't arrived give an empty list, not
  // an error.
  data::Rows<models::CalendarEvent> events() {
    container->read(state::eventsProvider);  // the table streams to the container from now on
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return container->read(state::eventsProvider).valueOrEmpty();
  }
  // Fetches the rows anew on each call, so it shows what is stored now and not the object a test
  // created. Returns null for an unknown id.
  models::CalendarEventPtr eventById(const QString& id) {
    for (const auto& e : events()) {
      if (e->id == id) return e;
    }
    return nullptr;
  }

  static inline bool realQuestion = false;
  std::shared_ptr<testing::RefusingRepository> refusing;
  std::optional<RepeatMoveChoice> choice;
  int asked = 0;
};

// Mondays at 09:00 from 2 March, with no end and no exclusions, so any exclusion found later was
// added by a move.
std::shared_ptr<models::CalendarEvent> weeklySeries() {
  auto series = event("weekly", local(QDate(2026, 3, 2), 9), local(QDate(2026, 3, 2), 10));
  series->rrule = "FREQ=WEEKLY";
  return series;
}

// Two moves in a row must leave one entry per week. The first puts a copy on Wednesday 18 March
// and excludes the 16th; the second shifts the series to Tuesdays, and the exclusion must follow
// to the 17th. If it stayed on the 16th, that week would show both the Tuesday and the copy.
TEST(ActingMoves, ADetachedCopyAndAMovedSeriesShowEachWeekOnce) {
  Scenario s;
  const auto series = weeklySeries();
  s.put(*series);
  // The occurrence of 16 March goes to Wednesday on its own ...
  s.choice = RepeatMoveChoice::one;
  s.run(moveToDay(s.window.get(), *s.container,
                  {nullptr, shown(series, local(monday, 9), local(monday, 10))},
                  monday.addDays(2)));
  EXPECT_EQ(s.asked, 1);
  // ... then the whole series moves from Mondays to Tuesdays.
  s.choice = RepeatMoveChoice::all;
  // Read back from the repository because the local series object knows nothing of the new
  // exclusion; moving that older object would save the series without it.
  const auto stored = s.eventById("weekly");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->exdates.size(), 1u);
  const QDate later(2026, 3, 30);
  s.run(moveToDay(s.window.get(), *s.container,
                  {nullptr, shown(stored, local(later, 9), local(later, 10))}, later.addDays(1)));
  EXPECT_EQ(s.asked, 2);

  std::map<int, int> perWeek;
  const auto all =
      core::expandEvents(s.events(), local(QDate(2026, 3, 2), 0), local(QDate(2026, 5, 4), 0));
  for (const auto& o : all) {
    // The demo repository may hold other events, so only those with the test title are counted.
    if (o.event->title == "Событие") ++perWeek[o.start.date().weekNumber()];
  }
  // 2 March up to 4 May is 63 days, nine whole weeks.
  ASSERT_EQ(perWeek.size(), 9u);
  for (const auto& [week, count] : perWeek) EXPECT_EQ(count, 1) << "week " << week;
  EXPECT_EQ(s.eventById("weekly")->startsAt, utc(local(QDate(2026, 3, 3), 9)));
  EXPECT_EQ(s.host->text(), QString());  // no message on success
}

// Detaching an occurrence takes two saves, and the second is attempted only after the first
// succeeds. A refused copy therefore leaves the occurrence in the series, so it is never lost; a
// refused series leaves the copy in place, as nothing is rolled back.
TEST(ActingMoves, ARefusedSaveShowsItsMessageAndLeavesTheRestAsItWas) {
  struct Case {
    const char* name;
    // Position of the save to refuse: 1 is the copy, 2 the series, 0 refuses none.
    int refuse;
    bool copySaved;
    bool seriesExcludes;
    QString message;
  };
  const Case cases[] = {
      {"the copy refused: the series untouched", 1, false, false, "Отказано: событие"},
      {"the series refused: the copy stays", 2, true, false, "Отказано: событие"},
      {"both saved", 0, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const auto series = weeklySeries();
    s.put(*series);
    s.refusing->refuse = c.refuse;
    s.choice = RepeatMoveChoice::one;
    s.run(moveOccurrence(s.window.get(), *s.container,
                         shown(series, local(monday, 9), local(monday, 10)), local(monday, 15)));
    int copies = 0;
    // The copy is recognised by its start at 15:00; the series record itself starts on 2 March and
    // doesn't count.
    for (const auto& e : s.events()) copies += e->startsAt == utc(local(monday, 15)) ? 1 : 0;
    EXPECT_EQ(copies, c.copySaved ? 1 : 0);
    EXPECT_EQ(s.eventById("weekly")->exdates.empty(), !c.seriesExcludes);
    EXPECT_EQ(s.host->text(), c.message);
  }
}

TEST(ActingMoves, ADropWhereTheItemIsSavesAndAsksNothing) {
  Scenario s;
  const auto series = weeklySeries();
  s.put(*series);
  // A question asked by mistake would be answered with "all" and go on to a save, so the counters
  // below would show it.
  s.choice = RepeatMoveChoice::all;
  const models::Task timedTask = task(local(monday, 10));
  s.run(moveToDay(s.window.get(), *s.container, {std::make_shared<models::Task>(timedTask), {}},
                  monday));
  s.run(moveToTime(s.window.get(), *s.container,
                   {nullptr, shown(series, local(monday, 9), local(monday, 10))},
                   local(monday, 9)));
  s.run(clearTaskDue(s.window.get(), *s.container, task({})));
  EXPECT_EQ(s.asked, 0);
  EXPECT_EQ(s.refusing->saves, 0);
  // A task dropped on the undated bar loses its due time, keeps its reminder.
  s.run(
      clearTaskDue(s.window.get(), *s.container, task(local(monday, 10), false, local(monday, 9))));
  ASSERT_EQ(s.refusing->savedTasks.size(), 1u);
  EXPECT_FALSE(s.refusing->savedTasks[0].dueAt);
  EXPECT_EQ(s.refusing->savedTasks[0].remindAt, local(monday, 9));
}

// Uses the real dialog with one fresh window per answer and tells the answers apart by the number
// of saves: two for a detached copy plus its series, one for the whole series, none when it is
// dismissed.
TEST(ActingMoves, TheRealQuestionAnsweredOffscreen) {
  Scenario::realQuestion = true;
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    int saves;
  };
  // The button is looked up when the action runs, as the dialog doesn't exist yet when the table
  // is built. The ASSERT inside leaves only the lambda, not the test.
  const auto click = [](const char* name) {
    return [name](QWidget* dialog) {
      auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
      ASSERT_TRUE(button);
      QTest::mouseClick(button, Qt::LeftButton);
    };
  };
  const Case cases[] = {
      {"only this one", click("moveOneButton"), 2},
      {"all", click("moveAllButton"), 1},
      {"cancel", click("cancelButton"), 0},
      {"Escape",
       [](QWidget* dialog) {
         // Sent to the focused widget, as a real key press would be, with the dialog as fallback
         // when nothing has the focus.
         QWidget* focus = QApplication::focusWidget();
         QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    const auto series = weeklySeries();
    s.put(*series);
    // Started without waiting for its end: the move is suspended until the dialog is answered, and
    // the answer comes from this same function further down.
    auto outcome = testing_support::start(
        moveOccurrence(s.window.get(), *s.container,
                       shown(series, local(monday, 9), local(monday, 10)), local(monday, 15)));
    QWidget* dialog = nullptr;
    // The dialog appears only once the event loop has run, so events are pumped until it both
    // exists and is visible; a click before that would have no target.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
      dialog = s.window->findChild<QWidget*>(QStringLiteral("repeatMoveDialog"));
      return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(widgets::ModalLayer::of(s.window.get())->count(), 1);
    c.act(dialog);
    // The answer resumes the move, and its saves may still be under way after the click; counting
    // has to wait until the move is done.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(s.refusing->saves, c.saves);
  }
  Scenario::realQuestion = false;
}

}  // namespace
}  // namespace features::calendar::calendar_drag_test
