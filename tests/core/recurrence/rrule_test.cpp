/*
 * Pins down how repeat-rule text is parsed, written back and expanded into instants. Most
 * expansion tests go through expand, which parses a text and collects the occurrences of a series
 * between two instants. Expected dates are mostly spelled out by hand, while the randomized test
 * compares two runs of the same rule, one walked from the start and one opened later. Times built
 * with Qt::LocalTime depend on the zone the process runs in, so tests about particular clock
 * changes install a named zone for each pass of their loop.
 */
#include "core/recurrence/rrule.h"

#include "support/printers.h"
#include "support/scoped_local_zone.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using core::ByDay;
using core::Freq;
using core::RRule;

namespace {

// The default hour is 10, so a series start and a window bound given as bare dates fall on the
// same instant. The case table relies on this to test inclusive and exclusive bounds.
QDateTime local(int y, int m, int d, int h = 10, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::LocalTime);
}
QDateTime utc(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}

// A failed parse is recorded without stopping the test: ASSERT macros need a function returning
// void, so the helper uses EXPECT and hands back a default rule.
RRule parse(const char* text) {
  auto rule = RRule::tryParse(QString::fromUtf8(text));
  EXPECT_TRUE(rule.has_value()) << text;
  return rule.value_or(RRule{});
}

std::vector<QDateTime> expand(const char* text, const QDateTime& start, const QDateTime& from,
                              const QDateTime& to) {
  return parse(text).occurrenceList(start, from, to);
}

}  // namespace

// --- parsing ---------------------------------------------------------------

TEST(RRuleParse, AbsentForBlankAndUnknownFrequency) {
  // Tolerance for blanks has limits: a space before the RRULE: prefix or a line feed after the
  // value makes the whole rule unreadable, although spaces and tabs around keys and values are
  // accepted elsewhere.
  for (const char* text : {"", "   ", "FREQ=HOURLY", "FREQ=", "INTERVAL=2",
                           "RRULE:", " RRULE:FREQ=DAILY", "FREQ=DAILY\n"}) {
    EXPECT_FALSE(RRule::tryParse(QString::fromUtf8(text))) << text;
  }
  EXPECT_FALSE(RRule::tryParse(std::optional<QString>{}));
}

TEST(RRuleParse, LowerCaseReadsLikeCapitals) {
  const RRule lower = parse("rrule:freq=weekly;interval=2;byday=mo,-1fr;count=3");
  const RRule upper = parse("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,-1FR;COUNT=3");
  EXPECT_EQ(lower.freq, Freq::weekly);
  EXPECT_EQ(lower.freq, upper.freq);
  EXPECT_EQ(lower.interval, upper.interval);
  EXPECT_EQ(lower.byDay, upper.byDay);
  EXPECT_EQ(lower.count, upper.count);
  // Lower case is not accepted inside the UNTIL value. The rule still parses but carries no end,
  // so such a series is open-ended rather than rejected.
  EXPECT_FALSE(parse("FREQ=DAILY;UNTIL=20250131t080000z").until);
  EXPECT_FALSE(parse("FREQ=DAILY;UNTIL=20250131T080000z").until);
}

