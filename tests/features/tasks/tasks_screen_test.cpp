// The tasks screen in a window of the organiser with the demo repository:
// the list with its sections and rows, the board's and the matrix's drops
// (synthetic drag events carrying the task's payload), the columns dialog
// and the choice of scope; every view as drawn, narrow and wide.
#include "features/tasks/tasks_screen.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/tasks/board_columns_dialog.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/task_board_view.h"
#include "features/tasks/task_filter_state.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_matrix_view.h"
#include "layout_check.h"
#include "state/derived_providers.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/async_view.h"
#include "widgets/backdrop.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>
#include <vector>

namespace features::tasks::tasks_screen_test {
namespace {

using models::BoardColumn;
using models::Task;
using testing_support::start;
using widgets::testing::KitHarness;

// Keeps a theme applied for the length of a test. It is declared ahead of the window, so the
// widgets are gone before the theme is. With animations off, the pixels and positions read below
// do not depend on how much time has passed.
struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  widgets::Theme theme;
};

// Sets the owner here, because add() in this file saves a task as it comes. Position matters under
// the manual sort; tasks that do not give one share position 0.
Task task(const char* id, double position = 0) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.ownerId = data::demoUserId;
  t.title = QStringLiteral("Задача ") + t.id;
  t.position = position;
  return t;
}

// A window with the demo data minus its tasks, so each test brings its own.
struct TasksWindow : KitHarness {
  // Both tables are read and flushed first, so the demo rows exist before they are listed and
  // removed. The projects stay, and the first of them becomes homeProject, which is left empty if
  // there are none.
  explicit TasksWindow(QSize size = {900, 700}, bool keepSeed = false) : KitHarness(size) {
    container->read(state::tasksProvider);
    container->read(state::projectsProvider);
    flush();
    // Taken before the deletions, so that a test can still find a seeded task here and restore it
    // by id.
    seededTasks = container->read(state::tasksProvider).valueOrEmpty();
    if (!keepSeed) {
      for (const auto& t : seededTasks) {
        // Just the roots are deleted by name; their subtasks leave the lists along with them.
        if (!t->parentId) start(repository->deleteTask(t->id));
      }
    }
    flush();
    const auto projects = container->read(state::projectsProvider).valueOrEmpty();
    if (!projects.empty()) homeProject = projects.front()->id;
  }

  // Reads from the table provider, the same source the views use. An unknown id records a failure
  // and gives a default Task, so the test reports it and goes on.
  Task stored(const QString& id) {
    for (const auto& t : container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return *t;
    }
    ADD_FAILURE() << "no task " << id.toStdString();
    return {};
  }
  Task add(Task t) {
    start(repository->saveTask(t));
    flush();
    return stored(t.id);
  }
  // Goes through the settings notifier, as a choice made by the user does, so views that are
  // already open follow the change after the flush.
  void set(const char* key, std::optional<models::Json> value) {
    container->notifier(state::settingsProvider).set(QString::fromLatin1(key), std::move(value));
    flush();
  }
  // Changes the sort alone; the rest of the shared filter, such as the choice to show done tasks,
  // is carried over by copyWith().
  void sort(TaskSort sort) {
    TaskFilterNotifier& filter = container->notifier(taskFilterProvider);
    filter.update(filter.state().copyWith({.sort = sort}));
    flush();
  }
  // A project of someone else in which the user is a viewer.
  QString viewerProject() {
    // The project is saved before the role is set, since the role refers to it. The ampersand in
    // the name is there for the scope chips, where Qt would otherwise take it for a shortcut mark.
    models::Project p;
    p.id = QStringLiteral("px");
    p.ownerId = QStringLiteral("someone");
    p.name = QStringLiteral("Чужой & проект");
    start(repository->saveProject(p));
    start(repository->setMemberRole(p.id, data::demoUserId, models::ProjectRole::viewer));
    flush();
    return p.id;
  }
  // Creates a list view over the whole window, owned by the window. A test may open several side
  // by side to compare what one shared state looks like in each. The flush fills the view before
  // it is returned.
  TaskListView* view(std::optional<QString> projectId = std::nullopt, bool personalOnly = false,
                     bool showProject = true) {
    auto* v =
        new TaskListView(*container, std::move(projectId), personalOnly, showProject, window.get());
    v->resize(window->size());
    v->show();
    flush();
    return v;
  }

  data::Rows<Task> seededTasks;
  QString homeProject;
};

// QListView places its items lazily. Without a forced layout visualRect() could answer with old or
// empty rectangles, and the clicks and drops computed from it would miss.
void layOut(QListView* list) {
  list->doItemsLayout();
  QCoreApplication::processEvents();
}

