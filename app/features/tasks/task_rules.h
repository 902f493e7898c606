#pragma once
// The rules every task view shares, so the list, board, matrix, editor and
// calendar tiles compute the same orders and refuse the same things: the
// sort orders and the level filter, the comparison of two tasks, the tree of
// root tasks and their subtasks split into open and done, the grouping by due
// day, the subtask counts per parent, whether open subtasks block a task, and
// the four priority quadrants. Pure functions of their arguments: nothing
// here reads providers, the repository or the screen.
//
// Levels are the stored integers (1 no, 3 yes); a level counts as set when it
// is above 2.

#include "data/table_rows.h"
#include "models/task.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace features::tasks {

// ---- sort orders ----------------------------------------------------------

enum class TaskSort { manual, priority, urgency, importance, due };
inline constexpr TaskSort allTaskSorts[] = {TaskSort::manual, TaskSort::priority, TaskSort::urgency,
                                            TaskSort::importance, TaskSort::due};

// The stored form: "manual", "priority", "urgency", "importance", "due".
QString nameOf(TaskSort sort);
// The translated label.
QString labelOf(TaskSort sort);
// The sort of exactly that name; nothing for any other text.
std::optional<TaskSort> taskSortNamed(const QString& name);

// Negative when a comes first under the sort, positive when b does, 0 when
// they tie (position included).
int compareTasks(const models::Task& a, const models::Task& b, TaskSort sort);

// Sorts in place under compareTasks; tasks that tie keep their input order.
void sortTasks(std::vector<models::TaskPtr>& tasks, TaskSort sort);

// ---- filter -----------------------------------------------------------------

// Normalised levels (1 or 3); empty means every level passes.
using LevelSet = std::set<int>;

struct TaskFilter {
  TaskSort sort = TaskSort::priority;
  LevelSet urgency{};
  LevelSet importance{};
  bool showDone = false;

  // What copyWith replaces; an absent member keeps the field.
  struct Patch {
    std::optional<TaskSort> sort{};
    std::optional<LevelSet> urgency{};
    std::optional<LevelSet> importance{};
    std::optional<bool> showDone{};
  };
  TaskFilter copyWith(const Patch& patch) const;

  // Some level set is not empty.
  bool isFiltered() const;
  // Both normalised levels pass their sets.
  bool matches(const models::Task& task) const;

  friend bool operator==(const TaskFilter&, const TaskFilter&) = default;
};

// ---- the tree of tasks ------------------------------------------------------

struct TaskNode {
  models::TaskPtr task;
  std::vector<TaskNode> children;  // direct subtasks, open first, then by position

  int doneCount() const;

  // By the tasks' values, not their addresses.
  friend bool operator==(const TaskNode& a, const TaskNode& b);
};

struct TaskTree {
  std::vector<TaskNode> active;  // open roots, and done ones still awaiting confirmation
  std::vector<TaskNode> done;    // latest completion first, unknown completion last

  friend bool operator==(const TaskTree&, const TaskTree&) = default;
};

using TaskScope = std::function<bool(const models::Task&)>;

// A done root stays among the open ones until its author confirms it.
bool staysActive(const models::Task& task);

// Roots are the tasks whose parent is not among `tasks`; those in scope that
// pass the filter are sorted under its order, each with its subtree. A task
// id appears at most once below a root, so cycles and repeated rows end
// quietly; tasks that form a parent cycle have no root and appear nowhere.
// Subtasks are neither filtered nor scoped. An empty scope takes every task.
// `isTask`, when given, tells whether an id is among `tasks` (a caller that
// keeps them by id already), so that they need not be gathered again.
TaskTree buildTaskTree(const std::vector<models::TaskPtr>& tasks, const TaskFilter& filter,
                       const TaskScope& inScope = {},
                       const std::function<bool(const QString&)>& isTask = {});

// ---- grouping by due day ------------------------------------------------------

struct TaskDayGroup {
  // Keys of the sections, in the order they are shown.
  static constexpr int overdueKey = -1;
  static constexpr int todayKey = 0;
  static constexpr int tomorrowKey = 1;
  static constexpr int noDueKey = 1 << 30;

  int key = 0;                  // overdue, then calendar days from today, then no due date
  QString title;                // translated
  std::vector<TaskNode> nodes;  // in the order given

  friend bool operator==(const TaskDayGroup&, const TaskDayGroup&) = default;
};

// Sections "Просрочено", "Сегодня", "Завтра", one per later due day (named by
// weekday and date) and "Без срока", in that order, only those that have
// nodes. Days are counted on local calendar dates from now's.
std::vector<TaskDayGroup> groupByDay(const std::vector<TaskNode>& nodes, const QDateTime& now);

// ---- subtasks -----------------------------------------------------------------

struct SubtaskProgress {
  int done = 0;
  int total = 0;

  int open() const { return total - done; }
  friend bool operator==(const SubtaskProgress&, const SubtaskProgress&) = default;
};

using SubtaskProgressMap = QHash<QString, SubtaskProgress>;

// The direct subtasks of every parent id that has some; the parent need not
// be among the tasks.
SubtaskProgressMap subtaskProgress(const std::vector<models::TaskPtr>& tasks);

// subtaskProgress of the lists of one table, one after another: a list
// published right after the last one it was given changes only the counts of
// the parents its changed tasks were or are under.
class SubtaskProgressFollower {
 public:
  const SubtaskProgressMap& operator()(const data::TableRows<models::Task>& tasks);

 private:
  void count(const models::Task& task, int step);

  data::TableRows<models::Task> last_;
  SubtaskProgressMap map_;
  bool started_ = false;
};

// An open task with at least one open subtask.
bool blockedBySubtasks(const models::Task& task, const std::optional<SubtaskProgress>& progress);

// ---- priority quadrants ---------------------------------------------------------

enum class Quadrant { doNow, plan, delegate, drop };
inline constexpr Quadrant allQuadrants[] = {Quadrant::doNow, Quadrant::plan, Quadrant::delegate,
                                            Quadrant::drop};

// The translated title.
QString labelOf(Quadrant quadrant);
bool isUrgent(Quadrant quadrant);
bool isImportant(Quadrant quadrant);
Quadrant quadrantOf(const models::Task& task);
// The task with both levels set to the quadrant's (3 yes, 1 no); nothing else
// changes and nothing is saved.
models::Task moveToQuadrant(const models::Task& task, Quadrant quadrant);

}  // namespace features::tasks
