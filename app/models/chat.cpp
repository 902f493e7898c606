/*
 * Turns chat rows into typed messages and attachments, prepares a picked file for upload and finds
 * @nicknames in text. One template per record does the reading, so a JSON object and a row of a
 * parsed document go through the same field rules. A missing or mistyped required field throws out
 * of the reader, so no partly filled record is returned.
 */
#include "models/chat.h"

#include "models/note.h"

namespace models {

namespace {

template <class J>
ChatMessage readMessage(const J& j, const QDateTime& now) {
  requireObject(j, "chat message");
  ChatMessage m;
  m.id = readRequiredText(j, "id");
  m.projectId = readRequiredText(j, "project_id");
  m.authorId = readRequiredText(j, "author_id");
  m.body = readTextOrEmpty(j, "body");
  m.mentions = readTextList(j, "mentions");
  // A stamp that was sent with a zone comes back in UTC, while the fallback is in local time;
  // compare them as instants, not by their wall time.
  m.createdAt = readTimestamp(j, "created_at").value_or(now.toLocalTime());
  m.editedAt = readTimestamp(j, "edited_at");
  m.deletedAt = readTimestamp(j, "deleted_at");
  // An absent, mistyped or unknown kind reads as an ordinary message instead of failing the row.
  m.kind =
      isTextAt(j, "kind", "task_assigned") ? ChatMessageKind::taskAssigned : ChatMessageKind::text;
  m.taskId = readOptionalText(j, "task_id");
  return m;
}

}  // namespace

ChatMessage ChatMessage::fromJson(const Json& j, const QDateTime& now) {
  return readMessage(j, now);
}

ChatMessage ChatMessage::fromRow(const Row& j, const QDateTime& now) { return readMessage(j, now); }

ChatMessage ChatMessage::copyWith(QString newBody, QStringList newMentions,
                                  std::optional<QDateTime> newEditedAt,
                                  std::optional<QDateTime> newDeletedAt) const {
  ChatMessage m = *this;
  m.body = std::move(newBody);
  m.mentions = std::move(newMentions);
  // An absent argument keeps the old stamp, so a copy cannot clear one.
  if (newEditedAt) m.editedAt = std::move(newEditedAt);
  if (newDeletedAt) m.deletedAt = std::move(newDeletedAt);
  m.pending = false;
  return m;
}

namespace {

template <class J>
ChatAttachment readChatAttachment(const J& j) {
  requireObject(j, "chat attachment");
  ChatAttachment a;
  a.id = readRequiredText(j, "id");
  a.messageId = readRequiredText(j, "message_id");
  a.projectId = readRequiredText(j, "project_id");
  a.fileName = readRequiredText(j, "file_name");
  a.sizeBytes = readInteger(j, "size_bytes", 0);
  a.mimeType = readOptionalText(j, "mime_type");
  return a;
}

}  // namespace

ChatAttachment ChatAttachment::fromJson(const Json& j) { return readChatAttachment(j); }

ChatAttachment ChatAttachment::fromRow(const Row& j) { return readChatAttachment(j); }

OutgoingFile OutgoingFile::fromPicked(QString fileName, QByteArray bytes) {
  // Must run before the moves below, while fileName still holds its text.
  auto mime = mimeForFileName(fileName);
  return OutgoingFile{std::move(fileName), std::move(bytes), std::move(mime)};
}

const QRegularExpression& mentionPattern() {
  static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])@([A-Za-z0-9_]{3,32})"));
  return re;
}

// With "hi @an" and offset 6 the result is "an"; "a@an" gives nothing, because a letter stands
// before the "@".
std::optional<QString> mentionQueryBefore(const QString& text, qsizetype offset) {
  // \z, not $: the query must end at the cursor, also when a line break precedes it.
  static const QRegularExpression re(QStringLiteral("(?:^|[^A-Za-z0-9_])@([A-Za-z0-9_]{0,32})\\z"));
  // left() returns the whole text for an offset outside its range, so such an offset has to be
  // refused here.
  if (offset < 0 || offset > text.size()) return std::nullopt;
  const QRegularExpressionMatch m = re.match(text.left(offset));
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

}  // namespace models
