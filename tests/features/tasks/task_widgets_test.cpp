// The level controls, the subtask guard and the undo of completions and
// deletions, in a window of the organiser with the demo repository. Pictures
// of the controls go to review/*.png beside the test program.
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/dates.h"
#include "data/demo_seed.h"
#include "features/calendar/calendar_task.h"
#include "features/tasks/item_kind_switch.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_undo.h"
#include "harness.h"
#include "layout_check.h"
#include "state/repository_providers.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/icons.h"
#include "widgets/jobs.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QAccessible>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::tasks::task_widgets_test {
namespace {

using models::Task;
using testing_support::start;
using widgets::testing::KitHarness;

// Applies a theme of the given mode and holds it until the object goes out of scope. Tests declare
// it before their widgets, so C++ destroys the widgets first and the theme last. Animations are
// turned off before the settings go in, so that a colour read straight afterwards is a final one
// and not a step of a transition.
struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  widgets::Theme theme;
};

// Looks the colour up at each call through the static scheme, so it answers for whichever theme is
// applied at that moment. Call it while a ThemeOn is alive, not before.
QColor outline() { return widgets::roleColor(widgets::Theme::scheme().outline); }

// A stored level is any integer, while the controls know two sides, held by segment 1 (no) and
// segment 3 (yes). The selector, the mark and levelColor() have to split the integers at the same
// point: below three is no, three and above is yes.
TEST(LevelControls, StoredLevelsReadAsNoBelowThree) {
  ThemeOn on(state::ThemeMode::light);
  struct Case {
    int64_t stored;
    bool yes;
  };
  // None of these values equals a segment number, so each must be mapped. 2 sits just under the
  // limit, 0 and -1 lie below the lowest segment, and 5 lies above the highest.
  for (const Case& c : {Case{2, false}, Case{0, false}, Case{-1, false}, Case{5, true}}) {
    SCOPED_TRACE(c.stored);
    std::vector<int> chosen;
    LevelSelector selector(
        c.stored, [&](int v) { chosen.push_back(v); }, "Срочно", "Не срочно", "bolt");
    EXPECT_EQ(selector.segment(3)->isSelected(), c.yes);
    EXPECT_EQ(selector.segment(1)->isSelected(), !c.yes);
    // Both segments are clicked although one of them is already selected. With 5 stored, segment 3
    // is lit and its click still reports 3, so the list is {1, 3} in all four cases. The values
    // reported are the segments' own, not the stored 5.
    selector.segment(1)->click();
    selector.segment(3)->click();
    EXPECT_EQ(chosen, (std::vector<int>{1, 3}));
    // It shows what its caller passes, not what was clicked.
    EXPECT_EQ(selector.segment(3)->isSelected(), c.yes);
    // Passing the opposite value has to flip the picture: with 2 stored the call passes 3 and the
    // yes side lights up, with 5 stored it passes 1 and the yes side goes out.
    selector.setValue(c.yes ? 1 : 3);
    EXPECT_EQ(selector.segment(3)->isSelected(), !c.yes);

    LevelMark mark(c.stored, "bolt", "Срочно");
    // On the yes side the mark has a fixed red at full strength, on the no side the theme's
    // outline colour at 0.35. Of the two, the no colour is the one that depends on the theme.
    EXPECT_EQ(mark.color(), c.yes ? QColor(0xFFE53935) : outline());
    EXPECT_DOUBLE_EQ(mark.opacity(), c.yes ? 1.0 : 0.35);
    EXPECT_EQ(mark.toolTip(), widgets::tooltipSafe("Срочно"));
    EXPECT_EQ(levelColor(c.stored, widgets::Theme::scheme()), mark.color());
  }
  // The no side comes first in the selector.
  LevelSelector selector(1, {}, "Срочно", "Не срочно", "bolt");
  // No layout holds this selector, so it gets its size by hand and is shown before positions are
  // compared. Until then the segments need not have been placed, and their x values would say
  // nothing.
  selector.resize(selector.sizeHint());
  selector.show();
  EXPECT_LT(selector.segment(1)->x(), selector.segment(3)->x());
}

