// The chat's row rules without a screen: pictures and files, mentions,
// grouping and day chips (in the zone the test runs under, and in New York
// across the spring change), and the avatar's stable colour and letter.
#include "features/projects/chat_rows.h"
#include "core/local_zone.h"
#include "features/projects/avatar.h"
#include "l10n/l10n.h"
#include "support/scoped_local_zone.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace features::projects::chat_rows_test {
namespace {

using models::ChatAttachment;
using models::ChatMessage;

// The name serves as both id and file name, so a test can tell which attachment landed where by
// its name. Leaving out the MIME type makes the file name the only clue to what the attachment is.
ChatAttachment file(const char* name, std::optional<QString> mime = std::nullopt) {
  ChatAttachment a;
  a.id = QString::fromLatin1(name);
  a.messageId = QStringLiteral("m");
  a.fileName = QString::fromLatin1(name);
  a.sizeBytes = 1000;
  a.mimeType = std::move(mime);
  return a;
}

// Both ways of recognising a picture are covered: photo.jpg has no type and counts by its
// extension, while scan has no extension and counts by its type. phone.heic goes to the files
// although its type starts with image/, so that prefix alone must not decide. Each list keeps the
// order of the input.
TEST(ChatRows, PicturesComeBeforeFilesAndHeicIsAFile) {
  const data::Rows<ChatAttachment> all = {
      std::make_shared<const ChatAttachment>(file("report.pdf")),
      std::make_shared<const ChatAttachment>(file("photo.jpg")),
      std::make_shared<const ChatAttachment>(file("phone.heic", QStringLiteral("image/heic"))),
      std::make_shared<const ChatAttachment>(file("scan", QStringLiteral("image/png"))),
      std::make_shared<const ChatAttachment>(file("notes.txt", QStringLiteral("text/plain")))};
  const SplitAttachments split = splitAttachments(all);
  ASSERT_EQ(split.pictures.size(), 2u);
  EXPECT_EQ(split.pictures[0]->id, QStringLiteral("photo.jpg"));
  EXPECT_EQ(split.pictures[1]->id, QStringLiteral("scan"));
  ASSERT_EQ(split.files.size(), 3u);
  EXPECT_EQ(split.files[0]->id, QStringLiteral("report.pdf"));
  EXPECT_EQ(split.files[1]->id, QStringLiteral("phone.heic"));
}

// A span is a start and a length in UTF-16 units, with the "@" counted. In "Привет, @VeLiNa!" the
// six letters, the comma and the space take 0 to 7, so the mention starts at 8 and is 7 long; an
// offset in UTF-8 bytes would be 14. The member names are in lower case while the body may use any
// case.
TEST(ChatRows, MentionsOfMembersInAnyCaseOnly) {
  const QSet<QString> members = {QStringLiteral("velina"), QStringLiteral("demo")};
  struct Case {
    const char* body;
    std::vector<MentionSpan> spans;
  };
  const Case cases[] = {
      {"@velina привет", {{0, 7}}},
      {"Привет, @VeLiNa!", {{8, 7}}},
      {"пиши на me@velina.ru", {}},      // an e-mail address
      {"x_@velina", {}},                 // after an underscore
      {"@stranger и @demo", {{12, 5}}},  // not a member, then a member
      {"(@demo)", {{1, 5}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mentionSpans(QString::fromUtf8(c.body), members), c.spans) << c.body;
  }
}

// Leaves the message confirmed, undeleted and without a body; tests that need another state set it
// on the returned copy.
ChatMessage message(const char* id, const char* author, const QDateTime& at) {
  ChatMessage m;
  m.id = QString::fromLatin1(id);
  m.projectId = QStringLiteral("p");
  m.authorId = QString::fromLatin1(author);
  m.createdAt = at;
  return m;
}

// Callers list messages in reading order, but buildChatRows takes them newest first, hence the
// reversal. The rows come back oldest first, so rows[i] belongs to the i-th message passed in.
// Attachments and profiles are empty here.
std::vector<ChatRow> rowsOf(std::vector<ChatMessage> oldestFirst, std::optional<QString> me) {
  data::Rows<ChatMessage> newestFirst;
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it)
    newestFirst.push_back(std::make_shared<const ChatMessage>(*it));
  const QHash<QString, data::Rows<ChatAttachment>> files;
  const state::ById<models::Profile> profiles;
  return buildChatRows({newestFirst, files, profiles, std::move(me)});
}

TEST(ChatRows, GroupsBreakAfterFiveMinutesAnotherAuthorOrANewDay) {
  // Day breaks follow the local zone, so the base is 10:00 in that zone: the messages up to 620 s
  // later stay on the same day wherever the test runs, and only the one a day later opens a new
  // day.
  const QDateTime base = core::LocalZone::current()->at(QDate(2026, 3, 10), QTime(10, 0));
  const auto rows =
      rowsOf({message("a", "velina", base), message("b", "velina", base.addSecs(300)),
              message("c", "velina", base.addSecs(601)), message("d", "me", base.addSecs(610)),
              message("e", "velina", base.addSecs(620)), message("f", "velina", base.addDays(1))},
             QStringLiteral("me"));
  ASSERT_EQ(rows.size(), 6u);
  // The oldest loaded message opens its day as well as its group.
  EXPECT_TRUE(rows[0].newDay);
  EXPECT_TRUE(rows[0].showAuthor);
  EXPECT_FALSE(rows[1].newGroup) << "exactly 300 s still groups";
  EXPECT_FALSE(rows[1].showAuthor);
  // The gap runs from b at 300 s to c at 601 s, which is 301 s and one past the limit.
  EXPECT_TRUE(rows[2].newGroup) << "301 s start a new group";
  EXPECT_TRUE(rows[2].showAuthor);
  EXPECT_TRUE(rows[3].mine);
  EXPECT_FALSE(rows[3].showAuthor) << "mine never shows the author";
  EXPECT_TRUE(rows[4].showAuthor) << "another author";
  EXPECT_TRUE(rows[5].newDay);
  EXPECT_FALSE(rows[4].newDay);
}

// Three rules that can collide are checked here. Deletion wins over the message kind, so a deleted
// taskAssigned message is drawn as a message and not as a notice. A pending message has no menu
// even though it is my own. A live notice still reports that it mentions me, from its mentions
// list, as it has no body.
TEST(ChatRows, DeletedAndPendingMessagesHaveNoMenuAndNoticesNeedAliveness) {
  const QDateTime base = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
  ChatMessage deleted = message("d", "velina", base);
  deleted.deletedAt = base;
  deleted.kind = models::ChatMessageKind::taskAssigned;
  ChatMessage pending = message("p", "me", base.addSecs(10));
  pending.pending = true;
  ChatMessage notice = message("n", "velina", base.addSecs(20));
  notice.kind = models::ChatMessageKind::taskAssigned;
  notice.mentions = {QStringLiteral("me")};
  const auto rows = rowsOf({deleted, pending, notice}, QStringLiteral("me"));
  EXPECT_FALSE(rows[0].hasMenu);
  EXPECT_EQ(rows[0].kind, ChatRow::Kind::message) << "a deleted notice is a deleted bubble";
  EXPECT_FALSE(rows[1].hasMenu);
  EXPECT_EQ(rows[2].kind, ChatRow::Kind::notice);
  EXPECT_TRUE(rows[2].mentionsMe);
}

TEST(ChatRows, DayChipNamesTodayYesterdayThisYearAndOtherYears) {
  const auto zone = core::LocalZone::current();
  // Half past midnight separates calendar days from elapsed time: 00:05 is 25 minutes back and is
  // today, while 00:10 on the day before is 24 h 20 min back and must still be yesterday.
  const QDateTime now = zone->at(QDate(2026, 3, 10), QTime(0, 30));
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(dayHeaderText(zone->at(QDate(2026, 3, 10), QTime(0, 5)), now),
            QStringLiteral("Сегодня"));
  EXPECT_EQ(dayHeaderText(zone->at(QDate(2026, 3, 9), QTime(0, 10)), now), QStringLiteral("Вчера"));
  EXPECT_EQ(dayHeaderText(zone->at(QDate(2026, 3, 3), QTime(12, 0)), now),
            QStringLiteral("3 марта"));
  // Only the presence of the year is checked, not the whole wording. The date is less than three
  // months back, so it is the change of year that brings the number in, not the distance.
  EXPECT_TRUE(dayHeaderText(zone->at(QDate(2025, 12, 31), QTime(12, 0)), now).contains(u"2025"));
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(dayHeaderText(zone->at(QDate(2026, 3, 3), QTime(12, 0)), now),
            QStringLiteral("March 3"));
  // The language is set outside this test's own objects, so it is put back for whatever runs next.
  // The checks above are EXPECTs, which let the run reach this line even when one fails.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
}

TEST(ChatRows, YesterdayIsTheCalendarDayBeforeAfterAShortDay) {
  // 9 March 2025 had 23 hours in New York: 24 h before 10 March 00:30 is 8 March.
  ScopedLocalZone newYork("America/New_York");
  const QTimeZone ny("America/New_York");
  const QDateTime now(QDate(2025, 3, 10), QTime(0, 30), ny);
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(dayHeaderText(QDateTime(QDate(2025, 3, 9), QTime(0, 15), ny), now),
            QStringLiteral("Вчера"));
  // This is the case that counting hours gets wrong: with the skipped hour, 23:45 on 8 March is
  // only 23 h 45 min before now, yet it is two calendar days back and so gets its date.
  EXPECT_EQ(dayHeaderText(QDateTime(QDate(2025, 3, 8), QTime(23, 45), ny), now),
            QStringLiteral("8 марта"));
}

// The hue comes from the profile id alone here, as no name is set. The exact numbers are pinned,
// so a change to the calculation that would recolour existing avatars fails this test.
TEST(Avatar, HueIsStableAndTheLetterIsTheFirstGrapheme) {
  models::Profile demo;
  demo.id = QStringLiteral("demo-user");
  models::Profile velina;
  velina.id = QStringLiteral("demo-velina");
  EXPECT_EQ(avatarHue(&demo), 70);
  EXPECT_EQ(avatarHue(&velina), 190);
  EXPECT_EQ(avatarHue(nullptr), 0);
  EXPECT_EQ(avatarColor(nullptr), QColor::fromHslF(0, 0.45, 0.55));

  struct Case {
    const char* name;
    std::optional<const char*> nickname;
    const char* letter;
  };
  // The letter is taken from the display name, or from the nickname when that is empty, and is put
  // in upper case. It must be cut at a grapheme boundary: the thumb with its skin tone is four
  // UTF-16 units, and "e" with a combining accent is two, so taking the first QChar would break
  // both.
  const Case cases[] = {
      {"велина", std::nullopt, "В"},
      {"", "nick", "N"},                                // "@nick" without its "@"
      {"👍🏽 Лайк", std::nullopt, "👍🏽"},  // one grapheme of two code points
      {"e\u0301cole", std::nullopt, "E\u0301"},
  };
  for (const Case& c : cases) {
    models::Profile p;
    p.id = QStringLiteral("x");
    p.displayName = QString::fromUtf8(c.name);
    if (c.nickname) p.nickname = QString::fromUtf8(*c.nickname);
    EXPECT_EQ(avatarLetter(&p), QString::fromUtf8(c.letter)) << c.name;
  }
  EXPECT_EQ(avatarLetter(nullptr), QStringLiteral("?"));
}

}  // namespace
}  // namespace features::projects::chat_rows_test
