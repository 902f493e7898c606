#pragma once
// The one way into the task sheet: every place that shows or creates a task
// opens it here, creating places first make an unsaved task with newTask.

#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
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

// What the sheet's switch to an event needs of the event sheet: a new unsaved
// event starting at start (local), and the sheet opened on an event until it
// closes. The calendar, which sits above tasks, defines it beside its event
// sheet (features/calendar/editor/event_editor.cpp).
struct EventSheet {
  std::function<models::CalendarEvent(platform::ProviderContainer& container, QDateTime start)>
      newEvent;
  std::function<QCoro::Task<void>(QWidget* context, platform::ProviderContainer& container,
                                  models::CalendarEvent event)>
      open;
};
extern const platform::Provider<EventSheet> eventSheetProvider;

}  // namespace features::tasks
