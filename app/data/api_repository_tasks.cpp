// The task operations that need the server: deleting for good, the archive,
// and the files attached to tasks. Saving, archiving and restoring go
// through the outbox (api_repository_writes.cpp).

#include "data/api_repository.h"
#include "data/api_repository_ops.h"

#include <QDebug>

#include <algorithm>

namespace data {

namespace {

// The task and every task under it, as the table holds them now.
QSet<QString> taskTree(const TableCache<models::Task>& tasks, const QString& taskId) {
  QHash<QString, QStringList> children;
  const auto rows = tasks.currentList();
  for (const auto& task : *rows) {
    if (task->parentId) children[*task->parentId].append(task->id);
  }
  QSet<QString> tree{taskId};
  QStringList queue{taskId};
  while (!queue.isEmpty()) {
    for (const QString& child : children.value(queue.takeLast())) {
      if (!tree.contains(child)) {
        tree.insert(child);
        queue.append(child);
      }
    }
  }
  return tree;
}

}  // namespace

QCoro::Task<void> ApiRepository::sendQueued() {
  // A task or note made offline must exist on the server before a file is
  // announced for it; whether this works is found out by the announcement.
  auto alive = lifetime_.watch();
  Running running(this);
  try {
    QCoro::Task<bool> sending = drain();
    co_await std::move(sending);
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Очередь правок: ") + QString::fromUtf8(error.what());
  }
}

QCoro::Task<void> ApiRepository::deleteTaskForever(QString taskId) {
  auto alive = lifetime_.watch();
  QCoro::Task<Json> request = client_.del(QStringLiteral("/rows/tasks/") + pathSegment(taskId),
                                          {{QStringLiteral("forever"), QStringLiteral("1")}});
  co_await std::move(request);
  if (!alive || disposed_) co_return;
  const QSet<QString> tree = taskTree(tables_.tasks, taskId);
  // Nothing of the subtree may be sent after it is gone for good.
  outbox_->drop([&tree](const OutboxOp& op) {
    return op.table == QLatin1String("tasks") && tree.contains(op.rowId);
  });
  removeTaskTree(taskId);
  tables_.tasks.publish();
  tables_.taskAttachments.publish();
}

QCoro::Task<Rows<models::Task>> ApiRepository::fetchDeletedTasks() {
  auto alive = lifetime_.watch();
  QCoro::Task<Json> request = client_.get(QStringLiteral("/tasks/archive"));
  const Json reply = co_await std::move(request);
  if (!alive) co_return Rows<models::Task>{};

  Rows<models::Task> server;
  if (reply.is_object() && reply.contains("tasks") && reply["tasks"].is_array()) {
    for (const Json& row : reply["tasks"]) {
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
  const auto rows = tables_.tasks.currentList();
  for (const auto& task : *rows) {
    if (task->deletedAt && !serverIds.contains(task->id)) result.push_back(task);
  }
  for (const auto& task : server) {
    const auto local = tables_.tasks.get(task->id);
    if (local && !local->deletedAt) continue;
    result.push_back(task);
  }
  std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return a->deletedAt.value_or(QDateTime()) > b->deletedAt.value_or(QDateTime());
  });
  co_return result;
}

QCoro::Task<void> ApiRepository::addTaskAttachment(QString taskId, QString fileName,
                                                   QByteArray bytes,
                                                   std::optional<QString> mimeType) {
  auto alive = lifetime_.watch();
  QCoro::Task<void> sending = sendQueued();
  co_await std::move(sending);
  if (!alive) co_return;
  QCoro::Task<QString> uploading = ops::uploadToSlot(
      client_, QStringLiteral("/tasks/") + pathSegment(taskId) + QStringLiteral("/attachments"),
      fileName, bytes, mimeType);
  const QString token = co_await std::move(uploading);
  if (!alive) co_return;
  QCoro::Task<Json> confirming = client_.post(QStringLiteral("/task-attachments/confirm"),
                                              Json{{"upload_token", token.toStdString()}});
  const Json row = co_await std::move(confirming);
  if (!alive || disposed_) co_return;
  tables_.taskAttachments.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::deleteTaskAttachment(models::TaskAttachment attachment) {
  auto alive = lifetime_.watch();
  QCoro::Task<Json> request =
      client_.del(QStringLiteral("/task-attachments/") + pathSegment(attachment.id));
  co_await std::move(request);
  if (!alive || disposed_) co_return;
  tables_.taskAttachments.remove(attachment.id);
  tables_.taskAttachments.publish();
}

QCoro::Task<QUrl> ApiRepository::taskAttachmentUrl(models::TaskAttachment attachment) {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/task-attachments/") +
                                          pathSegment(attachment.id) + QStringLiteral("/url"));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

}  // namespace data