// Sends a drag of the task over target at pos; drops it when asked. Whether
// the target accepted it while it hovered.
bool drag(QWidget* target, QPoint pos, const QString& id, bool drop = true) {
  // The events keep a bare pointer to the payload, so it has to outlive all of them; the
  // unique_ptr holds it until the function returns.
  std::unique_ptr<QMimeData> mime(taskMimeData(id));
  QDragEnterEvent enter(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // Qt offers a refused enter event to the widgets around the target in turn. A true result can
  // therefore come from an enclosing widget, as when a column takes a card that one of its slots
  // has refused.
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(pos, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  const bool accepted = move.isAccepted();
  // The drop is sent whether or not the move was accepted. A test of a refusal can then also check
  // that the drop left the task unchanged.
  if (drop) {
    QDropEvent event(QPointF(pos), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  } else {
    // Ends the drag without a drop, which gives the target its chance to take the highlight off.
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
  }
  return accepted;
}

// Finds the row that shows a task, or -1 when it has none: the task is missing, filtered out,
// hidden among the done ones or inside a collapsed parent. Titles and the tail carry no task and
// are skipped by their kind.
int rowOf(const TaskListModel* model, const QString& id) {
  for (int i = 0; i < model->rowCount(); ++i) {
    const TaskListRow& r = model->row(i);
    if (r.kind == TaskListRow::Kind::task && r.facts.task->id == id) return i;
  }
  return -1;
}

// Collects the titles in the order shown, the day sections together with the done header, so that
// one comparison covers order, wording and counts.
std::vector<QString> headers(const TaskListModel* model) {
  std::vector<QString> out;
  for (const TaskListRow& r : model->rows()) {
    if (r.kind == TaskListRow::Kind::section || r.kind == TaskListRow::Kind::doneHeader) {
      out.push_back(r.text);
    }
  }
  return out;
}

// Calls the list's click handler directly with a point in viewport coordinates, the system
// visualRect() and the delegate's geometry use. No mouse events are involved.
void click(TaskItemList* list, int row, QPointF at) {
  list->onClick(list->model()->index(row, 0), at.toPoint());
}

// ---- the list ---------------------------------------------------------------------------

TEST(TaskList, DaySectionsOverdueFirstAndTheDoneCountWhileHidden) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  const auto zone = core::LocalZone::current();
  const QDate today = zone->toLocal(h.clock->now()).date();
  // Saves a task due at a local day and time, stored as UTC. All-day tasks pass midnight, so their
  // moment is the very start of the day.
  auto due = [&](const char* id, QDate day, QTime time, bool allDay) {
    Task t = task(id);
    t.dueAt = zone->at(day, time).toUTC();
    t.dueAllDay = allDay;
    return h.add(t);
  };
  due("t1", today, QTime(20, 0), false);
  due("t2", today, QTime(23, 30), false);
  // An all-day task of today. Its stored moment, 00:00, is never in the future, yet it belongs
  // under today: comparing moments alone would put it among the overdue ones.
  due("t3", today, QTime(0, 0), true);
  // Overdue by one day with a time and by three days without one. Both kinds go under the same
  // title, which gives the count of 2.
  due("late1", today.addDays(-1), QTime(12, 0), false);
  due("late2", today.addDays(-3), QTime(0, 0), true);
  Task done = task("d1");
  done.isDone = true;
  h.add(done);
  Task d2 = task("d2");
  d2.isDone = true;
  h.add(d2);
  h.add(task("undated"));
  h.set("tasks.groupByDay", models::Json(true));
  TaskListView* v = h.view();
  EXPECT_EQ(headers(v->listModel()), (std::vector<QString>{"Просрочено · 2", "Сегодня · 3",
                                                           "Без срока · 1", "Выполнено (2)"}));
  // The overdue section comes first, so its title is row 0; the error flag on the row is what the
  // delegate colours it by.
  const TaskListRow& overdue = v->listModel()->row(0);
  EXPECT_TRUE(overdue.error);
  EXPECT_EQ(rowOf(v->listModel(), "d1"), -1);  // hidden, yet counted
  EXPECT_TRUE(v->groupButton()->isChecked());
  EXPECT_EQ(v->groupButton()->toolTip(), widgets::tooltipSafe("Не группировать по дням"));

  // The overdue title is drawn in the error colour.
  layOut(v->list());
  const QRect headerRect = v->list()->visualRect(v->listModel()->index(0, 0));
  const QImage picture = v->list()->viewport()->grab(headerRect).toImage();
  const QColor error = widgets::roleColor(widgets::Theme::scheme().error);
  bool found = false;
  for (int y = 0; y < picture.height() && !found; ++y) {
    for (int x = 0; x < picture.width() && !found; ++x) {
      // Letters are smoothed against the background, so few pixels have the exact colour. A sum of
      // channel differences under 30 counts as a match: 8 + 10 + 5 = 23 passes. One such pixel is
      // enough.
      const QColor c = picture.pixelColor(x, y);
      found = std::abs(c.red() - error.red()) + std::abs(c.green() - error.green()) +
                  std::abs(c.blue() - error.blue()) <
              30;
    }
  }
  EXPECT_TRUE(found);

  // "Показать" opens the done section, for every list.
  const int doneHeader = static_cast<int>(v->listModel()->rows().size()) - 2;
  // While the done tasks are hidden the rows end with the done header and then the tail, so the
  // header is the second from the end.
  ASSERT_EQ(v->listModel()->row(doneHeader).kind, TaskListRow::Kind::doneHeader);
  // The button is drawn by the delegate and is not a widget. Its rectangle comes from the same
  // geometry the delegate works out for the row, so the click lands where the button is seen.
  const TaskRowGeometry g = v->listDelegate()->geometry(
      v->listModel()->row(doneHeader), v->list()->visualRect(v->listModel()->index(doneHeader)));
  click(v->list(), doneHeader, g.button.center());
  h.flush();
  // The choice is kept in the shared filter and not in this view. The done rows then follow the
  // header, and the tail stays last.
  EXPECT_TRUE(h.container->read(taskFilterProvider).showDone);
  EXPECT_GT(rowOf(v->listModel(), "d1"), doneHeader);
  EXPECT_EQ(v->listModel()->rows().back().kind, TaskListRow::Kind::tail);

  // Grouping off: the open roots in their order, no sections.
  v->groupButton()->click();
  h.flush();
  EXPECT_EQ(headers(v->listModel()), (std::vector<QString>{"Выполнено (2)"}));
  // The button writes the setting, so the choice reaches beyond this view.
  EXPECT_FALSE(h.container->read(state::groupTasksByDayProvider));
}

TEST(TaskList, AnAwaitingRootStaysOpenWithItsConfirmForTheAuthor) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  QString walls;
  // Looks for a seeded task that is done but still waits for its author's confirmation. The
  // constructor has deleted it, so it is restored by its id with those flags intact.
  for (const auto& t : h.seededTasks) {
    if (t->requiresConfirmation && t->isDone && !t->isConfirmed) walls = t->id;
  }
  ASSERT_FALSE(walls.isEmpty());
  start(h.repository->restoreTask(walls));
  h.flush();
  TaskListView* v = h.view();
  const int row = rowOf(v->listModel(), walls);
  ASSERT_GE(row, 0);
  // The tail follows at once, so there is no done header: a task that awaits confirmation does not
  // count as done yet.
  EXPECT_EQ(v->listModel()->row(row + 1).kind, TaskListRow::Kind::tail);  // no done section
  const TaskListRow& r = v->listModel()->row(row);
  EXPECT_FALSE(r.facts.struck);
  std::vector<MetaItem::Kind> kinds;
  QStringList texts;
  for (const MetaItem& item : r.meta) {
    kinds.push_back(item.kind);
    // Joins icon and text, so that filter() below can count the entries of one icon by its prefix.
    texts << item.icon + u':' + item.text;
  }
  // Guards the two checks that follow, which index from the end and would read outside the vector
  // if the row had fewer entries.
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[kinds.size() - 2], MetaItem::Kind::badge);
  EXPECT_EQ(kinds.back(), MetaItem::Kind::confirm);
  // Due, project (the scope "Все"), assignee, then the badge and the confirm.
  EXPECT_TRUE(texts.front().startsWith(QStringLiteral("event:")));
  EXPECT_EQ(texts.filter(QStringLiteral("folder:")).size(), 1);
  EXPECT_EQ(texts.filter(QStringLiteral("verified:")).size(), 0);  // asked, and done

  layOut(v->list());
  const TaskRowGeometry g =
      v->listDelegate()->geometry(r, v->list()->visualRect(v->listModel()->index(row)));
  // The confirm entry is the last of the meta line, so the last rectangle of the geometry is its
  // button.
  click(v->list(), row, g.meta.back().rect.center());
  h.flush();
  EXPECT_TRUE(h.stored(walls).isConfirmed);
  const int after = rowOf(v->listModel(), walls);
  EXPECT_EQ(after, -1);  // confirmed: among the done roots, hidden
  EXPECT_EQ(headers(v->listModel()), (std::vector<QString>{"Выполнено (1)"}));
}

