#pragma once
// The occurrences of calendar events inside a window, as the calendar views
// and the reminders need them: series expanded, excluded dates and overridden
// instances taken out, deleted events left out, sorted for display.
//
// All-day series are generated on UTC midnights and shown on the same local
// dates; timed series keep their local wall-clock time. Every start and end
// given out is an instant in the process-wide local zone (core::LocalZone),
// a QDateTime with its QTimeZone.

#include "models/calendar.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <vector>

namespace core {

class LocalZone;

// Occurrences that overlap [from, to) (a zero-length one: starts inside it),
// by start, all-day before timed at equal starts, then the longer first,
// entries equal in all three in the order of `events`. An
// event whose rule cannot be read at all shows once, at its own start.
std::vector<models::EventOccurrence> expandEvents(
    const std::vector<models::CalendarEventPtr>& events, const QDateTime& from,
    const QDateTime& to);

// The same occurrences as instants, for callers that keep only a few of
// them (the reminders): no QDateTime is built. Bounds and the all-day dates
// of the window are read in `zone`.
struct OccurrenceInstant {
  qint64 startMs = 0;
  qint64 endMs = 0;
  std::uint32_t event = 0;  // index into the events given
  bool allDay = false;
};
std::vector<OccurrenceInstant> expandEventInstants(
    const std::vector<models::CalendarEventPtr>& events, qint64 fromMs, qint64 toMs,
    const std::shared_ptr<const LocalZone>& zone);

}  // namespace core
