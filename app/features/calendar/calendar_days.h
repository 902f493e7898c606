#pragma once
// The reading of one day's items that the month cells, the day agenda and
// the feed share: they follow the scope's data with bindCalendarData and
// read the cached month expansion and the task list when it changes.

#include "features/calendar/calendar_state.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDate>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace features::calendar {

// The same occurrences: the same event records at the same times.
bool sameItems(const std::vector<models::EventOccurrence>& a,
               const std::vector<models::EventOccurrence>& b);

// calendarTaskVisible of the container's scope, as a value a view can read.
extern const platform::Provider<TaskTest> calendarTaskFilterProvider;

struct DayItems {
  std::vector<models::EventOccurrence> occurrences;
  std::vector<models::TaskPtr> tasks;
  bool empty() const { return occurrences.empty() && tasks.empty(); }
};

// The occurrences of the day (from the expansion of `month` when its window
// holds the day, else of the day's own month) and calendarTasksOnDay of the
// scope's tasks at the clock's now.
DayItems dayItemsOf(platform::ProviderContainer& container, QDate day, bool includeDone,
                    std::optional<QDate> month = std::nullopt);

// Today's local date by the container's clock.
QDate todayOf(platform::ProviderContainer& container);

// Calls onChange (not at once) after every change of what the calendar's
// day views show: the scope's events, the dated tasks and the subtask counts,
// calendars and projects (colours and names), the signed-in user and the
// memberships.
// onTaskChange, when given, is called instead for the tasks and their counts.
void bindCalendarData(QObject* owner, platform::ProviderContainer& container,
                      std::function<void()> onChange, std::function<void()> onTaskChange = {});

}  // namespace features::calendar
