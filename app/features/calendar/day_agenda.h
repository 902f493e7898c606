#pragma once
// The day agenda of the month view: the day's title, its occurrences as
// event tiles and, under "Задачи со сроком", its dated tasks (done ones
// too), each in a drag source; "Нет событий" when it has neither. Also the
// reading of one day's items that the month cells, the agenda and the feed
// share: they follow the scope's data with bindCalendarData and read the
// cached month expansion and the task list when it changes.

#include "features/calendar/calendar_state.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDate>
#include <QObject>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace features::calendar {

class CalendarTaskTile;
class EventTile;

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
std::vector<models::TaskPtr> tasksOfDay(platform::ProviderContainer& container,
                                        const data::Rows<models::Task>& tasks, QDate day,
                                        bool includeDone);

// Today's local date by the container's clock.
QDate todayOf(platform::ProviderContainer& container);

// Calls onChange (not at once) after every change of what the calendar's
// day views show: the scope's events, the tasks, calendars and projects
// (colours and names), the signed-in user and the memberships.
void bindCalendarData(QObject* owner, platform::ProviderContainer& container,
                      std::function<void()> onChange);

class DayAgenda final : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr double kTaskTimeWidth = 84;
  // Room at the end of the list for the screen's floating buttons.
  static constexpr double kBottomRoom = 88;

  DayAgenda(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);

  QDate day() const { return day_; }
  void setDay(QDate day);

  QString titleText() const;
  bool showsNoEvents() const;
  bool showsTaskHeading() const;
  const std::vector<EventTile*>& eventTiles() const { return events_; }
  const std::vector<CalendarTaskTile*>& taskTiles() const { return tasks_; }

 private:
  void rebuild(bool keepScroll);

  platform::ProviderContainer& container_;
  QDate day_;
  QWidget* content_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* none_ = nullptr;
  QLabel* heading_ = nullptr;
  std::vector<EventTile*> events_;
  std::vector<CalendarTaskTile*> tasks_;
  bool built_ = false;
  DayItems shown_;  // what the list shows now
};

}  // namespace features::calendar
