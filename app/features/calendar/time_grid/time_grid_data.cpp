/*
 * Builds the per-day values the grid draws from, as providers that derive from one another. The
 * day provider reads occurrences, colours and tasks through its ref and sorts each into a timed or
 * an untimed list. The maximum provider watches those day values instead of asking for the tasks
 * again. Both share one keep time. The equality of two day values is defined here too, element by
 * element and in order.
 */
#include "features/calendar/time_grid/time_grid_data.h"

#include "features/calendar/calendar_state.h"

#include <algorithm>

namespace features::calendar {

namespace {

// Short enough that paging back and forth keeps nothing for long, long
// enough that a page rebuilt in place finds its days still there.
constexpr qint64 dayKeepMs = 5000;

// Lists of different length are unequal, as std::equal gets both ends. Times compare as instants
// in milliseconds.
bool sameOccurrences(const std::vector<models::EventOccurrence>& a,
                     const std::vector<models::EventOccurrence>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const models::EventOccurrence& x, const models::EventOccurrence& y) {
                      return x.event == y.event &&
                             x.start.toMSecsSinceEpoch() == y.start.toMSecsSinceEpoch() &&
                             x.end.toMSecsSinceEpoch() == y.end.toMSecsSinceEpoch();
                    });
}

}  // namespace

bool TimeGridDay::operator==(const TimeGridDay& other) const {
  // The colours count as well, so an event that only changes colour still makes a new value.
  return sameOccurrences(timed, other.timed) && timedColors == other.timedColors &&
         sameOccurrences(allDay, other.allDay) && allDayColors == other.allDayColors &&
         timedTasks == other.timedTasks && noTime == other.noTime;
}

std::vector<models::TaskPtr> noTimeTasks(platform::Ref& ref, QDate day) {
  std::vector<models::TaskPtr> out = tasksOnDay(ref, day, true);
  // The same test as in the day provider, so this list and noTime hold the same tasks in the same
  // order.
  std::erase_if(out, [&ref](const models::TaskPtr& t) { return !shownWithoutTime(ref, *t); });
  return out;
}

const platform::Family<QDate, TimeGridDay> timeGridDayProvider =
    platform::family<QDate, TimeGridDay>(
        QStringLiteral("timeGridDayProvider"),
        [](platform::Ref& ref, const QDate& day) {
          TimeGridDay out;
          for (models::EventOccurrence& o : occurrencesOnDay(ref, day)) {
            // Read before o is moved from below. Each colour is pushed together with its
            // occurrence, which keeps the two lists index for index.
            const std::int64_t color = eventColor(ref, o);
            if (o.isAllDayLike()) {
              out.allDay.push_back(std::move(o));
              out.allDayColors.push_back(color);
            } else {
              out.timed.push_back(std::move(o));
              out.timedColors.push_back(color);
            }
          }
          for (models::TaskPtr& t : tasksOnDay(ref, day, true)) {
            (shownWithoutTime(ref, *t) ? out.noTime : out.timedTasks).push_back(std::move(t));
          }
          return out;
        },
        platform::ProviderOptions{.autoDispose = true, .keepMs = dayKeepMs});

const platform::Family<std::pair<QDate, int>, int> timeGridNoTimeMaxProvider =
    platform::family<std::pair<QDate, int>, int>(
        QStringLiteral("timeGridNoTimeMaxProvider"),
        [](platform::Ref& ref, const std::pair<QDate, int>& range) {
          // Stays 0 for an empty range. A count of 3 looks at the first day and the two after it.
          int most = 0;
          for (int i = 0; i < range.second; ++i) {
            const auto& day = ref.watch(timeGridDayProvider(range.first.addDays(i)));
            most = std::max(most, static_cast<int>(day.noTime.size()));
          }
          return most;
        },
        platform::ProviderOptions{.autoDispose = true, .keepMs = dayKeepMs});

const platform::Provider<std::vector<models::TaskPtr>> timeGridUndatedProvider =
    platform::provider<std::vector<models::TaskPtr>>(
        QStringLiteral("timeGridUndatedProvider"),
        [](platform::Ref& ref) { return calendarUndatedTasks(ref); });

}  // namespace features::calendar
