/*
 * Turns the completion of a repeating task into its next due date. The roll first decides whether
 * this save is a completion that counts, then asks the rule for the next date and moves the task
 * there; when either step gives nothing, the task is returned as it came.
 */
#include "core/recurrence/task_recurrence.h"

#include "core/local_zone.h"
#include "core/recurrence/rrule.h"

namespace core {

std::optional<QDateTime> nextTaskDue(const std::optional<QString>& rrule, const QDateTime& due,
                                     bool allDay, const QDateTime& now) {
  const auto rule = RRule::tryParse(rrule);
  if (!rule || !due.isValid() || !now.isValid()) return std::nullopt;
  const auto zone = LocalZone::current();
  // A local start keeps the wall-clock hour across daylight-saving changes; a UTC one would shift
  // it.
  const QDateTime start = zone->toLocal(due);
  qint64 reference = LocalZone::toMs(now);
  // The search starts one second later, so tomorrow's 00:00 still qualifies.
  if (allDay) reference = zone->toMs(zone->dateOf(reference), QTime(23, 59, 59));
  // Finished early, a daily task due Friday moves to Saturday, not to Friday again.
  return rule->nextAfter(start, zone->fromMs(std::max(reference, start.toMSecsSinceEpoch())));
}

models::Task rollRecurringTask(const models::Task* previous, const models::Task& task,
                               const QString& userId, const std::optional<QDateTime>& now) {
  if (!task.isRecurring() || !task.isDone || task.deletedAt) return task;
  // Done but unconfirmed has not rolled yet, so the confirming save still may.
  const bool previousAwaitsConfirmation =
      previous && previous->isDone && previous->requiresConfirmation && !previous->isConfirmed;
  if (previous && previous->isDone && !previousAwaitsConfirmation) return task;
  const bool previousNotDone = !previous || !previous->isDone;
  const bool counts =
      !task.requiresConfirmation || task.isConfirmed || (task.ownerId == userId && previousNotDone);
  if (!counts) return task;

  const auto next = nextTaskDue(task.rrule, *task.dueAt, task.dueAllDay,
                                now.value_or(QDateTime::currentDateTimeUtc()));
  if (!next) return task;

  std::optional<QDateTime> remindAt;
  // Due 10:00 with a 9:30 reminder keeps 30 minutes.
  if (task.remindAt) remindAt = next->addMSecs(-task.remindAt->msecsTo(*task.dueAt)).toUTC();
  models::Task::Patch patch;
  patch.isDone = false;
  patch.isConfirmed = false;
  patch.doneAt = models::nullValue<QDateTime>();
  patch.dueAt = models::valueOf(next->toUTC());
  patch.remindAt = models::Value<std::optional<QDateTime>>{remindAt};
  patch.boardColumn = models::nullValue<QString>();
  return task.copyWith(patch);
}

}  // namespace core
