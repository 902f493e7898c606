// The task sheet in a window of the organiser with the demo repository
// behind a recorder of saves, and the date-time wheel answered by the test.
// The sheet as drawn in both themes.
#include "features/tasks/task_editor.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "../calendar/refusing_repository.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_editor_rules.h"
#include "features/tasks/task_editor_sections.h"
#include "features/tasks/task_editor_sheet.h"
#include "layout_check.h"
#include "models/project.h"
#include "platform/async.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/content_scroll_area.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/selectable_text.h"
#include "widgets/switch_box.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <deque>

namespace features::tasks::task_editor_test {
namespace {

using models::Task;
using testing_support::start;

// Reads the wall time in the application's current zone, in 2026. The tests compare these values
// with UTC ones; QDateTime equality compares instants, so local(3, 10, 14) equals its own toUTC().
QDateTime local(int month, int day, int hour, int minute = 0) {
  return core::LocalZone::current()->at(QDate(2026, month, day), QTime(hour, minute));
}

// ---- the arithmetic ------------------------------------------------------------------

TEST(TaskEditorRules, ReminderChoicesCountOnInstantsAndReadBack) {
  struct Case {
    const char* name;
    QDateTime due;
    bool allDay;
    std::optional<int> choice;
    QDateTime reminder;  // local
  };
  // A timed task counts back from its due time: 15 minutes before 14:00 is 13:45. An all-day task
  // is stored at midnight but counts from 09:00 of its day, so 180 minutes before 10 March is
  // 06:00 and 1,440 minutes before is 09:00 on 9 March.
  const Case cases[] = {
      {"timed, 15 minutes", local(3, 10, 14), false, 15, local(3, 10, 13, 45)},
      {"timed, at the due time", local(3, 10, 14), false, 0, local(3, 10, 14)},
      {"all-day, a day before", local(3, 10, 0), true, 1440, local(3, 9, 9)},
      {"all-day, 3 hours before", local(3, 10, 0), true, 180, local(3, 10, 6)},
      // A day before a clock change is 1,440 minutes, not the same wall time.
      {"all-day over New York's change", local(3, 9, 0), true, 1440,
       core::LocalZone::current()->fromMs(local(3, 9, 9).toMSecsSinceEpoch() - 86'400'000)},
      {"all-day over Europe's change", local(3, 30, 0), true, 1440,
       core::LocalZone::current()->fromMs(local(3, 30, 9).toMSecsSinceEpoch() - 86'400'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task t;
    // Due times are kept in UTC, while the table gives them in local time for reading.
    t.dueAt = c.due.toUTC();
    t.dueAllDay = c.allDay;
    const std::optional<QDateTime> at = computeRemindAt(t, c.choice);
    // Stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->toMSecsSinceEpoch(), c.reminder.toMSecsSinceEpoch());
    // The computed instant goes back into the task, so that detectPreset has to find the choice
    // again from the due time and the reminder alone. The two functions must stay each other's
    // inverse for these offsets.
    t.remindAt = at;
    EXPECT_EQ(detectPreset(t), c.choice);
  }

  Task t;
  t.dueAt = local(3, 10, 14).toUTC();
  // No choice means no reminder, and a task without a stored reminder reads back as no choice; it
  // is not taken for the offset 0.
  EXPECT_EQ(computeRemindAt(t, std::nullopt), std::nullopt);
  EXPECT_EQ(detectPreset(t), std::nullopt);
  // 25 minutes, and a reminder after the due time, read back as free times.
  for (int minutes : {25, -15}) {
    // With the due time at 14:00, 25 gives 13:35 and -15 gives 14:15. The loop leaves t with the
    // 14:15 reminder, which the repeating task below copies.
    t.remindAt = t.dueAt->addSecs(-60 * minutes);
    EXPECT_EQ(detectPreset(t), kCustomReminder) << minutes;
    // For a free time computeRemindAt hands back the reminder the task already holds, so saving
    // does not move it.
    EXPECT_EQ(computeRemindAt(t, kCustomReminder), t.remindAt);
  }
  // Without a due date an offset gives nothing; a stored time is free.
  Task undated;
  undated.remindAt = local(3, 10, 8).toUTC();
  // An offset needs a due time to count from, so the stored 08:00 is not used as a fallback.
  EXPECT_EQ(computeRemindAt(undated, 60), std::nullopt);
  EXPECT_EQ(detectPreset(undated), kCustomReminder);

  // Clearing the due date takes the rule and an offset, keeps a free time.
  Task repeating = t;
  // A rule needs a due date to repeat from, which is why clearing the date has to take the rule
  // too. The reminder is at 14:15, 15 minutes after the due time.
  repeating.rrule = QStringLiteral("FREQ=DAILY");
  const DueDraft hour = withDueCleared({repeating, 60});
  // One expectation covers three absences: it fails if the due date, the rule or the reminder
  // choice is still set.
  EXPECT_FALSE(hour.task.dueAt || hour.task.rrule || hour.reminder);
  const DueDraft free = withDueCleared({repeating, kCustomReminder});
  EXPECT_EQ(free.reminder, kCustomReminder);
  EXPECT_EQ(free.task.remindAt, repeating.remindAt);
  // A cancelled free-time pick keeps the choice so far.
  EXPECT_EQ(withCustomReminder({repeating, 15}, std::nullopt), (DueDraft{repeating, 15}));
  // A picked time replaces the offset of 15: the choice becomes the free one and the time goes
  // into the task as picked, without reference to the due date.
  const DueDraft picked = withCustomReminder({repeating, 15}, local(3, 11, 7));
  EXPECT_EQ(picked.reminder, kCustomReminder);
  EXPECT_EQ(picked.task.remindAt, local(3, 11, 7));
}

// The pure functions behind the due controls take a task and the current time as arguments, so no
// sheet or clock is needed here.
TEST(TaskEditorRules, DueControls) {
  Task t;
  t.dueAt = local(3, 10, 14, 30).toUTC();
  // Turning all-day on moves 14:30 to midnight of the same local day, which drops the time.
  // Turning it off again therefore gives the default 18:00 and not 14:30.
  EXPECT_EQ(withAllDay(t, true).dueAt, local(3, 10, 0));
  EXPECT_TRUE(withAllDay(t, true).dueAllDay);
  EXPECT_EQ(withAllDay(withAllDay(t, true), false).dueAt, local(3, 10, 18));
  const QDateTime now = local(3, 10, 11);
  // A rule on an undated task makes it due today at midnight, all day, so that the repeat has a
  // first date.
  const Task daily = withRepeatRule(Task{}, QStringLiteral("FREQ=DAILY"), now);
  EXPECT_EQ(daily.dueAt, local(3, 10, 0));
  EXPECT_TRUE(daily.dueAllDay);
  // Removing the rule leaves the date it brought: the two are undone separately.
  EXPECT_EQ(withRepeatRule(daily, std::nullopt, now).dueAt, daily.dueAt);
  // Without a due date the due wheel starts at 18:00 today and the reminder wheel an hour after
  // 11:00. With a due date the reminder wheel starts at that date.
  EXPECT_EQ(dueWheelStart(Task{}, now), local(3, 10, 18));
  EXPECT_EQ(reminderWheelStart(Task{}, now), local(3, 10, 12));
  EXPECT_EQ(reminderWheelStart(t, now), local(3, 10, 14, 30));
}

TEST(TaskEditorRules, ReorderPositions) {
  using P = std::vector<SubtaskPosition>;
  // Whole numbers with gaps of 1 leave room to halve, so one moved row can take a place between
  // two others without touching them.
  const P abc = {{"A", 1}, {"B", 2}, {"C", 3}};
  // Equal positions leave no number between neighbours, so a move here has to renumber.
  const P same = {{"A", 5}, {"B", 5}, {"C", 5}};
  struct Case {
    const char* name;
    // The rows are in their displayed order, which need not be the order of their positions. The
    // slot is a gap counted before the row is lifted out: 0 lies above the first row, and the row
    // count lies below the last.
    P rows;
    int from;
    int slot;
    P changed;
  };
  // Between B at 2 and C at 3 a row gets 2.5; below the last it gets 3 + 1 = 4, above the first 1
  // - 1 = 0. Where the neighbours leave no room, the rows from the drop on count up from the one
  // above: with A at 5, C becomes 6 and B 7. The slots right above and below the row itself change
  // nothing.
  const Case cases[] = {
      {"A below B", abc, 0, 2, {{"A", 2.5}}},
      {"A below C", abc, 0, 3, {{"A", 4}}},
      {"C above A", abc, 2, 0, {{"C", 0}}},
      {"C between A and B, all equal", same, 2, 1, {{"C", 6}, {"B", 7}}},
      {"out of order neighbours", {{"A", 3}, {"B", 1}, {"C", 2}}, 2, 1, {{"C", 4}, {"B", 5}}},
      {"dropped above itself", abc, 1, 1, {}},
      {"dropped below itself", abc, 1, 2, {}},
      {"one row", {{"A", 1}}, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result lists the changed rows in their new order, and an empty list means that there is
    // nothing to store.
    EXPECT_EQ(reorderedPositions(c.rows, c.from, c.slot), c.changed);
  }
}

// ---- the sheet ------------------------------------------------------------------------

struct WheelScript {
  // The arguments of one opening of the wheel, kept so that a test can check what the sheet asked
  // for.
  struct Call {
    QDateTime initial;
    QString title;
    bool allowClear;
    bool withTime;
  };
  // Grows by one with each opening, cancelled ones included, so back() is the latest.
  std::vector<Call> calls;
  // The next answers in order; nothing (or none left) cancels.
  std::deque<std::optional<widgets::WheelPick>> answers;
};

// The parameters are taken by value because the coroutine is suspended before it ends: references
// to the caller's arguments could dangle by then. The shared pointer keeps the script alive as
// well.
QCoro::Task<std::optional<widgets::WheelPick>> scriptedWheel(std::shared_ptr<WheelScript> script,
                                                             QDateTime initial, QString title,
                                                             bool allowClear, bool withTime) {
  script->calls.push_back({initial, title, allowClear, withTime});
  std::optional<widgets::WheelPick> answer;
  // The answer is taken before the wait, so a test must queue it before the click that opens the
  // wheel. An empty queue leaves the optional unset, which the sheet reads as a cancel.
  if (!script->answers.empty()) {
    answer = script->answers.front();
    script->answers.pop_front();
  }
  co_await platform::laterTurn();  // a dialog answers on a later turn
  co_return answer;
}

std::vector<platform::Override> wheelOverride(const std::shared_ptr<WheelScript>& script) {
  std::vector<platform::Override> overrides;
  // Puts the script in the place of the real wheel through the provider, so the sheet's own path
  // to the wheel is the one under test. The parent widget is dropped, as no dialog is built.
  overrides.push_back(dateTimeWheelProvider.overrideWithValue(
      DateTimeWheel([script](QWidget*, QDateTime initial, QString title, bool clear, bool time) {
        return scriptedWheel(script, std::move(initial), std::move(title), clear, time);
      })));
  return overrides;
}

using Recorder = features::calendar::testing::RefusingRepository;

// The fixture of the sheet tests. Tests put data in through the repository underneath and act
// through the sheet, whose saves pass the recorder. So savedTasks tells what the sheet stored,
// apart from what the test prepared.
struct Sheet : widgets::testing::KitHarness {
  // The base class is initialised before the members, so wheelOverride(s) still reads the pointer
  // that the member then takes over. Harness and test share one script.
  explicit Sheet(std::shared_ptr<WheelScript> s = std::make_shared<WheelScript>())
      : KitHarness({900, 800}, wheelOverride(s)), wheel(std::move(s)) {
    // Sign in again so that the user's repository is the recorder.
    start(auth->signOut());
    flush();
    // The recorder wraps the harness's repository and passes on what it does not refuse. It has to
    // be in place before the second sign-in, which is when the user's repository is chosen.
    recorder = std::make_shared<Recorder>(repository);
    custom = recorder;
    start(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    settle();
    container->read(state::tasksProvider);
    // Two projects with different rights: the demo user owns "own" and is a viewer in "viewed",
    // which belongs to someone else. The role refers to its project by id, so the project is saved
    // first.
    start(repository->saveProject(project("own", data::demoUserId)));
    start(repository->saveProject(project("viewed", QStringLiteral("someone"))));
    start(repository->setMemberRole(QStringLiteral("viewed"), data::demoUserId,
                                    models::ProjectRole::viewer));
    settle();
  }

  static models::Project project(const char* id, QString owner) {
    models::Project p;
    p.id = QString::fromLatin1(id);
    p.ownerId = std::move(owner);
    p.name = QStringLiteral("Проект ") + p.id;
    return p;
  }

  // One flush is not enough where a finished step queues the next on a later turn, as with a wheel
  // answer that then changes the form, or a save that then updates the list.
  void settle() {
    for (int i = 0; i < 6; ++i) flush();
  }

  // Looks the task up in the list that the application shows, so it proves that a save has reached
  // the state too. A missing id gives a default Task, whose empty id is how exists() tells that it
  // is gone.
  Task stored(const QString& id) {
    for (const auto& t : container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return *t;
    }
    return {};
  }
  bool exists(const QString& id) { return !stored(id).id.isEmpty(); }
  Task add(Task t) {
    // Fills in the owner just where the test left it blank.
    if (t.ownerId.isEmpty()) t.ownerId = data::demoUserId;
    start(repository->saveTask(t));
    settle();
    // Returns the copy from the list, so a test opens the sheet with what was stored and not with
    // its own draft.
    return stored(t.id);
  }

  TaskEditor* open(const Task& t, bool edit = false) {
    // The outcome is kept because it stays open as long as the sheet does; closed->done then tells
    // that the caller of openTaskEditor was released.
    closed = start(openTaskEditor(window.get(), *container, t, edit));
    settle();
    return editor();
  }
  // The sheet that shows (a closed one goes on a later turn).
  TaskEditor* editor() const {
    // A sheet that has been closed is still a child of the window for a while, so the visible one
    // is picked. Close one sheet before opening the next, or the first found may be the old one.
    for (TaskEditor* e : window->findChildren<TaskEditor*>()) {
      if (e->isVisible()) return e;
    }
    return nullptr;
  }

  // The child of that name that shows (the view body is rebuilt, and its
  // old parts go on a later turn).
  template <typename T = QWidget>
  T* shown(const char* name, QWidget* root = nullptr) const {
    // Without a root the search starts at the visible sheet. With no sheet the result is null,
    // just as for a missing part, so assert the editor before expecting that a part is absent.
    if (!root) root = editor();
    if (!root) return nullptr;
    for (T* w : root->findChildren<T*>(QString::fromLatin1(name))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // The assertions end this helper and not the calling test, which goes on with the failure
  // recorded.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    // QAbstractButton::click() does nothing on a disabled button, so without this check a later
    // expectation would fail far from its cause.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    button->click();
    settle();
  }
  // Takes the number of saves counted before an action and returns what was saved after it. It
  // must not be greater than the present number of saves.
  std::vector<Task> savesSince(std::size_t from) const {
    return {recorder->savedTasks.begin() + std::ptrdiff_t(from), recorder->savedTasks.end()};
  }

  std::shared_ptr<WheelScript> wheel;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<testing_support::Outcome<void>> closed;
};

// The defaults give a task in the project the demo user owns. A project of nullopt makes a
// personal task, and a parent id makes a subtask.
Task task(const char* id, std::optional<QString> project = QStringLiteral("own"),
          std::optional<QString> parent = std::nullopt) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.title = QStringLiteral("Задача ") + t.id;
  t.projectId = std::move(project);
  t.parentId = std::move(parent);
  return t;
}

// Typing into a field (the test library types ASCII only).
void type(QLineEdit* field, const QString& text) { field->insert(text); }

// What the project row of the form does.
Task inProject(Task t, std::optional<QString> project) {
  // Changes a copy and hands it back for setWorkingCopy(), so the sheet's own copy changes in that
  // one call.
  t.projectId = std::move(project);
  return t;
}

TEST(TaskEditorSheet, ANewTaskIsStoredFirstThenItsSubtasksInOrder) {
  Sheet h;
  // A new task opens in the form although edit is not passed, since there is nothing stored to
  // view.
  TaskEditor* editor = h.open(newTask(*h.container, QStringLiteral("own")));
  ASSERT_TRUE(editor);
  EXPECT_EQ(h.shown<QLabel>("sheetTitle")->text(), QStringLiteral("Новая задача"));
  // There is no view to switch to and nothing to delete yet. The all-day switch and the calendar
  // box wait for a due date.
  EXPECT_FALSE(h.shown("modeSwitch"));
  EXPECT_FALSE(h.shown("deleteButton"));
  EXPECT_FALSE(h.shown("allDaySwitch"));
  EXPECT_FALSE(h.shown("calendarBox"));
  EXPECT_EQ(QApplication::focusWidget(), editor->titleField());

  type(editor->titleField(), QStringLiteral("Покрасить стены"));
  // Enter in the title leads on to the subtask field, and that field keeps the focus after each
  // Enter, so a list can be typed without the mouse.
  QTest::keyClick(editor->titleField(), Qt::Key_Return);
  QLineEdit* add = editor->subtaskField();
  EXPECT_EQ(QApplication::focusWidget(), add);
  type(add, QStringLiteral("  Белая  "));
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_TRUE(add->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), add);
  type(add, QStringLiteral("Синяя"));
  // The button adds what is typed just as Enter does; the spaces around the first title are
  // trimmed before it is stored.
  h.click(h.shown<QToolButton>("addSubtaskButton"));
  QTest::keyClick(add, Qt::Key_Return);  // empty: nothing
  ASSERT_EQ(editor->pendingSubtasks().size(), 2u);
  EXPECT_EQ(h.shown<QLabel>("subtaskCount")->text(), QStringLiteral("0/2"));
  // Subtasks of a task that is not stored have no parent to belong to yet, so they wait in the
  // sheet until the save.
  EXPECT_TRUE(h.recorder->savedTasks.empty());

  // The form moves the task to another project before it is first stored:
  // its subtasks go with it.
  start(h.repository->saveProject(Sheet::project("other", data::demoUserId)));
  h.settle();
  editor->setWorkingCopy(inProject(editor->workingCopy(), QStringLiteral("other")));

  // A refused save keeps the sheet with its working copy.
  h.recorder->refuse = h.recorder->saves + 1;
  // The recorder refuses by the running number of the save, and saves + 1 is the next one: the
  // parent's. The second click has a higher number and goes through.
  h.click(h.shown<QPushButton>("saveButton"));
  ASSERT_EQ(h.editor(), editor);
  EXPECT_EQ(h.host->text(), QStringLiteral("Отказано: задача"));
  // Both subtasks must outlive the refusal, or a second try would store the task without them.
  EXPECT_EQ(editor->pendingSubtasks().size(), 2u);
  EXPECT_TRUE(h.shown<QPushButton>("saveButton")->isEnabled());

  // Counted after the refused try, so that it cannot enter the three saves checked below, whether
  // or not the recorder listed it.
  const std::size_t before = h.recorder->savedTasks.size();
  h.click(h.shown<QPushButton>("saveButton"));
  EXPECT_FALSE(h.editor());
  EXPECT_TRUE(h.closed->done);
  const std::vector<Task> saved = h.savesSince(before);
  ASSERT_EQ(saved.size(), 3u);
  // The order matters: the parent goes first because the subtasks carry its id, and they follow in
  // the order they were added.
  EXPECT_EQ(saved[0].title, QStringLiteral("Покрасить стены"));
  EXPECT_EQ(saved[1].title, QStringLiteral("Белая"));
  EXPECT_EQ(saved[2].title, QStringLiteral("Синяя"));
  // The subtasks were added while the task was in "own", so their project has to be taken at the
  // time of saving and not at the time of adding.
  for (const Task& t : saved) EXPECT_EQ(t.projectId, QStringLiteral("other"));
  EXPECT_EQ(saved[1].parentId, saved[0].id);
  EXPECT_TRUE(h.exists(saved[2].id));
}

TEST(TaskEditorSheet, ClosingDropsEverythingUnsaved) {
  Sheet h;
  TaskEditor* editor = h.open(newTask(*h.container));
  type(editor->titleField(), QStringLiteral("Черновик"));
  for (const char* title : {"Один", "Два"}) {
    type(editor->subtaskField(), QString::fromUtf8(title));
    QTest::keyClick(editor->subtaskField(), Qt::Key_Return);
  }
  h.click(h.shown<QToolButton>("closeButton"));
  EXPECT_FALSE(h.editor());
  EXPECT_TRUE(h.closed->done);
  // Neither the title nor the two waiting subtasks reach the repository.
  EXPECT_TRUE(h.recorder->savedTasks.empty());

  // An empty title is refused with a message, and nothing is stored; blank
  // as the records read it, U+FEFF included.
  for (const QString& blank : {QStringLiteral("   "), QChar(0xFEFF) + QStringLiteral(" ")}) {
    // A fresh sheet for each blank title, closed at the end of the round so that the next open()
    // finds its own.
    editor = h.open(newTask(*h.container));
    type(editor->titleField(), blank);
    h.click(h.shown<QPushButton>("saveButton"));
    EXPECT_EQ(h.host->text(), QStringLiteral("Введите название задачи"));
    // The same sheet is still open, so the user can type the title and save again.
    EXPECT_EQ(h.editor(), editor);
    EXPECT_TRUE(h.recorder->savedTasks.empty());
    h.click(h.shown<QToolButton>("closeButton"));
  }

  // A new subtask has no subtasks of its own; Enter moves on to the next field.
  h.add(task("parent"));
  editor = h.open(newTask(*h.container, QStringLiteral("own"), QStringLiteral("parent")));
  EXPECT_EQ(h.shown<QLabel>("sheetTitle")->text(), QStringLiteral("Новая подзадача"));
  EXPECT_FALSE(h.shown("subtasksSection"));
  EXPECT_FALSE(editor->subtaskField());
  // Without a subtask field Enter cannot go there as it does for a task, so the test asks just
  // that the focus leaves the title.
  QTest::keyClick(editor->titleField(), Qt::Key_Return);
  EXPECT_NE(QApplication::focusWidget(), editor->titleField());
}

TEST(TaskEditorSheet, RightsComeFromTheOpenedAndTheWorkingProject) {
  Sheet h;
  const Task viewed = h.add(task("v", QStringLiteral("viewed")));
  h.add(task("v1", QStringLiteral("viewed"), QStringLiteral("v")));
  // Edit mode is asked for, but a viewer's rights win: the sheet opens in the view, without the
  // mode switch, delete or save.
  TaskEditor* editor = h.open(viewed, true);
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->mayEdit());
  EXPECT_TRUE(h.shown("viewBody"));
  EXPECT_FALSE(h.shown("editForm"));
  EXPECT_FALSE(h.shown("modeSwitch"));
  EXPECT_FALSE(h.shown("deleteButton"));
  EXPECT_FALSE(h.shown("saveButton"));
  QWidget* doneRow = h.shown("viewDoneRow");
  ASSERT_TRUE(doneRow);
  // Blocked by its open subtask: no box, the hint row.
  EXPECT_FALSE(h.shown("doneBox", doneRow));
  QCheckBox* subtaskBox = h.shown<QCheckBox>("subtaskBox");
  ASSERT_TRUE(subtaskBox);
  EXPECT_FALSE(subtaskBox->isEnabled());
  // Finishing the subtask lifts the block, which separates the two reasons for not ticking. The
  // box now appears, yet stays disabled for a viewer. It is looked up anew because the view body
  // was rebuilt.
  start(h.repository->saveTask(h.stored("v1").copyWith({.isDone = true})));
  h.settle();
  QCheckBox* box = h.shown<QCheckBox>("doneBox", h.shown("viewDoneRow"));
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isEnabled());
  h.click(h.shown<QToolButton>("closeButton"));

  const Task own = h.add(task("o"));
  editor = h.open(own, true);
  EXPECT_TRUE(h.shown("editForm"));
  QPushButton* save = h.shown<QPushButton>("saveButton");
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->isEnabled());
  // The right to edit the form comes from the project the task was opened in, so the form stays
  // usable. Saving also asks for rights in the project of the working copy, so a move into
  // "viewed" switches the button off.
  editor->setWorkingCopy(inProject(editor->workingCopy(), QStringLiteral("viewed")));
  EXPECT_TRUE(editor->mayEdit());
  EXPECT_FALSE(save->isEnabled());
}

TEST(TaskEditorSheet, TheViewShowsTheEditedCopyAndKeepsSave) {
  Sheet h;
  Task t = task("m");
  t.notes = QStringLiteral("Старое описание");
  h.add(t);
  TaskEditor* editor = h.open(h.stored("m"));
  EXPECT_EQ(h.shown<QLabel>("sheetTitle")->text(), QStringLiteral("Задача"));
  EXPECT_TRUE(h.shown("viewSegment"));
  EXPECT_FALSE(h.shown("saveButton"));
  ASSERT_TRUE(h.shown("deleteButton"));
  // The place within the sheet is noted before the mode switch, to compare with the place after
  // it.
  const QPoint deleteAt = h.shown("deleteButton")->mapTo(editor, QPoint(0, 0));
  // The view follows the list until the first switch to edit mode.
  h.add(h.stored("m").copyWith({.title = QStringLiteral("Из списка")}));
  // No edit has begun, so there is no working copy to protect and a change from elsewhere shows at
  // once.
  EXPECT_EQ(h.shown<widgets::SelectableText>("viewTitle")->text(), QStringLiteral("Из списка"));

  h.click(h.shown<QAbstractButton>("editSegment"));
  ASSERT_TRUE(h.shown("saveButton"));
  // The delete button stays where it was; "Сохранить" takes a place of its own.
  EXPECT_EQ(h.shown("deleteButton")->mapTo(editor, QPoint(0, 0)), deleteAt);
  EXPECT_FALSE(h.shown("saveButton")->geometry().intersects(h.shown("deleteButton")->geometry()));
  // The form starts from the title in the list and not from the one the sheet was opened with, so
  // the change above is not undone by a save.
  EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Из списка"));
  editor->titleField()->setText(QStringLiteral("  Новое название "));
  h.click(h.shown<QAbstractButton>("viewSegment"));
  EXPECT_EQ(h.shown<widgets::SelectableText>("viewTitle")->text(),
            QStringLiteral("Новое название"));
  EXPECT_EQ(h.shown<widgets::SelectableText>("viewNotes")->text(),
            QStringLiteral("Старое описание"));
  // The edit is still unsaved after going back to the view, so the save button has to stay; on
  // opening, the view had none.
  ASSERT_TRUE(h.shown("saveButton"));
  // From now on the view shows the working copy, not the list.
  h.add(h.stored("m").copyWith({.title = QStringLiteral("Снова из списка")}));
  EXPECT_EQ(h.shown<widgets::SelectableText>("viewTitle")->text(),
            QStringLiteral("Новое название"));
  // Saving from the view stores the working copy, which here replaces the title that came through
  // the list in the meantime.
  h.click(h.shown<QPushButton>("saveButton"));
  EXPECT_FALSE(h.editor());
  EXPECT_EQ(h.stored("m").title, QStringLiteral("Новое название"));
}

TEST(TaskEditorSheet, CompletingARecurringTaskInTheViewShowsTheNextDate) {
  Sheet h;
  // The day comes from the harness's clock in the current zone, the same source the sheet uses,
  // and not from the machine's own date.
  const QDate today = core::LocalZone::current()->toLocal(h.clock->now()).date();
  Task t = task("r", std::nullopt);
  t.rrule = QStringLiteral("FREQ=DAILY");
  t.dueAt = core::atLocal(today, QTime(8, 0)).toUTC();
  h.add(t);
  h.open(h.stored("r"));
  QCheckBox* box = h.shown<QCheckBox>("doneBox", h.shown("viewDoneRow"));
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->isChecked());
  h.click(box);
  const QString next = core::fmtDateTime(core::atLocal(today.addDays(1), QTime(8, 0)), *h.clock);
  // The repository gets the completion already rolled on, one day.
  ASSERT_FALSE(h.recorder->savedTasks.empty());
  // Ticking a repeating task does not close it: the due date moves on by the rule, 08:00 today to
  // 08:00 tomorrow, and the task stays open.
  EXPECT_FALSE(h.recorder->savedTasks.back().isDone);
  EXPECT_EQ(h.recorder->savedTasks.back().dueAt,
            core::atLocal(today.addDays(1), QTime(8, 0)).toUTC());
  EXPECT_EQ(h.shown<QLabel>("infoText", h.shown("infoDue"))->text(),
            QStringLiteral("Срок: ") + next);
  // The view body was rebuilt after the save, so the earlier pointer must not be used.
  box = h.shown<QCheckBox>("doneBox", h.shown("viewDoneRow"));
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(h.shown<QLabel>("infoText", h.shown("infoRepeat"))->text(),
            QStringLiteral("Каждый день"));
  // The form starts from the rolled task.
  h.click(h.shown<QAbstractButton>("editSegment"));
  // Were the form to start from the task as opened, a save would bring back today's date.
  EXPECT_EQ(h.editor()->workingCopy().dueAt, h.stored("r").dueAt);
}

TEST(TaskEditorSheet, ABlockedTaskShowsTheHintRowThatRepeatsTheHint) {
  Sheet h;
  h.add(task("p"));
  h.add(task("p1", QStringLiteral("own"), QStringLiteral("p")));
  Task done = task("p2", QStringLiteral("own"), QStringLiteral("p"));
  done.isDone = true;
  h.add(done);
  h.open(h.stored("p"));
  QWidget* row = h.shown("viewDoneRow");
  EXPECT_FALSE(h.shown("doneBox", row));
  auto* hint = h.shown<TapRow>("doneHintRow", row);
  ASSERT_TRUE(hint);
  // One of two subtasks is done, so the mark counts 1/2 and the hint names the 1 that is left.
  EXPECT_EQ(h.shown<SubtasksPendingMark>("donePendingMark", row)->countText(),
            QStringLiteral("1/2"));
  // Clears the message first, so that the one checked below can come from this click alone.
  h.host->hideMessage();
  h.click(hint);
  EXPECT_EQ(h.host->text(), QStringLiteral("Сначала завершите подзадачи (осталось 1)"));
  // Tapping the hint must not store the parent. Either nothing was recorded or the last save was
  // of another task.
  EXPECT_TRUE(h.recorder->savedTasks.empty() ||
              h.recorder->savedTasks.back().id != QStringLiteral("p"));
}

TEST(TaskEditorSheet, DeleteAsksWithTheSubtaskCountAndOffersUndo) {
  struct Case {
    int subtasks;
    std::optional<QString> message;
  };
  // With three subtasks the dialog warns that they go too; with none it has no such line at all,
  // which the nullopt stands for.
  for (const Case& c :
       {Case{3, QStringLiteral("Вместе с ней удалятся подзадачи: 3.")}, Case{0, std::nullopt}}) {
    SCOPED_TRACE(c.subtasks);
    Sheet h;
    h.add(task("d"));
    for (int i = 0; i < c.subtasks; ++i) {
      h.add(task(i == 0 ? "d1" : i == 1 ? "d2" : "d3", QStringLiteral("own"), QStringLiteral("d")));
    }
    h.open(h.stored("d"));
    h.click(h.shown<QToolButton>("deleteButton"));
    // The dialog is searched from the window and not from the sheet, where shown() would look by
    // default.
    QWidget* dialog = h.shown("confirmDialog", h.window.get());
    ASSERT_TRUE(dialog);
    std::optional<QString> message;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      // The warning is found by the label's "muted" property, so a dialog without such a label
      // leaves the message unset.
      if (label->property("muted").toBool()) message = label->text();
    }
    EXPECT_EQ(message, c.message);
    h.click(h.shown<QPushButton>("actionButton", dialog));
    EXPECT_FALSE(h.editor());
    EXPECT_FALSE(h.exists("d"));
    EXPECT_EQ(h.host->text(), QStringLiteral("Задача удалена. Её можно вернуть из архива"));
    ASSERT_TRUE(h.host->hasUndo());
    // Undo has to work after the sheet has closed, so the button is the host's and not the
    // sheet's.
    h.host->undoButton()->click();
    h.settle();
    EXPECT_TRUE(h.exists("d"));
  }
}

