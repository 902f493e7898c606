#include "features/tasks/task_editor.h"

#include "platform/clock.h"
#include "state/root_providers.h"
#include "state/session_providers.h"

#include <QUuid>

namespace features::tasks {

models::Task newTask(platform::ProviderContainer& container, std::optional<QString> projectId,
                     std::optional<QString> parentId, QString title) {
  models::Task task;
  task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  task.ownerId = container.read(state::repositoryProvider)->userId();
  task.projectId = std::move(projectId);
  task.parentId = std::move(parentId);
  task.title = std::move(title);
  task.position =
      static_cast<double>(container.read(state::clockProvider)->now().toMSecsSinceEpoch()) / 1000.0;
  return task;
}

QCoro::Task<void> openTaskEditor(QWidget* context, platform::ProviderContainer& container,
                                 models::Task task, bool edit) {
  // The sheet itself comes with the task editor; until then nothing opens.
  (void)context;
  (void)container;
  (void)task;
  (void)edit;
  co_return;
}

}  // namespace features::tasks
