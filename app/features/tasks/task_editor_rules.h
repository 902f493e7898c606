#pragma once
// The arithmetic of the task sheet, apart from its widgets: the reminder
// offsets and how a stored reminder reads back as one, the changes the form's
// due-date controls make, and the new positions of a reordered subtask list.
// Pure functions of their arguments; local time is the process-wide local
// zone (core::LocalZone).
//
// A reminder choice is a number of minutes before the due time, the custom
// choice (kCustomReminder: the task's own remindAt) or nothing (no reminder).
// Offsets count on instants, so across a clock change "За 1 день" is 1,440
// minutes before its base and reads back as the same choice.

#include "models/task.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace features::tasks {

inline constexpr int kCustomReminder = -1;
// The choices in the order the reminder drop-down lists them.
inline constexpr std::array<std::optional<int>, 7> kReminderChoices = {
    std::nullopt, 0, 15, 60, 180, 1440, kCustomReminder};

// The translated label of a choice ("Без напоминания", "За 15 минут", ...).
QString reminderLabel(std::optional<int> choice);

// What offsets count from: the due instant, or for an all-day task 09:00
// local time on the due's local day; nothing without a due date.
std::optional<QDateTime> reminderBase(const models::Task& task);

// The reminder the task is stored with under the choice (UTC).
std::optional<QDateTime> computeRemindAt(const models::Task& task, std::optional<int> choice);

// The choice a stored reminder reads back as: nothing without a reminder, the
// offset whose minutes it lies before its base, else the custom choice (also
// without a due date, and for a reminder after the due time).
std::optional<int> detectPreset(const models::Task& task);

// The working copy together with its reminder choice: what the due-date
// controls change.
struct DueDraft {
  models::Task task;
  std::optional<int> reminder;
  friend bool operator==(const DueDraft&, const DueDraft&) = default;
};

// Without a due date there is nothing to repeat and no offset to count: the
// rule goes, an offset becomes no reminder, a custom time stays.
DueDraft withDueCleared(DueDraft draft);
// The custom pick: nothing (cancelled) keeps the draft as it was.
DueDraft withCustomReminder(DueDraft draft, const std::optional<QDateTime>& picked);
// All-day on: local midnight of the due's local day; off: 18:00 that day.
models::Task withAllDay(const models::Task& task, bool allDay);
// A rule on a task without a due date makes it due today, all day, so that
// a repeating task always has a due date; nothing removes the rule.
models::Task withRepeatRule(const models::Task& task, std::optional<QString> rule,
                            const QDateTime& now);

// Where the wheels start: the local due time, else today at 18:00; the local
// reminder, else the local due time, else an hour from now.
QDateTime dueWheelStart(const models::Task& task, const QDateTime& now);
QDateTime reminderWheelStart(const models::Task& task, const QDateTime& now);

// ---- reordering subtasks ----------------------------------------------------

struct SubtaskPosition {
  QString id;
  double position = 0;
  friend bool operator==(const SubtaskPosition&, const SubtaskPosition&) = default;
};

// The rows in the order shown; the moved row's index and the drop slot, both
// counted before the row is taken out (slot 0 above the first row, rows.size()
// below the last). Gives the rows whose position changes, with their new
// positions, in the new order: the moved row alone between its new
// neighbours (their midpoint, or one past the only neighbour), or, where the
// neighbours are equal or out of order, every row renumbered from the first
// one's position in steps of one. A drop on the row's own place changes
// nothing.
std::vector<SubtaskPosition> reorderedPositions(const std::vector<SubtaskPosition>& rows, int from,
                                                int slot);

}  // namespace features::tasks
