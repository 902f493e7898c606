// The home shell inside the real root view: navigation by size class,
// badges, the side menu's projects, the selected section across rebuilds.
#include "features/home/home_shell.h"
#include "features/calendar/calendar_screen.h"
#include "features/home/home_navigation.h"
#include "features/home/home_sections.h"
#include "features/notes/notes_screen.h"
#include "features/projects/project_screen.h"
#include "features/projects/projects_screen.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/tasks_screen.h"
#include "layout_check.h"
#include "state/appearance.h"
#include "state/calendar_view_state.h"
#include "state/chat_read_notifier.h"
#include "state/open_project.h"
#include "ui_harness.h"
#include "widgets/empty_state.h"
#include "widgets/metrics.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStackedWidget>
#include <QTest>

using features::HomeShell;
using features::NavStrip;
using features::SideMenuRow;
using shell::testing::UiHarness;

namespace {

// The icon is set to a known name so that the side menu test can find it again on the project's
// row.
std::shared_ptr<const models::Project> project(const QString& id, const QString& name) {
  models::Project p;
  p.id = id;
  p.ownerId = "u1";
  p.name = name;
  p.icon = QStringLiteral("home");
  return std::make_shared<const models::Project>(std::move(p));
}

// The badge counts the invitations, so an id and a project name are enough.
std::shared_ptr<const models::ProjectInvite> invite(const QString& id) {
  models::ProjectInvite i;
  i.id = id;
  i.projectName = "Ремонт";
  return std::make_shared<const models::ProjectInvite>(std::move(i));
}

// ASSERT works only in functions that return void, so the check here is an EXPECT. The reference
// lasts as long as this shell does: a language switch builds a new one, and tests that switch call
// this again.
HomeShell& shellOf(UiHarness& h) {
  HomeShell* shell = h.app->homeShell();
  EXPECT_NE(shell, nullptr);
  return *shell;
}

// The labels of the indented rows, which are the projects, in the order the menu shows them.
std::vector<QString> projectRows(const HomeShell& shell) {
  std::vector<QString> labels;
  for (const SideMenuRow& row : shell.sideMenu()->rows()) {
    if (row.sub) labels.push_back(row.label);
  }
  return labels;
}

// Project rows are skipped, so a section number finds the section's own item. The reference points
// into the menu's rows, and callers read it at once instead of holding it over an update. A
// missing row throws, as there is nothing to refer to, and that fails the test.
const SideMenuRow& sectionRow(const HomeShell& shell, int section) {
  for (const SideMenuRow& row : shell.sideMenu()->rows()) {
    if (!row.sub && row.section == section) return row;
  }
  throw std::logic_error("no such row");
}

// Nothing set means that the projects section shows its list.
std::optional<QString> openProject(UiHarness& h) {
  return h.container->read(state::openProjectProvider);
}

}  // namespace

TEST(HomeShellTest, NavigationFollowsTheWidthOverTheInterfaceScale) {
  struct Case {
    int width;
    double uiScale;
    core::ScreenSize expected;
  };
  // The first four widths lie on either side of the two limits: 599 and 600, then 1099 and 1100.
  // The last case repeats 1250 at scale 1, so that only the scale explains the medium layout
  // before it.
  const Case cases[] = {
      {599, 1.0, core::ScreenSize::compact},   {600, 1.0, core::ScreenSize::medium},
      {1099, 1.0, core::ScreenSize::medium},   {1100, 1.0, core::ScreenSize::expanded},
      {1250, 1.25, core::ScreenSize::medium},  // lays out as 1000 pixels
      {1250, 1.0, core::ScreenSize::expanded},
  };
  // One harness runs through all the cases, so each also tests the change from the layout before
  // it.
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  for (const Case& c : cases) {
    state::Appearance appearance;
    appearance.uiScale = c.uiScale;
    h.setSetting("appearance", appearance.toJson());
    h.app->resize(c.width, 800);
    h.flush();
    // Fetched anew in each round, after the settings and the size have taken effect.
    HomeShell& shell = shellOf(h);
    EXPECT_EQ(shell.layoutSize(), c.expected) << c.width << " at " << c.uiScale;
    // Exactly one of the three navigations may be visible, and the layout size decides which.
    EXPECT_EQ(shell.bar()->isVisible(), c.expected == core::ScreenSize::compact) << c.width;
    EXPECT_EQ(shell.rail()->isVisible(), c.expected == core::ScreenSize::medium) << c.width;
    EXPECT_EQ(shell.sideMenu()->isVisible(), c.expected == core::ScreenSize::expanded) << c.width;
  }
}

