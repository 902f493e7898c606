// The calendar screen and the project calendar over the demo data: the
// day-count choice, the mode control by window width, the sync mark, who
// gets the new-event button and where a new event starts, and a project
// calendar's own state. Pictures of the three modes go to review/*.png.
#include "features/calendar/calendar_screen.h"
#include "features/calendar/project_calendar.h"

#include "calendar_screen_harness.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "features/calendar/feed/feed_view.h"
#include "features/calendar/month/month_view.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "painted_text_check.h"
#include "support/printers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace features::calendar::calendar_screen_test {
namespace {

using detail::DayCell;
using detail::MonthGrid;
using state::CalendarMode;
using testing::CalendarWindow;
using testing::harnessToday;
using testing::local;

// Used both in the membership row and as the id of the project calendar that is opened, so that
// the role under test belongs to the project shown.
const QString homeProject = QStringLiteral("p-home");

// Takes the first project out of the provider's current value. The window's constructor already
// follows the projects table and settles, so the rows are there to read. An empty table gives an
// empty string, which a caller must check before it relies on the id.
QString demoProjectId(CalendarWindow& w) {
  const auto projects = w.container().read(state::projectsProvider).valueOrEmpty();
  return projects.empty() ? QString() : projects.front()->id;
}

// Each case gets a window of its own with mode and count set before the screen is built, then
// makes its choice by whichever control the width offers. The outcome is checked in the providers,
// the body and the preferences alike.
TEST(CalendarScreen, TheDayCountChoiceInTheOrderOfItsSteps) {
  const QDate today = testing::harnessToday();
  // Differs from today in both month and day (10 March gives 13 May), so a focus that was kept
  // can't be mistaken for one that went back to today.
  const QDate elsewhere = today.addMonths(2).addDays(3);
  struct Case {
    const char* name;
    CalendarMode mode;
    int days;
    QSize window;  // compact: the menu's round counts; wider: the count button
    int chosen;
    QDate expectedFocus;
  };
  // Only the choice of 1 from the month view moves the focus to today. In a one-day grid the same
  // choice keeps the day, as do the larger counts.
  const Case cases[] = {
      {"1 from the month view: today's one-day grid", CalendarMode::month, 7, {500, 700}, 1, today},
      {"1 in a one-day grid keeps the day", CalendarMode::days, 1, {900, 700}, 1, elsewhere},
      {"3 from the feed keeps the day", CalendarMode::feed, 7, {500, 700}, 3, elsewhere},
      {"7 from a one-day grid keeps the day", CalendarMode::days, 1, {900, 700}, 7, elsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarWindow w(c.window);
    w.container().notifier(state::calendarModeProvider).set(c.mode);
    w.container().notifier(state::calendarDaysProvider).set(c.days);
    auto* screen = w.show(new CalendarScreen(w.container(), false));
    // The focus moves once the screen is up, and focus() settles, so the choice below starts from
    // a day other than today.
    w.focus(elsewhere);
    // The 500 px cases take the round buttons of the mode menu, the 900 px cases the menu of the
    // count button. Both lists start at one day, so a count of 7 is at index 6.
    if (c.window.width() < 600) {
      ASSERT_NE(screen->modeMenuButton(), nullptr);
      ASSERT_EQ(screen->dayCountChoices().size(), 7u);
      screen->dayCountChoices()[c.chosen - 1]->click();
    } else {
      ASSERT_NE(screen->dayCountMenu(), nullptr);
      screen->dayCountMenu()->actions()[c.chosen - 1]->trigger();
    }
    w.settle();
    EXPECT_EQ(w.container().read(state::calendarModeProvider), CalendarMode::days);
    EXPECT_EQ(w.container().read(state::calendarDaysProvider), c.chosen);
    EXPECT_EQ(w.focused(), c.expectedFocus);
    ASSERT_NE(screen->body(), nullptr);
    EXPECT_EQ(screen->body()->objectName(), "timeGrid");
    EXPECT_EQ(testing::gridDays(screen->body()), c.chosen);
    // The choice must reach the stored preferences as well as the live providers: a project
    // calendar built later starts from the stored values.
    EXPECT_EQ(w.h.prefs->getInt("calendar.days"), c.chosen);
    EXPECT_EQ(w.h.prefs->getString("calendar.mode"), QStringLiteral("days"));
  }
}

// Walks from month to feed to days by the segments, which stand in the order month, days, feed,
// and settles after each click because the body is looked up again afterwards.
TEST(CalendarScreen, TheBodyFollowsTheModeAndANewCountBuildsAFreshGrid) {
  CalendarWindow w;
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  EXPECT_NE(qobject_cast<MonthView*>(screen->body()), nullptr);
  ASSERT_EQ(screen->modeSegments().size(), 3u);
  EXPECT_EQ(screen->dayCountButton(), nullptr);  // only in the days mode
  screen->modeSegments()[2]->click();
  w.settle();
  EXPECT_NE(qobject_cast<FeedView*>(screen->body()), nullptr);
  screen->modeSegments()[1]->click();
  w.settle();
  // A QPointer turns null when its widget is destroyed. That is how the check after the new count
  // tells a freshly built grid from the old one changed in place.
  QPointer<QWidget> grid = screen->body();
  EXPECT_EQ(grid->objectName(), "timeGrid");
  ASSERT_NE(screen->dayCountButton(), nullptr);
  EXPECT_EQ(screen->dayCountButton()->text(), l10n::plural(7));
  const auto actions = screen->dayCountMenu()->actions();
  ASSERT_EQ(actions.size(), 7);
  EXPECT_EQ(actions[6]->text(), "7 дней (неделя)");
  EXPECT_EQ(actions[1]->text(), "2 дня");
  // The count starts at 7, so the last of the seven actions carries the mark.
  EXPECT_TRUE(actions[6]->isChecked());
  // Index 3 is the fourth action, four days.
  actions[3]->trigger();
  w.settle();
  EXPECT_TRUE(grid.isNull());
  EXPECT_EQ(testing::gridDays(screen->body()), 4);
  EXPECT_EQ(screen->dayCountButton()->text(), "4 дня");
}

// The switch is made anew for each mode; the keyboard that picked one goes
// on from the segment now chosen, not from nowhere (or the undo message).
TEST(CalendarScreen, TheKeyboardStaysOnTheModeSwitch) {
  CalendarWindow w;
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  // A widget reports keyboard focus only while its window is the active one, so without this the
  // focus checks below would fail whatever the switch does.
  QApplication::setActiveWindow(w.h.window.get());
  // The window opens in the month mode, index 0. Going 2, 1, 0 makes each pick a real change of
  // mode; starting with 0 would pick the mode already shown.
  for (const int pick : {2, 1, 0}) {
    SCOPED_TRACE(pick);
    ASSERT_EQ(screen->modeSegments().size(), 3u);
    QToolButton* segment = screen->modeSegments()[static_cast<std::size_t>(pick)];
    segment->setFocus(Qt::TabFocusReason);
    w.settle();
    ASSERT_TRUE(segment->hasFocus());
    QTest::keyClick(segment, Qt::Key_Space);
    w.settle();
    ASSERT_EQ(screen->modeSegments().size(), 3u);
    // Fetched again by index, because the pointer from before the key press belongs to the switch
    // that the change of mode replaced.
    QToolButton* chosen = screen->modeSegments()[static_cast<std::size_t>(pick)];
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_TRUE(chosen->hasFocus());
  }
  // On the day count, the keyboard stays there as the count changes.
  screen->modeSegments()[1]->click();
  // The loop ended in the month mode, where there is no count button, so the days mode has to be
  // built before the button is asked for.
  w.settle();
  ASSERT_NE(screen->dayCountButton(), nullptr);
  screen->dayCountButton()->setFocus(Qt::TabFocusReason);
  w.settle();
  // Index 2 is three days, a change from the initial seven. The action is triggered directly, so
  // the menu never opens and takes the focus itself.
  screen->dayCountMenu()->actions()[2]->trigger();
  w.settle();
  ASSERT_NE(screen->dayCountButton(), nullptr);
  EXPECT_TRUE(screen->dayCountButton()->hasFocus());
}

// 1199 and 1200 lie on either side of the width at which labels appear; 500 stands for the compact
// bar, where one menu replaces the segments.
TEST(CalendarScreen, SegmentLabelsFrom1200AndOneMenuOnCompactWindows) {
  struct Case {
    int width;
    bool menu;
    bool labels;
  };
  for (const Case c : {Case{500, true, false}, Case{1199, false, false}, Case{1200, false, true}}) {
    SCOPED_TRACE(c.width);
    CalendarWindow w({c.width, 700});
    auto* screen = w.show(new CalendarScreen(w.container(), false));
    EXPECT_EQ(screen->modeMenuButton() != nullptr, c.menu);
    if (c.menu) {
      EXPECT_TRUE(screen->modeSegments().empty());
      EXPECT_EQ(screen->modeMenuButton()->accessibleName(), "Вид календаря");
      QMenu* menu = screen->modeMenu();
      // The four entries are month, days, the row of counts and feed. The counts are therefore
      // index 2, which the loop over the unmarked modes leaves out.
      const auto entries = menu->actions();
      // The three modes are rows of the menu alike (so they line up), the
      // counts a row of their own under "Дни"; the current mode is marked.
      ASSERT_EQ(entries.size(), 4);
      EXPECT_EQ(entries[0]->text(), "Месяц");
      EXPECT_EQ(entries[1]->text(), "Дни");
      EXPECT_EQ(entries[3]->text(), "Лента");
      EXPECT_TRUE(entries[0]->isChecked());
      EXPECT_TRUE(entries[0]->font().bold());
      for (int i : {1, 3}) {
        EXPECT_FALSE(entries[i]->isChecked());
        EXPECT_FALSE(entries[i]->font().bold());
      }
      // The row "Дни" does nothing when it is clicked: the menu stays.
      menu->popup(screen->modeMenuButton()->mapToGlobal(QPoint(0, 0)));
      w.settle();
      ASSERT_TRUE(menu->isVisible());
      // A real click at the middle of the row, not trigger(), since what matters is how the menu
      // handles the mouse: it must stay open and leave the mode alone. The menu was opened with
      // popup(), which returns at once and lets the test go on.
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entries[1]).center());
      w.settle();
      EXPECT_TRUE(menu->isVisible());
      EXPECT_EQ(w.container().read(state::calendarModeProvider), CalendarMode::month);
      menu->close();
      ASSERT_EQ(screen->dayCountChoices().size(), 7u);
      EXPECT_EQ(screen->dayCountChoices()[0]->accessibleName(), "1 день");
      EXPECT_EQ(screen->dayCountChoices()[4]->accessibleName(), "5 дней");
      // Outside the days mode no count is marked.
      for (QAbstractButton* b : screen->dayCountChoices())
        EXPECT_FALSE(b->property("chosen").toBool());
      entries[3]->trigger();
      w.settle();
      EXPECT_EQ(w.container().read(state::calendarModeProvider), CalendarMode::feed);
      // The remaining checks are about segments, which the compact bar doesn't have.
      continue;
    }
    ASSERT_EQ(screen->modeSegments().size(), 3u);
    for (QToolButton* segment : screen->modeSegments()) {
      // Without labels the segments show no text, so the tooltip is required at both widths to say
      // what each one does.
      EXPECT_EQ(segment->text().isEmpty(), !c.labels);
      EXPECT_FALSE(segment->toolTip().isEmpty());
    }
    if (c.labels) {
      EXPECT_EQ(screen->modeSegments()[0]->text(), "Месяц");
    }
  }
  // Growing past 1200 brings the labels.
  CalendarWindow w({1000, 700});
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  EXPECT_TRUE(screen->modeSegments()[0]->text().isEmpty());
  w.resize({1300, 700});
  // show() gives the screen a fixed geometry in the window and no layout ties the two together, so
  // the screen has to be resized by hand after the window.
  screen->resize(w.h.window->size());
  w.settle();
  EXPECT_EQ(screen->modeSegments()[0]->text(), "Месяц");
}

