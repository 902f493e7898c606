// Tasks into events and events into tasks: times, reminders, notes, and the
// all-day date kept in every zone.
#include "core/item_conversion.h"

#include "core/local_zone.h"
#include "support/full_records.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core::item_conversion_test {
namespace {

// Wall-clock time in the zone LocalZone currently holds, rather than in Qt's own local time.
QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}
// An all-day event carries its date as midnight UTC whatever the local zone, whereas an all-day
// task is due at local midnight. The conversions have to move between the two without changing the
// date.
QDateTime utcMidnight(QDate d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); }

const QDate may12(2026, 5, 12);

// Holds values the conversion must keep, such as id, uid and calendar, next to ones it must clear:
// project, participants and rule. A result that merely copied the draft would fail.
models::CalendarEvent draft() {
  models::CalendarEvent e;
  e.id = "ev1";
  e.calendarId = "cal";
  e.ownerId = "u1";
  e.uid = "uid@daybern";
  e.projectId = "p1";
  e.participants = {"u2"};
  e.rrule = "FREQ=DAILY";
  return e;
}

TEST(EventFromTask, TimesAndTheNearestReminderPreset) {
  struct Case {
    const char* name;
    std::optional<QDateTime> due;
    bool allDay;
    std::optional<QDateTime> remind;
    QDateTime now;
    QDateTime start, end;
    bool eventAllDay;
    std::optional<std::int64_t> reminder;
  };
  const QDateTime noon = local(may12, 12);
  // The reminder becomes the nearest preset number of minutes before the start. All-day events
  // count from 09:00 local, so 08:30 gives 30; 14:50 for 15:00 is 10 minutes, halfway between 5
  // and 15, and gives 5; two days give 1440. An undated task starts at the next full hour, 10:05
  // giving 11:00, and loses its reminder. Timed events last an hour, and all-day ones end at the
  // following midnight.
  const Case cases[] = {
      {"all-day with 08:30", local(may12, 0), true, local(may12, 8, 30), noon, utcMidnight(may12),
       utcMidnight(may12.addDays(1)), true, 30},
      {"10 minutes ties 5 and 15: the smaller", local(may12, 15), false, local(may12, 14, 50), noon,
       local(may12, 15), local(may12, 16), false, 5},
      {"a reminder after the start", local(may12, 15), false, local(may12, 15, 10), noon,
       local(may12, 15), local(may12, 16), false, std::nullopt},
      {"two days ahead: a day", local(may12, 15), false, local(may12.addDays(-2), 15), noon,
       local(may12, 15), local(may12, 16), false, 1440},
      {"undated at 23:20: the next midnight", std::nullopt, false, local(may12, 8),
       local(may12, 23, 20), local(may12.addDays(1), 0), local(may12.addDays(1), 1), false,
       std::nullopt},
      {"undated at 10:05", std::nullopt, false, std::nullopt, local(may12, 10, 5), local(may12, 11),
       local(may12, 12), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models::Task task;
    task.title = "Задача";
    task.notes = "Заметки";
    // In UTC the local midnight of 12 May can fall on 11 May, as it does in Moscow, so the all-day
    // date must be taken after converting back to local time.
    task.dueAt = c.due ? std::optional(c.due->toUTC()) : std::nullopt;
    task.dueAllDay = c.allDay;
    task.remindAt = c.remind ? std::optional(c.remind->toUTC()) : std::nullopt;
    // Rule and project are set on the task as well as on the draft, so the checks below show that
    // neither source brings them into the event.
    task.rrule = "FREQ=WEEKLY";
    task.projectId = "p1";
    const models::CalendarEvent e = eventFromTask(task, draft(), c.now);
    EXPECT_EQ(e.startsAt, c.start);
    EXPECT_EQ(e.endsAt, c.end);
    // Comparing two QDateTime values compares instants, so the UTC form needs a check of its own.
    EXPECT_EQ(e.startsAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(e.allDay, c.eventAllDay);
    EXPECT_EQ(e.reminderMinutes, c.reminder);
    EXPECT_EQ(e.id, "ev1");
    EXPECT_EQ(e.uid, "uid@daybern");
    EXPECT_EQ(e.calendarId, "cal");
    EXPECT_EQ(e.title, "Задача");
    EXPECT_EQ(e.description, "Заметки");
    EXPECT_FALSE(e.rrule);
    EXPECT_FALSE(e.projectId);
    EXPECT_TRUE(e.participants.isEmpty());
  }
}

TEST(EventFromTask, KeepsWhatTheDraftHoldsThatTheTaskHasNoSayIn) {
  const models::CalendarEvent full = test_support::eventWithEveryField();
  // Guards the test itself: a field left at its default in the sample could be lost in the
  // conversion and still compare equal below.
  ASSERT_EQ(test_support::keysAtDefault(full.toJson(), models::CalendarEvent{}.toJson()),
            std::vector<std::string>{});
  models::Task task;
  task.title = "Задача";
  task.notes = "Заметки";
  task.dueAt = local(may12, 15).toUTC();
  const models::CalendarEvent e = eventFromTask(task, full, local(may12, 12));

  // What the task decides, and what a personal event without a rule drops.
  EXPECT_EQ(e.title, "Задача");
  EXPECT_EQ(e.description, "Заметки");
  EXPECT_EQ(e.startsAt, local(may12, 15).toUTC());
  EXPECT_FALSE(e.allDay);
  // The task has no reminder, and that clears the draft's instead of letting it through.
  EXPECT_FALSE(e.reminderMinutes);
  EXPECT_FALSE(e.rrule);
  EXPECT_TRUE(e.exdates.empty());
  EXPECT_FALSE(e.recurrenceId);
  EXPECT_FALSE(e.projectId);
  EXPECT_TRUE(e.participants.isEmpty());
  // Everything else is the draft's.
  models::Json kept = e.toJson();
  // Comparing the JSON covers the written fields without naming them one by one. The keys removed
  // from both sides are those the conversion decides.
  models::Json expected = full.toJson();
  for (const char* decided :
       {"title", "description", "starts_at", "ends_at", "all_day", "reminder_minutes", "rrule",
        "exdates", "project_id", "participants"}) {
    kept.erase(decided);
    expected.erase(decided);
  }
  EXPECT_EQ(kept, expected);
}

TEST(TaskFromEvent, DueReminderAndNotes) {
  struct Case {
    const char* name;
    bool allDay;
    QDateTime start;
    std::optional<std::int64_t> reminder;
    QString description, location;
    QDateTime due;
    std::optional<QDateTime> remind;
    QString notes;
  };
  // Reminder minutes count back from the start, or from 09:00 local for an all-day event: 1440
  // before 12 May gives 09:00 on the 11th, and 15 before 15:00 gives 14:45. The place goes into
  // the notes after a blank line, or stands alone when there is no description.
  const Case cases[] = {
      // Due on its own date in every zone: the local midnight of the date.
      {"all-day of 12 May", true, utcMidnight(may12), std::nullopt, "", "", local(may12, 0),
       std::nullopt, ""},
      {"all-day, a day ahead", true, utcMidnight(may12), 1440, "Описание", "Офис", local(may12, 0),
       local(may12.addDays(-1), 9), "Описание\n\nМесто: Офис"},
      {"timed", false, local(may12, 15), 15, "", "Офис", local(may12, 15), local(may12, 14, 45),
       "Место: Офис"},
      {"timed, no reminder", false, local(may12, 15), std::nullopt, "Описание", "",
       local(may12, 15), std::nullopt, "Описание"},
  };
  // The odd 123 milliseconds reveal whether the position below keeps its fraction.
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'778'000'000'123, QTimeZone::utc());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models::CalendarEvent e = draft();
    e.allDay = c.allDay;
    e.startsAt = c.start.toUTC();
    e.endsAt = c.allDay ? utcMidnight(may12.addDays(1)) : c.start.addSecs(3600).toUTC();
    e.reminderMinutes = c.reminder;
    e.description = c.description;
    e.location = c.location;
    e.title = "Событие";
    const models::Task t = taskFromEvent(e, "me", now, "new-id");
    EXPECT_EQ(t.dueAt, c.due);
    EXPECT_EQ(t.dueAllDay, c.allDay);
    EXPECT_EQ(t.remindAt, c.remind);
    EXPECT_EQ(t.notes, c.notes);
    if (c.allDay) {
      // Reads the due instant back as a local date, since for an all-day task the date is what
      // must survive.
      EXPECT_EQ(core::LocalZone::current()->dateOf(t.dueAt->toMSecsSinceEpoch()), may12);
    }
    EXPECT_EQ(t.id, "new-id");
    EXPECT_EQ(t.ownerId, "me");
    EXPECT_EQ(t.title, "Событие");
    EXPECT_FALSE(t.isDone);
    EXPECT_EQ(t.urgency, 1);
    EXPECT_EQ(t.importance, 1);
    // The position is "now" in seconds with the milliseconds as a fraction, so a task converted
    // later gets a larger one.
    EXPECT_DOUBLE_EQ(t.position, 1'778'000'000.123);
    EXPECT_EQ(t.calendarId, "cal");
    EXPECT_FALSE(t.projectId);
    // The draft repeats daily, but the task is a single one.
    EXPECT_FALSE(t.rrule);
    EXPECT_TRUE(t.watchers.isEmpty());
    EXPECT_FALSE(t.createdAt);
  }
  models::CalendarEvent noCalendar = draft();
  noCalendar.calendarId.clear();
  // An empty calendar id becomes no value at all, not an empty string held in the optional.
  EXPECT_FALSE(taskFromEvent(noCalendar, "me", now, "x").calendarId);
}

}  // namespace
}  // namespace core::item_conversion_test