TEST(RRuleParse, IntervalCountAndLists) {
  struct Case {
    const char* text;
    // Expected interval after clamping to 1 through 1000. Text that is no number falls back to 1,
    // while a number too large for an int still ends at 1000 instead of being treated as
    // unreadable.
    int interval;
  } cases[] = {{"FREQ=DAILY;INTERVAL=0", 1},
               {"FREQ=DAILY;INTERVAL=x", 1},
               {"FREQ=DAILY;INTERVAL=5000", 1000},
               {"FREQ=DAILY;INTERVAL=-3", 1},
               {"FREQ=DAILY;INTERVAL= +7 ", 7},
               {"FREQ=DAILY;INTERVAL=99999999999999", 1000},
               {"FREQ=DAILY; INTERVAL=2", 2},
               {" FREQ = WEEKLY ;\tINTERVAL\t= 3 ", 3},
               {"FREQ=DAILY", 1}};
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).interval, c.interval) << c.text;

  // Unlike the interval, the count is not clamped: zero and negative values survive parsing, and
  // only an unreadable one leaves the field empty. The difference matters, since COUNT=0 yields no
  // occurrences while an absent count sets no limit.
  EXPECT_EQ(parse("FREQ=DAILY;COUNT=0").count, 0);
  EXPECT_EQ(parse("FREQ=DAILY;COUNT=-2").count, -2);
  EXPECT_FALSE(parse("FREQ=DAILY;COUNT=ten").count);
  // Unreadable list items are dropped one by one and the rest keep their written order. Range is
  // not checked at this stage, so month 13 stays in the list.
  EXPECT_EQ(parse("FREQ=MONTHLY;BYMONTHDAY=1, -1 ,a").byMonthDay, (std::vector<int>{1, -1}));
  EXPECT_EQ(parse("FREQ=YEARLY;BYMONTH=13,2").byMonth, (std::vector<int>{13, 2}));
  EXPECT_EQ(parse("FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=-1,2").bySetPos, (std::vector<int>{-1, 2}));
  // When a key is repeated, the last value wins.
  EXPECT_EQ(parse("FREQ=DAILY;FREQ=WEEKLY").freq, Freq::weekly);
  // An empty key, a part without an equals sign and a WKST part do not stop the parts after them
  // from being read.
  EXPECT_EQ(parse("FREQ=DAILY;=5;NOEQUALS;WKST=SU;INTERVAL=2").interval, 2);
  // Weekdays run from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek. The second member is
  // the ordinal, which stays empty when the text gives none, so that it differs from an explicit
  // 0.
  EXPECT_EQ(parse("FREQ=WEEKLY; BYDAY=MO,FR ; COUNT=4").byDay,
            (std::vector<ByDay>{{1, std::nullopt}, {5, std::nullopt}}));
  EXPECT_EQ(parse("FREQ=WEEKLY; BYDAY=MO,FR ; COUNT=4").count, 4);
  EXPECT_EQ(parse("FREQ=DAILY; UNTIL=20250131 ").until, local(2025, 1, 31, 23, 59, 59));
}

TEST(RRuleParse, ByDayItems) {
  EXPECT_EQ(parse("FREQ=WEEKLY;BYDAY=MO,,XX,tu").byDay,
            (std::vector<ByDay>{{1, std::nullopt}, {2, std::nullopt}}));
  EXPECT_EQ(parse("FREQ=MONTHLY;BYDAY=-1FR").byDay, (std::vector<ByDay>{{5, -1}}));
  // A sign and lower case are fine, but the ordinal must come before the weekday: MO1 is dropped.
  EXPECT_EQ(parse("FREQ=MONTHLY;BYDAY=+2mo, su ,MO1").byDay,
            (std::vector<ByDay>{{1, 2}, {7, std::nullopt}}));
}

TEST(RRuleParse, UntilForms) {
  const RRule dateOnly = parse("FREQ=DAILY;UNTIL=20250131");
  ASSERT_TRUE(dateOnly.until);
  EXPECT_EQ(*dateOnly.until, local(2025, 1, 31, 23, 59, 59));
  // QDateTime equality compares instants, so the wall-clock time needs a check of its own.
  EXPECT_EQ(dateOnly.until->time(), QTime(23, 59, 59));
  EXPECT_TRUE(dateOnly.untilIsDate);

  const RRule zulu = parse("FREQ=DAILY;UNTIL=20250131T080000Z");
  ASSERT_TRUE(zulu.until);
  EXPECT_EQ(*zulu.until, utc(2025, 1, 31, 8));
  // An equal instant could also be held as local time, hence the separate check of the time spec.
  EXPECT_EQ(zulu.until->timeSpec(), Qt::UTC);
  EXPECT_FALSE(zulu.untilIsDate);

  EXPECT_EQ(parse("FREQ=DAILY;UNTIL=20250131T083000").until, local(2025, 1, 31, 8, 30));
  EXPECT_FALSE(parse("FREQ=DAILY;UNTIL=2025-01-31").until);
  // Out-of-range digits roll over as the calendar does.
  EXPECT_EQ(parse("FREQ=DAILY;UNTIL=20250230").until, local(2025, 3, 2, 23, 59, 59));
  // Month 13 of 2025 becomes January 2026, and hour 25 on the 1st becomes 01:00 on the 2nd.
  EXPECT_EQ(parse("FREQ=DAILY;UNTIL=20251301T250000Z").until, utc(2026, 1, 2, 1));
}

