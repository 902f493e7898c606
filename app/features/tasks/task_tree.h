#pragma once
// The tree of one task view (buildTaskTree) kept up to date as the task table
// changes: a poll that renames, ticks or moves a few of ten thousand tasks
// moves their nodes instead of sorting the table again. The tree is exactly
// what buildTaskTree gives for the same tasks, filter and scope; a change it
// cannot follow node by node (a task that gains or loses subtasks by
// arriving or leaving, a new parent, a root that comes into scope) builds it
// whole again.

#include "data/table_rows.h"
#include "features/tasks/task_rules.h"

#include <QHash>
#include <QString>

#include <optional>

namespace features::tasks {

class TaskTreeKeeper {
 public:
  // The tree of `tasks` under `filter` and `scope`; scopeKey names the scope
  // (the same key, the same test), so that a later call knows it.
  const TaskTree& update(const data::TableRows<models::Task>& tasks, const TaskFilter& filter,
                         const TaskScope& scope, const QString& scopeKey);
  const TaskTree& tree() const { return tree_; }
  // Whether the last update followed the changes (tests, benchmarks).
  bool followed() const { return followed_; }
  // Counts the updates, so that a view built from one knows whether the
  // next one is what it may follow.
  quint64 updates() const { return updates_; }
  // The changes the last update followed (none when the list was the same
  // list); null when it built the tree whole. Valid until the next update.
  const data::TableRows<models::Task>::Changes* followedChanges() const {
    return followed_ ? changes_ : nullptr;
  }
  // The root of the tree task `id` is in, as the tree holds it (the task
  // itself for a root); null for an id the table lacks or a loop of parents.
  models::TaskPtr rootOf(const QString& id) const;

 private:
  void rebuild(const data::TableRows<models::Task>& tasks);
  // One change applied to the tree; false where it must be built whole.
  bool apply(const data::RowChange<models::Task>& change);
  bool listed(const models::Task& task) const;
  bool isRoot(const models::Task& task) const;
  // The roots' list a task belongs in, and where in it.
  std::vector<TaskNode>& rootsFor(const models::Task& task);
  std::size_t rootPlace(const std::vector<TaskNode>& roots, const models::Task& task,
                        std::size_t slot) const;
  // The node of a listed root task found by its record as the tree holds it.
  std::optional<std::size_t> findRoot(const std::vector<TaskNode>& roots, const models::Task& task,
                                      std::size_t slot) const;
  // The children of the node of task id, or null when it is not in the tree.
  std::vector<TaskNode>* childrenOf(const QString& id);
  std::size_t childPlace(const std::vector<TaskNode>& children, const models::Task& task,
                         std::size_t slot) const;
  std::size_t slotOf(const models::TaskPtr& task) const;

  // Every task of the table, with its slot: its place in the table's order,
  // which breaks ties of the sort as the table's order does in a full build.
  struct Known {
    models::TaskPtr task;
    std::size_t slot = 0;
  };

  data::TableRows<models::Task> tasks_;
  TaskFilter filter_;
  TaskScope scope_;
  QString scopeKey_;
  bool built_ = false;
  bool followed_ = false;
  quint64 updates_ = 0;
  const data::TableRows<models::Task>::Changes* changes_ = nullptr;
  TaskTree tree_;
  QHash<QString, Known> known_;
  QHash<QString, int> childCount_;  // tasks naming a parent id, present or not
};

}  // namespace features::tasks
