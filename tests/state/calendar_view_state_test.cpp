// The calendar's view state: default and last used modes, the day count and
// its legacy sources, the focused day, and a project calendar's own scope.
#include "state/calendar_view_state.h"
#include "harness.h"
#include "rows.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace state::testing {
namespace {

// Parsing folds three retired names into one: "week", "twoDays" and "day" all give
// CalendarMode::days, so the number of days they stood for has to be recovered elsewhere. The
// match is case-sensitive, so "Feed" gives nothing, just as a missing text does.
TEST(CalendarMode, ParsesRetiredAndCurrentNames) {
  struct Case {
    std::optional<QString> text;
    std::optional<CalendarMode> mode;
  };
  const Case cases[] = {{"month", CalendarMode::month},  {"days", CalendarMode::days},
                        {"feed", CalendarMode::feed},    {"week", CalendarMode::days},
                        {"twoDays", CalendarMode::days}, {"day", CalendarMode::days},
                        {"Feed", std::nullopt},          {std::nullopt, std::nullopt}};
  // The parsed text is added to a failure's message, with "-" standing in for the case without a
  // text.
  for (const Case& c : cases)
    EXPECT_EQ(parseCalendarMode(c.text), c.mode) << c.text.value_or("-").toStdString();
  EXPECT_EQ(labelOf(CalendarMode::feed), "Лента");
}

// The two stored sources disagree on purpose: the last used mode is month and the default is feed.
// Reading feed therefore proves that the default takes precedence when the mode is first built.
TEST(CalendarState, TheDefaultModeWinsWhenTheModeIsBuiltAndFollowsTheSetting) {
  auto store = std::make_shared<platform::MemoryPreferencesStore>();
  store->setString("calendar.mode", "month");
  store->setString("settings.v1", R"({"calendar.defaultMode":"feed"})");
  Harness h(QStringLiteral("u1"), store);
  EXPECT_EQ(h.read(calendarDefaultModeProvider), CalendarMode::feed);
  EXPECT_EQ(h.read(calendarModeProvider), CalendarMode::feed);

  // Choosing a mode changes the current value and also writes its name under "calendar.mode". The
  // feed default still in force does not pull the choice back.
  h.container->notifier(calendarModeProvider).set(CalendarMode::month);
  EXPECT_EQ(h.read(calendarModeProvider), CalendarMode::month);
  EXPECT_EQ(store->getString("calendar.mode"), QStringLiteral("month"));

  // "Last used" removes the setting and leaves the current mode alone.
  h.container->notifier(calendarDefaultModeProvider).set(std::nullopt);
  EXPECT_EQ(h.read(calendarDefaultModeProvider), std::nullopt);
  // Clearing the default erases the key from the settings map rather than storing a null, so a
  // count of 0 is expected.
  EXPECT_EQ(h.read(settingsProvider).count("calendar.defaultMode"), 0u);
  EXPECT_EQ(h.read(calendarModeProvider), CalendarMode::month);

  h.container->notifier(calendarDefaultModeProvider).set(CalendarMode::days);
  EXPECT_EQ(h.read(settingsProvider).at("calendar.defaultMode"), models::Json("days"));
  EXPECT_EQ(h.read(calendarDefaultModeProvider), CalendarMode::days);
}

// The day count is looked for in order: the stored "calendar.days", limited to 1 to 7, then a
// retired mode name, then 7. A retired name counts whether it is the last used mode or the default
// one.
TEST(CalendarState, TheDayCountComesFromItsKeyThenFromRetiredModeNames) {
  struct Case {
    const char* name;
    std::optional<qint64> days;
    std::optional<QString> mode;
    std::optional<QString> defaultMode;
    int expected;
    CalendarMode expectedMode;
  };
  // In "stored count" the 3 beats the 7 that "week" would give. In "count clamped" 12 becomes 7,
  // and the mode stays month because no mode is stored. In "retired default" the last used "feed"
  // carries no count, so "twoDays" in the settings supplies both the 2 and the days mode.
  const Case cases[] = {
      {"stored count", 3, "week", std::nullopt, 3, CalendarMode::days},
      {"count clamped", 12, std::nullopt, std::nullopt, 7, CalendarMode::month},
      {"week", std::nullopt, "week", std::nullopt, 7, CalendarMode::days},
      {"twoDays", std::nullopt, "twoDays", std::nullopt, 2, CalendarMode::days},
      {"day", std::nullopt, "day", std::nullopt, 1, CalendarMode::days},
      {"retired default", std::nullopt, "feed", "twoDays", 2, CalendarMode::days},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, 7, CalendarMode::month},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store and harness for each row keep a value built or saved by one case from reaching
    // the next. The store is filled before anything is read, because the providers take these
    // values when they are built.
    auto store = std::make_shared<platform::MemoryPreferencesStore>();
    if (c.days) store->setInt("calendar.days", *c.days);
    if (c.mode) store->setString("calendar.mode", *c.mode);
    // The default mode has no key of its own. It sits inside the settings JSON, so the row's name
    // is placed into that text.
    if (c.defaultMode) {
      store->setString("settings.v1",
                       QStringLiteral(R"({"calendar.defaultMode":"%1"})").arg(*c.defaultMode));
    }
    Harness h(QStringLiteral("u1"), store);
    EXPECT_EQ(h.read(calendarDaysProvider), c.expected);
    EXPECT_EQ(h.read(calendarModeProvider), c.expectedMode);
  }
  Harness h;
  // The limits hold on writing too, and the limited value is what gets saved: 0 is stored as 1 and
  // 9 as 7.
  h.container->notifier(calendarDaysProvider).set(0);
  EXPECT_EQ(h.read(calendarDaysProvider), 1);
  EXPECT_EQ(h.prefs->getInt("calendar.days"), 1);
  h.container->notifier(calendarDaysProvider).set(9);
  EXPECT_EQ(h.prefs->getInt("calendar.days"), 7);
}