TEST(RRuleBuild, WritesSortedWeekdays) {
  // Days are sorted, duplicates are merged and 9 is dropped as outside 1 to 7.
  EXPECT_EQ(RRule::build(Freq::weekly, {5, 1, 1, 9}), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,FR"));
  EXPECT_EQ(RRule::build(Freq::weekly, {1, 3, 5}), QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"));
  EXPECT_EQ(RRule::build(Freq::monthly), QStringLiteral("FREQ=MONTHLY"));
  EXPECT_EQ(RRule::build(Freq::weekly), QStringLiteral("FREQ=WEEKLY"));
  // When no valid day remains, the BYDAY part is left out altogether instead of being written
  // empty.
  EXPECT_EQ(RRule::build(Freq::yearly, {0, 8}), QStringLiteral("FREQ=YEARLY"));
}

// --- expansion -------------------------------------------------------------

struct ExpansionCase {
  const char* name;
  const char* rule;
  QDateTime start, from, to;
  // Compared element by element, so occurrences must come out ascending and without repeats even
  // when the rule lists its values out of order or twice, as BYMONTH=3,1,1 does.
  std::vector<QDateTime> expected;
};

TEST(RRuleOccurrences, CaseTable) {
  // A Monday at 10:00 in a leap year. Rows that use it as both start and from expect an occurrence
  // on that very instant to be included.
  const QDateTime s = local(2024, 1, 1);
  // Negative month days count back from the end of the month. In the row with -31, a month of 31
  // days gives day 1, so January and March match, while in February and April the value falls
  // before the 1st and picks nothing. May 1 would match too, but it equals the exclusive upper
  // bound.
  const ExpansionCase cases[] = {
      {"daily over the 31st",
       "FREQ=DAILY",
       local(2024, 1, 31),
       local(2024, 1, 31),
       local(2024, 2, 2),
       {local(2024, 1, 31), local(2024, 2, 1)}},
      {"monthly on the 31st skips short months",
       "FREQ=MONTHLY",
       local(2024, 1, 31),
       s,
       local(2024, 6, 1),
       {local(2024, 1, 31), local(2024, 3, 31), local(2024, 5, 31)}},
      {"29 February only in leap years",
       "FREQ=YEARLY",
       local(2024, 2, 29),
       s,
       local(2030, 1, 1),
       {local(2024, 2, 29), local(2028, 2, 29)}},
      {"weekly from a Wednesday",
       "FREQ=WEEKLY;BYDAY=MO,WE,FR",
       local(2024, 1, 3),
       s,
       local(2024, 1, 9),
       {local(2024, 1, 3), local(2024, 1, 5), local(2024, 1, 8)}},
      {"last Friday",
       "FREQ=MONTHLY;BYDAY=-1FR",
       s,
       s,
       local(2024, 4, 1),
       {local(2024, 1, 26), local(2024, 2, 23), local(2024, 3, 29)}},
      {"fifth Friday",
       "FREQ=MONTHLY;BYDAY=5FR",
       s,
       s,
       local(2025, 1, 1),
       {local(2024, 3, 29), local(2024, 5, 31), local(2024, 8, 30), local(2024, 11, 29)}},
      {"ordinal 0 picks nothing", "FREQ=MONTHLY;BYDAY=0FR", s, s, local(2025, 1, 1), {}},
      {"last day of the month",
       "FREQ=MONTHLY;BYMONTHDAY=-1",
       s,
       s,
       local(2024, 5, 1),
       {local(2024, 1, 31), local(2024, 2, 29), local(2024, 3, 31), local(2024, 4, 30)}},
      {"month days out of range dropped",
       "FREQ=MONTHLY;BYMONTHDAY=0,32,-40,-31",
       s,
       s,
       local(2024, 5, 1),
       {local(2024, 1, 1), local(2024, 3, 1)}},
      {"Friday the 13th",
       "FREQ=MONTHLY;BYMONTHDAY=13;BYDAY=FR",
       s,
       s,
       local(2026, 1, 1),
       {local(2024, 9, 13), local(2024, 12, 13), local(2025, 6, 13)}},
      {"count after the filters",
       "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=4",
       local(2024, 1, 3),
       s,
       local(2025, 1, 1),
       {local(2024, 1, 3), local(2024, 1, 5), local(2024, 1, 8), local(2024, 1, 10)}},
      {"count spent before the window",
       "FREQ=DAILY;COUNT=3",
       s,
       local(2024, 1, 4),
       local(2025, 1, 1),
       {}},
      {"count 0", "FREQ=DAILY;COUNT=0", s, s, local(2025, 1, 1), {}},
      {"count counts before the window",
       "FREQ=DAILY;COUNT=5",
       s,
       local(2024, 1, 4),
       local(2025, 1, 1),
       {local(2024, 1, 4), local(2024, 1, 5)}},
      {"until a date includes that day",
       "FREQ=DAILY;UNTIL=20240103",
       s,
       s,
       local(2025, 1, 1),
       {local(2024, 1, 1), local(2024, 1, 2), local(2024, 1, 3)}},
      {"until with local time",
       "FREQ=DAILY;UNTIL=20240103T095959",
       s,
       s,
       local(2025, 1, 1),
       {local(2024, 1, 1), local(2024, 1, 2)}},
      {"yearly in chosen months",
       "FREQ=YEARLY;BYMONTH=3,1,1",
       local(2024, 1, 31),
       s,
       local(2025, 2, 1),
       {local(2024, 1, 31), local(2024, 3, 31), local(2025, 1, 31)}},
      {"yearly last Sunday of March",
       "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
       s,
       s,
       local(2026, 1, 1),
       {local(2024, 3, 31), local(2025, 3, 30)}},
      {"daily filtered by weekday and month",
       "FREQ=DAILY;BYDAY=SA;BYMONTH=2",
       s,
       s,
       local(2024, 3, 1),
       {local(2024, 2, 3), local(2024, 2, 10), local(2024, 2, 17), local(2024, 2, 24)}},
      {"every other week",
       "FREQ=WEEKLY;INTERVAL=2",
       local(2024, 1, 3),
       s,
       local(2024, 2, 1),
       {local(2024, 1, 3), local(2024, 1, 17), local(2024, 1, 31)}},
      {"window bounds: from inclusive, to exclusive",
       "FREQ=DAILY",
       s,
       local(2024, 1, 2),
       local(2024, 1, 4),
       {local(2024, 1, 2), local(2024, 1, 3)}},
      // Positions: "the last weekday of the month" from an outside calendar.
      {"last weekday",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
       s,
       s,
       local(2024, 7, 1),
       {local(2024, 1, 31), local(2024, 2, 29), local(2024, 3, 29), local(2024, 4, 30),
        local(2024, 5, 31), local(2024, 6, 28)}},
      {"first and second weekday",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2,1,30,0",
       s,
       s,
       local(2024, 3, 1),
       {local(2024, 1, 1), local(2024, 1, 2), local(2024, 2, 1), local(2024, 2, 2)}},
      {"position before the start is not counted",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1;COUNT=2",
       local(2024, 1, 2),
       s,
       local(2025, 1, 1),
       {local(2024, 2, 1), local(2024, 3, 1)}},
      {"yearly position across months",
       "FREQ=YEARLY;BYMONTH=1,6;BYMONTHDAY=1,15;BYSETPOS=-2",
       s,
       s,
       local(2026, 1, 1),
       {local(2024, 6, 1), local(2025, 6, 1)}},
  };
  // Positions are picked from the full set of a period before the start cuts it. With a start on 2
  // January, the first weekday of January is still the 1st, so that month gives nothing and uses
  // up none of COUNT=2. For a yearly rule the set spans all chosen months: of 1 January, 15
  // January, 1 June and 15 June, position -2 is 1 June.
  for (const auto& c : cases) {
    EXPECT_EQ(expand(c.rule, c.start, c.from, c.to), c.expected) << c.name;
  }
}

TEST(RRuleOccurrences, UtcSeriesAndUntilInstants) {
  const QDateTime start = utc(2024, 1, 1, 10);
  EXPECT_EQ(
      expand("FREQ=DAILY;UNTIL=20240103T100000Z", start, start, utc(2025, 1, 1)),
      (std::vector<QDateTime>{utc(2024, 1, 1, 10), utc(2024, 1, 2, 10), utc(2024, 1, 3, 10)}));
  // UNTIL is inclusive to the second. The bound at 10:00:00 above keeps the occurrence of 3
  // January, while one second less drops it and leaves two.
  EXPECT_EQ(expand("FREQ=DAILY;UNTIL=20240103T095959Z", start, start, utc(2025, 1, 1)).size(), 2u);
  for (const QDateTime& t : expand("FREQ=WEEKLY", start, start, utc(2024, 12, 1))) {
    // Comparing instants would not notice a UTC series that came back as local time.
    EXPECT_EQ(t.timeSpec(), Qt::UTC);
    EXPECT_EQ(t.time(), QTime(10, 0));
  }
}

TEST(RRuleOccurrences, DateOnlyUntilEndsOnThatDateOfAUtcSeries) {
  // An all-day series lives on UTC midnights; its last day must not depend on
  // how far the machine is from UTC.
  const QDateTime start = utc(2024, 1, 1);
  // The end has to be compared by date here. Five hours behind UTC, the local end of 3 January is
  // 04:59:59 UTC on the 4th, so a comparison of instants would let midnight of 4 January in.
  EXPECT_EQ(expand("FREQ=DAILY;UNTIL=20240103", start, start, utc(2025, 1, 1)),
            (std::vector<QDateTime>{utc(2024, 1, 1), utc(2024, 1, 2), utc(2024, 1, 3)}));
}

TEST(RRuleOccurrences, LocalSeriesKeepWallClockAcrossDaylightSaving) {
  // Spans the spring and autumn changes of Europe and North America.
  for (const char* text : {"FREQ=WEEKLY", "FREQ=DAILY", "FREQ=MONTHLY;BYDAY=-1SU"}) {
    const auto list = expand(text, local(2024, 1, 7), local(2024, 1, 1), local(2025, 1, 1));
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(list.empty());
    for (const QDateTime& t : list) {
      // Local wall-clock fields, and the instant they name here.
      EXPECT_EQ(t.time(), QTime(10, 0)) << text << ' ' << t.toString(Qt::ISODate).toStdString();
      // Rebuilds the instant from the date at the default 10:00, which catches a value that shows
      // the right time but was computed with the offset from the other side of a clock change.
      EXPECT_EQ(t, local(t.date().year(), t.date().month(), t.date().day()));
    }
  }
  const auto weekly =
      expand("FREQ=WEEKLY", local(2024, 1, 7), local(2024, 1, 1), local(2025, 1, 1));
  for (std::size_t i = 1; i < weekly.size(); ++i) {
    // Counts calendar days, so a week containing a day of 23 or 25 hours still measures 7.
    EXPECT_EQ(weekly[i - 1].date().daysTo(weekly[i].date()), 7);
  }
}

TEST(RRuleOccurrences, StartWithMillisecondsKeepsItsFirstOccurrence) {
  // Occurrences fall on whole seconds, so the first one lies half a second before this start.
  // Cutting the series at the exact start would lose 1 January.
  const QDateTime start = local(2024, 1, 1).addMSecs(500);
  const auto list = expand("FREQ=DAILY", start, local(2024, 1, 1, 0), local(2024, 1, 3));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], local(2024, 1, 1));
}

