/*
 * Keeps one task filter in state and ties its sort order to the settings in both directions:
 * build() takes the stored sort and listens for later ones, and update() writes out a changed one.
 */
#include "features/tasks/task_filter_state.h"

#include "state/settings_notifier.h"
#include "state/settings_providers.h"

namespace features::tasks {

TaskSort storedTaskSort(const std::optional<QString>& name) {
  if (!name) return TaskSort::priority;
  return taskSortNamed(*name).value_or(TaskSort::priority);
}

TaskFilter TaskFilterNotifier::build(platform::Ref& ref) {
  // Read, not watched: a rebuild would drop the level sets.
  const TaskSort sort = storedTaskSort(ref.read(state::taskSortNameProvider));
  ref.listen(state::taskSortNameProvider, [this](const std::optional<QString>& name) {
    const TaskSort next = storedTaskSort(name);
    // The comparison lets a sort written by update() come back through the settings without
    // setting the state again.
    if (next != state().sort) setState(state().copyWith({.sort = next}));
  });
  return TaskFilter{.sort = sort};
}

void TaskFilterNotifier::update(TaskFilter filter) {
  const bool sortChanged = filter.sort != state().sort;
  // Copied out first, because filter is moved from on the next line.
  const TaskSort sort = filter.sort;
  setState(std::move(filter));
  if (sortChanged) {
    ref()
        .notifier(state::settingsProvider)
        .set(QStringLiteral("tasks.sort"), models::Json(nameOf(sort).toStdString()));
  }
}

const platform::NotifierProvider<TaskFilterNotifier> taskFilterProvider =
    platform::notifierProvider<TaskFilterNotifier>(QStringLiteral("taskFilterProvider"));

}  // namespace features::tasks
