// The note operations: the notes themselves go through the engine's queue,
// the files attached to them need the server.

#include "data/api_repository.h"
#include "data/api_repository_ops.h"

namespace data {

// The queued writes hand back the engine's task rather than awaiting it: the
// arguments then live in the write's own frame, never as temporaries across a
// suspension.

QCoro::Task<void> ApiRepository::saveNote(models::Note note) {
  const auto previous = engine_.tables().notes.get(note.id);
  std::function<Json()> cached = [previous] { return previous ? previous->toJson() : Json(); };
  return engine_.save(QStringLiteral("notes"), note.id, note.toJson(), std::move(cached));
}

QCoro::Task<void> ApiRepository::deleteNote(QString noteId) {
  return engine_.mutate(QStringLiteral("notes"), std::move(noteId), OpKind::Delete, Json::object());
}

QCoro::Task<models::NoteAttachment> ApiRepository::addAttachment(QString noteId, QString fileName,
                                                                 QByteArray bytes,
                                                                 std::optional<QString> mimeType) {
  return engine_.jobs().call("repository.add_attachment",
                             addAttachmentJob(std::move(noteId), std::move(fileName),
                                              std::move(bytes), std::move(mimeType)));
}

platform::Work<models::NoteAttachment> ApiRepository::addAttachmentJob(
    QString noteId, QString fileName, QByteArray bytes, std::optional<QString> mimeType) {
  QCoro::Task<void> sending = engine_.sendQueued();
  co_await std::move(sending);
  QCoro::Task<QString> uploading = ops::uploadToSlot(
      client_, QStringLiteral("/notes/") + pathSegment(noteId) + QStringLiteral("/attachments"),
      fileName, bytes, mimeType);
  const QString token = co_await std::move(uploading);
  QCoro::Task<Json> confirming = client_.post(QStringLiteral("/attachments/confirm"),
                                              Json{{"upload_token", token.toStdString()}});
  const Json row = co_await std::move(confirming);
  models::NoteAttachment attachment;
  try {
    attachment = models::NoteAttachment::fromJson(row);
  } catch (const std::exception&) {
    // The editor needs the id to refer to the file; without it the add failed.
    throw AppException(ErrorKind::UnreadableRecord);
  }
  if (!engine_.disposed()) engine_.tables().attachments.putJson(ops::rowsOf(row));
  co_return attachment;
}

QCoro::Task<void> ApiRepository::deleteAttachment(models::NoteAttachment attachment) {
  return engine_.jobs().call("repository.delete_attachment",
                             deleteAttachmentJob(std::move(attachment)));
}

platform::Work<void> ApiRepository::deleteAttachmentJob(models::NoteAttachment attachment) {
  QCoro::Task<Json> request =
      client_.del(QStringLiteral("/attachments/") + pathSegment(attachment.id));
  co_await std::move(request);
  if (engine_.disposed()) co_return;
  // The note's text keeps its reference; the note view shows a missing file.
  engine_.tables().attachments.remove(attachment.id);
  engine_.tables().attachments.publish();
}

QCoro::Task<QUrl> ApiRepository::attachmentUrl(models::NoteAttachment attachment) {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/attachments/") +
                                          pathSegment(attachment.id) + QStringLiteral("/url"));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

}  // namespace data
