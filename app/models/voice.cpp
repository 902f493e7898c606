/*
 * Reads the service's answers about voice commands, places and the assistant link into plain
 * records. Missing and null values are treated alike through one lookup helper. For all-day
 * drafts, calendar dates are applied after the timestamps and replace them where readable.
 */
#include "models/voice.h"

#include <QRegularExpression>

namespace models {

namespace {

// The fallback is static so that the returned reference stays valid; otherwise it points into j
// and lives only as long as j does.
const Json& valueAt(const Json& j, const char* key) {
  static const Json null;
  auto it = j.find(key);
  return it == j.end() ? null : *it;
}

// A value that is no text gives nothing instead of throwing, so callers keep what they already
// have.
std::optional<QDateTime> localDateAt(const Json& j, const char* key) {
  const Json& v = valueAt(j, key);
  if (!v.is_string()) return std::nullopt;
  return localDateOf(fromJsonText(v));
}

// A warning of another type is kept as its JSON text: the number 5 becomes "5".
QString warningText(const Json& item) {
  if (item.is_string()) return fromJsonText(item);
  return QString::fromStdString(item.dump());
}

// A number in quotes is rejected, while an integer such as 55 is accepted as 55.0.
std::optional<double> readCoordinate(const Json& j, const char* key) {
  const Json& v = valueAt(j, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) {
    throw JsonTypeError(key,
                        std::string("\"") + key + "\": expected a number, got " + v.type_name());
  }
  return v.get<double>();
}

}  // namespace

VoiceKind voiceKindOf(const Json& v) {
  if (v == "task") return VoiceKind::task;
  if (v == "event") return VoiceKind::event;
  if (v == "note") return VoiceKind::note;
  return VoiceKind::unknown;
}

std::optional<QDateTime> localDateOf(const QString& text) {
  static const QRegularExpression re(QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // At most four digits were matched, so toInt cannot overflow. QDate has no year 0, hence the
  // shift to -1 below.
  const int year = m.captured(1).toInt();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  // Rolled over by the calendar: month 13 is January of the next year, day 0
  // the last day of the month before.
  const QDate first(year <= 0 ? year - 1 : year, 1, 1);
  // Counting from 1 January keeps addMonths from clamping the day. "2023-02-30" goes to 1
  // February, then 29 days on to 2 March.
  const QDate date = first.addMonths(month - 1).addDays(day - 1);
  if (!date.isValid()) return std::nullopt;
  return localDateTime(date, QTime(0, 0));
}

VoiceDraft VoiceDraft::fromJson(const Json& j) {
  requireObject(j, "voice draft");
  VoiceDraft d;
  d.allDay = readTrueOnlyFlag(j, "all_day");
  d.dueAllDay = readTrueOnlyFlag(j, "due_all_day");
  d.dueAt = readTimestamp(j, "due_at");
  // Without a readable due_date, the due_at timestamp stands.
  if (d.dueAllDay) {
    if (auto date = localDateAt(j, "due_date")) d.dueAt = date;
  }
  d.startsAt = readTimestamp(j, "starts_at");
  d.endsAt = readTimestamp(j, "ends_at");
  if (d.allDay) {
    if (auto start = localDateAt(j, "start_date")) {
      // Only the calendar date is taken over; converting the local midnight to UTC could land on
      // the neighbouring day.
      d.startsAt = QDateTime(start->date(), QTime(0, 0), Qt::UTC);
      if (auto end = localDateAt(j, "end_date")) {
        d.endsAt = QDateTime(end->date(), QTime(0, 0), Qt::UTC);
      } else {
        // A missing end means one day: a start of 3 May ends at 00:00 UTC on 4 May. UTC has no
        // clock changes, so fixed seconds are exact.
        d.endsAt = d.startsAt->addSecs(86400);
      }
    }
  }
  d.kind = voiceKindOf(valueAt(j, "kind"));
  d.title = readTextOrEmpty(j, "title");
  d.text = readTextOrEmpty(j, "text");
  d.projectId = readOptionalText(j, "project_id");
  d.calendarId = readOptionalText(j, "calendar_id");
  d.rrule = readOptionalText(j, "rrule");
  d.remindMin = readOptionalInteger(j, "remind_min");
  d.urgent = readTrueOnlyFlag(j, "urgent");
  d.important = readTrueOnlyFlag(j, "important");
  const Json& warnings = valueAt(j, "warnings");
  if (!warnings.is_null()) {
    if (!warnings.is_array()) {
      throw JsonTypeError(
          "warnings", std::string("\"warnings\": expected a list, got ") + warnings.type_name());
    }
    for (const Json& item : warnings) d.warnings.append(warningText(item));
  }
  d.message = readOptionalText(j, "message");
  return d;
}

// The coordinates are read separately, so one can be present without the other.
PlaceSuggestion PlaceSuggestion::fromJson(const Json& j) {
  requireObject(j, "place suggestion");
  PlaceSuggestion p;
  p.value = readRequiredText(j, "value");
  p.lat = readCoordinate(j, "lat");
  p.lon = readCoordinate(j, "lon");
  return p;
}

AliceStatus AliceStatus::fromJson(const Json& j) {
  requireObject(j, "assistant status");
  AliceStatus s;
  s.available = readTrueOnlyFlag(j, "available");
  // Any other reason leaves the denial empty, even when the link is unavailable.
  if (valueAt(j, "reason") == "testers") s.denial = AliceDenial::testers;
  s.isTester = readTrueOnlyFlag(j, "is_tester");
  s.forAll = readTrueOnlyFlag(j, "for_all");
  s.linked = readTrueOnlyFlag(j, "linked");
  s.linkedAt = readTimestamp(j, "linked_at");
  s.lastUsedAt = readTimestamp(j, "last_used_at");
  return s;
}

}  // namespace models
