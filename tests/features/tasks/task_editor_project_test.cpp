// The task sheet's project work in a window of the organiser: the demo
// repository (its project "prj-home" has the user and Велина) behind a
// recorder, scripted file dialogs and a recording URL opener.
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "../../widgets/support/hostile_text.h"
#include "../calendar/refusing_repository.h"
#include "data/demo_seed.h"
#include "features/calendar/editor/event_editor.h"
#include "features/common/people_picker.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_editor_sheet.h"
#include "layout_check.h"
#include "platform/file_dialogs.h"
#include "platform/url_opener.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/switch_box.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace features::tasks::task_editor_project_test {
namespace {

using models::Task;
using testing_support::start;

// Must match the ids in the demo seed, since the tests look up this project and this member
// without creating them.
const QString kHome = QStringLiteral("prj-home");
const QString kVelina = QStringLiteral("demo-velina");

using Recorder = features::calendar::testing::RefusingRepository;

// The overrides take pointers to the interfaces, while the caller keeps the concrete ones to
// script answers and inspect the same objects afterwards.
std::vector<platform::Override> facilities(const std::shared_ptr<platform::ScriptedFileDialogs>& d,
                                           const std::shared_ptr<platform::RecordingUrlOpener>& u) {
  std::vector<platform::Override> overrides;
  overrides.push_back(
      state::fileDialogsProvider.overrideWithValue(std::shared_ptr<platform::FileDialogs>(d)));
  overrides.push_back(
      state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(u)));
  return overrides;
}

// Made before the window, which takes them as the platform's.
struct Facilities {
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
};

