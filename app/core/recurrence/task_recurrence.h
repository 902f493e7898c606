#pragma once
// Repeating tasks: the next due time after now, and the roll of a task that
// has just been completed to its next occurrence instead of staying done.

#include "models/task.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace core {

// The next due time (local: in the process-wide local zone) of a task with this rule, due at `due`,
// after `now`; an all-day task's next date is never today. Absent when the rule cannot be read or
// the series has no occurrence within five years.
std::optional<QDateTime> nextTaskDue(const std::optional<QString>& rrule, const QDateTime& due,
                                     bool allDay, const QDateTime& now);

// The task to save. A recurring task whose completion counts comes back
// undone, due at its next occurrence, its reminder at the same distance
// before, off the board column; any other task is returned unchanged.
// `previous` is the stored version (none for a new task); `now` defaults to
// the current time.
models::Task rollRecurringTask(const models::Task* previous, const models::Task& task,
                               const QString& userId,
                               const std::optional<QDateTime>& now = std::nullopt);

}  // namespace core