TEST(HomeShellTest, EverySectionShowsItsScreen) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell& shell = shellOf(h);
  ASSERT_EQ(shell.sections()->count(), features::kHomeSectionCount);
  for (int i = 0; i < features::kHomeSectionCount; ++i) {
    // Selecting comes first because it is what builds a section's page.
    shell.select(i);
    QWidget* page = shell.sectionPage(i);
    ASSERT_NE(page, nullptr) << i;
    // Each section must show its own screen class, and the calendar must also be the general one
    // and not a project's. The last branch takes whatever section remains, which is the settings.
    const bool screen =
        i == features::calendarSection
            ? qobject_cast<features::calendar::CalendarScreen*>(page) != nullptr &&
                  !static_cast<features::calendar::CalendarScreen*>(page)->inProject()
        : i == features::tasksSection ? qobject_cast<features::tasks::TasksScreen*>(page) != nullptr
        : i == features::notesSection ? qobject_cast<features::notes::NotesScreen*>(page) != nullptr
        : i == features::projectsSection
            ? qobject_cast<features::projects::ProjectsScreen*>(page) != nullptr
            : qobject_cast<features::SettingsScreen*>(page) != nullptr;
    EXPECT_TRUE(screen) << i;
    EXPECT_EQ(qobject_cast<widgets::EmptyState*>(page), nullptr) << i;
    EXPECT_EQ(shell.sections()->currentIndex(), i);
    EXPECT_TRUE(page->isVisible()) << i;
  }
}

TEST(HomeShellTest, SectionsAreBuiltWhenFirstShownAndThenKept) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell& shell = shellOf(h);
  // Only the section on screen exists at start.
  ASSERT_EQ(shell.currentIndex(), features::calendarSection);
  EXPECT_NE(shell.sectionPage(features::calendarSection), nullptr);
  // The calendar is the first section, so starting at the tasks covers all the others.
  for (int i = features::tasksSection; i < features::kHomeSectionCount; ++i) {
    EXPECT_EQ(shell.sectionPage(i), nullptr) << i;
  }
  // Searches the widget tree as well, so a screen built early but not yet reported by sectionPage
  // would be found.
  EXPECT_EQ(h.app->findChild<features::tasks::TasksScreen*>(), nullptr);

  shell.select(features::tasksSection);
  // A QPointer turns null when its page is destroyed, so the comparison below fails if the section
  // was thrown away and built again.
  QPointer<QWidget> tasks = shell.sectionPage(features::tasksSection);
  ASSERT_TRUE(tasks);
  EXPECT_TRUE(tasks->isVisible());
  EXPECT_EQ(shell.sectionPage(features::notesSection), nullptr);
  // Coming back finds the same page, not a new one.
  shell.select(features::calendarSection);
  shell.select(features::tasksSection);
  EXPECT_EQ(shell.sectionPage(features::tasksSection), tasks.data());

  // Opening a project from elsewhere builds the projects section on the way.
  h.repo().projects.add({project("p1", "Дача")});
  h.flush();
  // Nothing calls select here: setting the open project is enough to bring the shell to the
  // projects section.
  h.container->notifier(state::openProjectProvider).set(QStringLiteral("p1"));
  h.flush();
  EXPECT_EQ(shell.currentIndex(), features::projectsSection);
  auto* projects = qobject_cast<features::projects::ProjectsScreen*>(
      shell.sectionPage(features::projectsSection));
  ASSERT_TRUE(projects);
  ASSERT_TRUE(projects->embedded());
  EXPECT_EQ(projects->embedded()->projectId(), "p1");
}

TEST(HomeShellTest, ARebuiltShellBuildsOnlyTheSectionItOpensOn) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  shellOf(h).select(features::notesSection);
  // The language switch discards the shell, which is why it is fetched again below; the reference
  // used before it is no longer good.
  h.setSetting("app.language", "en");
  h.flush();
  HomeShell& shell = shellOf(h);
  EXPECT_EQ(shell.currentIndex(), features::notesSection);
  EXPECT_NE(shell.sectionPage(features::notesSection), nullptr);
  // The calendar is where a first start opens, so it would be there if the new shell began with it
  // and only then moved to the notes.
  EXPECT_EQ(shell.sectionPage(features::calendarSection), nullptr);
}

TEST(HomeShellTest, InvitationsBadgeProjectsEverywhere) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell& shell = shellOf(h);
  h.repo().invites.add({invite("i1"), invite("i2"), invite("i3")});
  h.flush();
  // At most one of the two strips is on screen at a time, but both must carry the badge, so that
  // it is right as soon as the window changes size.
  for (NavStrip* strip : {shell.bar(), shell.rail()}) {
    EXPECT_EQ(strip->button(features::projectsSection)->badge(), 3);
    EXPECT_EQ(strip->button(features::tasksSection)->badge(), 0);
  }
  EXPECT_EQ(sectionRow(shell, features::projectsSection).badge, 3);
  EXPECT_EQ(features::badgeText(3), "3");
  // An empty list must take the badge away again; zero gives an empty text.
  h.repo().invites.add({});
  h.flush();
  EXPECT_EQ(shell.bar()->button(features::projectsSection)->badge(), 0);
  EXPECT_EQ(sectionRow(shell, features::projectsSection).badge, 0);
  EXPECT_EQ(features::badgeText(0), "");
}