TEST(RRuleOccurrences, OldSeriesSkipsAhead) {
  const RRule daily = parse("FREQ=DAILY");
  const QDateTime start = local(2014, 3, 5, 9);
  // The generator is used directly here, because it also reports how many periods it looked at. It
  // yields one occurrence per call to next() and an empty value at the end.
  auto gen = daily.occurrences(start, local(2024, 3, 1, 0), local(2024, 3, 8, 0));
  std::vector<QDateTime> got;
  while (auto t = gen.next()) got.push_back(*t);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got.front(), local(2024, 3, 1, 9));
  // The window opens 3649 days after the start, so a small number of periods shows that the
  // expansion jumped there instead of walking.
  EXPECT_LT(gen.periodsExamined(), 20);
  // A series with a count walks from its start, bounded by the cap.
  auto counted = parse("FREQ=DAILY;COUNT=100000")
                     .occurrences(start, local(2024, 3, 1, 0), local(2024, 3, 2, 0));
  EXPECT_EQ(counted.next(), local(2024, 3, 1, 9));
  // How much of a count is left depends on every earlier occurrence, so the jump cannot be used
  // and each day since 2014 has to be examined.
  EXPECT_GT(counted.periodsExamined(), 3000);
}

TEST(RRuleOccurrences, CapEndsTheSeries) {
  // 50,000 days is about 137 years: a daily series from 1850 ends before 1990.
  const auto list =
      expand("FREQ=DAILY;COUNT=60000", local(1850, 1, 1), local(1980, 1, 1), local(2000, 1, 1));
  ASSERT_FALSE(list.empty());
  // The count of 60000 and the window both reach further, so it is the cap of 50,000 periods that
  // ends the list. The first day is number 0, which makes 49999 the last.
  EXPECT_EQ(list.back(), local(1850, 1, 1).addDays(49999));
  // A rule that never matches ends without walking past the cap.
  EXPECT_TRUE(expand("FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30", local(2024, 1, 1), local(2024, 1, 1),
                     local(3000, 1, 1))
                  .empty());
}

