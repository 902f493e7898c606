// The members tab and the invitation dialog in a window of the organiser,
// over the demo repository behind a recorder of the project operations. The
// fixture project "prj-team" belongs to Велина; three members without a
// profile hold the other roles, and the demo user holds the role of the case.
#include "features/projects/members_tab.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "data/demo_seed.h"
#include "features/projects/avatar.h"
#include "layout_check.h"
#include "platform/clipboard.h"
#include "project_recorder.h"
#include "state/clipboard_provider.h"
#include "state/table_providers.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <map>

namespace features::projects::members_tab_test {
namespace {

using models::ProjectRole;
using testing_support::start;

// The fixture saves its project under this id, and the role lookups below compare projectId with
// it, so members of other projects in the demo data do not count.
const QString kTeam = QStringLiteral("prj-team");
// The fixture names this user as ownerId and never writes a role for her. Her row in the tab
// therefore has to follow from the saved project, not from a setMemberRole call.
const QString kVelina = QStringLiteral("demo-velina");

// The result goes into the KitHarness constructor, so the recording clipboard is in place before
// the fixture's body reads its first provider.
std::vector<platform::Override> withClipboard(const std::shared_ptr<platform::Clipboard>& c) {
  std::vector<platform::Override> overrides;
  overrides.push_back(state::clipboardProvider.overrideWithValue(c));
  return overrides;
}

// This is a base class and not a member of Members because bases are built in the order they are
// listed. With Clip first, the clipboard exists when withClipboard(clipboard) is evaluated for
// KitHarness; a plain member would not be constructed yet.
struct Clip {
  std::shared_ptr<platform::RecordingClipboard> clipboard =
      std::make_shared<platform::RecordingClipboard>();
};

// Each test builds its own Members, and the constructor returns with the tab shown over loaded
// rows. Some helpers ask the tab what it displays and others ask the container what is stored, so
// a test can check that the two agree.
struct Members : Clip, widgets::testing::KitHarness {
  // Without a value in mine, no role is written for the demo user and the tab is told that there
  // is none.
  explicit Members(std::optional<ProjectRole> mine, QSize size = {900, 800})
      : KitHarness(size, withClipboard(clipboard)) {
    // The sign-out comes before custom is replaced and the sign-in after it, so no session spans
    // the change of repository. Keep this order when adding steps.
    start(auth->signOut());
    flush();
    recorder = std::make_shared<testing::ProjectRecorder>(repository);
    custom = recorder;
    start(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    settle();
    // The project is saved before the roles, which refer to it by its id.
    models::Project team;
    team.id = kTeam;
    team.ownerId = kVelina;
    team.name = QStringLiteral("Ремонт");
    start(repository->saveProject(team));
    start(repository->setMemberRole(kTeam, QStringLiteral("u-admin"), ProjectRole::admin));
    start(repository->setMemberRole(kTeam, QStringLiteral("u-editor"), ProjectRole::editor));
    start(repository->setMemberRole(kTeam, QStringLiteral("u-viewer"), ProjectRole::viewer));
    // In the owner case the demo user is stored as an owner too while ownerId stays kVelina, so
    // the viewer's own row and the row of the project's owner remain two different rows.
    if (mine) start(repository->setMemberRole(kTeam, data::demoUserId, *mine));
    // The values are dropped: the two reads create the providers, and the settle() after them lets
    // members and profiles arrive before the tab is built.
    container->read(state::membersProvider);
    container->read(state::profilesProvider);
    settle();
    // The window is the Qt parent and deletes the tab. The role passed here must be the one stored
    // above, or the tab and the repository would disagree about the viewer.
    tab = new MembersTab(*container, kTeam, mine, window.get());
    // No layout holds the tab, so it is sized by hand to fill the window.
    tab->resize(window->size());
    tab->show();
    settle();
  }

  // One flush can set off work that only the next one finishes, as when a write leads to a publish
  // and then to new rows. Six rounds are a fixed allowance; a longer chain of steps would need a
  // higher count.
  void settle() {
    for (int i = 0; i < 6; ++i) flush();
  }

  QStringList order() const {
    QStringList out;
    for (const MemberRow& r : tab->rows()) out << r.userId;
    return out;
  }
  // The pointer reaches into the collection behind rows(), so ask again after a change of members
  // instead of keeping it. It is null when the user has no row.
  const MemberRow* row(const QString& userId) const {
    for (const MemberRow& r : tab->rows()) {
      if (r.userId == userId) return &r;
    }
    return nullptr;
  }
  // The search goes through the list's model by userIdRole, not through rows(), so it also covers
  // what the view itself is given. A missing user gives an invalid index.
  QModelIndex indexOf(const QString& userId) const {
    const auto* model = tab->list()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      if (model->index(i, 0).data(MembersModel::userIdRole).toString() == userId) {
        return model->index(i, 0);
      }
    }
    return {};
  }
  // The role menu's entries of the row; nothing without a menu.
  std::optional<QStringList> menu(const QString& userId) const {
    // A missing row and a row without a menu both give nullopt, so a caller that means the second
    // must check row() as well.
    if (!row(userId)) return std::nullopt;
    QMenu* m = tab->roleMenu(userId);
    // Each call also checks that the row's hasMenu flag agrees with the menu that is really built.
    EXPECT_EQ(m != nullptr, row(userId)->hasMenu);
    if (!m) return std::nullopt;
    QStringList entries;
    for (QAction* a : m->actions()) entries << a->text();
    return entries;
  }
  // The row must have a menu, since the pointer is used unchecked. An entry text that matches
  // nothing triggers nothing, and the test then fails on the missing effect.
  void choose(const QString& userId, const QString& entry) {
    for (QAction* a : tab->roleMenu(userId)->actions()) {
      if (a->text() == entry) a->trigger();
    }
    settle();
  }
  // The role menu shown over the window, if any.
  QMenu* shownMenu() const {
    // A closed menu can still be a child of the tab, so being found by name is not enough; it has
    // to be visible.
    for (QMenu* m : tab->findChildren<QMenu*>(QStringLiteral("roleMenu"))) {
      if (m->isVisible()) return m;
    }
    return nullptr;
  }
  // Null stands both for a missing button and for a hidden one, because a viewer without the right
  // to invite can tell no difference.
  QPushButton* inviteButton() const {
    auto* b = tab->findChild<QPushButton*>(QStringLiteral("inviteButton"));
    return b && b->isVisible() ? b : nullptr;
  }
  QString message() const { return host->isShowing() ? host->text() : QString(); }
  // A user who is not found counts as a viewer, so an answer of viewer proves nothing about
  // membership. The tests ask for it where they expect admin or editor, and use isMember() after a
  // removal.
  ProjectRole storedRole(const QString& userId) {
    for (const auto& m : container->read(state::membersProvider).valueOrEmpty()) {
      if (m->projectId == kTeam && m->userId == userId) return m->role;
    }
    return ProjectRole::viewer;
  }
  bool isMember(const QString& userId) {
    for (const auto& m : container->read(state::membersProvider).valueOrEmpty()) {
      if (m->projectId == kTeam && m->userId == userId) return true;
    }
    return false;
  }

