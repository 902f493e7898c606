// The projects section in a window of the organiser: the list with its
// invitations and card grid, opening a project (pushed or inside the
// section), the project screen's rights by role, joining by a code and
// answering invitations. The demo repository (the demo user owns "prj-home",
// Велина edits it) gets one more project, Велина's, where the demo user only
// views; invitations and codes go to a scripted repository. The list and the
// project screen as drawn, narrow and wide.
#include "features/projects/projects_screen.h"
#include "../../widgets/kit_harness.h"
#include "chat_test_repository.h"
#include "data/demo_seed.h"
#include "fake_repository.h"
#include "features/projects/invite_card.h"
#include "features/projects/project_screen.h"
#include "layout_check.h"
#include "state/derived_providers.h"
#include "state/open_project.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/empty_state.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::projects::projects_screen_test {
namespace {

using testing_support::start;
using widgets::testing::KitHarness;

// Ids shared by the fixture and the tests. The home project comes with the demo data, while the
// second project exists only because ProjectsWindow saves it, so it is absent when the window runs
// on the scripted repository.
const QString kHome = QStringLiteral("prj-home");
const QString kVelinas = QStringLiteral("prj-velina");
const QString kMe = data::demoUserId;
const QString kVelina = QStringLiteral("demo-velina");

// Which repository the signed-in user gets.
enum class Repo {
  demo,  // the demo repository
  chat,  // the demo repository with a chat the test writes
  fake,  // a scripted repository: invitations and codes
};

// Holds what the repository factory reads and fills. It is a separate base so that it can stand
// before KitHarness in the base list: it is initialised first and destroyed last, so the choice is
// set before the harness gets its override, and both repositories outlive the harness.
struct Setup {
  Repo kind = Repo::demo;
  // Both pointers stay null until the factory first runs for the matching kind. A test may use
  // only the one belonging to the kind it passed.
  std::shared_ptr<testing::ChatTestRepository> chat;
  std::shared_ptr<state::testing::FakeRepository> fake;
};

// Applies a theme for the length of a scope, with animations off so that the layout checks do not
// meet a half-finished transition. The tests declare it before the window, so it is in force while
// the widgets are built and is destroyed after them.
struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  widgets::Theme theme;
};

