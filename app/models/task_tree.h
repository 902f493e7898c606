#pragma once
// The tree the tasks make through their parents: what lies under a task, at
// every depth.

#include "models/task.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace models {

// A task's place in the walk: whether it joins the subtree (and its own
// subtasks are looked at in turn). Without one, every task below joins.
using TaskFilter = std::function<bool(const Task& task)>;

// The tasks under rootId at every depth, each once, parents before their
// children and the children of one parent in the order tasks lists them.
// The root is not among them and need not be in tasks; parent links that
// loop back end the walk. tasks is any range of TaskPtr (a vector, a
// table's rows).
template <typename Tasks>
std::vector<TaskPtr> tasksUnder(const QString& rootId, const Tasks& tasks,
                                const TaskFilter& keep = {}) {
  QHash<QString, std::vector<TaskPtr>> children;
  for (const TaskPtr& task : tasks) {
    if (task && task->parentId) children[*task->parentId].push_back(task);
  }
  std::vector<TaskPtr> found;
  QSet<QString> seen{rootId};
  QString parent = rootId;
  for (std::size_t next = 0;; ++next) {
    if (const auto it = children.constFind(parent); it != children.constEnd()) {
      for (const TaskPtr& child : *it) {
        if (seen.contains(child->id) || (keep && !keep(*child))) continue;
        seen.insert(child->id);
        found.push_back(child);
      }
    }
    if (next == found.size()) return found;
    parent = found[next]->id;
  }
}

// rootId and the ids of the tasks under it.
template <typename Tasks>
QSet<QString> subtreeIds(const QString& rootId, const Tasks& tasks, const TaskFilter& keep = {}) {
  QSet<QString> ids{rootId};
  for (const TaskPtr& task : tasksUnder(rootId, tasks, keep)) ids.insert(task->id);
  return ids;
}

}  // namespace models
