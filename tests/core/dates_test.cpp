/*
 * Checks how dates, times and durations are worded in Russian and English, and the calendar
 * arithmetic beneath that wording. Inputs are built as local wall-clock times, and a fixed clock
 * stands in for "now" where the wording depends on today. The app language is shared by the whole
 * process, so tests of worded output run in a fixture that puts it back, while the arithmetic
 * tests need no language. Some checks read TZ, because what a clock change does depends on the
 * zone the tests run in.
 */
#include "core/dates.h"

#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace core;
using namespace std::chrono_literals;

namespace {

// "Now" fixed at a local time.
class FixedClock : public platform::Clock {
 public:
  // Kept in UTC, so the code under test has to turn "now" into local time itself before it takes
  // today's date from it.
  explicit FixedClock(const QDateTime& local) : now_(local.toUTC()) {}
  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return 0; }

 private:
  QDateTime now_;
};

// The same fields name different instants in different zones, so expectations built with this hold
// wherever the tests run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class Dates : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops halfway does not leave its language to
  // the next one.
  void TearDown() override { l10n::setAppLanguage(saved_); }
  void inRussian() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
  void inEnglish() { l10n::setAppLanguage(l10n::AppLanguage::en); }

 private:
  // Read while the fixture is constructed, which happens anew for each test and before its body
  // can switch the language.
  l10n::AppLanguage saved_ = l10n::appLanguage();
};

}  // namespace

// Near days go by calendar date, not by elapsed hours: from noon on the 15th, 00:01 on the 16th is
// "Tomorrow" after 12 hours, and 21:30 on the 14th is "Yesterday" after 14. The year appears only
// when it differs from the clock's: 1 May 2026 goes without it, 31 December 2025 carries it.
TEST_F(Dates, FmtDayNamesNearDaysAndDatesOthers) {
  const FixedClock clock(local(2026, 10, 15, 12, 0));
  struct Case {
    QDateTime t;
    const char* ru;
    const char* en;
  };
  const Case cases[] = {
      {local(2026, 10, 15, 23, 59), "Сегодня", "Today"},
      {local(2026, 10, 15, 0, 0), "Сегодня", "Today"},
      {local(2026, 10, 16, 0, 1), "Завтра", "Tomorrow"},
      {local(2026, 10, 14, 21, 30), "Вчера", "Yesterday"},
      {local(2026, 10, 17, 9, 0), "17 октября", "October 17"},
      {local(2026, 5, 1, 9, 0), "1 мая", "May 1"},
      {local(2027, 10, 17, 9, 0), "17 октября 2027", "October 17, 2027"},
      {local(2025, 12, 31, 9, 0), "31 декабря 2025", "December 31, 2025"},
  };
  for (const Case& c : cases) {
    // Switching inside the loop makes each call follow a language change, so words left over from
    // the other language would show.
    inRussian();
    EXPECT_EQ(fmtDay(c.t, clock), QString::fromUtf8(c.ru)) << c.ru;
    inEnglish();
    EXPECT_EQ(fmtDay(c.t, clock), QString::fromUtf8(c.en)) << c.en;
  }
}

TEST_F(Dates, FmtDayCountsFromTheLocalDateOfNow) {
  // 23:30 local is already the next day in UTC east of Greenwich, the previous
  // one west of it: "today" must follow the local date either way.
  const FixedClock lateEvening(local(2026, 10, 15, 23, 30));
  // In Moscow 00:30 on the 15th is 21:30 UTC on the 14th, so a "today" read from the UTC date
  // would call the 15th "Tomorrow".
  const FixedClock earlyMorning(local(2026, 10, 15, 0, 30));
  inRussian();
  EXPECT_EQ(fmtDay(local(2026, 10, 15, 8, 0), lateEvening), "Сегодня");
  EXPECT_EQ(fmtDay(local(2026, 10, 15, 22, 0), earlyMorning), "Сегодня");
  EXPECT_EQ(fmtDay(local(2026, 10, 16, 1, 0), lateEvening), "Завтра");
}