TEST(TaskList, TheProjectNameShowsOnlyOnRootRowsOfAll) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  Task root = task("root");
  root.projectId = h.homeProject;
  h.add(root);
  Task sub = task("sub");
  sub.parentId = QStringLiteral("root");
  h.add(sub);
  // Counts the folder entries of a row; the comparison adds 1 for a match and 0 otherwise. The
  // project's name is recognised by its icon, so its text does not matter.
  auto folders = [](const TaskListRow& r) {
    int n = 0;
    for (const MetaItem& item : r.meta) n += item.icon == u"folder";
    return n;
  };
  TaskListView* all = h.view();
  const TaskListModel* m = all->listModel();
  EXPECT_EQ(folders(m->row(rowOf(m, "root"))), 1);
  EXPECT_EQ(folders(m->row(rowOf(m, "sub"))), 0);
  EXPECT_EQ(m->row(rowOf(m, "sub")).depth, 1);
  // Blocked by its open subtask: the pending mark, and no subtask count.
  EXPECT_EQ(m->row(rowOf(m, "root")).facts.pending, (SubtaskProgress{0, 1}));
  auto counts = [](const TaskListRow& r) {
    QStringList out;
    for (const MetaItem& item : r.meta) {
      if (item.icon == u"checklist") out << item.text;
    }
    return out;
  };
  EXPECT_EQ(counts(m->row(rowOf(m, "root"))), QStringList());
  // Finishing the one subtask takes the pending mark off the root and brings the plain count "1/1"
  // in its place: the two are not shown together. The model pointer stays good, since the same
  // model is updated.
  h.add(h.stored("sub").copyWith({.isDone = true}));
  EXPECT_EQ(m->row(rowOf(m, "root")).facts.pending, std::nullopt);
  EXPECT_EQ(counts(m->row(rowOf(m, "root"))), QStringList{QStringLiteral("1/1")});
  TaskListView* project = h.view(h.homeProject, false, false);
  EXPECT_EQ(folders(project->listModel()->row(rowOf(project->listModel(), "root"))), 0);

  // Collapsing hides the subtree in this list only.
  layOut(all->list());
  const int r = rowOf(m, "root");
  const TaskRowGeometry g =
      all->listDelegate()->geometry(m->row(r), all->list()->visualRect(m->index(r)));
  // Folding is kept by the list itself, so the rows change within the click and no flush is
  // needed. The project's list, open at the same time, still shows the subtask.
  click(all->list(), r, g.toggle.center());
  EXPECT_EQ(rowOf(m, "sub"), -1);
  EXPECT_TRUE(m->row(rowOf(m, "root")).collapsed);
  EXPECT_GE(rowOf(project->listModel(), "sub"), 0);
}

TEST(TaskList, TheTwoEmptyStates) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  TaskListView* v = h.view();
  // isHidden() reads the widget's own flag. Unlike isVisible(), it does not depend on whether the
  // widgets around it are shown.
  EXPECT_FALSE(v->emptyState()->isHidden());
  EXPECT_TRUE(v->list()->isHidden());
  EXPECT_EQ(v->emptyState()->title(), QStringLiteral("Задач пока нет"));
  EXPECT_EQ(v->emptyState()->body(),
            QStringLiteral("Нажмите «Задача» внизу, чтобы добавить первую"));

  h.add(task("calm"));
  EXPECT_TRUE(v->emptyState()->isHidden());
  // The task has the default urgency, which the yes side does not let through. The list is now
  // empty because of a filter and not for want of tasks, so the title differs and the hint about
  // adding a first task is gone.
  v->urgencyFilter()->segment(3)->click();
  h.flush();
  EXPECT_FALSE(v->emptyState()->isHidden());
  EXPECT_EQ(v->emptyState()->title(), QStringLiteral("Нет задач с такими фильтрами"));
  EXPECT_EQ(v->emptyState()->body(), QString());
  EXPECT_FALSE(v->filterPanel()->isHidden());
  EXPECT_TRUE(v->filterButton()->property("dot").toBool());
  EXPECT_FALSE(v->resetButton()->isHidden());
  // One press clears the shared filter, which brings the task back and folds the filter panel
  // away.
  v->resetButton()->click();
  h.flush();
  EXPECT_FALSE(h.container->read(taskFilterProvider).isFiltered());
  EXPECT_TRUE(v->emptyState()->isHidden());
  EXPECT_TRUE(v->filterPanel()->isHidden());
}

TEST(TaskList, RowControlsSaveAndAViewerGetsNone) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  h.add(task("mine"));
  const QString px = h.viewerProject();
  Task theirs = task("theirs");
  theirs.ownerId = QStringLiteral("someone");
  theirs.projectId = px;
  start(h.repository->saveTask(theirs));
  h.flush();
  TaskListView* v = h.view(std::nullopt, false, true);
  layOut(v->list());
  const TaskListModel* m = v->listModel();
  // Works out the row and its geometry together at the time of the call. A save may move or redraw
  // the row, so it is called again before the second click.
  auto geometry = [&](const char* id) {
    const int r = rowOf(m, id);
    return std::pair{r, v->listDelegate()->geometry(m->row(r), v->list()->visualRect(m->index(r)))};
  };
  // The user watches nothing of that project: not in "Все"; its own list shows it.
  EXPECT_EQ(rowOf(m, "theirs"), -1);
  auto [mine, g] = geometry("mine");
  // The flag toggles between the two sides, so a click on a task that is not urgent stores 3.
  click(v->list(), mine, g.urgency.center());
  h.flush();
  EXPECT_EQ(h.stored("mine").urgency, 3);
  std::tie(mine, g) = geometry("mine");
  click(v->list(), mine, g.check.center());
  h.flush();
  EXPECT_TRUE(h.stored("mine").isDone);
  // Ticking the box goes through the path that offers an undo, not through a plain save.
  EXPECT_TRUE(h.host->hasUndo());

  TaskListView* viewer = h.view(px, false, false);
  const TaskListModel* vm = viewer->listModel();
  layOut(viewer->list());
  const int r = rowOf(vm, "theirs");
  ASSERT_GE(r, 0);
  EXPECT_FALSE(vm->row(r).facts.canEdit);
  const TaskRowGeometry vg =
      viewer->listDelegate()->geometry(vm->row(r), viewer->list()->visualRect(vm->index(r)));
  // Clicks where the box and the flag would be for an editor. The row says the viewer cannot edit,
  // and neither click may reach the repository: the task stays open and its importance stays 1.
  click(viewer->list(), r, vg.check.center());
  click(viewer->list(), r, vg.importance.center());
  h.flush();
  EXPECT_FALSE(h.stored("theirs").isDone);
  EXPECT_EQ(h.stored("theirs").importance, 1);
}