  // ---- the invitation dialog ----
  QWidget* dialog() const {
    // The dialog is searched for under the window, not under the tab, and a closed one that still
    // exists is passed over.
    for (QWidget* d : window->findChildren<QWidget*>(QStringLiteral("inviteDialog"))) {
      if (d->isVisible()) return d;
    }
    return nullptr;
  }
  // A failed ASSERT in a helper ends the helper and not the test that called it, so the test goes
  // on with whatever is on screen.
  void openDialog() {
    ASSERT_TRUE(inviteButton());
    inviteButton()->click();
    settle();
    ASSERT_TRUE(dialog());
  }
  // The result is null when no dialog is open, when the name is unknown, or when the widget is not
  // a T.
  template <typename T>
  T* part(const char* name) const {
    QWidget* d = dialog();
    return d ? d->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // The state is checked first because click() does nothing on a disabled button yet still works
  // on a hidden one, which a user could not press.
  void press(const char* name) {
    auto* button = part<QAbstractButton>(name);
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << name;
    button->click();
    settle();
  }
  // The field opens with a prefix, so it is cleared first. The keys are then sent one by one, as a
  // user types, and each passes the field's own filtering.
  void typePhone(const QString& keys) {
    auto* field = part<QLineEdit>("phoneField");
    field->clear();
    QTest::keyClicks(field, keys);
  }

  // It wraps the repository, notes the calls that the tab and the dialog make, and can refuse the
  // next one through failNext.
  std::shared_ptr<testing::ProjectRecorder> recorder;
  // The window owns the tab, and a QPointer turns null if the tab is deleted first.
  QPointer<MembersTab> tab;
};

TEST(MembersTab, RoleMenusFollowTheViewersRole) {
  using Menus = std::map<QString, std::optional<QStringList>>;
  // A menu leaves out the role that its row already holds: the admin's row offers the participant
  // role, the editor's row offers admin, and the viewer's row offers both. Removal comes last in
  // all three.
  const QStringList toEditor = {QStringLiteral("Сделать участником"), QStringLiteral("Исключить")};
  const QStringList toAdmin = {QStringLiteral("Сделать администратором"),
                               QStringLiteral("Исключить")};
  const QStringList all = {QStringLiteral("Сделать администратором"),
                           QStringLiteral("Сделать участником"), QStringLiteral("Исключить")};
  // Managers never get a menu on the owner's row or on their own.
  const Menus managed = {{kVelina, std::nullopt},
                         {data::demoUserId, std::nullopt},
                         {QStringLiteral("u-admin"), toEditor},
                         {QStringLiteral("u-editor"), toAdmin},
                         {QStringLiteral("u-viewer"), all}};
  // The demo user is missing from this map because in the case without a role there is no such
  // row, and the check that the row exists would fail.
  const Menus none = {{kVelina, std::nullopt},
                      {QStringLiteral("u-admin"), std::nullopt},
                      {QStringLiteral("u-editor"), std::nullopt},
                      {QStringLiteral("u-viewer"), std::nullopt}};
  const struct {
    const char* name;
    std::optional<ProjectRole> mine;
    bool manager;
  } cases[] = {{"owner", ProjectRole::owner, true},
               {"admin", ProjectRole::admin, true},
               {"editor", ProjectRole::editor, false},
               {"viewer", ProjectRole::viewer, false},
               {"no role yet", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Members h(c.mine);
    for (const auto& [userId, entries] : c.manager ? managed : none) {
      SCOPED_TRACE(userId.toStdString());
      // menu() gives nullopt for a missing row too, so this line is what tells "no menu" from "no
      // row".
      EXPECT_TRUE(h.row(userId));
      EXPECT_EQ(h.menu(userId), entries);
    }
    EXPECT_EQ(h.inviteButton() != nullptr, c.manager);
    if (h.inviteButton()) {
      EXPECT_EQ(h.inviteButton()->text(), QStringLiteral("Пригласить участника"));
    }
  }
}

// Rows go owner, admin, editor, viewer, and the name decides within a role. The demo user is made
// an editor here so that one role has two rows to order.
TEST(MembersTab, RowsByRoleThenNameWithTheirTexts) {
  Members h(ProjectRole::editor);
  // Two editors: "Вы" before "Участник".
  EXPECT_EQ(h.order(), (QStringList{kVelina, QStringLiteral("u-admin"), data::demoUserId,
                                    QStringLiteral("u-editor"), QStringLiteral("u-viewer")}));

  const MemberRow* owner = h.row(kVelina);
  EXPECT_EQ(owner->title, QStringLiteral("Велина"));
  EXPECT_EQ(owner->subtitle, QStringLiteral("@velina · Владелец"));
  const MemberRow* me = h.row(data::demoUserId);
  // The suffix "(вы)" marks the viewer's own row and is added to the profile's name.
  EXPECT_EQ(me->title, QStringLiteral("Вы (вы)"));
  EXPECT_EQ(me->subtitle, QStringLiteral("@demo · Участник"));
  // Without a profile: "?" and "Участник", and only the role below.
  const MemberRow* ghost = h.row(QStringLiteral("u-viewer"));
  EXPECT_EQ(ghost->title, QStringLiteral("Участник"));
  EXPECT_EQ(ghost->subtitle, QStringLiteral("Наблюдатель"));
  // The expression hands avatarLetter a plain pointer, null when the row has no profile, and null
  // is the case that gives the question mark.
  EXPECT_EQ(avatarLetter(ghost->profile ? &*ghost->profile : nullptr), QStringLiteral("?"));
  // Each row is named for assistive technology by its texts.
  EXPECT_EQ(h.indexOf(kVelina).data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Велина, @velina · Владелец"));

  // The hints describe three roles; the viewer role has no line here although rows can hold it.
  auto* hints = h.tab->findChild<QLabel*>(QStringLiteral("roleHints"));
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->text(),
            QStringLiteral("Владелец — создал проект: всё, включая удаление проекта.\n"
                           "Администратор — настраивает доску, приглашает и исключает участников, "
                           "работает с задачами и заметками.\n"
                           "Участник — работает с задачами, заметками и чатом."));
}

// A QLabel guesses its format by default, so a name that looks like markup would be rendered as
// markup. Labels added to the tab must set Qt::PlainText to keep this test passing.
TEST(MembersTab, LabelsAndNamesArePlainText) {
  Members h(ProjectRole::admin);
  for (QLabel* label : h.tab->findChildren<QLabel*>()) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
  }
}

TEST(MembersTab, RoleChangeAndRemovalGoToTheRepository) {
  Members h(ProjectRole::admin);
  h.choose(QStringLiteral("u-viewer"), QStringLiteral("Сделать администратором"));
  // The count is 1 although the fixture has stored several roles, because it writes to the
  // repository directly and not through the recorder.
  ASSERT_EQ(h.recorder->roleChanges.size(), 1u);
  EXPECT_EQ(h.recorder->roleChanges[0],
            (testing::ProjectRecorder::RoleChange{kTeam, QStringLiteral("u-viewer"),
                                                  ProjectRole::admin}));
  EXPECT_EQ(h.storedRole(QStringLiteral("u-viewer")), ProjectRole::admin);
  // The list follows the repository: now an admin's menu.
  EXPECT_EQ(h.menu(QStringLiteral("u-viewer")),
            (QStringList{QStringLiteral("Сделать участником"), QStringLiteral("Исключить")}));

  // A refusal is shown and changes nothing.
  h.recorder->failNext = QStringLiteral("Недостаточно прав");
  h.choose(QStringLiteral("u-editor"), QStringLiteral("Сделать администратором"));
  EXPECT_EQ(h.message(), QStringLiteral("Недостаточно прав"));
  // storedRole() falls back to viewer, so getting editor shows both that the member is still there
  // and that the role did not change.
  EXPECT_EQ(h.storedRole(QStringLiteral("u-editor")), ProjectRole::editor);

  h.choose(QStringLiteral("u-editor"), QStringLiteral("Исключить"));
  QWidget* confirm = nullptr;
  // Removal does not happen on the menu entry itself but waits for a confirmation dialog, which
  // belongs to the window.
  for (QWidget* d : h.window->findChildren<QWidget*>(QStringLiteral("confirmDialog"))) {
    if (d->isVisible()) confirm = d;
  }
  ASSERT_TRUE(confirm);
  auto* cancel = confirm->findChild<QPushButton*>(QStringLiteral("cancelButton"));
  cancel->click();
  h.settle();
  EXPECT_TRUE(h.recorder->removals.empty());

  h.choose(QStringLiteral("u-editor"), QStringLiteral("Исключить"));
  for (QWidget* d : h.window->findChildren<QWidget*>(QStringLiteral("confirmDialog"))) {
    if (d->isVisible()) confirm = d;
  }
  auto* action = confirm->findChild<QPushButton*>(QStringLiteral("actionButton"));
  EXPECT_EQ(action->text(), QStringLiteral("Исключить"));
  action->click();
  h.settle();
  ASSERT_EQ(h.recorder->removals.size(), 1u);
  EXPECT_EQ(h.recorder->removals[0], std::make_pair(kTeam, QStringLiteral("u-editor")));
  // Both sides are checked: the membership is gone from the repository and the row is gone from
  // the tab.
  EXPECT_FALSE(h.isMember(QStringLiteral("u-editor")));
  EXPECT_FALSE(h.row(QStringLiteral("u-editor")));
}

TEST(MembersTab, ManyMembersAreOnePaintedListWhoseRowsOpenTheirMenus) {
  Members h(ProjectRole::owner);
  for (int i = 0; i < 300; ++i) {
    // The number is padded to three digits, so the ids run from u-many-000 to u-many-299.
    start(h.repository->setMemberRole(kTeam, QStringLiteral("u-many-%1").arg(i, 3, 10, QChar('0')),
                                      ProjectRole::viewer));
  }
  h.settle();
  // The fixture brings five members, namely the owner, three without a profile and the demo user;
  // with the 300 added here that makes 305.
  ASSERT_EQ(h.tab->rows().size(), 305u);
  // No widget stands for a member.
  EXPECT_TRUE(h.tab->findChildren<Avatar*>().isEmpty());
  EXPECT_TRUE(h.tab->findChildren<QToolButton*>().isEmpty());
  // The bound is far below 305, so even one widget for each member would break it.
  EXPECT_LT(h.tab->findChildren<QWidget*>().size(), 40);
  // The owner first, the viewers last; the whole list is as tall as its rows.
  EXPECT_EQ(h.order().front(), kVelina);
  EXPECT_EQ(h.tab->rows().back().role, ProjectRole::viewer);
  QListView* list = h.tab->list();
  // The list is given its full height, 305 times the height of the first row, so it has no
  // scrolling of its own. The check relies on rows of equal height.
  EXPECT_EQ(list->height(), 305 * list->sizeHintForRow(0));

  const QModelIndex admin = h.indexOf(QStringLiteral("u-admin"));
  // The button is painted and is no widget, so its place has to come from the same delegate
  // function that knows where it is drawn.
  const QRect button = MembersDelegate::menuButtonRect(list, list->visualRect(admin));
  {
    SCOPED_TRACE("the button's tooltip");
    // The help event is built by hand, with the position in viewport coordinates and again in
    // global ones, instead of waiting for a real hover.
    QHelpEvent help(QEvent::ToolTip, button.center(),
                    list->viewport()->mapToGlobal(button.center()));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), widgets::tooltipSafe(QStringLiteral("Роль и доступ")));
    // The tooltip is one for the whole application, so it is taken down before the next step.
    QToolTip::hideText();
  }
  {
    SCOPED_TRACE("a click on the button");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    QMenu* menu = h.shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Сделать участником"));
    // The menu is closed because shownMenu() returns the first visible one, and a leftover would
    // spoil the next check.
    menu->close();
  }
  {
    SCOPED_TRACE("a click elsewhere on the row opens nothing");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(admin).center());
    EXPECT_FALSE(h.shownMenu());
  }
  {
    SCOPED_TRACE("Enter on the row");
    list->setFocus();
    // Enter acts on the current row. This one is a viewer, whose menu has three entries, so the
    // count also shows that the admin's menu of two was not reused.
    list->setCurrentIndex(h.indexOf(QStringLiteral("u-many-299")));
    QTest::keyClick(list, Qt::Key_Return);
    QMenu* menu = h.shownMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actions().size(), 3);
    menu->close();
  }
  {
    SCOPED_TRACE("the owner's row has none");
    list->setCurrentIndex(h.indexOf(kVelina));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(h.shownMenu());
  }
}