// The accounts provider is overridden with ready rows, so the mark depends on nothing but the
// accounts listed here. The project calendar is then opened in the same window with the same
// accounts, to show that it has neither button nor mark.
TEST(CalendarScreen, AFailedAccountMarksTheSyncButtonAndAProjectHasNone) {
  using Accounts = platform::AsyncValue<data::TableRows<models::CalendarAccount>>;
  models::CalendarAccount fine;
  fine.id = "a1";
  fine.provider = "yandex";
  // A copy of the good account that differs in its id and its error. The good one is listed in
  // both runs, so the second run also shows that one failure among several accounts is enough for
  // the mark.
  models::CalendarAccount failed = fine;
  failed.id = "a2";
  failed.lastError = "401 Unauthorized";
  for (bool withFailure : {false, true}) {
    data::Rows<models::CalendarAccount> accounts;
    accounts.push_back(std::make_shared<const models::CalendarAccount>(fine));
    if (withFailure) accounts.push_back(std::make_shared<const models::CalendarAccount>(failed));
    CalendarWindow w({900, 700},
                     {state::accountsProvider.overrideWithValue(Accounts::data(accounts))});
    auto* screen = w.show(new CalendarScreen(w.container(), false));
    ASSERT_NE(screen->syncButton(), nullptr);
    EXPECT_EQ(screen->syncButton()->accessibleName(), "Календари и синхронизация");
    EXPECT_EQ(screen->syncBadgeShown(), withFailure);
    EXPECT_EQ(screen->bar()->height(), 56);

    auto* project = w.show(new ProjectCalendar(w.container(), demoProjectId(w)));
    EXPECT_EQ(project->screen()->syncButton(), nullptr);
    EXPECT_FALSE(project->screen()->syncBadgeShown());
    // A project's bar is lower than that of the calendar tab, 48 against 56.
    EXPECT_EQ(project->screen()->bar()->height(), 48);
    // Deleting a child widget also takes it out of its parent, so the window won't delete it a
    // second time when it goes.
    delete project;
  }
}