// A window with a Navigator whose root is the projects section, on top of the kit harness. The
// constructor first makes the repository, then gives it its data, and only then builds the screen,
// so the first settled state already holds that data. Tests change data through the repository,
// chat or fake, settle, and look at the screen; the helpers that click or add rows settle by
// themselves.
struct ProjectsWindow : Setup, KitHarness {
  explicit ProjectsWindow(QSize size, Repo kind = Repo::demo)
      : Setup{kind, nullptr, nullptr}, KitHarness(size, {repositoryOverride()}) {
    // The read is needed for its effect: it runs the factory, which creates chat or fake. Without
    // it the scripted branch below would dereference a null fake.
    container->read(state::repositoryProvider);  // made on first use
    if (kind != Repo::fake) {
      models::Project theirs;
      theirs.id = kVelinas;
      theirs.ownerId = kVelina;
      theirs.name = QStringLiteral("Дача & сад");
      theirs.description = QStringLiteral("Общий проект Велины");
      theirs.color = 0xFF8E24AA;
      theirs.icon = QStringLiteral("garden");
      // Both writes go to the demo repository even for Repo::chat, because the chat repository is
      // built over that same object. The project is saved first so that the role has a project to
      // belong to.
      start(repository->saveProject(theirs));
      start(repository->setMemberRole(kVelinas, kMe, models::ProjectRole::viewer));
    } else {
      // Each table gets an empty first value, so the section starts from known, empty data instead
      // of from tables that have delivered nothing. The empty state shown before an invitation
      // arrives depends on this.
      fake->projects.add({});
      fake->members.add({});
      fake->tasks.add({});
      fake->notes.add({});
      fake->invites.add({});
      fake->chatMessages.add({});
      fake->profiles.add({});
    }
    navigator = new widgets::Navigator(nullptr, window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    // The screen is handed to the navigator as its root, not as a pushed page, so depth() is 0
    // while the section itself is in front and grows only when a project is pushed.
    screen = new ProjectsScreen(*container);
    navigator->setRoot(screen);
    settle();
  }

  // Replaces the factory the container uses to make the user's repository. The lambda captures
  // this and looks at kind when it is called, not when the override is built, so the window must
  // outlive every call.
  platform::Override repositoryOverride() {
    return state::repositoryFactoryProvider.overrideWithValue(state::RepositoryFactory(
        [this](const QString& userId) -> std::shared_ptr<data::AppRepository> {
          switch (this->kind) {
            case Repo::chat:
              // Made once and then reused: a second call of the factory returns the same object,
              // so messages added through the test's pointer reach the repository the screen is
              // using.
              if (!chat)
                chat = std::make_shared<testing::ChatTestRepository>(repository, clock, timers);
              return chat;
            case Repo::fake:
              if (!fake) fake = std::make_shared<state::testing::FakeRepository>(userId, *timers);
              return fake;
            // The demo kind leaves the switch and takes the shared return below, which hands out
            // the harness's own repository unwrapped.
            case Repo::demo:
              break;
          }
          return repository;
        }));
  }

  // Alternates Qt's event loop with the harness's flush for six rounds, since work done in one can
  // queue work in the other: a delivered row may update a provider, which then updates a widget.
  // Call it after any direct write before checking the screen.
  void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      flush();
    }
  }
  // Changes the width only, as the width decides between the compact and the wide arrangement. The
  // height stays as the test gave it.
  void resize(int width) {
    window->resize(width, window->height());
    settle();
  }
  // Presses a button a user could press. QAbstractButton::click() also works on a hidden button
  // and silently ignores a disabled one, so both are checked first. A failed ASSERT leaves this
  // helper only; the calling test carries on with the failure recorded.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    settle();
  }
  // Clicks the card of the project.
  void tap(const QString& projectId) {
    // The cards are tiles of one grid widget, not widgets of their own, so the click goes to the
    // grid at the centre of the tile. This relies on cards() and tileRect() using the same index.
    ProjectGrid* grid = screen->grid();
    ASSERT_TRUE(grid);
    for (int i = 0; i < int(grid->cards().size()); ++i) {
      if (grid->cards()[size_t(i)].project->id != projectId) continue;
      QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(i).center());
      settle();
      return;
    }
    FAIL() << "no card of " << projectId.toStdString();
  }
  // Null when the grid has no card for the project, which the deletion test uses. The pointer
  // leads into the grid's own list, so ask for the card again after a change instead of keeping
  // it.
  const ProjectCard* card(const QString& projectId) const {
    for (const ProjectCard& c : screen->grid()->cards()) {
      if (c.project->id == projectId) return &c;
    }
    return nullptr;
  }
  // Null when the page in front is not a project screen, for instance when nothing has been pushed
  // over the list.
  ProjectScreen* pushed() const { return qobject_cast<ProjectScreen*>(navigator->currentPage()); }
  // The project open inside the section. A pushed page does not set it, so compact tests expect
  // nothing here even while a project is shown.
  std::optional<QString> openValue() const { return container->read(state::openProjectProvider); }
  widgets::Route* topDialog() const { return widgets::ModalLayer::of(window.get())->top(); }
  // Types into the open prompt and presses its button of that text.
  void answerPrompt(const QString& text, const QString& button) {
    // Works on whatever dialog is on top: it fills the first line edit found and then looks for a
    // button by its exact visible text. The text is set as a whole, without key events.
    widgets::Route* route = topDialog();
    ASSERT_TRUE(route);
    auto* field = route->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setText(text);
    for (auto* b : route->findChildren<QPushButton*>()) {
      if (b->text() == button) return click(b);
    }
    FAIL() << "no button " << button.toStdString();
  }
  QString message() const { return host->text(); }

  // Fills an invitation with fixed icon and colour, leaving the tests to vary what the card
  // prints. An empty inviter name is allowed and makes the card leave out the "от …" part.
  static models::ProjectInvite invite(const char* id, QString project, QString from,
                                      QDateTime expires) {
    models::ProjectInvite i;
    i.id = QString::fromLatin1(id);
    i.projectName = std::move(project);
    i.projectIcon = QStringLiteral("work");
    i.projectColor = 0xFF00897B;
    i.invitedByName = std::move(from);
    i.expiresAt = std::move(expires);
    return i;
  }
  // The table delivers whole lists, so the current rows are copied, the new one is put at the end
  // and the full list is delivered again. Adding the row alone would drop earlier invitations.
  // Cards appear in the order of these calls.
  void addInvite(const models::ProjectInvite& i) {
    data::Rows<models::ProjectInvite> rows =
        fake->invites.value().value_or(data::Rows<models::ProjectInvite>{});
    rows.push_back(std::make_shared<const models::ProjectInvite>(i));
    fake->invites.add(std::move(rows));
    settle();
  }

  widgets::Navigator* navigator = nullptr;
  ProjectsScreen* screen = nullptr;
};

// The title repeats the id. A parent makes the task a subtask, and the parent may belong to a
// different project, which the progress test makes use of.
models::Task task(const char* id, const QString& project, bool done,
                  std::optional<QString> parent = std::nullopt) {
  models::Task t;
  t.id = QString::fromLatin1(id);
  t.ownerId = kMe;
  t.projectId = project;
  t.parentId = std::move(parent);
  t.title = QString::fromLatin1(id);
  t.isDone = done;
  return t;
}

