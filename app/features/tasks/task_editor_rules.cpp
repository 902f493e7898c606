/*
 * Works out due dates, reminder times, repeat rules and subtask order for a task by returning
 * altered copies, so a caller must keep the result. Reminder code converts both ways around one
 * base instant: computeRemindAt subtracts a choice from it, and detectPreset measures the distance
 * back to a choice. Calendar days are taken in the local zone and turned back into UTC instants.
 * Reordering works separately on plain rows and reports just the positions to store.
 */
#include "features/tasks/task_editor_rules.h"

#include "core/local_zone.h"
#include "l10n/l10n.h"

#include <QTimeZone>

#include <algorithm>

namespace features::tasks {

namespace {

constexpr qint64 kMsPerMinute = 60'000;

QDateTime utcAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()); }

// The empty choice and the custom marker share the list with real offsets, so both are filtered
// out here.
bool isOffset(int minutes) {
  return std::any_of(
      kReminderChoices.begin(), kReminderChoices.end(),
      [&](const std::optional<int>& c) { return c && *c == minutes && *c != kCustomReminder; });
}

}  // namespace

QString reminderLabel(std::optional<int> choice) {
  if (!choice) return l10n::tr("Без напоминания");
  switch (*choice) {
    case 0:
      return l10n::tr("В момент срока");
    case 15:
      return l10n::tr("За 15 минут");
    case 60:
      return l10n::tr("За 1 час");
    case 180:
      return l10n::tr("За 3 часа");
    case 1440:
      return l10n::tr("За 1 день");
    // The custom choice lands here, as does a number without its own case, so an offset added to
    // kReminderChoices needs a label above.
    default:
      return l10n::tr("Выбрать время…");
  }
}

std::optional<QDateTime> reminderBase(const models::Task& task) {
  if (!task.dueAt) return std::nullopt;
  if (!task.dueAllDay) return task.dueAt;
  const auto zone = core::LocalZone::current();
  const QDate day = zone->dateOf(task.dueAt->toMSecsSinceEpoch());
  return utcAt(zone->toMs(day, QTime(9, 0)));
}

std::optional<QDateTime> computeRemindAt(const models::Task& task, std::optional<int> choice) {
  if (!choice) return std::nullopt;
  // Tested before the base is sought, so a custom time survives on a task with no due date.
  if (*choice == kCustomReminder) return task.remindAt;
  const std::optional<QDateTime> base = reminderBase(task);
  if (!base) return std::nullopt;
  return utcAt(base->toMSecsSinceEpoch() - qint64(*choice) * kMsPerMinute);
}

std::optional<int> detectPreset(const models::Task& task) {
  if (!task.remindAt) return std::nullopt;
  const std::optional<QDateTime> base = reminderBase(task);
  if (!base) return kCustomReminder;
  // Whole minutes, truncated towards zero as integer division does.
  const qint64 minutes =
      (base->toMSecsSinceEpoch() - task.remindAt->toMSecsSinceEpoch()) / kMsPerMinute;
  // The range check comes first so that the narrowing to int cannot wrap; an offset longer than
  // 1440 would need this bound raised. A reminder 15 min 40 s ahead truncates to 15 and matches.
  if (minutes >= 0 && minutes <= 1440 && isOffset(int(minutes))) return int(minutes);
  return kCustomReminder;
}

DueDraft withDueCleared(DueDraft draft) {
  draft.task.dueAt.reset();
  draft.task.rrule.reset();
  if (draft.reminder != kCustomReminder) draft.reminder.reset();
  return draft;
}

DueDraft withCustomReminder(DueDraft draft, const std::optional<QDateTime>& picked) {
  if (!picked) return draft;
  draft.reminder = kCustomReminder;
  draft.task.remindAt = picked->toUTC();
  return draft;
}

models::Task withAllDay(const models::Task& task, bool allDay) {
  models::Task t = task;
  t.dueAllDay = allDay;
  if (!t.dueAt) return t;
  const auto zone = core::LocalZone::current();
  // The day must be the local one: at UTC+3, 22:30 UTC already belongs to the next day.
  const QDate day = zone->dateOf(t.dueAt->toMSecsSinceEpoch());
  t.dueAt = utcAt(zone->toMs(day, allDay ? QTime(0, 0) : QTime(18, 0)));
  return t;
}

models::Task withRepeatRule(const models::Task& task, std::optional<QString> rule,
                            const QDateTime& now) {
  models::Task t = task;
  // Reads the rule before it is moved from below. An empty rule clears the repeat and leaves the
  // due date alone.
  if (rule && !t.dueAt) {
    const auto zone = core::LocalZone::current();
    t.dueAt = utcAt(zone->toMs(zone->dateOf(now.toMSecsSinceEpoch()), QTime(0, 0)));
    t.dueAllDay = true;
  }
  t.rrule = std::move(rule);
  return t;
}

QDateTime dueWheelStart(const models::Task& task, const QDateTime& now) {
  const auto zone = core::LocalZone::current();
  if (task.dueAt) return zone->toLocal(*task.dueAt);
  return zone->at(zone->dateOf(now.toMSecsSinceEpoch()), QTime(18, 0));
}

QDateTime reminderWheelStart(const models::Task& task, const QDateTime& now) {
  const auto zone = core::LocalZone::current();
  if (task.remindAt) return zone->toLocal(*task.remindAt);
  // Uses the stored due instant, not the 09:00 base that offsets count from on all-day tasks.
  if (task.dueAt) return zone->toLocal(*task.dueAt);
  return zone->fromMs(now.toMSecsSinceEpoch() + 60 * kMsPerMinute);
}

std::vector<SubtaskPosition> reorderedPositions(const std::vector<SubtaskPosition>& rows, int from,
                                                int slot) {
  const int count = int(rows.size());
  if (from < 0 || from >= count) return {};
  slot = std::clamp(slot, 0, count);
  // Removing the row shifts later ones up by one: from 0 to slot 2 ends at index 1, while slots 0
  // and 1 both mean no move.
  const int target = slot > from ? slot - 1 : slot;
  if (target == from) return {};

  std::vector<SubtaskPosition> order = rows;
  const SubtaskPosition moved = order[from];
  order.erase(order.begin() + from);
  order.insert(order.begin() + target, moved);

  const bool hasBefore = target > 0;
  const bool hasAfter = target + 1 < count;
  const double before = hasBefore ? order[target - 1].position : 0;
  const double after = hasAfter ? order[target + 1].position : 0;

  std::vector<SubtaskPosition> changed;
  if (hasBefore && hasAfter && !(after > before)) {
    // No room between equal or disordered neighbours: renumber them all.
    const double first = order.front().position;
    // Positions 1, 1, 1 with the first row dropped at slot 2 become 1, 2, 3; the new first row
    // keeps its value and is not reported.
    for (int i = 0; i < count; ++i) {
      const double position = first + i;
      if (order[i].position != position) changed.push_back({order[i].id, position});
    }
    return changed;
  }
  // Stands for a drop at the bottom. A lone row has already returned, so at least one neighbour
  // exists.
  double position = before + 1;
  if (hasBefore && hasAfter) {
    position = (before + after) / 2;
  } else if (hasAfter) {
    position = after - 1;
  }
  changed.push_back({moved.id, position});
  return changed;
}

}  // namespace features::tasks
