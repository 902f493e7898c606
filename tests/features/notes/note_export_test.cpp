// The note exports: goldens of the three formats under tests/data/golden/note_export
// (DAYBERN_WRITE_GOLDEN=1 rewrites them; then read the diff), file names, the
// archive read back with libzip, and the attachment addresses.
#include "features/notes/note_export.h"

#include "core/local_zone.h"
#include "core/markdown/markdown.h"
#include "fake_repository.h"
#include "platform/async.h"
#include "platform/virtual_clock.h"
#include "state/session_providers.h"
#include "state/table_providers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <zip.h>

#include <sys/stat.h>

using namespace features::notes;
using models::Note;

namespace {

// Goes through core::LocalZone, as readZip does for the entry times, so expected and read values
// share one zone. A date given alone means 12:00.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return core::LocalZone::current()->at(QDate(y, mo, d), QTime(h, mi, s));
}

// Leaves createdAt and the project unset. An empty title gives the id "n"; otherwise the title
// doubles as the id, so notes of one archive stay distinct here as long as their titles differ.
Note note(QString title, QString body = {}, std::optional<QDateTime> updated = std::nullopt) {
  Note n;
  // The id has to be taken before the next line moves the title away; the other way round it would
  // be read from a moved-from string.
  n.id = title.isEmpty() ? QStringLiteral("n") : title;
  n.title = std::move(title);
  n.body = std::move(body);
  n.updatedAt = std::move(updated);
  return n;
}

// A file that cannot be opened yields a marker with its path instead of an empty string, so the
// comparison with an export fails and names the file.
QString readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing %1>").arg(path);
  return QString::fromUtf8(f.readAll());
}

// One archive member as a reader sees it. The mode is the Unix st_mode, file type bits included,
// and stays 0 when the entry was not marked as made on Unix.
struct Entry {
  QString name;
  QByteArray content;
  unsigned mode = 0;
  QDateTime mtime;
  bool utf8Flag = false;
};

// The entries in order, read with libzip; the UTF-8 flag from the central
// directory's general purpose bits.
std::vector<Entry> readZip(const QByteArray& bytes) {
  std::vector<Entry> entries;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, so it borrows the caller's bytes. They have to stay
  // alive until zip_close below.
  zip_source_t* source =
      zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
  // ZIP_CHECKCONS adds stricter consistency checks, so an archive that a lenient reader would
  // accept can still fail here.
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    ADD_FAILURE() << zip_error_strerror(&error);
    // After a failed open the source still belongs to the caller. After a successful one the
    // archive owns it and zip_close releases it, so only this path frees it.
    zip_source_free(source);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    Entry e;
    // The raw flag returns the stored bytes untouched. Without it libzip guesses the encoding and
    // converts, which could hide a name that was not written as UTF-8.
    e.name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW));
    zip_stat_t st;
    zip_stat_index(archive, zip_uint64_t(i), 0, &st);
    // libzip reports seconds since the epoch, while fromMs is given milliseconds.
    e.mtime = core::LocalZone::current()->fromMs(qint64(st.mtime) * 1000);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &opsys, &attributes);
    // For Unix entries the upper 16 bits hold st_mode: 0x81A40000 >> 16 is 0x81A4, which is octal
    // 0100644, a regular file with 0644.
    e.mode = opsys == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    // The uncompressed size from the stat sizes the buffer first, so that a single read can take
    // the entire content.
    e.content.resize(qsizetype(st.size));
    zip_fread(file, e.content.data(), st.size);
    zip_fclose(file);
    entries.push_back(e);
  }
  // Comes after the last read, since it also ends the use of the borrowed bytes. The entries hold
  // their own copies by now.
  zip_close(archive);
  std::size_t k = 0;
  // Each central directory header starts with PK 01 02, and the headers stand in the order of
  // libzip's indexes, so the k-th match belongs to entry k. The bound on k keeps a surplus match
  // from writing past the vector.
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0 && k < entries.size();
       at = bytes.indexOf("PK\x01\x02", at + 4), ++k) {
    // The general purpose bits take bytes 8 and 9 of the header, low byte first. Bit 11, the UTF-8
    // flag, is therefore bit 3 of byte 9, mask 0x08.
    entries[k].utf8Flag = (quint8(bytes[at + 9]) & 0x08) != 0;
  }
  return entries;
}