TEST(InviteDialog, PhoneFieldKeepsOnlyPhoneCharacters) {
  Members h(ProjectRole::owner);
  h.openDialog();
  auto* field = h.part<QLineEdit>("phoneField");
  EXPECT_EQ(field->text(), QStringLiteral("+7 "));
  // The letters are dropped and the rest stays, so "+7 9a0b0" becomes "+7 900".
  h.typePhone(QStringLiteral("+7 9a0b0"));
  EXPECT_EQ(field->text(), QStringLiteral("+7 900"));
  // A paste keeps its allowed characters, not nothing.
  field->clear();
  // insert() puts the whole text in at once, as a paste does. The word, its dot and its colon go
  // while the space after them stays, which explains the leading space; dropping "abc" leaves the
  // two spaces around it side by side.
  field->insert(QStringLiteral("тел.: +7 (900) abc 123-45-67"));
  EXPECT_EQ(field->text(), QStringLiteral(" +7 (900)  123-45-67"));
}

TEST(InviteDialog, InviteByPhone) {
  Members h(ProjectRole::admin);
  h.openDialog();
  // "+7 " as it starts is no number: nothing is sent.
  h.press("inviteByPhone");
  EXPECT_EQ(h.message(), QStringLiteral("Проверьте номер телефона"));
  EXPECT_TRUE(h.recorder->phoneInvites.empty());
  ASSERT_TRUE(h.dialog());

  // The number is brought to one form before it is sent: the leading 8 becomes +7, and spaces,
  // brackets and hyphens go.
  h.typePhone(QStringLiteral("8 (900) 123-45-67"));
  h.press("inviteByPhone");
  ASSERT_EQ(h.recorder->phoneInvites.size(), 1u);
  EXPECT_EQ(h.recorder->phoneInvites[0].phone, QStringLiteral("+79001234567"));
  EXPECT_EQ(h.recorder->phoneInvites[0].projectId, kTeam);
  // No role segment was pressed, so this is the role the dialog starts with.
  EXPECT_EQ(h.recorder->phoneInvites[0].role, ProjectRole::editor);
  EXPECT_FALSE(h.dialog());
}

