// The task operations: saving, archiving and restoring go through the
// engine's queue; deleting for good, the archive and the files attached to
// tasks need the server.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "models/json.h"
#include "models/task_tree.h"

#include <QDebug>

#include <algorithm>

namespace data {

// The queued writes hand back the engine's task rather than awaiting it: the
// arguments then live in the write's own frame, never as temporaries across a
// suspension.

QCoro::Task<void> ApiRepository::saveTask(models::Task task) {
  // Read before the save is queued, so that the closure below holds the row as it was before this
  // edit.
  const auto previous = engine_.tables().tasks.get(task.id);
  // The old row becomes JSON when the engine calls the closure, not here; a task the table does
  // not hold yet gives a default Json value instead.
  std::function<Json()> cached = [previous] { return previous ? previous->toJson() : Json(); };
  return engine_.save(QStringLiteral("tasks"), task.id, task.toJson(), std::move(cached));
}

// Returns a copy, so a caller may change the result without touching the row in the table; an
// unknown id gives nullopt.
std::optional<models::Task> ApiRepository::storedTask(const QString& taskId) const {
  const auto stored = engine_.tables().tasks.get(taskId);
  return stored ? std::optional<models::Task>(*stored) : std::nullopt;
}

// The server holds the task rules; what it refuses comes back from the send.
void ApiRepository::checkTaskSave(const models::Task&) const {}

// Archives rather than removes: the queued update carries the one field deleted_at, stamped by the
// engine's clock, and no other column, so it does not resend stale values of the rest of the task.
QCoro::Task<void> ApiRepository::deleteTask(QString taskId) {
  Json data = {{"deleted_at", models::tsToJson(engine_.clock().now())}};
  return engine_.mutate(QStringLiteral("tasks"), std::move(taskId), OpKind::Update,
                        std::move(data));
}

QCoro::Task<void> ApiRepository::restoreTask(QString taskId) {
  // An explicit null has to be in the update: an object without the key would say nothing about
  // deleted_at.
  Json data = {{"deleted_at", nullptr}};
  return engine_.mutate(QStringLiteral("tasks"), std::move(taskId), OpKind::Update,
                        std::move(data));
}

QCoro::Task<void> ApiRepository::deleteTaskForever(QString taskId) {
  return engine_.jobs().call("repository.delete_task_forever",
                             deleteTaskForeverJob(std::move(taskId)));
}

// The server goes first. If the request throws, nothing below it runs, and both the queued
// operations and the local rows stay as they were.
platform::Work<void> ApiRepository::deleteTaskForeverJob(QString taskId) {
  // Built in a statement of its own, so that the temporaries of the arguments are destroyed before
  // the coroutine suspends on the next line.
  QCoro::Task<Json> request = client_.del(QStringLiteral("/rows/tasks/") + pathSegment(taskId),
                                          {{QStringLiteral("forever"), QStringLiteral("1")}});
  co_await std::move(request);
  // The engine may have been disposed of while the request was under way, so this is tested before
  // its tables and queue are touched.
  if (engine_.disposed()) co_return;
  // Collected while the rows are still in the table; after applyDeletion the list could no longer
  // give the subtree.
  const QSet<QString> tree = models::subtreeIds(taskId, engine_.tables().tasks.currentList());
  // Nothing of the subtree may be sent after it is gone for good.
  engine_.dropQueued([&tree](const OutboxOp& op) {
    return op.table == QLatin1String("tasks") && tree.contains(op.rowId);
  });
  // The deletion is applied in full before the loop starts, so no table is published halfway
  // through it.
  for (TableCacheBase* table : engine_.applyDeletion(QStringLiteral("tasks"), taskId))
    table->publish();
}

QCoro::Task<Rows<models::Task>> ApiRepository::fetchDeletedTasks() {
  return engine_.jobs().call("repository.fetch_deleted_tasks", fetchDeletedTasksJob());
}

platform::Work<Rows<models::Task>> ApiRepository::fetchDeletedTasksJob() {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/tasks/archive"));
  const Json reply = co_await std::move(request);

  Rows<models::Task> server;
  // A reply of another shape counts as an empty server list, not as an error; the result then
  // holds local rows alone.
  if (reply.is_object() && reply.contains("tasks") && reply["tasks"].is_array()) {
    for (const Json& row : reply["tasks"]) {
      // Caught per row, so one unreadable task is logged and skipped while the rest of the archive
      // still loads.
      try {
        server.push_back(std::make_shared<const models::Task>(models::Task::fromJson(row)));
      } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("tasks: строка не разобрана: ") +
                                    QString::fromUtf8(error.what());
      }
    }
  }
  QSet<QString> serverIds;
  for (const auto& task : server) serverIds.insert(task->id);