// Facilities comes first among the bases because its dialogs and opener are arguments to
// KitHarness's constructor, and so must be built before it.
struct Sheet : Facilities, widgets::testing::KitHarness {
  Sheet() : KitHarness({900, 900}, facilities(dialogs, opener)) {
    // The recorder is put in `custom` between signing out and signing in, so the new session
    // starts with it in place. It wraps the same `repository` the tests write to directly.
    start(auth->signOut());
    flush();
    recorder = std::make_shared<Recorder>(repository);
    custom = recorder;
    start(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    settle();
    // Reads both tables up front, because stored() and filesOf() use valueOrEmpty(), which would
    // make a table that has not loaded look like one without rows.
    container->read(state::tasksProvider);
    container->read(state::taskAttachmentsProvider);
    models::Project alone;
    alone.id = QStringLiteral("alone");
    alone.ownerId = data::demoUserId;
    alone.name = QStringLiteral("Только я");
    // A project with no member besides its owner, for the case where there is nobody to assign.
    start(repository->saveProject(alone));
    settle();
  }

  // One flush may queue work for the next, such as a save followed by a table update and a redraw.
  // The six rounds are a fixed allowance, not a wait until idle, so a longer chain would need
  // more.
  void settle() {
    for (int i = 0; i < 6; ++i) flush();
  }
  // Looks in the live task table and returns a copy. An unknown id gives a default Task with an
  // empty id, which is what exists() tests for.
  Task stored(const QString& id) {
    for (const auto& t : container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return *t;
    }
    return {};
  }
  bool exists(const QString& id) { return !stored(id).id.isEmpty(); }
  // Saves straight to the repository beneath the recorder, so recorder->savedTasks holds what the
  // sheet sends and not the test's own setup. The result is read back from the table, with
  // whatever the repository changed on saving.
  Task add(Task t) {
    if (t.ownerId.isEmpty()) t.ownerId = data::demoUserId;
    start(repository->saveTask(t));
    settle();
    return stored(t.id);
  }
  // Gives null if no sheet became visible, so a test that uses the pointer relies on the sheet
  // having opened.
  TaskEditor* open(const Task& t, bool edit = false) {
    start(openTaskEditor(window.get(), *container, t, edit));
    settle();
    return editor();
  }
  // findChildren also returns hidden widgets, so a closed sheet that has not yet been destroyed
  // must be skipped.
  TaskEditor* editor() const {
    for (TaskEditor* e : window->findChildren<TaskEditor*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }
  calendar::EventEditor* eventEditor() const {
    for (auto* e : window->findChildren<calendar::EventEditor*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }
  template <typename T = QWidget>
  T* shown(const char* name, QWidget* root = nullptr) const {
    // Without a root the search covers the open editor, and with no editor the result is null too.
    // Expecting null therefore says something about a section only while the sheet is open.
    if (!root) root = editor();
    if (!root) return nullptr;
    for (T* w : root->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  void click(QAbstractButton* button) {
    // A failed ASSERT here leaves click() only. The failure is recorded, but the calling test goes
    // on as if the click had been made.
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    settle();
  }
  // The open confirmation's message (nothing without one) and title.
  QWidget* dialog() const { return shown("confirmDialog", window.get()); }
  std::optional<QString> dialogMessage() const {
    // The message is the label carrying the "muted" property; if several do, the last one found is
    // returned. Nothing is returned without a visible dialog, which tells a missing question apart
    // from an empty one.
    std::optional<QString> message;
    if (QWidget* d = dialog()) {
      for (QLabel* label : d->findChildren<QLabel*>()) {
        if (label->property("muted").toBool()) message = label->text();
      }
    }
    return message;
  }
  void answer(bool yes) {
    QWidget* d = dialog();
    ASSERT_TRUE(d);
    click(shown<QPushButton>(yes ? "actionButton" : "cancelButton", d));
  }
  // Copies the rows in table order, which the attachment test relies on when it checks files by
  // index.
  std::vector<models::TaskAttachment> filesOf(const QString& taskId) {
    std::vector<models::TaskAttachment> files;
    for (const auto& a : container->read(state::taskAttachmentsProvider).valueOrEmpty()) {
      if (a->taskId == taskId) files.push_back(*a);
    }
    return files;
  }

  std::shared_ptr<Recorder> recorder;
};

Task task(const char* id, std::optional<QString> project = kHome,
          std::optional<QString> parent = std::nullopt) {
  // The owner stays empty for add() to fill in with the demo user, unless a test sets another one
  // first. The title is made from the id: "c" gives "Задача c".
  Task t;
  t.id = QString::fromLatin1(id);
  t.title = QStringLiteral("Задача ") + t.id;
  t.projectId = std::move(project);
  t.parentId = std::move(parent);
  return t;
}

// A file on disk for the picker to hand over (size as given, whatever the
// file holds).
platform::PickedFile picked(const QTemporaryDir& dir, const QString& name, qint64 size,
                            bool onDisk = true) {
  // With onDisk false the path names no file, yet the size is still reported. This lets a test
  // tell a decision made on the size from one made after trying to read.
  platform::PickedFile f;
  f.name = name;
  f.path = dir.filePath(name);
  f.size = size;
  if (onDisk) {
    QFile file(f.path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(int(size), 'x'));
  }
  return f;
}

TEST(TaskEditorProject, SectionsFollowTheProjectAndItsMembers) {
  Sheet h;
  struct Case {
    const char* name;
    std::optional<QString> project;
    bool pickers, confirmation, files;
  };
  const Case cases[] = {
      {"personal", std::nullopt, false, false, false},
      {"only the user", QStringLiteral("alone"), false, true, true},
      {"two members", kHome, true, true, true},
  };
  // The pickers need somebody else to choose, so the one-member project shows the confirmation
  // switch and the files but no pickers. A personal task shows none of the three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task t = task(c.name, c.project);
    // The case name serves as the id, with spaces turned into hyphens: "only the user" becomes
    // "only-the-user". "personal" has no space, so it can be reopened by that id after the loop.
    t.id = QString::fromLatin1(c.name).replace(u' ', u'-');
    h.open(h.add(t), true);
    EXPECT_TRUE(h.shown("itemKindSwitch"));
    EXPECT_TRUE(h.shown("urgencySelector"));
    EXPECT_TRUE(h.shown("projectBox"));
    EXPECT_EQ(bool(h.shown("assigneePicker")), c.pickers);
    EXPECT_EQ(bool(h.shown("watchersPicker")), c.pickers);
    EXPECT_EQ(bool(h.shown("confirmationSwitch")), c.confirmation);
    EXPECT_EQ(bool(h.shown("filesSection")), c.files);
    h.click(h.shown<QAbstractButton>("viewSegment"));
    EXPECT_EQ(bool(h.shown("filesSection")), c.files);
    // Closed before the next round, since editor() returns the first visible sheet and might
    // otherwise find this one.
    h.click(h.shown<QToolButton>("closeButton"));
  }

  // The levels and the matrix line.
  TaskEditor* editor = h.open(h.stored(QStringLiteral("personal")), true);
  // The segment's index is the level itself, so segment 3 gives urgency 3. With the importance
  // left at its default, the line must name the delegate quadrant.
  h.click(h.shown<LevelSelector>("urgencySelector")->segment(3));
  EXPECT_EQ(editor->workingCopy().urgency, 3);
  EXPECT_EQ(h.shown<QLabel>("quadrantLine")->text(),
            QStringLiteral("Матрица Эйзенхауэра: ") + labelOf(Quadrant::delegate).toLower());
}

TEST(TaskEditorProject, AnAssigneeWhoLeftShowsNoChipAndStaysStored) {
  Sheet h;
  Task t = task("left");
  // Not a member of prj-home, so the picker has no chip to show for this id.
  t.assigneeId = QStringLiteral("gone-user");
  h.add(t);
  TaskEditor* editor = h.open(h.stored("left"), true);
  auto* assignee = h.shown<features::common::PeoplePicker>("assigneePicker");
  ASSERT_TRUE(assignee);
  EXPECT_TRUE(assignee->selected().isEmpty());
  EXPECT_EQ(editor->workingCopy().assigneeId, QStringLiteral("gone-user"));
  // Taken just before the click, so the check that follows counts only what this save sends. The
  // save must carry the unknown assignee through, although the picker shows nobody selected.
  const std::size_t before = h.recorder->savedTasks.size();
  h.click(h.shown<QPushButton>("saveButton"));
  ASSERT_EQ(h.recorder->savedTasks.size(), before + 1);
  EXPECT_EQ(h.recorder->savedTasks.back().assigneeId, QStringLiteral("gone-user"));

  // Choosing Велина as the assignee, and as a watcher.
  editor = h.open(h.stored("left"), true);
  auto* picker = h.shown<features::common::PeoplePicker>("assigneePicker");
  QAbstractButton* chip = nullptr;
  // Chips are found by object name, "person_" and the user id, here "person_demo-velina". If none
  // matches, click() reports the null button.
  for (QAbstractButton* c : picker->chips()) {
    if (c->objectName() == QStringLiteral("person_") + kVelina) chip = c;
  }
  h.click(chip);
  EXPECT_EQ(editor->workingCopy().assigneeId, kVelina);
  // The picker is looked up again instead of reusing the pointer from before the click, as
  // choosing a person may rebuild the section.
  EXPECT_EQ(h.shown<features::common::PeoplePicker>("assigneePicker")->selected(),
            QStringList{kVelina});
}

TEST(TaskEditorProject, MovingToPersonalClearsPeopleAndTheSubtreeFollows) {
  Sheet h;
  Task parent = task("p");
  parent.assigneeId = kVelina;
  parent.watchers = {kVelina};
  h.add(parent);
  h.add(task("c", kHome, QStringLiteral("p")));
  h.add(task("g", kHome, QStringLiteral("c")));
  TaskEditor* editor = h.open(h.stored("p"), true);
  auto* box = h.shown<QComboBox>("projectBox");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->currentText(), QStringLiteral("Ремонт квартиры"));
  EXPECT_EQ(box->itemText(0), QStringLiteral("Личная задача"));
  // Qt emits activated when the user picks an item, not when code sets the index, so the test
  // emits it to act as the user.
  emit box->activated(0);
  h.settle();
  // The choice takes effect in the working copy at once, before saving: the project goes, and the
  // assignee and watcher go with it, as a personal task has no members. The sections that depend
  // on a project disappear too.
  EXPECT_EQ(editor->workingCopy().projectId, std::nullopt);
  EXPECT_EQ(editor->workingCopy().assigneeId, std::nullopt);
  EXPECT_TRUE(editor->workingCopy().watchers.isEmpty());
  EXPECT_FALSE(h.shown("assigneePicker"));
  EXPECT_FALSE(h.shown("filesSection"));

  const std::size_t before = h.recorder->savedTasks.size();
  h.click(h.shown<QPushButton>("saveButton"));
  EXPECT_FALSE(h.editor());
  // The recorder sees what the sheet sends: the parent, then its subtree,
  // parents first, each with the new project.
  const std::vector<Task> saved(h.recorder->savedTasks.begin() + std::ptrdiff_t(before),
                                h.recorder->savedTasks.end());
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].id, QStringLiteral("p"));
  EXPECT_EQ(saved[1].id, QStringLiteral("c"));
  EXPECT_EQ(saved[2].id, QStringLiteral("g"));
  for (const Task& t : saved) EXPECT_EQ(t.projectId, std::nullopt) << t.id.toStdString();
  // Only the project of a subtask changes; its other fields go back as stored.
  EXPECT_EQ(saved[1].title, QStringLiteral("Задача c"));
  // And the repository holds them there.
  for (const char* id : {"p", "c", "g"}) EXPECT_EQ(h.stored(id).projectId, std::nullopt) << id;
}

TEST(TaskEditorProject, ConfirmationForTheAssigneeAndTheAuthor) {
  Sheet h;
  // Велина's task, assigned to the user and marked done.
  Task theirs = task("theirs");
  // The user is the assignee here, not the author. Done without confirmation is the waiting state,
  // and this side gets only the text: no confirm button, and a switch that is shown but disabled.
  theirs.ownerId = kVelina;
  theirs.assigneeId = data::demoUserId;
  theirs.requiresConfirmation = true;
  theirs.isDone = true;
  h.add(theirs);
  ASSERT_FALSE(h.stored("theirs").isConfirmed);
  h.open(h.stored("theirs"));
  auto* text = h.shown<QLabel>("confirmationText");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), QStringLiteral("Выполнено. Ждём подтверждения от автора: Велина."));
  EXPECT_FALSE(h.shown("confirmButton"));
  h.click(h.shown<QAbstractButton>("editSegment"));
  EXPECT_FALSE(h.shown<QCheckBox>("confirmationSwitch")->isEnabled());
  h.click(h.shown<QToolButton>("closeButton"));

  // The user's own task, done by the assignee and waiting.
  Task mine = task("mine");
  // Stored in two steps: first as done, then with the waiting state laid over the row as read
  // back. The assert after the second save makes sure the repository kept it done and unconfirmed
  // before the sheet opens on it.
  mine.assigneeId = kVelina;
  mine.isDone = true;
  h.add(mine);
  mine = h.stored("mine");
  mine.requiresConfirmation = true;
  mine.isConfirmed = false;
  h.add(mine);
  ASSERT_TRUE(h.stored("mine").isDone && !h.stored("mine").isConfirmed);
  h.open(h.stored("mine"));
  EXPECT_EQ(
      h.shown<QLabel>("confirmationText")->text(),
      QStringLiteral("Исполнитель отметил задачу выполненной. Проверьте результат и подтвердите."));
  EXPECT_TRUE(h.shown("confirmButton"));
  // Reopening takes back the done mark and leaves nothing to confirm, so the card goes while the
  // sheet stays open for the switch checks below.
  h.click(h.shown<QPushButton>("reopenButton"));
  EXPECT_FALSE(h.stored("mine").isDone);
  EXPECT_FALSE(h.stored("mine").isConfirmed);
  EXPECT_FALSE(h.shown("confirmationCard"));

  // The switch: the author's, and it clears the confirmation.
  TaskEditor* editor = h.editor();
  h.click(h.shown<QAbstractButton>("editSegment"));
  auto* toggle = h.shown<QCheckBox>("confirmationSwitch");
  ASSERT_TRUE(toggle);
  EXPECT_TRUE(qobject_cast<widgets::SwitchBox*>(toggle)) << "a switch row";
  EXPECT_TRUE(toggle->isEnabled());
  EXPECT_TRUE(toggle->isChecked());
  // The stored task is unconfirmed by now, so the confirmation is put into the working copy by
  // hand. Without that, the last expectation would hold even if switching off cleared nothing.
  Task confirmed = editor->workingCopy();
  confirmed.isConfirmed = true;
  editor->setWorkingCopy(confirmed);
  h.click(toggle);
  EXPECT_FALSE(editor->workingCopy().requiresConfirmation);
  EXPECT_FALSE(editor->workingCopy().isConfirmed);
}

