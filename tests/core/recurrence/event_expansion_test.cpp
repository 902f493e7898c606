/*
 * Checks expandEvents, which turns stored events and series into the occurrences that touch a
 * half-open window. Small helpers build the events and change copies of them, and results are
 * compared by start time, count or event pointer. The cases cover the edges of the window, all-day
 * dates kept as UTC midnights, series across clock changes, excluded and moved instances, rules
 * that cannot be read and the order of the result. Local times use the zone of the machine, so the
 * expected values are built in that zone too.
 */
#include "core/recurrence/event_expansion.h"

#include "support/printers.h"

#include <gtest/gtest.h>

using core::expandEvents;
using models::CalendarEvent;
using models::CalendarEventPtr;

namespace event_expansion_test {

namespace {

// Day overflow is not carried: day 32 gives an invalid QDateTime, so callers step past a month's
// end with addDays.
QDateTime local(int y, int m, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::LocalTime);
}
// All-day events are stored this way, while their occurrences are expected at local midnight of
// the same date.
QDateTime utcMidnight(int y, int m, int d) {
  return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// The uid is set equal to the id, so an override has to be given its series' uid by hand; a null
// rrule makes a single event.
CalendarEventPtr event(const QString& id, const QDateTime& start, const QDateTime& end,
                       std::optional<QString> rrule = std::nullopt, bool allDay = false) {
  auto e = std::make_shared<CalendarEvent>();
  e->id = id;
  e->uid = id;
  e->startsAt = start;
  e->endsAt = end;
  e->rrule = std::move(rrule);
  e->allDay = allDay;
  return e;
}

// Changes a copy and leaves base as it was, so events shared between cases and steps keep their
// values.
CalendarEventPtr with(const CalendarEventPtr& base, const std::function<void(CalendarEvent&)>& f) {
  auto e = std::make_shared<CalendarEvent>(*base);
  f(*e);
  return e;
}

std::vector<QDateTime> starts(const std::vector<models::EventOccurrence>& list) {
  std::vector<QDateTime> out;
  for (const auto& o : list) out.push_back(o.start);
  return out;
}

}  // namespace

TEST(ExpandEvents, SingleEventsOverlapTheWindow) {
  const auto meeting = event("a", local(2024, 5, 10, 10), local(2024, 5, 10, 11));
  EXPECT_EQ(expandEvents({meeting}, local(2024, 5, 10, 10, 30), local(2024, 5, 11)).size(), 1u);
  EXPECT_TRUE(expandEvents({meeting}, local(2024, 5, 10, 11), local(2024, 5, 11)).empty());
  EXPECT_TRUE(expandEvents({meeting}, local(2024, 5, 9), local(2024, 5, 10, 10)).empty());

  // With no length, the event ends as it starts, so a plain test that its end lies after the
  // window's start would lose it at 12:00. It counts at the window's start and not at its end.
  const auto instant = event("b", local(2024, 5, 10, 12), local(2024, 5, 10, 12));
  EXPECT_TRUE(expandEvents({instant}, local(2024, 5, 10), local(2024, 5, 10, 12)).empty());
  EXPECT_EQ(expandEvents({instant}, local(2024, 5, 10, 12), local(2024, 5, 11)).size(), 1u);

  const auto deleted = with(meeting, [](CalendarEvent& e) { e.deletedAt = local(2024, 5, 1); });
  EXPECT_TRUE(expandEvents({deleted}, local(2024, 5, 1), local(2024, 6, 1)).empty());
}

TEST(ExpandEvents, AllDayEventsShowOnTheirOwnDates) {
  // Two days, 10 and 11 May, stored as UTC midnights with an exclusive end.
  const auto trip = event("t", utcMidnight(2024, 5, 10), utcMidnight(2024, 5, 12), {}, true);
  // Both days return the whole event, from 10 to 12 May: an occurrence is not cut to the window.
  for (int day : {10, 11}) {
    const auto list = expandEvents({trip}, local(2024, 5, day), local(2024, 5, day + 1));
    ASSERT_EQ(list.size(), 1u) << day;
    EXPECT_EQ(list[0].start, local(2024, 5, 10));
    EXPECT_EQ(list[0].end, local(2024, 5, 12));
  }
  EXPECT_TRUE(expandEvents({trip}, local(2024, 5, 12), local(2024, 5, 13)).empty());
  EXPECT_TRUE(expandEvents({trip}, local(2024, 5, 9), local(2024, 5, 10)).empty());
}

TEST(ExpandEvents, AllDaySeriesOnCalendarDatesAcrossDaylightSaving) {
  const auto daily = event("d", utcMidnight(2024, 3, 1), utcMidnight(2024, 3, 2),
                           QStringLiteral("FREQ=DAILY"), true);
  const auto list = expandEvents({daily}, local(2024, 3, 1), local(2024, 4, 1));
  ASSERT_EQ(list.size(), 31u);
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(list[i].start, local(2024, 3, 1 + i));
    // addDays is needed for the last turn, where i + 1 is 31 and the end falls on 1 April.
    EXPECT_EQ(list[i].end, local(2024, 3, 1).addDays(i + 1));
  }
  // A one-day window holds exactly that day's occurrence.
  const auto oneDay = expandEvents({daily}, local(2024, 3, 31), local(2024, 4, 1));
  EXPECT_EQ(starts(oneDay), (std::vector<QDateTime>{local(2024, 3, 31)}));
  // A date-only end includes its own day, wherever the machine is.
  const auto until = with(daily, [](CalendarEvent& e) { e.rrule = "FREQ=DAILY;UNTIL=20240303"; });
  EXPECT_EQ(expandEvents({until}, local(2024, 3, 1), local(2024, 4, 1)).size(), 3u);
}