  // The local table knows what was archived or restored here and not sent yet.
  Rows<models::Task> result;
  const auto rows = engine_.tables().tasks.currentList();
  // With A archived only here, B and C archived on the server and C already restored here, this
  // loop adds A, and the next one adds B and skips C.
  for (const auto& task : rows) {
    if (task->deletedAt && !serverIds.contains(task->id)) result.push_back(task);
  }
  for (const auto& task : server) {
    const auto local = engine_.tables().tasks.get(task->id);
    if (local && !local->deletedAt) continue;
    result.push_back(task);
  }
  // Newest deletion first. Equal times keep the order of insertion, local rows before server ones;
  // a missing time becomes an invalid QDateTime, which Qt orders before valid ones, so it ends up
  // last.
  std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return a->deletedAt.value_or(QDateTime()) > b->deletedAt.value_or(QDateTime());
  });
  co_return result;
}

QCoro::Task<void> ApiRepository::addTaskAttachment(QString taskId, QString fileName,
                                                   QByteArray bytes,
                                                   std::optional<QString> mimeType) {
  return engine_.jobs().call("repository.add_task_attachment",
                             addTaskAttachmentJob(std::move(taskId), std::move(fileName),
                                                  std::move(bytes), std::move(mimeType)));
}

platform::Work<void> ApiRepository::addTaskAttachmentJob(QString taskId, QString fileName,
                                                         QByteArray bytes,
                                                         std::optional<QString> mimeType) {
  // The task may itself still be waiting in the queue, and the upload path names its id, so queued
  // writes go out before the upload is requested.
  QCoro::Task<void> sending = engine_.sendQueued();
  co_await std::move(sending);
  QCoro::Task<QString> uploading = ops::uploadToSlot(
      client_, QStringLiteral("/tasks/") + pathSegment(taskId) + QStringLiteral("/attachments"),
      fileName, bytes, mimeType);
  // The uploaded bytes become an attachment only through the confirm request below, which hands
  // this token back; its reply supplies the row for the table.
  const QString token = co_await std::move(uploading);
  QCoro::Task<Json> confirming = client_.post(QStringLiteral("/task-attachments/confirm"),
                                              Json{{"upload_token", token.toStdString()}});
  const Json row = co_await std::move(confirming);
  if (engine_.disposed()) co_return;
  engine_.tables().taskAttachments.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::deleteTaskAttachment(models::TaskAttachment attachment) {
  return engine_.jobs().call("repository.delete_task_attachment",
                             deleteTaskAttachmentJob(std::move(attachment)));
}

// Same order as for tasks: the row leaves the local table only after the server has answered
// without an error.
platform::Work<void> ApiRepository::deleteTaskAttachmentJob(models::TaskAttachment attachment) {
  QCoro::Task<Json> request =
      client_.del(QStringLiteral("/task-attachments/") + pathSegment(attachment.id));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  engine_.tables().taskAttachments.remove(attachment.id);
  engine_.tables().taskAttachments.publish();
}

// Awaits the client directly instead of running as an engine job, and changes no table.
QCoro::Task<QUrl> ApiRepository::taskAttachmentUrl(models::TaskAttachment attachment) {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/task-attachments/") +
                                          pathSegment(attachment.id) + QStringLiteral("/url"));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

}  // namespace data
