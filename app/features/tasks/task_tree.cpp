/*
 * Keeps a built task tree in step with the task table by moving single nodes. update applies the
 * table's changes one by one and falls back to rebuild when the filter or scope key differs, the
 * changes are not to be had, or apply returns false. Places in the tree come from binary searches
 * that assume the order buildTaskTree produces, with the slot in known_ breaking ties. known_ and
 * childCount_ describe the same tasks as the tree, so a change has to update them along with the
 * nodes.
 */
#include "features/tasks/task_tree.h"

#include <algorithm>

namespace features::tasks {

using models::Task;
using models::TaskPtr;

namespace {

// buildTaskTree sorts done roots by the same value, 0 for an unknown completion; the searches here
// would miss if the two differed.
qint64 doneMs(const Task& task) { return task.doneAt ? task.doneAt->toMSecsSinceEpoch() : 0; }

// Children: open ones first, then by position; ties in the table's order.
bool childBefore(const Task& a, std::size_t aSlot, const Task& b, std::size_t bSlot) {
  if (a.isDone != b.isDone) return !a.isDone;
  if (a.position != b.position) return a.position < b.position;
  return aSlot < bSlot;
}

}  // namespace

const TaskTree& TaskTreeKeeper::update(const data::TableRows<Task>& tasks, const TaskFilter& filter,
                                       const TaskScope& scope, const QString& scopeKey) {
  ++updates_;
  // Lets followedChanges give an empty list for an unchanged table, where null would mean a
  // rebuild.
  static const data::TableRows<Task>::Changes none;
  changes_ = nullptr;
  if (built_ && filter == filter_ && scopeKey == scopeKey_) {
    if (tasks == tasks_) {
      followed_ = true;
      changes_ = &none;
      return tree_;
    }
    if (const auto* changes = tasks.changesSince(tasks_)) {
      // A change may fail after others have altered the tree. That half-changed state is not
      // returned: rebuild below replaces the tree and both indexes, and tasks_ moves on here only
      // when the changes have gone through.
      bool followed = true;
      for (const data::RowChange<Task>& change : *changes) {
        if (!apply(change)) {
          followed = false;
          break;
        }
      }
      if (followed) {
        tasks_ = tasks;
        followed_ = true;
        changes_ = changes;
        return tree_;
      }
    }
  }
  filter_ = filter;
  scope_ = scope;
  scopeKey_ = scopeKey;
  rebuild(tasks);
  return tree_;
}

void TaskTreeKeeper::rebuild(const data::TableRows<Task>& tasks) {
  tasks_ = tasks;
  built_ = true;
  followed_ = false;
  known_.clear();
  childCount_.clear();
  known_.reserve(static_cast<qsizetype>(tasks.size()));
  for (std::size_t slot = 0; slot < tasks.slotCount(); ++slot) {
    const TaskPtr& task = tasks.atSlot(slot);
    if (!task) continue;
    known_.insert(task->id, Known{task, slot});
    // Counted even if the parent is not in the table: when it arrives later, apply sees from this
    // that waiting tasks belong under it.
    if (task->parentId) ++childCount_[*task->parentId];
  }
  tree_ = buildTaskTree(tasks.vector(), filter_, scope_,
                        [this](const QString& id) { return known_.contains(id); });
}

TaskPtr TaskTreeKeeper::rootOf(const QString& id) const {
  const Task* at = known_.value(id).task.get();
  qsizetype steps = 0;
  while (at && !isRoot(*at)) {
    // A way up without a loop passes each known task at most once, so more steps than known tasks
    // prove a loop.
    if (++steps > known_.size()) return nullptr;
    at = known_.value(*at->parentId).task.get();
  }
  return at ? known_.value(at->id).task : nullptr;
}

bool TaskTreeKeeper::listed(const Task& task) const {
  return (!scope_ || scope_(task)) && filter_.matches(task);
}

bool TaskTreeKeeper::isRoot(const Task& task) const {
  return !task.parentId || !known_.contains(*task.parentId);
}

std::size_t TaskTreeKeeper::slotOf(const TaskPtr& task) const {
  return known_.value(task->id).slot;
}

std::vector<TaskNode>& TaskTreeKeeper::rootsFor(const Task& task) {
  return staysActive(task) ? tree_.active : tree_.done;
}

std::size_t TaskTreeKeeper::rootPlace(const std::vector<TaskNode>& roots, const Task& task,
                                      std::size_t slot) const {
  // roots has to be one of tree_'s own lists, as its address tells which order applies.
  const bool done = &roots == &tree_.done;
  const auto before = [&](const TaskNode& node) {
    const Task& other = *node.task;
    // With done roots completed at 900, 500 and 300, a task completed at 500 that ties with the
    // middle one in the sort but has a later slot gets place 2.
    if (done && doneMs(other) != doneMs(task)) return doneMs(other) > doneMs(task);
    const int c = compareTasks(other, task, filter_.sort);
    if (c != 0) return c < 0;
    return slotOf(node.task) < slot;
  };
  return static_cast<std::size_t>(std::partition_point(roots.begin(), roots.end(), before) -
                                  roots.begin());
}

std::optional<std::size_t> TaskTreeKeeper::findRoot(const std::vector<TaskNode>& roots,
                                                    const Task& task, std::size_t slot) const {
  // A listed record's place is its own index, since it does not sort before itself. The address
  // check demands the very record the tree holds; an equal copy gives nothing.
  const std::size_t at = rootPlace(roots, task, slot);
  if (at < roots.size() && roots[at].task.get() == &task) return at;
  return std::nullopt;
}

std::size_t TaskTreeKeeper::childPlace(const std::vector<TaskNode>& children, const Task& task,
                                       std::size_t slot) const {
  return static_cast<std::size_t>(
      std::partition_point(children.begin(), children.end(),
                           [&](const TaskNode& node) {
                             return childBefore(*node.task, slotOf(node.task), task, slot);
                           }) -
      children.begin());
}

std::vector<TaskNode>* TaskTreeKeeper::childrenOf(const QString& id) {
  // The way up to the root; a loop of parents has no root and is not shown.
  std::vector<const Task*> path;
  const Task* at = known_.value(id).task.get();
  while (at && !isRoot(*at)) {
    path.push_back(at);
    if (path.size() > static_cast<std::size_t>(known_.size())) return nullptr;
    at = known_.value(*at->parentId).task.get();
  }
  if (!at || !listed(*at)) return nullptr;
  std::vector<TaskNode>& roots = rootsFor(*at);
  const std::optional<std::size_t> root = findRoot(roots, *at, known_.value(at->id).slot);
  if (!root) return nullptr;
  TaskNode* node = &roots[*root];
  // path runs upwards, so it is read backwards: for C under B under root A it holds C, B, and the
  // descent visits B, then C.
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    auto found = std::find_if(node->children.begin(), node->children.end(),
                              [&](const TaskNode& child) { return child.task.get() == *step; });
    if (found == node->children.end()) return nullptr;
    node = &*found;
  }
  return &node->children;
}

