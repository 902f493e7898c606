#include "features/calendar/calendar_days.h"

#include "core/local_zone.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"

#include <algorithm>

namespace features::calendar {

bool sameItems(const std::vector<models::EventOccurrence>& a,
               const std::vector<models::EventOccurrence>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.event == y.event && x.start == y.start && x.end == y.end;
  });
}

const platform::Provider<TaskTest> calendarTaskFilterProvider =
    platform::provider<TaskTest>(QStringLiteral("calendarTaskFilterProvider"),
                                 [](platform::Ref& ref) { return calendarTaskVisible(ref); });

QDate todayOf(platform::ProviderContainer& container) {
  return core::LocalZone::current()->dateOf(
      container.read(state::clockProvider)->now().toMSecsSinceEpoch());
}

std::vector<models::TaskPtr> tasksOfDay(platform::ProviderContainer& container,
                                        const data::Rows<models::Task>& tasks, QDate day,
                                        bool includeDone) {
  return calendarTasksOnDay(tasks, day, container.read(state::clockProvider)->now(), includeDone,
                            container.read(calendarTaskFilterProvider));
}

DayItems dayItemsOf(platform::ProviderContainer& container, QDate day, bool includeDone,
                    std::optional<QDate> month) {
  QDate key = monthKey(day);
  if (month) {
    const QDate first = monthKey(*month);
    if (day >= first.addDays(-7) && day < first.addMonths(1).addDays(14)) key = first;
  }
  DayItems items;
  items.occurrences = container.read(monthOccurrencesProvider(key)).onDay(day);
  items.tasks =
      tasksOfDay(container, container.read(state::tasksProvider).valueOrEmpty(), day, includeDone);
  return items;
}

void bindCalendarData(QObject* owner, platform::ProviderContainer& container,
                      std::function<void()> onChange) {
  const platform::ListenOptions later{.fireImmediately = false};
  auto changed = [onChange](const auto&) { onChange(); };
  platform::bind(owner, container, state::calendarEventsProvider, changed, later);
  platform::bind(owner, container, state::tasksProvider, changed, later);
  platform::bind(owner, container, state::calendarsProvider, changed, later);
  platform::bind(owner, container, state::projectsProvider, changed, later);
  platform::bind(owner, container, state::membersProvider, changed, later);
  platform::bind(owner, container, state::userIdProvider, changed, later);
}

}  // namespace features::calendar