// Adds a project owned by the demo user. The name is read as UTF-8 because some tests pass
// Cyrillic; the id is plain Latin.
void addProject(ProjectsWindow& w, const char* id, const char* name) {
  models::Project p;
  p.id = QString::fromLatin1(id);
  p.ownerId = kMe;
  p.name = QString::fromUtf8(name);
  start(w.repository->saveProject(p));
  w.settle();
}

// ---- the list ------------------------------------------------------------------------------

TEST(ProjectsList, CardsAreSortedByNameInColumnsOfTheWidth) {
  ProjectsWindow w(QSize(1440, 800));
  // Together with the two projects already there this makes four cards, the count the row
  // arithmetic below is built on. "beta" goes in before "Alpha", so the order of insertion would
  // not pass for the sorted one.
  addProject(w, "p-beta", "beta");
  addProject(w, "p-alpha", "Alpha");
  struct Case {
    int width;
    int columns;
  };
  // The widths give one, two and four columns. Four cards then need 4, 2 and 1 rows, as the
  // division rounds up: (4 + 2 - 1) / 2 = 2.
  for (const Case c : {Case{359, 1}, Case{720, 2}, Case{1440, 4}}) {
    w.resize(c.width);
    ProjectGrid* grid = w.screen->grid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns(), c.columns) << c.width;
    // 132 px tiles, 8 px apart, and 96 px free below the last row.
    const int rows = (4 + c.columns - 1) / c.columns;
    EXPECT_EQ(grid->tileRect(0).height(), 132);
    // One column: 4 * 132 + 3 * 8 + 96 = 648. Two columns: 2 * 132 + 8 + 96 = 368. Four columns:
    // 132 + 96 = 228, with no gap to count.
    EXPECT_EQ(grid->height(), rows * 132 + (rows - 1) * 8 + 96) << c.width;
    if (c.columns > 1) {
      // QRect::right() is the last pixel inside the rectangle, left + width - 1, so one more pixel
      // is taken off to get the free space between the tiles.
      EXPECT_EQ(grid->tileRect(1).left() - grid->tileRect(0).right() - 1, 8);
    }
  }
  QStringList names;
  for (const ProjectCard& c : w.screen->grid()->cards()) names << c.project->name;
  // Lower-cased code units: Latin before Cyrillic, "Alpha" before "beta".
  EXPECT_EQ(names, QStringList({"Alpha", "beta", "Дача & сад", "Ремонт квартиры"}));
}