TEST(ExpandEvents, TimedSeriesKeepWallClockTime) {
  const auto weekly =
      event("w", local(2024, 3, 4, 10), local(2024, 3, 4, 11), QStringLiteral("FREQ=WEEKLY"));
  const auto list = expandEvents({weekly}, local(2024, 3, 1), local(2024, 4, 30));
  // Mondays from 4 March to 29 April: 4, 11, 18 and 25 March, then 1, 8, 15, 22 and 29 April.
  // Where clocks change in between, the hour must still read 10.
  ASSERT_EQ(list.size(), 9u);
  for (const auto& o : list) {
    EXPECT_EQ(o.start.time(), QTime(10, 0));
    EXPECT_EQ(o.end.time(), QTime(11, 0));
    EXPECT_EQ(o.start.date().dayOfWeek(), 1);
  }
}

TEST(ExpandEvents, OccurrenceRunningIntoTheWindowIsFound) {
  // An occurrence lasts until 01:00 the next day, so the one from 9 May reaches an hour into the
  // window of 10 May; the search has to look back before the window by the event's length.
  const auto late =
      event("n", local(2024, 5, 1, 23), local(2024, 5, 2, 1), QStringLiteral("FREQ=DAILY"));
  const auto list = expandEvents({late}, local(2024, 5, 10), local(2024, 5, 11));
  EXPECT_EQ(starts(list), (std::vector<QDateTime>{local(2024, 5, 9, 23), local(2024, 5, 10, 23)}));
}

TEST(ExpandEvents, ExcludedDatesAndOverrides) {
  const auto allDay = event("s", utcMidnight(2024, 5, 1), utcMidnight(2024, 5, 2),
                            QStringLiteral("FREQ=DAILY"), true);
  const auto excluded =
      with(allDay, [](CalendarEvent& e) { e.exdates = {utcMidnight(2024, 5, 3)}; });
  EXPECT_EQ(starts(expandEvents({excluded}, local(2024, 5, 1), local(2024, 5, 5))),
            (std::vector<QDateTime>{local(2024, 5, 1), local(2024, 5, 2), local(2024, 5, 4)}));

  const auto series =
      event("m", local(2024, 5, 1, 10), local(2024, 5, 1, 11), QStringLiteral("FREQ=DAILY"));
  // The override carries the daily rule too but must show once: expanded by it, it would add 4 May
  // 15:00 and make four.
  auto moved =
      event("m-3", local(2024, 5, 3, 15), local(2024, 5, 3, 16), QStringLiteral("FREQ=DAILY"));
  moved = with(moved, [](CalendarEvent& e) {
    // The uid ties the override to its series, and recurrenceId names the start it replaces, 10:00
    // on 3 May, not its own 15:00. It is given in UTC and has to match as an instant.
    e.uid = QStringLiteral("m");
    e.recurrenceId = local(2024, 5, 3, 10).toUTC();
  });
  const auto list = expandEvents({series, moved}, local(2024, 5, 2), local(2024, 5, 5));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].start, local(2024, 5, 2, 10));
  EXPECT_EQ(list[1].start, local(2024, 5, 3, 15));
  // Pointer equality: the occurrence refers to the override itself, not to the series.
  EXPECT_EQ(list[1].event, moved);
  EXPECT_EQ(list[2].start, local(2024, 5, 4, 10));

  // A deleted override is not shown but still takes the place of 3 May 10:00, so the day stays
  // empty.
  const auto cancelled = with(moved, [](CalendarEvent& e) { e.deletedAt = local(2024, 4, 30); });
  EXPECT_EQ(starts(expandEvents({series, cancelled}, local(2024, 5, 2), local(2024, 5, 5))),
            (std::vector<QDateTime>{local(2024, 5, 2, 10), local(2024, 5, 4, 10)}));
}

