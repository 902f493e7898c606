#pragma once
// The occurrences of calendar events inside a window, as the calendar views
// and the reminders need them: series expanded, excluded dates and overridden
// instances taken out, deleted events left out, sorted for display.
//
// All-day series are generated on UTC midnights and shown on the same local
// dates; timed series keep their local wall-clock time.

#include "models/calendar.h"

#include <QDateTime>

#include <vector>

namespace core {

// Occurrences that overlap [from, to) (a zero-length one: starts inside it),
// by start, all-day before timed at equal starts, then the longer first. An
// event whose rule cannot be read at all shows once, at its own start.
std::vector<models::EventOccurrence> expandEvents(
    const std::vector<models::CalendarEventPtr>& events, const QDateTime& from,
    const QDateTime& to);

}  // namespace core
