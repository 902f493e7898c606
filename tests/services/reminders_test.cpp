/*
 * Checks how tasks and calendar events become a single list of reminders, sorted by time and
 * limited to the next thirty days. Small builders create models with plain defaults, a tweak
 * function changes what a case is about, and the result of computeReminders is compared by time,
 * text, payload and id. The current time is passed in as an argument, so most cases use one fixed
 * morning. Local times depend on a process-wide zone and texts on a process-wide language; the
 * zone test therefore restores the zone it found.
 */
#include "services/reminders.h"

#include "core/local_zone.h"
#include "l10n/l10n.h"
#include "platform/virtual_clock.h"
#include "platform/zone_source.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using services::computeReminders;
using services::Reminder;
using services::reminderId;
using services::ReminderKind;

namespace {

// Reminders are computed for this user, who also owns what the builders create unless a tweak says
// otherwise.
const QString me = QStringLiteral("u1");
const QString other = QStringLiteral("u2");

// A weekday morning; the next 30 days cross the spring clock change of the
// zones that have one (8 March in New York is before, 29 March in Berlin inside).
QDateTime localNow() { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime); }
// Adds days to the date and then sets the wall-clock time. Adding seconds instead would shift the
// hour once a clock change lies in between.
QDateTime localAt(int daysAhead, int h, int m = 0) {
  return QDateTime(localNow().date().addDays(daysAhead), QTime(h, m), Qt::LocalTime);
}

// The time is stored in UTC, and the tweak runs last so that it can override any default. After
// that the model is const and shared, so a case cannot alter it by accident.
models::TaskPtr task(const QString& id, std::optional<QDateTime> remindAt,
                     std::function<void(models::Task&)> tweak = {}) {
  models::Task t;
  t.id = id;
  t.ownerId = me;
  t.title = QStringLiteral("Задача ") + id;
  t.remindAt = remindAt ? std::optional(remindAt->toUTC()) : std::nullopt;
  if (tweak) tweak(t);
  return std::make_shared<const models::Task>(std::move(t));
}

// The uid equals the id by default, which makes the event stand alone. An override of a series
// needs a tweak that sets uid to that of the series.
models::CalendarEventPtr event(const QString& id, const QDateTime& start, const QDateTime& end,
                               std::optional<int64_t> minutes,
                               std::function<void(models::CalendarEvent&)> tweak = {}) {
  models::CalendarEvent e;
  e.id = id;
  e.uid = id;
  e.ownerId = me;
  e.title = QStringLiteral("Встреча");
  e.startsAt = start.toUTC();
  e.endsAt = end.toUTC();
  e.reminderMinutes = minutes;
  if (tweak) tweak(e);
  return std::make_shared<const models::CalendarEvent>(std::move(e));
}

// An all-day event on the local date `daysAhead` from now (stored as UTC midnights).
models::CalendarEventPtr allDayEvent(const QString& id, int daysAhead,
                                     std::optional<int64_t> minutes) {
  const QDate date = localNow().date().addDays(daysAhead);
  // The end is the next midnight, so a one-day event covers exactly one date. UTC midnights keep
  // that date the same whatever the local zone.
  return event(id, QDateTime(date, QTime(0, 0), Qt::UTC),
               QDateTime(date.addDays(1), QTime(0, 0), Qt::UTC), minutes,
               [](models::CalendarEvent& e) { e.allDay = true; });
}

// Passes no events, so whatever comes out stems from the tasks; forEvents does the reverse.
std::vector<Reminder> forTasks(std::vector<models::TaskPtr> tasks) {
  return computeReminders({}, false, localNow(), tasks, me);
}

std::vector<Reminder> forEvents(std::vector<models::CalendarEventPtr> events, bool notifyStart) {
  return computeReminders(events, notifyStart, localNow(), {}, me);
}

class Reminders : public testing::Test {
 protected:
  void SetUp() override { l10n::setAppLanguage(l10n::AppLanguage::ru); }
};

