#pragma once
// What the time grid shows of one day, split the way its parts draw it: the
// timed occurrences and tasks of the day column, the all-day-like
// occurrences of the header (and the one-day grid's lanes), and the tasks of
// the no-time strip; with the colours of the occurrences, so a column paints
// its boxes without asking providers per box. A new value only when one of
// them changed, so an unrelated edit leaves the day's parts alone.

#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDate>

#include <cstdint>
#include <utility>
#include <vector>

namespace features::calendar {

struct TimeGridDay {
  std::vector<models::EventOccurrence> timed;   // occurrencesOnDay without the all-day-like
  std::vector<std::int64_t> timedColors;        // eventColor of each
  std::vector<models::EventOccurrence> allDay;  // the all-day-like, in their order
  std::vector<std::int64_t> allDayColors;
  std::vector<models::TaskPtr> timedTasks;  // tasksOnDay (done included) not shownWithoutTime
  std::vector<models::TaskPtr> noTime;      // noTimeTasks

  bool operator==(const TimeGridDay& other) const;
};

// The day's tasks of the no-time strip: tasksOnDay (done included) that
// shownWithoutTime holds for (all-day tasks of the day, and undone tasks
// carried over to today), in that order.
std::vector<models::TaskPtr> noTimeTasks(platform::Ref& ref, QDate day);

// Freed shortly after no part of the grid shows the day.
extern const platform::Family<QDate, TimeGridDay> timeGridDayProvider;

// The largest count of no-time tasks over the days from `first` on, `count`
// of them.
extern const platform::Family<std::pair<QDate, int>, int> timeGridNoTimeMaxProvider;

// calendarUndatedTasks, as a value the undated bar follows.
extern const platform::Provider<std::vector<models::TaskPtr>> timeGridUndatedProvider;

}  // namespace features::calendar