TEST(TaskEditorProject, AttachingSkipsTheTooBigFileUnreadAndGoesOn) {
  Sheet h;
  QTemporaryDir dir;
  h.add(task("f"));
  TaskEditor* editor = h.open(h.stored("f"), true);
  // The big one is not on disk: reading it would fail with another message.
  h.dialogs->answerOpen({picked(dir, QStringLiteral("one.png"), 10),
                         picked(dir, QStringLiteral("big.pdf"), 21 * 1024 * 1024, false),
                         picked(dir, QStringLiteral("three.txt"), 20)});
  // The second file counts as 21 * 1024 * 1024 = 22020096 bytes, above the limit of 20 * 1024 *
  // 1024 = 20971520. It sits between two small ones, so finding three.txt stored shows that the
  // loop went on after the refusal.
  h.click(h.shown<QPushButton>("attachButton"));
  ASSERT_EQ(h.dialogs->openRequests().size(), 1u);
  // The dialog is asked for paths and sizes without contents, which is what lets the size be
  // checked before a file is read.
  EXPECT_FALSE(h.dialogs->openRequests()[0].withData);
  EXPECT_TRUE(h.dialogs->openRequests()[0].multiple);
  EXPECT_EQ(h.dialogs->openRequests()[0].title, QStringLiteral("Прикрепить файлы"));
  EXPECT_EQ(h.host->text(), QStringLiteral("Файл больше 20 МБ"));
  const auto files = h.filesOf(QStringLiteral("f"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].fileName, QStringLiteral("one.png"));
  EXPECT_EQ(files[1].fileName, QStringLiteral("three.txt"));
  EXPECT_EQ(files[0].mimeType, QStringLiteral("image/png"));
  EXPECT_FALSE(editor->isUploading());
  EXPECT_TRUE(h.shown("attachButton"));

  // The rows: image icon first, size and uploader.
  QList<QWidget*> rows;
  // Hidden rows are left out, as widgets from an earlier state of the list may still be children
  // of the editor.
  for (QWidget* w : editor->findChildren<QWidget*>(QStringLiteral("fileRow"))) {
    if (w->isVisible()) rows.push_back(w);
  }
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(h.shown("imageIcon", rows[0]));
  EXPECT_TRUE(h.shown("fileIcon", rows[1]));
  EXPECT_EQ(h.shown<QLabel>("fileCaption", rows[0])->text(), QStringLiteral("10 Б · Вы"));

  // Deleting asks with the name.
  h.click(h.shown<QToolButton>("deleteFileButton", rows[0]));
  ASSERT_TRUE(h.dialog());
  h.answer(true);
  EXPECT_EQ(h.filesOf(QStringLiteral("f")).size(), 1u);
}