TEST(ProjectsList, AnInvitationWithoutProjectsShowsItsCardAndNoEmptyState) {
  ThemeOn theme(state::ThemeMode::light);
  ProjectsWindow w(QSize(1000, 700), Repo::fake);
  ASSERT_TRUE(w.screen->emptyState());
  EXPECT_TRUE(w.screen->emptyState()->isVisible());
  EXPECT_EQ(w.screen->emptyState()->title(), QStringLiteral("Проектов пока нет"));

  // The project name carries markup on purpose: it must appear letter for letter in a plain-text
  // label. 93000 seconds are 25 hours and 50 minutes, which the card gives as 25 ч.
  w.addInvite(ProjectsWindow::invite("i1", QStringLiteral("Свадьба <b>&</b> Ко"),
                                     QStringLiteral("Велина"), w.clock->now().addSecs(93000)));
  EXPECT_FALSE(w.screen->emptyState()->isVisible());
  ASSERT_EQ(w.screen->inviteCards().size(), 1u);
  InviteCard* card = w.screen->inviteCards()[0];
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Приглашение в «Свадьба <b>&</b> Ко»"));
  EXPECT_EQ(card->titleLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(card->detailLabel()->text(), QStringLiteral("от Велина · действует ещё 25 ч"));
  // The invitation alone hides the empty state; the grid still has no cards.
  EXPECT_TRUE(w.screen->grid()->cards().empty());

  testing_layout::expectSound(w.window.get(), QStringLiteral("1000 px"));
  w.resize(380);
  testing_layout::expectSound(w.window.get(), QStringLiteral("380 px"));
}

TEST(ProjectsList, ProgressCountsTopLevelTasksOnly) {
  ProjectsWindow w(QSize(1000, 700));
  addProject(w, "p-subs", "Только подзадачи");
  addProject(w, "p-empty", "Пустой");
  addProject(w, "p-mix", "Смешанный");
  // In p-mix one open and one done task stand at the top level, and the done subtask would make it
  // 1 and 2 if it were counted. The subtasks of p-subs hang on a parent in another project, so
  // p-subs has two tasks and yet no top-level one: 0 and 0.
  for (const models::Task& t :
       {task("top-open", "p-mix", false), task("top-done", "p-mix", true),
        task("sub-done", "p-mix", true, QStringLiteral("top-open")),
        task("parent", "p-other", false), task("s1", "p-subs", true, QStringLiteral("parent")),
        task("s2", "p-subs", false, QStringLiteral("parent"))}) {
    start(w.repository->saveTask(t));
  }
  w.settle();
  struct Case {
    const char* project;
    int open;
    int done;
  };
  for (const Case c : {Case{"p-subs", 0, 0}, Case{"p-empty", 0, 0}, Case{"p-mix", 1, 1}}) {
    const ProjectCard* card = w.card(QString::fromLatin1(c.project));
    ASSERT_TRUE(card) << c.project;
    // No bar without top-level tasks: the bar shows open + done above 0.
    EXPECT_EQ(card->openTasks, c.open) << c.project;
    EXPECT_EQ(card->doneTasks, c.done) << c.project;
  }
  EXPECT_EQ(w.card(kVelinas)->members, 2);  // Велина and the demo user
}

TEST(ProjectsList, TheUnreadBadgeFollowsOthersMessages) {
  ProjectsWindow w(QSize(1000, 700), Repo::chat);
  ASSERT_TRUE(w.card(kHome));
  EXPECT_EQ(w.card(kHome)->unread, 0);
  // Messages are stamped with the harness clock, so this dates them a minute after the window was
  // opened.
  w.advance(60'000);
  // Adds a message at the current clock time and settles, so the badge can be read straight after
  // the call. The three calls take it through 1, 1 and 2.
  auto say = [&](const char* id, const QString& author) {
    models::ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.projectId = kHome;
    m.authorId = author;
    m.body = QStringLiteral("Привет");
    m.createdAt = w.clock->now();
    w.chat->addMessage(m);
    w.settle();
  };
  say("m1", kVelina);
  EXPECT_EQ(w.card(kHome)->unread, 1);
  say("m2", kMe);  // one's own message is never unread
  EXPECT_EQ(w.card(kHome)->unread, 1);
  say("m3", kVelina);
  EXPECT_EQ(w.card(kHome)->unread, 2);
  // The count is kept per project: messages in one leave the other's card at 0.
  EXPECT_EQ(w.card(kVelinas)->unread, 0);
}

// ---- opening -------------------------------------------------------------------------------

TEST(ProjectsOpening, CompactPushesAPageAndWideShowsTheProjectInTheSection) {
  ProjectsWindow w(QSize(400, 800));
  w.tap(kHome);
  ProjectScreen* page = w.pushed();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->isEmbedded());
  EXPECT_EQ(page->projectId(), kHome);
  // The pushed page is held by the navigator alone. If the tap also set the open project, widening
  // the window later would show it a second time inside the section.
  EXPECT_EQ(w.openValue(), std::nullopt);
  EXPECT_EQ(page->backButton()->toolTip(), widgets::tooltipSafe(QStringLiteral("Назад")));
  // Only the tasks tab is made until another is shown.
  EXPECT_TRUE(page->tabView(ProjectScreen::tasksTab));
  for (int tab : {1, 2, 3, 4}) EXPECT_FALSE(page->tabView(tab)) << tab;
  page->setCurrentTab(ProjectScreen::chatTab);
  w.settle();
  EXPECT_TRUE(page->tabView(ProjectScreen::chatTab));
  // Going from the first tab straight to the chat makes only the chat's view; the tabs between
  // them stay unmade.
  EXPECT_FALSE(page->tabView(ProjectScreen::calendarTab));
  w.click(page->backButton());
  EXPECT_EQ(w.navigator->depth(), 0);

  // The same window is now wide, so the same tap takes the other path: the provider holds the id,
  // the section shows the project in place of its list, and nothing is pushed.
  w.resize(1000);
  w.tap(kHome);
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(w.openValue(), kHome);
  ProjectScreen* embedded = w.screen->embedded();
  ASSERT_TRUE(embedded);
  EXPECT_TRUE(embedded->isVisible());
  EXPECT_FALSE(w.screen->listPage()->isVisible());
  EXPECT_EQ(embedded->titleLabel()->text(), QStringLiteral("Ремонт квартиры"));
  EXPECT_EQ(embedded->backButton()->toolTip(), widgets::tooltipSafe(QStringLiteral("Все проекты")));
  // Narrowing shows the list and keeps the value; widening shows it again.
  w.resize(500);
  EXPECT_TRUE(w.screen->listPage()->isVisible());
  EXPECT_EQ(w.openValue(), kHome);
  w.resize(1000);
  // The embedded screen is asked for again, so the test does not depend on the earlier pointer
  // having survived the narrowing.
  ASSERT_TRUE(w.screen->embedded());
  w.click(w.screen->embedded()->backButton());
  EXPECT_EQ(w.openValue(), std::nullopt);
  EXPECT_FALSE(w.screen->embedded());
  EXPECT_TRUE(w.screen->listPage()->isVisible());
}

TEST(ProjectsOpening, AProjectDeletedWhileOpenIsUnavailableWhenPushedAndTheListWhenEmbedded) {
  {
    ProjectsWindow w(QSize(400, 800));
    w.tap(kVelinas);
    ProjectScreen* page = w.pushed();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isUnavailable());
    start(w.repository->deleteProject(kVelinas));
    w.settle();
    // The deletion must not close a pushed page: it is the same object, now saying that the
    // project is unavailable, and the user leaves it by the back button.
    ASSERT_EQ(w.pushed(), page);
    EXPECT_TRUE(page->isUnavailable());
    ASSERT_TRUE(page->unavailableState());
    EXPECT_TRUE(page->unavailableState()->isVisible());
    EXPECT_EQ(page->unavailableState()->title(), QStringLiteral("Проект недоступен"));
    w.click(page->backButton());
    EXPECT_EQ(w.navigator->depth(), 0);
  }
  // In the wide arrangement the section drops the project by itself and returns to its list, with
  // no unavailable page and no click needed.
  ProjectsWindow w(QSize(1000, 800));
  w.tap(kVelinas);
  ASSERT_TRUE(w.screen->embedded());
  start(w.repository->deleteProject(kVelinas));
  w.settle();
  EXPECT_FALSE(w.screen->embedded());
  EXPECT_TRUE(w.screen->listPage()->isVisible());
  EXPECT_FALSE(w.card(kVelinas));
}

