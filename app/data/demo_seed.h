#pragma once
// The demo data a new demo run starts with: two calendars with a working day
// of events, one shared renovation project with a second member and a short
// chat, a dozen tasks (subtasks, a board column, an overdue one, one waiting
// for its author's confirmation) and two notes. Dates are relative to the
// local date of `now`, so the demo always looks current; day arithmetic runs
// on calendar dates, so a start near a month's end spills into the next one.

#include "models/calendar.h"
#include "models/chat.h"
#include "models/note.h"
#include "models/profile.h"
#include "models/project.h"
#include "models/task.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace data {

inline const QString demoUserId = QStringLiteral("demo-user");

struct DemoSeed {
  std::vector<models::Profile> profiles;  // the demo user first
  std::vector<models::CalendarInfo> calendars;
  std::vector<models::CalendarEvent> events;
  std::vector<models::Project> projects;
  std::vector<models::ProjectMember> members;
  std::vector<models::ChatMessage> chatMessages;
  std::vector<models::Task> tasks;  // in table order
  std::vector<models::Note> notes;
};

// `now` is the local time the run starts at; `newId` makes every id the
// lists do not fix.
DemoSeed demoSeed(const QDateTime& now, const std::function<QString()>& newId);

}  // namespace data
