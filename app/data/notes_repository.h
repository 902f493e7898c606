#pragma once
// The signed-in user's notes and the files attached to them.
//
// Modes and failures as in data/repository_contract.h; AppRepository is the
// sum of every facet.

#include "data/repository_contract.h"
#include "models/note.h"
#include "platform/stream.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace data {

class NotesRepository {
 public:
  virtual ~NotesRepository() = default;

  // local: the id of the user the repository belongs to (the same for every
  // facet of one repository)
  virtual QString userId() const = 0;
  // local: the note of that id as the table holds it at this moment, if any
  virtual std::optional<models::Note> storedNote(const QString& noteId) const = 0;

  virtual platform::Stream<TableRows<models::Note>> watchNotes() = 0;                  // local
  virtual QCoro::Task<void> saveNote(models::Note note) = 0;                           // queued
  virtual QCoro::Task<void> deleteNote(QString noteId) = 0;                            // queued
  virtual platform::Stream<TableRows<models::NoteAttachment>> watchAttachments() = 0;  // local
  virtual QCoro::Task<models::NoteAttachment> addAttachment(
      QString noteId, QString fileName, QByteArray bytes,
      std::optional<QString> mimeType) = 0;                                           // online
  virtual QCoro::Task<void> deleteAttachment(models::NoteAttachment attachment) = 0;  // online
  virtual QCoro::Task<QUrl> attachmentUrl(models::NoteAttachment attachment) = 0;     // online
};

}  // namespace data