// Skipping ahead must give exactly what a walk from the start gives.
TEST(RRuleOccurrences, SkipAheadMatchesWalkFromStart) {
  // The fixed seed gives the same rules on each run, so a failure can be repeated.
  QRandomGenerator rng(20240601);
  const char* freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  const char* days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  for (int i = 0; i < 1500; ++i) {
    QString text = QStringLiteral("FREQ=") + QLatin1String(freqs[rng.bounded(4)]);
    // The upper argument of bounded is exclusive, so intervals run from 1 to 3. The same holds for
    // the ranges below.
    if (rng.bounded(2)) text += QStringLiteral(";INTERVAL=%1").arg(rng.bounded(1, 4));
    if (rng.bounded(3) == 0) {
      QStringList items;
      for (int k = rng.bounded(1, 4); k > 0; --k) {
        // Ordinals range from -2 to 4, and a drawn 0 is written as a plain weekday.
        const int ord = rng.bounded(4) == 0 ? rng.bounded(-2, 5) : 0;
        items << (ord ? QString::number(ord) : QString()) + QLatin1String(days[rng.bounded(7)]);
      }
      text += QStringLiteral(";BYDAY=") + items.join(u',');
    }
    // The range includes 0, which matches no day. Rules that yield nothing are welcome, since both
    // runs must then be empty.
    if (rng.bounded(4) == 0) text += QStringLiteral(";BYMONTHDAY=%1").arg(rng.bounded(-5, 32));
    if (rng.bounded(4) == 0) text += QStringLiteral(";BYMONTH=%1").arg(rng.bounded(1, 13));
    if (rng.bounded(5) == 0) text += QStringLiteral(";BYSETPOS=%1").arg(rng.bounded(-2, 3));
    // Counted rules check that occurrences before the window are still charged against the count.
    if (rng.bounded(4) == 0) text += QStringLiteral(";COUNT=%1").arg(rng.bounded(1, 200));
    if (rng.bounded(5) == 0)
      text += QStringLiteral(";UNTIL=20%1").arg(rng.bounded(10, 30)) + "0615";
    const auto rule = RRule::tryParse(text);
    ASSERT_TRUE(rule) << text.toStdString();

    // The window is built in local time even for UTC series, so its bounds may fall on another
    // calendar day than the one the series sees.
    const bool inUtc = rng.bounded(2);
    const QDate startDay = QDate(2000, 1, 1).addDays(rng.bounded(7000));
    const QTime time(rng.bounded(24), rng.bounded(4) * 15);
    const QDateTime start(startDay, time, inUtc ? Qt::UTC : Qt::LocalTime);
    // From 30 days before the start to more than 24 years after it, at an arbitrary second of the
    // day, so windows also open before the series and between two occurrences on neighbouring
    // days.
    const QDateTime from = QDateTime(startDay, QTime(0, 0), Qt::LocalTime)
                               .addDays(rng.bounded(-30, 9000))
                               .addSecs(rng.bounded(86400));
    const QDateTime to = from.addDays(rng.bounded(1, 400));

    // The reference result opens its window at the start itself, which leaves nothing to skip, and
    // drops the early occurrences afterwards.
    std::vector<QDateTime> walked;
    for (const QDateTime& t : rule->occurrenceList(start, start, to)) {
      if (t >= from) walked.push_back(t);
    }
    const auto skipped = rule->occurrenceList(start, from, to);
    // Stops at the first mismatch and prints the rule, start and window needed to reproduce it.
    ASSERT_EQ(skipped, walked) << text.toStdString() << " start "
                               << start.toString(Qt::ISODate).toStdString() << " from "
                               << from.toString(Qt::ISODate).toStdString();
  }
}

