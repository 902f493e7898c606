#pragma once
// What the board and the priority matrix decide before anything is drawn or
// saved: which board a scope shows, which tasks are its cards, where a drop
// puts a card, what a move changes (or why it is refused), and the matrix's
// colours and due texts. Everything but boardFor is a pure function of its
// arguments, so the views only apply the decisions.

#include "core/color_scheme.h"
#include "features/tasks/task_rules.h"
#include "models/project.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace features::tasks {

// The board of a scope: its columns, whether the user may change them and
// how they are stored.
struct Board {
  std::vector<models::BoardColumn> columns;
  bool canEdit = false;
  std::function<QCoro::Task<void>(std::vector<models::BoardColumn>)> onSave;
};

// Without a project the user's own board ("tasks.board", editable, stored in
// the settings); with one the project's columns (the defaults when it has
// none or is unknown), editable by its owner and admins, stored through the
// repository. Read now: callers ask again when those sources change.
Board boardFor(platform::ProviderContainer& container, const std::optional<QString>& projectId);

// The cards of a board or matrix: the roots of the tree, open ones first,
// then the done ones, each in its order.
std::vector<models::TaskPtr> boardTasks(const std::vector<models::TaskPtr>& tasks,
                                        const TaskFilter& filter, const TaskScope& inScope);
// The same of a tree built already.
std::vector<models::TaskPtr> boardTasks(const TaskTree& tree);

// The tasks of each column in the order of tasks.
std::vector<std::vector<models::TaskPtr>> bucketByColumn(
    const std::vector<models::TaskPtr>& tasks, const std::vector<models::BoardColumn>& columns);

// New positions after dropping moved into column before `before` (null: at
// the end). Only the tasks whose position changes are listed, moved
// included. With manual the card takes the middle of its neighbours when they
// leave room; otherwise (or without room) the column is renumbered in steps
// of 1 from its smallest position.
std::map<QString, double> boardDropPositions(const std::vector<models::TaskPtr>& column,
                                             const models::Task& moved,
                                             const models::TaskPtr& before, bool manual);

// A drop on a column, as the board sees it.
struct BoardDrop {
  models::Task task;
  models::BoardColumn target;
  std::vector<models::TaskPtr> targetTasks;  // the target column's cards, in display order
  bool positioned = false;                   // dropped on a slot
  models::TaskPtr before;                    // the slot's task; null for the end slot
  bool manual = false;                       // the shared sort is manual
  bool personalBoard = true;                 // the board of no project
  std::optional<SubtaskProgress> progress;   // the task's subtasks
};

struct BoardMove {
  // Set when the move is refused: the message that explains it.
  std::optional<QString> refusal;
  // The task to save; nothing when the drop changes nothing.
  std::optional<models::Task> changed;
  // The other tasks of the target column with new positions, in column order.
  std::vector<models::Task> renumbered;
  // The drop reordered under another sort: the shared sort becomes manual.
  bool switchToManual = false;
};

BoardMove decideBoardMove(const std::vector<models::BoardColumn>& columns, const BoardDrop& drop);

// The accent of a quadrant: the error colour, HSL 135 and 212 (s 0.55 l 0.72
// in a dark scheme, s 0.6 l 0.38 in a light one), the on-surface-variant
// colour.
QColor quadrantAccent(Quadrant quadrant, const core::ColorScheme& scheme);

// "—" without a due date; on now's local day "Сегодня" for an all-day task
// and the time otherwise; else the short date.
QString matrixDueLabel(const models::Task& task, const QDateTime& now);

}  // namespace features::tasks
