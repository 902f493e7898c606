#pragma once
// Completing and deleting a task with the offer to take it back: the change
// runs through the action runner, then the window's floating message offers
// "Отменить" until it is used, closed or replaced. The message host is taken
// before anything is awaited, so the message still shows when the calling
// view is gone by the time the change ends (a tile that moves away once its
// task is done). The message closes when the signed-in user's repository
// changes (sign-out, another user): the old one may no longer be used; and,
// looked at every second, once its task is no longer as the change left it:
// back (restored or reopened, here or on another device), gone for good, or
// changed elsewhere.

#include "data/tasks_repository.h"
#include "models/task.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class Clock;
}

namespace features::tasks {

// The message of a completion: "Задача выполнена. Следующий срок: {date}"
// when the save rolled the task on to its next occurrence (`saved`, what the
// repository holds after the save, is open and due), else "Задача выполнена".
QString doneText(const std::optional<models::Task>& saved, const platform::Clock& clock);

// Saves after; true when that succeeded (a failure is shown by the action
// runner). When before was open and after is done, the undo message follows;
// its action saves before as not done.
QCoro::Task<bool> saveTaskWithUndo(QWidget* context,
                                   std::shared_ptr<data::TasksRepository> repository,
                                   models::Task before, models::Task after);

// Moves the task to the archive; true when that succeeded. The undo message
// restores it.
QCoro::Task<bool> deleteTaskWithUndo(QWidget* context,
                                     std::shared_ptr<data::TasksRepository> repository, QString id);

}  // namespace features::tasks
