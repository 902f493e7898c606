#pragma once
// Records with every field set away from its default, for the code that
// copies a record and resets a few fields: whatever it does not reset must
// come through, a field added to the record later included. keysAtDefault
// names the wire keys a record still leaves as a default record writes them,
// so a fixture that falls behind the record fails its test instead of
// passing by accident.

#include "models/calendar.h"
#include "models/json.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> keysAtDefault(const models::Json& record,
                                              const models::Json& defaults) {
  std::vector<std::string> out;
  for (const auto& [key, value] : defaults.items()) {
    const auto found = record.find(key);
    if (found == record.end() || *found == value) out.push_back(key);
  }
  return out;
}

// An all-day weekly series on 2 March 2026 with every field set.
inline models::CalendarEvent eventWithEveryField() {
  const auto utc = [](QDate d) { return QDateTime(d, QTime(0, 0), QTimeZone::utc()); };
  models::CalendarEvent e;
  e.id = "full";
  e.calendarId = "cal-full";
  e.ownerId = "owner-full";
  e.title = "Полное";
  e.description = "Описание";
  e.location = "Зал 3";
  e.startsAt = utc(QDate(2026, 3, 2));
  e.endsAt = utc(QDate(2026, 3, 3));
  e.allDay = true;
  e.rrule = "FREQ=WEEKLY";
  e.exdates = {utc(QDate(2026, 3, 9))};
  e.recurrenceId = utc(QDate(2026, 3, 2));
  e.reminderMinutes = 30;
  e.uid = "full@daybern";
  e.deletedAt = utc(QDate(2026, 3, 1));
  e.createdAt = utc(QDate(2026, 2, 1));
  e.projectId = "p-full";
  e.participants = {"u2", "u3"};
  return e;
}

}  // namespace test_support