// ---- the project screen by role ------------------------------------------------------------

TEST(ProjectScreenRoles, TheMenuTheInvitationAndTheButtonFollowTheRole) {
  // One role and what it allows. The menu is compared by the actions' data keys in order, so a
  // changed label does not break the test but a changed order does.
  struct Case {
    std::optional<models::ProjectRole> role;  // nothing: the membership has not arrived
    QStringList menu;
    bool invite;
    bool fab;
  };
  using models::ProjectRole;
  const Case cases[] = {
      {ProjectRole::owner, {"edit", "archive", "delete"}, true, true},
      {ProjectRole::admin, {"edit", "archive", "leave"}, true, true},
      {ProjectRole::editor, {"edit", "archive", "leave"}, false, true},
      {ProjectRole::viewer, {"archive", "leave"}, false, false},
      // The owner before their membership arrives: neither delete nor leave.
      {std::nullopt, {"archive"}, false, false},
  };
  // One window serves all the cases, each role replacing the one before. The case without a
  // membership removes it, so it comes last.
  ProjectsWindow w(QSize(1000, 800));
  w.tap(kHome);
  ProjectScreen* screen = w.screen->embedded();
  ASSERT_TRUE(screen);
  for (const Case& c : cases) {
    const QString name = c.role ? models::nameOf(*c.role) : QStringLiteral("none");
    if (c.role) {
      start(w.repository->setMemberRole(kHome, kMe, *c.role));
    } else {
      // Removing the membership while the project still names the demo user as its owner gives the
      // state in which ownership is known but the role is not.
      start(w.repository->removeMember(kHome, kMe));
    }
    w.settle();
    // A change of role must update the open screen in place. A rebuilt screen would leave the
    // pointer used below dangling, hence the ASSERT.
    ASSERT_EQ(w.screen->embedded(), screen) << name.toStdString();
    QStringList menu;
    for (QAction* a : screen->menuActions()) menu << a->data().toString();
    EXPECT_EQ(menu, c.menu) << name.toStdString();
    EXPECT_EQ(screen->inviteButton()->isVisible(), c.invite) << name.toStdString();
    for (int tab : {0, 1, 2, 3}) {
      screen->setCurrentTab(tab);
      w.settle();
      // The floating button needs both a role that may edit and a tab with something to add. An
      // editor sees it on two of the four tabs tried here, a viewer on none.
      const bool fab = c.fab && (tab == ProjectScreen::tasksTab || tab == ProjectScreen::notesTab);
      EXPECT_EQ(screen->floatingButton()->isVisible(), fab) << name.toStdString() << " tab " << tab;
      if (fab) {
        EXPECT_EQ(screen->floatingButton()->toolTip(),
                  widgets::tooltipSafe(tab == 0 ? QStringLiteral("Новая задача")
                                                : QStringLiteral("Новая заметка")));
        // The empty task list's hint names the button by its label.
        EXPECT_EQ(screen->floatingButton()->text(),
                  tab == 0 ? QStringLiteral("Задача") : QStringLiteral("Заметка"));
      }
    }
    // Puts the tasks tab back in front, so the invite button of the next role is checked under the
    // same conditions as that of the first.
    screen->setCurrentTab(0);
  }
}

