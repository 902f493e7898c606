#pragma once
// Tasks and their attached files: the records with their JSON forms, the two
// levels of urgency and importance, and the derived tests other parts rely on
// (recurring, overdue, belongs to a user, the filter of deleted subtrees).

#include "models/json.h"
#include "models/local_calendar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace models {

// Urgency and importance: `no` is stored as 1, `yes` as 3.
struct Level {
  int64_t value;

  static const Level no;
  static const Level yes;

  // Below 3 is `no` (1), anything else `yes` (3).
  static constexpr int64_t normalize(int64_t n) { return n < 3 ? 1 : 3; }
  friend constexpr bool operator==(Level a, Level b) { return a.value == b.value; }
};
inline constexpr Level Level::no{1};
inline constexpr Level Level::yes{3};

struct Task;
using TaskPtr = std::shared_ptr<const Task>;

struct Task {
  QString id;
  QString ownerId;                   // the author
  std::optional<QString> projectId;  // none: a personal task
  std::optional<QString> parentId;   // none: a top-level task
  std::optional<QString> assigneeId;
  QString title;
  QString notes;
  bool isDone = false;
  std::optional<QDateTime> doneAt;
  // For an all-day task only the local calendar date of this instant counts.
  std::optional<QDateTime> dueAt;
  bool dueAllDay = false;
  std::optional<QDateTime> remindAt;
  std::optional<QString> rrule;
  int64_t urgency = Level::no.value;
  int64_t importance = Level::no.value;
  double position = 0;
  std::optional<QString> boardColumn;
  std::optional<QString> calendarId;
  bool requiresConfirmation = false;
  bool isConfirmed = false;
  std::optional<QDateTime> confirmedAt;
  std::optional<QString> confirmedBy;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  QStringList watchers;                // user ids
  std::optional<QDateTime> deletedAt;  // set: the task is in the archive

  // What copyWith may change; an absent member keeps the field.
  struct Patch {
    Clearable<QString> projectId{};
    Clearable<QString> assigneeId{};
    std::optional<QString> title{};
    std::optional<QString> notes{};
    std::optional<bool> isDone{};
    Clearable<QDateTime> doneAt{};
    Clearable<QDateTime> dueAt{};
    std::optional<bool> dueAllDay{};
    Clearable<QDateTime> remindAt{};
    Clearable<QString> rrule{};
    std::optional<int64_t> urgency{};
    std::optional<int64_t> importance{};
    std::optional<double> position{};
    Clearable<QString> boardColumn{};
    Clearable<QString> calendarId{};
    std::optional<bool> requiresConfirmation{};
    std::optional<bool> isConfirmed{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> updatedAt{};
    std::optional<QStringList> watchers{};
    Clearable<QDateTime> deletedAt{};
  };

  // Throws JsonError on a row it cannot read.
  static Task fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static Task fromRow(const Row& j);
  // The fields the client may change; the server keeps the stamps.
  Json toJson() const;
  // The levels are taken as given (not normalised).
  Task copyWith(const Patch& patch) const;

  // A non-empty rule and a due instant.
  bool isRecurring() const;
  // A timed task is overdue after its instant; an all-day task from the first
  // instant of the day after its local due date. Done tasks never are. Local
  // dates come from Qt's local time, which with TZ unset looks at the
  // system's zone file on every call; the overload that is given the local
  // calendar (core::LocalZone is one) asks nothing of the system.
  bool isOverdue(const QDateTime& now) const;
  bool isOverdue(const QDateTime& now, const LocalCalendar& local) const;
  // Every personal task; a project task the user wrote, is assigned or watches.
  bool isMineFor(const QString& userId) const;

  // Field by field (instants by the moment they name).
  friend bool operator==(const Task&, const Task&) = default;
};

// A file stored with a task (read only).
struct TaskAttachment {
  QString id;
  QString taskId;
  QString ownerId;
  QString fileName;
  int64_t sizeBytes = 0;
  std::optional<QString> mimeType;
  std::optional<QDateTime> createdAt;

  static TaskAttachment fromJson(const Json& j);
  // The same reading of a row of a parsed document.
  static TaskAttachment fromRow(const Row& j);
};

// The tasks that are neither deleted nor below a deleted ancestor, in input
// order. Broken and cyclic parent chains are walked safely.
std::vector<TaskPtr> liveTasks(const std::vector<TaskPtr>& tasks);

}  // namespace models
