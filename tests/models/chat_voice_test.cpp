/*
 * Checks how chat messages, attachments, voice drafts, place suggestions and Alice status are read
 * from JSON, and how mentions are found in text. Some wrong values throw and others quietly become
 * a default, and the tests fix which is which for each field. Dates need the most care: an all-day
 * event is held as UTC midnights, while an all-day due date is a local midnight.
 */
#include "models/chat.h"
#include "models/voice.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace chat_voice_test {

using namespace models;

namespace {

// Has no "kind", so it also covers the default. The body names @ann while the list holds "u2":
// mentions come from the list and are not worked out from the body.
Json messageRow() {
  return {{"id", "m"},          {"project_id", "p"},
          {"author_id", "u"},   {"body", "привет @ann"},
          {"mentions", {"u2"}}, {"created_at", "2026-10-15T10:00:00Z"}};
}

// Collects the first capture of each match, which is the nickname without its @.
QStringList mentionsIn(const QString& text) {
  QStringList out;
  auto it = mentionPattern().globalMatch(text);
  while (it.hasNext()) out << it.next().captured(1);
  return out;
}

// The hour defaults to 0, so utc(y, m, d) is the UTC midnight that all-day events are compared
// with.
QDateTime utc(int y, int m, int d, int h = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
}

}  // namespace

TEST(ChatMessageJson, ReadsKindsAndDefaults) {
  const ChatMessage m = ChatMessage::fromJson(messageRow());
  EXPECT_EQ(m.mentions, QStringList({"u2"}));
  EXPECT_EQ(m.createdAt, utc(2026, 10, 15, 10));
  EXPECT_EQ(m.kind, ChatMessageKind::text);
  EXPECT_FALSE(m.pending);

  Json noStamp = messageRow();
  noStamp.erase("created_at");
  const QDateTime now(QDate(2026, 10, 15), QTime(12, 0), Qt::LocalTime);
  const ChatMessage fresh = ChatMessage::fromJson(noStamp, now);
  EXPECT_EQ(fresh.createdAt, now);
  EXPECT_EQ(fresh.createdAt.timeSpec(), Qt::LocalTime);

  // An unknown kind, another case, a number or null all read as plain text without throwing, so
  // such a message can still be shown.
  for (const auto& [kind, want] : std::vector<std::pair<Json, ChatMessageKind>>{
           {"task_assigned", ChatMessageKind::taskAssigned},
           {7, ChatMessageKind::text},
           {nullptr, ChatMessageKind::text},
           {"text", ChatMessageKind::text},
           {"TASK_ASSIGNED", ChatMessageKind::text}}) {
    Json j = messageRow();
    j["kind"] = kind;
    EXPECT_EQ(ChatMessage::fromJson(j).kind, want) << kind.dump();
  }

  // Mentions are stricter than the kind: one element that is not a string rejects the whole
  // message.
  Json badMentions = messageRow();
  badMentions["mentions"] = {"u2", 3};
  EXPECT_THROW(ChatMessage::fromJson(badMentions), JsonTypeError);
}

TEST(ChatMessageCopy, ReplacesBodyAndIsNeverPending) {
  ChatMessage m = ChatMessage::fromJson(messageRow());
  m.pending = true;
  const ChatMessage edited = m.copyWith("new", {}, utc(2026, 10, 16));
  EXPECT_FALSE(edited.pending);
  EXPECT_EQ(edited.body, "new");
  EXPECT_TRUE(edited.mentions.isEmpty());
  EXPECT_EQ(edited.editedAt, utc(2026, 10, 16));
  EXPECT_FALSE(edited.deletedAt);
  // Body and mentions are replaced by what is passed, but an empty stamp keeps the old one:
  // nullopt leaves the edit time at the 16th while the delete time is set to the 17th.
  const ChatMessage deleted = edited.copyWith("", {}, std::nullopt, utc(2026, 10, 17));
  EXPECT_EQ(deleted.editedAt, utc(2026, 10, 16));
  EXPECT_EQ(deleted.deletedAt, utc(2026, 10, 17));
  EXPECT_EQ(deleted.createdAt, m.createdAt);
}

TEST(ChatAttachment, EqualById) {
  const ChatAttachment a = ChatAttachment::fromJson(
      {{"id", "a"}, {"message_id", "m"}, {"project_id", "p"}, {"file_name", "x.png"}});
  ChatAttachment b = a;
  b.fileName = "other.pdf";
  // Only the id decides equality, so a changed file name is not seen as a change by ==.
  EXPECT_EQ(a, b);
  b.id = "b";
  EXPECT_NE(a, b);
  EXPECT_THROW(ChatAttachment::fromJson({{"id", "a"}, {"message_id", "m"}, {"project_id", "p"}}),
               JsonTypeError);
  // The type comes from the extension, whatever its case; an extension without a known type gives
  // no value, not a general one.
  EXPECT_EQ(OutgoingFile::fromPicked("a.PDF", "x").mimeType, QString("application/pdf"));
  EXPECT_FALSE(OutgoingFile::fromPicked("a.bin", "x").mimeType);
}