TEST(ProjectScreenRoles, TheChatTabBadgeCountsUnreadMessages) {
  // The chat tab is never opened in this test, so nothing marks the message as read before the
  // badge is checked.
  ProjectsWindow w(QSize(1000, 800), Repo::chat);
  w.tap(kHome);
  ProjectScreen* screen = w.screen->embedded();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->chatBadge(), 0);
  w.advance(60'000);
  models::ChatMessage m;
  m.id = QStringLiteral("m1");
  m.projectId = kHome;
  m.authorId = kVelina;
  m.body = QStringLiteral("Привет");
  m.createdAt = w.clock->now();
  w.chat->addMessage(m);
  w.settle();
  EXPECT_EQ(screen->chatBadge(), 1);
}

TEST(ProjectScreenRoles, DeletingOrLeavingThroughTheMenuClosesTheProject) {
  struct Case {
    int width;
    QString project;
    const char* entry;
    QString title;
    QString action;
  };
  // Each case pairs a role with an arrangement. The menu entry is found by its key, while the
  // dialog's title and button are found by their text.
  const Case cases[] = {
      // The owner, inside the section: the section returns to the list.
      {1000, kHome, "delete", QStringLiteral("Удалить проект «Ремонт квартиры»?"),
       QStringLiteral("Удалить")},
      // A viewer on a compact window: the pushed page closes.
      {400, kVelinas, "leave", QStringLiteral("Выйти из проекта?"),
       QStringLiteral("Выйти из проекта")},
  };
  for (const Case& c : cases) {
    // A fresh window for each case, because the confirmed action takes the project away from the
    // demo user for good.
    ProjectsWindow w(QSize(c.width, 800));
    w.tap(c.project);
    // The narrow case pushes a page and the wide one embeds it, so the screen has to be fetched
    // from a different place.
    ProjectScreen* screen = c.width < 600 ? w.pushed() : w.screen->embedded();
    ASSERT_TRUE(screen) << c.entry;
    QAction* chosen = nullptr;
    for (QAction* a : screen->menuActions()) {
      if (a->data().toString() == QLatin1String(c.entry)) chosen = a;
    }
    ASSERT_TRUE(chosen) << c.entry;
    chosen->trigger();
    w.settle();
    widgets::Route* dialog = w.topDialog();
    ASSERT_TRUE(dialog) << c.entry;
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(c.title)) << texts.join(" | ").toStdString();
    QPushButton* action = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (b->text() == c.action) action = b;
    }
    // With no matching button the pointer is still null, and click() reports that as a failure
    // instead of crashing.
    w.click(action);
    // Deleting and leaving must end alike: no role left, no open project, no pushed page, and the
    // list in front. Checking all of them in both cases also catches a stale value from the
    // arrangement not in use.
    EXPECT_EQ(w.container->read(state::myRoleProvider(c.project)), std::nullopt) << c.entry;
    EXPECT_EQ(w.openValue(), std::nullopt) << c.entry;
    EXPECT_EQ(w.navigator->depth(), 0) << c.entry;
    EXPECT_FALSE(w.screen->embedded()) << c.entry;
    EXPECT_TRUE(w.screen->listPage()->isVisible()) << c.entry;
  }
}

// ---- joining and invitations ---------------------------------------------------------------

