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

  virtual platform::Stream<Rows<models::Task>> watchTasks() = 0;  // local
  virtual QCoro::Task<void> saveTask(models::Task task) = 0;      // queued
  // queued: moves the task to the archive (sets its deletion time)
  virtual QCoro::Task<void> deleteTask(QString taskId) = 0;
  virtual QCoro::Task<void> restoreTask(QString taskId) = 0;                          // queued
  virtual QCoro::Task<void> deleteTaskForever(QString taskId) = 0;                    // online
  virtual QCoro::Task<Rows<models::Task>> fetchDeletedTasks() = 0;                    // online
  virtual platform::Stream<Rows<models::TaskAttachment>> watchTaskAttachments() = 0;  // local
  virtual QCoro::Task<void> addTaskAttachment(QString taskId, QString fileName, QByteArray bytes,
                                              std::optional<QString> mimeType) = 0;       // online
  virtual QCoro::Task<void> deleteTaskAttachment(models::TaskAttachment attachment) = 0;  // online
  // online: a short-lived download address
  virtual QCoro::Task<QUrl> taskAttachmentUrl(models::TaskAttachment attachment) = 0;
};

}  // namespace data
