/*
 * Checks notes and attachments read from JSON, and the texts derived from them: the plain body,
 * the display title, file sizes and MIME types. Rows start from noteRow(), and tests then spoil or
 * change single fields. The app language, the plain text renderer and the render counter are
 * global state, so tests that touch them hold a guard that resets the language or renderer on
 * exit.
 */
#include "models/note.h"
#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace note_test {

using namespace models;

namespace {

// Lists keys in iteration order, so comparing the result checks the order in which toJson writes
// them as well as their presence.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Remembers the language when constructed and restores it on scope exit, also when an assertion
// returns early. It must be created before the first setAppLanguage call.
struct LanguageGuard {
  l10n::AppLanguage saved = l10n::appLanguage();
  ~LanguageGuard() { l10n::setAppLanguage(saved); }
};

// Counts renderer runs, which is how the caching of the plain body becomes visible.
int renderCalls = 0;
// Stands in for the Markdown renderer: drops heading marks.
QString fakePlain(const QString& markdown) {
  ++renderCalls;
  QString s = markdown;
  return s.replace(QStringLiteral("# "), QString());
}

// Installs the fake and starts the count from zero. The destructor clears the renderer instead of
// restoring an earlier one, so these guards should not be nested.
struct RendererGuard {
  RendererGuard() {
    setPlainTextRenderer(&fakePlain);
    renderCalls = 0;
  }
  ~RendererGuard() { setPlainTextRenderer(nullptr); }
};

// A complete row with one null timestamp. The colour exceeds the signed 32-bit range, so a reader
// that narrowed it would fail the comparison.
Json noteRow() {
  return {
      {"id", "n1"},           {"owner_id", "u1"},           {"project_id", "p1"},
      {"title", "Идеи"},      {"body", "# Заголовок"},      {"is_pinned", true},
      {"icon", "home"},       {"icon_color", 4282339765LL}, {"created_at", "2026-01-01T10:00:00Z"},
      {"updated_at", nullptr}};
}

}  // namespace

TEST(NoteJson, ReadsWritesInOrderAndRoundTrips) {
  const Note n = Note::fromJson(noteRow());
  EXPECT_EQ(n.iconColor, int64_t{4282339765LL});
  EXPECT_TRUE(n.isPinned);
  const std::vector<std::string> want = {"id",   "owner_id",  "project_id", "title",
                                         "body", "is_pinned", "icon",       "icon_color"};
  EXPECT_EQ(keysOf(n.toJson()), want);
  // Timestamps are not written, so the round trip is compared through toJson and single fields,
  // not as a match with the source row.
  const Note back = Note::fromJson(n.toJson());
  EXPECT_EQ(back.toJson(), n.toJson());
  EXPECT_EQ(back.body, n.body);
  EXPECT_EQ(back.iconColor, n.iconColor);

  // Only id and owner are needed. Unset project and colour are written as explicit nulls, while
  // the timestamps are left out altogether.
  const Note personal = Note::fromJson({{"id", "n"}, {"owner_id", "u"}});
  const Json pj = personal.toJson();
  EXPECT_TRUE(pj.at("project_id").is_null());
  EXPECT_TRUE(pj.at("icon_color").is_null());
  EXPECT_FALSE(pj.contains("created_at"));
  EXPECT_FALSE(pj.contains("updated_at"));
}

TEST(NoteJson, RejectsBadRows) {
  // Spoils one field at a time in a good row, so a throw can be traced to that field. A bad
  // created_at is refused even though toJson does not write it.
  for (const auto& [key, v] : std::vector<std::pair<const char*, Json>>{
           {"owner_id", nullptr}, {"body", 1}, {"is_pinned", "yes"}, {"created_at", 0}}) {
    Json j = noteRow();
    j[key] = v;
    EXPECT_THROW(Note::fromJson(j), JsonError) << key;
  }
  // The colour is lenient: a present but unreadable value becomes 0 rather than an error or an
  // empty optional.
  Json lenient = noteRow();
  lenient["icon_color"] = "oops";
  EXPECT_EQ(Note::fromJson(lenient).iconColor, int64_t{0});
}

TEST(NoteCopy, KeepsClearsAndSets) {
  const Note n = Note::fromJson(noteRow());
  EXPECT_EQ(n.copyWith({}).toJson(), n.toJson());
  // Fields not named in the patch are kept. nullValue clears an optional field and valueOf sets
  // it, so "leave alone" and "clear" stay distinct.
  const Note c = n.copyWith(
      {.projectId = nullValue<QString>(), .body = QString("b"), .iconColor = valueOf(int64_t{7})});
  EXPECT_FALSE(c.projectId);
  EXPECT_EQ(c.body, "b");
  EXPECT_EQ(c.iconColor, int64_t{7});
  EXPECT_EQ(c.icon, n.icon);
}

