#pragma once
// Answers of the service read into records: the draft a spoken command was
// interpreted into, a place found by the address search, and the state of the
// link with the Alice voice assistant. All read only.

#include "models/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace models {

// What a voice command creates; `unknown` when the service did not understand.
enum class VoiceKind { task, event, note, unknown };

// The kind of that name; any other value is `unknown`.
VoiceKind voiceKindOf(const Json& v);

struct VoiceDraft {
  VoiceKind kind = VoiceKind::unknown;
  QString title;
  QString text;  // the body of a note, the description of an event or task
  std::optional<QString> projectId;
  std::optional<QString> calendarId;
  // An all-day due date is the local midnight of that date.
  std::optional<QDateTime> dueAt;
  bool dueAllDay = false;
  // All-day dates are UTC midnights with an exclusive end, like events.
  std::optional<QDateTime> startsAt;
  std::optional<QDateTime> endsAt;
  bool allDay = false;
  std::optional<QString> rrule;
  std::optional<int64_t> remindMin;  // minutes before the due time or start
  bool urgent = false;
  bool important = false;
  QStringList warnings;
  std::optional<QString> message;  // shown to the user

  static VoiceDraft fromJson(const Json& j);
};

// The local midnight of a text that begins "YYYY-MM-DD" (anything may follow;
// days and months past their range roll over), or nothing.
std::optional<QDateTime> localDateOf(const QString& text);

// One hit of the address search or the reverse lookup.
struct PlaceSuggestion {
  QString value;  // the address as the user sees it
  std::optional<double> lat;
  std::optional<double> lon;

  static PlaceSuggestion fromJson(const Json& j);
};

// Why the assistant link cannot be used.
enum class AliceDenial {
  testers,  // the voice control is still open to testers only
};

struct AliceStatus {
  bool available = false;
  std::optional<AliceDenial> denial;
  bool isTester = false;
  bool forAll = false;
  bool linked = false;
  std::optional<QDateTime> linkedAt;
  std::optional<QDateTime> lastUsedAt;  // the last command received through the skill

  // Fails only on a malformed timestamp.
  static AliceStatus fromJson(const Json& j);
};

}  // namespace models