TEST(HomeShellTest, SideMenuListsProjectsByLowerCaseNameWithUnreadBadges) {
  // The unread counts are supplied directly, 12 for p2 and 0 for the rest, so no chat messages are
  // needed.
  UiHarness h(UiHarness::Options{
      .user = QStringLiteral("u1"),
      .overrides = {state::unreadChatProvider.overrideWith(
          [](platform::Ref&, const QString& id) { return id == "p2" ? 12 : 0; })}});
  HomeShell& shell = shellOf(h);
  // Given out of order and in mixed case. In lower case "alpha" comes before "alpha 2", and both
  // come before "beta", so p2 leads and p1 is last.
  h.repo().projects.add({project("p1", "beta"), project("p2", "Alpha"), project("p3", "alpha 2")});
  h.flush();
  EXPECT_EQ(projectRows(shell), (std::vector<QString>{"Alpha", "alpha 2", "beta"}));
  const auto& rows = shell.sideMenu()->rows();
  // The projects follow the Projects item directly.
  ASSERT_GE(rows.size(), 8u);
  // Projects is row 3, so the three projects take rows 4 to 6. Row 4 is "Alpha", the project with
  // 12 unread messages, and row 5 is "alpha 2" with none.
  EXPECT_EQ(rows[3].section, features::projectsSection);
  EXPECT_FALSE(rows[3].sub);
  EXPECT_TRUE(rows[4].sub);
  EXPECT_EQ(rows[4].badge, 12);
  EXPECT_EQ(rows[5].badge, 0);
  EXPECT_EQ(rows[4].icon, QStringLiteral("home"));
}

TEST(HomeShellTest, ProjectRowsSelectTheProjectsSection) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell& shell = shellOf(h);
  h.repo().projects.add({project("p1", "Дача"), project("p2", "Работа")});
  h.flush();
  shell.select(features::calendarSection);
  // Row 3 is the Projects item and row 4 is "Дача", which makes "Работа" row 5.
  shell.sideMenu()->choose(5);  // "Работа"
  EXPECT_EQ(shell.currentIndex(), features::projectsSection);
  EXPECT_EQ(openProject(h), "p2");
  // The mark belongs to the open project's row alone; the Projects item above it must not be
  // marked too.
  EXPECT_TRUE(shell.sideMenu()->rows()[5].selected);
  EXPECT_FALSE(sectionRow(shell, features::projectsSection).selected);

  // An open project that is not listed: the Projects item is selected.
  h.container->notifier(state::openProjectProvider).set(QStringLiteral("gone"));
  // There is no flush after the change, so the menu has to follow the open project at once. The
  // unknown id adds no row.
  EXPECT_EQ(projectRows(shell).size(), 2u);
  EXPECT_TRUE(sectionRow(shell, features::projectsSection).selected);
  for (const SideMenuRow& row : shell.sideMenu()->rows()) EXPECT_FALSE(row.sub && row.selected);

  // The Projects item itself returns to the list.
  h.container->notifier(state::openProjectProvider).set(QStringLiteral("p1"));
  shell.sideMenu()->choose(3);
  EXPECT_EQ(openProject(h), std::nullopt);
}

TEST(HomeShellTest, ProjectsAgainReturnsToTheListFromAnotherSectionItKeepsIt) {
  // At 800 pixels the layout is medium, so the rail is the navigation in use.
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1"), .size = QSize(800, 700)});
  HomeShell& shell = shellOf(h);
  shell.select(features::projectsSection);
  h.container->notifier(state::openProjectProvider).set(QStringLiteral("p1"));
  shell.select(features::notesSection);
  // The first click comes from the notes and only changes the section, leaving p1 open. The second
  // finds the section already current and closes the project.
  shell.rail()->button(features::projectsSection)->click();
  EXPECT_EQ(openProject(h), "p1");
  shell.rail()->button(features::projectsSection)->click();
  EXPECT_EQ(openProject(h), std::nullopt);
}