TEST(TaskEditorSheet, DueReminderAndCalendarControls) {
  Sheet h;
  TaskEditor* editor = h.open(h.add(task("due", std::nullopt)), true);
  DueSection* due = h.shown<DueSection>("dueSection");
  ASSERT_TRUE(due);
  EXPECT_EQ(due->dueButton()->text(), QStringLiteral("Без срока"));
  // QComboBox has a QStandardItemModel by default, which is what lets single choices be switched
  // off. The cast relies on the box keeping that model.
  auto* model = static_cast<QStandardItemModel*>(due->reminderBox()->model());
  const auto enabled = [&] {
    std::vector<bool> e;
    for (int i = 0; i < model->rowCount(); ++i) e.push_back(model->item(i)->isEnabled());
    return e;
  };
  // Seven choices: none first, five offsets, a free time last. Without a due date the offsets have
  // nothing to count from, so the first and the last are the ones enabled.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false, false, true}));

  // The wheel starts at today 18:00 without a clear answer; the pick is timed.
  h.wheel->answers.push_back(widgets::WheelPick{local(3, 12, 10)});
  h.click(due->dueButton());
  ASSERT_EQ(h.wheel->calls.size(), 1u);
  EXPECT_EQ(h.wheel->calls[0].initial, local(3, 10, 18));
  EXPECT_EQ(h.wheel->calls[0].title, QStringLiteral("Срок задачи"));
  // With no due date there is nothing to clear, so the wheel is not given that answer.
  EXPECT_FALSE(h.wheel->calls[0].allowClear);
  EXPECT_TRUE(h.wheel->calls[0].withTime);
  EXPECT_EQ(editor->workingCopy().dueAt, local(3, 12, 10));
  EXPECT_FALSE(editor->workingCopy().dueAllDay);
  EXPECT_TRUE(qobject_cast<widgets::SwitchBox*>(h.shown("allDaySwitch")));
  EXPECT_TRUE(h.shown("calendarBox"));
  // The offsets become available as soon as there is a due date.
  EXPECT_EQ(enabled(), std::vector<bool>(7, true));

  // The all-day switch: midnight, then 18:00 of the day.
  h.click(due->allDaySwitch());
  // The picked 10:00 is lost at this step, which is why switching back gives 18:00.
  EXPECT_EQ(editor->workingCopy().dueAt, local(3, 12, 0));
  h.click(due->allDaySwitch());
  EXPECT_EQ(editor->workingCopy().dueAt, local(3, 12, 18));

  // An offset shows its time under the drop-down and is stored with the task.
  emit due->reminderBox()->activated(3);  // "За 1 час"
  // QComboBox sends activated() for a user's choice and not for an index set by code, so the test
  // emits it. That goes past click(), so the turns have to be run here.
  h.settle();
  EXPECT_EQ(editor->reminderPreset(), 60);
  EXPECT_EQ(due->reminderTime()->text(), core::fmtDateTime(local(3, 12, 17), *h.clock));
  // The form holds the choice, 60, and the time is worked out in taskToStore(): 18:00 less an hour
  // is 17:00. A later change of the due date therefore moves the reminder along.
  EXPECT_EQ(editor->taskToStore().remindAt, local(3, 12, 17));

  // A cancelled free pick keeps the offset; a picked one shows day and time.
  emit due->reminderBox()->activated(6);
  // No answer is queued, so the wheel cancels.
  h.settle();
  EXPECT_EQ(h.wheel->calls.back().title, QStringLiteral("Напоминание"));
  EXPECT_EQ(h.wheel->calls.back().initial, local(3, 12, 18));
  EXPECT_EQ(editor->reminderPreset(), 60);
  // The drop-down has to be set back to the offset, since a user's choice has already moved it to
  // the free time.
  EXPECT_EQ(due->reminderBox()->currentIndex(), 3);
  h.wheel->answers.push_back(widgets::WheelPick{local(3, 11, 7, 30)});
  emit due->reminderBox()->activated(6);
  h.settle();
  EXPECT_EQ(editor->reminderPreset(), kCustomReminder);
  EXPECT_EQ(due->reminderBox()->currentText(),
            core::fmtDay(local(3, 11, 7, 30), *h.clock) + QStringLiteral(", 07:30"));
  // The time line belongs to offsets; a free time stands in the drop-down itself.
  EXPECT_FALSE(h.shown("reminderTime"));

  // Clearing the due date keeps a free time; with an offset it goes.
  editor->setRepeatRule(QStringLiteral("FREQ=WEEKLY"));
  h.click(due->clearButton());
  // The rule goes with the date it repeats from, as in withDueCleared().
  EXPECT_FALSE(editor->workingCopy().dueAt || editor->workingCopy().rrule);
  EXPECT_EQ(editor->reminderPreset(), kCustomReminder);
  EXPECT_EQ(editor->taskToStore().remindAt, local(3, 11, 7, 30));
  // The wheel's clear answer clears as the button does.
  h.wheel->answers.push_back(widgets::WheelPick{local(3, 13, 9)});
  h.click(due->dueButton());
  emit due->reminderBox()->activated(2);  // "За 15 минут"
  h.wheel->answers.push_back(widgets::kClearedPick);
  h.click(due->dueButton());
  // Now there is a due date, so the wheel may answer with a clear.
  EXPECT_TRUE(h.wheel->calls.back().allowClear);
  EXPECT_FALSE(editor->workingCopy().dueAt);
  // The 15 minutes had been counted from the date just cleared, so the choice falls back to none
  // at index 0.
  EXPECT_EQ(editor->reminderPreset(), std::nullopt);
  EXPECT_EQ(due->reminderBox()->currentIndex(), 0);

  // A rule on a task without a due date makes it due today, all day.
  editor->setRepeatRule(QStringLiteral("FREQ=DAILY"));
  EXPECT_EQ(editor->workingCopy().dueAt, local(3, 10, 0));
  EXPECT_TRUE(editor->workingCopy().dueAllDay);
  EXPECT_EQ(due->dueButton()->text(),
            QStringLiteral("Срок: ") + core::fmtDateTime(local(3, 10, 0), *h.clock, true));

  // The calendar: the default first, named after the default calendar; a
  // calendar the user does not have shows the default item.
  QComboBox* calendars = due->calendarBox();
  // The default item and at least two calendars, as index 2 is picked below.
  ASSERT_GE(calendars->count(), 3);
  EXPECT_EQ(calendars->itemText(0), QStringLiteral("В календаре «Мой календарь» (по умолчанию)"));
  emit calendars->activated(2);
  h.settle();
  EXPECT_EQ(editor->workingCopy().calendarId, QStringLiteral("cal-work"));
  Task elsewhere = editor->workingCopy();
  elsewhere.calendarId = QStringLiteral("gone");
  editor->setWorkingCopy(elsewhere);
  // An unknown id has to select an item, or the box would go blank.
  EXPECT_EQ(calendars->currentIndex(), 0);
}