// One note with all that the exports treat specially.
struct GoldenNote {
  Note note = [] {
    Note n;
    n.id = QStringLiteral("g1");
    // The outer spaces test the trimming, and the tag, ampersand and both kinds of quote test the
    // HTML escaping.
    n.title = QStringLiteral("  Plan <b>&\"x'  ");
    // Attachment a1 has an address in urls below and a2 has none, so both outcomes of a picture
    // reference appear in one body. The link has a scheme that must not reach the HTML, and the
    // blank lines at the end test how the text is closed off.
    n.body = QStringLiteral(
        "Intro with a [bad link](javascript:alert(1)) and **bold**.\n\n"
        "![Chart](attachment:a1)\n\n![Lost](attachment:a2)\n\n- [x] done\n- [ ] open\n\n\n");
    return n;
  }();
  // The first name holds square brackets and its address round ones, both of which mean something
  // in a Markdown link. The second name carries LF, CRLF and U+2028, and what follows the first
  // break would read as a heading if it began a line.
  QList<ExportedFile> files{
      {QStringLiteral("chart_[v2].png"), 2048,
       QStringLiteral("https://files.example/a1?sig=x&n=(1)")},
      {QStringLiteral("notes\n# heading\r\n- item\u2028x.txt"), 512, std::nullopt},
  };
  ExportUrls urls{{QStringLiteral("a1"), QStringLiteral("https://files.example/a1?sig=x&n=(1)")}};
};

}  // namespace

TEST(NoteExport, MatchesTheGoldenFiles) {
  const QDir dir(QStringLiteral(DAYBERN_NOTE_EXPORT_DATA));
  // An unset variable reads as 0, so the goldens are rewritten only when the value is exactly 1.
  const bool write = qEnvironmentVariableIntValue("DAYBERN_WRITE_GOLDEN") == 1;
  const GoldenNote g;
  // A fixed moment keeps whatever the export takes from the clock equal to the stored text on
  // every run.
  const QDateTime now = local(2025, 3, 14, 9, 5);
  for (NoteExportFormat format : noteExportFormats()) {
    const QString path = dir.filePath(QStringLiteral("plan.") + extensionOf(format));
    SCOPED_TRACE(path.toStdString());
    const QString text = noteExport(g.note, format, g.files, g.urls, now);
    // The file object lives in this block alone, so its destructor has flushed and closed it
    // before readFile opens the same path below. After a rewrite the comparison checks that the
    // text survives the trip through UTF-8 and disk.
    if (write) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text.toUtf8());
    }
    EXPECT_EQ(text, readFile(path));
    // These checks do not depend on the golden, so they still bite in a run that has just
    // rewritten it. They cover the title's <b> tag and the body's javascript: link.
    if (format == NoteExportFormat::html) {
      EXPECT_FALSE(text.contains(QStringLiteral("<script")));
      EXPECT_FALSE(text.contains(QStringLiteral("<b>")));
      EXPECT_FALSE(text.contains(QStringLiteral("javascript:")));
    } else {
      // The name's line breaks stay inside its one line.
      EXPECT_FALSE(text.contains(QStringLiteral("\n# heading")));
    }
  }
}

TEST(NoteExport, AttachmentSectionsFollowTheAddresses) {
  const Note n = note(QStringLiteral("T"), QStringLiteral("![x](attachment:a9)"));
  const QList<ExportedFile> noLinks{{QStringLiteral("a.pdf"), 10, std::nullopt}};
  // Two cases for each format: with no files the attachment heading is absent, and with a file
  // that has no address its name is listed but the remark about temporary links is left out.
  for (NoteExportFormat format : noteExportFormats()) {
    const QString none = noteExport(n, format, {}, {}, local(2025, 1, 1));
    EXPECT_FALSE(none.contains(QStringLiteral("Вложения"))) << extensionOf(format).toStdString();
    const QString unlinked = noteExport(n, format, noLinks, {}, local(2025, 1, 1));
    EXPECT_TRUE(unlinked.contains(QStringLiteral("a.pdf")));
    EXPECT_FALSE(unlinked.contains(QStringLiteral("временные")));
  }
  // Without an address the reference stays as written.
  EXPECT_EQ(noteToMarkdown(n, {}, {}), "# T\n\n![x](attachment:a9)\n");
  // The underline has at least three signs: "ab" is 2 long and gets 3. Above that it follows the
  // title's visible length: in the next assertion two emoji, a space and "Plan" make 7 signs,
  // although QString counts 9 UTF-16 units.
  EXPECT_EQ(noteToText(note(QStringLiteral("ab"), QStringLiteral("x")), {}), "ab\n===\n\nx\n");
  // The title's line counts what is shown, and the body keeps its addresses.
  EXPECT_EQ(noteToText(note(QStringLiteral("\U0001F389\U0001F389 Plan"),
                            QStringLiteral("[page](https://a.example)")),
                       {}),
            QStringLiteral("\U0001F389\U0001F389 Plan\n=======\n\npage (https://a.example)\n"));
}

