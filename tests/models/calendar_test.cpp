/*
 * Checks how calendar events, calendars and accounts are read from JSON, written back, copied and
 * queried. The event tests start from one complete row and change what they need in their own
 * copy, so a failure points at the changed field. The calendar and account tests pass little more
 * than the required keys, to show what the rest defaults to. Only the account test depends on the
 * language, and it restores it.
 */
#include "models/calendar.h"
#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace calendar_test {

using namespace models;

namespace {

// Gives the keys in iteration order. The order test compares them with a list that is not
// alphabetical, so Json has to keep the order of insertion.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// A valid row with the optional fields filled in, returned by value so that a test can alter it
// freely. The two exdates use different offsets on purpose, Z and +03:00.
Json eventRow() {
  return {{"id", "e1"},
          {"calendar_id", "c1"},
          {"owner_id", "u1"},
          {"title", "Планёрка"},
          {"description", "d"},
          {"location", "room"},
          {"starts_at", "2026-10-15T07:00:00Z"},
          {"ends_at", "2026-10-15T08:00:00Z"},
          {"all_day", false},
          {"rrule", "FREQ=DAILY"},
          {"exdates", {"2026-10-16T07:00:00Z", "2026-10-17T10:00:00+03:00"}},
          {"recurrence_id", nullptr},
          {"reminder_minutes", 15},
          {"uid", "uid-1"},
          {"deleted_at", nullptr},
          {"created_at", "2026-10-01T00:00:00Z"},
          {"project_id", "p1"},
          {"participants", {"u2"}}};
}

// Needed because provider labels follow the current language.
struct LanguageGuard {
  l10n::AppLanguage saved = l10n::appLanguage();
  ~LanguageGuard() { l10n::setAppLanguage(saved); }
};

}  // namespace

TEST(EventJson, ReadsEveryField) {
  const CalendarEvent e = CalendarEvent::fromJson(eventRow());
  EXPECT_EQ(e.startsAt, QDateTime(QDate(2026, 10, 15), QTime(7, 0), Qt::UTC));
  ASSERT_EQ(e.exdates.size(), 2u);
  // 10:00+03:00 is 07:00 UTC. QDateTime compares moments, so the check holds whatever time spec
  // the value is stored with.
  EXPECT_EQ(e.exdates[1], QDateTime(QDate(2026, 10, 17), QTime(7, 0), Qt::UTC));
  EXPECT_EQ(e.reminderMinutes, int64_t{15});
  EXPECT_EQ(e.uid, "uid-1");
  EXPECT_EQ(e.participants, QStringList({"u2"}));
  EXPECT_TRUE(e.isRecurring());
}

TEST(EventJson, RejectsBadRows) {
  // Each pair replaces one key of a valid row. One bad element spoils the whole list, and a bare
  // string is not taken for a list of one.
  const std::vector<std::pair<const char*, Json>> bad = {
      {"ends_at", nullptr},
      {"starts_at", "later"},
      {"exdates", "2026-10-16T07:00:00Z"},
      {"exdates", Json::array({"2026-10-16T07:00:00Z", "not a date"})},
      {"exdates", Json::array({nullptr})},
      {"calendar_id", 3},
      {"participants", Json::array({1})},
  };
  for (const auto& [key, v] : bad) {
    Json j = eventRow();
    j[key] = v;
    // EXPECT_THROW also accepts types derived from the named one, so wrong types and unreadable
    // dates can share this table.
    EXPECT_THROW(CalendarEvent::fromJson(j), JsonError) << key << "=" << v.dump();
  }
  Json noEnd = eventRow();
  noEnd.erase("ends_at");
  EXPECT_THROW(CalendarEvent::fromJson(noEnd), JsonTypeError);
}

// Absent is not the same as malformed: missing lists read as empty, and a missing reminder reads
// as no value, not as 0 minutes.
TEST(EventJson, AbsentListsReadEmpty) {
  Json j = eventRow();
  j.erase("exdates");
  j.erase("participants");
  j.erase("reminder_minutes");
  const CalendarEvent e = CalendarEvent::fromJson(j);
  EXPECT_TRUE(e.exdates.empty());
  EXPECT_TRUE(e.participants.isEmpty());
  EXPECT_FALSE(e.reminderMinutes);
}

TEST(EventJson, WritesKeysInOrderAndUidOnlyWhenSet) {
  const CalendarEvent e = CalendarEvent::fromJson(eventRow());
  // Three keys of the row are left out: recurrence_id and deleted_at, which are null, and
  // created_at, which is set and still not written.
  const std::vector<std::string> want = {
      "id",       "calendar_id",      "owner_id", "title",      "description",
      "location", "starts_at",        "ends_at",  "all_day",    "rrule",
      "exdates",  "reminder_minutes", "uid",      "project_id", "participants"};
  EXPECT_EQ(keysOf(e.toJson()), want);

  CalendarEvent noUid = e;
  noUid.uid.clear();
  EXPECT_FALSE(noUid.toJson().contains("uid"));
  EXPECT_FALSE(noUid.toJson().contains("recurrence_id"));
  EXPECT_FALSE(noUid.toJson().contains("created_at"));
}

TEST(EventJson, ExdatesAreWrittenInUtc) {
  CalendarEvent e = CalendarEvent::fromJson(eventRow());
  // Built in local time so that the writer has to convert. In a zone three hours ahead of UTC,
  // 10:00 must come out as 07:00 with a Z.
  const QDateTime local(QDate(2026, 7, 1), QTime(10, 0), Qt::LocalTime);
  e.exdates = {local};
  const Json ex = e.toJson()["exdates"];
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0], tsToJson(local.toUTC()));
  EXPECT_EQ(ex[0].get<std::string>().back(), 'Z');
}