TEST_F(Dates, FmtDateTime) {
  const FixedClock clock(local(2026, 10, 15, 12, 0));
  inRussian();
  EXPECT_EQ(fmtDateTime(local(2026, 10, 15, 9, 5), clock), "Сегодня, 09:05");
  // The third argument drops the time together with its comma; the day is still worded against the
  // clock.
  EXPECT_EQ(fmtDateTime(local(2026, 10, 15, 9, 5), clock, true), "Сегодня");
  EXPECT_EQ(fmtDateTime(local(2026, 10, 20, 18, 30), clock), "20 октября, 18:30");
  inEnglish();
  EXPECT_EQ(fmtDateTime(local(2026, 10, 14, 23, 0), clock), "Yesterday, 23:00");
  EXPECT_EQ(fmtDateTime(local(2027, 1, 2, 7, 0), clock), "January 2, 2027, 07:00");
}

TEST_F(Dates, PatternsOfBothLanguages) {
  const QDateTime t = local(2026, 10, 15, 9, 5);  // a Thursday
  const QDateTime may = local(2026, 5, 4, 9, 5);  // a Monday
  const QDateTime sep = local(2026, 9, 6, 9, 5);  // a Sunday
  inRussian();
  EXPECT_EQ(fmtTime(t), "09:05");
  EXPECT_EQ(fmtLongDate(t), "15 октября 2026");
  EXPECT_EQ(fmtShortDate(t), "15 окт");
  EXPECT_EQ(fmtShortDate(may), "4 мая");
  // September has four letters here but three in fmtShortMonth ("сен"), so neither function can
  // stand in for the other.
  EXPECT_EQ(fmtShortDate(sep), "6 сент");
  // A month without a day takes the nominative and a capital, "Октябрь", where a date has the
  // genitive "октября".
  EXPECT_EQ(fmtMonthYear(t), "Октябрь 2026");
  EXPECT_EQ(fmtMonthYear(may), "Май 2026");
  EXPECT_EQ(fmtWeekdayDayMonth(t), "Четверг, 15 октября");
  EXPECT_EQ(fmtShortWeekday(t), "чт");
  EXPECT_EQ(fmtShortWeekday(sep), "вс");
  inEnglish();
  // English keeps the 24-hour clock as well.
  EXPECT_EQ(fmtTime(local(2026, 10, 15, 21, 40)), "21:40");
  EXPECT_EQ(fmtLongDate(t), "October 15, 2026");
  EXPECT_EQ(fmtShortDate(t), "Oct 15");
  EXPECT_EQ(fmtMonthYear(t), "October 2026");
  EXPECT_EQ(fmtWeekdayDayMonth(may), "Monday, May 4");
  EXPECT_EQ(fmtShortWeekday(t), "Thu");
}

// Months are numbered from 1. May shows which form is meant: "мая", as after a day, not "май".
TEST_F(Dates, FmtShortMonthHasThreeLettersInTheFormAfterADay) {
  const char* const russian[] = {"янв", "фев", "мар", "апр", "мая", "июн",
                                 "июл", "авг", "сен", "окт", "ноя", "дек"};
  const char* const english[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    inRussian();
    EXPECT_EQ(fmtShortMonth(month), russian[month - 1]) << month;
    inEnglish();
    EXPECT_EQ(fmtShortMonth(month), english[month - 1]) << month;
  }
}

TEST_F(Dates, DateFormatIsCachedPerLanguage) {
  inRussian();
  const QString pattern = QStringLiteral("d MMMM");
  const DateFormat ru = dateFormat(pattern);
  EXPECT_EQ(ru.locale().language(), QLocale::Russian);
  EXPECT_TRUE(l10n::detail::dateFormatCache().contains(pattern));
  EXPECT_EQ(dateFormat(pattern).locale(), ru.locale());
  inEnglish();
  // The cache key is the pattern alone, so a formatter surviving the switch would go on producing
  // Russian months. The entry must be gone as soon as the language changes, before the next
  // dateFormat call.
  EXPECT_FALSE(l10n::detail::dateFormatCache().contains(pattern));
  EXPECT_EQ(dateFormat(pattern).locale().language(), QLocale::English);
  // The pattern's order is kept as written, day first, unlike fmtDay, which puts the month first
  // in English.
  EXPECT_EQ(dateFormat(pattern).format(local(2026, 3, 8)), "8 March");
}

TEST_F(Dates, DateFormatPatternLetters) {
  inEnglish();
  // One-digit day, month, minute and second make the zero padding visible, and hour 14 tells H
  // from h.
  const QDateTime t = local(2026, 3, 8, 14, 7, 9);
  EXPECT_EQ(dateFormat("dd.MM.yyyy HH:mm:ss").format(t), "08.03.2026 14:07:09");
  EXPECT_EQ(dateFormat("yy, h a").format(t), "26, 2 PM");
  // Text in apostrophes is copied literally, and a doubled apostrophe inside it yields a single
  // one.
  EXPECT_EQ(dateFormat("EEEE 'at' H 'o''clock'").format(t), "Sunday at 14 o'clock");
  EXPECT_EQ(dateFormat("").format(t), "");
}

