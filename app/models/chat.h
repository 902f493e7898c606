#pragma once
// Project chat: messages and their attached files (read only; sending goes
// through the repository), the file picked for an upload, and the @mention
// expressions.

#include "models/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace models {

enum class ChatMessageKind {
  text,          // an ordinary message
  taskAssigned,  // a notice that the task `taskId` was assigned
};

struct ChatMessage {
  QString id;
  QString projectId;
  QString authorId;
  QString body;
  QStringList mentions;  // user ids of the members mentioned in the body
  QDateTime createdAt;
  std::optional<QDateTime> editedAt;
  std::optional<QDateTime> deletedAt;  // a deleted message has no body and no mentions
  bool pending = false;                // the local copy of a message still being sent
  ChatMessageKind kind = ChatMessageKind::text;
  std::optional<QString> taskId;

  // A row without created_at is taken as written at `now` (local time).
  static ChatMessage fromJson(const Json& j, const QDateTime& now = QDateTime::currentDateTime());
  // The same reading of a row of a parsed document.
  static ChatMessage fromRow(const Row& j, const QDateTime& now = QDateTime::currentDateTime());
  // Replaces body and mentions; the stamps only when given. Never pending.
  ChatMessage copyWith(QString newBody, QStringList newMentions,
                       std::optional<QDateTime> newEditedAt = std::nullopt,
                       std::optional<QDateTime> newDeletedAt = std::nullopt) const;
};

// A file stored with a chat message (read only). Attachments compare by id.
struct ChatAttachment {
  QString id;
  QString messageId;
  QString projectId;
  QString fileName;
  int64_t sizeBytes = 0;
  std::optional<QString> mimeType;

  static ChatAttachment fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static ChatAttachment fromRow(const Row& j);
  friend bool operator==(const ChatAttachment& a, const ChatAttachment& b) { return a.id == b.id; }
};

// A file picked on the device, held in memory until it is uploaded.
struct OutgoingFile {
  QString fileName;
  QByteArray bytes;
  std::optional<QString> mimeType;  // guessed from the name; none when unknown

  static OutgoingFile fromPicked(QString fileName, QByteArray bytes);
};

// "@nick" not preceded by a letter, digit or underscore; group 1 is the
// nickname (3 to 32 of A-Z, a-z, 0-9, _; a longer run gives its first 32).
const QRegularExpression& mentionPattern();

// The nickname being typed right before `offset` (possibly empty just after
// "@"), or nothing; an offset outside 0..size gives nothing.
std::optional<QString> mentionQueryBefore(const QString& text, qsizetype offset);

}  // namespace models
