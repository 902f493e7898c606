// The walk under a task: every depth, its order, a filter that cuts a branch,
// and parent links that loop.
#include "models/task_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace task_tree_test {

namespace {

using models::Task;
using models::TaskPtr;

TaskPtr task(const char* id, std::optional<QString> parent, bool done = false) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.parentId = std::move(parent);
  t.isDone = done;
  return std::make_shared<const Task>(std::move(t));
}

QStringList idsOf(const std::vector<TaskPtr>& tasks) {
  QStringList ids;
  for (const TaskPtr& t : tasks) ids << t->id;
  return ids;
}

TEST(TaskTree, EveryDepthParentsFirstEachOnce) {
  // root ─ a ─ a1 ─ a11
  //      └ b (done) ─ b1
  // a loop: x ⇄ y, and z under x
  const std::vector<TaskPtr> tasks = {
      task("a11", "a1"),       task("b1", "b"), task("a", "root"),
      task("b", "root", true), task("a1", "a"), task("other", std::nullopt),
      task("x", "y"),          task("y", "x"),  task("z", "x"),
  };
  const auto open = [](const Task& t) { return !t.isDone; };
  struct Case {
    const char* name;
    QString root;
    models::TaskFilter keep;
    QStringList under;
  };
  const Case cases[] = {
      {"all below, breadth first in table order", "root", {}, {"a", "b", "a1", "b1", "a11"}},
      {"a filter leaves a branch out whole", "root", open, {"a", "a1", "a11"}},
      {"a leaf", "a11", {}, {}},
      {"a root the list does not hold", "gone", {}, {}},
      {"a loop ends where it began", "x", {}, {"y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(models::tasksUnder(c.root, tasks, c.keep)), c.under);
    QSet<QString> ids(c.under.begin(), c.under.end());
    ids.insert(c.root);
    EXPECT_EQ(models::subtreeIds(c.root, tasks, c.keep), ids);
  }
}

}  // namespace

}  // namespace task_tree_test
