/*
 * Orders, filters, nests and groups tasks for the views, and counts their subtasks. compareBySort
 * holds the sort orders, and both compareTasks and the keyed path of sortTasks go through it.
 * buildTaskTree parts the tasks into roots and buckets of subtasks by parent id, sorts both, and
 * lets buildNode assemble the subtrees; groupByDay cuts such nodes into day sections. Only
 * SubtaskProgressFollower carries changing state from one call to the next.
 */
#include "features/tasks/task_rules.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "l10n/l10n.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace features::tasks {

namespace {

// Higher first.
int higherFirst(int64_t a, int64_t b) { return b < a ? -1 : (a < b ? 1 : 0); }

// Without a due date last; otherwise the earlier instant first.
int compareDue(const models::Task& a, const models::Task& b) {
  if (!a.dueAt && !b.dueAt) return 0;
  if (!a.dueAt) return 1;
  if (!b.dueAt) return -1;
  return *a.dueAt < *b.dueAt ? -1 : (*b.dueAt < *a.dueAt ? 1 : 0);
}

// `due(a, b)` orders two tasks by their due instants, as compareDue does.
template <typename Due>
int compareBySort(const models::Task& a, const models::Task& b, TaskSort sort, const Due& due) {
  int c = 0;
  switch (sort) {
    case TaskSort::manual:
      // The tie goes to comparePosition, which both callers run on 0, so manual order is order by
      // position.
      return 0;
    case TaskSort::priority:
      // Equal sums fall to urgency: levels 3 and 1 against 1 and 3 both add up to 4, and the task
      // with urgency 3 goes first. The due date counts only when both levels agree.
      c = higherFirst(a.urgency + a.importance, b.urgency + b.importance);
      if (c == 0) c = higherFirst(a.urgency, b.urgency);
      return c != 0 ? c : due();
    case TaskSort::urgency:
      c = higherFirst(a.urgency, b.urgency);
      if (c == 0) c = higherFirst(a.importance, b.importance);
      return c != 0 ? c : due();
    case TaskSort::importance:
      c = higherFirst(a.importance, b.importance);
      if (c == 0) c = higherFirst(a.urgency, b.urgency);
      return c != 0 ? c : due();
    case TaskSort::due:
      c = due();
      return c != 0 ? c : higherFirst(a.urgency + a.importance, b.urgency + b.importance);
  }
  return 0;
}

int comparePosition(const models::Task& a, const models::Task& b) {
  return a.position < b.position ? -1 : (b.position < a.position ? 1 : 0);
}

bool isSet(int64_t level) { return level > 2; }

using Bucket = std::vector<models::TaskPtr>;

// The root's subtree, depth first in display order. Iterative, so a long
// chain of subtasks cannot exhaust the stack.
TaskNode buildNode(const models::TaskPtr& root, const QHash<QString, Bucket>& buckets) {
  static const Bucket none;
  auto kidsOf = [&](const QString& id) -> const Bucket& {
    auto it = buckets.constFind(id);
    return it == buckets.constEnd() ? none : *it;
  };
  // One frame per task on the path from the root to the current one. kids points into buckets,
  // which must stay unchanged during the walk; node gathers the children already finished.
  struct Frame {
    const Bucket* kids;
    size_t next;
    TaskNode node;
  };
  // Most roots have no subtasks: no bookkeeping for them.
  if (kidsOf(root->id).empty()) return TaskNode{root, {}};
  QSet<QString> visited{root->id};
  std::vector<Frame> stack;
  stack.push_back(Frame{&kidsOf(root->id), 0, TaskNode{root, {}}});
  for (;;) {
    // push_back below may reallocate the stack and leave top dangling, hence the continue straight
    // after it. child refers into a bucket, not the stack, and stays valid.
    Frame& top = stack.back();
    if (top.next < top.kids->size()) {
      const models::TaskPtr& child = (*top.kids)[top.next++];
      if (visited.contains(child->id)) continue;
      visited.insert(child->id);
      stack.push_back(Frame{&kidsOf(child->id), 0, TaskNode{child, {}}});
      continue;
    }
    // A node joins its parent only once its own children are complete, so the move carries the
    // whole subtree. For a root with A and B, and C under A, the order is C, A, B, root.
    TaskNode finished = std::move(top.node);
    stack.pop_back();
    if (stack.empty()) return finished;
    stack.back().node.children.push_back(std::move(finished));
  }
}

}  // namespace