bool TaskTreeKeeper::apply(const data::RowChange<Task>& change) {
  const TaskPtr& before = change.before;
  const TaskPtr& after = change.after;
  const std::size_t slot = change.slot;
  if (before && after) {
    if (before->id != after->id || before->parentId != after->parentId) return false;
    if (isRoot(*before)) {
      known_[after->id] = Known{after, slot};
      const bool was = listed(*before);
      const bool now = listed(*after);
      if (!was) return !now;  // into the list: its subtree is not at hand
      std::vector<TaskNode>& from = rootsFor(*before);
      const std::optional<std::size_t> at = findRoot(from, *before, slot);
      if (!at) return false;
      // Taken out before the new place is sought: from and to may be the same list, and the old
      // record could break the order the search relies on. The moved node brings its subtree
      // along.
      TaskNode node = std::move(from[*at]);
      from.erase(from.begin() + static_cast<std::ptrdiff_t>(*at));
      if (!now) return true;
      node.task = after;
      std::vector<TaskNode>& to = rootsFor(*after);
      to.insert(to.begin() + static_cast<std::ptrdiff_t>(rootPlace(to, *after, slot)),
                std::move(node));
      return true;
    }
    std::vector<TaskNode>* siblings = childrenOf(*before->parentId);
    if (!siblings) {
      // Not in the tree: under a root out of the list, or in a loop.
      known_[after->id] = Known{after, slot};
      return true;
    }
    auto found = std::find_if(siblings->begin(), siblings->end(),
                              [&](const TaskNode& node) { return node.task == before; });
    if (found == siblings->end()) return false;
    TaskNode node = std::move(*found);
    siblings->erase(found);
    known_[after->id] = Known{after, slot};
    node.task = after;
    siblings->insert(
        siblings->begin() + static_cast<std::ptrdiff_t>(childPlace(*siblings, *after, slot)),
        std::move(node));
    return true;
  }
  if (after) {
    // Tasks already naming it as their parent would move under it.
    if (childCount_.value(after->id) > 0 || known_.contains(after->id)) return false;
    // Entered before isRoot is asked, so a task naming itself as parent counts as a loop and stays
    // out of the tree, as in buildTaskTree.
    known_.insert(after->id, Known{after, slot});
    if (after->parentId) ++childCount_[*after->parentId];
    if (isRoot(*after)) {
      if (!listed(*after)) return true;
      std::vector<TaskNode>& roots = rootsFor(*after);
      roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(rootPlace(roots, *after, slot)),
                   TaskNode{after, {}});
      return true;
    }
    // No siblings means the parent is not shown; the task is then only recorded in the indexes.
    if (std::vector<TaskNode>* siblings = childrenOf(*after->parentId)) {
      siblings->insert(
          siblings->begin() + static_cast<std::ptrdiff_t>(childPlace(*siblings, *after, slot)),
          TaskNode{after, {}});
    }
    return true;
  }
  if (!before) return true;
  // Its subtasks would become roots.
  if (childCount_.value(before->id) > 0) return false;
  const bool root = isRoot(*before);
  std::vector<TaskNode>* siblings = nullptr;
  if (root) {
    if (listed(*before)) siblings = &rootsFor(*before);
  } else {
    siblings = childrenOf(*before->parentId);
  }
  if (siblings) {
    auto found = std::find_if(siblings->begin(), siblings->end(),
                              [&](const TaskNode& node) { return node.task == before; });
    if (found == siblings->end()) return false;
    siblings->erase(found);
  }
  known_.remove(before->id);
  if (before->parentId) {
    // The parent's count falls here, so that once its last subtask has left, the parent can leave
    // too without a rebuild.
    auto count = childCount_.find(*before->parentId);
    if (count != childCount_.end() && --*count == 0) childCount_.erase(count);
  }
  return true;
}

}  // namespace features::tasks
