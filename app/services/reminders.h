#pragma once
// The reminders of the next 30 days, built from tasks and calendar events:
// one list that feeds both the desktop notifications and the push upload.
// The function is pure (no clock, no providers): the same inputs give the
// same list, with ids that are stable across runs and machines.

#include "models/calendar.h"
#include "models/task.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace services {

enum class ReminderKind { task, event };

// "task" or "event": the form channel ids and logs use.
QString nameOf(ReminderKind kind);

struct Reminder {
  int id = 0;  // 0 to 2^31 - 1, a hash of the reminder's identity
  ReminderKind kind = ReminderKind::task;
  QDateTime at;  // local time: an instant in the process-wide local zone
  QString title;
  QString body;
  QString payload;  // "task:<id>" or "event:<id>"

  bool operator==(const Reminder&) const = default;
};

// How far ahead reminders are computed, and how many at most.
inline constexpr qint64 reminderHorizonSeconds = 2'592'000;  // 30 days
inline constexpr std::size_t maxReminders = 300;

// The notification id of an identity text: 32-bit FNV-1a over its UTF-16
// code units with the top bit cleared.
int reminderId(QStringView identity);

// The reminders due after now and no later than 30 days ahead, earliest
// first, at most 300. `now` is the current local time; tasks and events are
// the user's live lists as the shell holds them.
std::vector<Reminder> computeReminders(const std::vector<models::CalendarEventPtr>& events,
                                       bool notifyEventStart, const QDateTime& now,
                                       const std::vector<models::TaskPtr>& tasks,
                                       const QString& userId);

}  // namespace services