TEST(CalendarScreen, AViewerGetsNoNewEventButton) {
  using Members = platform::AsyncValue<data::TableRows<models::ProjectMember>>;
  struct Case {
    std::optional<models::ProjectRole> role;  // nothing: the personal calendar
    bool button;
  };
  const Case cases[] = {{std::nullopt, true},
                        {models::ProjectRole::owner, true},
                        {models::ProjectRole::editor, true},
                        {models::ProjectRole::viewer, false}};
  for (const Case& c : cases) {
    // -1 in the trace stands for the personal calendar, which has no role.
    SCOPED_TRACE(c.role ? static_cast<int>(*c.role) : -1);
    // Stays empty for the personal calendar, where the button is expected even though no
    // membership grants it.
    data::Rows<models::ProjectMember> members;
    if (c.role) {
      members.push_back(std::make_shared<const models::ProjectMember>(
          models::ProjectMember{homeProject, data::demoUserId, *c.role}));
    }
    CalendarWindow w({900, 700},
                     {state::membersProvider.overrideWithValue(Members::data(members))});
    // Both kinds of calendar are held as a plain QWidget so that one call can show them. The casts
    // back below test the same c.role, which keeps each cast matched to the type that was created.
    QWidget* shown = c.role ? static_cast<QWidget*>(new ProjectCalendar(w.container(), homeProject))
                            : new CalendarScreen(w.container(), false);
    w.show(shown);
    auto* screen = c.role ? static_cast<ProjectCalendar*>(shown)->screen()
                          : static_cast<CalendarScreen*>(shown);
    // isVisible() is true only when the parents are visible too, so this has to come after show().
    EXPECT_EQ(screen->newEventButton()->isVisible(), c.button);
    if (c.button) {
      EXPECT_EQ(screen->newEventButton()->accessibleName(), "Новое событие");
    }
  }
}