TEST(HomeShellTest, TheProjectsSectionShowsTheOpenProjectOnWiderWindows) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell& shell = shellOf(h);
  h.repo().projects.add({project("p1", "Дача"), project("p2", "Работа")});
  h.flush();
  shell.select(features::calendarSection);
  shell.sideMenu()->choose(5);  // "Работа"
  h.flush();
  // This pointer is used to the end of the test: resizing changes what the screen shows but does
  // not replace the screen.
  auto* projects = qobject_cast<features::projects::ProjectsScreen*>(
      shell.sectionPage(features::projectsSection));
  ASSERT_TRUE(projects);
  ASSERT_TRUE(projects->embedded());
  EXPECT_EQ(projects->embedded()->projectId(), "p2");
  EXPECT_TRUE(projects->embedded()->isVisible());
  // A compact window shows the list, and the open project again when wide.
  h.app->resize(500, 800);
  // 500 pixels gives the compact layout. Resizing does not touch the open project itself, so it
  // can come back at 1200.
  h.flush();
  EXPECT_TRUE(projects->listPage()->isVisible());
  h.app->resize(1200, 800);
  h.flush();
  ASSERT_TRUE(projects->embedded());
  EXPECT_TRUE(projects->embedded()->isVisible());
  // The Projects item returns to the list.
  shell.sideMenu()->choose(3);
  h.flush();
  // Closing the project removes the embedded screen altogether and does not just hide it.
  EXPECT_FALSE(projects->embedded());
  EXPECT_TRUE(projects->listPage()->isVisible());
}

TEST(HomeShellTest, SectionSurvivesALanguageSwitch) {
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1")});
  shellOf(h).select(features::notesSection);
  // Turning null later proves that the switch really built a new shell, so the section cannot have
  // survived simply because the old one was kept.
  QPointer<HomeShell> before = h.app->homeShell();
  h.setSetting("app.language", "en");
  h.flush();
  EXPECT_TRUE(before.isNull());
  EXPECT_EQ(shellOf(h).currentIndex(), features::notesSection);
  EXPECT_EQ(shellOf(h).bar()->button(features::calendarSection)->text(), "Calendar");
}

TEST(HomeShellTest, KeyboardReachesEveryDestinationAndCtrlDigitsSelect) {
  // A width of 500 gives the compact layout, where the bar is the visible navigation and can take
  // focus.
  UiHarness h(UiHarness::Options{.user = QStringLiteral("u1"), .size = QSize(500, 700)});
  HomeShell& shell = shellOf(h);
  h.app->activateWindow();
  // Qt has a focus widget only while one of the application's windows is active, and the key
  // presses below are sent to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.app.get()));
  // Tab walks the bar's destinations.
  shell.bar()->button(0)->setFocus();
  for (int i = 1; i < features::kHomeSectionCount; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), shell.bar()->button(i)) << i;
  }
  for (int i = 0; i < features::kHomeSectionCount; ++i) {
    // The digit keys have consecutive codes, so Ctrl+1 selects section 0, Ctrl+2 section 1 and so
    // on. The keys go to whatever has focus after the previous switch, so the shortcut must work
    // from any section's page.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Qt::Key_1 + i),
                    Qt::ControlModifier);
    EXPECT_EQ(shell.currentIndex(), i);
  }
  // The loop ended on the last section, so Space has to change the section for this to pass.
  QTest::keyClick(shell.bar()->button(2), Qt::Key_Space);
  EXPECT_EQ(shell.currentIndex(), 2);
}

// The bar labels its selected destination whole in a narrow window, in
// either language: the calendar's days and every other section.
TEST(HomeShellTest, TheBarShowsTheSelectedLabelWholeWhenNarrow) {
  for (const char* language : {"ru", "en"}) {
    SCOPED_TRACE(language);
    // At 420 pixels the layout is compact and the bar has little room for its labels.
    UiHarness h(UiHarness::Options{.user = QStringLiteral("u1"), .size = QSize(420, 800)});
    h.setSetting("app.language", language);
    h.container->notifier(state::calendarModeProvider).set(state::CalendarMode::days);
    h.flush();
    // Fetched after the flush, because the language setting may have replaced the shell.
    HomeShell& shell = shellOf(h);
    for (int section = 0; section < features::kHomeSectionCount; ++section) {
      shell.select(section);
      h.flush();
      features::NavButton* button = shell.bar()->button(section);
      SCOPED_TRACE(button->text().toStdString());
      ASSERT_TRUE(button->showsLabel());
      // The label's font as the bar draws it, size 12 in the button's metrics and semi-bold. If
      // the button's font changes, this must change with it, or the width below is measured for a
      // different text.
      const QFont font = widgets::Metrics::of(button).font(12, button->font(), QFont::DemiBold);
      // The full text must fit into the button's width, which means that nothing has to be cut
      // off.
      EXPECT_LE(QFontMetrics(font).horizontalAdvance(button->text()), button->width());
      EXPECT_GE(button->x(), 0);
      // QRect's right() is x + width - 1, so a button that ends exactly at the bar's edge still
      // passes.
      EXPECT_LE(button->geometry().right(), shell.bar()->width());
      // The whole window is checked only with the calendar, whose days view was chosen above.
      if (section == features::calendarSection) {
        EXPECT_TRUE(testing_layout::layoutSound(h.app.get())) << "the days view at 420 px";
      }
    }
  }
}
