/*
 * Works out what a task board shows and what a drop on it changes. A board gets its columns, edit
 * right and save callback from boardFor, while the task tree is flattened and then split into one
 * bucket per column. A drop goes to decideBoardMove, which refuses it with a message, returns an
 * empty move, or returns the changed task together with the neighbours that boardDropPositions
 * renumbered. Nothing here stores a moved task: the caller applies the result. The last two
 * functions supply the accent colours and due labels of the quadrants.
 */
#include "features/tasks/task_board_rules.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/tasks/subtask_guard.h"
#include "l10n/l10n.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/settings_notifier.h"
#include "state/settings_providers.h"

#include <algorithm>
#include <limits>

namespace features::tasks {

using models::BoardColumn;
using models::Task;
using models::TaskPtr;

namespace {

// Coroutines of their own, so nothing they use lives in a lambda's captures.
QCoro::Task<void> savePersonalBoard(platform::ProviderContainer* container,
                                    std::vector<BoardColumn> columns) {
  // Saving nothing removes the key, which brings the default columns back.
  std::optional<models::Json> value;
  if (!columns.empty()) {
    models::Json list = models::Json::array();
    for (const BoardColumn& column : columns) list.push_back(column.toJson());
    value = std::move(list);
  }
  container->notifier(state::settingsProvider).set(QStringLiteral("tasks.board"), std::move(value));
  co_return;
}

// Parameters are taken by value so the coroutine frame owns them; the shared pointer keeps the
// repository alive across the await.
QCoro::Task<void> saveProjectBoard(std::shared_ptr<data::ProjectsRepository> repository,
                                   QString projectId, std::vector<BoardColumn> columns) {
  co_await repository->saveBoardColumns(std::move(projectId), std::move(columns));
}

}  // namespace

Board boardFor(platform::ProviderContainer& container, const std::optional<QString>& projectId) {
  Board board;
  if (!projectId) {
    board.columns = container.read(state::personalBoardProvider);
    board.canEdit = true;
    // The callback keeps a bare pointer, so the container must outlive every copy of the board.
    platform::ProviderContainer* c = &container;
    board.onSave = [c](std::vector<BoardColumn> columns) {
      return savePersonalBoard(c, std::move(columns));
    };
    return board;
  }
  const auto& projects = container.read(state::projectsByIdProvider);
  const auto it = projects.constFind(*projectId);
  // An unknown project, one without columns and one with an empty list all get the default
  // columns.
  if (it != projects.constEnd() && (*it)->boardColumns && !(*it)->boardColumns->empty()) {
    board.columns = *(*it)->boardColumns;
  } else {
    board.columns = models::defaultBoardColumns();
  }
  board.canEdit = container.read(state::canManageProjectProvider(*projectId));
  platform::ProviderContainer* c = &container;
  const QString id = *projectId;
  board.onSave = [c, id](std::vector<BoardColumn> columns) {
    // The repository is read when the save happens, not when the board is built.
    return saveProjectBoard(c->read(state::projectsRepositoryProvider), id, std::move(columns));
  };
  return board;
}

std::vector<TaskPtr> boardTasks(const std::vector<TaskPtr>& tasks, const TaskFilter& filter,
                                const TaskScope& inScope) {
  return boardTasks(buildTaskTree(tasks, filter, inScope));
}

// Takes just the nodes listed directly in the tree, active before done; nothing beneath a node is
// walked.
std::vector<TaskPtr> boardTasks(const TaskTree& tree) {
  std::vector<TaskPtr> out;
  out.reserve(tree.active.size() + tree.done.size());
  for (const TaskNode& node : tree.active) out.push_back(node.task);
  for (const TaskNode& node : tree.done) out.push_back(node.task);
  return out;
}

std::vector<std::vector<TaskPtr>> bucketByColumn(const std::vector<TaskPtr>& tasks,
                                                 const std::vector<BoardColumn>& columns) {
  // Bucket i belongs to columns[i], and a column without tasks keeps its empty bucket.
  std::vector<std::vector<TaskPtr>> buckets(columns.size());
  QHash<QString, size_t> indexOf;
  for (size_t i = 0; i < columns.size(); ++i) indexOf.insert(columns[i].id, i);
  for (const TaskPtr& task : tasks) {
    const auto it = indexOf.constFind(models::columnFor(*task, columns).id);
    // A task whose resolved column is not in the list lands in no bucket.
    if (it != indexOf.constEnd()) buckets[*it].push_back(task);
  }
  return buckets;
}

// Returns new positions by task id, only for tasks whose number changes; an empty map means the
// order already holds.
std::map<QString, double> boardDropPositions(const std::vector<TaskPtr>& column, const Task& moved,
                                             const TaskPtr& before, bool manual) {
  std::vector<const Task*> others;
  others.reserve(column.size() + 1);
  for (const TaskPtr& t : column) {
    if (t->id != moved.id) others.push_back(t.get());
  }
  // Without a before task, or when it is not in this column, the drop goes to the end.
  size_t index = others.size();
  if (before) {
    for (size_t i = 0; i < others.size(); ++i) {
      if (others[i]->id == before->id) {
        index = i;
        break;
      }
    }
  }
  std::map<QString, double> out;
  if (manual) {
    const std::optional<double> prev =
        index > 0 ? std::optional<double>(others[index - 1]->position) : std::nullopt;
    const std::optional<double> next =
        index < others.size() ? std::optional<double>(others[index]->position) : std::nullopt;
    double candidate = moved.position;
    if (prev && next) {
      // Between 2 and 3 the task gets 2.5, so no neighbour has to be written.
      candidate = (*prev + *next) / 2;
    } else if (next) {
      candidate = *next - 1;
    } else if (prev) {
      candidate = *prev + 1;
    }
    // The candidate must lie strictly between its neighbours. Two neighbours both at 4 give 4,
    // which fails, and the column is renumbered below.
    if ((!prev || candidate > *prev) && (!next || candidate < *next)) {
      if (candidate != moved.position) out.emplace(moved.id, candidate);
      return out;
    }
  }
  // Renumbered from the smallest position the column had, so numbers stay
  // near where they were and other columns keep their order against them.
  double base = 0;
  if (!column.empty()) {
    base = std::numeric_limits<double>::infinity();
    for (const TaskPtr& t : column) base = std::min(base, t->position);
  }
  // Example: with 4, 4, 7 and a drop before the second task, base is 4 and the new order counts 4,
  // 5, 6, 7. Only the moved task (5) and the second one (6) are returned.
  others.insert(others.begin() + static_cast<std::ptrdiff_t>(index), &moved);
  for (size_t i = 0; i < others.size(); ++i) {
    const double position = base + static_cast<double>(i);
    if (others[i]->position != position) out.emplace(others[i]->id, position);
  }
  return out;
}

BoardMove decideBoardMove(const std::vector<BoardColumn>& columns, const BoardDrop& drop) {
  BoardMove move;
  const Task& task = drop.task;
  const BoardColumn current = models::columnFor(task, columns);
  const bool same = current.id == drop.target.id;
  if (same && !drop.positioned) return move;
  // The hint dereferences progress, so blockedBySubtasks may return true only when it is set.
  if (!same && drop.target.done && blockedBySubtasks(task, drop.progress)) {
    move.refusal = pendingSubtasksHint(drop.progress->open());
    return move;
  }
  // A project task's column belongs to the project's board; here it can only
  // be completed or reopened.
  const bool maySetColumn = !(drop.personalBoard && task.projectId);
  // So a move between two open columns is refused, while one from open to done passes.
  if (!maySetColumn && !same && drop.target.done == current.done) {
    move.refusal = l10n::tr("Колонку задачи проекта меняют на доске проекта");
    return move;
  }
  std::map<QString, double> positions;
  if (drop.positioned) {
    positions = boardDropPositions(drop.targetTasks, task, drop.before, drop.manual);
  }
  if (same && positions.empty()) return move;
  Task changed = task;
  if (!same) {
    changed.isDone = drop.target.done;
    if (maySetColumn) changed.boardColumn = drop.target.id;
    // Reopening clears the confirmation; a move between two done columns keeps it.
    if (!drop.target.done) changed.isConfirmed = false;
  }
  if (const auto it = positions.find(task.id); it != positions.end()) changed.position = it->second;
  move.changed = std::move(changed);
  for (const TaskPtr& t : drop.targetTasks) {
    // The moved task already carries its new position in changed.
    if (t->id == task.id) continue;
    if (const auto it = positions.find(t->id); it != positions.end()) {
      move.renumbered.push_back(t->copyWith({.position = it->second}));
    }
  }
  // The new positions only show under manual order, so a positioned drop made under another sort
  // asks for the switch.
  move.switchToManual = drop.positioned && !drop.manual;
  return move;
}

QColor quadrantAccent(Quadrant quadrant, const core::ColorScheme& scheme) {
  const bool dark = scheme.brightness == core::Brightness::dark;
  const auto hsl = [dark](int hue) {
    // fromHslF takes the hue as a fraction, so 135 degrees becomes 0.375; dark themes get the
    // lighter tone.
    return QColor::fromHslF(hue / 360.0, dark ? 0.55 : 0.6, dark ? 0.72 : 0.38);
  };
  switch (quadrant) {
    case Quadrant::doNow:
      return QColor::fromRgba(scheme.error);
    case Quadrant::plan:
      return hsl(135);
    case Quadrant::delegate:
      return hsl(212);
    case Quadrant::drop:
      return QColor::fromRgba(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface);
  }
  return {};
}

QString matrixDueLabel(const Task& task, const QDateTime& now) {
  if (!task.dueAt) return QStringLiteral("—");
  const auto zone = core::LocalZone::current();
  const QDateTime due = zone->toLocal(*task.dueAt);
  // Both moments are converted to the local zone first, because the day can differ: 22:30 UTC is
  // already tomorrow at UTC+3.
  if (core::isSameDay(due, zone->toLocal(now))) {
    return task.dueAllDay ? l10n::tr("Сегодня") : core::fmtTime(due);
  }
  return core::fmtShortDate(due);
}

}  // namespace features::tasks