TEST(MentionPattern, FindsNicknamesAfterNonWordCharacters) {
  EXPECT_EQ(mentionsIn("hi @ann_42 and @bob!"), QStringList({"ann_42", "bob"}));
  EXPECT_EQ(mentionsIn("@ann at start"), QStringList({"ann"}));
  EXPECT_EQ(mentionsIn("mail x@ann_42 or 5@ann"), QStringList());
  EXPECT_EQ(mentionsIn("too short @ab"), QStringList());
  EXPECT_EQ(mentionsIn(QString::fromUtf8("кириллица @аня")), QStringList());
  // Only ASCII letters, digits and the underscore block a mention, so x@ann is skipped as part of
  // an address, while a Cyrillic letter before the @ does not stop it.
  EXPECT_EQ(mentionsIn(QString::fromUtf8("ж@ann")), QStringList({"ann"}));
  // A nickname has 3 to 32 characters: "ab" above is too short to match, and a run of 40 letters
  // is cut to its first 32 instead of being refused.
  EXPECT_EQ(mentionsIn("@" + QString(40, u'a')), QStringList({QString(32, u'a')}));
}

// The cursor counts the characters before it, so in "hi @an" 6 is the end and 4 is right behind
// the @. There the query is empty but present, which means a mention has just begun; nullopt means
// there is none. Text after the cursor is ignored.
TEST(MentionQueryBefore, ThePartialNicknameAtTheCursor) {
  EXPECT_EQ(mentionQueryBefore("hi @an", 6), QString("an"));
  EXPECT_EQ(mentionQueryBefore("hi @", 4), QString(""));
  EXPECT_EQ(mentionQueryBefore("@an", 3), QString("an"));
  EXPECT_EQ(mentionQueryBefore("hi @an rest", 6), QString("an"));
  EXPECT_EQ(mentionQueryBefore("hi x@an", 7), std::nullopt);
  EXPECT_EQ(mentionQueryBefore("hi @an ", 7), std::nullopt);
  // A cursor below 0 or beyond the length, here 7 for 6 characters, gives nothing and is not moved
  // into range.
  EXPECT_EQ(mentionQueryBefore("hi @an", -1), std::nullopt);
  EXPECT_EQ(mentionQueryBefore("hi @an", 7), std::nullopt);
  // The query must end right at the cursor, not before a line break.
  EXPECT_EQ(mentionQueryBefore("hi @an\n", 7), std::nullopt);
  EXPECT_EQ(mentionQueryBefore("line\n@an", 8), QString("an"));
}

TEST(VoiceDraftJson, AllDayEventDatesAreUtcMidnights) {
  const Json base = {{"kind", "event"},
                     {"all_day", true},
                     {"start_date", "2026-10-15"},
                     {"starts_at", "2026-10-15T09:00:00Z"},
                     {"ends_at", "2026-10-15T10:00:00Z"}};
  const VoiceDraft d = VoiceDraft::fromJson(base);
  EXPECT_EQ(d.kind, VoiceKind::event);
  // With all_day set, start_date wins over starts_at, and without an end_date the end is the next
  // midnight: the 15th gives the 15th to the 16th.
  EXPECT_EQ(d.startsAt, utc(2026, 10, 15));
  EXPECT_EQ(d.endsAt, utc(2026, 10, 16));

  // A given end_date is used as it stands: the 17th ends at the midnight that opens the 17th, with
  // no day added.
  Json withEnd = base;
  withEnd["end_date"] = "2026-10-17";
  EXPECT_EQ(VoiceDraft::fromJson(withEnd).endsAt, utc(2026, 10, 17));

  Json notAllDay = base;
  notAllDay["all_day"] = false;
  const VoiceDraft timed = VoiceDraft::fromJson(notAllDay);
  EXPECT_EQ(timed.startsAt, utc(2026, 10, 15, 9));
  EXPECT_EQ(timed.endsAt, utc(2026, 10, 15, 10));

  // An impossible day rolls over: February 2026 has 28 days, so the 30th is two days past its end
  // and becomes March 2.
  Json rolled = base;
  rolled["start_date"] = "2026-02-30";
  EXPECT_EQ(VoiceDraft::fromJson(rolled).startsAt, utc(2026, 3, 2));

  // The text "true" is not the JSON value true, so the draft is read as timed and starts_at
  // counts.
  Json textFlag = base;
  textFlag["all_day"] = "true";
  EXPECT_EQ(VoiceDraft::fromJson(textFlag).startsAt, utc(2026, 10, 15, 9));
}