TEST(TaskEditorSheet, SubtaskRowsRenameTickAndDelete) {
  Sheet h;
  h.add(task("s"));
  Task first = task("s1", QStringLiteral("own"), QStringLiteral("s"));
  first.title = QStringLiteral("Первая");
  // Positions 1 and 2 fix the order of the rows, which the indexes below rely on.
  first.position = 1;
  h.add(first);
  Task second = task("s2", QStringLiteral("own"), QStringLiteral("s"));
  second.position = 2;
  h.add(second);
  TaskEditor* editor = h.open(h.stored("s"), true);
  auto* section = h.shown<SubtasksSection>("subtasksSection");
  ASSERT_TRUE(section);
  ASSERT_EQ(section->rows().size(), 2u);
  // This pointer is used across the renames, so the section has to keep a row's widget when its
  // task changes.
  SubtaskRow* row = section->rows()[0];
  EXPECT_TRUE(row->handle()->isVisible());

  // Goes the user's way: a click on the title opens the field with the focus, Enter ends it. The
  // field exists just while renaming, so it is asserted before use.
  const auto rename = [&](const QString& text) {
    QTest::mouseClick(row->titleLabel(), Qt::LeftButton);
    h.settle();
    ASSERT_TRUE(row->renameField());
    EXPECT_EQ(QApplication::focusWidget(), row->renameField());
    row->renameField()->setText(text);
    QTest::keyClick(row->renameField(), Qt::Key_Return);
    h.settle();
    EXPECT_FALSE(row->isRenaming());
  };
  // A blank name and an unchanged one both end the renaming without a save, and the old title
  // stays.
  const std::size_t before = h.recorder->savedTasks.size();
  rename(QStringLiteral("   "));
  rename(QStringLiteral("Первая"));
  EXPECT_EQ(h.recorder->savedTasks.size(), before);
  EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Первая"));
  rename(QStringLiteral(" Первая, иначе "));
  EXPECT_EQ(h.stored("s1").title, QStringLiteral("Первая, иначе"));

  // A stored subtask's box stores at once, whatever the mode.
  h.click(section->rows()[1]->box());
  EXPECT_TRUE(h.stored("s2").isDone);

  // Adding to a task ticked done in the form clears the tick.
  start(h.repository->saveTask(h.stored("s1").copyWith({.isDone = true})));
  h.settle();
  // Both subtasks are done now, so the parent may be ticked. The tick is in the working copy alone
  // until the sheet is saved.
  h.click(h.shown<QCheckBox>("doneBox", h.shown("formDoneRow")));
  EXPECT_TRUE(editor->workingCopy().isDone);
  type(editor->subtaskField(), QStringLiteral("Третья"));
  QTest::keyClick(editor->subtaskField(), Qt::Key_Return);
  h.settle();
  // A done task cannot have an open subtask, so the new one takes the tick away. The subtask
  // itself is stored at once, as its parent already is.
  EXPECT_FALSE(editor->workingCopy().isDone);
  ASSERT_EQ(section->rows().size(), 3u);
  EXPECT_FALSE(h.stored("s").isDone);

  // Deleting a stored subtask asks nothing and offers undo.
  h.click(section->rows()[0]->deleteButton());
  EXPECT_FALSE(h.shown("confirmDialog", h.window.get()));
  EXPECT_FALSE(h.exists("s1"));
  EXPECT_TRUE(h.host->hasUndo());
}

