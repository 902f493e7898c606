// The tasks the task stream shows, followed publish by publish: after every
// step the filter gives what models::liveTasks gives for the whole table.
#include "data/live_tasks.h"

#include "data/table_caches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace data {
namespace live_tasks_test {
namespace {

// What one publish brings: the puts go into the table first, then the removals, and the filter
// sees only the outcome.
struct Step {
  const char* what;
  // Rows put (id, parent, deleted), ids removed.
  std::vector<std::tuple<const char*, const char*, bool>> put;
  std::vector<const char*> removed;
};

// The version goes into the title, so a row put again under the same id and parent still differs
// from its earlier self. A null parent is written as JSON null, not left out.
Json taskRow(const char* id, const char* parent, bool deleted, int version) {
  return Json{{"id", id},
              {"owner_id", "u1"},
              {"title", std::string(id) + " v" + std::to_string(version)},
              {"parent_id", parent ? Json(parent) : Json(nullptr)},
              {"deleted_at", deleted ? Json("2026-01-02T10:00:00.000Z") : Json(nullptr)}};
}

// Gives entries such as "a11/a11 v2", so a comparison catches a stale row as well as a missing,
// extra or misplaced one.
QStringList idsOf(const std::vector<models::TaskPtr>& tasks) {
  QStringList out;
  for (const auto& t : tasks) out << t->id + QLatin1Char('/') + t->title;
  return out;
}

// One filter lives through the whole sequence, so what it remembers from earlier steps is tested
// too. The expected list is worked out from the full table each time.
TEST(LiveTaskFilterTest, FollowsEveryKindOfChangeAsTheWholeTableWould) {
  // Each step builds on the table the previous ones left, so their order matters. The a1 deleted
  // in the third step is still deleted when c moves under it, and returns only later. Removing c
  // leaves c1 with a parent that is no longer in the table, and removing b does the same to a11.
  const std::vector<Step> steps = {
      {"start",
       {{"a", nullptr, false},
        {"a1", "a", false},
        {"a11", "a1", false},
        {"b", nullptr, false},
        {"b1", "b", false}},
       {}},
      {"rename", {{"a11", "a1", false}}, {}},
      {"delete a parent", {{"a1", "a", true}}, {}},
      {"rename below the deleted", {{"a11", "a1", false}, {"b", nullptr, false}}, {}},
      {"new below a hidden task", {{"a111", "a11", false}}, {}},
      {"new elsewhere", {{"c", nullptr, false}, {"c1", "c", false}}, {}},
      {"move out of the hidden subtree", {{"a11", "b", false}}, {}},
      {"move under the deleted", {{"c", "a1", false}}, {}},
      {"remove a hidden task", {}, {"c"}},
      {"remove a shown task", {}, {"b1"}},
      {"bring the deleted back", {{"a1", "a", false}}, {}},
      {"delete a root", {{"b", nullptr, true}}, {}},
      {"take the deleted root away", {}, {"b"}},
  };
  TableCaches tables;
  LiveTaskFilter filter;
  int version = 0;
  for (const Step& step : steps) {
    ++version;
    Json rows = Json::array();
    for (const auto& [id, parent, deleted] : step.put)
      rows.push_back(taskRow(id, parent, deleted, version));
    // Rows put and rows removed are gathered before the single publish() below, so the filter
    // meets them as one change.
    tables.tasks.putJson(rows, false);
    for (const char* id : step.removed) tables.tasks.remove(QString::fromLatin1(id));
    tables.tasks.publish();
    const TableRows<models::Task> table = tables.tasks.currentList();
    const TableRows<models::Task> shown = filter(table);
    EXPECT_EQ(idsOf(shown.vector()), idsOf(models::liveTasks(table.vector()))) << step.what;
  }
}

TEST(LiveTaskFilterTest, PassesTheTableOnWhileNothingIsHidden) {
  TableCaches tables;
  LiveTaskFilter filter;
  tables.tasks.putJson(Json::array({taskRow("a", nullptr, false, 1)}));
  const TableRows<models::Task> first = tables.tasks.currentList();
  // With no deleted row the filter must hand on the table's own version, not one of its own
  // making. This call also lets it see the first list before the second arrives.
  EXPECT_EQ(filter(first).version(), first.version());
  tables.tasks.putJson(Json::array({taskRow("a", nullptr, false, 2)}));
  const TableRows<models::Task> second = tables.tasks.currentList();
  const TableRows<models::Task> shown = filter(second);
  EXPECT_EQ(shown.version(), second.version());
  // Here first is the table's list, not the filter's output, so the shown rows must be able to
  // tell their changes from a version of the table itself.
  ASSERT_NE(shown.changesSince(first), nullptr) << "the changes pass on with the rows";
}

}  // namespace
}  // namespace live_tasks_test
}  // namespace data
