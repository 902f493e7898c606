/*
 * Holds the calendar's mode, day count and focused day, and picks the events to show. Mode and day
 * count are each resolved once through a chain of stored values ending in a fixed fallback, with
 * retired mode names still understood. Their setters change the state and then the device's
 * preferences, while the default mode lives in the settings map and is watched there. The event
 * list follows the project scope, which is empty unless overridden.
 */
#include "state/calendar_view_state.h"

#include "l10n/l10n.h"
#include "platform/preferences_store.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/settings_notifier.h"

#include <algorithm>

namespace state {

namespace {

const QString modeKey = QStringLiteral("calendar.mode");
const QString daysKey = QStringLiteral("calendar.days");
const QString defaultModeKey = QStringLiteral("calendar.defaultMode");

// The day counts the retired mode names stood for.
std::optional<int> legacyDays(const std::optional<QString>& name) {
  if (!name) return std::nullopt;
  if (*name == u"week") return 7;
  if (*name == u"twoDays") return 2;
  if (*name == u"day") return 1;
  return std::nullopt;
}

// A setting of another type counts as not set, so a malformed value falls through to the next
// source.
std::optional<QString> textOf(const std::optional<models::Json>& value) {
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

}  // namespace

QString nameOf(CalendarMode mode) {
  switch (mode) {
    case CalendarMode::month:
      return QStringLiteral("month");
    case CalendarMode::days:
      return QStringLiteral("days");
    case CalendarMode::feed:
      return QStringLiteral("feed");
  }
  // Reached only by a value outside the enum.
  return QStringLiteral("month");
}

QString labelOf(CalendarMode mode) {
  switch (mode) {
    case CalendarMode::month:
      return l10n::tr("Месяц");
    case CalendarMode::days:
      return l10n::tr("Дни");
    case CalendarMode::feed:
      return l10n::tr("Лента");
  }
  return l10n::tr("Месяц");
}

std::optional<CalendarMode> parseCalendarMode(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Retired names are tested first because no current mode has them: "twoDays" gives days here,
  // and its count of 2 is recovered separately by CalendarDaysNotifier.
  if (legacyDays(text)) return CalendarMode::days;
  for (CalendarMode mode : allCalendarModes) {
    if (nameOf(mode) == *text) return mode;
  }
  return std::nullopt;
}

std::optional<CalendarMode> CalendarDefaultModeNotifier::build(platform::Ref& ref) {
  return parseCalendarMode(textOf(ref.watch(settingProvider(defaultModeKey))));
}

void CalendarDefaultModeNotifier::set(std::optional<CalendarMode> mode) {
  ref()
      .notifier(settingsProvider)
      .set(defaultModeKey,
           mode ? std::optional<models::Json>(nameOf(*mode).toStdString()) : std::nullopt);
}

CalendarMode CalendarModeNotifier::build(platform::Ref& ref) {
  // Read, not watched: changing the default mode later does not switch a calendar that is already
  // open.
  if (auto mode = ref.read(calendarDefaultModeProvider)) return *mode;
  const auto& prefs = ref.read(prefsProvider);
  if (prefs) {
    if (auto stored = parseCalendarMode(prefs->getString(modeKey))) return *stored;
  }
  return CalendarMode::month;
}

// The stored mode decides a later build only while no default mode is set, since build asks for
// the default first.
void CalendarModeNotifier::set(CalendarMode mode) {
  setState(mode);
  if (const auto& prefs = ref().read(prefsProvider)) prefs->setString(modeKey, nameOf(mode));
}

int CalendarDaysNotifier::build(platform::Ref& ref) {
  const auto& prefs = ref.read(prefsProvider);
  if (prefs) {
    // Clamped as a 64-bit number before narrowing, so a huge stored value becomes 7 and cannot
    // wrap. An explicit count also wins over any retired name.
    if (auto days = prefs->getInt(daysKey))
      return static_cast<int>(std::clamp<qint64>(*days, 1, 7));
    if (auto days = legacyDays(prefs->getString(modeKey))) return *days;
  }
  // Last source before the fallback: a default mode of "day" gives 1, while "days" implies no
  // count and leads to 7.
  if (auto days = legacyDays(textOf(ref.read(settingProvider(defaultModeKey))))) return *days;
  return 7;
}

void CalendarDaysNotifier::set(int days) {
  // State and storage get the same clamped number: 0 becomes 1 and 10 becomes 7.
  const int clamped = std::clamp(days, 1, 7);
  setState(clamped);
  if (const auto& prefs = ref().read(prefsProvider)) prefs->setInt(daysKey, clamped);
}

QDate FocusedDayNotifier::build(platform::Ref& ref) {
  return ref.read(clockProvider)->now().toLocalTime().date();
}

// Converted to local time before the date is taken: 23:30 UTC is already the next day at UTC+3. An
// invalid instant gives an invalid date, which the other overload ignores.
void FocusedDayNotifier::set(const QDateTime& day) { set(day.toLocalTime().date()); }

void FocusedDayNotifier::set(QDate day) {
  if (day.isValid()) setState(day);  // an equal state notifies nobody
}

const platform::NotifierProvider<CalendarDefaultModeNotifier> calendarDefaultModeProvider =
    platform::notifierProvider<CalendarDefaultModeNotifier>(
        QStringLiteral("calendarDefaultModeProvider"));
const platform::NotifierProvider<CalendarModeNotifier> calendarModeProvider =
    platform::notifierProvider<CalendarModeNotifier>(QStringLiteral("calendarModeProvider"));
const platform::NotifierProvider<CalendarDaysNotifier> calendarDaysProvider =
    platform::notifierProvider<CalendarDaysNotifier>(QStringLiteral("calendarDaysProvider"));
const platform::NotifierProvider<FocusedDayNotifier> focusedDayProvider =
    platform::notifierProvider<FocusedDayNotifier>(QStringLiteral("focusedDayProvider"));

const platform::Provider<std::optional<QString>> calendarScopeProvider =
    platform::provider<std::optional<QString>>(
        QStringLiteral("calendarScopeProvider"),
        [](platform::Ref&) -> std::optional<QString> { return std::nullopt; });

const platform::Provider<data::Rows<models::CalendarEvent>> calendarEventsProvider =
    platform::provider<data::Rows<models::CalendarEvent>>(
        QStringLiteral("calendarEventsProvider"), [](platform::Ref& ref) {
          const std::optional<QString> scope = ref.watch(calendarScopeProvider);
          // Both the scope and the chosen list are watched, so a change of either gives a new
          // result.
          return scope ? ref.watch(projectEventsProvider(*scope))
                       : ref.watch(visibleEventsProvider);
        });

}  // namespace state
