#pragma once
// The one task filter of the application, shared by the tasks screen, every
// project's task list and the board's moves, so an order or level filter
// chosen in one list applies to all. Only the sort order is kept, in the
// settings map under "tasks.sort" (so it follows the user to other devices);
// the level sets and the done switch start empty and off with the container.

#include "features/tasks/task_rules.h"
#include "platform/providers.h"

#include <QString>

#include <optional>

namespace features::tasks {

// The sort a stored name stands for: unknown or absent gives priority.
TaskSort storedTaskSort(const std::optional<QString>& name);

class TaskFilterNotifier final : public platform::Notifier<TaskFilter> {
 public:
  // The stored sort; later changes of the setting (another device, the
  // server's copy arriving) replace the sort and keep the rest.
  TaskFilter build(platform::Ref& ref) override;
  // Replaces the filter; a changed sort is written to the settings.
  void update(TaskFilter filter);
};

// Kept for the container's life.
extern const platform::NotifierProvider<TaskFilterNotifier> taskFilterProvider;

}  // namespace features::tasks
