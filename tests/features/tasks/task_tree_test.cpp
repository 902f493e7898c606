// The tree kept change by change: after every publish of the task table it is
// what buildTaskTree gives for the whole table, and the everyday changes
// (renames, ticks, new and removed leaves, levels) are followed, not rebuilt.
// The list's rows follow the tree the same way and stay what buildListRows
// gives, told to the views as a model must tell them.
#include "features/tasks/task_tree.h"

#include "data/table_caches.h"
#include "features/tasks/task_list_rows.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <random>

namespace features::tasks {
namespace task_tree_test {
namespace {

using data::Json;

// Turns short plans into JSON rows, puts them in a task table and compares a tree and a row list
// kept change by change with ones built from scratch. The fixture holds the table, the keeper and
// the list model, and check() is the one place where the keeper brings both up to date and they
// are compared. It has to run after each change, because the rows can follow the tree just when
// they are exactly one update behind it. The tests state which changes must be followed and which
// must cause a whole build.
struct Planned {
  int id = 0;
  int parent = -1;  // -1: a root; a parent that is not in the table leaves it a root
  bool done = false;
  bool confirm = false;  // needs its author's confirmation
  int urgency = 1;
  int importance = 1;
  double position = 0;
  int due = -1;  // hours from the start, -1: none
  bool project = false;
  int version = 0;
};

Json rowOf(const Planned& s) {
  // Hours count from 08:00 UTC on 2 March 2026, so stamp(26) is 10:00 on 3 March. Completion times
  // use the id modulo 5, which gives done tasks equal times and so tests their ties.
  const auto stamp = [](int hours) {
    return QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC)
        .addSecs(3600LL * hours)
        .toString(Qt::ISODateWithMs)
        .toStdString();
  };
  return Json{{"id", "t" + std::to_string(s.id)},
              {"owner_id", "u1"},
              {"title", "t" + std::to_string(s.id) + " v" + std::to_string(s.version)},
              {"parent_id", s.parent >= 0 ? Json("t" + std::to_string(s.parent)) : Json(nullptr)},
              {"project_id", s.project ? Json("p1") : Json(nullptr)},
              {"is_done", s.done},
              {"done_at", s.done ? Json(stamp(s.id % 5)) : Json(nullptr)},
              {"requires_confirmation", s.confirm},
              {"urgency", s.urgency},
              {"importance", s.importance},
              {"position", s.position},
              {"due_at", s.due >= 0 ? Json(stamp(s.due)) : Json(nullptr)}};
}

class TaskTreeTest : public ::testing::Test {
 protected:
  data::TableCaches tables;
  TaskTreeKeeper keeper;
  TaskFilter filter{.sort = TaskSort::priority};
  TaskScope scope = [](const models::Task& t) { return !t.projectId; };

  // Adds or replaces just the rows given; the others stay in the table, so a step can pass the one
  // task it changed.
  void put(const std::vector<Planned>& planned) {
    Json rows = Json::array();
    for (const Planned& s : planned) rows.push_back(rowOf(s));
    tables.tasks.putJson(rows);
  }
  TaskListModel model;
  // Declared after the model, so it is built on a finished model and destroyed before it. It
  // watches the model's signals in every test and aborts on the first broken rule.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  quint64 rowsAt = 0;
  QSet<QString> collapsed{QStringLiteral("t5")};

