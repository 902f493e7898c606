/*
 * Checks the two-way step between recurrence rule text and the simple repeat choices, and the
 * wording shown for a rule. RepeatChoice::of gives nothing for rules with more detail than a
 * choice holds, while describeRRule still words a number of those, leaving details out. The
 * wording depends on the application language, which the tests share: the Russian ones set no
 * language and need Russian in force, so the English test has to put it back.
 */
#include "core/recurrence/repeat_choice.h"

#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using core::describeRRule;
using core::RepeatChoice;
using core::RepeatKind;

namespace {

// Returns a filled optional even for "", so an empty rule and std::nullopt are tested as separate
// inputs.
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

// Puts back Russian, not the language before it, also when the test returns early. It must be a
// named variable, or it would be undone at once.
struct LanguageGuard {
  explicit LanguageGuard(l10n::AppLanguage language) { l10n::setAppLanguage(language); }
  ~LanguageGuard() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
};

}  // namespace

TEST(RepeatChoice, FromRuleText) {
  EXPECT_EQ(RepeatChoice::of(text("FREQ=WEEKLY;BYDAY=TU,TH")),
            (RepeatChoice{RepeatKind::weekdays, {2, 4}}));
  // The days keep the order of the rule; sorting waits until toRRule.
  EXPECT_EQ(RepeatChoice::of(text("FREQ=WEEKLY;BYDAY=FR,MO")),
            (RepeatChoice{RepeatKind::weekdays, {5, 1}}));
  EXPECT_EQ(RepeatChoice::of(text("FREQ=WEEKLY")), (RepeatChoice{RepeatKind::weekdays, {}}));
  EXPECT_EQ(RepeatChoice::of(text("FREQ=DAILY")), RepeatChoice::daily());
  EXPECT_EQ(RepeatChoice::of(text("RRULE:FREQ=MONTHLY")), RepeatChoice::monthly());
  EXPECT_EQ(RepeatChoice::of(text("FREQ=YEARLY;WKST=MO")), RepeatChoice::yearly());
  for (const char* notSimple :
       {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", "FREQ=DAILY;COUNT=5", "FREQ=DAILY;UNTIL=20250101",
        "FREQ=MONTHLY;BYMONTHDAY=1", "FREQ=YEARLY;BYMONTH=3", "FREQ=MONTHLY;BYDAY=-1FR",
        "FREQ=DAILY;BYDAY=MO", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "FREQ=HOURLY",
        ""}) {
    EXPECT_FALSE(RepeatChoice::of(text(notSimple))) << notSimple;
  }
  EXPECT_FALSE(RepeatChoice::of(std::nullopt));
}

TEST(RepeatChoice, ToRuleText) {
  const QDateTime thursday(QDate(2024, 1, 4), QTime(10, 0), Qt::LocalTime);
  EXPECT_EQ(RepeatChoice::daily().toRRule(thursday), QStringLiteral("FREQ=DAILY"));
  EXPECT_EQ(RepeatChoice::monthly().toRRule(thursday), QStringLiteral("FREQ=MONTHLY"));
  EXPECT_EQ(RepeatChoice::yearly().toRRule(thursday), QStringLiteral("FREQ=YEARLY"));
  // Friday, Monday, Friday comes out as MO,FR: sorted from Monday, with the repeat dropped.
  EXPECT_EQ(RepeatChoice::onWeekdays({5, 1, 5}).toRRule(thursday),
            QStringLiteral("FREQ=WEEKLY;BYDAY=MO,FR"));
  // A weekly rule without days takes the weekday of the start, and 4 January 2024 is a Thursday.
  EXPECT_EQ(RepeatChoice::of(text("FREQ=WEEKLY"))->toRRule(thursday),
            QStringLiteral("FREQ=WEEKLY;BYDAY=TH"));
  // An all-day start at UTC midnight keeps its own date's weekday.
  const QDateTime allDay(QDate(2024, 1, 4), QTime(0, 0), Qt::UTC);
  EXPECT_EQ(RepeatChoice::onWeekdays({}).toRRule(allDay), QStringLiteral("FREQ=WEEKLY;BYDAY=TH"));
}

TEST(DescribeRRule, Russian) {
  // The day list is shown when it holds plain, different weekdays: TH,TU is put in week order and
  // seven days become every day, but MO,MO and 1TU fall back to every week. An interval above 1 is
  // added in brackets; COUNT is not mentioned.
  struct Case {
    std::optional<QString> rule;
    const char* expected;
  } cases[] = {
      {text("FREQ=WEEKLY;BYDAY=TU,TH"), "По дням недели: Вт, Чт"},
      {text("FREQ=WEEKLY;BYDAY=TH,TU"), "По дням недели: Вт, Чт"},
      {text("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO"), "По дням недели: Пн (каждые 2)"},
      {text("FREQ=DAILY;COUNT=4"), "Каждый день"},
      {text("FREQ=MONTHLY;BYDAY=-1FR"), "Каждый месяц"},
      {text("FREQ=DAILY;BYDAY=MO"), "Каждый день"},
      {text("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU"), "Каждый день"},
      {text("FREQ=WEEKLY;BYDAY=MO,MO"), "Каждую неделю"},
      {text("FREQ=WEEKLY;BYDAY=MO,1TU"), "Каждую неделю"},
      {text("FREQ=WEEKLY"), "Каждую неделю"},
      {text("FREQ=YEARLY;INTERVAL=4"), "Каждый год (каждые 4)"},
      {std::nullopt, "Не повторяется"},
      {text(""), "Не повторяется"},
      {text("FREQ=SECONDLY"), "Не повторяется"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeRRule(c.rule), QString::fromUtf8(c.expected)) << c.expected;
  }
}

TEST(DescribeRRule, English) {
  LanguageGuard english(l10n::AppLanguage::en);
  EXPECT_EQ(core::weekdayShortNames(),
            (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_EQ(describeRRule(text("FREQ=WEEKLY;INTERVAL=3")), QStringLiteral("Every week (every 3)"));
  EXPECT_EQ(describeRRule(text("FREQ=WEEKLY;BYDAY=MO,FR")), QStringLiteral("On Mon, Fri"));
  EXPECT_EQ(describeRRule(text("FREQ=DAILY")), QStringLiteral("Every day"));
  EXPECT_EQ(describeRRule(text("FREQ=MONTHLY")), QStringLiteral("Every month"));
  EXPECT_EQ(describeRRule(text("FREQ=YEARLY")), QStringLiteral("Every year"));
  EXPECT_EQ(describeRRule(std::nullopt), QStringLiteral("Does not repeat"));
}

TEST(WeekdayShortNames, RussianMondayFirst) {
  EXPECT_EQ(core::weekdayShortNames(), (QStringList{"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"}));
}