QString nameOf(TaskSort sort) {
  switch (sort) {
    case TaskSort::manual:
      return QStringLiteral("manual");
    case TaskSort::priority:
      return QStringLiteral("priority");
    case TaskSort::urgency:
      return QStringLiteral("urgency");
    case TaskSort::importance:
      return QStringLiteral("importance");
    case TaskSort::due:
      return QStringLiteral("due");
  }
  return {};
}

QString labelOf(TaskSort sort) {
  switch (sort) {
    case TaskSort::manual:
      return l10n::tr("Вручную");
    case TaskSort::priority:
      return l10n::tr("Срочность и важность");
    case TaskSort::urgency:
      return l10n::tr("Срочность");
    case TaskSort::importance:
      return l10n::tr("Важность");
    case TaskSort::due:
      return l10n::tr("Срок");
  }
  return {};
}

std::optional<TaskSort> taskSortNamed(const QString& name) {
  // A sort left out of allTaskSorts would have a name but never be found by it.
  for (TaskSort sort : allTaskSorts) {
    if (nameOf(sort) == name) return sort;
  }
  return std::nullopt;
}

int compareTasks(const models::Task& a, const models::Task& b, TaskSort sort) {
  const int c = compareBySort(a, b, sort, [&] { return compareDue(a, b); });
  return c != 0 ? c : comparePosition(a, b);
}