TEST(TaskEditorProject, ANewTaskIsStoredUnderTheFirstFileName) {
  Sheet h;
  QTemporaryDir dir;
  // Opened with a project but no title. Attaching needs a stored task, so the sheet saves it first
  // and borrows the file's name as the title.
  TaskEditor* editor = h.open(newTask(*h.container, kHome));
  ASSERT_TRUE(editor->isNew());
  h.dialogs->answerOpen({picked(dir, QStringLiteral("акт.pdf"), 5)});
  h.click(h.shown<QPushButton>("attachButton"));
  EXPECT_TRUE(editor->isPersisted());
  // The same sheet must stay open: storing the task early does not close or replace it.
  EXPECT_EQ(h.editor(), editor);
  const Task stored = h.stored(editor->workingCopy().id);
  EXPECT_EQ(stored.title, QStringLiteral("акт.pdf"));
  EXPECT_EQ(h.filesOf(stored.id).size(), 1u);
  // Still new to the sheet: no mode switch, the title of a new task.
  EXPECT_FALSE(h.shown("modeSwitch"));
}

TEST(TaskEditorProject, AFileChipsTooltipShowsItsNameAsWritten) {
  Sheet h;
  QTemporaryDir dir;
  h.add(task("h"));
  h.open(h.stored("h"));
  std::vector<platform::PickedFile> files;
  for (const QString& name : testing_hostile::hostileNames()) {
    // The file on disk gets a plain numbered name, f0.txt, f1.txt and so on, and only the reported
    // name is replaced. The odd names thus reach the sheet without having to be valid in the file
    // system.
    platform::PickedFile file = picked(dir, QStringLiteral("f%1.txt").arg(files.size()), 3);
    file.name = name;
    files.push_back(file);
  }
  h.dialogs->answerOpen(files);
  h.click(h.shown<QPushButton>("attachButton"));
  QStringList seen;
  for (QLabel* label : h.editor()->findChildren<QLabel*>(QStringLiteral("fileName"))) {
    // Two checks on each tooltip: it must refer to no resources, and its visible text is collected
    // to be compared with the names exactly as given, so markup in a name has to show as
    // characters.
    const auto shown = testing_hostile::shownToolTip(label->toolTip());
    EXPECT_TRUE(shown.resources.isEmpty()) << shown.resources.join(u' ').toStdString();
    seen << shown.text;
  }
  for (const QString& name : testing_hostile::hostileNames()) EXPECT_TRUE(seen.contains(name));
}

