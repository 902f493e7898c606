#pragma once
// The one way into the task sheet: every place that shows or creates a task
// opens it here, creating places first make an unsaved task with newTask.

#include "models/task.h"
#include "platform/providers.h"

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace features::tasks {

// A new unsaved task of the signed-in user: a fresh id, the given project,
// parent and title, no creation time (so it counts as new), levels "no",
// and the current time in seconds as its position so that it sorts last.
models::Task newTask(platform::ProviderContainer& container,
                     std::optional<QString> projectId = std::nullopt,
                     std::optional<QString> parentId = std::nullopt, QString title = {});

// Shows the task sheet and returns when it is closed. An existing task
// opens in view mode unless edit is true; a new task always opens to edit.
QCoro::Task<void> openTaskEditor(QWidget* context, platform::ProviderContainer& container,
                                 models::Task task, bool edit = false);

}  // namespace features::tasks