// A page of changes from the server while the user looks at a long list or
// column: the current row stays on its task wherever that moves, the list
// stays where it was scrolled, and the model tells its views each step.
// A list in a section the user left is not rebuilt for every change; shown
// again, it shows every change made meanwhile, in the list and the board.
TEST(TaskList, AHiddenListCatchesUpWhenShown) {
  ThemeOn on(state::ThemeMode::light);
  // The same steps run over the list and the board; the setting decides which of them the view
  // builds, and board() is null in list mode.
  for (const char* shown : {"list", "board"}) {
    SCOPED_TRACE(shown);
    TasksWindow h;
    h.set("tasks.view", models::Json(shown));
    for (const char* id : {"a", "b"}) {
      Task t = task(id);
      t.boardColumn = QStringLiteral("todo");
      h.add(t);
    }
    TaskListView* v = h.view();
    // Reads the titles from the model, not from the screen, so it can see what a hidden view
    // holds. Board rows marked as end slots have no task and are skipped. Sorting takes the order
    // of rows out of the comparison.
    const auto titles = [&] {
      QStringList out;
      if (v->board()) {
        for (const auto& card : v->board()->columnView(0)->model()->rows()) {
          if (!card.endSlot) out << card.task->title;
        }
      } else {
        for (int r = 0; r < v->listModel()->rowCount(); ++r) {
          const auto& row = v->listModel()->row(r);
          if (row.task) out << row.task->title;
        }
      }
      out.sort();
      return out;
    };
    const QStringList before = titles();
    ASSERT_EQ(before, (QStringList{"Задача a", "Задача b"}));

    v->hide();
    // The changes made while hidden are one of each kind: a rename, a deletion and an addition.
    Task renamed = h.stored(QStringLiteral("a"));
    renamed.title = QStringLiteral("Другое название");
    start(h.repository->saveTask(renamed));
    start(h.repository->deleteTask(QStringLiteral("b")));
    h.flush();
    Task added = task("c");
    added.boardColumn = QStringLiteral("todo");
    h.add(added);
    EXPECT_EQ(titles(), before);  // not rebuilt while hidden

    v->show();
    // There is no flush between show() and this check, so the rows have to be brought up to date
    // within show() itself; otherwise the user would see the old ones for a moment.
    EXPECT_EQ(titles(), (QStringList{"Другое название", "Задача c"}));
  }
}

// Current row and scroll offset are set by hand, then an insertion above, a rename and a deletion
// below arrive together. The current row has to follow its task, and the offset has to stay as it
// was.
TEST(TaskList, NewRowsKeepTheCurrentRowAndTheScrollOfTheListAndTheBoard) {
  ThemeOn on(state::ThemeMode::light);
  for (const char* shown : {"list", "board"}) {
    SCOPED_TRACE(shown);
    TasksWindow h;
    h.set("tasks.view", models::Json(shown));
    // Sixty rows at positions 1 to 60 make a list long enough to scroll. The saves are not flushed
    // one by one; the change of sort below does it for all.
    for (int i = 1; i <= 60; ++i) {
      Task t = task(qPrintable(QStringLiteral("t%1").arg(i)), i);
      t.boardColumn = QStringLiteral("todo");
      start(h.repository->saveTask(t));
    }
    h.sort(TaskSort::manual);
    TaskListView* v = h.view(std::nullopt, true, false);
    TaskItemList* list = v->board() ? v->board()->columnView(0)->list() : v->list();
    // Watches the model's signals and ends the run at the first inconsistent one. A model that
    // changed its rows without announcing it would be caught here before the checks on the view.
    QAbstractItemModelTester tester(list->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    layOut(list);
    // On the board the rows come from the first column, where the end slot holds no task and must
    // be passed over before its id is read.
    const auto rowOfTask = [&](const QString& id) {
      if (!v->board()) return rowOf(v->listModel(), id);
      const auto& cards = v->board()->columnView(0)->model()->rows();
      for (int r = 0; r < static_cast<int>(cards.size()); ++r) {
        if (!cards[r].endSlot && cards[r].task->id == id) return r;
      }
      return -1;
    };
    list->setCurrentIndex(list->model()->index(rowOfTask(QStringLiteral("t40")), 0));
    QScrollBar* bar = list->verticalScrollBar();
    // The bar must reach beyond 600, otherwise setValue() would be clamped and the check at the
    // end would compare with the wrong offset.
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(600);

    // Position 0.5 sorts before t1 at 1, so t40 moves down by one row. The deletion of t50 lies
    // below it and does not shift it.
    Task first = task("t0", 0.5);  // above every row
    first.boardColumn = QStringLiteral("todo");
    start(h.repository->saveTask(first));
    Task renamed = h.stored(QStringLiteral("t45"));
    renamed.title = QStringLiteral("Другое название");
    start(h.repository->saveTask(renamed));
    start(h.repository->deleteTask(QStringLiteral("t50")));
    h.flush();
    layOut(list);

    ASSERT_GE(rowOfTask(QStringLiteral("t0")), 0);
    EXPECT_EQ(rowOfTask(QStringLiteral("t50")), -1);
    EXPECT_EQ(list->currentIndex().row(), rowOfTask(QStringLiteral("t40")));
    // The offset is what stays, not the row at the top: with one more row above, the content under
    // the same offset is one row earlier.
    EXPECT_EQ(bar->value(), 600);
  }
}

// ---- the board ----------------------------------------------------------------------------

struct BoardWindow : TasksWindow {
  // The setting is stored before the view is made, so board() is there at once. Two cards at
  // positions 1 and 2 go into the first column and one at 3 into the second; under the manual sort
  // the positions decide the order.
  BoardWindow() {
    set("tasks.view", models::Json("board"));
    Task a = task("a", 1);
    a.boardColumn = QStringLiteral("todo");
    add(a);
    Task b = task("b", 2);
    b.boardColumn = QStringLiteral("todo");
    add(b);
    Task c = task("c", 3);
    c.boardColumn = QStringLiteral("doing");
    add(c);
    sort(TaskSort::manual);
    v = view(std::nullopt, true, false);
    board = v->board();
  }
  BoardColumnView* column(int i) { return board->columnView(i); }
  // Gives the centre of a card in the coordinates of the list's viewport, which is what drag()
  // expects when the viewport is its target. The column is laid out first, since an earlier drop
  // may have moved its cards.
  QPoint slotOf(int columnIndex, const QString& id) {
    BoardColumnView* col = column(columnIndex);
    layOut(col->list());
    const auto& rows = col->model()->rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      if (!rows[i].endSlot && rows[i].task->id == id) {
        return col->list()->visualRect(col->model()->index(i)).center();
      }
    }
    ADD_FAILURE() << "no card " << id.toStdString();
    return {};
  }
  // The last row of a column that takes reorders is the slot after its cards; a drop there puts
  // the card at the end.
  QPoint endSlot(int columnIndex) {
    BoardColumnView* col = column(columnIndex);
    layOut(col->list());
    return col->list()->visualRect(col->model()->index(col->model()->rowCount() - 1)).center();
  }

  TaskListView* v = nullptr;
  TaskBoardView* board = nullptr;
};