// The filter keeps no choice of its own. A click passes the set that would result from it, and the
// picture changes when the caller hands a set back through setSelected(). Starting from {3}, the
// three clicks pass {}, {1} and {1, 3}.
TEST(LevelControls, TheFilterPassesAnySubsetIncludingNone) {
  ThemeOn on(state::ThemeMode::light);
  std::vector<LevelSet> passed;
  LevelFilter filter("Срочность", "bolt", "Срочные", "Не срочные", LevelSet{3},
                     [&](LevelSet s) { passed.push_back(std::move(s)); });
  filter.resize(filter.sizeHint());
  filter.show();
  EXPECT_LT(filter.segment(3)->x(), filter.segment(1)->x());  // yes side first
  EXPECT_EQ(filter.iconWidget()->toolTip(), widgets::tooltipSafe("Срочность"));
  EXPECT_TRUE(filter.segment(3)->isSelected());

  filter.segment(3)->click();  // deselecting the last one
  // An empty set is a valid answer: the last selected side can be switched off, unlike in the
  // selector, where one side stays lit.
  EXPECT_EQ(passed.back(), LevelSet{});
  EXPECT_TRUE(filter.segment(3)->isSelected());  // until the caller passes it
  filter.setSelected({});
  EXPECT_FALSE(filter.segment(3)->isSelected());
  EXPECT_FALSE(filter.segment(1)->isSelected());
  filter.segment(1)->click();
  EXPECT_EQ(passed.back(), LevelSet{1});
  // Hands the passed set back, as a real caller does. Without this step the filter would still
  // hold the empty set, and the next click would pass {3} instead of {1, 3}.
  filter.setSelected(passed.back());
  filter.segment(3)->click();
  EXPECT_EQ(passed.back(), (LevelSet{1, 3}));
  // Three clicks gave three calls. The two setSelected() calls added none, so a caller may answer
  // the callback with setSelected() without starting a loop.
  EXPECT_EQ(passed.size(), 3u);
}

TEST(LevelControls, SelectorsFiltersAndMarksAreSoundInBothThemes) {
  // Controls take their icon as a string, so a misspelt name would still compile. The names are
  // checked on their own here, before the pictures are judged.
  EXPECT_TRUE(widgets::hasIconGlyph("bolt"));
  EXPECT_TRUE(widgets::hasIconGlyph("flag"));
  EXPECT_TRUE(widgets::hasIconGlyph("outlined_flag"));
  EXPECT_TRUE(widgets::hasIconGlyph("checklist"));
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    ThemeOn on(mode);
    // The panel lives on the stack and its layouts hand it every widget created below, so nothing
    // needs a delete. Declared after the theme, it is destroyed before it at the end of each turn
    // of the loop.
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&panel);
    // Stored levels 2 and 5 put one selector on the no side and the other on the yes side. The
    // callbacks are empty because nothing is clicked in this test.
    column->addWidget(new LevelSelector(2, {}, "Срочно", "Не срочно", "bolt"));
    column->addWidget(new LevelSelector(5, {}, "Важно", "Не важно", "flag"));
    auto* filters = new QHBoxLayout;
    // Three filters cover one side selected, both sides selected and none selected.
    filters->addWidget(
        new LevelFilter("Срочность", "bolt", "Срочные", "Не срочные", LevelSet{3}, {}));
    filters->addWidget(
        new LevelFilter("Важность", "outlined_flag", "Важные", "Не важные", LevelSet{1, 3}, {}));
    filters->addWidget(
        new LevelFilter("Важность", "outlined_flag", "Важные", "Не важные", LevelSet{}, {}));
    filters->addStretch();
    column->addLayout(filters);
    auto* marks = new QHBoxLayout;
    // Levels 3 and 5 give the yes look, 1 and 0 the no look, so both ends of the mapping appear in
    // the picture.
    for (int64_t level : {3, 1, 5, 0}) marks->addWidget(new LevelMark(level, "bolt", "Срочно"));
    for (int64_t level : {3, 1}) marks->addWidget(new LevelMark(level, "flag", "Важно"));
    // The pending marks vary in size, in the width of their count ("1/3" against "0/12") and in
    // colour. Those with false as the last argument are the icon alone.
    marks->addWidget(new SubtasksPendingMark({1, 3}, 22));
    marks->addWidget(new SubtasksPendingMark({0, 12}, 20));
    marks->addWidget(new SubtasksPendingMark({2, 5}, 18, std::nullopt, false));
    marks->addWidget(new SubtasksPendingMark({1, 2}, 20, QColor(0xFF1E88E5), false));
    marks->addWidget(new ConfirmationBadge);
    marks->addStretch();
    column->addLayout(marks);
    // The width is fixed and the height follows the layout's hint, so a control that grows makes
    // the panel taller instead of being squeezed.
    panel.resize(520, panel.sizeHint().height());
    panel.show();
    testing_layout::expectSound(
        &panel, mode == state::ThemeMode::light ? "level_controls_light" : "level_controls_dark");
  }
}

