/*
 * Reads notes and note attachments from JSON or parsed rows, writes and copies notes, and derives
 * the texts shown for them. Each record has one template reader behind both fromJson and fromRow;
 * it throws at a required field it cannot read, so a caller gets a whole record or none.
 * displayTitle falls back on plainBody, which runs the process-wide renderer once per object, so
 * the renderer has to be installed before the first plain text is asked for.
 */
#include "models/note.h"

#include "l10n/l10n.h"

#include <QHash>

namespace models {

namespace {

QString rawBody(const QString& markdown) { return markdown; }

PlainTextRenderer& plainRenderer() {
  static PlainTextRenderer renderer = &rawBody;
  return renderer;
}

}  // namespace

// Null puts rawBody back, so the stored pointer can be called at any time. Plain texts that notes
// have already cached are not recomputed.
void setPlainTextRenderer(PlainTextRenderer renderer) {
  plainRenderer() = renderer ? renderer : &rawBody;
}

namespace {

template <class J>
Note readNote(const J& j) {
  requireObject(j, "note");
  Note n;
  n.id = readRequiredText(j, "id");
  n.ownerId = readRequiredText(j, "owner_id");
  n.projectId = readOptionalText(j, "project_id");
  n.title = readTextOrEmpty(j, "title");
  n.body = readTextOrEmpty(j, "body");
  n.isPinned = readFlag(j, "is_pinned", false);
  n.icon = readOptionalText(j, "icon");
  n.iconColor = readOptionalInteger(j, "icon_color");
  n.createdAt = readTimestamp(j, "created_at");
  n.updatedAt = readTimestamp(j, "updated_at");
  return n;
}

}  // namespace

Note Note::fromJson(const Json& j) { return readNote(j); }

Note Note::fromRow(const Row& j) { return readNote(j); }

// Both timestamps are left out, so a note written here and read back by fromJson has neither.
Json Note::toJson() const {
  Json j = Json::object();
  j["id"] = textToJson(id);
  j["owner_id"] = textToJson(ownerId);
  j["project_id"] = textToJson(projectId);
  j["title"] = textToJson(title);
  j["body"] = textToJson(body);
  j["is_pinned"] = isPinned;
  j["icon"] = textToJson(icon);
  j["icon_color"] = optionalToJson(iconColor);
  return j;
}

// id and ownerId have no patch member and carry over. Change a body through this copy: assigning
// to body after plainBody has run would keep the old plain text.
Note Note::copyWith(const Patch& p) const {
  Note n = *this;
  applyPatch(n.projectId, p.projectId);
  applyPatch(n.title, p.title);
  applyPatch(n.body, p.body);
  applyPatch(n.isPinned, p.isPinned);
  applyPatch(n.icon, p.icon);
  applyPatch(n.iconColor, p.iconColor);
  applyPatch(n.createdAt, p.createdAt);
  applyPatch(n.updatedAt, p.updatedAt);
  return n;
}

const QString& Note::plainBody() const {
  return plainCache_.get([this] { return plainRenderer()(body); });
}

QString Note::displayTitle() const {
  const QString t = trimText(title);
  if (!t.isEmpty()) return t;
  // The inner trim drops leading blank lines, so that the first section holds text: "\n\n Buy milk
  // \nEggs" gives "Buy milk".
  const QString first = trimText(trimText(plainBody()).section(u'\n', 0, 0));
  if (!first.isEmpty()) return first;
  return l10n::tr("Без названия");
}

namespace {

template <class J>
NoteAttachment readNoteAttachment(const J& j) {
  requireObject(j, "note attachment");
  NoteAttachment a;
  a.id = readRequiredText(j, "id");
  a.noteId = readRequiredText(j, "note_id");
  // The result is dropped, but the call must stay: its throw rejects a row without this text.
  readRequiredText(j, "storage_path");
  a.fileName = readRequiredText(j, "file_name");
  a.sizeBytes = readInteger(j, "size_bytes", 0);
  a.mimeType = readOptionalText(j, "mime_type");
  readTimestamp(j, "created_at");
  return a;
}

}  // namespace

NoteAttachment NoteAttachment::fromJson(const Json& j) { return readNoteAttachment(j); }

NoteAttachment NoteAttachment::fromRow(const Row& j) { return readNoteAttachment(j); }

QString formatBytes(int64_t n) {
  constexpr int64_t kib = 1024;
  constexpr int64_t mib = 1024 * 1024;
  if (n < kib) return l10n::tr("{n} Б", {{"n", n}});
  if (n >= mib) {
    // Tenths of a MiB, rounded half away from zero without overflowing.
    const int64_t tenths = n / mib * 10 + (n % mib * 10 + mib / 2) / mib;
    // 1572864 bytes give 15 tenths, which the quotient and remainder by 10 turn into "1.5".
    return l10n::tr("{n} МБ", {{"n", QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)}});
  }
  // Adding half a KiB rounds to the nearest whole one: 1536 bytes give 2048 / 1024 = 2.
  return l10n::tr("{n} КБ", {{"n", (n + kib / 2) / kib}});
}

std::optional<QString> mimeForFileName(const QString& fileName) {
  static const QHash<QString, QString> types = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"heic", "image/heic"},
      {"webp", "image/webp"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"csv", "text/csv"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"zip", "application/zip"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
  };
  // Only the part after the last dot counts, in any letter case: "Photo.JPG" gives image/jpeg,
  // "a.tar.gz" looks up "gz" and finds nothing.
  const QString ext = fileName.section(u'.', -1).toLower();
  auto it = types.constFind(ext);
  if (it == types.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace models