TEST(TaskEditorProject, OnlyWebAddressesOfFilesAreOpened) {
  Sheet h;
  QTemporaryDir dir;
  h.add(task("o"));
  h.open(h.stored("o"));
  h.dialogs->answerOpen({picked(dir, QStringLiteral("a.txt"), 3)});
  h.click(h.shown<QPushButton>("attachButton"));
  // The demo hands out data: addresses.
  h.click(h.shown<QAbstractButton>("fileRow"));
  // The refusal comes before the opener is called, so nothing is recorded there and the user sees
  // a message instead.
  EXPECT_TRUE(h.opener->opened().empty());
  EXPECT_EQ(h.host->text(), QStringLiteral("Не удалось открыть файл: неподдерживаемый адрес"));
}

TEST(TaskEditorProject, ConversionIsRefusedWithASubtask) {
  Sheet h;
  h.add(task("s"));
  h.add(task("s1", kHome, QStringLiteral("s")));
  h.open(h.stored("s"), true);
  h.click(h.shown<QAbstractButton>("eventSegment"));
  EXPECT_EQ(h.host->text(),
            QStringLiteral("У задачи есть подзадачи, а у события их не бывает. Сначала удалите или "
                           "перенесите подзадачи"));
  // A refusal leaves everything as it was: the task sheet stays open, no event editor appears and
  // no event is saved.
  EXPECT_TRUE(h.editor());
  EXPECT_FALSE(h.eventEditor());
  EXPECT_TRUE(h.recorder->savedEvents.empty());

  // A pending subtask of a new task counts too.
  h.click(h.shown<QToolButton>("closeButton"));
  // Here the subtask exists only in the sheet, as neither task has been saved. A check of the
  // stored rows alone would miss it and let the conversion through.
  TaskEditor* editor = h.open(newTask(*h.container));
  editor->titleField()->setText(QStringLiteral("Родитель"));
  editor->subtaskField()->setText(QStringLiteral("Дочка"));
  editor->addSubtask();
  h.click(h.shown<QAbstractButton>("eventSegment"));
  EXPECT_FALSE(h.eventEditor());
}