TEST(EventJson, RoundTripKeepsEveryWrittenField) {
  const CalendarEvent e = CalendarEvent::fromJson(eventRow());
  const CalendarEvent back = CalendarEvent::fromJson(e.toJson());
  // Events are compared through their JSON because toJson() drops some fields, such as created_at,
  // which therefore do not survive the trip.
  EXPECT_EQ(back.toJson(), e.toJson());
  EXPECT_EQ(back.exdates, e.exdates);
  EXPECT_EQ(back.startsAt, e.startsAt);
  EXPECT_EQ(back.reminderMinutes, e.reminderMinutes);
}

TEST(EventRules, IsRecurring) {
  CalendarEvent e = CalendarEvent::fromJson(eventRow());
  e.recurrenceId = e.startsAt;
  EXPECT_FALSE(e.isRecurring());
  // The recurrence id must go before the rule is tested, since it alone makes isRecurring() false
  // and would hide the result of the next two checks.
  e.recurrenceId.reset();
  e.rrule = "";
  EXPECT_FALSE(e.isRecurring());
  e.rrule.reset();
  EXPECT_FALSE(e.isRecurring());
}

TEST(EventCopy, KeepsClearsAndSets) {
  const CalendarEvent e = CalendarEvent::fromJson(eventRow());
  EXPECT_EQ(e.copyWith({}).toJson(), e.toJson());
  // A field left out keeps its value, so clearing one needs its own form, nullValue<T>(). The
  // designated fields must follow the order in which they are declared.
  const CalendarEvent c = e.copyWith({.title = QString("new"),
                                      .rrule = nullValue<QString>(),
                                      .reminderMinutes = nullValue<int64_t>()});
  EXPECT_EQ(c.title, "new");
  EXPECT_FALSE(c.rrule);
  EXPECT_FALSE(c.reminderMinutes);
  EXPECT_EQ(c.projectId, e.projectId);
  EXPECT_EQ(c.uid, e.uid);
}

TEST(EventOccurrence, AllDayLike) {
  auto timed = std::make_shared<const CalendarEvent>(CalendarEvent::fromJson(eventRow()));
  const QDateTime ten(QDate(2026, 10, 15), QTime(10, 0), Qt::UTC);
  // The limit is a full 24 hours: 10:00 to 10:00 the next day counts, 23 h 59 min does not. With
  // the all-day flag set, even one minute counts. The outer parentheses keep the macro from
  // splitting its argument at the commas inside the braces.
  EXPECT_TRUE((EventOccurrence{timed, ten, ten.addDays(1)}).isAllDayLike());
  EXPECT_FALSE((EventOccurrence{timed, ten, ten.addDays(1).addSecs(-60)}).isAllDayLike());
  CalendarEvent allDay = *timed;
  allDay.allDay = true;
  auto allDayPtr = std::make_shared<const CalendarEvent>(allDay);
  EXPECT_TRUE((EventOccurrence{allDayPtr, ten, ten.addSecs(60)}).isAllDayLike());
}

TEST(CalendarInfoJson, DefaultsAndCopy) {
  const CalendarInfo c = CalendarInfo::fromJson({{"id", "c"}, {"owner_id", "u"}});
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(c.color, 0xFF2196F3);
  EXPECT_TRUE(c.isVisible);
  EXPECT_FALSE(c.isReadonly);
  EXPECT_FALSE(c.isDefault);
  EXPECT_FALSE(c.accountId);
  // A given false is told apart from a field left out, so the flag changes while the color stays.
  const CalendarInfo d = c.copyWith({.isVisible = false});
  EXPECT_FALSE(d.isVisible);
  EXPECT_EQ(d.color, c.color);
  EXPECT_THROW(CalendarInfo::fromJson({{"id", "c"}}), JsonTypeError);
  EXPECT_THROW(CalendarInfo::fromJson({{"id", "c"}, {"owner_id", "u"}, {"is_visible", 1}}),
               JsonTypeError);
}

TEST(CalendarAccountJson, DefaultsProviderAndLabel) {
  LanguageGuard guard;
  const CalendarAccount a = CalendarAccount::fromJson({{"id", "a"}});
  EXPECT_EQ(a.provider, "yandex");
  EXPECT_EQ(a.timezone, "Europe/Moscow");
  EXPECT_EQ(a.syncIntervalMinutes, 30);
  EXPECT_TRUE(a.twoWay);
  EXPECT_EQ(a.kind(), CalendarProvider::yandex);

  const CalendarAccount g = CalendarAccount::fromJson({{"id", "a"}, {"provider", "google"}});
  EXPECT_EQ(g.kind(), CalendarProvider::google);
  // Names are matched by case, so "Google" is not google and falls back to yandex; the label below
  // follows that fallback.
  const CalendarAccount odd = CalendarAccount::fromJson({{"id", "a"}, {"provider", "Google"}});
  EXPECT_EQ(odd.kind(), CalendarProvider::yandex);
  l10n::setAppLanguage(l10n::AppLanguage::en);
  EXPECT_EQ(odd.providerLabel(), "Yandex Calendar");
  EXPECT_EQ(labelOf(CalendarProvider::ics), "Subscription by link");
  // The same object gives another label after the switch, so the label must be made on each call
  // and not stored when the row is read.
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(odd.providerLabel(), QString::fromUtf8("Яндекс Календарь"));

  const CalendarAccount c = a.copyWith({.syncIntervalMinutes = 60});
  EXPECT_EQ(c.syncIntervalMinutes, 60);
  EXPECT_TRUE(c.twoWay);
}

}  // namespace calendar_test
