/*
 * Turns notes into downloadable files: one note as Markdown, plain text or a web page, or a list
 * of notes as a ZIP of Markdown files. exportNote asks for the format in a bottom sheet,
 * exportNotes goes straight to the archive; both hand a private coroutine to runAction. That
 * coroutine first awaits exportFilesFor, which gathers the attachments and fills one map of their
 * addresses, then reads the clock, builds the bytes in memory and passes them to the container's
 * file saver. The builders themselves wait for nothing and get time and addresses as arguments.
 * File and folder names go through safeFileName.
 */
#include "features/notes/note_export.h"

#include "core/local_zone.h"
#include "core/markdown/markdown_export.h"
#include "core/markdown/markdown_model.h"
#include "core/markdown/md_chars.h"
#include "l10n/l10n.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace features::notes {

namespace {

// Address requests in flight at once. Fourteen attachments are asked for in groups of 6, 6 and 2.
constexpr int kUrlBatch = 6;
// Counted in UTF-16 units and without the extension or a " (2)" added for uniqueness. It also caps
// the underline of a title in the text export.
constexpr int kMaxNameLength = 80;

QString hintText() {
  return l10n::tr("Ссылки на вложения временные — откройте их вскоре после экспорта.");
}

// The hint about temporary links is written only when this holds, so a list without a single link
// doesn't speak of links.
bool hasAnyUrl(const QList<ExportedFile>& files) {
  return std::any_of(files.begin(), files.end(),
                     [](const ExportedFile& f) { return f.url.has_value(); });
}

// Cuts at the end alone: blanks at the start of a Markdown body can be indentation that carries
// meaning.
QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && core::md::isTrimmable(text[end - 1].unicode())) --end;
  return text.left(end);
}

QString trimmed(const QString& text) { return core::md::trimmed(text).toString(); }

// A Markdown link target: the parser ends one at ")" and at white space.
QString markdownTarget(QString url) {
  // Percent-encoding leaves the address equivalent for the server while the characters that would
  // end the target are gone.
  return url.replace(u'(', QStringLiteral("%28"))
      .replace(u')', QStringLiteral("%29"))
      .replace(u' ', QStringLiteral("%20"));
}

// A file name on one line of an attachment list: a line break in it would
// start a line (a heading, an item, a link) of its own.
QString oneLine(QString name) {
  for (QChar& c : name) {
    // The two code points are Unicode's line and paragraph separators. One character replaces one,
    // so the length stays the same.
    if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) c = u' ';
  }
  return name;
}

// Puts a backslash before the characters that could open a link, emphasis or code inside a list
// item, so "a_b[1]" becomes "a\_b\[1\]". The backslash itself is escaped too, or one in the name
// would cancel the next escape.
QString markdownEscaped(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == u'\\' || c == u'[' || c == u']' || c == u'*' || c == u'_' || c == u'`') out += u'\\';
    out += c;
  }
  return out;
}

// Targets "](attachment:<id>)" whose id has an address point at that address.
QString withAttachmentUrls(const QString& body, const ExportUrls& urls) {
  static const QString marker = QStringLiteral("](attachment:");
  QString out;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = body.indexOf(marker, from);
    if (at < 0) break;
    const qsizetype idStart = at + marker.size();
    qsizetype idEnd = idStart;
    // An id runs up to the closing parenthesis; white space stops the scan early, which the check
    // below treats as no attachment target.
    while (idEnd < body.size() && body[idEnd] != u')' &&
           !core::md::isSpace(body[idEnd].unicode())) {
      ++idEnd;
    }
    const auto url = urls.constFind(body.mid(idStart, idEnd - idStart));
    // An empty id, a target that isn't closed by ")" and an id without an address are left as they
    // stand. The text is copied up to and including the marker and the search resumes behind it,
    // so the loop moves forward each time.
    if (idEnd == idStart || idEnd >= body.size() || body[idEnd] != u')' || url == urls.constEnd()) {
      out += body.mid(from, idStart - from);
      from = idStart;
      continue;
    }
    // For "![a](attachment:7)" and an address U under 7, the marker is found at 3, the id spans 16
    // to 17 and the output is "![a" + "](" + U + ")". The search then goes on at 18, past the old
    // parenthesis.
    out += body.mid(from, at - from) + QStringLiteral("](") + markdownTarget(*url) + u')';
    from = idEnd + 1;
  }
  return out + body.mid(from);
}

// The calendar day in the app's local zone: near midnight it can differ from the day of the stamp
// as stored.
QDate localDate(const QDateTime& t) { return core::LocalZone::current()->toLocal(t).date(); }

// Addresses of other schemes, such as file or data, don't become links in an export.
bool isHttp(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https");
}

// Gives nullopt both for a failed request and for an address that isn't http or https, so one bad
// attachment can't stop an export. The attachment is taken by value because the coroutine is still
// running after the loop that started it has moved on.
QCoro::Task<std::optional<QString>> _urlFor(platform::ProviderContainer* container,
                                            models::NoteAttachment attachment) {
  try {
    const auto repository = container->read(state::notesRepositoryProvider);
    auto request = repository->attachmentUrl(std::move(attachment));
    const QUrl url = co_await std::move(request);
    // The encoded form is stored, so spaces and non-Latin letters in the address can't break the
    // text it is put into.
    if (isHttp(url)) co_return url.toString(QUrl::FullyEncoded);
  } catch (...) {
    // Listed without a link; the export goes on.
  }
  co_return std::nullopt;
}