// The time part of due_date is dropped, so T12:00 still gives 00:00 of that day.
TEST(VoiceDraftJson, AllDayDueDateIsLocalMidnight) {
  const VoiceDraft d = VoiceDraft::fromJson(
      {{"kind", "task"}, {"due_all_day", true}, {"due_date", "2026-10-15T12:00"}});
  ASSERT_TRUE(d.dueAt);
  EXPECT_EQ(*d.dueAt, QDateTime(QDate(2026, 10, 15), QTime(0, 0), Qt::LocalTime));
  EXPECT_EQ(d.dueAt->timeSpec(), Qt::LocalTime);

  // A due_date that cannot be read does not throw: due_at is used if present, and otherwise there
  // is no due time. A number in due_date is treated the same way.
  const VoiceDraft kept = VoiceDraft::fromJson(
      {{"due_all_day", true}, {"due_date", "15.10.2026"}, {"due_at", "2026-10-15T07:00:00Z"}});
  EXPECT_EQ(kept.dueAt, utc(2026, 10, 15, 7));
  EXPECT_FALSE(VoiceDraft::fromJson({{"due_all_day", true}, {"due_date", "x"}}).dueAt);
  EXPECT_FALSE(VoiceDraft::fromJson({{"due_all_day", true}, {"due_date", 20261015}}).dueAt);
}

TEST(VoiceDraftJson, KindsFlagsAndWarnings) {
  EXPECT_EQ(VoiceDraft::fromJson({{"kind", "reminder"}}).kind, VoiceKind::unknown);
  EXPECT_EQ(VoiceDraft::fromJson(Json::object()).kind, VoiceKind::unknown);
  EXPECT_EQ(voiceKindOf("note"), VoiceKind::note);

  const VoiceDraft d = VoiceDraft::fromJson({{"urgent", "true"},
                                             {"important", true},
                                             {"warnings", {1, "x"}},
                                             {"remind_min", "abc"},
                                             {"message", "Не понял"}});
  EXPECT_FALSE(d.urgent);
  EXPECT_TRUE(d.important);
  EXPECT_EQ(d.warnings, QStringList({"1", "x"}));
  // Text that is no number reads as 0, while an absent key reads as no value, so the two stay
  // distinct.
  EXPECT_EQ(d.remindMin, int64_t{0});
  EXPECT_EQ(d.message, QString::fromUtf8("Не понял"));
  EXPECT_FALSE(VoiceDraft::fromJson(Json::object()).remindMin);

  // The lenient reading has limits: warnings turn a number inside the list into text but need a
  // list, and an unreadable due_at throws although an unreadable due_date does not.
  EXPECT_THROW(VoiceDraft::fromJson({{"warnings", "x"}}), JsonTypeError);
  EXPECT_THROW(VoiceDraft::fromJson({{"title", 5}}), JsonTypeError);
  EXPECT_THROW(VoiceDraft::fromJson({{"due_at", "soon"}}), JsonFormatError);
}

TEST(PlaceSuggestionJson, CoordinatesAreNumbersOrNull) {
  // A whole number such as 55 is accepted and widened to 55.0; a number written as text throws,
  // and so does a missing value.
  const PlaceSuggestion p =
      PlaceSuggestion::fromJson({{"value", "Москва"}, {"lat", 55}, {"lon", 37.6}});
  EXPECT_EQ(p.lat, 55.0);
  EXPECT_EQ(p.lon, 37.6);
  const PlaceSuggestion none = PlaceSuggestion::fromJson({{"value", "x"}});
  EXPECT_FALSE(none.lat);
  EXPECT_FALSE(none.lon);
  EXPECT_THROW(PlaceSuggestion::fromJson({{"value", "x"}, {"lat", "55.7"}}), JsonTypeError);
  EXPECT_THROW(PlaceSuggestion::fromJson({{"lat", 1}}), JsonTypeError);
}

TEST(AliceStatusJson, TrueOnlyFlagsAndDenial) {
  const AliceStatus s = AliceStatus::fromJson({{"available", true},
                                               {"reason", "testers"},
                                               {"is_tester", "true"},
                                               {"for_all", 1},
                                               {"linked", true},
                                               {"linked_at", "2026-01-01T00:00:00Z"}});
  EXPECT_TRUE(s.available);
  // The reason is read on its own, even though available is true here.
  EXPECT_EQ(s.denial, AliceDenial::testers);
  EXPECT_FALSE(s.isTester);
  EXPECT_FALSE(s.forAll);
  EXPECT_TRUE(s.linked);
  EXPECT_EQ(s.linkedAt, utc(2026, 1, 1));
  EXPECT_FALSE(s.lastUsedAt);
  // An unknown, non-text or absent reason means no denial, whereas an unreadable date further down
  // throws.
  EXPECT_FALSE(AliceStatus::fromJson({{"reason", "other"}}).denial);
  EXPECT_FALSE(AliceStatus::fromJson({{"reason", 3}}).denial);
  EXPECT_FALSE(AliceStatus::fromJson(Json::object()).denial);
  EXPECT_THROW(AliceStatus::fromJson({{"last_used_at", "never"}}), JsonFormatError);
}

}  // namespace chat_voice_test