TEST(NoteFileNames, AreSafeOnEveryDesktop) {
  core::installPlainTextRenderer();
  const QString emoji = QStringLiteral("\U0001F600");
  // Lengths count UTF-16 units, with a limit of 80. 79 x and an emoji make 81, and since the
  // emoji's two halves may not be split it goes entirely, leaving 79; with 78 x it fits exactly.
  // 78 x followed by " ...x" is cut to 80 and then loses the trailing space and dot, which leaves
  // 78. Device names get an underscore in any case and with any extension, but COM10 and a
  // superscript four are no device names.
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("Plan: Q1/Q2?"), QStringLiteral("Plan Q1 Q2")},
      {QStringLiteral(" ..a\t\x01<b>|c*.. "), QStringLiteral("a b c")},
      {QString(100, u'x'), QString(80, u'x')},
      {QString(78, u'x') + QStringLiteral(" ...x"), QString(78, u'x')},
      {QString(79, u'x') + emoji, QString(79, u'x')},
      {QString(78, u'x') + emoji, QString(78, u'x') + emoji},
      {QStringLiteral("con"), QStringLiteral("_con")},
      {QStringLiteral("COM5"), QStringLiteral("_COM5")},
      {QStringLiteral("lpt9"), QStringLiteral("_lpt9")},
      {QStringLiteral("con.backup"), QStringLiteral("_con.backup")},
      {QStringLiteral("Nul .txt"), QStringLiteral("_Nul .txt")},
      {QStringLiteral("COM10"), QStringLiteral("COM10")},
      {QStringLiteral("com\u00b9"), QStringLiteral("_com\u00b9")},
      {QStringLiteral("LPT\u00b3.txt"), QStringLiteral("_LPT\u00b3.txt")},
      {QStringLiteral("COM\u2074"), QStringLiteral("COM\u2074")},
      // Format characters are dropped, also those outside the first plane.
      {QStringLiteral("\u202Egnp.exe"), QStringLiteral("gnp.exe")},
      {QStringLiteral("a\u200Bb\u2066c\u2069"), QStringLiteral("abc")},
      {QStringLiteral("x\U000E0041\U000E007Fy"), QStringLiteral("xy")},
      {QStringLiteral("\u200EC\u200FON"), QStringLiteral("_CON")},
      {QStringLiteral("console"), QStringLiteral("console")},
      {QStringLiteral("../../etc/passwd"), QStringLiteral("etc passwd")},
      {QStringLiteral("C:\\Windows"), QStringLiteral("C Windows")},
      {QStringLiteral(" \u00a0 "), QString()},
      // The prefix of a device name counts towards the limit.
      {QStringLiteral("CON.") + QString(76, u'x'), QStringLiteral("_CON.") + QString(75, u'x')},
      {QStringLiteral("NUL") + QString(76, u'.') + u'z', QStringLiteral("_NUL")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.toStdString());
    const QString once = safeFileName(c.in);
    EXPECT_EQ(once, c.out);
    // Holds with the underscore too: "CON." and 76 x are 80 long, the prefix makes 81, so one x is
    // cut. "NUL", 76 dots and a z lose the z in the same way, then the dots that are left at the
    // end.
    EXPECT_LE(once.size(), 80);
    // A second pass must change nothing: "_con" may not gain another underscore, and the cut may
    // not leave an end that would be trimmed again.
    EXPECT_EQ(safeFileName(once), once) << "a safe name stays as it is";
  }

  const QDateTime now = local(2025, 6, 1);
  // The extension is added to the cleaned title, and the note's missing dates play no part because
  // the title gives a usable name.
  EXPECT_EQ(noteFileName(note(QStringLiteral("Plan: Q1/Q2?")), NoteExportFormat::html, now),
            "Plan Q1 Q2.html");
  EXPECT_EQ(noteBaseName(note({}, QStringLiteral("# Heading text\n\nmore")), now), "Heading text");
  EXPECT_EQ(noteBaseName(note(QStringLiteral("  "), QStringLiteral("??"), local(2024, 2, 29)), now),
            "Заметка-2024-02-29");
  EXPECT_EQ(noteBaseName(note({}, {}), now), "Заметка-2025-06-01");
  EXPECT_EQ(noteBaseName(note(QStringLiteral("con")), now), "_con");
}

