// The application's one task filter: the stored sort at start, following the
// setting's later changes, and writing the sort only when it changed.
#include "features/tasks/task_filter_state.h"
#include "harness.h"
#include "state/settings_notifier.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace features::tasks::task_filter_state_test {
namespace {

using models::Json;
using state::testing::Harness;

// Puts a filter notifier and a settings notifier in one container and checks both directions
// between them: a "tasks.sort" value reaches the filter's sort, and a filter update writes that
// key when the sort differs from the current one. The first test stores the value before it first
// reads the filter, while the second changes the setting under a filter already in use. Every case
// builds its own harness, so no stored sort leaks into the next.
struct FilterHarness : Harness {
  state::SettingsNotifier& settings() { return container->notifier(state::settingsProvider); }
  TaskFilterNotifier& filter() { return container->notifier(taskFilterProvider); }
  const TaskFilter& current() { return read(taskFilterProvider); }
  std::optional<Json> stored() {
    const auto& map = read(state::settingsProvider);
    const auto it = map.find(QStringLiteral("tasks.sort"));
    return it == map.end() ? std::nullopt : std::make_optional(it->second);
  }
};

TEST(TaskFilterState, StartsWithTheStoredSort) {
  struct Case {
    std::optional<Json> stored;
    TaskSort sort;
  };
  // The string "soonest" names no sort and 3 is not a string; both read as priority, the same as a
  // missing key.
  const Case cases[] = {
      {Json("due"), TaskSort::due},          {Json("manual"), TaskSort::manual},
      {Json("soonest"), TaskSort::priority}, {Json(3), TaskSort::priority},
      {std::nullopt, TaskSort::priority},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored->dump() : "none");
    FilterHarness h;
    if (c.stored) h.settings().set("tasks.sort", *c.stored);
    // Compares the whole filter, so the stored sort must leave the other fields at their defaults.
    EXPECT_EQ(h.current(), TaskFilter{.sort = c.sort});
  }
}

TEST(TaskFilterState, ALaterChangeOfTheSettingReplacesOnlyTheSort) {
  FilterHarness h;
  // Gives the other fields non-default values, so that a setting change which reset them would
  // show.
  h.filter().update(
      h.current().copyWith({.urgency = LevelSet{3}, .importance = LevelSet{1}, .showDone = true}));
  h.settings().applyRemote(data::RemoteSettings{Json{{"tasks.sort", "importance"}}});
  const TaskFilter expected{.sort = TaskSort::importance,
                            .urgency = LevelSet{3},
                            .importance = LevelSet{1},
                            .showDone = true};
  EXPECT_EQ(h.current(), expected);
  // A name that means nothing, and then no name at all, read as priority.
  h.settings().applyRemote(data::RemoteSettings{Json{{"tasks.sort", "bogus"}}});
  EXPECT_EQ(h.current(), expected.copyWith({.sort = TaskSort::priority}));
  // Moves the sort off priority first; otherwise the empty settings below would find priority
  // already there and prove nothing.
  h.settings().applyRemote(data::RemoteSettings{Json{{"tasks.sort", "due"}}});
  h.settings().applyRemote(data::RemoteSettings{Json::object()});
  EXPECT_EQ(h.current(), expected.copyWith({.sort = TaskSort::priority}));
}

TEST(TaskFilterState, OnlyAChangedSortIsWritten) {
  FilterHarness h;
  h.filter().update(h.current().copyWith({.urgency = LevelSet{1}}));
  // Names the sort but with its current value: a write depends on the value changing, not on the
  // field being given.
  h.filter().update(h.current().copyWith({.sort = TaskSort::priority, .showDone = true}));
  EXPECT_TRUE(h.settings().unsentKeys().isEmpty());
  EXPECT_EQ(h.stored(), std::nullopt);
  EXPECT_EQ(h.current().urgency, LevelSet{1});

  h.filter().update(h.current().copyWith({.sort = TaskSort::due}));
  EXPECT_EQ(h.settings().unsentKeys(), QStringList{"tasks.sort"});
  EXPECT_EQ(h.stored(), Json("due"));
  EXPECT_EQ(h.current().sort, TaskSort::due);
  EXPECT_EQ(h.current().urgency, LevelSet{1});
}

}  // namespace
}  // namespace features::tasks::task_filter_state_test