// noteToHtml writes this into the page itself, so the export is one file that needs no separate
// style sheet. The names files, size and hint must match the classes written there. In print the
// hint and the footer vanish and links take the text colour. The text ends with a line break,
// which puts the closing style tag on its own line.
const char* const kStyleSheet = R"(*{box-sizing:border-box}
body{margin:0;background:#fff;color:#1f2328;font:16px/1.6 -apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
main{max-width:820px;margin:0 auto;padding:40px 24px 64px}
h1,h2,h3,h4,h5,h6{line-height:1.25;margin:1.4em 0 .5em}
h1{font-size:2em;padding-bottom:.3em;border-bottom:1px solid #d0d7de}
h2{font-size:1.5em}
h3{font-size:1.25em}
main>:first-child{margin-top:0}
p{margin:0 0 1em}
a{color:#0969da;word-break:break-all}
blockquote{margin:0 0 1em;padding:0 1em;color:#656d76;border-left:4px solid #d0d7de}
blockquote p{margin:0}
code{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;font-size:.9em;background:#f6f8fa;border-radius:4px;padding:.15em .35em}
pre code{background:none;padding:0}
pre{background:#f6f8fa;border-radius:6px;padding:12px 16px;overflow-x:auto;white-space:pre-wrap}
hr{border:0;border-top:1px solid #d0d7de;margin:1.5em 0}
ul,ol{padding-left:1.6em;margin:0 0 1em}
li ul,li ol{margin:.2em 0}
li.check{list-style:none}
li.check input{margin:0 .4em 0 -1.3em}
li.done>span{color:#656d76;text-decoration:line-through}
table{border-collapse:collapse;display:block;overflow-x:auto;max-width:100%;margin:0 0 1em}
th,td{border:1px solid #d0d7de;padding:6px 12px;text-align:left;vertical-align:top}
th{background:#f6f8fa;font-weight:600}
tbody tr:nth-child(2n){background:#fbfcfd}
img{max-width:100%;border-radius:6px}
.img{color:#656d76}
.files{margin-top:2em;padding-top:1em;border-top:1px solid #d0d7de}
.files h2{font-size:1.1em}
.size,.hint,footer{color:#656d76;font-size:.85em}
footer{margin-top:3em}
@media print{main{max-width:none;padding:0}a{color:#1f2328}table{display:table}tr,li,pre,blockquote{page-break-inside:avoid}h1,h2,h3,h4,h5,h6{page-break-after:avoid}footer,.hint{display:none}}
)";

// DOS times of ZIP entries run from 1980 to 2107 in local time.
time_t zipTime(const QDateTime& t) {
  const auto zone = core::LocalZone::current();
  // Stamps outside the range are moved to its nearest end instead of failing the export. The last
  // second is 58 because DOS times count in steps of two seconds. The clamp works in milliseconds,
  // the result is in seconds.
  const qint64 lo = zone->toMs(QDate(1980, 1, 1), QTime(0, 0));
  const qint64 hi = zone->toMs(QDate(2107, 12, 31), QTime(23, 59, 58));
  return time_t(std::clamp(t.toMSecsSinceEpoch(), lo, hi) / 1000);
}

[[noreturn]] void zipFailed(zip_error_t* error) {
  // Copied before zip_error_fini, which may free the text the pointer refers to.
  const std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  throw std::runtime_error(text);
}

// An archive without entries is just the ZIP end record: 4 bytes of signature and 18 zero bytes
// for the counts, sizes and comment length, 22 in all. It is made by hand because libzip doesn't
// write an archive that has no entries.
QByteArray emptyZip() {
  QByteArray bytes("PK\x05\x06", 4);
  bytes.append(18, '\0');
  return bytes;
}

}  // namespace

// The order here is the order of the rows in the export sheet.
QList<NoteExportFormat> noteExportFormats() {
  return {NoteExportFormat::markdown, NoteExportFormat::text, NoteExportFormat::html};
}

// Without the dot. The sheet also builds the object names of its rows from it, such as
// exportFormat_md, so a new extension changes those too.
QString extensionOf(NoteExportFormat format) {
  switch (format) {
    case NoteExportFormat::markdown:
      return QStringLiteral("md");
    case NoteExportFormat::text:
      return QStringLiteral("txt");
    case NoteExportFormat::html:
      return QStringLiteral("html");
  }
  // Reached only by a value outside the enum; the switch has a case for each format and no
  // default, so a compiler can warn about one that is added and not handled.
  return {};
}

// The bare type; _saveNote appends the charset.
QString mediaTypeOf(NoteExportFormat format) {
  switch (format) {
    case NoteExportFormat::markdown:
      return QStringLiteral("text/markdown");
    case NoteExportFormat::text:
      return QStringLiteral("text/plain");
    case NoteExportFormat::html:
      return QStringLiteral("text/html");
  }
  return {};
}

// Collects the attachments of the given notes, grouped by note id, and puts the addresses it gets
// into urlsOut by attachment id. A note without attachments has no entry, so callers read the
// result with value(), which then gives an empty list. container and urlsOut are references used
// after suspension: the caller has to keep both alive until the task ends.
QCoro::Task<FilesByNote> exportFilesFor(platform::ProviderContainer& container, QStringList noteIds,
                                        ExportUrls& urlsOut) {
  const QSet<QString> wanted(noteIds.begin(), noteIds.end());
  std::vector<models::NoteAttachment> attachments;
  for (const auto& row : container.read(state::attachmentsProvider).valueOrEmpty()) {
    // The rows are copied, so a change of the table while the requests run doesn't alter what is
    // being exported.
    if (wanted.contains(row->noteId)) attachments.push_back(*row);
  }
  FilesByNote files;
  // Groups run one after another: the next starts when the last answer of this one is in.
  for (std::size_t group = 0; group < attachments.size(); group += kUrlBatch) {
    const std::size_t end = std::min(attachments.size(), group + kUrlBatch);
    // QCoro tasks start at once, so the whole group is in flight before the
    // first is awaited.
    std::vector<QCoro::Task<std::optional<QString>>> requests;
    for (std::size_t i = group; i < end; ++i)
      requests.push_back(_urlFor(&container, attachments[i]));
    for (std::size_t i = group; i < end; ++i) {
      // Awaited in the order of starting, not of arrival, so the files of a note keep the order of
      // the table.
      const std::optional<QString> url = co_await std::move(requests[i - group]);
      const models::NoteAttachment& a = attachments[i];
      if (url) urlsOut.insert(a.id, *url);
      // Added with or without an address: an attachment whose request failed still shows its name
      // and size.
      files[a.noteId].append(ExportedFile{a.fileName, a.sizeBytes, url});
    }
  }
  co_return files;
}

// The text format takes no address map, since its body shows no attachment links of its own; now
// is used by the web page alone, for its footer.
QString noteExport(const models::Note& note, NoteExportFormat format,
                   const QList<ExportedFile>& files, const ExportUrls& urls, const QDateTime& now) {
  switch (format) {
    case NoteExportFormat::markdown:
      return noteToMarkdown(note, files, urls);
    case NoteExportFormat::text:
      return noteToText(note, files);
    case NoteExportFormat::html:
      return noteToHtml(note, files, urls, now);
  }
  return {};
}

// Builds title heading, body and attachment list. A blank title gives no heading, and a note with
// nothing in it gives a single line break.
QString noteToMarkdown(const models::Note& note, const QList<ExportedFile>& files,
                       const ExportUrls& urls) {
  QString out;
  const QString title = trimmed(note.title);
  if (!title.isEmpty()) out += QStringLiteral("# ") + title + QStringLiteral("\n\n");
  // The end of the body is trimmed so that exactly one blank line stands between it and the
  // attachments heading, however many the note ended with.
  out += withAttachmentUrls(trimmedEnd(note.body), urls);
  if (!files.isEmpty()) {
    out += QStringLiteral("\n\n## ") + l10n::tr("Вложения") + QStringLiteral("\n\n");
    for (const ExportedFile& file : files) {
      // Line breaks go first, then the escapes; the address below is added unescaped, since
      // markdownTarget has already encoded what would end it.
      QString name = markdownEscaped(oneLine(file.name));
      // A file "a_b.pdf" with an address becomes "- [a\_b.pdf](address) (size)", one without it "-
      // a\_b.pdf (size)".
      if (file.url) name = u'[' + name + QStringLiteral("](") + markdownTarget(*file.url) + u')';
      out += QStringLiteral("- ") + name + QStringLiteral(" (") + models::formatBytes(file.size) +
             QStringLiteral(")\n");
    }
    // The last item has already ended its line, so this break makes the blank line that closes the
    // list. The underscores set the hint in italics.
    if (hasAnyUrl(files)) out += u'\n' + (u'_' + hintText() + u'_');
  }
  // Trimming again and adding one break gives the file a single final line break whether or not it
  // ends with a list.
  return trimmedEnd(out) + u'\n';
}

// The plain counterpart of noteToMarkdown. Links to attachments in the body aren't replaced here;
// the addresses stand in the list at the end, each after its file's size.
QString noteToText(const models::Note& note, const QList<ExportedFile>& files) {
  QString out;
  const QString title = trimmed(note.title);
  if (!title.isEmpty()) {
    // The title is underlined to its shown length, within limits: a length of 1 gives "===", 12
    // gives twelve signs and 200 gives eighty.
    out += title + u'\n' + QString(std::clamp(core::shownLength(title), 3, kMaxNameLength), u'=') +
           QStringLiteral("\n\n");
  }
  out += core::markdownToText(note.body);
  if (!files.isEmpty()) {
    out += QStringLiteral("\n\n") + l10n::tr("Вложения") + QStringLiteral(":\n");
    for (const ExportedFile& file : files) {
      out += QStringLiteral("- ") + oneLine(file.name) + QStringLiteral(" (") +
             models::formatBytes(file.size) + u')';
      if (file.url) out += QStringLiteral(": ") + *file.url;
      out += u'\n';
    }
    if (hasAnyUrl(files)) out += u'\n' + hintText();
  }
  return trimmedEnd(out) + u'\n';
}

// Writes a whole page line by line. Text from the note, its files and the translations goes
// through htmlEscape before it is put between tags, and addresses through safeHref first; anything
// added here has to do the same, or a "<" in a title would become markup. The body is escaped by
// markdownToHtml's own means.
QString noteToHtml(const models::Note& note, const QList<ExportedFile>& files,
                   const ExportUrls& urls, const QDateTime& now) {
  using core::htmlEscape;
  QString out;
  const auto line = [&out](const QString& text) { out += text + u'\n'; };
  line(QStringLiteral("<!DOCTYPE html>"));
  line(QStringLiteral("<html lang=\"%1\">")
           .arg(l10n::isEnglish() ? QStringLiteral("en") : QStringLiteral("ru")));
  line(QStringLiteral("<head>"));
  line(QStringLiteral("<meta charset=\"utf-8\">"));
  line(QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
  line(QStringLiteral("<meta name=\"generator\" content=\"Daybern\">"));
  // The page title is displayTitle, while the heading below appears only for a title that isn't
  // blank, so an untitled note opens with its body.
  line(QStringLiteral("<title>") + htmlEscape(note.displayTitle()) + QStringLiteral("</title>"));
  line(QStringLiteral("<style>\n") + QString::fromUtf8(kStyleSheet) + QStringLiteral("</style>"));
  line(QStringLiteral("</head>"));
  line(QStringLiteral("<body>"));
  line(QStringLiteral("<main>"));
  const QString title = trimmed(note.title);
  if (!title.isEmpty()) line(QStringLiteral("<h1>") + htmlEscape(title) + QStringLiteral("</h1>"));
  // Asked by markdownToHtml for the sources it meets in the body. The answer is nullopt when the
  // source names no attachment or the attachment has no address; otherwise safeHref decides. It
  // refers to urls, which lives as long as this call.
  const core::AttachmentHref href = [&urls](const QString& source) -> std::optional<QString> {
    const auto id = core::attachmentIdOf(source);
    if (!id) return std::nullopt;
    const auto url = urls.constFind(*id);
    if (url == urls.constEnd()) return std::nullopt;
    return core::safeHref(*url);
  };
  out += core::markdownToHtml(note.body, href);
  if (!files.isEmpty()) {
    line(QStringLiteral("<section class=\"files\">"));
    line(QStringLiteral("<h2>") + htmlEscape(l10n::tr("Вложения")) + QStringLiteral("</h2>"));
    line(QStringLiteral("<ul>"));
    for (const ExportedFile& file : files) {
      // No oneLine here: a line break inside HTML text shows as a space and can't start an item.
      QString name = htmlEscape(file.name);
      // A name whose address safeHref turns down is listed as plain text.
      const std::optional<QString> url = file.url ? core::safeHref(*file.url) : std::nullopt;
      if (url) {
        name = QStringLiteral("<a href=\"") + htmlEscape(*url) + QStringLiteral("\">") + name +
               QStringLiteral("</a>");
      }
      line(QStringLiteral("<li>") + name + QStringLiteral(" <span class=\"size\">") +
           htmlEscape(models::formatBytes(file.size)) + QStringLiteral("</span></li>"));
    }
    line(QStringLiteral("</ul>"));
    if (hasAnyUrl(files)) {
      line(QStringLiteral("<p class=\"hint\">") + htmlEscape(hintText()) + QStringLiteral("</p>"));
    }
    line(QStringLiteral("</section>"));
  }
  // Local time to the minute, from the now that was passed in.
  const QString date =
      core::LocalZone::current()->toLocal(now).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  line(QStringLiteral("<footer>") +
       htmlEscape(l10n::tr("Экспортировано из Daybern {date}", {{"date", date}})) +
       QStringLiteral("</footer>"));
  line(QStringLiteral("</main>"));
  line(QStringLiteral("</body>"));
  line(QStringLiteral("</html>"));
  return out;
}

// Packs each note as a Markdown file, in the order of the list, and returns the archive's bytes.
// An empty folderOf puts the files at the top level. Any libzip failure is thrown as
// runtime_error, so the caller gets a complete archive or none.
QByteArray notesToZip(const QList<models::Note>& notes, const FilesByNote& filesByNote,
                      const FolderOf& folderOf, const ExportUrls& urls, const QDateTime& now) {
  if (notes.isEmpty()) return emptyZip();
  zip_error_t error;
  zip_error_init(&error);
  // A source with no data yet: libzip writes the archive into memory it manages itself, so no
  // temporary file is named here.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) zipFailed(&error);
  // Gives back this function's own hold on the source on return and on a throw. The archive has a
  // hold of its own, which zip_close or zip_discard releases.
  const auto freeTarget =
      std::unique_ptr<zip_source_t, void (*)(zip_source_t*)>(target, zip_source_free);
  zip_source_keep(target);  // kept past zip_close to read the archive back
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) zipFailed(&error);

  // libzip reads the contents when the archive is closed.
  std::vector<QByteArray> contents;
  contents.reserve(std::size_t(notes.size()));
  // Names are unique without regard to letter case, folders and files of the
  // top level among each other too: a folder "Clash.md" and a file "clash.md"
  // would be one name on a case-insensitive file system. Folders are named
  // first, so a file never takes a folder's name.
  QSet<QString> used;
  QHash<QString, QString> folderNames;  // safe folder name -> the name in the archive
  if (folderOf) {
    for (const models::Note& note : notes) {
      // A note without a folder yields an empty name and stays at the top level. The key is the
      // cleaned name, so folders "A/B" and "A:B" both become "A B" and share one folder.
      const QString folder = safeFileName(folderOf(note).value_or(QString()));
      if (folder.isEmpty() || folderNames.contains(folder)) continue;
      QString unique = folder;
      // Keys differ by letter case, archive names may not: after "Work", a folder "work" becomes
      // "work (2)".
      for (int n = 2; used.contains(unique.toLower()); ++n) {
        unique = folder + QStringLiteral(" (") + QString::number(n) + u')';
      }
      used.insert(unique.toLower());
      folderNames.insert(folder, unique);
    }
  }
  // Used while the archive is open. The text is copied before zip_discard, which frees the archive
  // together with its error text and drops what was added.
  const auto fail = [&] {
    const std::string text = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error(text);
  };
  for (const models::Note& note : notes) {
    // Has to clean the name just as the first pass did, or the lookup would miss and the note
    // would land at the top level.
    const QString folder =
        folderOf ? folderNames.value(safeFileName(folderOf(note).value_or(QString()))) : QString();
    const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
    const QString base = prefix + noteBaseName(note, now);
    QString name = base + QStringLiteral(".md");
    // The set holds whole paths, so equal names clash only within one folder. Three notes called
    // "Plan" become "Plan.md", "Plan (2).md" and "Plan (3).md".
    for (int n = 2; used.contains(name.toLower()); ++n) {
      name = base + QStringLiteral(" (") + QString::number(n) + QStringLiteral(").md");
    }
    used.insert(name.toLower());

    contents.push_back(noteToMarkdown(note, filesByNote.value(note.id), urls).toUtf8());
    const QByteArray& bytes = contents.back();
    // The last argument 0 leaves the buffer with us: libzip neither copies nor frees it. That is
    // why the bytes are kept in contents until the archive is closed.
    zip_source_t* data =
        zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    if (!data) fail();
    // Once this succeeds the archive owns data. On failure it is still ours, hence the
    // zip_source_free before fail.
    const zip_int64_t index =
        zip_file_add(archive, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      fail();
    }
    // The entry carries the time of the note's last change, else of its creation, else of the
    // export.
    const QDateTime stamp = note.updatedAt   ? *note.updatedAt
                            : note.createdAt ? *note.createdAt
                                             : now;
    // For Unix the upper 16 bits hold the file mode: a regular file with 0644 is 0x81A4, which
    // shifted gives 0x81A40000. Without it an unpacker could create files with no permissions.
    if (zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFREG | 0644) << 16) < 0 ||
        zip_file_set_mtime(archive, zip_uint64_t(index), zipTime(stamp), 0) < 0) {
      fail();
    }
  }
  // The entries are read and written here, so errors in them can surface this late. A failed
  // zip_close leaves the archive open, and fail can still take the message and discard it.
  if (zip_close(archive) < 0) fail();

  QByteArray out;
  if (zip_source_open(target) < 0)
    throw std::runtime_error(zip_error_strerror(zip_source_error(target)));
  zip_source_seek(target, 0, SEEK_END);
  // The offset after seeking to the end is the archive's length; the next seek goes back so that
  // reading starts at the first byte.
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  // A failed tell gives a negative size; it is raised to 0 for the resize and reported below,
  // after the source has been closed.
  out.resize(qsizetype(std::max<zip_int64_t>(size, 0)));
  const zip_int64_t read = zip_source_read(target, out.data(), zip_uint64_t(out.size()));
  zip_source_close(target);
  if (size < 0 || read != size) throw std::runtime_error("the archive could not be read back");
  return out;
}

QString noteFileName(const models::Note& note, NoteExportFormat format, const QDateTime& now) {
  return noteBaseName(note, now) + u'.' + extensionOf(format);
}

// Takes the title, for a blank one the first line of the body, and when nothing usable remains a
// dated word. The result is never empty and has no extension.
QString noteBaseName(const models::Note& note, const QDateTime& now) {
  QString source = note.title;
  if (core::md::isBlank(source)) {
    const QString body = trimmed(note.plainBody());
    // Trimming first means the first line has text in it. Without a line break indexOf gives -1,
    // for which left returns the whole body.
    source = body.left(body.indexOf(u'\n'));
  }
  const QString safe = safeFileName(source);
  if (!safe.isEmpty()) return safe;
  const QDate date = localDate(note.updatedAt ? *note.updatedAt : now);
  return l10n::tr("Заметка") + u'-' + date.toString(QStringLiteral("yyyy-MM-dd"));
}

// Makes one path component out of any text, in one pass over its characters and then over its
// ends. The result may be empty, and callers have to provide for that.
QString safeFileName(const QString& text) {
  static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
  QString out;
  out.reserve(text.size());
  // True while the last character written is a replacement blank, so a run becomes one space: "a:
  // b" gives "a b", as the colon writes the space and the real one is skipped.
  bool space = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    char32_t point = c.unicode();
    qsizetype units = 1;
    // Letters outside the basic plane take two units. Their category is looked up for the whole
    // code point, and both units are then copied or skipped together.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      point = QChar::surrogateToUcs4(c, text[i + 1]);
      units = 2;
    }
    // Invisible format characters go: a right-to-left override would make
    // "\u202Egnp.exe" show as a name of another type, and the others hide
    // what the name says.
    if (QChar::category(point) == QChar::Other_Format) {
      // The space flag is left alone, so blanks on both sides of a dropped character still count
      // as one run.
      i += units - 1;
      continue;
    }
    const char16_t u = c.unicode();
    const bool blank = u < 0x20 || u == 0x7F || forbidden.contains(c) || core::md::isTrimmable(u);
    if (blank) {
      if (!space) out += u' ';
      space = true;
    } else {
      out += QStringView(text).mid(i, units);
      space = false;
      i += units - 1;
    }
  }
  // Dots go from the ends along with blanks: Windows drops them at the end of a name, and one in
  // front would hide the file on Unix. "..notes. " becomes "notes". The front is optional because
  // cut works on a start that is already in order.
  const auto trimEnds = [](QString& s, bool front) {
    const auto strip = [](QChar c) { return c == u'.' || core::md::isTrimmable(c.unicode()); };
    qsizetype end = s.size();
    while (end > 0 && strip(s[end - 1])) --end;
    qsizetype begin = 0;
    while (front && begin < end && strip(s[begin])) ++begin;
    s = s.mid(begin, end - begin);
  };
  const auto cut = [&trimEnds](QString& s) {
    if (s.size() <= kMaxNameLength) return;
    // A cut between the halves of a surrogate pair would leave half a letter.
    s.truncate(s[kMaxNameLength - 1].isHighSurrogate() ? kMaxNameLength - 1 : kMaxNameLength);
    // The cut can fall right behind a space or a dot, so the end is trimmed once more; a name may
    // come out shorter than the limit.
    trimEnds(s, false);
  };
  trimEnds(out, true);
  cut(out);
  // Windows refuses device names, also with an extension after them.
  QString device = out.left(out.indexOf(u'.')).toUpper();
  while (device.endsWith(u' ')) device.chop(1);
  // Built on the first call and shared by later ones. The names are in capitals, matching the
  // upper-cased text they are compared with.
  static const QSet<QString> reserved = [] {
    QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                        QStringLiteral("NUL")};
    for (int i = 1; i <= 9; ++i) {
      names.insert(QStringLiteral("COM") + QString::number(i));
      names.insert(QStringLiteral("LPT") + QString::number(i));
    }
    // Windows takes the superscript digits one to three as device numbers too.
    for (const char16_t digit : {u'\u00B9', u'\u00B2', u'\u00B3'}) {
      names.insert(QStringLiteral("COM") + QChar(digit));
      names.insert(QStringLiteral("LPT") + QChar(digit));
    }
    return names;
  }();
  // For "con.txt" the part before the first dot is "CON", so the name becomes "_con.txt".
  // "Console" isn't in the set and stays.
  if (reserved.contains(device)) {
    // The cut comes after the prefix, so the name keeps to the limit and a
    // second pass leaves it as it is.
    out.prepend(u'_');
    cut(out);
  }
  return out;
}

// ---- the sheet and the two exports ----------------------------------------------

namespace {

// The entry's widget: icon, title and the muted line, lit while the pointer
// or the keyboard is on it.
class SubtitledRow final : public QWidget {
 public:
  // The action must have its text by now: the title label is created empty and follow copies the
  // text in. The labels let the pointer through, so hover and clicks reach the row itself.
  SubtitledRow(QAction* action, const QIcon& icon, const QString& subtitle) : action_(action) {
    const widgets::Metrics m = widgets::Metrics::of(this);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m.px(12), m.px(6), m.px(16), m.px(6));
    row->setSpacing(m.px(12));
    if (!icon.isNull()) {
      auto* glyph = new QLabel(this);
      glyph->setPixmap(icon.pixmap(m.px(20), m.px(20)));
      glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(glyph, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = widgets::plainLabel(QString(), this);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    QLabel* sub = widgets::plainLabel(subtitle, this);
    sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    widgets::setTextRole(sub, widgets::TextRole::bodySmall);
    widgets::setStyleProperty(sub, "muted", true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    follow();
    // Later changes of the action's text or enabled state reach the row this way. With the row as
    // context the connection ends when the row goes.
    QObject::connect(action, &QAction::changed, this, [this] { follow(); });
  }

  // Set from the menu's hovered signal, which also comes when the arrow keys move the highlight
  // and the pointer is elsewhere.
  void setLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Pointer and menu highlight are separate sources and either is enough. The enter and leave
    // handlers merely ask for a repaint, since underMouse is read here.
    if (!lit_ && !underMouse()) return;
    QPainter p(this);
    // A light veil of the text colour, so it suits light and dark themes. The labels are children
    // and are painted over it.
    p.fillRect(rect(), widgets::roleColor(widgets::Theme::scheme(this).onSurface, 0.08));
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Releasing outside the row cancels the click, as on a button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
      return;
    }
    // The menu closes first, as it does for its own entries.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      // Goes on up the parents, so for a row in a submenu the menus above it are closed as well.
      if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
    }
    if (action_) action_->trigger();
  }

 private:
  void follow() {
    if (!action_) return;
    // The action's text doubles "&" for the menu; the label shows it once.
    title_->setText(action_->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
    // A disabled widget gets no mouse events, so a disabled action can't be triggered by a click
    // on its row.
    setEnabled(action_->isEnabled());
  }

  // Becomes null when the action is deleted; follow and the click handler test it first.
  QPointer<QAction> action_;
  QLabel* title_ = nullptr;
  bool lit_ = false;
};

// The sheet's content: one button for each format. A click closes the sheet with that format as
// the result that exportNote awaits.
class ExportSheet : public QWidget {
 public:
  ExportSheet() {
    const widgets::Metrics metrics = widgets::Metrics::of(this);
    auto* layout = new QVBoxLayout(this);
    // The heading clear of the sheet's top edge, in line with the rows' icons.
    layout->setContentsMargins(metrics.px(12), metrics.px(20), metrics.px(12), metrics.px(12));
    layout->setSpacing(0);
    auto* heading = widgets::plainLabel(l10n::tr("Экспорт заметки"), this);
    heading->setObjectName(QStringLiteral("exportHeading"));
    heading->setContentsMargins(metrics.px(12), 0, metrics.px(12), metrics.px(8));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    for (NoteExportFormat format : noteExportFormats()) {
      auto* row = new QPushButton(this);
      row->setObjectName(QStringLiteral("exportFormat_") + extensionOf(format));
      row->setFlat(true);
      // The button has no text of its own, as its labels are child widgets; without these two a
      // screen reader would find it nameless.
      row->setAccessibleName(labelOf(format));
      row->setAccessibleDescription(subtitleOf(format));
      // The title in the text colour over its muted line, as list rows are.
      const widgets::Metrics m = widgets::Metrics::of(this);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(m.px(12), m.px(8), m.px(12), m.px(8));
      line->setSpacing(m.px(12));
      auto* glyph = new QLabel(row);
      glyph->setPixmap(
          widgets::iconPixmap(iconOf(format), palette().color(QPalette::WindowText), m.px(20)));
      line->addWidget(glyph, 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      QLabel* title = widgets::plainLabel(labelOf(format), row);
      title->setObjectName(QStringLiteral("formatTitle"));
      texts->addWidget(title);
      QLabel* sub = widgets::plainLabel(subtitleOf(format), row);
      sub->setObjectName(QStringLiteral("formatSubtitle"));
      widgets::setTextRole(sub, widgets::TextRole::bodySmall);
      widgets::setStyleProperty(sub, "muted", true);
      sub->setWordWrap(true);
      texts->addWidget(sub);
      line->addLayout(texts, 1);
      // Pointer events over the labels go to the button, which then shows hover and takes the
      // click across its whole area.
      for (QLabel* label : {glyph, title, sub}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
      }
      // A push button sizes itself by its own text and icon and ignores a layout inside it.
      // Without the minimum the two lines would be squeezed.
      row->setMinimumHeight(line->sizeHint().height());
      row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
      connect(row, &QPushButton::clicked, this,
              [this, format] { widgets::closeWith(this, format); });
      layout->addWidget(row);
    }
  }

  static QString labelOf(NoteExportFormat format) {
    switch (format) {
      case NoteExportFormat::markdown:
        return l10n::tr("Markdown (.md)");
      case NoteExportFormat::text:
        return l10n::tr("Текст (.txt)");
      case NoteExportFormat::html:
        return l10n::tr("Веб-страница (.html)");
    }
    return {};
  }
  // Used twice, as the muted line and as the accessible description.
  static QString subtitleOf(NoteExportFormat format) {
    switch (format) {
      case NoteExportFormat::markdown:
        return l10n::tr("С разметкой — для других редакторов заметок");
      case NoteExportFormat::text:
        return l10n::tr("Без разметки, таблицы выровнены пробелами");
      case NoteExportFormat::html:
        return l10n::tr("Красиво свёрстано, можно распечатать или сохранить в PDF");
    }
    return {};
  }
  static QString iconOf(NoteExportFormat format) {
    switch (format) {
      case NoteExportFormat::markdown:
        return QStringLiteral("code");
      case NoteExportFormat::text:
        return QStringLiteral("notes");
      case NoteExportFormat::html:
        return QStringLiteral("language");
    }
    return {};
  }
};

// The time comes from the container's clock, and each export reads it once, so the file's name and
// its contents agree.
QDateTime nowOf(platform::ProviderContainer& container) {
  return container.read(state::clockProvider)->now();
}

// Takes the note by value and the container by pointer, as it runs on after its caller's statement
// has ended; the container has to outlive it. Exceptions pass through to the action that runs it.
QCoro::Task<void> _saveNote(platform::ProviderContainer* container, models::Note note,
                            NoteExportFormat format) {
  ExportUrls urls;
  const QStringList ids{note.id};
  const FilesByNote files = co_await exportFilesFor(*container, ids, urls);
  // Read after the addresses have arrived, so the stamp is the time at which the file is built.
  const QDateTime now = nowOf(*container);
  const QByteArray bytes = noteExport(note, format, files.value(note.id), urls, now).toUtf8();
  const state::FileSaver saver = container->read(state::fileSaverProvider);
  QString name = noteFileName(note, format, now);
  // The charset has to match the toUtf8 above.
  QString type = mediaTypeOf(format) + QStringLiteral("; charset=utf-8");
  auto saving = saver(std::move(name), bytes, std::move(type));
  co_await std::move(saving);
}

// Returns what the saver reports, which exportNotes needs to decide about its message.
QCoro::Task<bool> _saveArchive(platform::ProviderContainer* container, QList<models::Note> notes,
                               QString scopeName) {
  // Projects and "no project" (a null text) are the scopes.
  QSet<QString> scopes;
  QStringList ids;
  for (const models::Note& note : notes) {
    scopes.insert(note.projectId.value_or(QString()));
    ids.append(note.id);
  }
  FolderOf folderOf;
  // Folders appear only when the notes span several scopes: three notes of one project lie flat,
  // while two of a project and one without give that project's folder and the personal one.
  if (scopes.size() > 1) {
    const auto projects = container->read(state::projectsByIdProvider);
    // Captures its own copy of the map, so the names stay available after the wait below.
    folderOf = [projects](const models::Note& note) -> std::optional<QString> {
      if (!note.projectId) return l10n::tr("Личные");
      const auto project = projects.constFind(*note.projectId);
      // A project id that isn't in the map leaves the note at the top level.
      if (project == projects.constEnd()) return std::nullopt;
      return (*project)->name;
    };
  }
  ExportUrls urls;
  const FilesByNote files = co_await exportFilesFor(*container, ids, urls);
  const QDateTime now = nowOf(*container);
  const QByteArray bytes = notesToZip(notes, files, folderOf, urls, now);
  QString name = l10n::tr("Заметки");
  // An empty scope name, or one with nothing usable in it, is left out together with its hyphen.
  // "Work" gives "Заметки-Work-yyyy-MM-dd.zip" with the local date filled in.
  const QString scope = safeFileName(scopeName);
  if (!scope.isEmpty()) name += u'-' + scope;
  name += u'-' + localDate(now).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".zip");
  const state::FileSaver saver = container->read(state::fileSaverProvider);
  QString type = QStringLiteral("application/zip");
  auto saving = saver(std::move(name), bytes, std::move(type));
  co_return co_await std::move(saving);
}

}  // namespace

// Adds a menu entry with a second, muted line. The menu owns the action and the action owns the
// row, so the caller frees neither and may connect to the returned action's triggered signal.
QAction* addSubtitledAction(QMenu* menu, const QIcon& icon, const QString& title,
                            const QString& subtitle) {
  auto* action = new QWidgetAction(menu);
  // Comes before the row is built, because the row's constructor reads the text.
  widgets::setActionText(action, title);
  action->setToolTip(widgets::tooltipSafe(subtitle));
  action->setStatusTip(subtitle);
  auto* row = new SubtitledRow(action, icon, subtitle);
  action->setDefaultWidget(row);
  // Each hovered action is compared with this one, so moving to another entry also puts this row
  // out.
  QObject::connect(menu, &QMenu::hovered, row,
                   [row, action](QAction* hovered) { row->setLit(hovered == action); });
  // Hiding the menu sends no hovered signal for the row that was lit; without this it would still
  // be lit the next time the menu opens.
  QObject::connect(menu, &QMenu::aboutToHide, row, [row] { row->setLit(false); });
  menu->addAction(action);
  return action;
}

// Shows the sheet, waits for a choice and then saves the note as it was when passed in.
QCoro::Task<void> exportNote(QWidget* parent, platform::ProviderContainer& container,
                             models::Note note) {
  // The widget can be destroyed while the sheet is open; the guard is then null, whereas parent
  // would dangle.
  QPointer<QWidget> guard(parent);
  widgets::ModalOptions options{.placement = widgets::ModalPlacement::bottomSheet, .owner = parent};
  auto choosing =
      widgets::ModalLayer::of(parent)->openAs<NoteExportFormat>(new ExportSheet, options);
  const auto format = co_await std::move(choosing);
  // Closing the sheet without a choice gives no format, and nothing is fetched or saved.
  if (!format || !guard) co_return;
  platform::ProviderContainer* ref = &container;
  const NoteExportFormat chosen = *format;
  // Captures copies and a pointer, not references to this coroutine's variables.
  widgets::Action action = [ref, note, chosen] { return _saveNote(ref, note, chosen); };
  auto running = widgets::runAction(guard, std::move(action));
  co_await std::move(running);
}

// The scope name goes only into the archive's file name; an empty list ends here without an
// archive or a message.
QCoro::Task<void> exportNotes(QWidget* parent, platform::ProviderContainer& container,
                              QList<models::Note> notes, QString scopeName) {
  if (notes.isEmpty()) co_return;
  QPointer<QWidget> guard(parent);
  platform::ProviderContainer* ref = &container;
  // An action returns no value, so the saver's answer comes back through this shared flag. It
  // stays false when saving is declined or throws.
  auto saved = std::make_shared<bool>(false);
  widgets::Action action = [ref, notes, scopeName, saved]() -> QCoro::Task<void> {
    auto saving = _saveArchive(ref, notes, scopeName);
    *saved = co_await std::move(saving);
  };
  auto running = widgets::runAction(parent, std::move(action));
  co_await std::move(running);
  // The message needs both a saved archive and a widget that still exists after the wait.
  if (*saved && guard) {
    widgets::showMessage(guard, l10n::tr("Заметок в архиве: {n}", {{"n", notes.size()}}));
  }
}

}  // namespace features::notes