TEST(NotesToZip, WritesNamedDatedRegularFiles) {
  Note inProject =
      note(QStringLiteral("Отчёт"), QStringLiteral("body"), local(2025, 3, 14, 10, 20, 30));
  // ZIP's DOS timestamps span 1980 to 2107 in steps of two seconds. This note from 1970 and the
  // next from 2200 lie outside, so they are expected at the two ends of the range, the upper one
  // being 23:59:58.
  Note zero = note(QStringLiteral("Old"), {}, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
  Note future = note(QStringLiteral("Far"), {}, local(2200, 5, 1));
  Note created = note(QStringLiteral("Created"));
  // With no updatedAt the entry takes createdAt. The seconds are even, as an odd value could not
  // be stored in two-second steps. The note "Loose" has neither date and gets now.
  created.createdAt = local(2024, 1, 2, 3, 4, 6);
  Note unknown = note(QStringLiteral("Loose"));
  // An absent folder puts the note at the top level. The names given here are cleaned like titles:
  // "Работа: 2025" becomes "Работа 2025".
  const FolderOf folders = [](const Note& n) -> std::optional<QString> {
    if (n.title == u"Отчёт") return QStringLiteral("Работа: 2025");
    if (n.title == u"Loose") return std::nullopt;
    return QStringLiteral("Личные");
  };
  const QDateTime now = local(2025, 6, 1, 8, 0, 0);
  const auto entries =
      readZip(notesToZip({inProject, zero, future, created, unknown}, {}, folders, {}, now));
  ASSERT_EQ(entries.size(), 5u);
  const QStringList names = {"Работа 2025/Отчёт.md", "Личные/Old.md", "Личные/Far.md",
                             "Личные/Created.md", "Loose.md"};
  const QDateTime times[] = {local(2025, 3, 14, 10, 20, 30), local(1980, 1, 1, 0, 0, 0),
                             local(2107, 12, 31, 23, 59, 58), local(2024, 1, 2, 3, 4, 6), now};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].name, names[qsizetype(i)]);
    // Entries 0 to 3 have Cyrillic in their paths and need the flag. "Loose.md" is plain ASCII,
    // which reads the same either way, so its flag is left open.
    EXPECT_TRUE(entries[i].utf8Flag || i == 4);
    EXPECT_EQ(entries[i].mode, unsigned(S_IFREG | 0644));
    // Date and time are compared apart, so the wall clock counts and not the instant, which is
    // what == on two QDateTime values would compare.
    EXPECT_EQ(entries[i].mtime.date(), times[i].date());
    EXPECT_EQ(entries[i].mtime.time(), times[i].time());
  }
  EXPECT_EQ(entries[0].content, "# Отчёт\n\nbody\n");

  // One project's notes: no folders; names unique without regard to case.
  const auto flat = readZip(
      notesToZip({note("Plan"), note("plan"), note("Plan (2)"), note("PLAN")}, {}, {}, {}, now));
  // "plan" meets "Plan" and becomes "plan (2)". The title "Plan (2)" now meets that one and gets
  // its own suffix. "PLAN" finds both the bare name and (2) taken and moves on to (3).
  QStringList flatNames;
  for (const auto& e : flat) flatNames.append(e.name);
  EXPECT_EQ(flatNames, QStringList({"Plan.md", "plan (2).md", "Plan (2) (2).md", "PLAN (3).md"}));

  // Folders and files of the top level are unique among each other too.
  const FolderOf byTitle = [](const Note& n) -> std::optional<QString> {
    if (n.title == u"clash") return std::nullopt;
    return n.body;  // the project's name
  };
  // Folders take their names before the top-level files: the note "clash" comes first in the list,
  // yet it yields to the folder "Clash.md". "Work" and "work" are different projects and get two
  // folders, while the last note names the same project as the second and joins its folder. The
  // entries keep the order of the notes.
  const auto mixed = readZip(notesToZip({note("clash"), note("a", "Clash.md"), note("b", "Work"),
                                         note("c", "work"), note("d", "Clash.md")},
                                        {}, byTitle, {}, now));
  QStringList mixedNames;
  for (const auto& e : mixed) mixedNames.append(e.name);
  EXPECT_EQ(mixedNames, QStringList({"clash (2).md", "Clash.md/a.md", "Work/b.md", "work (2)/c.md",
                                     "Clash.md/d.md"}));
  // readZip returns no entries for a failed open as well, but it records a failure then, so this
  // line passes only for bytes that libzip opens.
  EXPECT_TRUE(readZip(notesToZip({}, {}, {}, {}, now)).empty());
}

