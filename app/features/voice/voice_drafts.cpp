/*
 * Turns a parsed voice draft into an unsaved task, event or note. taskFromDraft and eventFromDraft
 * read what they need from the container (the blank record, the clock, the calendars) and hand
 * plain values to applyTaskDraft, draftEventStart and applyEventDraft, which touch no shared
 * state. For an event the order matters: the start is settled first, newEvent builds the blank
 * around it, and only then is the draft's end compared with that start.
 */
#include "features/voice/voice_drafts.h"

#include "features/calendar/editor/event_editor.h"
#include "features/tasks/task_editor.h"
#include "state/root_providers.h"
#include "state/table_providers.h"

namespace features::voice {

std::optional<QString> draftProjectId(const models::VoiceDraft& draft,
                                      const std::optional<QString>& projectId) {
  return draft.projectId ? draft.projectId : projectId;
}

models::Task applyTaskDraft(models::Task blank, const models::VoiceDraft& draft,
                            const core::LocalZone& zone) {
  models::Task task = std::move(blank);
  task.title = draft.title;
  task.notes = draft.text;
  std::optional<QDateTime> due;
  if (draft.dueAt) due = draft.dueAllDay ? *draft.dueAt : zone.toLocal(*draft.dueAt);
  task.dueAt = due;
  // The flag needs a due date, so a draft marked all-day but without a date gives a task with
  // neither.
  task.dueAllDay = due && draft.dueAllDay;
  // Clears whatever reminder the blank carried, so that a reminder exists only when the draft asks
  // for one.
  task.remindAt.reset();
  if (due && draft.remindMin) {
    // A timed due at 18:00 with remindMin 15 reminds at 17:45; an all-day due with remindMin 30
    // reminds at 08:30. A remindMin of 0 is a real value and reminds at the base time itself.
    const QDateTime base = draft.dueAllDay ? zone.at(zone.toLocal(*due).date(), QTime(9, 0)) : *due;
    task.remindAt = base.addSecs(-*draft.remindMin * 60);
  }
  task.urgency = draft.urgent ? models::Level::yes.value : models::Level::no.value;
  task.importance = draft.important ? models::Level::yes.value : models::Level::no.value;
  return task;
}

DraftStart draftEventStart(const models::VoiceDraft& draft, const QDateTime& now,
                           const core::LocalZone& zone) {
  // Without a start the draft's allDay is ignored and the result is timed. At 14:20 the hour is
  // cut to 14:00 and one hour is added, giving 15:00; at exactly 14:00 the result is 15:00 too.
  // Adding milliseconds also avoids QTime(24, 0), which is not a valid time.
  if (!draft.startsAt) {
    const QDateTime local = zone.toLocal(now);
    // The hour after the current one; past 23:00 that is midnight of the next day.
    const QDateTime hour = zone.at(local.date(), QTime(local.time().hour(), 0));
    return {zone.fromMs(hour.toMSecsSinceEpoch() + 3'600'000), false};
  }
  // The date must be taken in UTC: midnight UTC on 10 May is still 9 May in a zone west of it, and
  // a local conversion would move the event a day back.
  if (draft.allDay) {
    // An all-day start is the UTC midnight of its date.
    return {zone.startOfDay(draft.startsAt->toUTC().date()), true};
  }
  return {zone.toLocal(*draft.startsAt), false};
}

models::CalendarEvent applyEventDraft(models::CalendarEvent blank, const models::VoiceDraft& draft,
                                      const std::vector<models::CalendarInfo>& calendars) {
  models::CalendarEvent event = std::move(blank);
  event.title = draft.title;
  // An unknown or read-only calendar id is passed over silently, and the event stays in the
  // calendar newEvent chose.
  if (draft.calendarId) {
    for (const models::CalendarInfo& calendar : calendars) {
      if (calendar.id == *draft.calendarId && !calendar.isReadonly) {
        event.calendarId = calendar.id;
        break;
      }
    }
  }
  // The event's allDay is used, not the draft's: a draft that says all-day without a start became
  // a timed event, and its end must be treated as timed too. With a made-up start of 15:00 and a
  // spoken end of 14:00, the end is dropped.
  if (draft.endsAt) {
    // An all-day end stays the UTC midnight it is; a timed one is stored in
    // UTC like newEvent's start. An end at or before the start (a made-up
    // start, or a slip of the service) would make an event that ends before
    // it begins: newEvent's end stays then.
    const QDateTime end = event.allDay ? *draft.endsAt : draft.endsAt->toUTC();
    if (end > event.startsAt) event.endsAt = end;
  }
  if (draft.rrule) event.rrule = draft.rrule;
  if (draft.remindMin) event.reminderMinutes = draft.remindMin;
  return event;
}

models::Note noteFromDraft(const models::VoiceDraft& draft, const std::optional<QString>& projectId,
                           models::Note blank) {
  models::Note note = std::move(blank);
  note.projectId = draftProjectId(draft, projectId);
  note.title = draft.title;
  note.body = draft.text;
  return note;
}

models::Task taskFromDraft(platform::ProviderContainer& container, const models::VoiceDraft& draft,
                           const std::optional<QString>& projectId) {
  // The project has to be given here, since applyTaskDraft never sets it.
  models::Task blank = tasks::newTask(container, draftProjectId(draft, projectId));
  return applyTaskDraft(std::move(blank), draft, *core::LocalZone::current());
}

models::CalendarEvent eventFromDraft(platform::ProviderContainer& container,
                                     const models::VoiceDraft& draft,
                                     const std::optional<QString>& projectId) {
  std::shared_ptr<const core::LocalZone> zone = core::LocalZone::current();
  const DraftStart start =
      draftEventStart(draft, container.read(state::clockProvider)->now(), *zone);
  models::CalendarEvent blank =
      calendar::newEvent(container, start.start, start.allDay, draftProjectId(draft, projectId));
  // Copied into plain values, without null entries, because applyEventDraft works on values and
  // knows nothing of the container.
  std::vector<models::CalendarInfo> calendars;
  for (const auto& calendar : container.read(state::calendarsProvider).valueOrEmpty()) {
    if (calendar) calendars.push_back(*calendar);
  }
  return applyEventDraft(std::move(blank), draft, calendars);
}

}  // namespace features::voice
