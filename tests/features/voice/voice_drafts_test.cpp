// The drafts of spoken commands as records, under the zone the test runs in.

#include "features/voice/voice_drafts.h"
#include "core/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

namespace voice_drafts_test {

namespace {

using models::VoiceDraft;

// The static pointer keeps the zone alive, so the reference stays valid for the whole run. The
// zone is taken once, at the first call.
const core::LocalZone& zone() {
  static const std::shared_ptr<const core::LocalZone> current = core::LocalZone::current();
  return *current;
}

// A wall-clock time in the zone of the run. Expected values built with it hold in whichever zone
// the tests are started.
QDateTime local(int y, int mo, int d, int h, int mi) {
  return zone().at(QDate(y, mo, d), QTime(h, mi));
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// A timed due is reminded that many minutes before it: 15:30 less 30 is 15:00. An all-day due
// counts back from 09:00 local on its day, so 60 minutes give 08:00. Without a due date both the
// reminder and the all-day flag are dropped.
TEST(VoiceDrafts, TaskDueReminderAndLevels) {
  struct Case {
    const char* name;
    VoiceDraft draft;
    std::optional<QDateTime> due;
    bool allDay;
    std::optional<QDateTime> remind;
  };
  VoiceDraft allDay;
  allDay.dueAt = local(2026, 3, 12, 0, 0);
  allDay.dueAllDay = true;
  allDay.remindMin = 60;
  VoiceDraft timed;
  timed.dueAt = utc(2026, 3, 12, 15, 30);
  timed.remindMin = 30;
  VoiceDraft noDue;
  noDue.remindMin = 15;
  noDue.dueAllDay = true;
  // Across the clocks going forward (New York, 8 March 2026): 09:00 local
  // still counts on the day's own offset.
  VoiceDraft acrossChange;
  // In New York that night 02:00 becomes 03:00, so nine hours after midnight is already 10:00.
  // Counting from there, 120 minutes would give 08:00 in place of the expected 07:00. In a zone
  // without a change that day this is an ordinary case.
  acrossChange.dueAt = local(2026, 3, 8, 0, 0);
  acrossChange.dueAllDay = true;
  acrossChange.remindMin = 120;
  const std::vector<Case> cases = {
      {"all-day, 60 min", allDay, local(2026, 3, 12, 0, 0), true, local(2026, 3, 12, 8, 0)},
      {"timed, 30 min", timed, utc(2026, 3, 12, 15, 30), false, utc(2026, 3, 12, 15, 0)},
      {"no due", noDue, std::nullopt, false, std::nullopt},
      {"all-day across a clock change", acrossChange, local(2026, 3, 8, 0, 0), true,
       local(2026, 3, 8, 7, 0)},
  };
  for (const Case& c : cases) {
    models::Task blank;
    blank.id = QStringLiteral("t1");
    blank.ownerId = QStringLiteral("u1");
    const models::Task task = features::voice::applyTaskDraft(blank, c.draft, zone());
    // The blank's own fields must survive: the draft is laid over it and does not replace it.
    EXPECT_EQ(task.id, QStringLiteral("t1")) << c.name;
    EXPECT_EQ(task.dueAt, c.due) << c.name;
    EXPECT_EQ(task.dueAllDay, c.allDay) << c.name;
    EXPECT_EQ(task.remindAt, c.remind) << c.name;
    // QDateTime compares instants, so the check above would also pass for a due left in UTC. The
    // offset shows whether it was really converted.
    if (task.dueAt && !task.dueAllDay) {
      EXPECT_EQ(task.dueAt->offsetFromUtc(), zone().offsetAt(task.dueAt->toMSecsSinceEpoch()))
          << c.name << ": a timed due is in local time";
    }
  }
  VoiceDraft levels;
  levels.title = QStringLiteral("Отчёт");
  levels.text = QStringLiteral("к пятнице");
  levels.urgent = true;
  const models::Task task = features::voice::applyTaskDraft({}, levels, zone());
  EXPECT_EQ(task.title, QStringLiteral("Отчёт"));
  EXPECT_EQ(task.notes, QStringLiteral("к пятнице"));
  // The draft's urgent flag becomes level 3. Importance was not spoken of and comes out as 1.
  EXPECT_EQ(task.urgency, 3);
  EXPECT_EQ(task.importance, 1);
}

TEST(VoiceDrafts, EventStartWithoutOneIsTheNextWholeHour) {
  struct Case {
    QDateTime now;
    QDateTime start;
  };
  // The next hour is strictly later: exactly 09:00 gives 10:00, not 09:00. 23:40 rolls over to
  // midnight of the next day, and 23:05 on 31 December into the new year.
  const std::vector<Case> cases = {
      {local(2026, 3, 10, 23, 40), local(2026, 3, 11, 0, 0)},
      {local(2026, 3, 10, 9, 0), local(2026, 3, 10, 10, 0)},
      {local(2026, 12, 31, 23, 5), local(2027, 1, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    const auto start = features::voice::draftEventStart(VoiceDraft{}, c.now, zone());
    EXPECT_EQ(start.start, c.start) << c.now.toString(Qt::ISODate).toStdString();
    // Equal instants can still read differently in another zone, so the local date and clock time
    // are checked too; the time must be a whole hour.
    EXPECT_EQ(start.start.date(), c.start.date());
    EXPECT_EQ(start.start.time(), QTime(0, 0).addSecs(c.start.time().hour() * 3600));
    EXPECT_FALSE(start.allDay);
  }
  // An all-day draft names a date by its UTC midnight: the same date locally.
  VoiceDraft allDay;
  // West of Greenwich this instant falls on the evening before: in New York it is 20:00 on 11
  // March. The date must be taken from the UTC value, not from the converted one.
  allDay.startsAt = utc(2026, 3, 12);
  allDay.allDay = true;
  const auto day = features::voice::draftEventStart(allDay, local(2026, 3, 10, 9, 0), zone());
  EXPECT_TRUE(day.allDay);
  EXPECT_EQ(day.start.date(), QDate(2026, 3, 12));
  // allDay without a start is a timed event at the next hour.
  VoiceDraft noStart;
  noStart.allDay = true;
  EXPECT_FALSE(features::voice::draftEventStart(noStart, local(2026, 3, 10, 9, 0), zone()).allDay);
}

// A field of the draft is taken when it can be used; otherwise the blank's value stays. The
// calendar must be in the list and writable, and the end must be later than the start.
TEST(VoiceDrafts, EventKeepsTheDefaultsItCannotTake) {
  std::vector<models::CalendarInfo> calendars(2);
  calendars[0].id = QStringLiteral("work");
  calendars[1].id = QStringLiteral("feed");
  calendars[1].isReadonly = true;
  models::CalendarEvent blank;
  // "home" is not in the list above. The blank's calendar is kept as it is; the check applies to
  // the one named by the draft.
  blank.calendarId = QStringLiteral("home");
  blank.startsAt = utc(2026, 3, 11, 9);
  blank.endsAt = utc(2026, 3, 11, 10);
  blank.reminderMinutes = 15;

  struct Case {
    const char* name;
    std::optional<QString> calendarId;
    std::optional<QDateTime> endsAt;
    QString calendar;
    QDateTime end;
  };
  // The start is 09:00 throughout. An end at 11:30 replaces the blank's 10:00, while 08:00 and
  // 09:00 do not, since an event may not end before or at its start.
  const std::vector<Case> cases = {
      {"writable calendar, later end", QStringLiteral("work"), utc(2026, 3, 11, 11, 30),
       QStringLiteral("work"), utc(2026, 3, 11, 11, 30)},
      {"read-only calendar", QStringLiteral("feed"), std::nullopt, QStringLiteral("home"),
       utc(2026, 3, 11, 10)},
      {"unknown calendar", QStringLiteral("gone"), std::nullopt, QStringLiteral("home"),
       utc(2026, 3, 11, 10)},
      {"end before the start", std::nullopt, utc(2026, 3, 11, 8), QStringLiteral("home"),
       utc(2026, 3, 11, 10)},
      {"end at the start", std::nullopt, utc(2026, 3, 11, 9), QStringLiteral("home"),
       utc(2026, 3, 11, 10)},
  };
  for (const Case& c : cases) {
    VoiceDraft draft;
    draft.title = QStringLiteral("Встреча");
    draft.calendarId = c.calendarId;
    draft.endsAt = c.endsAt;
    const models::CalendarEvent event = features::voice::applyEventDraft(blank, draft, calendars);
    EXPECT_EQ(event.title, QStringLiteral("Встреча")) << c.name;
    EXPECT_EQ(event.calendarId, c.calendar) << c.name;
    EXPECT_EQ(event.endsAt, c.end) << c.name;
    // The draft has no reminder, so the blank's 15 minutes stay; the repeating draft below brings
    // its own 30.
    EXPECT_EQ(event.reminderMinutes, 15) << c.name;
    EXPECT_EQ(event.rrule, std::nullopt) << c.name;
  }

  VoiceDraft repeating;
  repeating.rrule = QStringLiteral("FREQ=WEEKLY;BYDAY=TU");
  repeating.remindMin = 30;
  const auto event = features::voice::applyEventDraft(blank, repeating, calendars);
  EXPECT_EQ(event.rrule, QStringLiteral("FREQ=WEEKLY;BYDAY=TU"));
  EXPECT_EQ(event.reminderMinutes, 30);

  // The made-up start of a draft that names only an end before it.
  VoiceDraft endOnly;
  endOnly.endsAt = utc(2026, 3, 10, 8);
  // With now at 09:00 UTC the made-up start is later than that, so the spoken end at 08:00 lies
  // before it.
  const auto start = features::voice::draftEventStart(endOnly, utc(2026, 3, 10, 9), zone());
  models::CalendarEvent madeUp;
  madeUp.startsAt = start.start.toUTC();
  // One hour stands in for the editor's default length. It must be kept, as the draft's end would
  // turn the event around.
  madeUp.endsAt = madeUp.startsAt.addSecs(3600);
  const auto kept = features::voice::applyEventDraft(madeUp, endOnly, calendars);
  EXPECT_EQ(kept.endsAt, madeUp.endsAt);
  EXPECT_GT(kept.endsAt, kept.startsAt);
}

TEST(VoiceDrafts, NoteAndProject) {
  VoiceDraft draft;
  draft.title = QStringLiteral("Покупки");
  draft.text = QStringLiteral("хлеб, молоко");
  models::Note blank;
  blank.id = QStringLiteral("n1");
  // The project passed in is a fallback: this draft names none, so the note goes to "p1".
  const models::Note note = features::voice::noteFromDraft(draft, QStringLiteral("p1"), blank);
  EXPECT_EQ(note.id, QStringLiteral("n1"));
  EXPECT_EQ(note.projectId, QStringLiteral("p1"));
  EXPECT_EQ(note.title, QStringLiteral("Покупки"));
  EXPECT_EQ(note.body, QStringLiteral("хлеб, молоко"));
  // A project named in the draft wins over the one passed in.
  draft.projectId = QStringLiteral("p2");
  EXPECT_EQ(features::voice::noteFromDraft(draft, QStringLiteral("p1")).projectId,
            QStringLiteral("p2"));
  // With neither a spoken project nor a fallback the result stays empty.
  EXPECT_EQ(features::voice::draftProjectId(VoiceDraft{}, std::nullopt), std::nullopt);
}

}  // namespace

}  // namespace voice_drafts_test
