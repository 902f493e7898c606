/*
 * Keeps an editor's note beside the stored one and runs its storing, uploading, opening and
 * deleting as coroutines. The page mutates the working note, builds the full record with current()
 * and hands it to save(), which merges it over the stored note and, on success, makes it the new
 * baseline. Uploads need a stored note, and files pass through dropOversized() first, since
 * uploading does not measure them. Repository errors come back as text in the results.
 */
#include "features/notes/note_session.h"

#include "core/local_zone.h"
#include "data/app_exception.h"
#include "l10n/l10n.h"
#include "models/file_limits.h"
#include "models/json.h"
#include "platform/url_opener.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/ui_helpers.h"

#include <QFile>

#include <functional>
#include <memory>

namespace features::notes {

using models::Note;
using models::NoteAttachment;

namespace {

// The failure's text, or nothing when the action completed.
QCoro::Task<std::optional<QString>> noteFailureOf(std::function<QCoro::Task<void>()> action) {
  try {
    co_await action();
  } catch (...) {
    co_return widgets::errorText(std::current_exception());
  }
  co_return std::nullopt;
}

// The parameters are taken by value because the coroutine outlives the call that starts it. The
// result goes out through the shared pointer, which stays empty if anything throws.
QCoro::Task<void> storeAttachment(std::shared_ptr<data::NotesRepository> repository, QString noteId,
                                  platform::PickedFile file,
                                  std::shared_ptr<std::optional<NoteAttachment>> out) {
  QByteArray bytes = file.bytes;
  // Bytes already in memory win over the path; a file with neither is sent as zero bytes.
  if (bytes.isEmpty() && !file.path.isEmpty()) {
    QFile source(file.path);
    if (!source.open(QIODevice::ReadOnly)) {
      throw data::AppException(l10n::tr("Не удалось прочитать файл {name}", {{"name", file.name}}));
    }
    bytes = source.readAll();
  }
  QCoro::Task<NoteAttachment> adding = repository->addAttachment(
      std::move(noteId), file.name, std::move(bytes), models::mimeForFileName(file.name));
  *out = co_await std::move(adding);
}

}  // namespace

// edit_ takes the note by move and is declared before note_ and loadedBody_, so both can copy from
// it. The container is held by reference and must outlive the session.
NoteSession::NoteSession(platform::ProviderContainer& container, Note note, QObject* parent)
    : QObject(parent),
      container_(container),
      edit_(
          std::move(note),
          [&container](const QString& id) {
            return container.read(state::notesRepositoryProvider)->storedNote(id);
          },
          [](Note stored) {
            stored.title = stored.title.trimmed();
            return stored;
          }),
      note_(edit_.opened()),
      loadedBody_(edit_.opened().body) {}

// If the opened body is "a\r\nb" and the field shows "a\nb", passing "a\nb" gives back "a\r\nb";
// an edited body is taken from the field as it is.
Note NoteSession::current(const QString& title, const QString& body) const {
  Note out = note_;
  out.title = models::trimText(title);
  // Untouched, the body is stored exactly as it came (line ends included).
  out.body = body == loadedBody_ ? opened().body : body;
  return out;
}

// The body is compared with what the field first held, because comparing it with the opened text
// would report converted line ends as an edit.
bool NoteSession::dirty(const QString& title, const QString& body) const {
  const Note now = current(title, body);
  const Note& opened = this->opened();
  return now.title != models::trimText(opened.title) || body != loadedBody_ ||
         now.isPinned != opened.isPinned || now.icon != opened.icon ||
         now.iconColor != opened.iconColor || now.projectId != opened.projectId;
}

QCoro::Task<NoteSession::SaveResult> NoteSession::save(Note next) {
  return jobs_.call("notes.save", saveJob(std::move(next)));
}

platform::Work<NoteSession::SaveResult> NoteSession::saveJob(Note next) {
  SaveResult result;
  // Leaves ok true with nothing stored, so exists() stays false. Once a save has set createdAt,
  // emptying the note is stored like any other change.
  if (!note_.createdAt && next.title.isEmpty() && models::trimText(next.body).isEmpty()) {
    co_return result;
  }
  std::shared_ptr<data::NotesRepository> repository =
      container_.read(state::notesRepositoryProvider);
  const data::EditSession<Note>::Merged merged = edit_.merge(next);
  const Note stored = merged.record;
  // The lambda holds its own repository pointer and record, so both last through the wait.
  QCoro::Task<std::optional<QString>> saving =
      noteFailureOf([repository, stored] { return repository->saveNote(stored); });
  result.error = co_await std::move(saving);
  result.ok = !result.error;
  // A failure leaves edit_, note_ and saved_ untouched, so the next save still sees the same
  // changes.
  if (!result.ok) co_return result;
  result.overridden = merged.overridden;
  // The form's own values: a field left alone stays left alone next time.
  edit_.rebase(next);
  saved_ = true;
  if (!next.createdAt)
    next.createdAt =
        core::LocalZone::current()->toLocal(container_.read(state::clockProvider)->now());
  note_ = next;
  emit changed();
  co_return result;
}

QStringList NoteSession::dropOversized(std::vector<platform::PickedFile>& files) {
  // The service takes no file above its limit: such a file is never read.
  QStringList messages;
  std::erase_if(files, [&](const platform::PickedFile& file) {
    // A file of exactly the limit stays.
    if (file.size <= models::kMaxFileBytes) return false;
    messages.append(l10n::tr("Файл больше {n} МБ",
                             {{"n", QString::number(models::kMaxFileBytes / (1024 * 1024))}}));
    return true;
  });
  return messages;
}

QCoro::Task<NoteSession::UploadResult> NoteSession::upload(
    std::vector<platform::PickedFile> files) {
  return jobs_.call("notes.upload", uploadJob(std::move(files)));
}

platform::Work<NoteSession::UploadResult> NoteSession::uploadJob(
    std::vector<platform::PickedFile> files) {
  UploadResult result;
  if (files.empty() || !exists()) co_return result;
  uploading_ = true;
  emit changed();
  std::shared_ptr<data::NotesRepository> repository =
      container_.read(state::notesRepositoryProvider);
  // A copy, so that every file goes to the same note even if note_ is replaced during a wait.
  const QString noteId = note_.id;
  for (const platform::PickedFile& file : files) {
    // noteFailureOf reports just the error text, so the stored attachment needs this separate
    // slot.
    auto stored = std::make_shared<std::optional<NoteAttachment>>();
    QCoro::Task<std::optional<QString>> adding = noteFailureOf([repository, noteId, file, stored] {
      return storeAttachment(repository, noteId, file, stored);
    });
    // One failure does not stop the rest: with three files and the second failing, stored gets two
    // entries and errors one.
    if (std::optional<QString> error = co_await std::move(adding)) result.errors.append(*error);
    if (*stored) result.stored.append(**stored);
  }
  uploading_ = false;
  emit changed();
  co_return result;
}

QCoro::Task<std::optional<QString>> NoteSession::open(NoteAttachment attachment) {
  return jobs_.call("notes.open_attachment", openJob(std::move(attachment)));
}

platform::Work<std::optional<QString>> NoteSession::openJob(NoteAttachment attachment) {
  std::shared_ptr<data::NotesRepository> repository =
      container_.read(state::notesRepositoryProvider);
  std::optional<QString> failure;
  QUrl url;
  try {
    QCoro::Task<QUrl> asking = repository->attachmentUrl(std::move(attachment));
    url = co_await std::move(asking);
  } catch (...) {
    failure = widgets::errorText(std::current_exception());
  }
  // The check on failure comes first, so the opener never gets the empty address left by a failed
  // request.
  if (!failure && !container_.read(state::urlOpenerProvider)->open(url)) {
    failure = l10n::tr("Неверная ссылка");
  }
  if (!failure) co_return std::nullopt;
  co_return l10n::tr("Не удалось открыть файл: {error}", {{"error", *failure}});
}

QCoro::Task<std::optional<QString>> NoteSession::deleteAttachment(NoteAttachment attachment) {
  std::shared_ptr<data::NotesRepository> repository =
      container_.read(state::notesRepositoryProvider);
  // This runs outside jobs_, so nothing after the wait may touch the session; the lambda owns all
  // it uses.
  QCoro::Task<std::optional<QString>> deleting =
      noteFailureOf([repository, attachment] { return repository->deleteAttachment(attachment); });
  co_return co_await std::move(deleting);
}

QCoro::Task<std::optional<QString>> NoteSession::remove() {
  if (!exists()) co_return std::nullopt;
  std::shared_ptr<data::NotesRepository> repository =
      container_.read(state::notesRepositoryProvider);
  const QString id = note_.id;
  QCoro::Task<std::optional<QString>> deleting =
      noteFailureOf([repository, id] { return repository->deleteNote(id); });
  co_return co_await std::move(deleting);
}

}  // namespace features::notes
