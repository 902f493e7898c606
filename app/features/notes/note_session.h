#pragma once
// What the note editor does with the note apart from its widgets: the note
// as opened and as this editor last stored it, whether the form changed it,
// saving the form's values over the note as the table holds it then (another
// device's changes to other fields kept), uploading attachments within the
// service's limit, opening and deleting them, and deleting the note. Each
// operation answers with what the page should tell the user; none shows
// anything itself. A session that goes away while an operation waits ends
// it quietly.

#include "data/edit_session.h"
#include "models/note.h"
#include "platform/async.h"
#include "platform/file_dialogs.h"
#include "platform/jobs.h"
#include "platform/providers.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace features::notes {

class NoteSession final : public QObject {
  Q_OBJECT

 public:
  NoteSession(platform::ProviderContainer& container, models::Note note, QObject* parent = nullptr);

  const models::Note& opened() const { return edit_.opened(); }
  // The working note: what the page changes outside its title and body
  // (pin, icon, project) is made here.
  models::Note& note() { return note_; }
  const models::Note& note() const { return note_; }
  // Stored before or by this session.
  bool exists() const { return note_.createdAt.has_value() || saved_; }
  bool saved() const { return saved_; }
  bool uploading() const { return uploading_; }

  // The body as the field held it right after loading the opened note: a
  // field left alone stores the body exactly as it came.
  void setLoadedBody(QString body) { loadedBody_ = std::move(body); }
  // The working note with the fields' title (trimmed) and body.
  models::Note current(const QString& title, const QString& body) const;
  bool dirty(const QString& title, const QString& body) const;

  struct SaveResult {
    bool ok = true;
    std::optional<QString> error;
    // The fields another device changed that this save stored over.
    std::vector<std::string> overridden;
  };
  // Stores next, sending only what differs from the note as last stored. A
  // new note with neither title nor body is not stored (and that is no failure).
  QCoro::Task<SaveResult> save(models::Note next);

  // Removes the files above the service's limit without reading them and
  // answers with one message for each.
  static QStringList dropOversized(std::vector<platform::PickedFile>& files);
  struct UploadResult {
    QList<models::NoteAttachment> stored;
    QStringList errors;
  };
  // Uploads the files to the stored note one after another.
  QCoro::Task<UploadResult> upload(std::vector<platform::PickedFile> files);
  // Opens the attachment outside the program; answers with what failed.
  QCoro::Task<std::optional<QString>> open(models::NoteAttachment attachment);
  QCoro::Task<std::optional<QString>> deleteAttachment(models::NoteAttachment attachment);
  // Deletes the stored note (nothing to do for one never stored).
  QCoro::Task<std::optional<QString>> remove();

 signals:
  // Stored, or uploading started or ended.
  void changed();

 private:
  // The bodies of save, upload and open: jobs of the session.
  platform::Work<SaveResult> saveJob(models::Note next);
  platform::Work<UploadResult> uploadJob(std::vector<platform::PickedFile> files);
  platform::Work<std::optional<QString>> openJob(models::NoteAttachment attachment);

  platform::ProviderContainer& container_;
  // The note as opened; the form's changes are told from it, then from the
  // note as this session last stored it.
  data::EditSession<models::Note> edit_;
  models::Note note_;
  QString loadedBody_;
  bool saved_ = false;
  bool uploading_ = false;
  platform::Jobs jobs_{this};
};

}  // namespace features::notes
