#pragma once
// Typed readers of the settings map, one provider per key. A missing key, or
// a value of another form than the reader expects, gives the default.

#include "l10n/l10n.h"
#include "models/project.h"
#include "platform/providers.h"
#include "services/notification_sound.h"

#include <QString>

#include <optional>
#include <vector>

namespace state {

// The layout of the task list.
enum class TaskView { list, board, matrix };

// "app.language": English for "en", else Russian.
extern const platform::Provider<l10n::AppLanguage> languageProvider;
// "events.calendar" / "tasks.calendar": a calendar id, or nothing.
extern const platform::Provider<std::optional<QString>> defaultEventCalendarProvider;
extern const platform::Provider<std::optional<QString>> defaultTaskCalendarProvider;
// "notify.eventStart": on unless the value is false.
extern const platform::Provider<bool> notifyEventStartProvider;
// "notify.taskSound" / "notify.eventSound": a sound's name, else the system sound.
extern const platform::Provider<services::NotificationSound> taskSoundProvider;
extern const platform::Provider<services::NotificationSound> eventSoundProvider;
// "tasks.board": its readable columns, else the three default columns.
extern const platform::Provider<std::vector<models::BoardColumn>> personalBoardProvider;
// "tasks.groupByDay": on only when the value is true.
extern const platform::Provider<bool> groupTasksByDayProvider;
// "tasks.view": "board" or "matrix" exactly, else the list.
extern const platform::Provider<TaskView> taskViewProvider;
// "tasks.sort": the sort order's name, or nothing.
extern const platform::Provider<std::optional<QString>> taskSortNameProvider;
// "alice.listLimit": 3, 5 or 10, else 5; "alice.eventMinutes": 30, 60, 90 or
// 120, else 60.
extern const platform::Provider<int> aliceListLimitProvider;
extern const platform::Provider<int> aliceEventMinutesProvider;

inline constexpr int aliceListLimitChoices[] = {3, 5, 10};
inline constexpr int aliceEventMinutesChoices[] = {30, 60, 90, 120};

}  // namespace state