void sortTasks(std::vector<models::TaskPtr>& tasks, TaskSort sort) {
  // A sort of thousands compares each task a dozen times and more: the due
  // instants are read out of their dates once (the same order, since valid
  // dates compare by instant).
  struct Keyed {
    models::TaskPtr task;
    qint64 dueMs = 0;
  };
  // An invalid date has no dependable millisecond value, so a single one sends the list through
  // compareTasks, which compares the dates themselves.
  const bool anyInvalid = std::any_of(tasks.begin(), tasks.end(), [](const models::TaskPtr& t) {
    return t->dueAt && !t->dueAt->isValid();
  });
  if (anyInvalid) {
    std::stable_sort(tasks.begin(), tasks.end(),
                     [sort](const models::TaskPtr& a, const models::TaskPtr& b) {
                       return compareTasks(*a, *b, sort) < 0;
                     });
    return;
  }
  std::vector<Keyed> keyed;
  keyed.reserve(tasks.size());
  for (models::TaskPtr& task : tasks) {
    // The 0 for a missing date is also a real instant, the epoch, so the comparison below checks
    // dueAt before it looks at dueMs. The date is read before the next line moves the task away;
    // tasks holds moved-from pointers until the last loop refills it.
    const qint64 due = task->dueAt ? task->dueAt->toMSecsSinceEpoch() : 0;
    keyed.push_back(Keyed{std::move(task), due});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [sort](const Keyed& a, const Keyed& b) {
    const models::Task& x = *a.task;
    const models::Task& y = *b.task;
    const int c = compareBySort(x, y, sort, [&] {
      if (!x.dueAt || !y.dueAt) return x.dueAt ? -1 : (y.dueAt ? 1 : 0);
      return a.dueMs < b.dueMs ? -1 : (b.dueMs < a.dueMs ? 1 : 0);
    });
    return (c != 0 ? c : comparePosition(x, y)) < 0;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) tasks[i] = std::move(keyed[i].task);
}

TaskFilter TaskFilter::copyWith(const Patch& patch) const {
  TaskFilter f = *this;
  if (patch.sort) f.sort = *patch.sort;
  // An empty level set in the patch differs from an absent one: the first clears the filter on
  // that level, the second keeps it.
  if (patch.urgency) f.urgency = *patch.urgency;
  if (patch.importance) f.importance = *patch.importance;
  if (patch.showDone) f.showDone = *patch.showDone;
  return f;
}

bool TaskFilter::isFiltered() const { return !urgency.empty() || !importance.empty(); }

bool TaskFilter::matches(const models::Task& task) const {
  // The level is normalised before the lookup, because the sets hold normalised values and a raw
  // one in between would match nothing.
  const auto passes = [](const LevelSet& set, int64_t level) {
    return set.empty() || set.contains(static_cast<int>(models::Level::normalize(level)));
  };
  return passes(urgency, task.urgency) && passes(importance, task.importance);
}

bool staysActive(const models::Task& task) {
  return !task.isDone || (task.requiresConfirmation && !task.isConfirmed);
}

int TaskNode::doneCount() const {
  return static_cast<int>(std::count_if(children.begin(), children.end(),
                                        [](const TaskNode& c) { return c.task->isDone; }));
}

bool operator==(const TaskNode& a, const TaskNode& b) {
  const bool sameTask = a.task == b.task || (a.task && b.task && *a.task == *b.task);
  return sameTask && a.children == b.children;
}

TaskTree buildTaskTree(const std::vector<models::TaskPtr>& tasks, const TaskFilter& filter,
                       const TaskScope& inScope,
                       const std::function<bool(const QString&)>& isTask) {
  // Gathered before the split, since a subtask may stand ahead of its parent in the list.
  QSet<QString> ids;
  if (!isTask) {
    ids.reserve(static_cast<qsizetype>(tasks.size()));
    for (const auto& t : tasks) ids.insert(t->id);
  }
  const auto known = [&](const QString& id) { return isTask ? isTask(id) : ids.contains(id); };

  std::vector<models::TaskPtr> roots;
  roots.reserve(tasks.size());
  QHash<QString, Bucket> buckets;
  for (const auto& t : tasks) {
    // The parent test comes first, so a subtask never meets the scope or the filter. One whose
    // root is turned away stays in its bucket, unread.
    if (t->parentId && known(*t->parentId)) {
      buckets[*t->parentId].push_back(t);
    } else if ((!inScope || inScope(*t)) && filter.matches(*t)) {
      roots.push_back(t);
    }
  }
  // childBefore in task_tree.cpp repeats this order with slots in place of stability; change both
  // together.
  for (Bucket& kids : buckets) {
    std::stable_sort(kids.begin(), kids.end(),
                     [](const models::TaskPtr& a, const models::TaskPtr& b) {
                       if (a->isDone != b->isDone) return !a->isDone;
                       return a->position < b->position;
                     });
  }
  sortTasks(roots, filter.sort);

  TaskTree tree;
  // Active roots keep the order of sortTasks. For done ones it is only the tie-break of the
  // completion sort below, which has to be stable for that.
  for (const auto& root : roots) {
    (staysActive(*root) ? tree.active : tree.done).push_back(buildNode(root, buckets));
  }
  const auto doneMs = [](const TaskNode& n) {
    return n.task->doneAt ? n.task->doneAt->toMSecsSinceEpoch() : qint64(0);
  };
  std::stable_sort(tree.done.begin(), tree.done.end(),
                   [&](const TaskNode& a, const TaskNode& b) { return doneMs(b) < doneMs(a); });
  return tree;
}

std::vector<TaskDayGroup> groupByDay(const std::vector<TaskNode>& nodes, const QDateTime& now) {
  // Local dates through the process's one zone: a Qt::LocalTime conversion
  // per task costs a look at the zone file when TZ is unset.
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const QDate today = zone->dateOf(nowMs);
  std::vector<TaskDayGroup> groups;
  for (const TaskNode& node : nodes) {
    const models::Task& task = *node.task;
    // With now at 10:00 on 15 May, an open task due at 9:00 that day is overdue, while an all-day
    // one for 15 May still falls under today. A done task is not overdue however old: due three
    // days ago gives -3, and the clamp to 0 puts it under today as well.
    int key = 0;
    QDate dueDate;
    if (!task.dueAt) {
      key = TaskDayGroup::noDueKey;
    } else {
      const qint64 dueMs = task.dueAt->toMSecsSinceEpoch();
      dueDate = zone->dateOf(dueMs);
      // As Task::isOverdue: an all-day task from the first instant of the next day.
      const bool overdue =
          !task.isDone &&
          (task.dueAllDay ? zone->toMs(dueDate.addDays(1), QTime(0, 0)) <= nowMs : dueMs < nowMs);
      // Calendar days, so the short or long day of a clock change counts as one.
      key = overdue ? TaskDayGroup::overdueKey
                    : std::max<int>(0, static_cast<int>(today.daysTo(dueDate)));
    }
    auto it = std::find_if(groups.begin(), groups.end(),
                           [key](const TaskDayGroup& g) { return g.key == key; });
    if (it == groups.end()) {
      QString title;
      // The node that opens a section names it. The default branch sees keys from 2 up, and nodes
      // sharing such a key share dueDate, so each would give the same title.
      switch (key) {
        case TaskDayGroup::noDueKey:
          title = l10n::tr("Без срока");
          break;
        case TaskDayGroup::overdueKey:
          title = l10n::tr("Просрочено");
          break;
        case TaskDayGroup::todayKey:
          title = l10n::tr("Сегодня");
          break;
        case TaskDayGroup::tomorrowKey:
          title = l10n::tr("Завтра");
          break;
        default:
          title = core::fmtWeekdayDayMonth(zone->startOfDay(dueDate));
          break;
      }
      groups.push_back(TaskDayGroup{key, std::move(title), {}});
      it = groups.end() - 1;
    }
    it->nodes.push_back(node);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const TaskDayGroup& a, const TaskDayGroup& b) { return a.key < b.key; });
  return groups;
}

