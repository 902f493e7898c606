// Notes, calendars, events and outside accounts of the demo. Outside
// calendars need the service, so connecting one is refused with a message.

#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "l10n/l10n.h"

namespace data {

namespace {

// Shared refusal of the connect operations. Being noreturn, it tells the compiler that the
// co_return after each call is unreachable. That co_return must stay, since it is what makes the
// caller a coroutine and delivers the exception through the awaited task.
[[noreturn]] void needsService() {
  throw AppException(l10n::tr(
      "Подключение внешних календарей работает, когда приложение связано с сервером Daybern"));
}

}  // namespace

// ---- notes ----

QCoro::Task<void> MemoryRepository::saveNote(models::Note note) {
  // One reading of the clock serves both fields, so a new note has equal creation and update
  // times. The update time is overwritten on every save, whatever the caller put there, while an
  // existing creation time is kept.
  const QDateTime stamp = now();
  if (!note.createdAt) note.createdAt = stamp;
  note.updatedAt = stamp;
  notes_.put(std::move(note));
  co_return;
}

QCoro::Task<void> MemoryRepository::deleteNote(QString noteId) {
  // Attachment rows go before the note, so at no point does a row refer to a note that has already
  // left the table.
  noteAttachments_.removeWhere([&](const models::NoteAttachment& a) { return a.noteId == noteId; });
  notes_.removeWhere([&](const models::Note& n) { return n.id == noteId; });
  co_return;
}

// The new id links the row to its bytes in attachmentBytes_, the map shared with task and chat
// files. The caller gets the same row that was stored, including the id it needs for attachmentUrl
// or deleteAttachment.
QCoro::Task<models::NoteAttachment> MemoryRepository::addAttachment(
    QString noteId, QString fileName, QByteArray bytes, std::optional<QString> mimeType) {
  models::NoteAttachment a;
  a.id = newId();
  a.noteId = std::move(noteId);
  a.fileName = std::move(fileName);
  // The size must be read before the bytes are moved into the map below.
  a.sizeBytes = bytes.size();
  a.mimeType = std::move(mimeType);
  // Bytes are stored before the row is put, so a watcher that sees the row can already build a
  // working link.
  attachmentBytes_.insert(a.id, std::move(bytes));
  noteAttachments_.put(a);
  co_return a;
}

// Only the id of the given row is used, so an outdated copy of the row still deletes the right
// file. An id that is already gone changes nothing.
QCoro::Task<void> MemoryRepository::deleteAttachment(models::NoteAttachment attachment) {
  attachmentBytes_.remove(attachment.id);
  noteAttachments_.removeWhere(
      [&](const models::NoteAttachment& a) { return a.id == attachment.id; });
  co_return;
}

QCoro::Task<QUrl> MemoryRepository::attachmentUrl(models::NoteAttachment attachment) {
  co_return dataUrl(attachment.id, attachment.mimeType);
}

// ---- calendars and events ----

QCoro::Task<void> MemoryRepository::saveCalendar(models::CalendarInfo calendar) {
  calendars_.put(std::move(calendar));
  co_return;
}

QCoro::Task<void> MemoryRepository::deleteCalendar(QString calendarId) {
  // Events are removed first, so none is left pointing at a calendar that no longer exists.
  events_.removeWhere([&](const models::CalendarEvent& e) { return e.calendarId == calendarId; });
  calendars_.removeWhere([&](const models::CalendarInfo& c) { return c.id == calendarId; });
  co_return;
}

QCoro::Task<void> MemoryRepository::saveEvent(models::CalendarEvent event) {
  // Only a missing creation time is filled in, so editing an event keeps the original one.
  if (!event.createdAt) event.createdAt = now();
  events_.put(std::move(event));
  co_return;
}

QCoro::Task<void> MemoryRepository::deleteEvent(models::CalendarEvent event, bool /*soft*/) {
  // Nothing keeps deleted events here, so a soft deletion is final too.
  events_.removeWhere([&](const models::CalendarEvent& e) { return e.id == event.id; });
  co_return;
}

// ---- outside accounts ----

QCoro::Task<void> MemoryRepository::connectCalDav(models::CalendarProvider /*provider*/,
                                                  std::optional<QString> /*serverUrl*/,
                                                  QString /*username*/, QString /*password*/,
                                                  bool /*twoWay*/, int /*syncIntervalMinutes*/,
                                                  std::optional<QString> /*timeZone*/) {
  needsService();
  co_return;
}

QCoro::Task<void> MemoryRepository::connectIcs(QString /*name*/, int /*syncIntervalMinutes*/,
                                               std::optional<QString> /*timeZone*/,
                                               QString /*url*/) {
  needsService();
  co_return;
}

// Consistent with googleConnectUrl below, which refuses every call.
QCoro::Task<bool> MemoryRepository::googleOAuthAvailable() { co_return false; }

QCoro::Task<QUrl> MemoryRepository::googleConnectUrl(int /*syncIntervalMinutes*/,
                                                     std::optional<QString> /*timeZone*/,
                                                     bool /*twoWay*/) {
  needsService();
  co_return QUrl();
}

QCoro::Task<void> MemoryRepository::updateAccount(models::CalendarAccount account) {
  // The put is keyed by id, so an account that is not in the table yet would be added, not
  // rejected.
  accounts_.put(std::move(account));
  co_return;
}

QCoro::Task<void> MemoryRepository::updateAccountPassword(QString /*accountId*/,
                                                          QString /*password*/) {
  // No password is kept in memory, so there is nothing to change and the call simply succeeds.
  co_return;
}

QCoro::Task<void> MemoryRepository::deleteAccount(QString accountId) {
  accounts_.removeWhere([&](const models::CalendarAccount& a) { return a.id == accountId; });
  co_return;
}

QCoro::Task<void> MemoryRepository::syncNow(std::optional<QString> /*accountId*/) { co_return; }

}  // namespace data