// The numbers are pinned, so any change to the calculation shows up here. The last vector covers
// text outside ASCII.
TEST(ReminderId, MatchesTheKnownVectors) {
  EXPECT_EQ(reminderId(u"task:1"), 140824489);
  EXPECT_EQ(reminderId(u"task:abc"), 1994244102);
  EXPECT_EQ(reminderId(u"event:e1:1700000000000"), 88608955);
  EXPECT_EQ(reminderId(u"event-start:e1:1700000000000"), 2056005688);
  EXPECT_EQ(reminderId(u"task:ё"), 1751011657);
}

TEST_F(Reminders, TaskWindowIsAfterNowUpToThirtyDays) {
  const qint64 day = 86'400;
  const struct {
    qint64 offsetSeconds;
    bool reminds;
  } cases[] = {
      {-60, false}, {0, false}, {1, true}, {30 * day, true}, {30 * day + 1, false},
  };
  for (const auto& c : cases) {
    const auto out = forTasks({task("t", localNow().addSecs(c.offsetSeconds))});
    EXPECT_EQ(out.size(), c.reminds ? 1u : 0u) << "offset " << c.offsetSeconds;
  }
}

// An assignee takes precedence over the owner: once a task is assigned, only that person is
// reminded, and ownership counts only while nobody is assigned. Done and archived tasks stay
// silent in either case.
TEST_F(Reminders, TaskRemindsOnlyItsAssigneeOrItsUnassignedOwner) {
  const QDateTime at = localAt(1, 9);
  const struct {
    const char* name;
    std::function<void(models::Task&)> tweak;
    bool reminds;
  } cases[] = {
      {"own", {}, true},
      {"done", [](models::Task& t) { t.isDone = true; }, false},
      {"archived", [](models::Task& t) { t.deletedAt = localNow().toUTC(); }, false},
      {"assigned to another", [](models::Task& t) { t.assigneeId = other; }, false},
      {"another's, unassigned", [](models::Task& t) { t.ownerId = other; }, false},
      {"own, assigned to me", [](models::Task& t) { t.assigneeId = me; }, true},
      {"another's, assigned to me",
       [](models::Task& t) {
         t.ownerId = other;
         t.assigneeId = me;
       },
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(forTasks({task("t", at, c.tweak)}).size(), c.reminds ? 1u : 0u) << c.name;
  }
}

TEST_F(Reminders, TaskReminderCarriesItsDueInTheBody) {
  const QDateTime dueTomorrow = localAt(1, 15);
  const auto out = forTasks({
      task("timed", localAt(1, 9), [&](models::Task& t) { t.dueAt = dueTomorrow.toUTC(); }),
      task("allday", localAt(1, 10),
           [&](models::Task& t) {
             // An all-day due date is the local midnight converted to UTC, unlike all-day events,
             // which keep UTC midnights. The body then gives the day without a time.
             t.dueAt = QDateTime(dueTomorrow.date(), QTime(0, 0), Qt::LocalTime).toUTC();
             t.dueAllDay = true;
           }),
      task("nodue", localAt(1, 11)),
  });
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].body, QStringLiteral("Срок: Завтра, 15:00"));
  EXPECT_EQ(out[1].body, QStringLiteral("Срок: Завтра"));
  // Without a due date the body falls back to a general text and is not left empty.
  EXPECT_EQ(out[2].body, QStringLiteral("Напоминание о задаче"));
  EXPECT_EQ(out[0].kind, ReminderKind::task);
  EXPECT_EQ(out[0].title, QStringLiteral("Задача timed"));
  EXPECT_EQ(out[0].payload, QStringLiteral("task:timed"));
  EXPECT_EQ(out[0].id, reminderId(u"task:timed"));
  EXPECT_EQ(out[0].at, localAt(1, 9));
}