  // Kept and built whole agree, the list's rows too; returns whether the
  // keeper followed (and the rows with it).
  bool check(const char* what) {
    const data::TableRows<models::Task> rows = tables.tasks.currentList();
    const TaskTree& kept = keeper.update(rows, filter, scope, QStringLiteral("personal"));
    EXPECT_EQ(kept, buildTaskTree(rows.vector(), filter, scope)) << what;
    ListRowsInput input;
    input.tree = &kept;
    input.showDone = true;
    input.collapsed = collapsed;
    // Has to be read before the rows are brought up to date below, since it tells whether the old
    // rows had a done header.
    const bool hadDone =
        std::any_of(model.rows().begin(), model.rows().end(),
                    [](const TaskListRow& r) { return r.kind == TaskListRow::Kind::doneHeader; });
    // The conditions run in order: the rows must be one update behind and not empty before
    // followListRows is tried. If any of them fails, the rows are taken whole, as on the first
    // check, when the model is still empty.
    const bool rowsFollowed = rowsAt + 1 == keeper.updates() && !model.rows().empty() &&
                              followListRows(model, input, keeper);
    if (!rowsFollowed) model.takeRows(buildListRows(input), true);
    rowsAt = keeper.updates();
    const std::vector<TaskListRow> whole = buildListRows(input);
    EXPECT_EQ(model.rows().size(), whole.size()) << what;
    // Stops at the shorter list, so a difference in size is reported above without reading past an
    // end.
    for (std::size_t i = 0; i < std::min(whole.size(), model.rows().size()); ++i) {
      EXPECT_EQ(model.rows()[i].key, whole[i].key) << what << " row " << i;
      EXPECT_TRUE(sameRow(model.rows()[i], whole[i])) << what << " row " << i;
    }
    // Only the done section's coming or going takes the rows whole.
    EXPECT_EQ(rowsFollowed, keeper.followed() && hadDone == !kept.done.empty()) << what;
    return keeper.followed();
  }
};

TEST_F(TaskTreeTest, FollowsEverydayChangesAsAWholeBuildWould) {
  std::vector<Planned> planned;
  for (int i = 0; i < 40; ++i) {
    Planned s;
    s.id = i;
    // Tasks 0 to 9 are roots, 10 to 29 their children and 30 to 39 grandchildren: 33 goes under 10
    // + 13 = 23, which goes under 3. The index equals the id, and the steps below look tasks up by
    // it.
    s.parent = i >= 10 ? (i < 30 ? i % 10 : 10 + i % 20) : -1;  // roots, children, grandchildren
    s.done = i % 7 == 3;
    s.confirm = i % 9 == 4;
    s.urgency = i % 2 ? 3 : 1;
    s.importance = i % 3 ? 1 : 3;
    s.position = (i * 37) % 11;  // ties among them
    s.due = i % 4 ? i * 5 : -1;
    s.project = i % 8 == 5;
    planned.push_back(s);
  }
  put(planned);
  check("first");

  // Leaving the scope is followed, but coming into it or changing parent needs a whole build. Each
  // edit starts from the state the earlier ones left.
  const struct {
    const char* what;
    int id;
    std::function<void(Planned&)> edit;
    bool followed;
  } steps[] = {
      {"rename a root", 2, [](Planned& s) { ++s.version; }, true},
      {"rename a grandchild", 33, [](Planned& s) { ++s.version; }, true},
      {"tick a root", 1, [](Planned& s) { s.done = true; }, true},
      {"untick it", 1, [](Planned& s) { s.done = false; }, true},
      {"tick a root that needs confirming", 4, [](Planned& s) { s.done = true; }, true},
      {"tick a child", 12, [](Planned& s) { s.done = !s.done; }, true},
      {"raise a root's levels", 6, [](Planned& s) { s.urgency = s.importance = 3; }, true},
      {"move a child within its siblings", 15, [](Planned& s) { s.position = -1; }, true},
      {"a due time", 8, [](Planned& s) { s.due = 1; }, true},
      {"out of the scope", 7, [](Planned& s) { s.project = true; }, true},
      {"into the scope", 7, [](Planned& s) { s.project = false; }, false},
      {"to another parent", 21, [](Planned& s) { s.parent = 2; }, false},
  };
  for (const auto& step : steps) {
    // A reference, so the edit stays in the plan and the random rounds start from it.
    Planned& s = planned[static_cast<std::size_t>(step.id)];
    step.edit(s);
    put({s});
    EXPECT_EQ(check(step.what), step.followed) << step.what;
  }

  put({Planned{.id = 50, .position = 3}, Planned{.id = 51, .parent = 3, .position = 2}});
  EXPECT_TRUE(check("a new root and a new child"));
  // A removal is followed by an explicit publish, so that check() sees a list without the row.
  tables.tasks.remove(QStringLiteral("t51"));
  tables.tasks.publish();
  EXPECT_TRUE(check("a leaf removed"));
  tables.tasks.remove(QStringLiteral("t3"));
  tables.tasks.publish();
  EXPECT_FALSE(check("a parent removed: its subtasks become roots"));
  put({Planned{.id = 3}});
  EXPECT_FALSE(check("the parent back: they go under it again"));

  // Whatever happens, kept and built agree.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<Planned> changed;
    for (int k = 0; k < 3; ++k) {
      // The same task may be drawn twice in a round; the batch then holds two copies of it, the
      // later one with both edits.
      Planned& s = planned[random() % planned.size()];
      switch (random() % 6) {
        case 0:
          s.done = !s.done;
          break;
        case 1:
          // Swaps the two levels in use: 4 - 1 = 3 and 4 - 3 = 1.
          s.urgency = 4 - s.urgency;
          break;
        case 2:
          s.position = static_cast<double>(random() % 5);
          break;
        case 3:
          s.due = random() % 2 ? -1 : static_cast<int>(random() % 50);
          break;
        case 4:
          s.project = !s.project;
          break;
        default:
          ++s.version;
          break;
      }
      changed.push_back(s);
    }
    put(changed);
    // The result is ignored, as a random mix may be followed or not; check() itself still compares
    // the trees and rows.
    check("a random round");
  }
}

TEST_F(TaskTreeTest, AnotherFilterOrScopeBuildsItWhole) {
  put({Planned{.id = 1, .urgency = 3}, Planned{.id = 2}});
  check("first");
  put({Planned{.id = 2, .version = 1}});
  EXPECT_TRUE(check("followed"));
  // The table stays as it was, so the changed sort alone must cause the whole build.
  filter.sort = TaskSort::due;
  EXPECT_FALSE(check("another sort"));
  const data::TableRows<models::Task> rows = tables.tasks.currentList();
  // Calls the keeper directly, because check() passes the fixture's own scope and name. A scope
  // that admits every task must give the same tree as no scope.
  keeper.update(
      rows, filter, [](const models::Task&) { return true; }, QStringLiteral("all"));
  EXPECT_FALSE(keeper.followed());
  EXPECT_EQ(keeper.tree(), buildTaskTree(rows.vector(), filter, {}));
}

}  // namespace
}  // namespace task_tree_test
}  // namespace features::tasks
