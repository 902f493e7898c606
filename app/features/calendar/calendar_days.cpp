/*
 * Reads what one day of the calendar shows from cached providers and tells views when to read it
 * again. dayItemsOf subscribes to nothing itself, so a view pairs it with bindCalendarData and
 * reads anew from the callback. Comparing two readings with sameItems tells whether the
 * occurrences differ.
 */
#include "features/calendar/calendar_days.h"

#include "core/local_zone.h"
#include "features/tasks/subtask_guard.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"

#include <algorithm>

namespace features::calendar {

// Order and length count: the four-iterator std::equal answers false for vectors of different
// sizes instead of reading past the shorter one.
bool sameItems(const std::vector<models::EventOccurrence>& a,
               const std::vector<models::EventOccurrence>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.event == y.event && x.start == y.start && x.end == y.end;
  });
}

const platform::Provider<TaskTest> calendarTaskFilterProvider =
    platform::provider<TaskTest>(QStringLiteral("calendarTaskFilterProvider"),
                                 [](platform::Ref& ref) { return calendarTaskVisible(ref); });

// The instant comes from clockProvider, not from the system date, so a container with another
// clock also gets another today.
QDate todayOf(platform::ProviderContainer& container) {
  return core::LocalZone::current()->dateOf(
      container.read(state::clockProvider)->now().toMSecsSinceEpoch());
}

DayItems dayItemsOf(platform::ProviderContainer& container, QDate day, bool includeDone,
                    std::optional<QDate> month) {
  QDate key = monthKey(day);
  if (month) {
    const QDate first = monthKey(*month);
    // With March as the month the window runs from 23 February to 14 April inclusive, so those
    // neighbouring days share March's expansion; 15 April is read from April's.
    if (day >= first.addDays(-7) && day < first.addMonths(1).addDays(14)) key = first;
  }
  DayItems items;
  items.occurrences = container.read(monthOccurrencesProvider(key)).onDay(day);
  items.tasks = container.read(calendarTaskDaysProvider)
                    .onDay(day, container.read(state::clockProvider)->now(), includeDone,
                           container.read(calendarTaskFilterProvider));
  return items;
}

void bindCalendarData(QObject* owner, platform::ProviderContainer& container,
                      std::function<void()> onChange, std::function<void()> onTaskChange) {
  const platform::ListenOptions later{.fireImmediately = false};
  auto changed = [onChange](const auto&) { onChange(); };
  // The fallback is settled once here, as calling an empty std::function throws. onChange is
  // called unchecked and must not be empty.
  auto tasksChanged = [onTaskChange = onTaskChange ? onTaskChange : onChange](const auto&) {
    onTaskChange();
  };
  platform::bind(owner, container, state::calendarEventsProvider, changed, later);
  // The tasks as the days hold them, and the subtask counts their rows show.
  platform::bind(owner, container, calendarTaskDaysProvider, tasksChanged, later);
  platform::bind(owner, container, tasks::subtaskProgressProvider, tasksChanged, later);
  platform::bind(owner, container, state::calendarsProvider, changed, later);
  platform::bind(owner, container, state::projectsProvider, changed, later);
  platform::bind(owner, container, state::membersProvider, changed, later);
  platform::bind(owner, container, state::userIdProvider, changed, later);
}

}  // namespace features::calendar