TEST(ExportFilesFor, AsksSixAddressesAtATime) {
  platform::VirtualClock clock(QDateTime(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc()));
  platform::VirtualTimerFactory timers(clock);
  auto repo = std::make_shared<state::testing::FakeRepository>(QStringLiteral("u1"), timers);
  data::Rows<models::NoteAttachment> rows;
  // a0 to a11 alternate between n0 (even) and n1 (odd), and a12 belongs to a note that is not
  // asked for. That leaves 12 addresses to fetch.
  for (int i = 0; i < 13; ++i) {
    rows.push_back(std::make_shared<models::NoteAttachment>(
        models::NoteAttachment{QStringLiteral("a%1").arg(i),
                               i == 12 ? QStringLiteral("other") : QStringLiteral("n%1").arg(i % 2),
                               QStringLiteral("f%1.txt").arg(i), 100 * i, std::nullopt}));
  }
  int inFlight = 0;
  int most = 0;
  repo->attachmentUrls = [&](models::NoteAttachment a) -> QCoro::Task<QUrl> {
    most = std::max(most, ++inFlight);
    // The sleep in virtual time keeps a call open while others start. Without a suspension each
    // would finish before the next began, and the highest count would be 1.
    co_await platform::sleepFor(timers, 10);
    // Counted down before the throw below, so a failed call frees its place in the count as well.
    --inFlight;
    if (a.id == u"a3") throw std::runtime_error("gone");
    if (a.id == u"a4") co_return QUrl(QStringLiteral("data:text/plain,x"));
    co_return QUrl(QStringLiteral("https://files.example/") + a.id);
  };
  platform::ProviderContainer container(
      {state::repositoryProvider.overrideWithValue(repo),
       state::attachmentsProvider.overrideWith([rows](platform::Ref&) {
         return platform::AsyncValue<data::TableRows<models::NoteAttachment>>::data(rows);
       })},
      &timers);
  ExportUrls urls;
  std::optional<FilesByNote> files;
  const QStringList ids{QStringLiteral("n0"), QStringLiteral("n1")};
  // The coroutine reaches its captures through the lambda object, so the lambda is a named local
  // that outlives the task instead of a temporary.
  auto run = [&]() -> QCoro::Task<void> { files = co_await exportFilesFor(container, ids, urls); };
  auto task = run();
  // Twelve addresses, six at a time and 10 ms each, need about 20 ms. The loop allows 100 and
  // stops as soon as the result is there.
  for (int i = 0; i < 10 && !files; ++i) clock.advance(10);
  ASSERT_TRUE(files);
  EXPECT_EQ(most, 6);
  // Of the 12 addresses asked for, a3 throws and a4 answers with a data: address, which is not
  // taken over. Neither failure stops the others.
  EXPECT_EQ(urls.size(), 10);
  EXPECT_FALSE(urls.contains("a3"));
  EXPECT_FALSE(urls.contains("a4"));
  // a1, a3, a5, a7, a9 and a11. A file whose address failed keeps its place in the list and merely
  // lacks the link, as a3 at index 1 and a4 at index 2 of n0 show.
  ASSERT_EQ(files->value("n1").size(), 6);
  EXPECT_EQ(files->value("n1")[1], (ExportedFile{"f3.txt", 300, std::nullopt}));
  EXPECT_EQ(files->value("n0")[2], (ExportedFile{"f4.txt", 400, std::nullopt}));
  EXPECT_EQ(files->value("n0")[1],
            (ExportedFile{"f2.txt", 200, QStringLiteral("https://files.example/a2")}));
  EXPECT_FALSE(files->contains("other"));
}