TEST(TaskEditorProject, ANewTaskBecomesAnUnsavedEvent) {
  Sheet h;
  TaskEditor* editor = h.open(newTask(*h.container));
  editor->titleField()->setText(QStringLiteral("Созвон"));
  h.click(h.shown<QAbstractButton>("eventSegment"));
  // Nothing is stored yet, so there is nothing to archive and no question to ask. The title moves
  // to a new event, and neither a task nor an event is saved until the user saves it.
  EXPECT_FALSE(h.dialog());
  EXPECT_FALSE(h.editor());
  calendar::EventEditor* event = h.eventEditor();
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->isNew());
  EXPECT_EQ(event->working().title, QStringLiteral("Созвон"));
  EXPECT_TRUE(h.recorder->savedEvents.empty());
  EXPECT_TRUE(h.recorder->savedTasks.empty());
}

TEST(TaskEditorProject, AStoredTaskAsksNamingTheProjectThenGoesToTheArchive) {
  struct Case {
    const char* name;
    bool early;  // a new task stored early for a file
  };
  for (const Case& c : {Case{"stored", false}, Case{"stored early", true}}) {
    SCOPED_TRACE(c.name);
    // A fresh sheet and recorder for each case, so the counts of saved events and deleted tasks
    // start from zero.
    Sheet h;
    QTemporaryDir dir;
    QString id;
    if (c.early) {
      // Attaching the file stores this new task, so from then on it must be treated like any
      // stored one: converting it asks first and then archives the row.
      TaskEditor* editor = h.open(newTask(*h.container, kHome));
      editor->titleField()->setText(QStringLiteral("Замер окон"));
      h.dialogs->answerOpen({picked(dir, QStringLiteral("plan.png"), 4)});
      h.click(h.shown<QPushButton>("attachButton"));
      ASSERT_TRUE(editor->isPersisted());
      id = editor->workingCopy().id;
    } else {
      Task t = task("e");
      t.title = QStringLiteral("Замер окон");
      h.open(h.add(t), true);
      id = t.id;
    }
    ASSERT_TRUE(h.exists(id));
    h.click(h.shown<QAbstractButton>("eventSegment"));
    ASSERT_TRUE(h.dialog());
    EXPECT_EQ(h.dialogMessage(),
              QStringLiteral("Задача исчезнет из списка задач и проекта «Ремонт квартиры», вместо "
                             "неё в календаре появится событие."));
    // Declining changes nothing.
    h.answer(false);
    // After the refusal the task sheet is still there and no event was sent, so the same segment
    // can be pressed again and must ask again.
    EXPECT_TRUE(h.editor());
    EXPECT_TRUE(h.recorder->savedEvents.empty());
    h.click(h.shown<QAbstractButton>("eventSegment"));
    h.answer(true);
    // Exactly one event, although the conversion was requested twice: the declined attempt must
    // leave nothing behind.
    ASSERT_EQ(h.recorder->savedEvents.size(), 1u);
    EXPECT_EQ(h.recorder->savedEvents[0].title, QStringLiteral("Замер окон"));
    EXPECT_FALSE(h.exists(id));
    EXPECT_EQ(h.recorder->deletedTasks, std::vector<QString>{id});
    // Leaving the live table is not proof enough, as a row erased for good would look the same
    // there. The task must also be found among the deleted ones.
    auto archived = start(h.repository->fetchDeletedTasks());
    ASSERT_TRUE(archived->value);
    bool inArchive = false;
    for (const auto& t : *archived->value) inArchive = inArchive || t->id == id;
    EXPECT_TRUE(inArchive);
    EXPECT_FALSE(h.editor());
    calendar::EventEditor* event = h.eventEditor();
    ASSERT_TRUE(event);
    // Unlike the event made from an unsaved task, this one is already stored, and the editor must
    // be showing that same event and not a second copy.
    EXPECT_FALSE(event->isNew());
    EXPECT_EQ(event->working().id, h.recorder->savedEvents[0].id);
  }
}