// One series passed again and again, each time with one thing its
// expansion reads changed (or changed back), as edits and polls hand it on:
// every pass gives what that series gives, never an earlier pass's answer.
TEST(ExpandEvents, APassAfterAChangeGivesTheChangedSeries) {
  const auto daily =
      event("r", local(2024, 5, 1, 10), local(2024, 5, 1, 11), QStringLiteral("FREQ=DAILY"));
  const auto moved =
      with(event("r-4", local(2024, 5, 4, 15), local(2024, 5, 4, 16)), [](CalendarEvent& e) {
        e.uid = QStringLiteral("r");
        e.recurrenceId = local(2024, 5, 4, 10).toUTC();
      });
  const auto at = [](const std::vector<std::pair<int, int>>& days) {
    std::vector<QDateTime> out;
    for (const auto& [day, hour] : days) out.push_back(local(2024, 5, day, hour));
    return out;
  };
  const std::vector<std::pair<int, int>> everyDay = {{1, 10}, {2, 10}, {3, 10}, {4, 10},
                                                     {5, 10}, {6, 10}, {7, 10}};
  struct Step {
    const char* what;
    std::vector<CalendarEventPtr> events;
    int fromDay;
    std::vector<QDateTime> starts;
  };
  // The series keeps the id and uid r in each step, so an answer remembered by those alone would
  // be wrong once the content changes. The copy has equal content in a new object and must give
  // the same result; the later window must not reuse the starts of the wider one.
  const std::vector<Step> steps = {
      {"the series", {daily}, 1, at(everyDay)},
      {"a day excluded",
       {with(daily, [](CalendarEvent& e) { e.exdates = {local(2024, 5, 3, 10).toUTC()}; })},
       1,
       at({{1, 10}, {2, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}})},
      {"an instance moved",
       {daily, moved},
       1,
       at({{1, 10}, {2, 10}, {3, 10}, {4, 15}, {5, 10}, {6, 10}, {7, 10}})},
      {"every other day",
       {with(daily, [](CalendarEvent& e) { e.rrule = QStringLiteral("FREQ=DAILY;INTERVAL=2"); })},
       1,
       at({{1, 10}, {3, 10}, {5, 10}, {7, 10}})},
      {"an hour later",
       {with(daily,
             [](CalendarEvent& e) {
               e.startsAt = e.startsAt.addSecs(3600);
               e.endsAt = e.endsAt.addSecs(3600);
             })},
       1,
       at({{1, 11}, {2, 11}, {3, 11}, {4, 11}, {5, 11}, {6, 11}, {7, 11}})},
      {"the series again, as a copy", {with(daily, [](CalendarEvent&) {})}, 1, at(everyDay)},
      {"a later window", {daily}, 5, at({{5, 10}, {6, 10}, {7, 10}})},
      {"a rule that cannot be read",
       {with(daily, [](CalendarEvent& e) { e.rrule = QStringLiteral("FREQ=HOURLY"); })},
       1,
       at({{1, 10}})},
  };
  // The second round also runs the first step right after the unreadable rule, which checks the
  // way back to the plain series.
  for (int round = 0; round < 2; ++round) {
    for (const Step& step : steps) {
      EXPECT_EQ(starts(expandEvents(step.events, local(2024, 5, step.fromDay), local(2024, 5, 8))),
                step.starts)
          << step.what << ", round " << round;
    }
  }
}

TEST(ExpandEvents, OverridesWithoutUidReplaceNothing) {
  // Events from a source that gives no uids: one event's moved instance must
  // not hide another's occurrence.
  const auto series =
      with(event("a", local(2024, 5, 1, 10), local(2024, 5, 1, 11), QStringLiteral("FREQ=DAILY")),
           [](CalendarEvent& e) { e.uid.clear(); });
  const auto moved =
      with(event("b", local(2024, 5, 3, 15), local(2024, 5, 3, 16)), [](CalendarEvent& e) {
        e.uid.clear();
        e.recurrenceId = local(2024, 5, 3, 10).toUTC();
      });
  // Both uids are empty, and treating them as equal would drop 3 May 10:00 and leave three starts.
  EXPECT_EQ(starts(expandEvents({series, moved}, local(2024, 5, 2), local(2024, 5, 5))),
            (std::vector<QDateTime>{local(2024, 5, 2, 10), local(2024, 5, 3, 10),
                                    local(2024, 5, 3, 15), local(2024, 5, 4, 10)}));
}

