#pragma once
// Turning a task into a calendar event and an event into a task, as the task
// and event editors offer it. Pure: the current time and new ids come in as
// arguments; nothing is read or saved.

#include "models/calendar.h"
#include "models/task.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace core {

// The event reminder choices that have a value, in minutes.
inline constexpr std::array<std::int64_t, 8> eventReminderPresets = {0,  5,   15,   30,
                                                                     60, 120, 1440, 10080};

// The event of a task: `draft` (a new unsaved event: its id, calendar, owner,
// uid and whatever else the task has no say in) with the task's title and
// notes; all-day on the task's local due date, else an hour from the due
// time (without one, the next whole hour after now); the reminder preset
// nearest to the task's lead before its start (09:00 for an all-day task);
// personal, no rule, no participants.
models::CalendarEvent eventFromTask(const models::Task& task, const models::CalendarEvent& draft,
                                    const QDateTime& now);

// The task of an event, owned by ownerId, with the id given: due at the
// event's start (an all-day event: the local midnight of its date, reminder
// counted from 09:00 local time), notes from the description and the place,
// personal, both levels "no", positioned by now like a new task.
models::Task taskFromEvent(const models::CalendarEvent& event, const QString& ownerId,
                           const QDateTime& now, const QString& id);

}  // namespace core