TEST(TaskBoard, DropsOnAColumnAndOnSlotsStoreTheMoves) {
  ThemeOn on(state::ThemeMode::light);
  BoardWindow h;
  ASSERT_EQ(h.board->columnCount(), 3);
  EXPECT_FALSE(h.v->columnsButton()->isHidden());
  EXPECT_EQ(h.column(0)->tasks().size(), 2u);

  // Onto the column (its header), without a position.
  EXPECT_TRUE(drag(h.column(0), QPoint(20, 12), "c"));
  h.flush();
  EXPECT_EQ(h.stored("c").boardColumn, QStringLiteral("todo"));
  // A drop on the column itself changes the column and leaves the position at 3, which already
  // sorts after 1 and 2.
  EXPECT_EQ(h.stored("c").position, 3);
  ASSERT_EQ(h.column(0)->tasks().size(), 3u);

  // Between a (1) and b (2).
  EXPECT_TRUE(drag(h.column(0)->list()->viewport(), h.slotOf(0, "b"), "c"));
  h.flush();
  // A card dropped on the slot of b goes in front of it, halfway between its neighbours: (1 + 2) /
  // 2 = 1.5. The neighbours are not saved again, so one drop means one write.
  EXPECT_EQ(h.stored("c").position, 1.5);
  EXPECT_EQ(h.stored("a").position, 1);
  EXPECT_EQ(h.stored("b").position, 2);

  // Its own slot refuses and the column takes it: nothing changes.
  EXPECT_TRUE(drag(h.column(0)->list()->viewport(), h.slotOf(0, "c"), "c", false));
  EXPECT_TRUE(h.column(0)->highlighted() == false);  // left again
  const Task before = h.stored("c");
  EXPECT_TRUE(drag(h.column(0)->list()->viewport(), h.slotOf(0, "c"), "c"));
  h.flush();
  // Compares the whole task, so a save that touched any other field would show as well.
  EXPECT_EQ(h.stored("c"), before);

  // Into "Готово": done, with the undo offer.
  EXPECT_TRUE(drag(h.column(2), QPoint(20, 12), "b"));
  h.flush();
  // The done column does two things in one drop: it completes the task and stores the column. As
  // with a tick in the list, the completion can be undone.
  EXPECT_TRUE(h.stored("b").isDone);
  EXPECT_EQ(h.stored("b").boardColumn, QStringLiteral("done"));
  EXPECT_EQ(h.host->text(), QStringLiteral("Задача выполнена"));
  EXPECT_TRUE(h.host->hasUndo());
  // A done column has no slots: a drop anywhere on it is the column's.
  EXPECT_EQ(h.column(2)->model()->rowCount(), 2);
}