TEST_F(Reminders, EventReminderAndStartNotice) {
  const QDateTime start = localAt(1, 10);
  const QDateTime end = localAt(1, 11);
  // The id is built from the start of the occurrence, not from the moment of the reminder, so
  // changing the minutes keeps the same id.
  const QString millis = QString::number(start.toMSecsSinceEpoch());
  const QString timeText = QStringLiteral("Завтра, 10:00–11:00");
  const QString notice = QStringLiteral("Начинается сейчас · 10:00–11:00");
  const struct {
    std::optional<int64_t> minutes;
    bool notifyStart;
    std::vector<std::pair<QDateTime, QString>> expected;  // at, body
  } cases[] = {
      {15, true, {{localAt(1, 9, 45), timeText}, {start, notice}}},
      {15, false, {{localAt(1, 9, 45), timeText}}},
      {0, true, {{start, timeText}}},
      {std::nullopt, true, {{start, notice}}},
      {std::nullopt, false, {}},
  };
  for (const auto& c : cases) {
    const auto out = forEvents({event("e1", start, end, c.minutes)}, c.notifyStart);
    ASSERT_EQ(out.size(), c.expected.size()) << c.minutes.value_or(-1) << " " << c.notifyStart;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].at, c.expected[i].first);
      EXPECT_EQ(out[i].body, c.expected[i].second);
      EXPECT_EQ(out[i].kind, ReminderKind::event);
      EXPECT_EQ(out[i].payload, QStringLiteral("event:e1"));
      // The start notice has its own prefix, so the two reminders of one occurrence get different
      // ids and do not replace each other.
      const QString identity =
          out[i].body == notice ? QStringLiteral("event-start:e1:") : QStringLiteral("event:e1:");
      EXPECT_EQ(out[i].id, reminderId(QString(identity + millis)));
    }
  }
  // An event without a title gets a general one.
  const auto untitled = forEvents(
      {event("e2", start, end, 5, [](models::CalendarEvent& e) { e.title.clear(); })}, false);
  ASSERT_EQ(untitled.size(), 1u);
  EXPECT_EQ(untitled[0].title, QStringLiteral("Событие"));
}

TEST_F(Reminders, AllDayEventRemindsTheEveningBeforeOnlyWithMinutes) {
  const auto out = forEvents({allDayEvent("a", 2, 60)}, true);
  ASSERT_EQ(out.size(), 1u);
  // The event is on 12 March, and 60 minutes count back from its local midnight, which gives 23:00
  // on 11 March. There is no second entry although the start notice is switched on.
  EXPECT_EQ(out[0].at, localAt(1, 23));
  EXPECT_EQ(out[0].body, QStringLiteral("12 марта"));
  EXPECT_TRUE(forEvents({allDayEvent("b", 2, std::nullopt)}, true).empty());
  EXPECT_TRUE(forEvents({allDayEvent("c", 2, std::nullopt)}, false).empty());
}

TEST_F(Reminders, WeeklyEventRemindsForEachOccurrenceAtItsWallClockTime) {
  const auto out =
      forEvents({event("w", localAt(1, 10), localAt(1, 11), 15,
                       [](models::CalendarEvent& e) { e.rrule = QStringLiteral("FREQ=WEEKLY"); })},
                false);
  // Days 1, 8, 15, 22 and 29 lie inside the 30 days; day 36 does not.
  ASSERT_EQ(out.size(), 5u);
  std::set<int> ids;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The expected time is built from the date, so 9:45 must hold on day 22 as well as on day 1,
    // even where the clocks change in between.
    EXPECT_EQ(out[i].at, localAt(1 + 7 * static_cast<int>(i), 9, 45));
    ids.insert(out[i].id);
  }
  // The occurrences share one event id; their start times are what keep the reminder ids apart.
  EXPECT_EQ(ids.size(), 5u);
}