TEST(ProjectsJoin, ABlankCodeSendsNothingAndACodeIsSentTrimmed) {
  ProjectsWindow w(QSize(1000, 700), Repo::fake);
  w.click(w.screen->joinButton());
  // Only spaces count as no code: the dialog closes as if given up, with neither a request nor a
  // message.
  w.answerPrompt(QStringLiteral("   "), QStringLiteral("Присоединиться"));
  EXPECT_FALSE(w.topDialog());
  EXPECT_TRUE(w.fake->joinedCodes.empty());
  EXPECT_EQ(w.message(), QString());

  w.click(w.screen->joinButton());
  w.answerPrompt(QStringLiteral("  AB-12 \n"), QStringLiteral("Присоединиться"));
  // The vector holds exactly one entry, which proves both the trimming of "  AB-12 \n" and that
  // the blank attempt before it was never sent.
  EXPECT_EQ(w.fake->joinedCodes, std::vector<QString>{QStringLiteral("AB-12")});
  EXPECT_EQ(w.message(), QStringLiteral("Вы присоединились к проекту"));
  // Not opened: the grid shows it once a refresh brings it.
  EXPECT_EQ(w.openValue(), std::nullopt);
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(ProjectsJoin, AWrongCodeKeepsTheDialogOpenWithTheErrorUnderTheField) {
  ProjectsWindow w(QSize(1000, 700), Repo::fake);
  // The scripted repository refuses every join with this text until it is reset further down.
  w.fake->joinFailure = QStringLiteral("Код приглашения не найден");
  w.click(w.screen->joinButton());
  w.answerPrompt(QStringLiteral("AB-13"), QStringLiteral("Присоединиться"));
  widgets::Route* dialog = w.topDialog();
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<QLineEdit*>();
  auto* error = dialog->findChild<QLabel*>(QStringLiteral("promptError"));
  ASSERT_TRUE(field && error);
  EXPECT_EQ(field->text(), QStringLiteral("AB-13"));
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("Код приглашения не найден"));
  // Both positions are mapped to the dialog first, as y() alone is relative to each widget's own
  // parent and could not be compared.
  EXPECT_GT(error->mapTo(dialog, QPoint(0, 0)).y(), field->mapTo(dialog, QPoint(0, 0)).y());
  EXPECT_EQ(w.message(), QString());
  EXPECT_TRUE(testing_layout::layoutSound(dialog));

  // Mended and sent again: joined, and the dialog closes.
  w.fake->joinFailure.reset();
  field->setText(QStringLiteral("AB-12"));
  // The Return key must submit like the button does, and in the dialog that stayed open, with no
  // need to start over.
  QTest::keyClick(field, Qt::Key_Return);
  w.settle();
  EXPECT_FALSE(w.topDialog());
  // The refused attempt is recorded as well, so two entries mean one request per submission and no
  // silent retry.
  EXPECT_EQ(w.fake->joinedCodes,
            (std::vector<QString>{QStringLiteral("AB-13"), QStringLiteral("AB-12")}));
  EXPECT_EQ(w.message(), QStringLiteral("Вы присоединились к проекту"));
}

TEST(ProjectsInvites, TheTimeLeftIsInWholeHoursTruncated) {
  const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
  struct Case {
    qint64 seconds;
    const char* expected;
  };
  // Whole hours are cut, not rounded: 25 h 50 min gives 25, and 59 minutes give 0, worded as less
  // than an hour. An exact hour is already 1. Times in the past share that wording, so an expired
  // invitation never shows a negative number.
  for (const Case c : {Case{59 * 60, "действует меньше часа"}, Case{-3600, "действует меньше часа"},
                       Case{-5400, "действует меньше часа"}, Case{3600, "действует ещё 1 ч"},
                       Case{25 * 3600 + 50 * 60, "действует ещё 25 ч"}}) {
    EXPECT_EQ(inviteTimeLeft(now.addSecs(c.seconds), now), QString::fromUtf8(c.expected))
        << c.seconds;
  }
}

TEST(ProjectsInvites, AcceptingOnACompactWindowOpensTheProjectAndDecliningShowsNothing) {
  ProjectsWindow w(QSize(400, 800), Repo::fake);
  models::Project joined;
  joined.id = QStringLiteral("prj-joined");
  joined.ownerId = QStringLiteral("someone");
  joined.name = QStringLiteral("Свадьба");
  // Tells the scripted repository which project each invitation leads to, so that accepting has an
  // id to open.
  w.fake->inviteProjects = {{"i-yes", "prj-joined"}, {"i-no", "prj-other"}};
  w.addInvite(ProjectsWindow::invite("i-no", QStringLiteral("Другой"), QString(),
                                     w.clock->now().addSecs(3600 * 5)));
  w.addInvite(ProjectsWindow::invite("i-yes", QStringLiteral("Свадьба"), QStringLiteral("Анна"),
                                     w.clock->now().addSecs(3600 * 5)));
  ASSERT_EQ(w.screen->inviteCards().size(), 2u);
  // No inviter name was given, so the line starts directly with the time left.
  EXPECT_EQ(w.screen->inviteCards()[0]->detailLabel()->text(), QStringLiteral("действует ещё 5 ч"));

  w.click(w.screen->inviteCards()[0]->declineButton());
  EXPECT_EQ(w.fake->inviteAnswers, (std::vector<std::pair<QString, bool>>{{"i-no", false}}));
  EXPECT_EQ(w.message(), QString());
  EXPECT_EQ(w.navigator->depth(), 0);
  // Answering removes the card, so index 0 now means the other invitation, the one accepted below.
  ASSERT_EQ(w.screen->inviteCards().size(), 1u);

  // The project is delivered before the invitation is accepted, so the page that accepting pushes
  // finds a row for it.
  w.fake->projects.add({std::make_shared<const models::Project>(joined)});
  w.click(w.screen->inviteCards()[0]->acceptButton());
  EXPECT_EQ(w.fake->inviteAnswers.back(), (std::pair<QString, bool>{"i-yes", true}));
  EXPECT_EQ(w.message(), QStringLiteral("Вы присоединились к проекту"));
  ProjectScreen* page = w.pushed();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->projectId(), QStringLiteral("prj-joined"));
  EXPECT_TRUE(w.screen->inviteCards().empty());
}