// The pair holds the finished subtasks and their total. {1, 3} is written as "1/3", and the hint
// names the remainder, 3 - 1 = 2.
TEST(SubtasksPendingMarkTest, CountsHintAndScalingDown) {
  SubtasksPendingMark mark({1, 3}, 20);
  EXPECT_EQ(mark.countText(), QStringLiteral("1/3"));
  EXPECT_EQ(mark.hint(), QStringLiteral("Сначала завершите подзадачи (осталось 2)"));
  EXPECT_EQ(mark.toolTip(), widgets::tooltipSafe(mark.hint()));
  // Assistive tools get the same sentence as the tooltip, and the mark reports itself as a button
  // because a click on it does something.
  EXPECT_EQ(mark.accessibleName(), mark.hint());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&mark)->role(), QAccessible::Button);
  const QSize natural = mark.sizeHint();
  EXPECT_EQ(natural.height(), 20);
  mark.resize(natural * 2);
  EXPECT_DOUBLE_EQ(mark.contentScale(), 1.0);  // never up
  // Half the natural width at full height has to halve the content. The tolerance covers whole
  // pixels: an odd width loses half a pixel in the integer division.
  mark.resize(natural.width() / 2, natural.height());
  EXPECT_NEAR(mark.contentScale(), 0.5, 0.05);
  SubtasksPendingMark iconOnly({1, 3}, 18, std::nullopt, false);
  // Without the count the mark is a square with the side it was given, here 18.
  EXPECT_EQ(iconOnly.sizeHint(), QSize(18, 18));
}

// ---- with the demo repository -------------------------------------------------

struct TasksWindow : KitHarness {
  // Reading the provider here starts the table, and the flush lets its first rows arrive before a
  // test looks at them. The row stands in for the widget from which a user would tick a task; it
  // belongs to the window, whose message host shows the outcome.
  TasksWindow() {
    row = new QWidget(window.get());
    container->read(state::tasksProvider);  // the table is followed from now on
    flush();
  }

  std::shared_ptr<data::AppRepository> repo() { return container->read(state::repositoryProvider); }
  // Looks the task up in the table provider, so tests see what the interface sees and not the
  // object they saved. A missing id records a failure and yields a default Task, which lets the
  // test run on to its end instead of crashing.
  Task stored(const QString& id) {
    for (const auto& t : container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return *t;
    }
    ADD_FAILURE() << "no task " << id.toStdString();
    return {};
  }
  // Fills in the demo user as owner when none is set; a task that already names an owner, such as
  // the one owned by "author" below, keeps it. The returned copy is the row as stored, which is
  // the right base for a later copyWith().
  Task add(Task t) {
    if (t.ownerId.isEmpty()) t.ownerId = data::demoUserId;
    start(repository->saveTask(t));
    flush();
    return stored(t.id);
  }
  // Completes the stored task through the undo path; its result.
  bool complete(const QString& id) {
    // The stored row serves twice: as the state an undo goes back to and as the base of the
    // completed copy. Reading it afresh keeps edits made earlier in the test.
    const Task before = stored(id);
    auto done = start(saveTaskWithUndo(row, container->read(state::tasksRepositoryProvider), before,
                                       before.copyWith({.isDone = true})));
    flush();
    // The save must have ended within the flush. A false from this helper therefore means a
    // refused save and not one still running.
    EXPECT_TRUE(done->done);
    return done->value.value_or(false);
  }
  // The assertion leaves this helper alone, not the calling test. It is there so that the button
  // is not pressed when no undo is on offer.
  void pressUndo() {
    ASSERT_TRUE(host->hasUndo());
    host->undoButton()->click();
    flush();
  }

  QWidget* row = nullptr;
};

// Builds an open task without an owner, which TasksWindow::add() supplies. The id is read as
// Latin-1, so keep to ASCII; the title is derived from it and tells tasks apart.
Task task(const char* id, std::optional<QString> parent = std::nullopt, bool done = false) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.title = QStringLiteral("Задача ") + t.id;
  t.parentId = std::move(parent);
  t.isDone = done;
  return t;
}