TEST_F(Dates, FmtDuration) {
  struct Case {
    std::chrono::milliseconds d;
    const char* ru;
    const char* en;
  };
  // Seconds are cut off, not rounded: 119 s is 1 min. A zero part is left out unless both are
  // zero, and hours do not roll over into days, so 25 h stays 25 h.
  const Case cases[] = {
      {45min, "45 мин", "45 min"},
      {2h, "2 ч", "2 h"},
      {90min, "1 ч 30 мин", "1 h 30 min"},
      {59s, "0 мин", "0 min"},
      {0ms, "0 мин", "0 min"},
      {25h + 1min, "25 ч 1 мин", "25 h 1 min"},
      {119s, "1 мин", "1 min"},
  };
  for (const Case& c : cases) {
    inRussian();
    EXPECT_EQ(fmtDuration(c.d), QString::fromUtf8(c.ru));
    inEnglish();
    EXPECT_EQ(fmtDuration(c.d), QString::fromUtf8(c.en));
  }
}

TEST(DateText, Capitalize) {
  EXPECT_EQ(capitalize(""), "");
  EXPECT_EQ(capitalize("октябрь 2026"), "Октябрь 2026");
  EXPECT_EQ(capitalize("Already"), "Already");
  // "ё" lies outside the contiguous а-я range of Unicode, so a fixed offset between small and
  // capital letters would miss it.
  EXPECT_EQ(capitalize("ё"), "Ё");
}

TEST(DateArithmetic, DaysBetweenCountsCalendarDays) {
  // Two minutes apart, yet one day, because midnight lies between; swapping the arguments flips
  // the sign.
  EXPECT_EQ(daysBetween(local(2026, 10, 15, 23, 59), local(2026, 10, 16, 0, 1)), 1);
  EXPECT_EQ(daysBetween(local(2026, 10, 16, 0, 1), local(2026, 10, 15, 23, 59)), -1);
  EXPECT_EQ(daysBetween(local(2026, 10, 15, 0, 0), local(2026, 10, 15, 23, 59)), 0);
  // Across the spring and autumn clock changes of Europe and North America.
  EXPECT_EQ(daysBetween(local(2026, 3, 28, 12), local(2026, 3, 30, 0)), 2);
  EXPECT_EQ(daysBetween(local(2026, 3, 7, 23), local(2026, 3, 9, 0)), 2);
  // Where clocks go back on 25 October this spans 72 h 59 min. Dividing by 24 hours would give 3.
  EXPECT_EQ(daysBetween(local(2026, 10, 24, 0), local(2026, 10, 26, 23, 59)), 2);
  EXPECT_EQ(daysBetween(local(2026, 1, 1), local(2027, 1, 1)), 365);
  EXPECT_TRUE(isSameDay(local(2026, 10, 15, 0, 0), local(2026, 10, 15, 23, 59)));
  EXPECT_FALSE(isSameDay(local(2026, 10, 15), local(2025, 10, 15)));
}

TEST(DateArithmetic, AddDaysKeepsTheHourAndMinute) {
  // The seconds are dropped: 10:30:45 becomes 10:30:00 on the next day.
  EXPECT_EQ(addDays(local(2026, 1, 31, 10, 30, 45), 1), local(2026, 2, 1, 10, 30));
  EXPECT_EQ(addDays(local(2026, 3, 1, 8, 15), -1), local(2026, 2, 28, 8, 15));
  EXPECT_EQ(addDays(local(2026, 12, 31, 23, 59), 1), local(2027, 1, 1, 23, 59));
  EXPECT_EQ(addDays(local(2026, 10, 15, 9, 0), 0), local(2026, 10, 15, 9, 0));
  // Across a clock change the wall-clock time stays, not the 24-hour span.
  EXPECT_EQ(addDays(local(2026, 3, 28, 12, 0), 1), local(2026, 3, 29, 12, 0));
  // Where clocks go back on 25 October, adding 48 hours would read 11:00.
  EXPECT_EQ(addDays(local(2026, 10, 24, 12, 0), 2).time(), QTime(12, 0));
}

