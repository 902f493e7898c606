// The project chat: a message shows at once as a pending copy while its
// files and the message itself go to the server; edits, deletions and older
// pages change the table only after the server has answered.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "models/json.h"

#include <QUuid>

namespace data {

namespace {

// The common base for sending, uploading and paging; sendChatMessageJob adds "/uploads" to it for
// the file slots.
QString chatPath(const QString& projectId) {
  return QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/chat");
}

// A reply that isn't an object, a missing key and a value that isn't an array all become an empty
// array, so callers can pass the result straight to putJson.
Json listOf(const Json& reply, const char* key) {
  if (reply.is_object()) {
    auto found = reply.find(key);
    if (found != reply.end() && found->is_array()) return *found;
  }
  return Json::array();
}

}  // namespace

QCoro::Task<void> ApiRepository::sendChatMessage(QString projectId, QString text,
                                                 std::vector<models::OutgoingFile> files) {
  return engine_.jobs().call(
      "repository.send_chat_message",
      sendChatMessageJob(std::move(projectId), std::move(text), std::move(files)));
}

platform::Work<void> ApiRepository::sendChatMessageJob(QString projectId, QString text,
                                                       std::vector<models::OutgoingFile> files) {
  models::ChatMessage pending;
  // The id is made here and also sent in the body, so the server can store the message under the
  // id the table already uses and its row can take the place of the pending copy.
  pending.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  pending.projectId = projectId;
  pending.authorId = engine_.userId();
  pending.body = models::trimText(text);
  pending.createdAt = engine_.clock().now().toLocalTime();
  pending.pending = true;
  // Done before the first await, so the message is in the list while the files are still
  // uploading.
  engine_.tables().chatMessages.putAll({pending});

  Json reply;
  try {
    Json tokens = Json::array();
    // Files go up one after another, which keeps the tokens in the order of the files. If the
    // second of three fails, the third is never started and the message is not posted.
    for (const models::OutgoingFile& file : files) {
      QCoro::Task<QString> uploading =
          ops::uploadToSlot(client_, chatPath(projectId) + QStringLiteral("/uploads"),
                            file.fileName, file.bytes, file.mimeType);
      const QString token = co_await std::move(uploading);
      tokens.push_back(token.toStdString());
    }
    Json body = Json::object();
    // Id and text come from the pending copy, so the server receives the same trimmed text that
    // the list already shows.
    body["id"] = pending.id.toStdString();
    body["body"] = pending.body.toStdString();
    body["uploads"] = std::move(tokens);
    QCoro::Task<Json> sending = client_.post(chatPath(projectId), std::move(body));
    reply = co_await std::move(sending);
  } catch (...) {
    // A failed send leaves no trace: the chat view puts the text back.
    if (!engine_.disposed()) {
      engine_.tables().chatMessages.remove(pending.id);
      engine_.tables().chatMessages.publish();
    }
    // Stands outside the disposed check, so the caller learns of the failure even when the tables
    // can no longer be cleaned up.
    throw;
  }
  if (engine_.disposed()) co_return;
  if (reply.is_object() && reply.contains("message") && reply["message"].is_object()) {
    engine_.tables().chatMessages.putJson(ops::rowsOf(reply["message"]));
  } else {
    // Without the stored message the pending copy would stay forever; the
    // next pull brings the message.
    engine_.tables().chatMessages.remove(pending.id);
    engine_.tables().chatMessages.publish();
  }
  // Runs for both branches above; a reply without attachments adds an empty list.
  engine_.tables().chatAttachments.putJson(listOf(reply, "attachments"));
}

QCoro::Task<void> ApiRepository::editChatMessage(QString messageId, QString text) {
  return engine_.jobs().call("repository.edit_chat_message",
                             editChatMessageJob(std::move(messageId), std::move(text)));
}

platform::Work<void> ApiRepository::editChatMessageJob(QString messageId, QString text) {
  QCoro::Task<Json> request = client_.patch(QStringLiteral("/chat/") + pathSegment(messageId),
                                            Json{{"body", models::trimText(text).toStdString()}});
  const Json row = co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The list keeps the old text until this point. The server's row replaces it, and a failed
  // request has already left the job at the await.
  engine_.tables().chatMessages.putJson(ops::rowsOf(row));
}

QCoro::Task<void> ApiRepository::deleteChatMessage(QString messageId) {
  return engine_.jobs().call("repository.delete_chat_message",
                             deleteChatMessageJob(std::move(messageId)));
}

platform::Work<void> ApiRepository::deleteChatMessageJob(QString messageId) {
  QCoro::Task<Json> request = client_.del(QStringLiteral("/chat/") + pathSegment(messageId));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The message stays in the list as a deleted one.
  const QDateTime now = engine_.clock().now();
  // The raw row is preferred because changing its JSON keeps the fields the model doesn't know.
  // The other branch works from the model when there is no raw row, and a message absent from the
  // table is simply passed over.
  if (std::optional<Json> raw = engine_.tables().chatMessages.rawRow(messageId)) {
    Json row = std::move(*raw);
    row["body"] = "";
    row["mentions"] = Json::array();
    row["deleted_at"] = models::tsToJson(now);
    engine_.tables().chatMessages.putJson(ops::rowsOf(row));
  } else if (const auto message = engine_.tables().chatMessages.get(messageId)) {
    // Keeps the time of the last edit but empties the text and sets the same deletion time as the
    // branch above.
    engine_.tables().chatMessages.putAll(
        {message->copyWith(QString(), {}, message->editedAt, now)});
  }
  // The message row survives as a deleted one, so its attachments have to be dropped separately.
  engine_.tables().chatAttachments.removeWhere(
      [&messageId](const models::ChatAttachment& a) { return a.messageId == messageId; });
}

QCoro::Task<bool> ApiRepository::loadOlderChatMessages(QString projectId) {
  return engine_.jobs().call("repository.load_older_chat_messages",
                             loadOlderChatMessagesJob(std::move(projectId)));
}

platform::Work<bool> ApiRepository::loadOlderChatMessagesJob(QString projectId) {
  // Pending copies carry the device's time, not the server's: never a bound.
  std::optional<QDateTime> oldest;
  const auto rows = engine_.tables().chatMessages.currentList();
  // Finds the earliest stored message of this project. With messages at 10:00 and 09:30 and a
  // pending one at 09:10, the bound is 09:30.
  for (const auto& message : rows) {
    if (message->projectId != projectId || message->pending) continue;
    if (!oldest || message->createdAt < *oldest) oldest = message->createdAt;
  }
  // With no stored message for the project there is no "before" entry, and the request carries
  // only the limit.
  Query query{{QStringLiteral("limit"), QStringLiteral("50")}};
  if (oldest)
    query.emplace_back(QStringLiteral("before"),
                       QString::fromStdString(models::tsToJson(*oldest).get<std::string>()));
  QCoro::Task<Json> request = client_.get(chatPath(projectId), std::move(query));
  const Json reply = co_await std::move(request);
  if (engine_.disposed()) co_return false;
  engine_.tables().chatMessages.putJson(listOf(reply, "messages"));
  engine_.tables().chatAttachments.putJson(listOf(reply, "attachments"));
  // True tells the caller that still older pages exist. A missing or non-boolean flag reads as
  // false, which ends the paging.
  co_return reply.is_object() && reply.value("has_more", Json(false)) == Json(true);
}

QCoro::Task<QUrl> ApiRepository::chatAttachmentUrl(models::ChatAttachment attachment) {
  // The address is requested anew on each call and isn't stored in a table.
  QCoro::Task<Json> request = client_.get(QStringLiteral("/chat-attachments/") +
                                          pathSegment(attachment.id) + QStringLiteral("/url"));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

}  // namespace data
