#pragma once
// Notes leave the organiser as files the user saves anywhere: one note as
// Markdown, plain text or a self-contained web page, or many notes as one
// ZIP archive of Markdown files. Attachments live on the server, so every
// format lists them with short-lived download addresses asked for at export
// time. The builders are pure: files, addresses and the time are passed in.

#include "models/note.h"
#include "platform/providers.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QAction;
class QMenu;

#include <cstdint>
#include <functional>
#include <optional>

namespace features::notes {

enum class NoteExportFormat { markdown, text, html };

// Every format in the order the export sheet shows them.
QList<NoteExportFormat> noteExportFormats();
QString extensionOf(NoteExportFormat format);  // "md", "txt", "html"
QString mediaTypeOf(NoteExportFormat format);  // without the charset

// An attachment as the export sees it; url only when the repository gave an
// http or https address.
struct ExportedFile {
  QString name;
  int64_t size = 0;
  std::optional<QString> url;
  bool operator==(const ExportedFile&) const = default;
};

using ExportUrls = QHash<QString, QString>;  // attachment id -> address
using FilesByNote = QHash<QString, QList<ExportedFile>>;
// The folder of a note in an archive, or nothing.
using FolderOf = std::function<std::optional<QString>(const models::Note&)>;

// The attachments of the notes (in the attachment table's order) with the
// addresses the repository gives, asked for six at a time. A failed request
// or an address of another scheme gives no address and is not reported.
QCoro::Task<FilesByNote> exportFilesFor(platform::ProviderContainer& container, QStringList noteIds,
                                        ExportUrls& urlsOut);

// `now` is the time of the export (the footer, and a name or a time where the
// note has none).
QString noteExport(const models::Note& note, NoteExportFormat format,
                   const QList<ExportedFile>& files, const ExportUrls& urls, const QDateTime& now);
QString noteToMarkdown(const models::Note& note, const QList<ExportedFile>& files,
                       const ExportUrls& urls);
QString noteToText(const models::Note& note, const QList<ExportedFile>& files);
QString noteToHtml(const models::Note& note, const QList<ExportedFile>& files,
                   const ExportUrls& urls, const QDateTime& now);

// One Markdown file per note, named uniquely without regard to case, as a
// ZIP archive; throws std::runtime_error when the archive cannot be made.
QByteArray notesToZip(const QList<models::Note>& notes, const FilesByNote& filesByNote,
                      const FolderOf& folderOf, const ExportUrls& urls, const QDateTime& now);

QString noteFileName(const models::Note& note, NoteExportFormat format, const QDateTime& now);
QString noteBaseName(const models::Note& note, const QDateTime& now);
// A name every desktop system can create: no separators, control or
// reserved characters, no leading or trailing dots and spaces, at most 80
// units, and never a reserved device name.
QString safeFileName(const QString& text);

// The sheet "Экспорт заметки", then the chosen format through the file saver.
// A menu entry with a muted line under its title (the action's text, which
// it follows); it triggers and closes the menu like any other entry.
QAction* addSubtitledAction(QMenu* menu, const QIcon& icon, const QString& title,
                            const QString& subtitle);

QCoro::Task<void> exportNote(QWidget* parent, platform::ProviderContainer& container,
                             models::Note note);
// The notes as one archive through the file saver; reports the count once
// saved while parent is still there.
QCoro::Task<void> exportNotes(QWidget* parent, platform::ProviderContainer& container,
                              QList<models::Note> notes, QString scopeName = {});

}  // namespace features::notes