TEST(DateArithmetic, AddDaysIntoASkippedHourGivesAValidTime) {
  // 02:30 on the day the clocks spring forward does not exist in the zones
  // with daylight saving; the result must still be a time on that day.
  for (QDate day(2026, 1, 1); day < QDate(2027, 1, 1); day = day.addDays(1)) {
    const QDateTime early = addDays(local(day.year(), day.month(), day.day(), 2, 30), 1);
    const std::string where = day.toString(Qt::ISODate).toStdString();
    // A day whose own 02:30 is invalid offers no starting time to add to.
    if (!local(day.year(), day.month(), day.day(), 2, 30).isValid()) continue;
    ASSERT_TRUE(early.isValid()) << where;
    ASSERT_EQ(early.date(), day.addDays(1)) << where;
    ASSERT_TRUE(early.time() == QTime(2, 30) || early.time() == QTime(3, 30)) << where;
    ASSERT_EQ(atLocal(day, QTime(12, 0)), local(day.year(), day.month(), day.day(), 12, 0));
  }
  const QDateTime spring = addDays(local(2026, 3, 28, 2, 30), 1);  // Europe: 29 March
  ASSERT_TRUE(spring.isValid());
  EXPECT_EQ(spring.date(), QDate(2026, 3, 29));
  const QByteArray zone = qgetenv("TZ");
  const QTime expected = zone == "Europe/Berlin" ? QTime(3, 30) : QTime(2, 30);
  // The exact time is checked only for these two zones: Berlin skips 02:00 to 03:00 that night, so
  // 02:30 becomes 03:30, while Moscow keeps 02:30.
  if (zone == "Europe/Berlin" || zone == "Europe/Moscow") {
    EXPECT_EQ(spring.time(), expected);
  }
}

TEST(DateArithmetic, StartOfWeekMonthAndDay) {
  EXPECT_EQ(startOfWeek(local(2026, 10, 18, 15, 0)), local(2026, 10, 12));  // Sunday
  EXPECT_EQ(startOfWeek(local(2026, 10, 12, 15, 0)), local(2026, 10, 12));  // Monday
  // 1 January 2026 is a Thursday, so its week starts on a Monday of the previous year.
  EXPECT_EQ(startOfWeek(local(2026, 1, 1)), local(2025, 12, 29));
  EXPECT_EQ(startOfMonth(local(2026, 10, 18, 15, 0)), local(2026, 10, 1));
  EXPECT_EQ(dateOnly(local(2026, 10, 18, 15, 42, 7)), local(2026, 10, 18));
}

TEST(DateArithmetic, MidnightsStayMidnightsAcrossClockChanges) {
  // Every day of two years, in whatever zone TZ names: Monday's midnight, the
  // month's first midnight and the day's midnight are built from the date.
  // Asia/Jerusalem changes its clocks on a Friday, so a week start counted
  // back in 24-hour spans would land on 23:00 there.
  // A zone the system does not know would quietly run as UTC and prove nothing.
  const QByteArray zone = qgetenv("TZ");
  if (!zone.isEmpty() && zone != "Europe/Moscow" && zone != "UTC") {
    // January and July fall on opposite sides of daylight saving in either hemisphere, so equal
    // offsets mean the zone was not applied.
    EXPECT_NE(local(2026, 1, 15).offsetFromUtc(), local(2026, 7, 15).offsetFromUtc())
        << zone.toStdString() << " should change its clocks";
  }
  for (QDate day(2026, 1, 1); day < QDate(2028, 1, 1); day = day.addDays(1)) {
    const QDateTime noon(day, QTime(12, 0), Qt::LocalTime);
    const QDateTime week = startOfWeek(noon);
    ASSERT_EQ(week.time(), QTime(0, 0)) << day.toString(Qt::ISODate).toStdString();
    ASSERT_EQ(week.date().dayOfWeek(), 1) << day.toString(Qt::ISODate).toStdString();
    ASSERT_EQ(week.date().daysTo(day), day.dayOfWeek() - 1);
    ASSERT_EQ(startOfMonth(noon).date(), QDate(day.year(), day.month(), 1));
    ASSERT_EQ(startOfMonth(noon).time(), QTime(0, 0));
    ASSERT_EQ(dateOnly(noon).time(), QTime(0, 0));
    // The half day up to noon, and an hour gained or lost on the way, must not alter the count: a
    // Friday gives 4.
    ASSERT_EQ(daysBetween(week, noon), day.dayOfWeek() - 1);
  }
}
