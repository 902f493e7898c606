#include "core/item_conversion.h"

#include "core/local_zone.h"
#include "l10n/l10n.h"

#include <cstdlib>

namespace core {

namespace {

constexpr qint64 msPerHour = 3'600'000;

std::optional<std::int64_t> nearestPreset(std::int64_t lead) {
  if (lead < 0) return std::nullopt;  // the reminder comes after the start
  std::int64_t best = eventReminderPresets.front();
  for (std::int64_t preset : eventReminderPresets) {
    if (std::llabs(preset - lead) < std::llabs(best - lead)) best = preset;
  }
  return best;
}

}  // namespace

models::CalendarEvent eventFromTask(const models::Task& task, const models::CalendarEvent& draft,
                                    const QDateTime& now) {
  const auto zone = LocalZone::current();
  // The new event as the draft has it, but personal, without a rule and with
  // the task's reminder.
  models::CalendarEvent event = draft;
  event.projectId.reset();
  event.participants.clear();
  event.rrule.reset();
  event.exdates.clear();
  event.recurrenceId.reset();
  event.reminderMinutes.reset();
  event.title = task.title;
  event.description = task.notes;
  event.allDay = task.dueAt && task.dueAllDay;

  std::optional<qint64> base;  // the instant the reminder's lead counts to
  if (task.dueAt && task.dueAllDay) {
    const QDate date = zone->dateOf(task.dueAt->toMSecsSinceEpoch());
    event.startsAt = QDateTime(date, QTime(0, 0), Qt::UTC);
    event.endsAt = event.startsAt.addMSecs(24 * msPerHour);
    base = zone->toMs(date, QTime(9, 0));
  } else if (task.dueAt) {
    const qint64 due = task.dueAt->toMSecsSinceEpoch();
    event.startsAt = QDateTime::fromMSecsSinceEpoch(due, Qt::UTC);
    event.endsAt = QDateTime::fromMSecsSinceEpoch(due + msPerHour, Qt::UTC);
    base = due;
  } else {
    const QDateTime local = zone->toLocal(now);
    const qint64 hour = zone->toMs(local.date(), QTime(local.time().hour(), 0)) + msPerHour;
    event.startsAt = QDateTime::fromMSecsSinceEpoch(hour, Qt::UTC);
    event.endsAt = QDateTime::fromMSecsSinceEpoch(hour + msPerHour, Qt::UTC);
  }
  if (task.remindAt && base) {
    // Whole minutes, cut toward zero.
    const qint64 lead = (*base - task.remindAt->toMSecsSinceEpoch()) / 60'000;
    event.reminderMinutes = nearestPreset(lead);
  }
  return event;
}

models::Task taskFromEvent(const models::CalendarEvent& event, const QString& ownerId,
                           const QDateTime& now, const QString& id) {
  const auto zone = LocalZone::current();
  models::Task task;
  task.id = id;
  task.ownerId = ownerId;
  task.title = event.title;
  if (event.allDay) {
    // The stored date is the UTC one; the task keeps it as its local
    // midnight, the form the task editor writes, so it shows on that date
    // in every zone.
    const QDate date = event.startsAt.toUTC().date();
    task.dueAt = QDateTime::fromMSecsSinceEpoch(zone->toMs(date, QTime(0, 0)), Qt::UTC);
    task.dueAllDay = true;
    if (event.reminderMinutes) {
      task.remindAt = QDateTime::fromMSecsSinceEpoch(
          zone->toMs(date, QTime(9, 0)) - *event.reminderMinutes * 60'000, Qt::UTC);
    }
  } else {
    task.dueAt = event.startsAt.toUTC();
    task.dueAllDay = false;
    if (event.reminderMinutes) task.remindAt = task.dueAt->addSecs(-*event.reminderMinutes * 60);
  }
  QStringList notes;
  if (!event.description.isEmpty()) notes << event.description;
  if (!event.location.isEmpty()) notes << l10n::tr("Место: {place}", {{"place", event.location}});
  task.notes = notes.join(QStringLiteral("\n\n"));
  task.isDone = false;
  task.urgency = models::Level::no.value;
  task.importance = models::Level::no.value;
  task.position = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
  if (!event.calendarId.isEmpty()) task.calendarId = event.calendarId;
  return task;
}

}  // namespace core
