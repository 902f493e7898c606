#pragma once
// Calendars, connected outside accounts, events and the placed occurrences of
// events, with their JSON forms. An all-day event runs from the UTC midnight
// of its first date to the UTC midnight after its last date (exclusive end).

#include "models/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace models {

struct CalendarEvent {
  QString id;
  QString calendarId;
  QString ownerId;
  QString title;
  QString description;
  QString location;
  QDateTime startsAt;
  QDateTime endsAt;
  bool allDay = false;
  std::optional<QString> rrule;
  std::vector<QDateTime> exdates;
  // Set only on an instance that overrides one occurrence of a series: the
  // start that occurrence has in the series.
  std::optional<QDateTime> recurrenceId;
  std::optional<int64_t> reminderMinutes;  // before the start; none = no reminder
  QString uid;  // the iCalendar UID shared by a series and its overriding instances
  std::optional<QDateTime> deletedAt;
  std::optional<QDateTime> createdAt;
  std::optional<QString> projectId;
  QStringList participants;  // user ids

  struct Patch {
    std::optional<QString> calendarId{};
    std::optional<QString> title{};
    std::optional<QString> description{};
    std::optional<QString> location{};
    std::optional<QDateTime> startsAt{};
    std::optional<QDateTime> endsAt{};
    std::optional<bool> allDay{};
    Clearable<QString> rrule{};
    std::optional<std::vector<QDateTime>> exdates{};
    Clearable<int64_t> reminderMinutes{};
    std::optional<QDateTime> createdAt{};
    Clearable<QString> projectId{};
    std::optional<QStringList> participants{};
  };

  static CalendarEvent fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static CalendarEvent fromRow(const Row& j);
  // An empty uid leaves its key out; the server keeps recurrence_id and the stamps.
  Json toJson() const;
  CalendarEvent copyWith(const Patch& patch) const;

  // A series: a non-empty rule on an event that does not override an occurrence.
  bool isRecurring() const;
};

using CalendarEventPtr = std::shared_ptr<const CalendarEvent>;

// One placed occurrence of an event (computed, never stored).
struct EventOccurrence {
  CalendarEventPtr event;  // the series or the overriding instance
  QDateTime start;
  QDateTime end;

  // All-day, or lasting 24 hours or more.
  bool isAllDayLike() const;
};

inline constexpr int64_t defaultCalendarColor = 0xFF2196F3;

// One calendar: the service's own, or the mirror of one in an outside account.
struct CalendarInfo {
  QString id;
  QString ownerId;
  std::optional<QString> accountId;  // none: a calendar of the service itself
  QString name;
  int64_t color = defaultCalendarColor;
  bool isVisible = true;
  bool isReadonly = false;
  bool isDefault = false;

  struct Patch {
    std::optional<QString> name{};
    std::optional<int64_t> color{};
    std::optional<bool> isVisible{};
  };

  static CalendarInfo fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static CalendarInfo fromRow(const Row& j);
  CalendarInfo copyWith(const Patch& patch) const;
};

// The kinds of outside accounts, in display order; the wire value is the name.
enum class CalendarProvider { yandex, apple, google, ics, caldav };
inline constexpr CalendarProvider allCalendarProviders[] = {
    CalendarProvider::yandex, CalendarProvider::apple, CalendarProvider::google,
    CalendarProvider::ics, CalendarProvider::caldav};

QString nameOf(CalendarProvider provider);
// The translated label.
QString labelOf(CalendarProvider provider);
// The provider of that name; anything else (none included) is `yandex`.
CalendarProvider calendarProviderOf(const std::optional<QString>& name);

// A connected outside account; the service synchronises it.
struct CalendarAccount {
  QString id;
  QString provider = QStringLiteral("yandex");
  QString serverUrl;
  QString username;
  QString timezone = QStringLiteral("Europe/Moscow");
  int64_t syncIntervalMinutes = 30;
  bool twoWay = true;
  std::optional<QDateTime> lastSyncedAt;
  std::optional<QString> lastError;  // as the service reports it

  struct Patch {
    std::optional<int64_t> syncIntervalMinutes{};
    std::optional<bool> twoWay{};
  };

  static CalendarAccount fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static CalendarAccount fromRow(const Row& j);
  CalendarAccount copyWith(const Patch& patch) const;

  CalendarProvider kind() const { return calendarProviderOf(provider); }
  QString providerLabel() const { return labelOf(kind()); }
};

}  // namespace models