TEST(RRuleNextAfter, FollowsTheGivenInstant) {
  const RRule daily = parse("FREQ=DAILY");
  const QDateTime start = local(2024, 1, 1);
  // The search is strict: an occurrence exactly at the given instant is passed over, so 5 January
  // at 10:00 leads to the 6th.
  EXPECT_EQ(daily.nextAfter(start, local(2024, 1, 5)), local(2024, 1, 6));
  EXPECT_EQ(daily.nextAfter(start, local(2024, 1, 5, 9, 59, 58)), local(2024, 1, 5));
  // An instant before the series begins gives the start itself.
  EXPECT_EQ(daily.nextAfter(start, local(2023, 6, 1)), start);
  EXPECT_FALSE(parse("FREQ=YEARLY;UNTIL=20200101").nextAfter(local(2010, 5, 5), local(2024, 1, 1)));
  // Looks five years ahead, no further.
  const RRule leap = parse("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29");
  EXPECT_EQ(leap.nextAfter(local(2000, 2, 29), local(2024, 3, 1)), local(2028, 2, 29));
  // The series goes on in June 2030, but that is almost ten years away. An empty result therefore
  // does not prove that a series has ended.
  EXPECT_FALSE(parse("FREQ=YEARLY;INTERVAL=10").nextAfter(local(2000, 6, 1), local(2020, 6, 2)));
}