TEST(TaskEditorSheet, DraggingAHandleReordersTheSubtasks) {
  Sheet h;
  h.add(task("g"));
  const char* ids[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    Task t = task(ids[i], QStringLiteral("own"), QStringLiteral("g"));
    // Positions 1, 2 and 3, the same as in the reorder table.
    t.position = i + 1;
    h.add(t);
  }
  h.open(h.stored("g"), true);
  auto* section = h.shown<SubtasksSection>("subtasksSection");
  ASSERT_TRUE(section);
  const std::vector<SubtaskRow*> rows = section->rows();
  ASSERT_EQ(rows.size(), 3u);
  DragHandle* handle = rows[0]->handle();
  ASSERT_TRUE(handle->isVisible());
  // Sends the event straight to the handle, which keeps getting the moves when the point is far
  // outside it, as a widget with a pressed button does. The local point is worked out from the
  // global one so that both agree.
  const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &event);
  };
  // This point hides the start() helper for the rest of the test.
  const QPoint start = handle->mapToGlobal(handle->rect().center());
  // Two pixels above C's lower edge, so in its lower half: the drop goes below C and not above it.
  const QPoint belowC = rows[2]->mapToGlobal(QPoint(10, rows[2]->height() - 2));
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, belowC, Qt::LeftButton);
  EXPECT_TRUE(h.shown("subtaskDropLine", section));
  send(QEvent::MouseButtonRelease, belowC, Qt::NoButton);
  h.settle();
  // Slot 3 is below the last row, so A gets C's 3 plus 1; B and C need no save.
  EXPECT_DOUBLE_EQ(h.stored("A").position, 4);
  ASSERT_EQ(section->rows().size(), 3u);
  EXPECT_EQ(section->rows()[2]->entry().task.id, QStringLiteral("A"));
}