TEST(NotePlainBody, ComputedOncePerRecordAndAgainForACopy) {
  RendererGuard guard;
  const Note n = Note::fromJson(noteRow());
  EXPECT_EQ(n.plainBody(), QString::fromUtf8("Заголовок"));
  EXPECT_EQ(n.plainBody(), QString::fromUtf8("Заголовок"));
  // The second call must reuse the first result. The copy with a new body then needs its own run,
  // which brings the count to 2.
  EXPECT_EQ(renderCalls, 1);
  const Note c = n.copyWith({.body = QString("# Другое")});
  EXPECT_EQ(c.plainBody(), QString::fromUtf8("Другое"));
  EXPECT_EQ(renderCalls, 2);
  Note plainCopy = n;  // a copy changed after copying shows its own text
  plainCopy.body = "# Третье";
  EXPECT_EQ(plainCopy.plainBody(), QString::fromUtf8("Третье"));
}

TEST(NoteDisplayTitle, TitleThenFirstLineThenUntitled) {
  RendererGuard guard;
  LanguageGuard lang;
  Note n = Note::fromJson(noteRow());
  n.title = "  Идеи  ";
  EXPECT_EQ(n.displayTitle(), QString::fromUtf8("Идеи"));

  // A blank title falls through to the first body line with text: the empty line is skipped, the
  // heading mark is removed and the spaces are trimmed.
  Note heading = Note::fromJson(noteRow());
  heading.title = " ";
  heading.body = "\n  # Заголовок  \nтекст";
  EXPECT_EQ(heading.displayTitle(), QString::fromUtf8("Заголовок"));

  Note blank = Note::fromJson(noteRow());
  blank.title = " \t";
  blank.body = " \n ";
  // The fallback word is looked up at call time, so the same note answers in the new language
  // after a switch.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(blank.displayTitle(), QString::fromUtf8("Без названия"));
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(blank.displayTitle(), "Untitled");
}

TEST(NoteAttachmentJson, ChecksTheFieldsItDrops) {
  const Json ok = {{"id", "a"},
                   {"note_id", "n"},
                   {"storage_path", "x/y"},
                   {"file_name", "f.png"},
                   {"size_bytes", 10},
                   {"mime_type", "image/png"},
                   {"created_at", "2026-01-01T00:00:00Z"}};
  const NoteAttachment a = NoteAttachment::fromJson(ok);
  EXPECT_EQ(a.fileName, "f.png");
  EXPECT_EQ(a.sizeBytes, 10);
  // A missing storage path is a type error, while an unreadable creation time is a format error,
  // so neither field is skipped silently.
  Json noPath = ok;
  noPath.erase("storage_path");
  EXPECT_THROW(NoteAttachment::fromJson(noPath), JsonTypeError);
  Json badStamp = ok;
  badStamp["created_at"] = "yesterday";
  EXPECT_THROW(NoteAttachment::fromJson(badStamp), JsonFormatError);
}

TEST(FormatBytes, RussianAndEnglish) {
  LanguageGuard lang;
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  // The unit is chosen from the byte count before rounding: 1048575 is still below 1 MB and shows
  // as 1024 KB. Kilobytes round to whole numbers (1536 is 1.5, shown as 2) and megabytes to one
  // decimal: 52429 bytes over 1 MB is just above 1.05 and gives 1.1, one byte less gives 1.0.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 Б"},
      {1023, "1023 Б"},
      {1024, "1 КБ"},
      {1536, "2 КБ"},
      {1048575, "1024 КБ"},
      {1048576, "1.0 МБ"},
      {5767168, "5.5 МБ"},
      {1048576 + 52429, "1.1 МБ"},
      {1048576 + 52428, "1.0 МБ"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(formatBytes(n), QString::fromUtf8(want)) << n;
  EXPECT_FALSE(formatBytes(std::numeric_limits<int64_t>::max()).isEmpty());
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(formatBytes(10), "10 B");
  EXPECT_EQ(formatBytes(2048), "2 KB");
  EXPECT_EQ(formatBytes(3 * 1048576), "3.0 MB");
}

TEST(MimeForFileName, LastPieceLowerCase) {
  // Only the piece after the last dot counts, in lower case, so archive.tar.gz is looked up as gz.
  // A name without a dot is its own last piece, which is why "pdf" matches, and a trailing dot
  // leaves an empty piece that matches nothing.
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"photo.JPG", QString("image/jpeg")},
      {"archive.tar.gz", std::nullopt},
      {"pdf", QString("application/pdf")},
      {"README", std::nullopt},
      {"name.", std::nullopt},
      {"report.final.docx",
       QString("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
      {"song.mp3", QString("audio/mpeg")},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(mimeForFileName(name), want) << name;
}

}  // namespace note_test