TEST(ProjectsInvites, AFailedAnswerKeepsTheCardAndShowsTheError) {
  ProjectsWindow w(QSize(400, 800), Repo::fake);
  w.fake->answerFailure = QStringLiteral("Приглашение не найдено");
  w.addInvite(ProjectsWindow::invite("i1", QStringLiteral("Свадьба"), QString(),
                                     w.clock->now().addSecs(7200)));
  w.click(w.screen->inviteCards()[0]->acceptButton());
  EXPECT_EQ(w.message(), QStringLiteral("Приглашение не найдено"));
  EXPECT_EQ(w.navigator->depth(), 0);
  ASSERT_EQ(w.screen->inviteCards().size(), 1u);
  // After a failure the card must leave its busy state and enable its buttons again, or the user
  // could not try a second time.
  EXPECT_FALSE(w.screen->inviteCards()[0]->isBusy());
  EXPECT_TRUE(w.screen->inviteCards()[0]->acceptButton()->isEnabled());
}

// ---- the screens as drawn ------------------------------------------------------------------

TEST(ProjectsLayout, NarrowTabsShowIconsAndTheSelectedTabsWholeName) {
  const QString names[] = {QStringLiteral("Задачи"), QStringLiteral("Календарь"),
                           QStringLiteral("Заметки"), QStringLiteral("Чат"),
                           QStringLiteral("Участники")};
  {
    SCOPED_TRACE("420 px");
    ProjectsWindow w(QSize(420, 800));
    w.tap(kHome);
    ProjectScreen* page = w.pushed();
    ASSERT_TRUE(page);
    QTabBar* tabs = page->tabBar();
    // Every tab is selected in turn, since the longest name is the one most likely to push the
    // others out of the bar.
    for (int current = 0; current < ProjectScreen::kTabCount; ++current) {
      SCOPED_TRACE(names[current].toStdString());
      page->setCurrentTab(current);
      w.settle();
      for (int i = 0; i < ProjectScreen::kTabCount; ++i) {
        // On a narrow bar only the selected tab carries text; the others are empty strings and
        // show their icon alone.
        EXPECT_EQ(tabs->tabText(i), i == current ? names[i] : QString()) << i;
        // Each tab must end within the bar, so none is cut off or reached only by scrolling.
        EXPECT_LE(tabs->tabRect(i).right(), tabs->width()) << i;
      }
      // The name is drawn whole: its tab has room for the icon and the text.
      EXPECT_GE(tabs->tabRect(current).width(),
                tabs->iconSize().width() + tabs->fontMetrics().horizontalAdvance(names[current]));
      EXPECT_TRUE(testing_layout::layoutSound(tabs));
    }
  }
  {
    SCOPED_TRACE("1000 px: every name");
    ProjectsWindow w(QSize(1000, 800));
    w.tap(kHome);
    ProjectScreen* page = w.screen->embedded();
    ASSERT_TRUE(page);
    for (int i = 0; i < ProjectScreen::kTabCount; ++i) {
      EXPECT_EQ(page->tabBar()->tabText(i), names[i]);
    }
  }
}

TEST(ProjectsLayout, ListAndProjectAtTwoWidthsInBothThemes) {
  for (const auto& [mode, tone] :
       {std::pair{state::ThemeMode::light, "light"}, std::pair{state::ThemeMode::dark, "dark"}}) {
    ThemeOn theme(mode);
    ProjectsWindow w(QSize(1000, 720), Repo::chat);
    // The message gives the home card an unread badge, so the layouts are checked with the badge
    // present and not just in their simplest form.
    w.advance(60'000);
    models::ChatMessage m;
    m.id = QStringLiteral("m1");
    m.projectId = kHome;
    m.authorId = kVelina;
    m.body = QStringLiteral("Привет");
    m.createdAt = w.clock->now();
    w.chat->addMessage(m);
    w.settle();
    // With two themes outside this loop, the list and the project are each checked in four
    // combinations.
    for (int width : {400, 1000}) {
      w.resize(width);
      const QString tag = QStringLiteral("%1 px, %2").arg(width).arg(QString::fromLatin1(tone));
      ASSERT_FALSE(w.screen->grid()->cards().empty());
      testing_layout::expectSound(w.window.get(), QStringLiteral("the list, ") + tag);
      w.tap(kHome);
      testing_layout::expectSound(w.window.get(), QStringLiteral("the project, ") + tag);
      // At 400 px the tap has pushed a page; at 1000 px it has set the open project. Undoing both
      // brings the list back, so the next width starts with cards to tap.
      if (w.navigator->depth() > 0) w.navigator->pop();
      w.container->notifier(state::openProjectProvider).set(std::nullopt);
      w.settle();
    }
  }
}

}  // namespace
}  // namespace features::projects::projects_screen_test
