#pragma once
// The tasks facet as every screen takes it (tasksRepositoryProvider): the
// user's repository, with the one roll of a repeating task. A completion
// that counts is stored as the task's next occurrence (not done, due anew),
// whichever screen completes it; the repository's own refusals are asked
// first, so a refused completion never rolls. The repositories store what
// they are given.

#include "data/tasks_repository.h"
#include "platform/clock.h"

#include <memory>

namespace state {

class RollingTasks final : public data::TasksRepository {
 public:
  RollingTasks(std::shared_ptr<data::TasksRepository> repository,
               std::shared_ptr<platform::Clock> clock);

  // The repository below the roll.
  const std::shared_ptr<data::TasksRepository>& repository() const { return repository_; }

  QString userId() const override { return repository_->userId(); }
  platform::Stream<data::TableRows<models::Task>> watchTasks() override;
  QCoro::Task<void> saveTask(models::Task task) override;
  std::optional<models::Task> storedTask(const QString& taskId) const override;
  void checkTaskSave(const models::Task& task) const override;
  QCoro::Task<void> deleteTask(QString taskId) override;
  QCoro::Task<void> restoreTask(QString taskId) override;
  QCoro::Task<void> deleteTaskForever(QString taskId) override;
  QCoro::Task<data::Rows<models::Task>> fetchDeletedTasks() override;
  platform::Stream<data::TableRows<models::TaskAttachment>> watchTaskAttachments() override;
  QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                      std::optional<QString> mimeType) override;
  QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) override;
  QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) override;

 private:
  std::shared_ptr<data::TasksRepository> repository_;
  std::shared_ptr<platform::Clock> clock_;
};

}  // namespace state