TEST(TaskEditorSheet, ASubtaskOfAStoredParentTakesTheStoredProject) {
  Sheet h;
  h.add(task("f"));
  TaskEditor* editor = h.open(h.stored("f"), true);
  // An unsaved move of the parent to the personal tasks...
  editor->setWorkingCopy(inProject(editor->workingCopy(), std::nullopt));
  // With the parent stored, the subtask is saved on Enter and does not wait for the parent's save
  // button.
  type(editor->subtaskField(), QStringLiteral("Сразу сохранённая"));
  QTest::keyClick(editor->subtaskField(), Qt::Key_Return);
  h.settle();
  // ...does not take the subtask, stored at once, out of the parent's project.
  ASSERT_FALSE(h.recorder->savedTasks.empty());
  const Task saved = h.recorder->savedTasks.back();
  EXPECT_EQ(saved.title, QStringLiteral("Сразу сохранённая"));
  EXPECT_EQ(saved.parentId, QStringLiteral("f"));
  // Taking the project from the working copy would put the subtask among the personal tasks, while
  // its parent may never follow.
  EXPECT_EQ(saved.projectId, QStringLiteral("own"));
  // Closing unsaved leaves the parent where it is stored, with its subtask.
  h.click(h.shown<QToolButton>("closeButton"));
  EXPECT_EQ(h.stored("f").projectId, QStringLiteral("own"));
  EXPECT_EQ(h.stored(saved.id).projectId, QStringLiteral("own"));
}