TEST(CalendarState, TheFocusedDayIsTodayAndTheSameDayDoesNotNotify) {
  Harness h;
  // Today comes from the harness clock, converted to local time, so the expectation does not
  // depend on when the tests run.
  const QDate today = h.clock->now().toLocalTime().date();
  EXPECT_EQ(h.read(focusedDayProvider), today);
  int changes = 0;
  auto subscription =
      h.container->listen<QDate>(focusedDayProvider, [&](const QDate&) { ++changes; });
  auto& focused = h.container->notifier(focusedDayProvider);
  // Only the date part is kept. 18:30 today reduces to the day already focused, so the value is
  // unchanged and the listener stays silent; midnight two days later is a different date and
  // notifies once.
  focused.set(QDateTime(today, QTime(18, 30)));
  EXPECT_EQ(changes, 0);
  focused.set(QDateTime(today.addDays(2), QTime(0, 0)));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(h.read(focusedDayProvider), today.addDays(2));
}

// A query as a calendar view defines one, naming no scope: the container
// places it by what it watches.
const auto eventIdsProvider =
    platform::provider<QStringList>("test.eventIds", [](platform::Ref& ref) {
      // Watching ties this query to whichever calendarEventsProvider the reading container
      // resolves, so the same definition can give different ids in the root and in a scope.
      QStringList ids;
      for (const auto& e : ref.watch(calendarEventsProvider)) ids << e->id;
      return ids;
    });

// Both events sit in the same table. The root calendar must leave out the one that has a
// projectId, and the project's scope must show only that one.
TEST(CalendarState, AProjectCalendarHasItsOwnScopeModeAndEvents) {
  Harness h;
  auto project = event("pe", "u2", "c");
  project.projectId = QStringLiteral("p1");
  h.read(calendarsProvider);
  h.repo().events.add(rows({event("mine", "u1", "c"), project}));
  EXPECT_EQ(h.read(calendarEventsProvider).size(), 1u);
  EXPECT_EQ(h.read(calendarEventsProvider)[0]->id, "mine");
  EXPECT_EQ(h.read(calendarModeProvider), CalendarMode::month);  // the calendar tab

  // The child container replaces the scope and also gets its own notifiers for mode, day count and
  // focused day. Without those overrides, setting the mode through the child would change the
  // calendar tab's mode as well.
  platform::ProviderContainer scope(
      *h.container,
      {calendarScopeProvider.overrideWithValue(QStringLiteral("p1")),
       calendarModeProvider.overrideWithNotifier(), calendarDaysProvider.overrideWithNotifier(),
       focusedDayProvider.overrideWithNotifier()});
  ASSERT_EQ(scope.read(calendarEventsProvider).size(), 1u);
  EXPECT_EQ(scope.read(calendarEventsProvider)[0]->id, "pe");
  // The root is read first, so its {"mine"} already exists when the child asks. The child has to
  // build its own result instead of reusing that one.
  EXPECT_EQ(h.read(eventIdsProvider), QStringList{"mine"});
  EXPECT_EQ(scope.read(eventIdsProvider), QStringList{"pe"});
  // The root keeps month in memory although the shared preference now says feed. The stored mode
  // matters when a mode is built, not to one already running.
  scope.notifier(calendarModeProvider).set(CalendarMode::feed);
  EXPECT_EQ(scope.read(calendarModeProvider), CalendarMode::feed);
  EXPECT_EQ(h.read(calendarModeProvider), CalendarMode::month);
  // The last used mode is shared by every calendar of the device.
  EXPECT_EQ(h.prefs->getString("calendar.mode"), QStringLiteral("feed"));
}

}  // namespace
}  // namespace state::testing