TEST(ExpandEvents, UnreadableRuleShowsTheEventOnce) {
  // An hourly rule cannot be read, so the event stands for itself at 09:00 and is still subject to
  // the window: from 11 May on there is nothing.
  const auto hourly = event("h", local(2024, 5, 10, 9), local(2024, 5, 10, 10),
                            QStringLiteral("FREQ=HOURLY;INTERVAL=2"));
  EXPECT_EQ(starts(expandEvents({hourly}, local(2024, 5, 1), local(2024, 6, 1))),
            (std::vector<QDateTime>{local(2024, 5, 10, 9)}));
  EXPECT_TRUE(expandEvents({hourly}, local(2024, 5, 11), local(2024, 6, 1)).empty());
  // A rule that reads but yields nothing stays empty.
  const auto none = with(hourly, [](CalendarEvent& e) { e.rrule = "FREQ=DAILY;COUNT=0"; });
  EXPECT_TRUE(expandEvents({none}, local(2024, 5, 1), local(2024, 6, 1)).empty());

  // Its one occurrence is the series' own: "only this event" deleted (an
  // excluded date) takes it away, and a moved instance shows once, moved.
  const auto excluded = with(hourly, [](CalendarEvent& e) { e.exdates = {e.startsAt.toUTC()}; });
  EXPECT_TRUE(expandEvents({excluded}, local(2024, 5, 1), local(2024, 6, 1)).empty());
  const auto moved =
      with(event("h-1", local(2024, 5, 10, 15), local(2024, 5, 10, 16)), [](CalendarEvent& e) {
        e.uid = QStringLiteral("h");
        e.recurrenceId = local(2024, 5, 10, 9).toUTC();
      });
  const auto list = expandEvents({hourly, moved}, local(2024, 5, 1), local(2024, 6, 1));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].event, moved);
  EXPECT_EQ(list[0].start, local(2024, 5, 10, 15));
  const auto cancelled = with(moved, [](CalendarEvent& e) { e.deletedAt = local(2024, 5, 1); });
  EXPECT_TRUE(expandEvents({hourly, cancelled}, local(2024, 5, 1), local(2024, 6, 1)).empty());
  // An exclusion of another instant leaves it.
  const auto elsewhere =
      with(hourly, [](CalendarEvent& e) { e.exdates = {local(2024, 5, 10, 11)}; });
  // The exclusion is at 11:00 and the event starts at 09:00; sharing the date is not enough for a
  // timed event.
  EXPECT_EQ(expandEvents({elsewhere}, local(2024, 5, 1), local(2024, 6, 1)).size(), 1u);
}

TEST(ExpandEvents, LastWeekdayOfTheMonthFromAnOutsideCalendar) {
  // BYSETPOS=-1 keeps the last of the month's weekdays. 31 March and 30 June 2024 are Sundays, so
  // those months give Friday the 29th and Friday the 28th.
  const auto review = event("r", local(2024, 1, 31, 16), local(2024, 1, 31, 17),
                            QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"));
  EXPECT_EQ(starts(expandEvents({review}, local(2024, 3, 1), local(2024, 7, 1))),
            (std::vector<QDateTime>{local(2024, 3, 29, 16), local(2024, 4, 30, 16),
                                    local(2024, 5, 31, 16), local(2024, 6, 28, 16)}));
}

// The start decides first, so the event from 23:00 the day before leads. The other three start at
// local midnight, where the all-day one goes ahead, then the 3-hour one before the 1-hour one.
TEST(ExpandEvents, SortsAllDayFirstThenLongerFirst) {
  const auto shortOne = event("1", local(2024, 5, 10), local(2024, 5, 10, 1));
  const auto longOne = event("2", local(2024, 5, 10), local(2024, 5, 10, 3));
  const auto allDay = event("3", utcMidnight(2024, 5, 10), utcMidnight(2024, 5, 11), {}, true);
  const auto earlier = event("4", local(2024, 5, 9, 23), local(2024, 5, 10, 0, 30));
  const auto list =
      expandEvents({shortOne, longOne, allDay, earlier}, local(2024, 5, 10), local(2024, 5, 11));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].event, earlier);
  EXPECT_EQ(list[1].event, allDay);
  EXPECT_EQ(list[2].event, longOne);
  EXPECT_EQ(list[3].event, shortOne);

  // Entries equal in all three keep the order they came in.
  const auto twin = event("5", local(2024, 5, 10), local(2024, 5, 10, 1));
  // Both orders are tried, as a tie broken by id would pass one of them by chance.
  for (const auto& order : {std::vector<CalendarEventPtr>{shortOne, twin},
                            std::vector<CalendarEventPtr>{twin, shortOne}}) {
    const auto tied = expandEvents(order, local(2024, 5, 10), local(2024, 5, 11));
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].event, order[0]);
    EXPECT_EQ(tied[1].event, order[1]);
  }
}

}  // namespace event_expansion_test