// ---- the sheet as drawn ---------------------------------------------------------------------

// A task with notes, a repeat, a reminder and subtasks, viewed and edited,
// and a new task: each fits its sheet in both themes.
TEST(TaskEditorSheet, ViewEditAndNewAreSoundInBothThemes) {
  // The names are looked up in the icon font first, as a missing glyph is easier to tell here than
  // in the drawn sheet.
  for (const char* name : {"calendar_today", "schedule", "notifications", "date_range", "repeat",
                           "flag", "folder", "person", "visibility", "edit", "delete", "close",
                           "add", "keyboard_return", "drag_indicator"}) {
    EXPECT_TRUE(widgets::hasIconGlyph(QString::fromLatin1(name))) << name;
  }
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    // Declared before the sheet, so it is destroyed after it and the widgets have their theme to
    // the end.
    widgets::Theme theme;
    // Without animations the sizes measured are final ones and not those of a transition.
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    Sheet h;
    Task t = task("pic");
    t.title = QStringLiteral("Покрасить стены в детской");
    t.notes = QStringLiteral("Купить валик и малярный скотч.\nСтарую краску снять до пятницы.");
    // 12 March 2026 is a Thursday, in line with the BYDAY=TH of the rule, and the reminder is an
    // hour before.
    t.dueAt = local(3, 12, 18).toUTC();
    t.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=TH");
    t.remindAt = local(3, 12, 17).toUTC();
    t.urgency = 3;
    h.add(t);
    for (int i = 0; i < 3; ++i) {
      Task s = task(i == 0   ? "pic1"
                    : i == 1 ? "pic2"
                             : "pic3",
                    QStringLiteral("own"), QStringLiteral("pic"));
      s.title = i == 0   ? QStringLiteral("Белая, 10 л")
                : i == 1 ? QStringLiteral("Валик")
                         : QStringLiteral("Скотч & плёнка");
      s.position = i;
      // One subtask done and two open shows both kinds of row, and blocks the parent.
      s.isDone = i == 0;
      h.add(s);
    }
    TaskEditor* editor = h.open(h.stored("pic"));
    ASSERT_TRUE(editor);
    const QString tone = mode == state::ThemeMode::light ? "light" : "dark";
    // The check covers the whole card that holds the editor.
    QWidget* card = editor->parentWidget();
    testing_layout::expectSound(card, "viewing, " + tone);
    h.click(h.shown<QAbstractButton>("editSegment"));
    testing_layout::expectSound(card, "editing, " + tone);
    h.click(h.shown<QToolButton>("closeButton"));
    editor = h.open(newTask(*h.container, QStringLiteral("own")));
    testing_layout::expectSound(editor->parentWidget(), "new, " + tone);
  }
}