SubtaskProgressMap subtaskProgress(const std::vector<models::TaskPtr>& tasks) {
  SubtaskProgressMap map;
  for (const auto& t : tasks) {
    if (!t->parentId) continue;
    SubtaskProgress& p = map[*t->parentId];
    ++p.total;
    if (t->isDone) ++p.done;
  }
  return map;
}

const SubtaskProgressMap& SubtaskProgressFollower::operator()(
    const data::TableRows<models::Task>& tasks) {
  if (started_ && tasks.version() == last_.version()) return map_;
  // Asked before last_ is overwritten, because the changes run from that list to this one. Null,
  // as on the first call, means a full recount.
  const auto* changes = started_ ? tasks.changesSince(last_) : nullptr;
  last_ = tasks;
  started_ = true;
  if (!changes) {
    map_ = subtaskProgress(tasks.vector());
    return map_;
  }
  // Ticking one of two open subtasks takes 0 of 2 to 0 of 1, then to 1 of 2. A new parent works
  // alike: one count loses the task, the other gains it.
  for (const data::RowChange<models::Task>& change : *changes) {
    if (change.before) count(*change.before, -1);
    if (change.after) count(*change.after, 1);
  }
  return map_;
}

void SubtaskProgressFollower::count(const models::Task& task, int step) {
  if (!task.parentId) return;
  SubtaskProgress& p = map_[*task.parentId];
  p.total += step;
  if (task.isDone) p.done += step;
  // An emptied entry has to go, or the map would differ from a full recount, which has no entry
  // for a parent without subtasks. p must not be touched after this.
  if (p.total == 0) map_.remove(*task.parentId);
}

// No progress means no block; 2 done of 3 leaves 1 open and blocks.
bool blockedBySubtasks(const models::Task& task, const std::optional<SubtaskProgress>& progress) {
  return !task.isDone && progress && progress->open() >= 1;
}

QString labelOf(Quadrant quadrant) {
  switch (quadrant) {
    case Quadrant::doNow:
      return l10n::tr("Сделать сейчас");
    case Quadrant::plan:
      return l10n::tr("Запланировать");
    case Quadrant::delegate:
      return l10n::tr("Поручить");
    case Quadrant::drop:
      return l10n::tr("Отложить");
  }
  return {};
}

bool isUrgent(Quadrant quadrant) {
  return quadrant == Quadrant::doNow || quadrant == Quadrant::delegate;
}

bool isImportant(Quadrant quadrant) {
  return quadrant == Quadrant::doNow || quadrant == Quadrant::plan;
}

// The four quadrants cover the four pairs of answers, so the loop finds one: urgency 3 with
// importance 1 gives delegate.
Quadrant quadrantOf(const models::Task& task) {
  for (Quadrant q : allQuadrants) {
    if (isUrgent(q) == isSet(task.urgency) && isImportant(q) == isSet(task.importance)) return q;
  }
  return Quadrant::drop;
}

// Both levels are written even if the task is already in that quadrant, so an urgency of 2 becomes
// 1 on a move to drop. quadrantOf the result gives back the same quadrant.
models::Task moveToQuadrant(const models::Task& task, Quadrant quadrant) {
  const auto level = [](bool yes) {
    return yes ? models::Level::yes.value : models::Level::no.value;
  };
  return task.copyWith(
      {.urgency = level(isUrgent(quadrant)), .importance = level(isImportant(quadrant))});
}

}  // namespace features::tasks
