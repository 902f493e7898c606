/*
 * Converts calendar events, calendars and calendar accounts between their stored forms and the
 * model structs, and maps calendar providers to names and labels. Each record has one template
 * reader that serves both Json and Row, so the keys and defaults cannot differ between the two
 * sources; fromJson and fromRow just call it. Edits go through copyWith, which returns a changed
 * copy and leaves the original alone. Only events are written back to JSON here.
 */
#include "models/calendar.h"

#include "l10n/l10n.h"

namespace models {

namespace {

// A missing key and a null both mean no excluded dates. Anything else that is not a list throws
// with the key's name, so a malformed record is not mistaken for one without exclusions.
std::vector<QDateTime> readExdates(const Json& j) {
  std::vector<QDateTime> out;
  auto it = j.find("exdates");
  if (it == j.end() || it->is_null()) return out;
  if (!it->is_array()) {
    throw JsonTypeError("exdates", std::string("\"exdates\": expected a list of timestamps, got ") +
                                       it->type_name());
  }
  out.reserve(it->size());
  for (const Json& item : *it) {
    // Null is not a date here: every item must be a timestamp text.
    if (!item.is_string()) {
      throw JsonTypeError("exdates", std::string("\"exdates\": expected a timestamp text, got ") +
                                         item.type_name());
    }
    out.push_back(*parseTs(item, "exdates"));
  }
  return out;
}

// The Row counterpart of the reader above, with the same rules and messages. readEvent picks
// between the two by overload, so a change to one has to be made in the other as well.
std::vector<QDateTime> readExdates(const Row& j) {
  std::vector<QDateTime> out;
  const RowValue* list = j.find("exdates");
  if (!list || list->kind == RowKind::null) return out;
  if (list->kind != RowKind::list) {
    throw JsonTypeError("exdates",
                        "\"exdates\": expected a list of timestamps, got " + typeNameOf(*list));
  }
  out.reserve(list->count);
  // The list value holds only its kind and count; the row hands out the items as an array, valid
  // for indexes below count.
  const RowValue* items = j.itemsOf(*list);
  for (std::uint32_t k = 0; k < list->count; ++k) {
    if (items[k].kind != RowKind::text) {
      throw JsonTypeError("exdates",
                          "\"exdates\": expected a timestamp text, got " + typeNameOf(items[k]));
    }
    out.push_back(*parseTs(items[k], "exdates"));
  }
  return out;
}

}  // namespace

namespace {

// Works for any source type that the read helpers and readExdates are overloaded for. Identity,
// calendar, owner, start and end go through the required readers; the rest fall back to empty
// text, false, an empty list or no value.
template <class J>
CalendarEvent readEvent(const J& j) {
  requireObject(j, "event");
  CalendarEvent e;
  e.id = readRequiredText(j, "id");
  e.calendarId = readRequiredText(j, "calendar_id");
  e.ownerId = readRequiredText(j, "owner_id");
  e.title = readTextOrEmpty(j, "title");
  e.description = readTextOrEmpty(j, "description");
  e.location = readTextOrEmpty(j, "location");
  e.startsAt = readRequiredTimestamp(j, "starts_at");
  e.endsAt = readRequiredTimestamp(j, "ends_at");
  e.allDay = readFlag(j, "all_day", false);
  e.rrule = readOptionalText(j, "rrule");
  e.exdates = readExdates(j);
  e.recurrenceId = readTimestamp(j, "recurrence_id");
  e.reminderMinutes = readOptionalInteger(j, "reminder_minutes");
  e.uid = readTextOrEmpty(j, "uid");
  e.deletedAt = readTimestamp(j, "deleted_at");
  e.createdAt = readTimestamp(j, "created_at");
  e.projectId = readOptionalText(j, "project_id");
  e.participants = readTextList(j, "participants");
  return e;
}

}  // namespace

CalendarEvent CalendarEvent::fromJson(const Json& j) { return readEvent(j); }

CalendarEvent CalendarEvent::fromRow(const Row& j) { return readEvent(j); }

// Leaves out recurrence_id, deleted_at and created_at, so an event read back from this JSON has
// those three unset. A new field has to be added here as well as in readEvent to survive the trip.
Json CalendarEvent::toJson() const {
  Json j = Json::object();
  j["id"] = textToJson(id);
  j["calendar_id"] = textToJson(calendarId);
  j["owner_id"] = textToJson(ownerId);
  j["title"] = textToJson(title);
  j["description"] = textToJson(description);
  j["location"] = textToJson(location);
  j["starts_at"] = tsToJson(startsAt);
  j["ends_at"] = tsToJson(endsAt);
  j["all_day"] = allDay;
  j["rrule"] = textToJson(rrule);
  // Made as an array even when there are no dates, so the key is written as an empty list and not
  // as null.
  Json ex = Json::array();
  for (const QDateTime& d : exdates) ex.push_back(tsToJson(d));
  j["exdates"] = std::move(ex);
  j["reminder_minutes"] = optionalToJson(reminderMinutes);
  // An empty uid is left out entirely; readEvent turns the missing key back into empty text.
  if (!uid.isEmpty()) j["uid"] = textToJson(uid);
  j["project_id"] = textToJson(projectId);
  j["participants"] = textListToJson(participants);
  return j;
}

// The id, owner, uid, recurrenceId and deletedAt are not part of the patch, so a copy keeps them.
// Start and end are set independently and not compared: a caller that moves one must take care of
// the other.
CalendarEvent CalendarEvent::copyWith(const Patch& p) const {
  CalendarEvent e = *this;
  applyPatch(e.title, p.title);
  applyPatch(e.description, p.description);
  applyPatch(e.location, p.location);
  applyPatch(e.startsAt, p.startsAt);
  applyPatch(e.endsAt, p.endsAt);
  applyPatch(e.allDay, p.allDay);
  applyPatch(e.rrule, p.rrule);
  applyPatch(e.calendarId, p.calendarId);
  applyPatch(e.exdates, p.exdates);
  applyPatch(e.reminderMinutes, p.reminderMinutes);
  applyPatch(e.projectId, p.projectId);
  applyPatch(e.participants, p.participants);
  applyPatch(e.createdAt, p.createdAt);
  return e;
}

bool CalendarEvent::isRecurring() const {
  // A recurrenceId marks an event that stands for a single occurrence of a series, so it does not
  // count as recurring even if it carries a rule.
  return rrule && !rrule->isEmpty() && !recurrenceId.has_value();
}

bool EventOccurrence::isAllDayLike() const {
  // The event may be null; then only the length decides.
  if (event && event->allDay) return true;
  // The limit is 86,400,000 ms and inclusive: 10:00 to 10:00 the next day counts as all-day, 10:00
  // to 09:59 does not. It measures elapsed time, not calendar days. An invalid start or end gives
  // a length of 0 and so false.
  return start.msecsTo(end) >= qint64(24) * 60 * 60 * 1000;
}

namespace {

template <class J>
CalendarInfo readCalendar(const J& j) {
  requireObject(j, "calendar");
  CalendarInfo c;
  c.id = readRequiredText(j, "id");
  c.ownerId = readRequiredText(j, "owner_id");
  c.accountId = readOptionalText(j, "account_id");
  c.name = readTextOrEmpty(j, "name");
  // A calendar without stored settings is visible, writable, not the default one, and has the
  // default colour.
  c.color = readInteger(j, "color", defaultCalendarColor);
  c.isVisible = readFlag(j, "is_visible", true);
  c.isReadonly = readFlag(j, "is_readonly", false);
  c.isDefault = readFlag(j, "is_default", false);
  return c;
}

}  // namespace

CalendarInfo CalendarInfo::fromJson(const Json& j) { return readCalendar(j); }

CalendarInfo CalendarInfo::fromRow(const Row& j) { return readCalendar(j); }

// Name, colour and visibility are all that can change in a copy; the owner, the account and the
// read-only and default flags stay as they were read.
CalendarInfo CalendarInfo::copyWith(const Patch& p) const {
  CalendarInfo c = *this;
  applyPatch(c.name, p.name);
  applyPatch(c.color, p.color);
  applyPatch(c.isVisible, p.isVisible);
  return c;
}

// These strings are what calendarProviderOf compares with, so renaming one makes records stored
// under the old name resolve to yandex.
QString nameOf(CalendarProvider provider) {
  switch (provider) {
    case CalendarProvider::yandex:
      return QStringLiteral("yandex");
    case CalendarProvider::apple:
      return QStringLiteral("apple");
    case CalendarProvider::google:
      return QStringLiteral("google");
    case CalendarProvider::ics:
      return QStringLiteral("ics");
    case CalendarProvider::caldav:
      return QStringLiteral("caldav");
  }
  // Reached only by a value outside the enumerators. The switch has no default branch, which lets
  // a compiler warn when a new provider is not handled.
  return QStringLiteral("yandex");
}

// Translated on each call, so the label follows a language switch; a caller that keeps the result
// keeps the old language. The literals must match the keys of the English table exactly.
QString labelOf(CalendarProvider provider) {
  switch (provider) {
    case CalendarProvider::yandex:
      return l10n::tr("Яндекс Календарь");
    case CalendarProvider::apple:
      return l10n::tr("Apple (iCloud)");
    case CalendarProvider::google:
      return l10n::tr("Google Календарь");
    case CalendarProvider::ics:
      return l10n::tr("Подписка по ссылке");
    case CalendarProvider::caldav:
      return l10n::tr("CalDAV");
  }
  return l10n::tr("Яндекс Календарь");
}

// The inverse of nameOf, found by trying each listed provider, so a new one must also be in
// allCalendarProviders to be recognised. The comparison is case-sensitive: "google" is found,
// while "Google", an unknown name or no name gives yandex.
CalendarProvider calendarProviderOf(const std::optional<QString>& name) {
  if (name) {
    for (CalendarProvider p : allCalendarProviders) {
      if (nameOf(p) == *name) return p;
    }
  }
  return CalendarProvider::yandex;
}

namespace {

template <class J>
CalendarAccount readAccount(const J& j) {
  requireObject(j, "calendar account");
  CalendarAccount a;
  a.id = readRequiredText(j, "id");
  // Kept as text and not as the enum, so a name this program does not know stays in the record
  // unchanged; it becomes yandex only when passed through calendarProviderOf.
  a.provider = readOptionalText(j, "provider").value_or(QStringLiteral("yandex"));
  a.serverUrl = readTextOrEmpty(j, "server_url");
  a.username = readTextOrEmpty(j, "username");
  a.timezone = readOptionalText(j, "timezone").value_or(QStringLiteral("Europe/Moscow"));
  // An account without these settings synchronises every 30 minutes and in both directions.
  a.syncIntervalMinutes = readInteger(j, "sync_interval_minutes", 30);
  a.twoWay = readFlag(j, "two_way", true);
  a.lastSyncedAt = readTimestamp(j, "last_synced_at");
  a.lastError = readOptionalText(j, "last_error");
  return a;
}

}  // namespace

CalendarAccount CalendarAccount::fromJson(const Json& j) { return readAccount(j); }

CalendarAccount CalendarAccount::fromRow(const Row& j) { return readAccount(j); }

// Only the interval and the direction can be changed; the server, the user name and the result of
// the last synchronisation are carried over. The interval is taken as given, with no range check
// here.
CalendarAccount CalendarAccount::copyWith(const Patch& p) const {
  CalendarAccount a = *this;
  applyPatch(a.syncIntervalMinutes, p.syncIntervalMinutes);
  applyPatch(a.twoWay, p.twoWay);
  return a;
}

}  // namespace models