TEST(RRuleOccurrences, SkippedAndRepeatedHoursResolveOneWay) {
  // Spring: a wall-clock time that does not exist moves on by the gap and
  // still falls on its own date; every other day keeps 02:30.
  const auto spring =
      expand("FREQ=DAILY", local(2024, 3, 1, 2, 30), local(2024, 3, 1, 0), local(2024, 4, 1, 0));
  ASSERT_EQ(spring.size(), 31u);
  int moved = 0;
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(spring[i].date(), QDate(2024, 3, 1 + i));
    // A time other than 02:30 is accepted only as 03:30, which assumes a gap of one hour.
    if (spring[i].time() != QTime(2, 30)) {
      EXPECT_EQ(spring[i].time(), QTime(3, 30));
      ++moved;
    }
  }
  // At most one day moves. None does in zones whose clocks do not skip 02:30 in March.
  EXPECT_LE(moved, 1);
  // Autumn: a repeated wall-clock time takes its first instant.
  for (const QTime time : {QTime(1, 30), QTime(2, 30)}) {
    const RRule daily = parse("FREQ=DAILY");
    const QDateTime start(QDate(2024, 10, 1), time, Qt::LocalTime);
    for (const QDateTime& t : daily.occurrenceList(start, start, local(2024, 12, 1, 0))) {
      EXPECT_EQ(t.time(), time);
      // In the second pass of a repeated hour, the instant one hour earlier shows the same
      // wall-clock time. A different time there means the first pass was chosen.
      EXPECT_NE(t.addSecs(-3600).time(), time) << t.toString(Qt::ISODate).toStdString();
    }
  }
}

// Clock changes of zones with odd shapes, whatever TZ says: New York and
// Berlin, Dublin (whose zone data call winter the saving time), Lord Howe
// (half an hour) and Chatham (at 02:45).
struct ClockChange {
  const char* zone;
  QDate day;
  // A wall-clock time that the change makes occur twice on that day, or not at all, depending on
  // the test.
  QTime time;
};