// The column a card would drop into stands out from the others: its edge
// has at least 3:1 against the edge of a column that is not a target.
TEST(TaskBoard, TheDropTargetStandsOutInBothThemes) {
  for (const state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    ThemeOn on(mode);
    BoardWindow h;
    BoardColumnView* col = h.column(0);
    // Takes one pixel from the column's left edge at half its height, where neither the header nor
    // a rounded corner interferes.
    const auto edge = [&] {
      const QImage shot = col->grab().toImage();
      return shot.pixelColor(1, shot.height() / 2).rgb();
    };
    const QRgb plain = edge();
    std::unique_ptr<QMimeData> mime(taskMimeData(QStringLiteral("c")));
    QDragEnterEvent enter(QPoint(20, 12), Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // An enter event alone has to light the column; the pointer need not move over it first.
    QApplication::sendEvent(col, &enter);
    ASSERT_TRUE(col->highlighted());
    const QRgb lit = edge();
    // The mask makes the alpha opaque, so the luminance is that of the colour alone.
    const double a = widgets::relativeLuminance(plain | 0xFF000000u);
    const double b = widgets::relativeLuminance(lit | 0xFF000000u);
    // The usual contrast ratio, lighter over darker with 0.05 added to each. Luminances of 0.80
    // and 0.20 give 0.85 / 0.25 = 3.4, which passes. Taking max and min makes it work in the dark
    // theme too, whichever edge is the lighter.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0)
        << (mode == state::ThemeMode::dark ? "dark" : "light");
    QDragLeaveEvent leave;
    QApplication::sendEvent(col, &leave);
  }
}

// Sends one wheel event to the middle of the target. The angle is in Qt's units, 120 to a notch,
// and negative values scroll down or right. The pixel delta is left empty, as with an ordinary
// mouse.
void wheel(QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(target->width() / 2, target->height() / 2);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

TEST(TaskBoard, SidewaysWheelsAndACardDraggedToAnEdgeScrollTheBoard) {
  ThemeOn on(state::ThemeMode::light);
  BoardWindow h;
  // Narrower than the three columns together, so that the board has something to scroll sideways.
  h.window->resize(640, 700);
  h.v->resize(h.window->size());
  h.flush();
  // The scroll bar learns its new range when the posted layout events are handled; before that its
  // maximum would still belong to the wider window.
  QApplication::processEvents();
  QScrollArea* area = h.board->scrollArea();
  QScrollBar* bar = area->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 200);
  QWidget* cards = h.column(0)->list()->viewport();
  {
    SCOPED_TRACE("the wheel");
    wheel(cards, QPoint(0, -120));
    EXPECT_EQ(bar->value(), 0) << "a plain wheel is the column's";
    // With Shift held, the same vertical notch moves the board sideways, even though the pointer
    // is over the cards of a column.
    wheel(cards, QPoint(0, -120), Qt::ShiftModifier);
    const int shifted = bar->value();
    EXPECT_GT(shifted, 0);
    wheel(cards, QPoint(-120, 0));
    EXPECT_GT(bar->value(), shifted);
    // Two notches back the other way, sent to the board's own viewport this time. The bar stops at
    // 0, its lower end.
    wheel(area->viewport(), QPoint(0, 240), Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 0);
  }
  {
    SCOPED_TRACE("a card held at the right edge, then at the left");
    QWidget* viewport = area->viewport();
    // A card held over a column near the edge (the pointer does not move).
    const auto holdAt = [&](int x) -> QWidget* {
      // The point is given in the viewport, while the events need the column's own coordinates, so
      // each column is asked whether it contains the mapped point.
      const QPoint inViewport(x, viewport->height() / 3);
      for (int i = 0; i < h.board->columnCount(); ++i) {
        BoardColumnView* column = h.column(i);
        const QPoint local = column->mapFrom(viewport, inViewport);
        if (!column->rect().contains(local)) continue;
        std::unique_ptr<QMimeData> mime(taskMimeData("a"));
        QDragEnterEvent enter(local, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &enter);
        QDragMoveEvent move(local, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &move);
        return column;
      }
      ADD_FAILURE() << "no column at " << x;
      return nullptr;
    };
    QWidget* held = holdAt(viewport->width() - 20);
    ASSERT_NE(held, nullptr);
    // No further events are sent, only time passes. The scrolling has to go on by itself, since a
    // pointer held still produces no moves.
    h.advance(100);
    const int moved = bar->value();
    EXPECT_GT(moved, 0);
    h.advance(2000);
    EXPECT_EQ(bar->value(), bar->maximum());
    QDragLeaveEvent leave;
    // Ends the first drag before the next begins, so that the pull to the right does not work
    // against the one to the left.
    QApplication::sendEvent(held, &leave);
    held = holdAt(20);
    ASSERT_NE(held, nullptr);
    h.advance(100);
    EXPECT_LT(bar->value(), bar->maximum());
    QApplication::sendEvent(held, &leave);
    // Remembers where the board stood when the card left. A second later it must be the same, or
    // the scrolling would have outlived its drag.
    const int left = bar->value();
    h.advance(1000);
    EXPECT_EQ(bar->value(), left) << "the drag has gone: the board stays";
  }
}

// While the board scrolls under a card held still at its edge, the column
// marked as the target is the one under the card, never one scrolled away.
TEST(TaskBoard, AnEdgeScrollMovesTheTargetToTheColumnUnderTheCard) {
  ThemeOn on(state::ThemeMode::light);
  BoardWindow h;
  h.window->resize(640, 700);
  h.v->resize(h.window->size());
  h.flush();
  QApplication::processEvents();
  QWidget* viewport = h.board->scrollArea()->viewport();
  // The point stays fixed in the viewport for the whole test while the columns slide beneath it,
  // so the column under it is looked up again after the scroll.
  const QPoint still(viewport->width() - 20, viewport->height() / 3);
  const auto columnAt = [&]() -> BoardColumnView* {
    for (int i = 0; i < h.board->columnCount(); ++i) {
      BoardColumnView* column = h.column(i);
      if (column->rect().contains(column->mapFrom(viewport, still))) return column;
    }
    return nullptr;
  };
  BoardColumnView* held = columnAt();
  ASSERT_NE(held, nullptr);
  std::unique_ptr<QMimeData> mime(taskMimeData("a"));
  const QPoint local = held->mapFrom(viewport, still);
  QDragEnterEvent enter(local, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(held, &enter);
  QDragMoveEvent move(local, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(held, &move);
  ASSERT_TRUE(held->highlighted());
  h.advance(3000);
  BoardColumnView* under = columnAt();
  ASSERT_NE(under, nullptr);
  // Without another column under the point, the loop below would pass just because nothing had
  // moved.
  ASSERT_NE(under, held) << "the board did not scroll another column under the card";
  // Checks every column and not just the new one: exactly the column under the card is lit, and
  // the one that was entered first has been put out.
  for (int i = 0; i < h.board->columnCount(); ++i) {
    EXPECT_EQ(h.column(i)->highlighted(), h.column(i) == under) << i;
  }
  QDragLeaveEvent leave;
  QApplication::sendEvent(under, &leave);
}

TEST(TaskBoard, AReorderUnderAnotherSortRenumbersAndSwitchesToManual) {
  ThemeOn on(state::ThemeMode::light);
  BoardWindow h;
  // Under the priority sort the positions are not what the user sees, so a drop between cards
  // cannot simply take a value between two neighbours.
  h.sort(TaskSort::priority);
  Task urgent = task("u", 9);
  urgent.urgency = 3;
  urgent.importance = 3;
  urgent.boardColumn = QStringLiteral("todo");
  h.add(urgent);  // first under priority, though its position is the largest
  ASSERT_EQ(h.column(0)->tasks().front()->id, QStringLiteral("u"));
  EXPECT_TRUE(drag(h.column(0)->list()->viewport(), h.endSlot(0), "u"));
  h.flush();
  // The order seen was u, a, b; u goes last, from the smallest position 1.
  EXPECT_EQ(h.stored("a").position, 1);
  EXPECT_EQ(h.stored("b").position, 2);
  EXPECT_EQ(h.stored("u").position, 3);
  // The drop switches the sort to manual, since priority would put u straight back on top. The
  // filter and the stored setting both change, and a message tells the user why the order now
  // behaves differently.
  EXPECT_EQ(h.container->read(taskFilterProvider).sort, TaskSort::manual);
  EXPECT_EQ(h.container->read(state::taskSortNameProvider), QStringLiteral("manual"));
  EXPECT_EQ(h.host->text(),
            QStringLiteral("Сортировка: вручную — порядок задач меняется перетаскиванием"));
}

TEST(TaskBoard, AViewerGetsNoDragsNoAddButtonsAndNoLitTargets) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  const QString px = h.viewerProject();
  Task theirs = task("theirs");
  theirs.ownerId = QStringLiteral("someone");
  theirs.projectId = px;
  start(h.repository->saveTask(theirs));
  h.flush();
  h.set("tasks.view", models::Json("board"));
  TaskListView* v = h.view(px, false, false);
  TaskBoardView* board = v->board();
  EXPECT_TRUE(v->columnsButton()->isHidden());  // only owners and admins
  // Every column is checked, because each has an add button of its own.
  for (int i = 0; i < board->columnCount(); ++i) {
    EXPECT_TRUE(board->columnView(i)->addButton()->isHidden());
  }
  BoardColumnView* todo = board->columnView(0);
  // The task names no column and still appears in the first one, which takes in cards without a
  // place.
  ASSERT_EQ(todo->tasks().size(), 1u);
  // An empty drag id means that the card cannot be picked up at all.
  EXPECT_TRUE(todo->list()->dragIdOf(todo->model()->index(0)).isEmpty());
  // A drag is sent all the same, as if the card had been picked up elsewhere: the target has to
  // refuse on its own, without lighting up and without storing a column.
  EXPECT_FALSE(drag(board->columnView(1), QPoint(20, 12), "theirs"));
  EXPECT_FALSE(board->columnView(1)->highlighted());
  EXPECT_FALSE(h.stored("theirs").boardColumn);

  // The open view switches from the board to the matrix when the setting changes, so the same
  // viewer rules are checked without building a new one.
  h.set("tasks.view", models::Json("matrix"));
  for (Quadrant q : allQuadrants) {
    EXPECT_TRUE(v->matrix()->quadrant(q)->header()->addButton()->isHidden());
  }
  EXPECT_FALSE(drag(v->matrix()->quadrant(Quadrant::doNow), QPoint(30, 30), "theirs"));
}

// ---- the matrix ---------------------------------------------------------------------------

TEST(TaskMatrix, ADropSetsTheQuadrantsLevelsAndItsOwnQuadrantRefuses) {
  ThemeOn on(state::ThemeMode::dark);
  TasksWindow h;
  Task t = task("x");
  // Urgent but not important, which places the task in the delegate quadrant.
  t.urgency = 3;
  t.importance = 1;
  h.add(t);
  Task done = task("done");
  done.isDone = true;
  h.add(done);
  h.set("tasks.view", models::Json("matrix"));
  TaskListView* v = h.view();
  TaskMatrixView* matrix = v->matrix();
  // Each quadrant has a model of its own, so each gets a tester. The vector is declared after the
  // window and is therefore destroyed before the models it watches.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  for (Quadrant q : allQuadrants) {
    testers.push_back(std::make_unique<QAbstractItemModelTester>(
        matrix->quadrant(q)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  QuadrantView* delegate = matrix->quadrant(Quadrant::delegate);
  // Neither side quadrant touches the window's edge.
  EXPECT_GE(matrix->quadrant(Quadrant::doNow)->x(), TaskMatrixView::kSideMargin);
  EXPECT_LE(matrix->quadrant(Quadrant::plan)->geometry().right(),
            matrix->width() - 1 - TaskMatrixView::kSideMargin);
  ASSERT_EQ(delegate->model()->rows().size(), 1u);
  EXPECT_EQ(delegate->model()->rows()[0].task->id, QStringLiteral("x"));
  // Sums all four quadrants: the open task appears in one of them, and the done task in none.
  int shown = 0;
  for (Quadrant q : allQuadrants)
    shown += static_cast<int>(matrix->quadrant(q)->model()->rows().size());
  EXPECT_EQ(shown, 1);  // the done task is not there

  // The quadrant already has the task's levels, so a drop there would change nothing. It refuses
  // and does not light up, which tells the user so beforehand.
  EXPECT_FALSE(drag(delegate, QPoint(30, 30), "x", false));
  EXPECT_FALSE(delegate->highlighted());
  QuadrantView* plan = matrix->quadrant(Quadrant::plan);
  // Moving to plan flips both levels in one drop, urgency from 3 to 1 and importance from 1 to 3.
  // No completion is involved, so no undo is offered.
  EXPECT_TRUE(drag(plan, QPoint(30, 30), "x"));
  h.flush();
  EXPECT_EQ(h.stored("x").urgency, 1);
  EXPECT_EQ(h.stored("x").importance, 3);
  EXPECT_FALSE(h.host->hasUndo());
  EXPECT_EQ(plan->model()->rows().size(), 1u);

  QuadrantView* drop = matrix->quadrant(Quadrant::drop);
  EXPECT_EQ(drop->header()->titleText(), QStringLiteral("Отложить"));
  // The second line of a header spells out its two levels and the number of tasks in it, 0 here
  // and 1 for plan after the drop.
  EXPECT_EQ(drop->header()->lineText(), QStringLiteral("Не важно · не срочно · 0"));
  EXPECT_EQ(plan->header()->lineText(), QStringLiteral("Важно · не срочно · 1"));
  EXPECT_FALSE(plan->header()->addButton()->isHidden());
  EXPECT_EQ(plan->header()->addButton()->toolTip(),
            widgets::tooltipSafe("Задача в «Запланировать»"));
}

// ---- the columns dialog --------------------------------------------------------------------

struct DialogRun {
  // Opens the dialog and keeps its pending answer. The flush lets the editor be built; the last
  // one found is taken, since the window may still hold the editor of an earlier run. The pointer
  // stays null if none appeared, which tests should check before use.
  explicit DialogRun(KitHarness& h, std::vector<BoardColumn> columns) : h(h) {
    answer = start(editBoardColumns(h.window.get(), std::move(columns)));
    h.flush();
    const auto editors = h.window->findChildren<BoardColumnsEditor*>();
    if (!editors.isEmpty()) editor = editors.back();
  }
  KitHarness& h;
  // Two layers: the outcome tells whether the dialog has closed, and the optional within it tells
  // a saved result from a cancelled one.
  std::shared_ptr<testing_support::Outcome<std::optional<std::vector<BoardColumn>>>> answer;
  BoardColumnsEditor* editor = nullptr;
};

TEST(BoardColumnsDialog, AnUnchangedSaveReturnsTheColumnsInEitherLanguage) {
  for (l10n::AppLanguage language : l10n::allLanguages) {
    // The language is set before the window and the columns are made, so the labels in the fields
    // are in that language.
    l10n::setAppLanguage(language);
    KitHarness h;
    std::vector<BoardColumn> columns = models::defaultBoardColumns();
    // A column with a name of its own, next to the default ones, whose labels depend on the
    // language.
    columns.push_back({QStringLiteral("x1"), QStringLiteral("Своя"), false});
    DialogRun run(h, columns);
    ASSERT_TRUE(run.editor);
    // The field shows the label and not the stored name. An unchanged save must not write that
    // label back as the name, or a default column would be frozen in the language of whoever
    // pressed Save.
    EXPECT_EQ(run.editor->field(0)->text(), columns[0].label());
    run.editor->saveButton()->click();
    h.flush();
    ASSERT_TRUE(run.answer->done);
    EXPECT_EQ(*run.answer->value, std::optional(columns));
  }
  // The language is a global setting, so it is put back for the tests that follow.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

TEST(BoardColumnsDialog, EditsAndTheirLimits) {
  KitHarness h;
  DialogRun run(h, models::defaultBoardColumns());
  BoardColumnsEditor* e = run.editor;
  ASSERT_TRUE(e);
  // The first column has no neighbour on its left to change places with.
  EXPECT_FALSE(e->leftButton(0)->isEnabled());
  EXPECT_TRUE(e->leftButton(1)->isEnabled());
  // The new column lands before the done one.
  e->addColumnButton()->click();
  ASSERT_EQ(e->count(), 4);
  EXPECT_EQ(e->field(2)->text(), QStringLiteral("Новая колонка"));
  EXPECT_TRUE(e->columns()[3].done);
  // A new column gets a generated id of eight characters straight away; tasks refer to a column by
  // its id, so its name can change freely.
  EXPECT_EQ(e->columns()[2].id.size(), 8);
  // Clearing a name.
  e->field(0)->clear();
  // "Левее" swaps with the one before, field and all.
  e->leftButton(2)->click();
  EXPECT_EQ(e->field(1)->text(), QStringLiteral("Новая колонка"));
  // Deleting down to two, then no further.
  e->deleteButton(2)->click();
  // The order before the two deletions is the cleared column, the new one, doing and done.
  // Removing index 2 and then index 1 leaves the cleared column and done.
  e->deleteButton(1)->click();
  ASSERT_EQ(e->count(), 2);
  // A board needs one ordinary and one done column, so at two the delete buttons go grey.
  EXPECT_FALSE(e->deleteButton(0)->isEnabled());
  EXPECT_FALSE(e->deleteButton(1)->isEnabled());
  // Without a done column the dialog stays, with the message.
  e->doneBox(1)->setChecked(false);
  e->saveButton()->click();
  h.flush();
  EXPECT_FALSE(run.answer->done);
  EXPECT_EQ(h.host->text(),
            QStringLiteral("Нужна хотя бы одна обычная колонка и одна колонка «выполнено»"));
  // The opposite mistake: both columns marked as done. The dialog must stay open for this too,
  // because an open task would have no column to go to.
  e->doneBox(0)->setChecked(true);
  e->doneBox(1)->setChecked(true);
  e->saveButton()->click();
  h.flush();
  EXPECT_FALSE(run.answer->done);  // every column done
  e->doneBox(0)->setChecked(false);
  e->saveButton()->click();
  h.flush();
  ASSERT_TRUE(run.answer->done);
  // The first star takes the outcome's value, the second the columns inside the dialog's optional.
  // The assertion on done above makes sure there is an answer to take.
  const std::vector<BoardColumn> saved = **run.answer->value;
  ASSERT_EQ(saved.size(), 2u);
  // The name cleared earlier is not refused; the column gets a placeholder name when it is saved.
  // The done column keeps its id, so its tasks stay with it.
  EXPECT_EQ(saved[0].name, QStringLiteral("Без названия"));
  EXPECT_FALSE(saved[0].done);
  EXPECT_EQ(saved[1].id, QStringLiteral("done"));
  EXPECT_EQ(saved[1].name, QStringLiteral("Готово"));
}

TEST(BoardColumnsDialog, DefaultsReturnAtOnceAndCancelReturnsNothing) {
  KitHarness h;
  {
    // No column here is marked as done, which Save would refuse. The defaults button does not look
    // at the edited columns: it closes the dialog with the default set, without a press on Save.
    std::vector<BoardColumn> onlyOpen = {{QStringLiteral("a"), QStringLiteral("A"), false},
                                         {QStringLiteral("b"), QStringLiteral("B"), false}};
    DialogRun run(h, onlyOpen);
    run.editor->defaultsButton()->click();
    h.flush();
    ASSERT_TRUE(run.answer->done);
    EXPECT_EQ(*run.answer->value, std::optional(models::defaultBoardColumns()));
  }
  DialogRun run(h, models::defaultBoardColumns());
  run.editor->cancelButton()->click();
  h.flush();
  ASSERT_TRUE(run.answer->done);
  // Cancel does give an answer, an empty optional, so the caller is not left waiting and can tell
  // it apart from a saved list.
  EXPECT_EQ(*run.answer->value, std::nullopt);
}

// ---- the screen ----------------------------------------------------------------------------

// A message (the undo offer of a ticked task stays until it is used) rises
// above the new-task button instead of covering it, on a narrow window and
// a wide one.
TEST(TasksScreenTest, AMessageLeavesTheNewTaskButtonClear) {
  for (const QSize size : {QSize(420, 700), QSize(1100, 700)}) {
    SCOPED_TRACE(size.width());
    TasksWindow h;
    // The window is resized before the screen is made, so the screen takes its narrow or wide
    // layout from the start.
    h.window->resize(size);
    auto* screen = new TasksScreen(*h.container, h.window.get());
    screen->resize(h.window->size());
    screen->show();
    h.flush();
    widgets::showMessage(screen, QStringLiteral("Задача выполнена"));
    h.flush();
    widgets::MessageHost* host = widgets::MessageHost::of(screen);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->isShowing());
    QWidget* button = screen->newTaskButton();
    // The host's geometry is in the window's coordinates, while the button sits deeper in the
    // screen. Its corner is mapped to the window first; otherwise the two rectangles could not be
    // compared.
    const QRect buttonRect(button->mapTo(h.window.get(), QPoint(0, 0)), button->size());
    EXPECT_FALSE(host->geometry().intersects(buttonRect))
        << host->geometry().bottom() << " over " << buttonRect.top();
  }
}

TEST(TasksScreenTest, ScopeChipsFollowTheProjectsAndAViewerHasNoButton) {
  ThemeOn on(state::ThemeMode::light);
  TasksWindow h;
  const QString px = h.viewerProject();
  auto* screen = new TasksScreen(*h.container, h.window.get());
  screen->resize(h.window->size());
  screen->show();
  h.flush();
  const auto& chips = screen->chips();
  // Two fixed chips come first, then one for each project: the demo project at index 2 and the
  // foreign one at index 3.
  ASSERT_EQ(chips.size(), 4u);
  EXPECT_EQ(chips[0]->text(), QStringLiteral("Все"));
  EXPECT_EQ(chips[1]->text(), QStringLiteral("Личные"));
  // Qt reads a single ampersand in a button's text as a shortcut mark and does not draw it.
  // Doubled, it appears once, as in the project's name.
  EXPECT_EQ(chips[3]->text(), QStringLiteral("Чужой && проект"));
  EXPECT_TRUE(chips[0]->isChecked());
  EXPECT_FALSE(screen->newTaskButton()->isHidden());
  EXPECT_TRUE(screen->listView()->showProject());

  chips[3]->click();
  h.flush();
  // The scope has three forms: no value for all tasks, an empty string for the personal ones, and
  // otherwise a project's id.
  EXPECT_EQ(screen->scope(), px);
  EXPECT_TRUE(screen->newTaskButton()->isHidden());
  EXPECT_EQ(screen->listView()->projectId(), px);
  EXPECT_FALSE(screen->listView()->showProject());
  // The chips behave as a group in which one is selected: a second click must not leave the screen
  // without a scope. They are asked for again after each change instead of being kept.
  screen->chips()[3]->click();  // the selected chip again keeps it
  EXPECT_TRUE(screen->chips()[3]->isChecked());

  screen->chips()[1]->click();
  EXPECT_EQ(screen->scope(), QString());
  // The personal scope has no project id to pass on, so it travels to the list as a flag of its
  // own. The user may add tasks here, which brings the button back.
  EXPECT_TRUE(screen->listView()->personalOnly());
  EXPECT_FALSE(screen->newTaskButton()->isHidden());

  // The selected project's deletion falls back to "Все".
  screen->chips()[2]->click();
  EXPECT_EQ(screen->scope(), h.homeProject);
  start(h.repository->deleteProject(h.homeProject));
  h.flush();
  // Keeping the id of a deleted project would leave a list that can show nothing and no chip to
  // match. The chip disappears and the first one takes over.
  EXPECT_EQ(screen->scope(), std::nullopt);
  ASSERT_EQ(screen->chips().size(), 3u);
  EXPECT_TRUE(screen->chips()[0]->isChecked());
  EXPECT_EQ(screen->listView()->projectId(), std::nullopt);
}

// ---- the screen as drawn -------------------------------------------------------------------

// The list, the board and the matrix of the demo tasks, narrow and wide.
TEST(TasksScreenTest, EveryViewIsSoundNarrowAndWideInBothThemes) {
  // Icons are looked up by name at run time, so each name is checked here, and a failure prints
  // the one that is missing.
  for (const char* icon :
       {"view_list",    "view_week",     "grid_view",   "view_day",      "view_column",
        "sort",         "filter_list",   "clear",       "add_task",      "event",
        "repeat",       "notifications", "folder",      "person",        "notes",
        "attach_file",  "verified",      "expand_more", "chevron_right", "check_circle",
        "arrow_upward", "delete",        "task_alt"}) {
    EXPECT_TRUE(widgets::hasIconGlyph(QString::fromLatin1(icon))) << icon;
  }
  // Two themes, two widths and three views make twelve pictures, each in a window of its own so
  // that no state carries over from one to the next.
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    for (int width : {420, 1280}) {
      for (const char* view : {"list", "board", "matrix"}) {
        ThemeOn on(mode);
        // Keeps the demo tasks, which the other tests remove: their dates, people and subtasks
        // give the rows something to lay out.
        TasksWindow h(QSize(width, 800), true);
        // The list is not set explicitly, so its turns also show that it is the view a user gets
        // without having chosen one.
        if (QLatin1String(view) != "list") h.set("tasks.view", models::Json(view));
        h.set("tasks.groupByDay", models::Json(true));
        auto* screen = new TasksScreen(*h.container, h.window.get());
        screen->setAutoFillBackground(true);
        screen->resize(h.window->size());
        screen->show();
        h.flush();
        QCoreApplication::processEvents();
        // The name tells the pictures apart, for example tasks_board_420_dark.
        testing_layout::expectSound(screen,
                                    QStringLiteral("tasks_%1_%2_%3")
                                        .arg(QLatin1String(view))
                                        .arg(width)
                                        .arg(mode == state::ThemeMode::light ? "light" : "dark"));
      }
    }
  }
}

}  // namespace
}  // namespace features::tasks::tasks_screen_test