// A title and a description with a word longer than the sheet is wide (480
// letters, no space) break where the line ends, in the dialog and in the
// full-screen sheet of a narrow window: nothing runs past the sheet's edge.
TEST(TaskEditorSheet, AWordLongerThanTheSheetBreaksInTheView) {
  const QString word = QString(480, QLatin1Char('w'));
  // A theme of its own: an earlier test's may still colour the application.
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  widgets::Theme::Settings settings;
  settings.mode = state::ThemeMode::light;
  theme.apply(settings);
  for (const int width : {900, 420}) {
    SCOPED_TRACE("window " + std::to_string(width) + " px wide");
    Sheet h;
    // The window is resized before the sheet opens, as its width decides between the dialog and
    // the full-screen form.
    h.window->resize(width, 800);
    h.settle();
    Task t = task("long");
    t.title = word;
    t.notes = QStringLiteral("Адрес: ") + word;
    h.add(t);
    TaskEditor* editor = h.open(h.stored("long"));
    ASSERT_TRUE(editor);
    auto* scroll = editor->findChild<widgets::ContentScrollArea*>("taskScroll");
    ASSERT_TRUE(scroll);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    for (const char* name : {"viewTitle", "viewNotes"}) {
      auto* text = h.shown<widgets::SelectableText>(name);
      ASSERT_TRUE(text) << name;
      // Put into the viewport's coordinates, so that the right edge can be held against the
      // visible width.
      const QRect box(text->mapTo(scroll->viewport(), QPoint(0, 0)), text->size());
      EXPECT_LE(box.right(), scroll->viewport()->width()) << name;
      // Every line of it shows: the word took several.
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << name;
      // One line would be about one font height, so more than three proves that the word was
      // broken.
      EXPECT_GT(text->height(), 3 * text->fontMetrics().height()) << name;
    }
    // Breaking happens in the layout alone: the text itself gets no spaces or line breaks.
    // Comparing inside EXPECT_TRUE keeps 480 letters out of the failure message.
    EXPECT_TRUE(h.shown<widgets::SelectableText>("viewTitle")->text() == word);
    testing_layout::expectSound(editor->parentWidget(), "a long word");
  }
}

