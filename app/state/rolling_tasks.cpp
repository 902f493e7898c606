/*
 * Wraps a tasks repository so that saving a task first passes through the recurrence roll, while
 * the other calls go straight to the repository. A save runs in a fixed order: check the task as
 * given, look up its stored form, work out what to store, then save that and wait for the result.
 */
#include "state/rolling_tasks.h"

#include "core/recurrence/task_recurrence.h"

#include <utility>

namespace state {

namespace {

// The frame holds the repository and the clock: the facet may go while the
// save is under way.
QCoro::Task<void> rollAndSave(std::shared_ptr<data::TasksRepository> repository,
                              std::shared_ptr<platform::Clock> clock, models::Task task) {
  // The check sees the task as the caller gave it. After the roll a completion may no longer look
  // like one, so a refusal that depends on it has to come first.
  repository->checkTaskSave(task);
  const std::optional<models::Task> previous = repository->storedTask(task.id);
  // A task not yet stored passes null as its previous form. The pointer refers to the local
  // optional, which stays in this frame.
  models::Task toSave = core::rollRecurringTask(previous ? &*previous : nullptr, task,
                                                repository->userId(), clock->now().toLocalTime());
  QCoro::Task<void> saving = repository->saveTask(std::move(toSave));
  // The caller's task finishes only when the repository's save does, and an exception from the
  // save or from the steps above reaches whoever awaits it.
  co_await std::move(saving);
}

}  // namespace

RollingTasks::RollingTasks(std::shared_ptr<data::TasksRepository> repository,
                           std::shared_ptr<platform::Clock> clock)
    : repository_(std::move(repository)), clock_(std::move(clock)) {}

platform::Stream<data::TableRows<models::Task>> RollingTasks::watchTasks() {
  return repository_->watchTasks();
}

QCoro::Task<void> RollingTasks::saveTask(models::Task task) {
  return rollAndSave(repository_, clock_, std::move(task));
}

std::optional<models::Task> RollingTasks::storedTask(const QString& taskId) const {
  return repository_->storedTask(taskId);
}

// Runs the same check that saveTask starts with, so a caller can ask for a refusal without saving
// anything.
void RollingTasks::checkTaskSave(const models::Task& task) const {
  repository_->checkTaskSave(task);
}

// This and the remaining calls return the repository's own task or stream and add no step, so
// their results and failures are the repository's.
QCoro::Task<void> RollingTasks::deleteTask(QString taskId) {
  return repository_->deleteTask(std::move(taskId));
}

QCoro::Task<void> RollingTasks::restoreTask(QString taskId) {
  return repository_->restoreTask(std::move(taskId));
}

QCoro::Task<void> RollingTasks::deleteTaskForever(QString taskId) {
  return repository_->deleteTaskForever(std::move(taskId));
}

QCoro::Task<data::Rows<models::Task>> RollingTasks::fetchDeletedTasks() {
  return repository_->fetchDeletedTasks();
}

platform::Stream<data::TableRows<models::TaskAttachment>> RollingTasks::watchTaskAttachments() {
  return repository_->watchTaskAttachments();
}

QCoro::Task<void> RollingTasks::addTaskAttachment(QString taskId, QString fileName,
                                                  QByteArray bytes,
                                                  std::optional<QString> mimeType) {
  return repository_->addTaskAttachment(std::move(taskId), std::move(fileName), std::move(bytes),
                                        std::move(mimeType));
}

QCoro::Task<void> RollingTasks::deleteTaskAttachment(models::TaskAttachment attachment) {
  return repository_->deleteTaskAttachment(std::move(attachment));
}

QCoro::Task<QUrl> RollingTasks::taskAttachmentUrl(models::TaskAttachment attachment) {
  return repository_->taskAttachmentUrl(std::move(attachment));
}

}  // namespace state