// At the largest scales on a short window (the calendar of a 1600×1000
// window at twice the size) the month keeps every day number whole and the
// new-event button covers no day: it floats over the agenda where that has
// its room, else it is in the bar. A month of seven rows (March 2026) and
// one of six; a taller window keeps the floating button.
TEST(CalendarScreen, TheNewEventButtonCoversNoDayOfTheMonth) {
  // The metrics apply to the whole application. The former ones are kept here and put back at the
  // end, or later tests would be laid out at this scale.
  const widgets::Metrics before = widgets::Metrics::application();
  widgets::Metrics::setApplication(widgets::Metrics(1.4, 1.6));
  struct Case {
    QSize size;
    QDate focus;
    bool inBar;
  };
  // The first two cases change only the month at the short height. The third repeats the first
  // month at 900 px, so the height alone decides between bar and floating button.
  const Case cases[] = {{{800, 387}, harnessToday(), true},
                        {{800, 387}, QDate(2026, 6, 10), true},
                        {{800, 900}, harnessToday(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.height());
    SCOPED_TRACE(c.focus.toString(Qt::ISODate).toStdString());
    CalendarWindow w(c.size);
    // Set before the screen is built, so the month view opens on the wanted month and no change of
    // page is involved.
    w.container().notifier(state::focusedDayProvider).set(c.focus);
    auto* screen = w.show(new CalendarScreen(w.container(), false));
    auto* month = qobject_cast<MonthView*>(screen->body());
    ASSERT_NE(month, nullptr);
    MonthGrid* grid = month->currentGrid();
    ASSERT_NE(grid, nullptr);
    QPushButton* fab = screen->newEventButton();
    EXPECT_EQ(fab->isVisible(), !c.inBar);
    EXPECT_EQ(screen->barNewEventButton()->isVisible(), c.inBar);
    // Button and cells are both brought into the screen's coordinates before they are compared.
    // With the button in the bar the rectangle is null and intersects nothing, so in those cases
    // the two visibility checks above carry the result.
    const QRect button =
        fab->isVisible() ? QRect(fab->mapTo(screen, QPoint(0, 0)), fab->size()) : QRect();
    for (const DayCell& cell : grid->cells()) {
      const QRect shown(grid->mapTo(screen, cell.geometry().topLeft()), cell.size());
      EXPECT_FALSE(shown.intersects(button)) << cell.day().toString(Qt::ISODate).toStdString();
    }
    // Counts the painted texts that parse as whole numbers and skips the others. Requiring as many
    // numbers as cells also catches a day whose number wasn't painted at all, which the check for
    // clipping alone would miss.
    int numbers = 0;
    for (const auto& text : testing_layout::drawnTexts(grid, widgets::iconFontFamily())) {
      bool digits = false;
      text.text.toInt(&digits);
      if (!digits) continue;
      ++numbers;
      EXPECT_FALSE(text.clipped) << text.text.toStdString();
    }
    EXPECT_EQ(numbers, static_cast<int>(grid->cells().size()));
  }
  widgets::Metrics::setApplication(before);
}

// First the rule by itself, as a static function of the focused day and the present time, then
// once through the button to show that the editor receives the same start.
TEST(CalendarScreen, WhereANewEventStarts) {
  const QDate day(2026, 3, 10);
  struct Case {
    const char* name;
    QDate focused;
    QDateTime now;
    QDateTime start;
  };
  // The time of day counts only when the focused day is today: 10:15 and 10:00 both give 11:00,
  // and 23:30 rolls over to 00:00 of the next date. For other days, earlier or later, the time is
  // ignored and the start is 09:00.
  const Case cases[] = {
      {"today: the next whole hour", day, local(day, 10, 15), local(day, 11)},
      {"today on the hour: the next one", day, local(day, 10), local(day, 11)},
      {"23:30: midnight of the next day", day, local(day, 23, 30), local(day.addDays(1), 0)},
      {"another day: 09:00", day.addDays(2), local(day, 10, 15), local(day.addDays(2), 9)},
      {"a past day: 09:00", day.addDays(-1), local(day, 23, 30), local(day.addDays(-1), 9)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CalendarScreen::newEventStart(c.focused, c.now), c.start) << c.name;
  }

  // The button at 23:30 with today focused.
  CalendarWindow w;
  const QDate today = testing::harnessToday();
  // Moves the virtual clock forward from 09:00 UTC to 23:30 local time; in a UTC zone that is 14
  // hours 30 minutes. It is done before the click, as the start is derived from the time at that
  // moment.
  w.h.advance(w.h.clock->now().msecsTo(local(today, 23, 30)));
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  w.focus(today);
  QTest::mouseClick(screen->newEventButton(), Qt::LeftButton);
  EventEditor* editor = nullptr;
  // The editor may not be there as soon as the click returns, so the loop is pumped until one
  // exists and is visible. The lambda sets the outer pointer, which the checks below go on to use.
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    editor = w.h.window->findChild<EventEditor*>();
    return editor && editor->isVisible();
  }));
  EXPECT_TRUE(editor->isNew());
  EXPECT_EQ(editor->start(), local(today.addDays(1), 0));
}

