#pragma once
// The signed-in user's tasks, the archive and the tasks' attached files.
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "models/task.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class TasksRepository {
 public:
  virtual ~TasksRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;

  virtual platform::Stream<TableRows<models::Task>> watchTasks() = 0;  // local
  // queued: stores the task as given; a repeating task's completion is
  // rolled to its next occurrence above the repository (state::RollingTasks)
  virtual QCoro::Task<void> saveTask(models::Task task) = 0;
  // local: the stored version a save of this id compares against, if any
  virtual std::optional<models::Task> storedTask(const QString& taskId) const = 0;
  // local: throws the AppException that saveTask would refuse this task
  // with (the demo repository: a completion over open subtasks, a
  // confirmation by anyone but the author); the server repository leaves
  // its rules to the server. Asked before a completion is rolled, so a
  // refused one never rolls.
  virtual void checkTaskSave(const models::Task& task) const = 0;
  // queued: moves the task to the archive (sets its deletion time)
  virtual QCoro::Task<void> deleteTask(QString taskId) = 0;
  virtual QCoro::Task<void> restoreTask(QString taskId) = 0;                               // queued
  virtual QCoro::Task<void> deleteTaskForever(QString taskId) = 0;                         // online
  virtual QCoro::Task<Rows<models::Task>> fetchDeletedTasks() = 0;                         // online
  virtual platform::Stream<TableRows<models::TaskAttachment>> watchTaskAttachments() = 0;  // local
  virtual QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                              std::optional<QString> mimeType) = 0;       // online
  virtual QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) = 0;  // online
  // online: a short-lived download address
  virtual QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) = 0;
};

}  // namespace data