TEST(RRuleOccurrences, SeriesStartingInARepeatedHourBeginsAtItsStart) {
  const ClockChange cases[] = {
      {"America/New_York", {2024, 11, 3}, {1, 30}}, {"Europe/Berlin", {2024, 10, 27}, {2, 30}},
      {"Europe/Dublin", {2024, 10, 27}, {1, 30}},   {"Australia/Lord_Howe", {2024, 4, 7}, {1, 45}},
      {"Pacific/Chatham", {2024, 4, 7}, {3, 15}},
  };
  const RRule daily = parse("FREQ=DAILY");
  for (const ClockChange& c : cases) {
    // Created before LocalZone::current() is asked, so that the rest of this pass works in the
    // zone of the case.
    ScopedLocalZone zone(c.zone);
    const QTimeZone tz(c.zone);
    const auto local = core::LocalZone::current();
    const qint64 first = local->toMs(c.day, c.time);
    // The second pass lies as far behind the first as the clock is set back. In New York the
    // offset goes from -4 to -5 hours, giving 3600 seconds, and on Lord Howe the difference is
    // half an hour. Looking six hours ahead gets past the change.
    const qint64 later =
        first + qint64(local->offsetAt(first) - local->offsetAt(first + 6 * 3600'000)) * 1000;
    // If toMs returned the second pass, no change would follow within six hours and both starts
    // below would be the same instant.
    ASSERT_GT(later, first) << c.zone;
    std::vector<QDateTime> startsToTry = {QDateTime::fromMSecsSinceEpoch(first, tz),
                                          QDateTime::fromMSecsSinceEpoch(later, tz)};
    // Qt::LocalTime follows the zone of the process, so this kind of start can be tried only when
    // TZ names the zone of the case.
    if (qgetenv("TZ") == c.zone) startsToTry.push_back(QDateTime(c.day, c.time, Qt::LocalTime));
    for (const QDateTime& start : startsToTry) {
      const std::string where =
          std::string(c.zone) + ' ' + std::to_string(start.toSecsSinceEpoch());
      ASSERT_EQ(start.time(), c.time) << where;
      // The upper bound is exclusive and falls on the wall-clock time of the fourth day, which
      // leaves three occurrences.
      const auto list = daily.occurrenceList(start, start.addDays(-1), start.addDays(3));
      ASSERT_EQ(list.size(), 3u) << where;
      // A start in the second pass must come back as that same instant. Resolving it to the first
      // pass would put it before the start and lose the first day.
      EXPECT_EQ(list[0], start) << where;
      for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].date(), c.day.addDays(qint64(i))) << where;
        EXPECT_EQ(list[i].time(), c.time) << where;
      }
      EXPECT_EQ(daily.nextAfter(start, start.addSecs(-1)), start) << where;
      EXPECT_EQ(daily.nextAfter(start, start), list[1]) << where;
    }
  }
}

TEST(RRuleOccurrences, SkippedTimeMovesOnByTheGapOnItsOwnDay) {
  const struct {
    ClockChange change;
    // The requested time plus the length of the gap: 30 minutes on Lord Howe, an hour in the other
    // zones.
    QTime shown;
  } cases[] = {
      {{"America/New_York", {2024, 3, 10}, {2, 30}}, {3, 30}},
      {{"Europe/Berlin", {2024, 3, 31}, {2, 30}}, {3, 30}},
      {{"Europe/Dublin", {2024, 3, 31}, {1, 30}}, {2, 30}},
      {{"Australia/Lord_Howe", {2024, 10, 6}, {2, 15}}, {2, 45}},
      {{"Pacific/Chatham", {2024, 9, 29}, {3, 0}}, {4, 0}},
  };
  for (const auto& [c, shown] : cases) {
    ScopedLocalZone zone(c.zone);
    // Starts two days before the change, when the wall-clock time still exists.
    const QDateTime start = core::LocalZone::current()->at(c.day.addDays(-2), c.time);
    // Ends a minute short of the sixth occurrence, leaving the day of the change with two days on
    // either side.
    const auto list =
        parse("FREQ=DAILY").occurrenceList(start, start, start.addDays(5).addSecs(-60));
    ASSERT_EQ(list.size(), 5u) << c.zone;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(list[i].date(), c.day.addDays(i - 2)) << c.zone;
      // Index 2 is the day of the change. The days after it must return to the original time, so
      // the shift may not carry over into later occurrences.
      EXPECT_EQ(list[i].time(), i == 2 ? shown : c.time) << c.zone << ' ' << i;
    }
  }
}
