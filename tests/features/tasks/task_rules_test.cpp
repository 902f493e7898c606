// The shared task rules: sort orders, the level filter, the subtask tree,
// grouping by due day across clock changes, subtask counts and quadrants.
#include "features/tasks/task_rules.h"
#include "core/dates.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <algorithm>
#include <string>
#include <vector>

namespace features::tasks::task_rules_test {
namespace {

using models::Task;
using models::TaskPtr;

// Checks the task rules mostly through tables of cases: small builders make tasks from the few
// fields a rule reads, and the results are compared with literals or flattened to strings by the
// describe overloads. Two tests use an oracle instead: sortTasks is held against a stable sort by
// compareTasks, and the follower of subtask counts against a count of the whole list. The tests
// share no state. Due times are stored in UTC, while the day grouping is checked against local
// calendar days.
QDateTime utc(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// id, urgency, importance, due (UTC hour on 1 June 2026, -1 for none), position.
Task levels(const char* id, int64_t urgency, int64_t importance, int dueHour = -1,
            double position = 0) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.ownerId = QStringLiteral("u1");
  t.urgency = urgency;
  t.importance = importance;
  // Hour 0 is a real due time at midnight, so a negative hour has to stand for none.
  if (dueHour >= 0) t.dueAt = utc(2026, 6, 1, dueHour);
  t.position = position;
  return t;
}

// Each call makes a new object, so two vectors of TaskPtr are equal only if they hold the very
// same tasks in the same order.
TaskPtr ptr(Task t) { return std::make_shared<const Task>(std::move(t)); }

// A null parent makes a root. The parent is given by id alone and need not exist in the list,
// which the orphan cases use.
TaskPtr child(const char* id, const char* parent, bool done = false, double position = 0) {
  Task t = levels(id, 1, 1, -1, position);
  if (parent) t.parentId = QString::fromLatin1(parent);
  t.isDone = done;
  return ptr(std::move(t));
}

// Reduces a comparison to -1, 0 or 1, so the cases depend on its direction and not on its size.
int sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

TEST(CompareTasks, EachSortHasItsKeys) {
  struct Case {
    TaskSort sort;
    Task a, b;
    int expected;  // sign
  };
  // A negative result puts a first. For priority, levels 3/1 against 1/1 have sums 4 and 2, and
  // the higher sum leads: -1. With 1/3 against 3/1 both sums are 4, so the higher urgency decides:
  // 1. The due sort stops at the sum and does not go on to urgency: 3/1 against 1/3 with the same
  // due time falls through to position, 5 after 4 gives 1, and equal positions give 0.
  const Case cases[] = {
      // manual: position only, whatever the levels and dates
      {TaskSort::manual, levels("a", 3, 3, 1, 2), levels("b", 1, 1, -1, 1), 1},
      {TaskSort::manual, levels("a", 1, 1, -1, 1), levels("b", 3, 3, 1, 1), 0},
      // priority: sum, then urgency, then due, then position
      {TaskSort::priority, levels("a", 3, 1), levels("b", 1, 1), -1},
      {TaskSort::priority, levels("a", 1, 3), levels("b", 3, 1), 1},
      {TaskSort::priority, levels("a", 3, 3, 10), levels("b", 3, 3, 9), 1},
      {TaskSort::priority, levels("a", 3, 3, -1), levels("b", 3, 3, 9), 1},
      {TaskSort::priority, levels("a", 3, 3, 9, 1), levels("b", 3, 3, 9, 2), -1},
      {TaskSort::priority, levels("a", 2, 4), levels("b", 3, 3), 1},  // equal sums: urgency
      // urgency, then importance
      {TaskSort::urgency, levels("a", 3, 1), levels("b", 1, 3), -1},
      {TaskSort::urgency, levels("a", 3, 1), levels("b", 3, 3), 1},
      {TaskSort::urgency, levels("a", 3, 3, 8), levels("b", 3, 3, -1), -1},
      // importance, then urgency
      {TaskSort::importance, levels("a", 3, 1), levels("b", 1, 3), 1},
      {TaskSort::importance, levels("a", 1, 3), levels("b", 3, 3), 1},
      // due: missing dates after every date whatever the levels; then the sum
      {TaskSort::due, levels("a", 3, 3, -1), levels("b", 1, 1, 23), 1},
      {TaskSort::due, levels("a", 1, 1, 5), levels("b", 3, 3, 6), -1},
      {TaskSort::due, levels("a", 1, 1, -1), levels("b", 3, 1, -1), 1},
      {TaskSort::due, levels("a", 3, 1, -1, 5), levels("b", 1, 3, -1, 4), 1},
      {TaskSort::due, levels("a", 3, 1, 4, 4), levels("b", 1, 3, 4, 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.sort).toStdString() + " " + c.a.id.toStdString() + "/" +
                 std::to_string(c.expected));
    EXPECT_EQ(sign(compareTasks(c.a, c.b, c.sort)), c.expected);
    // Swapping the arguments must flip the sign, and a tie must stay a tie; a sort needs this from
    // its comparison to give a consistent order.
    EXPECT_EQ(sign(compareTasks(c.b, c.a, c.sort)), -c.expected);
  }
}

TEST(CompareTasks, TiesKeepTheirInputOrder) {
  // y and w have sum 6, x and z have sum 2. The high pair comes first and each pair keeps its
  // input order, which gives y w x z.
  std::vector<TaskPtr> tasks = {ptr(levels("x", 1, 1)), ptr(levels("y", 3, 3)),
                                ptr(levels("z", 1, 1)), ptr(levels("w", 3, 3))};
  sortTasks(tasks, TaskSort::priority);
  QStringList ids;
  for (const auto& t : tasks) ids << t->id;
  EXPECT_EQ(ids, (QStringList{"y", "w", "x", "z"}));
}

TEST(CompareTasks, SortingAListGivesTheOrderOfItsComparisons) {
  // Many ties and every kind of due (none, equal, local and UTC times of one
  // instant, an unreadable one) under every sort: the sort's order is the
  // comparison's, ties in their input order.
  std::vector<TaskPtr> tasks;
  for (int i = 0; i < 60; ++i) {
    // The remainders combine levels 1 and 3 in all four ways, leave every third task without a due
    // time and repeat hours and positions. For i = 7 this gives urgency 3, importance 3, hour 2
    // and position 3.
    Task t = levels(std::to_string(i).c_str(), 1 + 2 * (i % 2), 1 + 2 * (i / 2 % 2),
                    i % 3 == 0 ? -1 : i % 5, i % 4);
    // Every seventh task changes its due: 7 keeps its instant but in local time, while 0, 21 and
    // 42, which had none, get one that is present but invalid. A present due is therefore not
    // proof of a readable one.
    if (i % 7 == 0) t.dueAt = t.dueAt ? t.dueAt->toLocalTime() : QDateTime();
    tasks.push_back(ptr(std::move(t)));
  }
  // The first pass drops the three tasks with an invalid due, the second keeps them, so each sort
  // is checked with and without them.
  for (const bool withUnreadable : {false, true}) {
    std::vector<TaskPtr> input = tasks;
    if (!withUnreadable)
      std::erase_if(input, [](const TaskPtr& t) { return t->dueAt && !t->dueAt->isValid(); });
    for (TaskSort sort : allTaskSorts) {
      std::vector<TaskPtr> sorted = input;
      sortTasks(sorted, sort);
      std::vector<TaskPtr> expected = input;
      std::stable_sort(
          expected.begin(), expected.end(),
          [sort](const TaskPtr& a, const TaskPtr& b) { return compareTasks(*a, *b, sort) < 0; });
      // Compares pointers, so two tied tasks in swapped places fail here even if their keys are
      // equal.
      EXPECT_EQ(sorted, expected) << nameOf(sort).toStdString() << " " << withUnreadable;
    }
  }
}

TEST(TaskSortNames, RoundTripAndUnknownNames) {
  // The names must survive the round trip because taskSortNamed matches them exactly: a capital
  // letter or an empty name gives no sort rather than a default.
  for (TaskSort sort : allTaskSorts) EXPECT_EQ(taskSortNamed(nameOf(sort)), sort);
  EXPECT_EQ(taskSortNamed("Priority"), std::nullopt);
  EXPECT_EQ(taskSortNamed(""), std::nullopt);
  EXPECT_EQ(labelOf(TaskSort::due), QStringLiteral("Срок"));
}

TEST(TaskFilterValue, MatchesNormalisedLevels) {
  const TaskFilter all;
  EXPECT_FALSE(all.isFiltered());
  const TaskFilter urgentOnly = all.copyWith({.urgency = LevelSet{3}});
  EXPECT_TRUE(urgentOnly.isFiltered());
  EXPECT_EQ(urgentOnly.sort, all.sort);
  struct Case {
    TaskFilter filter;
    int64_t urgency, importance;
    bool matches;
  };
  // Levels are normalised before the lookup: 5 passes a set holding just 3, 0 passes one holding
  // just 1, and 2 does not count as 3. The unrestricted filter accepts even -4 and 9. When both
  // sets are given, both must accept the task.
  const Case cases[] = {
      {all, -4, 9, true},
      {urgentOnly, 5, 1, true},
      {urgentOnly, 2, 1, false},
      {all.copyWith({.urgency = LevelSet{1}, .importance = LevelSet{1, 3}}), 0, 7, true},
      {all.copyWith({.importance = LevelSet{1}}), 1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.urgency) + "/" + std::to_string(c.importance));
    EXPECT_EQ(c.filter.matches(levels("t", c.urgency, c.importance)), c.matches);
  }
}

// "a(b c(d)) e": roots with their subtrees in order.
QString describe(const std::vector<TaskNode>& nodes) {
  QStringList parts;
  for (const TaskNode& n : nodes) {
    // A leaf is written without brackets, which also ends the recursion. It goes one call deeper
    // per level, so it suits these small fixtures and not the long chain further down.
    parts << (n.children.empty() ? n.task->id : n.task->id + "(" + describe(n.children) + ")");
  }
  return parts.join(u' ');
}

TEST(BuildTaskTree, Fixtures) {
  // A done root counts as finished unless it needs a confirmation it has not got; the completion
  // time may be missing, which affects just its place among the done ones.
  auto doneRoot = [](const char* id, std::optional<QDateTime> doneAt, bool needsConfirmation,
                     bool confirmed) {
    Task t = levels(id, 1, 1);
    t.isDone = true;
    t.doneAt = doneAt;
    t.requiresConfirmation = needsConfirmation;
    t.isConfirmed = confirmed;
    return ptr(std::move(t));
  };
  struct Case {
    const char* name;
    std::vector<TaskPtr> tasks;
    TaskFilter filter;
    TaskScope scope;
    QString active, done;
  };
  // Sorting by position lets the fixtures state their order directly, whatever levels the tasks
  // carry.
  const TaskFilter manual{.sort = TaskSort::manual};
  // Both tasks have urgency 3. As a root, u is dropped by a filter for urgency 1; s hangs below r,
  // where the filter does not reach, and stays.
  Task urgent = levels("u", 3, 1, -1, 9);
  Task urgentSub = levels("s", 3, 3);
  urgentSub.parentId = QStringLiteral("r");
  const TaskPtr urgentChild = ptr(urgentSub);
  // A root is a task with no parent or with one that is not in the list. Two tasks naming each
  // other both have a parent present, so nothing leads to them. Below a root an id is taken the
  // first time it is met: the second x under y and the second a under b are skipped, which also
  // ends the cycle. In the done case w is finished but unconfirmed, so it stays active; it ties
  // with r on position 0 and keeps its earlier place.
  const Case cases[] = {
      {"children open first, then by position; grandchildren follow",
       {child("r", nullptr), child("c3", "r", true, 0), child("c2", "r", false, 2),
        child("c1", "r", false, 1), child("g", "c2")},
       manual,
       {},
       "r(c1 c2(g) c3)",
       ""},
      {"an orphan subtask is a root, filtered and scoped like one",
       {child("o", "gone", false, 2), child("r", nullptr, false, 1), ptr(urgent)},
       manual.copyWith({.urgency = LevelSet{1}}),
       [](const Task& t) { return t.id != "r"; },
       "o",
       ""},
      {"two tasks naming each other appear nowhere",
       {child("a", "b"), child("b", "a"), child("r", nullptr)},
       manual,
       {},
       "r",
       ""},
      {"an id twice below one root is shown once",
       {child("r", nullptr), child("x", "r", false, 1), child("y", "r", false, 2), child("x", "y")},
       manual,
       {},
       "r(x y)",
       ""},
      {"a cycle below a root ends",
       {child("r", nullptr), child("a", "r"), child("b", "a"), child("a", "b")},
       manual,
       {},
       "r(a(b))",
       ""},
      {"subtasks are neither filtered nor scoped",
       {child("r", nullptr), urgentChild, child("k", "r")},
       manual.copyWith({.urgency = LevelSet{1}}),
       [](const Task& t) { return t.id == "r"; },
       "r(s k)",
       ""},
      {"done roots: latest first, missing completion last; unconfirmed stays active",
       {doneRoot("d1", utc(2026, 5, 1), false, false), doneRoot("d0", std::nullopt, false, false),
        doneRoot("d2", utc(2026, 5, 3), false, false), doneRoot("w", utc(2026, 5, 4), true, false),
        doneRoot("c", utc(2026, 5, 2), true, true), child("r", nullptr)},
       manual,
       {},
       "w r",
       "d2 c d1 d0"},
      {"roots follow the filter's sort",
       {ptr(levels("low", 1, 1, -1, 0)), ptr(levels("high", 3, 3, -1, 5))},
       TaskFilter{},
       {},
       "high low",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TaskTree tree = buildTaskTree(c.tasks, c.filter, c.scope);
    EXPECT_EQ(describe(tree.active), c.active);
    EXPECT_EQ(describe(tree.done), c.done);
  }
}

TEST(BuildTaskTree, DoneCountAndAVeryLongChain) {
  std::vector<TaskPtr> tasks = {child("r", nullptr), child("a", "r", true), child("b", "r")};
  const TaskTree tree = buildTaskTree(tasks, TaskFilter{});
  ASSERT_EQ(tree.active.size(), 1u);
  EXPECT_EQ(tree.active[0].doneCount(), 1);

  // Deep chains are built without recursion.
  std::vector<TaskPtr> chain = {child("n0", nullptr)};
  for (int i = 1; i < 20000; ++i) {
    // The id is filled in on the next line, since each link needs a numbered one to name the task
    // before it.
    Task t = levels("", 1, 1);
    t.id = QStringLiteral("n%1").arg(i);
    t.parentId = QStringLiteral("n%1").arg(i - 1);
    chain.push_back(ptr(std::move(t)));
  }
  const TaskTree deep = buildTaskTree(chain, TaskFilter{});
  int depth = 0;
  // Walks down by first child in a loop, because describe() would recurse 20000 levels. The root
  // n0 is not counted, so 20000 tasks give a depth of 19999.
  for (const TaskNode* n = &deep.active.at(0); !n->children.empty(); n = &n->children[0]) ++depth;
  EXPECT_EQ(depth, 19999);
}

// Wraps tasks as nodes without children, in input order, since groupByDay takes tree nodes and
// these tests concern the roots alone.
std::vector<TaskNode> nodesOf(const std::vector<Task>& tasks) {
  std::vector<TaskNode> nodes;
  for (const Task& t : tasks) nodes.push_back(TaskNode{ptr(t), {}});
  return nodes;
}

// Writes each group as its title and the ids of its top nodes, so one string shows the groups,
// their order and the order inside them.
QString describe(const std::vector<TaskDayGroup>& groups) {
  QStringList parts;
  for (const TaskDayGroup& g : groups) {
    QStringList ids;
    for (const TaskNode& n : g.nodes) ids << n.task->id;
    parts << g.title + ": " + ids.join(u',');
  }
  return parts.join(QStringLiteral(" | "));
}

Task dueAt(const char* id, QDateTime due, bool allDay = false) {
  Task t = levels(id, 1, 1);
  // Stores the same instant in UTC. The grouping has to turn it back into local time to find the
  // day, as local midnight can fall on another date in UTC.
  t.dueAt = due.toUTC();
  t.dueAllDay = allDay;
  return t;
}

// Each case runs in every zone of the test; the dates are the days before
// the spring and autumn changes of Berlin and the spring change of New York.
TEST(GroupByDay, CountsCalendarDaysAcrossClockChanges) {
  struct Case {
    QDate day;
    QString plus2, plus3;
  };
  // Each day is a Saturday before a change on Sunday. In Berlin the time from midnight on 30 March
  // to midnight on 1 April 2024 is 47 hours, so dividing elapsed hours by 24 would give 1 day;
  // counting dates gives 2 and the title of Monday, 1 April.
  const Case cases[] = {
      {QDate(2024, 3, 30), "Понедельник, 1 апреля", "Вторник, 2 апреля"},
      {QDate(2024, 3, 9), "Понедельник, 11 марта", "Вторник, 12 марта"},
      {QDate(2024, 10, 26), "Понедельник, 28 октября", "Вторник, 29 октября"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
    const QDateTime now = core::atLocal(c.day, QTime(12, 0));
    // t3 comes first in the input but last in the result, as groups go by day. t1a and t1b sit
    // near the two ends of tomorrow and must share its group.
    const std::vector<Task> tasks = {
        dueAt("t3", core::atLocal(c.day.addDays(3), QTime(0, 0)), true),
        dueAt("t1a", core::atLocal(c.day.addDays(1), QTime(0, 0)), true),
        dueAt("t1b", core::atLocal(c.day.addDays(1), QTime(23, 30))),
        dueAt("t2", core::atLocal(c.day.addDays(2), QTime(0, 30))),
    };
    EXPECT_EQ(describe(groupByDay(nodesOf(tasks), now)),
              "Завтра: t1a,t1b | " + c.plus2 + ": t2 | " + c.plus3 + ": t3");
  }
}

TEST(GroupByDay, OverdueTodayAndNoDueSections) {
  const QDate day(2024, 3, 30);
  const QDateTime now = core::atLocal(day, QTime(12, 0));
  Task waiting = dueAt("waiting", core::atLocal(day.addDays(-3), QTime(9, 0)));
  waiting.isDone = true;  // done, awaiting confirmation: never overdue
  // With now at noon, 11:00 is overdue and 18:00 is not. An all-day task due today has a stored
  // time of 00:00, already past, yet stays under today; yesterday's is overdue because its whole
  // day is gone. The waiting task is three days late but is listed under today. Inside a group the
  // input order holds.
  const std::vector<Task> tasks = {
      levels("none", 1, 1),
      dueAt("later", core::atLocal(day, QTime(18, 0))),
      dueAt("past", core::atLocal(day, QTime(11, 0))),
      dueAt("allday", core::atLocal(day, QTime(0, 0)), true),
      waiting,
      dueAt("yesterday", core::atLocal(day.addDays(-1), QTime(0, 0)), true),
  };
  EXPECT_EQ(describe(groupByDay(nodesOf(tasks), now)),
            "Просрочено: past,yesterday | Сегодня: later,allday,waiting | Без срока: none");
  EXPECT_TRUE(groupByDay({}, now).empty());
  EXPECT_EQ(groupByDay(nodesOf({levels("x", 1, 1)}), now).at(0).key, TaskDayGroup::noDueKey);
}

TEST(SubtaskProgressRules, CountsAndBlocking) {
  const std::vector<TaskPtr> tasks = {child("p", nullptr), child("a", "p", true),
                                      child("b", "p"),     child("c", "p"),
                                      child("g", "a"),     child("x", "missing", true)};
  // A count covers direct subtasks, as done and total. p has a, b and c with a done, so 1 of 3; g
  // belongs to a and does not add to p. The parent of x is not in the list but still gets an
  // entry, while b, having no subtasks, gets none instead of 0 of 0.
  const SubtaskProgressMap map = subtaskProgress(tasks);
  EXPECT_EQ(map.size(), 3);
  EXPECT_EQ(map.value("p"), (SubtaskProgress{1, 3}));
  EXPECT_EQ(map.value("a"), (SubtaskProgress{0, 1}));
  EXPECT_EQ(map.value("missing"), (SubtaskProgress{1, 1}));
  EXPECT_FALSE(map.contains("b"));
  EXPECT_TRUE(subtaskProgress({child("solo", nullptr)}).isEmpty());

  Task open = levels("t", 1, 1);
  Task done = open.copyWith({.isDone = true});
  struct Case {
    // Held by reference, so the two tasks have to be locals declared before the table and outlive
    // it.
    const Task& task;
    std::optional<SubtaskProgress> progress;
    bool blocked;
  };
  // A task is blocked when it is open and has an open subtask: 1 of 3 leaves two open, 3 of 3
  // leaves none. A done task is not blocked even at 0 of 3.
  const Case cases[] = {
      {open, SubtaskProgress{1, 3}, true}, {open, SubtaskProgress{3, 3}, false},
      {open, std::nullopt, false},         {done, SubtaskProgress{0, 3}, false},
      {open, SubtaskProgress{0, 1}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blockedBySubtasks(c.task, c.progress), c.blocked)
        << c.task.isDone << " " << (c.progress ? c.progress->open() : -1);
  }
}

// Publish after publish, the follower counts what the whole list would:
// ticks, moves between parents, new and removed subtasks, and a list with
// no history.
TEST(SubtaskProgressRules, TheFollowerCountsAsTheWholeListWould) {
  struct Step {
    const char* what;
    std::vector<std::pair<std::size_t, TaskPtr>> put;  // slot, row (null: taken out)
  };
  // The steps build on each other in one table. After the move, p and q each have 1 of 1; taking b
  // out must remove q's entry altogether. With p gone, a still counts under p's id, and making a
  // an open root leaves just a's own entry, 0 of 1 for c.
  const std::vector<Step> steps = {
      {"start", {{0, child("p", nullptr)}, {1, child("a", "p")}, {2, child("b", "p", true)}}},
      {"tick", {{1, child("a", "p", true)}}},
      {"move to another parent", {{2, child("b", "q", true)}}},
      {"new subtask", {{3, child("c", "a")}}},
      {"last subtask of a parent gone", {{2, nullptr}}},
      {"a parent gone, its subtasks stay", {{0, nullptr}}},
      {"untick and make a root", {{1, child("a", nullptr)}}},
  };
  data::TableRows<Task>::Builder table;
  SubtaskProgressFollower follow;
  for (const Step& step : steps) {
    for (const auto& [slot, row] : step.put) {
      // A removal has no row to take the id from, so it is read from the row still in the slot; a
      // step may therefore empty only a slot filled earlier.
      table.set(slot, row, (row ? row : table.at(slot))->id);
    }
    // One publish per step, with the same follower throughout, so it meets every change in turn on
    // top of the counts it already holds.
    const data::TableRows<Task> list = table.publish();
    EXPECT_EQ(follow(list), subtaskProgress(list.vector())) << step.what;
  }
  // Without history: counted again whole.
  const data::TableRows<Task> other(std::vector<TaskPtr>{child("x", "y")});
  EXPECT_EQ(follow(other), subtaskProgress(other.vector()));
}

TEST(Quadrants, OfLabelAndMove) {
  struct Case {
    int64_t urgency, importance;
    Quadrant quadrant;
    const char* label;
  };
  // Levels are read as high or low: 5 counts as urgent and 2 as not important, so 5/2 is delegate,
  // and 2/-1 is low on both and gives drop.
  const Case cases[] = {
      {3, 3, Quadrant::doNow, "Сделать сейчас"},
      {1, 3, Quadrant::plan, "Запланировать"},
      {5, 2, Quadrant::delegate, "Поручить"},
      {2, -1, Quadrant::drop, "Отложить"},
  };
  for (const Case& c : cases) {
    const Task t = levels("t", c.urgency, c.importance);
    EXPECT_EQ(quadrantOf(t), c.quadrant) << c.label;
    EXPECT_EQ(labelOf(c.quadrant), QString::fromUtf8(c.label));
  }
  // Levels 1/3 already mean plan. The due time, position and title are set so that a move which
  // lost one of them would be noticed.
  Task t = levels("t", 1, 3, 5, 2.5);
  t.title = QStringLiteral("Отчёт");
  EXPECT_EQ(moveToQuadrant(t, Quadrant::plan), t);  // already there
  for (Quadrant q : allQuadrants) {
    const Task moved = moveToQuadrant(t, q);
    EXPECT_EQ(quadrantOf(moved), q);
    EXPECT_EQ(moved.urgency, isUrgent(q) ? 3 : 1);
    EXPECT_EQ(moved.importance, isImportant(q) ? 3 : 1);
    // Putting the old levels back must restore the original task, which shows that a move touches
    // nothing but the two levels.
    EXPECT_EQ(moved.copyWith({.urgency = t.urgency, .importance = t.importance}), t);
  }
}

}  // namespace
}  // namespace features::tasks::task_rules_test