TEST(InviteDialog, EachAnswerHasItsMessage) {
  const struct {
    const char* answer;
    const char* message;
  } cases[] = {
      {"member", "Этот человек уже в проекте"},
      {"invited",
       "Приглашение отправлено. Человек попадёт в проект, когда примет его, срок — сутки"},
      {"pending",
       "Приглашение сохранено: человек увидит его, когда войдёт в Daybern с этим номером в течение "
       "суток"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Members h(ProjectRole::owner);
    // The answer is set before the dialog is used, since the message depends on what the
    // invitation call returns.
    h.recorder->inviteAnswer = QString::fromUtf8(c.answer);
    h.openDialog();
    h.press("roleSegment_admin");
    // Ten digits without a country prefix are accepted as well, as the one recorded invitation
    // below shows.
    h.typePhone(QStringLiteral("9001234567"));
    // Enter does what the button does.
    QTest::keyClick(h.part<QLineEdit>("phoneField"), Qt::Key_Return);
    h.settle();
    ASSERT_EQ(h.recorder->phoneInvites.size(), 1u);
    EXPECT_EQ(h.recorder->phoneInvites[0].role, ProjectRole::admin);
    EXPECT_EQ(h.message(), QString::fromUtf8(c.message));
    EXPECT_FALSE(h.dialog());
  }
}

TEST(InviteDialog, FailuresShowTheErrorsOwnTextAndKeepTheDialog) {
  Members h(ProjectRole::owner);
  h.openDialog();
  h.typePhone(QStringLiteral("+7 900 123 45 67"));
  // The text carries an "Exception: " prefix on purpose: the message has to show it as it is,
  // without trimming.
  h.recorder->failNext = QStringLiteral("Exception: номер заблокирован");
  h.press("inviteByPhone");
  EXPECT_EQ(h.message(), QStringLiteral("Exception: номер заблокирован"));
  ASSERT_TRUE(h.dialog());
  // The button must be usable again after the refusal, so that the user can try once more in the
  // same dialog.
  EXPECT_TRUE(h.part<QPushButton>("inviteByPhone")->isEnabled());

  // failNext covers a single call, so it is set again for the second action.
  h.recorder->failNext = QStringLiteral("Сервис недоступен");
  h.press("makeCode");
  EXPECT_EQ(h.message(), QStringLiteral("Сервис недоступен"));
  ASSERT_TRUE(h.dialog());
  EXPECT_TRUE(h.part<QPushButton>("makeCode")->isVisible());
  EXPECT_TRUE(h.part<QPushButton>("makeCode")->isEnabled());
}

// The code belongs to the role chosen when it was made. Choosing another role later changes the
// hint but neither the code nor the number of requests.
TEST(InviteDialog, CodeKeepsItsRoleAndCopiesTheSentence) {
  Members h(ProjectRole::owner);
  h.openDialog();
  auto* hint = h.part<QLabel>("roleHint");
  EXPECT_EQ(hint->text(), roleHint(ProjectRole::editor));
  h.press("makeCode");
  ASSERT_EQ(h.recorder->codeRequests, (std::vector<ProjectRole>{ProjectRole::editor}));
  auto* code = h.part<QLabel>("inviteCode");
  ASSERT_TRUE(code && code->isVisible());
  // The recorder puts the role's name into the code, which lets the text itself show the role it
  // was made for.
  EXPECT_EQ(code->text(), QStringLiteral("CODE1-editor"));
  EXPECT_EQ(code->textFormat(), Qt::PlainText);
  EXPECT_EQ(code->font().letterSpacing(), 3);
  EXPECT_FALSE(h.part<QPushButton>("makeCode")->isVisible());

  h.press("roleSegment_admin");
  EXPECT_EQ(hint->text(), roleHint(ProjectRole::admin));
  EXPECT_EQ(code->text(), QStringLiteral("CODE1-editor"));

  // The clipboard gets a whole sentence that says where to enter the code, not the bare code from
  // the label.
  h.press("copyCode");
  EXPECT_EQ(h.clipboard->texts(),
            (std::vector<QString>{QStringLiteral(
                "Присоединяйтесь к моему проекту в Daybern: Проекты → «Войти по коду» → "
                "CODE1-editor")}));
  EXPECT_EQ(h.message(), QStringLiteral("Скопировано"));

  // Every opening starts without a code.
  h.press("closeButton");
  EXPECT_FALSE(h.dialog());
  h.openDialog();
  EXPECT_TRUE(h.part<QPushButton>("makeCode")->isVisible());
  EXPECT_FALSE(h.part<QLabel>("inviteCode")->isVisible());
}

// The owner's members list, and the invitation dialog with a phone and a code.
TEST(MembersTab, TheListAndTheInvitationAreSoundInBothThemes) {
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    // The theme is applied before the window is built and is declared before it, so it also
    // outlives the window. Animations are off so that the layout check sees final positions.
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    const QString suffix = mode == state::ThemeMode::dark ? "dark" : "light";
    Members h(ProjectRole::owner, {1000, 700});
    testing_layout::expectSound(h.window.get(), "the list, " + suffix);
    h.openDialog();
    h.typePhone(QStringLiteral("+7 (900) 123-45-67"));
    h.press("makeCode");
    ASSERT_TRUE(h.part<QLabel>("inviteCode")->isVisible());
    testing_layout::expectSound(h.window.get(), "the invitation, " + suffix);
  }
}

}  // namespace
}  // namespace features::projects::members_tab_test
