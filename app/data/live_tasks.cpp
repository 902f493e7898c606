#include "data/live_tasks.h"

#include <algorithm>

namespace data {

using models::Task;

TableRows<Task> LiveTaskFilter::operator()(const TableRows<Task>& tasks) {
  const auto* changes = tasks.changesSince(lastIn_);
  if (!changes) {
    lastIn_ = tasks;
    lastOut_ = whole(tasks);
    return lastOut_;
  }
  if (std::any_of(changes->begin(), changes->end(),
                  [this](const RowChange<Task>& change) { return reshapes(change); })) {
    lastIn_ = tasks;
    lastOut_ = whole(tasks);
    return lastOut_;
  }
  lastIn_ = tasks;
  if (hidden_.isEmpty()) {
    // Nothing is hidden and nothing comes to be: every list shows the table.
    lastOut_ = tasks;
    return lastOut_;
  }
  TableRows<Task>::Builder out(lastOut_);
  for (const RowChange<Task>& change : *changes) {
    const bool shown = change.after && !hidden_.contains(change.after->id);
    out.set(change.slot, shown ? change.after : nullptr, change.key);
  }
  lastOut_ = out.publish();
  return lastOut_;
}

bool LiveTaskFilter::reshapes(const RowChange<Task>& change) const {
  const Task* before = change.before.get();
  const Task* after = change.after.get();
  // A deleted task hides its subtree: deleting one, bringing one back or
  // changing one changes what is hidden.
  if ((before && before->deletedAt) || (after && after->deletedAt)) return true;
  if (hidden_.isEmpty()) return false;
  // Moved: its subtree goes with it.
  if (before && after && before->parentId != after->parentId) return true;
  // New below a hidden task: hidden too.
  if (!before && after && after->parentId && hidden_.contains(*after->parentId)) return true;
  // A hidden task taken away leaves its subtree without the deleted ancestor.
  if (before && !after && hidden_.contains(before->id)) return true;
  return false;
}

TableRows<Task> LiveTaskFilter::whole(const TableRows<Task>& tasks) {
  hidden_.clear();
  const bool anyDeleted = std::any_of(tasks.begin(), tasks.end(),
                                      [](const models::TaskPtr& t) { return t && t->deletedAt; });
  if (!anyDeleted) return tasks;
  const std::vector<models::TaskPtr> live = models::liveTasks(tasks.vector());
  QSet<const Task*> shown;
  shown.reserve(static_cast<qsizetype>(live.size()));
  for (const models::TaskPtr& t : live) shown.insert(t.get());
  // The same slots as the table's, the hidden ones empty, so that later
  // changes go slot by slot.
  TableRows<Task>::Builder out;
  for (std::size_t slot = 0; slot < tasks.slotCount(); ++slot) {
    const models::TaskPtr& row = tasks.atSlot(slot);
    if (!row) continue;
    if (shown.contains(row.get())) {
      out.set(slot, row, row->id);
    } else {
      hidden_.insert(row->id);
    }
  }
  return out.publish();
}

}  // namespace data