TEST(CalendarScreen, TheTitleShowsTheFocusedMonthAndTodayComesBack) {
  CalendarWindow w;
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  EXPECT_EQ(screen->titleButton()->text(), "Март 2026");
  // Changes the focus from outside the screen, so the title has to follow the provider and not
  // just the screen's own buttons.
  w.focus(QDate(2026, 7, 4));
  EXPECT_EQ(screen->titleButton()->text(), "Июль 2026");
  EXPECT_EQ(screen->todayButton()->accessibleName(), "Сегодня");
  screen->todayButton()->click();
  w.settle();
  // The button must move the focused day itself; a title that merely read March again would not
  // prove that.
  EXPECT_EQ(w.focused(), testing::harnessToday());
}

TEST(CalendarScreen, TheFeedsTitleFollowsTheWheelAndTodayAlwaysComesBack) {
  CalendarWindow w;
  const QDate today = testing::harnessToday();
  w.container().notifier(state::calendarModeProvider).set(CalendarMode::feed);
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  auto* feed = qobject_cast<FeedView*>(screen->body());
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->topDay(), today);
  // Sends the given number of wheel notches straight to the feed, -120 being one notch downwards,
  // and settles once after the last so that the title can catch up.
  const auto wheel = [&](int notches) {
    for (int i = 0; i < notches; ++i) {
      QWheelEvent event(QPointF(50, 50), feed->mapToGlobal(QPointF(50, 50)), QPoint(),
                        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(feed, &event);
    }
    w.settle();
  };
  // Wheeled on into April: the title says so.
  for (int guard = 0; feed->topDay().month() == 3 && guard < 500; ++guard) wheel(1);
  // The loop before this gives up after 500 notches, so a feed that doesn't scroll ends in a
  // failure here and not in an endless test.
  ASSERT_EQ(feed->topDay().month(), 4);
  EXPECT_EQ(screen->titleButton()->text(), "Апрель 2026");
  screen->todayButton()->click();
  w.settle();
  EXPECT_EQ(feed->topDay(), today);
  EXPECT_EQ(screen->titleButton()->text(), "Март 2026");

  // A few days on, still in March: the focus stays today, and "Сегодня"
  // brings today back into view all the same.
  for (int guard = 0; feed->topDay() == today && guard < 50; ++guard) wheel(1);
  // These three conditions set up the case: the top day has moved, the month has not, and the
  // focus is still today. Pressing the button then changes no focused day, so the feed can't
  // depend on such a change to scroll back.
  ASSERT_GT(feed->topDay(), today);
  ASSERT_EQ(feed->topDay().month(), 3);
  ASSERT_EQ(w.focused(), today);
  screen->todayButton()->click();
  w.settle();
  EXPECT_EQ(feed->topDay(), today);
  // An offset of 0 means the feed is back at its exact starting position, not just somewhere
  // within today.
  EXPECT_EQ(feed->offset(), 0);
  EXPECT_TRUE(testing_layout::layoutSound(screen));
}