// A project task with an assignee, a confirmation and two attachments fits
// its sheet in either segment and theme.
TEST(TaskEditorProject, EditAndViewAreSoundInBothThemes) {
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    SCOPED_TRACE(mode == state::ThemeMode::dark ? "dark" : "light");
    // Declared before the sheet, so the theme is applied when the window is built and outlives it.
    // Animations are off so that the layout is measured in its final state and not partway through
    // a transition.
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    Sheet h;
    QTemporaryDir files;
    Task t = task("pic");
    t.title = QStringLiteral("Поклеить обои");
    t.assigneeId = kVelina;
    t.requiresConfirmation = true;
    t.urgency = 3;
    h.add(t);
    TaskEditor* editor = h.open(h.stored("pic"), true);
    h.dialogs->answerOpen({picked(files, QStringLiteral("стена.jpg"), 2048),
                           picked(files, QStringLiteral("чек & смета.pdf"), 300)});
    h.click(h.shown<QPushButton>("attachButton"));
    // Checks the editor's parent rather than the editor alone, so what surrounds the form is
    // measured with it.
    testing_layout::expectSound(editor->parentWidget(), QStringLiteral("editing"));
    h.click(h.shown<QAbstractButton>("viewSegment"));
    testing_layout::expectSound(editor->parentWidget(), QStringLiteral("viewing"));
  }
}

}  // namespace
}  // namespace features::tasks::task_editor_project_test