TEST(SubtaskGuard, PendingFollowsTheSubtasksAndTheMarkShowsTheHint) {
  TasksWindow h;
  const Task parent = h.add(task("p"));
  h.add(task("s1", "p", true));
  h.add(task("s2", "p"));
  h.add(task("s3", "p"));
  std::vector<std::optional<SubtaskProgress>> seen;
  QObject owner;
  // The binding calls back once straight away with the present state, so one entry is expected
  // before anything has changed. The owner is declared after the vector and so is destroyed before
  // it.
  bindPendingSubtasks(&owner, *h.container, parent,
                      [&](const std::optional<SubtaskProgress>& p) { seen.push_back(p); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.back(), (SubtaskProgress{1, 3}));
  EXPECT_EQ(h.container->read(subtaskProgressProvider).value("p"), (SubtaskProgress{1, 3}));

  auto* mark = new SubtasksPendingMark(*seen.back(), 20, std::nullopt, true, h.row);
  // A click on the mark explains itself with a plain message: the same sentence as the hint, and
  // no undo, since nothing was changed.
  mark->click();
  EXPECT_EQ(h.host->text(), QStringLiteral("Сначала завершите подзадачи (осталось 2)"));
  EXPECT_FALSE(h.host->hasUndo());

  // Another task's subtasks rebuild nothing here.
  h.add(task("q"));
  // Task q now has an open subtask, so the overall progress map did change. The count of calls
  // stays at one because the binding reports changes of its own parent's entry.
  h.add(task("q1", "q"));
  EXPECT_EQ(seen.size(), 1u);
  // The progress goes from 1/3 to 2/3 and then to 3/3. With nothing left open the callback gets an
  // empty optional, not a full count, so the reader can simply drop the mark.
  h.add(h.stored("s2").copyWith({.isDone = true}));
  h.add(h.stored("s3").copyWith({.isDone = true}));
  EXPECT_EQ(seen.back(), std::nullopt);
  // A done task is never blocked.
  EXPECT_FALSE(blockedBySubtasks(parent.copyWith({.isDone = true}), SubtaskProgress{0, 3}));
}

TEST(SubtaskGuard, ConfirmationBadgeText) {
  ThemeOn on(state::ThemeMode::light);
  ConfirmationBadge badge;
  EXPECT_EQ(badge.text(), QStringLiteral("ждёт подтверждения"));
  EXPECT_GT(badge.sizeHint().width(), badge.sizeHint().height());
  badge.resize(badge.sizeHint());
  const QImage image = badge.grab().toImage();
  // Samples the fill one pixel below the top edge at half the width: inside the badge, clear of
  // its side edges and above the letters.
  EXPECT_EQ(image.pixelColor(image.width() / 2, 1).rgb(),
            widgets::roleColor(on.theme.colorScheme().tertiaryContainer).rgb());
}

TEST(CompleteWithUndo, UndoBringsTheTaskBack) {
  TasksWindow h;
  h.add(task("a"));
  EXPECT_TRUE(h.complete("a"));
  EXPECT_TRUE(h.stored("a").isDone);
  EXPECT_EQ(h.host->text(), QStringLiteral("Задача выполнена"));
  EXPECT_TRUE(h.host->hasUndo());
  EXPECT_TRUE(h.host->closeButton()->isVisible());
  // Moves the harness's clock a full minute on. The user may come back to the offer at any time,
  // so it must still stand.
  h.advance(60 * 1000);  // never times out
  EXPECT_TRUE(h.host->hasUndo());
  h.pressUndo();
  EXPECT_FALSE(h.stored("a").isDone);
  EXPECT_FALSE(h.host->isShowing());
}

// The host holds one offer at a time. After completing a and then b the undo belongs to b: b
// reopens and a stays done.
TEST(CompleteWithUndo, ASecondCompletionReplacesTheFirstMessage) {
  TasksWindow h;
  h.add(task("a"));
  h.add(task("b"));
  EXPECT_TRUE(h.complete("a"));
  EXPECT_TRUE(h.complete("b"));
  h.pressUndo();
  EXPECT_TRUE(h.stored("a").isDone);
  EXPECT_FALSE(h.stored("b").isDone);
}

TEST(CompleteWithUndo, OnlyOpeningToDoneOffersUndo) {
  TasksWindow h;
  const Task done = h.add(task("d", std::nullopt, true));
  // Clears whatever the setup may have shown, so that the last check speaks for the two saves
  // alone.
  h.host->hideMessage();
  // One save goes from done to done with a new title, the other from done to open. Both report
  // success, yet neither is a completion, so no message may appear.
  auto renamed = start(saveTaskWithUndo(h.row, h.repo(), done, done.copyWith({.title = "Новое"})));
  auto reopened = start(saveTaskWithUndo(h.row, h.repo(), done, done.copyWith({.isDone = false})));
  h.flush();
  EXPECT_TRUE(renamed->value.value_or(false));
  EXPECT_TRUE(reopened->value.value_or(false));
  EXPECT_FALSE(h.host->isShowing());
}

TEST(CompleteWithUndo, TheDoneTextNamesTheDateOnlyWhenTheTaskRolls) {
  TasksWindow h;
  const QDateTime now = h.clock->now().toLocalTime();
  // Eight o'clock is meant in local time and stored as UTC. Building it from the local date makes
  // the next occurrence the same hour on the next calendar day.
  const QDateTime due = core::atLocal(now.date(), QTime(8, 0)).toUTC();
  Task daily = task("daily");
  daily.rrule = QStringLiteral("FREQ=DAILY");
  daily.dueAt = due;
  Task broken = task("broken");
  // A rule whose frequency does not exist. The task then counts as one that does not repeat: it
  // stays done, and the text names no date.
  broken.rrule = QStringLiteral("FREQ=SOMETIMES");
  broken.dueAt = due;
  // An assignee completing the author's task that needs confirmation: it
  // stays done and waits, its date unchanged.
  Task assigned = task("assigned");
  // The owner is set before add(), which would otherwise make the demo user the owner and turn
  // this into an author completing a task of their own.
  assigned.ownerId = QStringLiteral("author");
  assigned.assigneeId = data::demoUserId;
  assigned.rrule = QStringLiteral("FREQ=DAILY");
  assigned.dueAt = due;
  assigned.requiresConfirmation = true;
  for (const Task& t : {daily, broken, assigned}) h.add(t);

  // The expected date goes through the application's own formatter with the harness's clock, so
  // the test fixes which moment is named and not how a date is written.
  const QString tomorrow =
      core::fmtDateTime(core::atLocal(now.date().addDays(1), QTime(8, 0)), *h.clock);
  struct Case {
    const char* id;
    QString text;
    bool staysDone;
  };
  const Case cases[] = {
      {"daily", "Задача выполнена. Следующий срок: " + tomorrow, false},
      {"broken", "Задача выполнена", true},
      {"assigned", "Задача выполнена", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // All three completions succeed; what differs is the text and whether the task stays done.
    // Each message takes the place of the one before it, so the text read next belongs to the
    // current case.
    EXPECT_TRUE(h.complete(c.id));
    EXPECT_EQ(h.host->text(), c.text);
    EXPECT_EQ(h.stored(c.id).isDone, c.staysDone);
  }
  EXPECT_EQ(h.stored("assigned").dueAt, due);
  // The last completion of the loop was "assigned", so its offer is the one still up. Undoing it
  // reopens a task that was waiting for confirmation.
  h.pressUndo();
  EXPECT_FALSE(h.stored("assigned").isDone);
}

// Every road to a completion takes the one roll above the repository: the
// undo path (the list's, the board's and the matrix's) and the calendar's
// task chip store a repeating task at its next date, one step on.
TEST(CompleteWithUndo, EveryPathRollsARepeatingTaskOnceToItsNextDate) {
  TasksWindow h;
  // Declared after the window and so destroyed before it, while the row it was given still exists.
  widgets::Jobs jobs{h.row};
  const QDateTime now = h.clock->now().toLocalTime();
  const QDateTime next = core::atLocal(now.date().addDays(1), QTime(8, 0));
  const std::pair<const char*, std::function<void(const Task&)>> paths[] = {
      {"undo", [&h](const Task& t) { EXPECT_TRUE(h.complete(t.id)); }},
      {"calendar",
       [&h, &jobs](const Task& t) {
         // This call returns nothing to wait for, so the flush that follows is what lets the save
         // end before the checks.
         features::calendar::saveDoneWithUndo(jobs, h.row, *h.container, t, true);
         h.flush();
       }},
  };
  for (const auto& [id, complete] : paths) {
    SCOPED_TRACE(id);
    // The name of the path doubles as the task's id, so the second path works on a fresh task and
    // not on one already rolled.
    Task daily = task(id);
    daily.rrule = QStringLiteral("FREQ=DAILY");
    daily.dueAt = core::atLocal(now.date(), QTime(8, 0)).toUTC();
    complete(h.add(daily));
    EXPECT_FALSE(h.stored(daily.id).isDone);
    // A roll made twice, once by the path and once below it, would store the day after tomorrow.
    // The exact date is therefore the check that it happened once.
    EXPECT_EQ(h.stored(daily.id).dueAt, next.toUTC());
    EXPECT_EQ(h.host->text(),
              "Задача выполнена. Следующий срок: " + core::fmtDateTime(next, *h.clock));
  }
}

TEST(CompleteWithUndo, AFailedSaveShowsItsErrorAndNoUndo) {
  TasksWindow h;
  h.add(task("p"));
  h.add(task("open", "p"));
  // The parent still has an open subtask, so the repository refuses the save. The helper returns
  // false, the task stays open, and the reason is shown as a plain message.
  EXPECT_FALSE(h.complete("p"));
  EXPECT_FALSE(h.stored("p").isDone);
  EXPECT_TRUE(h.host->isShowing());
  EXPECT_FALSE(h.host->hasUndo());
  EXPECT_EQ(h.host->text(), QStringLiteral("Сначала завершите подзадачи"));
}

TEST(CompleteWithUndo, SignOutClosesTheMessage) {
  TasksWindow h;
  h.add(task("a"));
  h.add(task("b"));
  EXPECT_TRUE(h.complete("a"));
  start(h.auth->signOut());
  // The message has to go with the session: its undo would save a task of the user who has just
  // left.
  h.flush();
  EXPECT_FALSE(h.host->isShowing());

  // A later plain message is left alone by the closed offer.
  start(h.auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
  // Lets the tables load for the user who is signed in again, because complete() looks b up in
  // them.
  h.flush();
  EXPECT_TRUE(h.complete("b"));
  EXPECT_TRUE(h.host->hasUndo());
}

TEST(DeleteWithUndo, RestoresFromTheArchive) {
  TasksWindow h;
  h.add(task("a"));
  auto deleted = start(deleteTaskWithUndo(h.row, h.repo(), QStringLiteral("a")));
  h.flush();
  EXPECT_TRUE(deleted->value.value_or(false));
  EXPECT_EQ(h.host->text(), QStringLiteral("Задача удалена. Её можно вернуть из архива"));
  h.pressUndo();
  // The lookup is itself the check that the row is back: stored() records a failure when the id is
  // missing from the table.
  EXPECT_FALSE(h.stored("a").isDone);
  EXPECT_FALSE(h.host->isShowing());
}

// The offer closes once its task is no longer as the change left it: taking
// it back would answer that the row is gone, or undo an edit made since. A
// task left alone keeps its offer, and an offer that has closed lets a later
// message be.
TEST(UndoOffer, ClosesOnceItsTaskIsBackGoneForGoodOrChangedElsewhere) {
  struct Case {
    const char* name;
    bool deleting;  // the offer of a deletion, else of a completion
    // What happens to the task behind the offer's back. An empty function means nothing does, and
    // the offer has to stay.
    std::function<void(TasksWindow&)> elsewhere;
    bool closes;
  };
  // Saves straight through the repository, past the undo path, just as a change arriving from
  // another device would not pass through this window's offer.
  const auto save = [](TasksWindow& h, Task t) {
    start(h.repo()->saveTask(std::move(t)));
    h.flush();
  };
  const Case cases[] = {
      {"left alone", false, {}, false},
      {"reopened on another device", false,
       [save](TasksWindow& h) { save(h, h.stored("a").copyWith({.isDone = false})); }, true},
      {"renamed on another device", false,
       [save](TasksWindow& h) { save(h, h.stored("a").copyWith({.title = QStringLiteral("Б")})); },
       true},
      {"moved to the archive", false,
       [](TasksWindow& h) { start(h.repo()->deleteTask(QStringLiteral("a"))); }, true},
      {"deleted, left alone", true, {}, false},
      {"restored on another device", true,
       [](TasksWindow& h) { start(h.repo()->restoreTask(QStringLiteral("a"))); }, true},
      {"deleted for ever", true,
       [](TasksWindow& h) { start(h.repo()->deleteTaskForever(QStringLiteral("a"))); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TasksWindow h;
    h.add(task("a"));
    if (c.deleting) {
      start(deleteTaskWithUndo(h.row, h.repo(), QStringLiteral("a")));
      h.flush();
    } else {
      EXPECT_TRUE(h.complete("a"));
    }
    ASSERT_TRUE(h.host->hasUndo());
    // Five idle seconds first. The offer must not mistake the change that created it, arriving in
    // the table, for one made elsewhere.
    h.advance(5000);
    ASSERT_TRUE(h.host->hasUndo()) << "nothing happened to the task yet";
    if (c.elsewhere) c.elsewhere(h);
    // The cases that delete or restore do not flush on their own, so it is done here for all. The
    // further second gives the offer time to notice and close.
    h.flush();
    h.advance(1000);
    h.flush();
    EXPECT_EQ(h.host->hasUndo(), !c.closes);
    if (!c.closes) continue;
    // Puts a plain message where the closed offer was. If the old offer were still watching, it
    // could take this text down within the next second.
    widgets::showMessage(h.row, QStringLiteral("Дальше"));
    h.advance(1000);
    EXPECT_EQ(h.host->text(), QStringLiteral("Дальше"));
  }
}

// ---- a save that takes its time ------------------------------------------------

TEST(CompleteWithUndo, TheMessageShowsWhenTheRowIsGoneBeforeTheSaveEnds) {
  // This harness's repository answers after taskLatencyMs and records its saves, which opens a gap
  // between the start of a save and its end. The window, container and host are put together by
  // hand because KitHarness is not used.
  state::testing::Harness h;
  QWidget window;
  window.resize(600, 400);
  platform::attachContainer(&window, h.container.get());
  auto* host = new widgets::MessageHost(&window, nullptr);
  window.show();
  auto* row = new QWidget(&window);
  auto repository = h.read(state::repositoryProvider);

  Task before = task("a");
  before.ownerId = QStringLiteral("u1");
  auto done = start(saveTaskWithUndo(row, repository, before, before.copyWith({.isDone = true})));
  // The row disappears while the save is under way, as when a list is rebuilt. Whatever runs after
  // the save must have found its way to the window's host beforehand and must not touch the row.
  delete row;
  EXPECT_FALSE(done->done);
  h.advance(h.repo().taskLatencyMs);
  EXPECT_TRUE(done->value.value_or(false));
  EXPECT_EQ(host->text(), QStringLiteral("Задача выполнена"));
  ASSERT_TRUE(host->hasUndo());
  host->undoButton()->click();
  // The undo is a save of its own and needs the same delay again before it is recorded.
  h.advance(h.repo().taskLatencyMs);
  // The first entry is the completion, the second the undo. The assertion comes first because
  // back() on an empty list is undefined.
  ASSERT_EQ(h.repo().savedTasks.size(), 2u);
  EXPECT_FALSE(h.repo().savedTasks.back().isDone);
}

// The switch reports a wish and leaves the decision to its owner: after the callback it still
// shows the old kind. Both starting states are run, since the segment that asks is the one not
// selected.
TEST(ItemKindSwitch, OnlyTheOtherSegmentAsksAndNothingChanges) {
  for (bool isEvent : {true, false}) {
    int asked = 0;
    ItemKindSwitch kind(isEvent, [&] { ++asked; });
    kind.show();
    EXPECT_EQ(kind.eventSegment()->isSelected(), isEvent);
    EXPECT_EQ(kind.taskSegment()->isSelected(), !isEvent);
    EXPECT_LT(kind.eventSegment()->x(), kind.taskSegment()->x());
    // A real mouse click on the segment already selected. It must not ask, or a stray click would
    // start a conversion to the same kind.
    QTest::mouseClick(isEvent ? kind.eventSegment() : kind.taskSegment(), Qt::LeftButton);
    EXPECT_EQ(asked, 0);
    QTest::mouseClick(isEvent ? kind.taskSegment() : kind.eventSegment(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(kind.eventSegment()->isSelected(), isEvent);
  }
}

}  // namespace
}  // namespace features::tasks::task_widgets_test