TEST_F(Reminders, WeekAheadReminderFindsAnEventBeyondTheHorizon) {
  // 10,080 minutes are seven days, so an event on day 35 reminds on day 28, inside the window. The
  // search for events has to reach past thirty days by the length of the reminder; stopping at day
  // 30 would miss this one.
  const auto out = forEvents({event("far", localAt(35, 10), localAt(35, 11), 10'080)}, false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].at, localAt(28, 10));
}

TEST_F(Reminders, KeepsTheThreeHundredEarliestInOrder) {
  std::vector<models::TaskPtr> tasks;
  // Written latest first, so the order must come from sorting.
  for (int i = 400; i >= 1; --i) {
    // The latest is 400 × 600 = 240,000 seconds ahead, less than three days. The thirty-day window
    // thus drops nothing, and the cut to 300 comes from the limit alone.
    tasks.push_back(task(QString::number(i), localNow().addSecs(i * 600)));
  }
  const auto out = forTasks(tasks);
  ASSERT_EQ(out.size(), 300u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Sorting has to come before the cut: cutting first would keep tasks 400 down to 101, the
    // latest ones.
    EXPECT_EQ(out[i].payload, QStringLiteral("task:") + QString::number(i + 1));
  }
}

TEST_F(Reminders, OverriddenInstancesReplaceTheirSeriesOccurrence) {
  const QDateTime first = localAt(1, 10);
  const QDateTime second = localAt(8, 10);
  // Occurrences fall on days 1, 8 and 15, each reminding at 9:45; the overrides below all aim at
  // the one on day 8.
  const auto series = event("s", first, first.addSecs(3600), 15, [](models::CalendarEvent& e) {
    e.rrule = QStringLiteral("FREQ=WEEKLY;COUNT=3");
  });
  // The second occurrence was moved two hours later and lost its reminder:
  // it must not remind, neither at the old nor at the new time.
  const auto silenced = event("o1", second.addSecs(7200), second.addSecs(10'800), std::nullopt,
                              [&](models::CalendarEvent& e) {
                                e.uid = QStringLiteral("s");
                                // An override is tied to its series by uid and to one occurrence
                                // by that occurrence's original start, not by the new time.
                                e.recurrenceId = second.toUTC();
                              });
  auto out = forEvents({series, silenced}, false);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].at, localAt(1, 9, 45));
  EXPECT_EQ(out[1].at, localAt(15, 9, 45));

  // Moved but still reminding: only at the new time, with its own payload.
  const auto moved =
      event("o2", second.addSecs(7200), second.addSecs(10'800), 15, [&](models::CalendarEvent& e) {
        e.uid = QStringLiteral("s");
        e.recurrenceId = second.toUTC();
      });
  out = forEvents({series, moved}, false);
  ASSERT_EQ(out.size(), 3u);
  // The new start is 12:00, so 15 minutes before it is 11:45. The total is back to three, because
  // the override stands in for the occurrence and does not add to it.
  EXPECT_EQ(out[1].at, localAt(8, 11, 45));
  EXPECT_EQ(out[1].payload, QStringLiteral("event:o2"));

  // A deleted override still takes its occurrence away.
  const auto deletedOverride =
      event("o3", second, second.addSecs(3600), 15, [&](models::CalendarEvent& e) {
        e.uid = QStringLiteral("s");
        e.recurrenceId = second.toUTC();
        e.deletedAt = QDateTime::currentDateTimeUtc();
      });
  // Days 1 and 15 remain. Filtering out deleted events before matching overrides would bring day 8
  // back and give three.
  EXPECT_EQ(forEvents({series, deletedOverride}, false).size(), 2u);

  // A deleted event never reminds.
  const auto deleted = event("d", first, first.addSecs(600), 5, [](models::CalendarEvent& e) {
    e.deletedAt = QDateTime::currentDateTimeUtc();
  });
  EXPECT_TRUE(forEvents({deleted}, true).empty());
}

TEST_F(Reminders, MinutesBeyondTheRepresentableRangeNeverRemind) {
  // These values overflow when turned into smaller units. The last one times 60 is
  // 9,223,372,036,854,775,800, which still fits in int64_t as seconds but not as milliseconds, so
  // a check on seconds alone would let it through.
  const QDateTime start = localAt(1, 10);
  for (const int64_t minutes :
       {int64_t(1'000'000'000'000'000'000), std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(), int64_t(-1'000'000'000'000'000'000),
        int64_t(153'722'867'280'912'930)}) {
    // Only the start notice is left, the reminder before the start is not due.
    const auto out = forEvents({event("e", start, start.addSecs(3600), minutes)}, true);
    ASSERT_EQ(out.size(), 1u) << minutes;
    EXPECT_EQ(out[0].at, start) << minutes;
    EXPECT_TRUE(out[0].body.startsWith(QStringLiteral("Начинается сейчас"))) << minutes;
  }
}

TEST_F(Reminders, FollowTheZoneWhenItChangesMidRun) {
  // Monday 2 March 2026; New York moves its clocks on Sunday 8 March, Moscow
  // never does.
  platform::VirtualClock clock(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
  platform::FakeZoneSource source{QTimeZone("Europe/Moscow")};
  // The zone belongs to the whole process, so it is saved before the source takes over.
  const QTimeZone saved = core::LocalZone::current()->timeZone();
  auto following = core::LocalZone::follow(source);
  int changes = 0;
  auto listening = core::LocalZone::changes().listen([&](const QTimeZone&) { ++changes; });

  // A weekly meeting first on Tuesday 3 March at 15:00 UTC, and a task due
  // on Wednesday at 12:00 UTC.
  const QDateTime first(QDate(2026, 3, 3), QTime(15, 0), Qt::UTC);
  const auto weekly = event("w", first, first.addSecs(3600), 15, [](models::CalendarEvent& e) {
    e.rrule = QStringLiteral("FREQ=WEEKLY;COUNT=2");
  });
  const QDateTime due(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  const auto errand = task("t", due, [&](models::Task& t) { t.dueAt = due; });
  // The clock is read on each call, so the second run sees both the later time and the new zone,
  // while the models stay the same.
  const auto compute = [&] { return computeReminders({weekly}, false, clock.now(), {errand}, me); };

  auto out = compute();
  ASSERT_EQ(out.size(), 3u);
  // Moscow is three hours ahead of UTC, so the meeting at 15:00 UTC is at 18:00 and reminds at
  // 17:45. The order is first meeting, task, second meeting.
  EXPECT_EQ(out[0].at.timeZone().id(), "Europe/Moscow");
  EXPECT_EQ(out[0].at.time(), QTime(17, 45));
  EXPECT_EQ(out[1].body, QStringLiteral("Срок: 4 марта, 15:00"));
  EXPECT_EQ(out[2].at, out[0].at.addDays(7));
  EXPECT_EQ(out[2].at.time(), QTime(17, 45));

  clock.advance(3'600'000);
  source.set(QTimeZone("America/New_York"));
  // The listener has already run when set() returns, so the recalculation below needs no waiting.
  EXPECT_EQ(changes, 1);

  // The same instants read in New York: the meeting keeps its wall-clock
  // time there, so after the change it comes an hour earlier in UTC.
  out = compute();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].at.timeZone().id(), "America/New_York");
  EXPECT_EQ(out[0].at.time(), QTime(9, 45));
  EXPECT_EQ(out[0].at, first.addSecs(-900));
  // It is now 13:00 UTC on 2 March, 8:00 in New York, so the meeting on 3 March counts as
  // tomorrow.
  EXPECT_EQ(out[0].body, QStringLiteral("Завтра, 10:00–11:00"));
  EXPECT_EQ(out[1].body, QStringLiteral("Срок: 4 марта, 07:00"));
  EXPECT_EQ(out[2].at.time(), QTime(9, 45));
  // On 10 March New York is four hours behind UTC instead of five, so 10:00 there is 14:00 UTC,
  // 3600 seconds earlier than before; the other 900 are the 15 minutes of the reminder.
  EXPECT_EQ(out[2].at, first.addDays(7).addSecs(-3600 - 900));

  // Following stops before the saved zone is put back, so the source can no longer overwrite it
  // and later tests read local times as before.
  following.cancel();
  core::LocalZone::set(saved);
}

TEST_F(Reminders, TasksAndEventsMergeByTime) {
  const auto out = computeReminders({event("e", localAt(1, 10), localAt(1, 11), 30)}, false,
                                    localNow(), {task("t", localAt(1, 9))}, me);
  ASSERT_EQ(out.size(), 2u);
  // The task at 9:00 comes before the event's reminder at 9:30, although events are the first
  // argument: the order follows the time of the reminder.
  EXPECT_EQ(out[0].payload, QStringLiteral("task:t"));
  EXPECT_EQ(out[1].payload, QStringLiteral("event:e"));
  // The same input, built afresh, gives an equal list, ids included, so the result does not depend
  // on object addresses or earlier calls.
  EXPECT_EQ(out, computeReminders({event("e", localAt(1, 10), localAt(1, 11), 30)}, false,
                                  localNow(), {task("t", localAt(1, 9))}, me));
}

}  // namespace
