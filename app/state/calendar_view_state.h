#pragma once
// The calendar's view state that the shell and every calendar view share:
// the view mode (last used one kept on the device, a default one in the
// settings map), the time grid's day count, the focused day, and the project
// scope. A project calendar is a nested provider scope that overrides
// calendarScopeProvider with the project's id and gives the mode, day-count
// and focused-day notifiers fresh instances of their own.

#include "data/app_repository.h"
#include "models/calendar.h"
#include "platform/providers.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace state {

enum class CalendarMode { month, days, feed };
inline constexpr CalendarMode allCalendarModes[] = {CalendarMode::month, CalendarMode::days,
                                                    CalendarMode::feed};

// "month", "days", "feed": the stored form.
QString nameOf(CalendarMode mode);
// The translated label.
QString labelOf(CalendarMode mode);
// The retired "week", "twoDays" and "day" give days; otherwise the mode of
// exactly that name; else nothing.
std::optional<CalendarMode> parseCalendarMode(const std::optional<QString>& text);

// The mode the calendar opens with, from the setting "calendar.defaultMode";
// nothing means the last used mode. One for the whole application.
class CalendarDefaultModeNotifier final : public platform::Notifier<std::optional<CalendarMode>> {
 public:
  std::optional<CalendarMode> build(platform::Ref& ref) override;
  // Writes the setting (nothing removes it); the state follows the map.
  void set(std::optional<CalendarMode> mode);
};

// The current mode: the default mode when one is set, else the last used
// one ("calendar.mode" on the device), else month; read once when built.
class CalendarModeNotifier final : public platform::Notifier<CalendarMode> {
 public:
  CalendarMode build(platform::Ref& ref) override;
  // Shown at once and stored as the last used mode.
  void set(CalendarMode mode);
};

// The time grid's day count, 1 to 7 ("calendar.days" on the device, else
// the count a retired mode name stands for, else 7).
class CalendarDaysNotifier final : public platform::Notifier<int> {
 public:
  int build(platform::Ref& ref) override;
  void set(int days);  // clamped to 1..7
};

// The focused day, a local date (today when built).
class FocusedDayNotifier final : public platform::Notifier<QDate> {
 public:
  QDate build(platform::Ref& ref) override;
  // The local date of the instant; the same day again notifies nobody.
  void set(const QDateTime& day);
  void set(QDate day);
};

extern const platform::NotifierProvider<CalendarDefaultModeNotifier> calendarDefaultModeProvider;
extern const platform::NotifierProvider<CalendarModeNotifier> calendarModeProvider;
extern const platform::NotifierProvider<CalendarDaysNotifier> calendarDaysProvider;
extern const platform::NotifierProvider<FocusedDayNotifier> focusedDayProvider;

// The project the calendar is limited to; nothing for the personal calendar.
extern const platform::Provider<std::optional<QString>> calendarScopeProvider;
// The events of the scope: the personal calendar's visible events, or the
// project's events.
extern const platform::Provider<data::Rows<models::CalendarEvent>> calendarEventsProvider;

}  // namespace state