// What the sheet's scrolling column shows below its content: nothing, when
// the sheet is as tall as its content.
int emptyBand(widgets::ContentScrollArea* scroll) {
  QWidget* content = scroll->widget();
  const int width = scroll->viewport()->width();
  // Wrapped text makes the height depend on the width, so the size hint is used just for content
  // without such a rule. A viewport of 500 with content of 460 gives a band of 40; content that
  // has to scroll gives a negative number.
  const int needed =
      content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  return scroll->viewport()->height() - needed;
}

// A stored task with a few rows opens as tall as those rows, and the sheet
// grows when it switches to the form, within 90 % of the window.
TEST(TaskEditorSheet, TheSheetIsAsTallAsWhatItShows) {
  Sheet h;
  h.add(task("few"));
  TaskEditor* editor = h.open(h.stored("few"));
  ASSERT_TRUE(editor);
  QWidget* card = editor->parentWidget();
  auto* scroll = editor->findChild<widgets::ContentScrollArea*>("taskScroll");
  ASSERT_TRUE(scroll);
  EXPECT_EQ(emptyBand(scroll), 0) << "viewing: the card is " << card->height() << " px tall";
  const int viewing = card->height();

  h.click(h.shown<QAbstractButton>("editSegment"));
  // The cast cuts off the fraction: a window 800 high allows 720.
  const int limit = static_cast<int>(h.window->height() * 0.9);
  EXPECT_GT(card->height(), viewing) << "the form is longer than the view";
  EXPECT_LE(card->height(), limit);
  // At the limit the content may be taller than the sheet and scroll, so an exact fit is asked for
  // just below it.
  if (card->height() < limit) {
    EXPECT_EQ(emptyBand(scroll), 0) << "editing";
  }

  h.click(h.shown<QAbstractButton>("viewSegment"));
  // The card has to shrink again: keeping the form's height would leave an empty band under the
  // view.
  EXPECT_EQ(card->height(), viewing) << "back in view mode";
}

// The editor's scroll bar is the theme's thin one, without arrows, and its
// track stays inside the card's rounded corners.
TEST(TaskEditorSheet, TheScrollBarIsThinAndInsideTheRoundedCard) {
  widgets::Theme theme;
  theme.setAnimationsEnabled(false);
  theme.apply(widgets::Theme::Settings{});
  Sheet h;
  // Low enough that the form cannot fit, since without an overflow there would be no scroll bar to
  // measure.
  h.window->resize(900, 420);
  h.add(task("long"));
  TaskEditor* editor = h.open(h.stored("long"), true);
  ASSERT_TRUE(editor);
  h.settle();
  QWidget* card = editor->parentWidget();
  auto* scroll = editor->findChild<widgets::ContentScrollArea*>("taskScroll");
  ASSERT_TRUE(scroll);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible()) << "the form scrolls in a low window";
  EXPECT_TRUE(bar->property("thin").toBool());
  const widgets::Metrics m = widgets::Metrics::of(card);
  EXPECT_LE(bar->width(), m.px(10));

  // Filled by hand because QScrollBar::initStyleOption() is protected. The style needs the range,
  // page step and position to lay out the parts of the bar.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  option.subControls = QStyle::SC_All;
  QStyle* style = bar->style();
  for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
    // A style that draws no arrows gives them an empty rectangle.
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty())
        << "no arrows";
  }
  const QRect groove =
      style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  // An empty groove would make the check of the corners below meaningless.
  ASSERT_FALSE(groove.isEmpty());
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(card->rect()), m.px(28), m.px(28));
  // The style answers in the bar's coordinates, so the groove is moved into the card's before the
  // two are compared.
  const QRectF inCard(QRectF(groove).translated(bar->mapTo(card, QPoint(0, 0))));
  // The whole rectangle has to lie within the path. A track that runs the full height at the
  // card's edge would cross the corner curves, even though it lies within the card's plain
  // rectangle.
  EXPECT_TRUE(rounded.contains(inCard))
      << "track " << inCard.x() << "," << inCard.y() << " " << inCard.width() << "x"
      << inCard.height() << " in a card of " << card->width() << "x" << card->height();
}

}  // namespace
}  // namespace features::tasks::task_editor_test