TEST(CalendarScreen, TheTitlePicksADateWithoutTime) {
  struct Asked {
    QDateTime initial;
    QString title;
    bool withTime = true;
  };
  // Both are shared because the provider keeps its own copy of the lambda. The pointers let the
  // test read the recorded calls and change the answer between clicks without replacing the
  // override.
  auto asked = std::make_shared<std::vector<Asked>>();
  auto answer = std::make_shared<std::optional<widgets::WheelPick>>();
  EventWheel wheel = [asked, answer](
                         QWidget*, QDateTime initial, QString title,
                         bool withTime) -> QCoro::Task<std::optional<widgets::WheelPick>> {
    asked->push_back({initial, title, withTime});
    // Reads the answer at the time of the call, so each case gets the value set just before its
    // click.
    co_return *answer;
  };
  CalendarWindow w({900, 700}, {eventWheelProvider.overrideWithValue(wheel)});
  auto* screen = w.show(new CalendarScreen(w.container(), false));
  const QDate start = w.focused();
  struct Case {
    const char* name;
    std::optional<widgets::WheelPick> pick;
    QDate focused;
  };
  // The order matters: cancelling and clearing both have to leave the starting day, which can only
  // be expected while no pick has moved it. The real pick therefore comes last.
  const Case cases[] = {
      {"cancelled", std::nullopt, start},
      {"cleared", widgets::kClearedPick, start},
      {"picked", widgets::WheelPick{local(QDate(2026, 9, 14), 0)}, QDate(2026, 9, 14)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *answer = c.pick;
    screen->titleButton()->click();
    w.settle();
    EXPECT_EQ(w.focused(), c.focused);
  }
  ASSERT_EQ(asked->size(), 3u);
  EXPECT_EQ(asked->front().title, "Перейти к дате");
  EXPECT_FALSE(asked->front().withTime);
  // The wheel opens on the focused day at 00:00 local time, as a date without a time.
  EXPECT_EQ(asked->front().initial, local(start, 0));
}

TEST(ProjectCalendar, ItsOwnModeAndDaySharedStoredStateAndOnlyItsEvents) {
  CalendarWindow w;
  const QString project = demoProjectId(w);
  ASSERT_FALSE(project.isEmpty());
  // Ten days on, so a day set in the project can be told from the tab's focus, which stays on
  // today.
  const QDate day = testing::harnessToday().addDays(10);
  // Two events on the same day, one without a project and one within it, so only the project can
  // decide which of them a calendar lists.
  w.addEvent("Личное", local(day, 10), local(day, 11));
  w.addEvent("Проектное", local(day, 12), local(day, 13), project);

  auto* tab = w.show(new CalendarScreen(w.container(), false));
  auto* calendar = w.show(new ProjectCalendar(w.container(), project));
  platform::ProviderContainer& scope = calendar->scope();
  // The widgets inside must find the project's container and not the window's, otherwise its mode
  // and day would be shared with the tab.
  EXPECT_EQ(platform::containerFor(calendar->screen()), &scope);

  // Its own focused day and mode.
  scope.notifier(state::focusedDayProvider).set(day);
  scope.notifier(state::calendarModeProvider).set(CalendarMode::feed);
  w.settle();
  // Both values were changed in the project's scope only; the window's container, and with it the
  // tab, must still be in the month mode on today.
  EXPECT_EQ(w.focused(), testing::harnessToday());
  EXPECT_EQ(w.container().read(state::calendarModeProvider), CalendarMode::month);
  EXPECT_NE(qobject_cast<MonthView*>(tab->body()), nullptr);
  EXPECT_NE(qobject_cast<FeedView*>(calendar->screen()->body()), nullptr);
  // The stored mode and count are the tab's too.
  calendar->screen()->setDays(3);
  w.settle();
  EXPECT_EQ(w.h.prefs->getString("calendar.mode"), QStringLiteral("days"));
  EXPECT_EQ(w.h.prefs->getInt("calendar.days"), 3);
  EXPECT_EQ(w.container().read(state::calendarDaysProvider), 7);

  // Only the project's events.
  scope.notifier(state::calendarModeProvider).set(CalendarMode::month);
  w.settle();
  auto* month = qobject_cast<MonthView*>(calendar->screen()->body());
  ASSERT_NE(month, nullptr);
  QStringList titles;
  // The agenda lists the focused day, which in this scope is still the day of the two events.
  for (const auto& o : month->agenda()->eventRows()) titles << o.title;
  EXPECT_EQ(titles, QStringList{"Проектное"});
  auto* tabMonth = qobject_cast<MonthView*>(tab->body());
  tab->body();
  // The tab is still on today, so its own focus has to move before its agenda can show that day.
  // The check is for the personal title among the rows, not for an exact list.
  w.focus(day);
  titles.clear();
  for (const auto& o : tabMonth->agenda()->eventRows()) titles << o.title;
  EXPECT_TRUE(titles.contains("Личное"));

  // A new project calendar starts again from the stored state and today.
  delete calendar;
  // The stored state now holds the month mode from the last switch and the count of 3 from
  // setDays(). The new calendar takes over both, but not the old one's focused day.
  auto* again = w.show(new ProjectCalendar(w.container(), project));
  EXPECT_EQ(w.h.prefs->getString("calendar.mode"), QStringLiteral("month"));
  EXPECT_EQ(again->scope().read(state::calendarModeProvider), CalendarMode::month);
  EXPECT_EQ(again->scope().read(state::calendarDaysProvider), 3);
  EXPECT_EQ(again->scope().read(state::focusedDayProvider), testing::harnessToday());
}

// The demo's month, time grid and feed, narrow and wide.
TEST(CalendarLayout, TheThreeModesAreSoundNarrowAndWideInBothThemes) {
  for (state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    // Declared outside the inner loop, so the theme outlives each window built under it. It also
    // turns the theme's animations off.
    testing::ThemeOn on(mode);
    const QString tone = mode == state::ThemeMode::dark ? "dark" : "light";
    for (QSize size : {QSize(1280, 800), QSize(480, 860)}) {
      CalendarWindow w(size);
      auto* screen = w.show(new CalendarScreen(w.container(), false));
      // Gives each failure its place, for example "month, 1280 px, dark".
      const QString where = QStringLiteral(", %1 px, ").arg(size.width()) + tone;
      // The month is the initial mode, so it is checked before any switch. The other two modes
      // follow in the same window and so are also checked as a change of mode leaves them.
      testing_layout::expectSound(w.h.window.get(), "month" + where);
      w.container().notifier(state::calendarModeProvider).set(CalendarMode::days);
      w.settle();
      // gridDays() gives 0 for a body that is not a time grid, so this makes sure the layout check
      // below looks at the intended view.
      EXPECT_GT(testing::gridDays(screen->body()), 0);
      testing_layout::expectSound(w.h.window.get(), "time grid" + where);
      w.container().notifier(state::calendarModeProvider).set(CalendarMode::feed);
      w.settle();
      testing_layout::expectSound(w.h.window.get(), "feed" + where);
      EXPECT_NE(screen->body(), nullptr);
    }
  }
}

}  // namespace
}  // namespace features::calendar::calendar_screen_test
