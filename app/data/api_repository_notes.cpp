// The files attached to notes; the notes themselves go through the outbox
// (api_repository_writes.cpp).

#include "data/api_repository.h"
#include "data/api_repository_ops.h"
#include "l10n/l10n.h"

namespace data {

QCoro::Task<models::NoteAttachment> ApiRepository::addAttachment(QString noteId, QString fileName,
                                                                 QByteArray bytes,
                                                                 std::optional<QString> mimeType) {
  auto alive = lifetime_.watch();
  QCoro::Task<void> sending = sendQueued();
  co_await std::move(sending);
  if (!alive) co_return models::NoteAttachment{};
  QCoro::Task<QString> uploading = ops::uploadToSlot(
      client_, QStringLiteral("/notes/") + pathSegment(noteId) + QStringLiteral("/attachments"),
      fileName, bytes, mimeType);
  const QString token = co_await std::move(uploading);
  if (!alive) co_return models::NoteAttachment{};
  QCoro::Task<Json> confirming = client_.post(QStringLiteral("/attachments/confirm"),
                                              Json{{"upload_token", token.toStdString()}});
  const Json row = co_await std::move(confirming);
  models::NoteAttachment attachment;
  try {
    attachment = models::NoteAttachment::fromJson(row);
  } catch (const std::exception&) {
    // The editor needs the id to refer to the file; without it the add failed.
    throw AppException(l10n::tr("Не удалось загрузить данные"));
  }
  if (alive && !disposed_) tables_.attachments.putJson(ops::rowsOf(row));
  co_return attachment;
}

QCoro::Task<void> ApiRepository::deleteAttachment(models::NoteAttachment attachment) {
  auto alive = lifetime_.watch();
  QCoro::Task<Json> request =
      client_.del(QStringLiteral("/attachments/") + pathSegment(attachment.id));
  co_await std::move(request);
  if (!alive || disposed_) co_return;
  // The note's text keeps its reference; the note view shows a missing file.
  tables_.attachments.remove(attachment.id);
  tables_.attachments.publish();
}

QCoro::Task<QUrl> ApiRepository::attachmentUrl(models::NoteAttachment attachment) {
  QCoro::Task<Json> request = client_.get(QStringLiteral("/attachments/") +
                                          pathSegment(attachment.id) + QStringLiteral("/url"));
  const Json reply = co_await std::move(request);
  co_return ops::addressOf(client_, reply);
}

}  // namespace data
