/*
 * Builds tasks and attachments from a JSON tree or a parsed row, writes the client's part of a
 * task back, and answers questions derived from its fields. One template per record serves both
 * sources, so the two readings cannot drift apart. Nothing here changes an existing task: copyWith
 * patches a copy, and liveTasks hands on the shared pointers it was given.
 */
#include "models/task.h"

#include <QHash>
#include <QSet>

namespace models {

namespace {

// A field added here is read from both sources at once; toJson, Patch and copyWith have to be
// extended separately.
template <class J>
Task readTask(const J& j) {
  requireObject(j, "task");
  Task t;
  t.id = readRequiredText(j, "id");
  t.ownerId = readRequiredText(j, "owner_id");
  t.projectId = readOptionalText(j, "project_id");
  t.parentId = readOptionalText(j, "parent_id");
  t.assigneeId = readOptionalText(j, "assignee_id");
  t.title = readTextOrEmpty(j, "title");
  t.notes = readTextOrEmpty(j, "notes");
  t.isDone = readFlag(j, "is_done", false);
  t.doneAt = readTimestamp(j, "done_at");
  t.dueAt = readTimestamp(j, "due_at");
  t.dueAllDay = readFlag(j, "due_all_day", false);
  t.remindAt = readTimestamp(j, "remind_at");
  t.rrule = readOptionalText(j, "rrule");
  // Levels are folded to two values on reading: a stored 2 becomes 1, a stored 5 becomes 3.
  t.urgency = Level::normalize(readInteger(j, "urgency", Level::no.value));
  t.importance = Level::normalize(readInteger(j, "importance", Level::no.value));
  t.position = readDouble(j, "position");
  t.boardColumn = readOptionalText(j, "board_column");
  t.calendarId = readOptionalText(j, "calendar_id");
  t.requiresConfirmation = readFlag(j, "requires_confirmation", false);
  t.isConfirmed = readFlag(j, "is_confirmed", false);
  t.confirmedAt = readTimestamp(j, "confirmed_at");
  t.confirmedBy = readOptionalText(j, "confirmed_by");
  t.createdAt = readTimestamp(j, "created_at");
  t.updatedAt = readTimestamp(j, "updated_at");
  t.watchers = readTextList(j, "watchers");
  t.deletedAt = readTimestamp(j, "deleted_at");
  return t;
}

}  // namespace

Task Task::fromJson(const Json& j) { return readTask(j); }

Task Task::fromRow(const Row& j) { return readTask(j); }

// Reading this output back does not restore the whole task: done_at, confirmed_at, confirmed_by,
// created_at, updated_at and deleted_at are not written.
Json Task::toJson() const {
  Json j = Json::object();
  j["id"] = textToJson(id);
  j["owner_id"] = textToJson(ownerId);
  j["project_id"] = textToJson(projectId);
  j["parent_id"] = textToJson(parentId);
  j["assignee_id"] = textToJson(assigneeId);
  j["title"] = textToJson(title);
  j["notes"] = textToJson(notes);
  j["is_done"] = isDone;
  j["due_at"] = tsToJson(dueAt);
  j["due_all_day"] = dueAllDay;
  j["remind_at"] = tsToJson(remindAt);
  j["rrule"] = textToJson(rrule);
  j["urgency"] = urgency;
  j["importance"] = importance;
  j["position"] = position;
  j["board_column"] = textToJson(boardColumn);
  j["calendar_id"] = textToJson(calendarId);
  j["requires_confirmation"] = requiresConfirmation;
  j["is_confirmed"] = isConfirmed;
  j["watchers"] = textListToJson(watchers);
  return j;
}

// Fields are patched independently: setting isDone leaves doneAt as it was, so a caller that wants
// both to move sets both. The id, owner, parent and confirmation stamps have no patch member and
// carry over.
Task Task::copyWith(const Patch& p) const {
  Task t = *this;
  applyPatch(t.projectId, p.projectId);
  applyPatch(t.assigneeId, p.assigneeId);
  applyPatch(t.title, p.title);
  applyPatch(t.notes, p.notes);
  applyPatch(t.isDone, p.isDone);
  applyPatch(t.doneAt, p.doneAt);
  applyPatch(t.dueAt, p.dueAt);
  applyPatch(t.dueAllDay, p.dueAllDay);
  applyPatch(t.remindAt, p.remindAt);
  applyPatch(t.rrule, p.rrule);
  applyPatch(t.urgency, p.urgency);
  applyPatch(t.importance, p.importance);
  applyPatch(t.position, p.position);
  applyPatch(t.boardColumn, p.boardColumn);
  applyPatch(t.calendarId, p.calendarId);
  applyPatch(t.requiresConfirmation, p.requiresConfirmation);
  applyPatch(t.isConfirmed, p.isConfirmed);
  applyPatch(t.createdAt, p.createdAt);
  applyPatch(t.updatedAt, p.updatedAt);
  applyPatch(t.watchers, p.watchers);
  applyPatch(t.deletedAt, p.deletedAt);
  return t;
}

bool Task::isRecurring() const { return rrule && !rrule->isEmpty() && dueAt.has_value(); }

bool Task::isOverdue(const QDateTime& now) const {
  if (!dueAt || isDone) return false;
  // Strict, so a task due exactly now is not overdue yet.
  if (!dueAllDay) return *dueAt < now;
  // Calendar arithmetic, not 24 hours: days around a clock change are longer or shorter.
  const QDate dueDay = dueAt->toLocalTime().date();
  // Due at any hour of 10 March, the task turns overdue at 00:00 on 11 March, that instant
  // included.
  const QDateTime nextDay = localDateTime(dueDay.addDays(1), QTime(0, 0));
  return nextDay <= now;
}

// The same rule on epoch milliseconds; a change to either overload belongs in both.
bool Task::isOverdue(const QDateTime& now, const LocalCalendar& local) const {
  if (!dueAt || isDone) return false;
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const qint64 dueMs = dueAt->toMSecsSinceEpoch();
  if (!dueAllDay) return dueMs < nowMs;
  return local.dayStartMs(local.dateOf(dueMs).addDays(1)) <= nowMs;
}

// Without a project the user id is not looked at, so a personal task counts as anyone's.
bool Task::isMineFor(const QString& userId) const {
  if (!projectId) return true;
  return ownerId == userId || (assigneeId && *assigneeId == userId) || watchers.contains(userId);
}

namespace {

// Unlike the MIME type, the file name is read as required; a missing size falls back to 0.
template <class J>
TaskAttachment readTaskAttachment(const J& j) {
  requireObject(j, "task attachment");
  TaskAttachment a;
  a.id = readRequiredText(j, "id");
  a.taskId = readRequiredText(j, "task_id");
  a.ownerId = readRequiredText(j, "owner_id");
  a.fileName = readRequiredText(j, "file_name");
  a.sizeBytes = readInteger(j, "size_bytes", 0);
  a.mimeType = readOptionalText(j, "mime_type");
  a.createdAt = readTimestamp(j, "created_at");
  return a;
}

}  // namespace

TaskAttachment TaskAttachment::fromJson(const Json& j) { return readTaskAttachment(j); }

TaskAttachment TaskAttachment::fromRow(const Row& j) { return readTaskAttachment(j); }

// Collects the deleted ids first, then climbs from each task through its parents until it meets
// one of them or the chain ends.
std::vector<TaskPtr> liveTasks(const std::vector<TaskPtr>& tasks) {
  QSet<QString> deleted;
  for (const TaskPtr& t : tasks) {
    if (t && t->deletedAt) deleted.insert(t->id);
  }
  // With nothing deleted the list goes back as it came, null entries included.
  if (deleted.isEmpty()) return tasks;

  // Plain pointers suffice because the input list keeps the tasks alive during the call. Of two
  // tasks with the same id, the later one is found.
  QHash<QString, const Task*> byId;
  byId.reserve(static_cast<qsizetype>(tasks.size()));
  for (const TaskPtr& t : tasks) {
    if (t) byId.insert(t->id, t.get());
  }

  std::vector<TaskPtr> live;
  live.reserve(tasks.size());
  QSet<QString> visited;
  for (const TaskPtr& t : tasks) {
    if (!t) continue;
    bool gone = false;
    visited.clear();
    const Task* cur = t.get();
    // If A is deleted, B lies under A and C under B, then C climbs to B and on to A, and is
    // dropped.
    while (cur) {
      if (deleted.contains(cur->id)) {
        gone = true;
        break;
      }
      // Checked after the deleted test, so each task on a loop is tested once before the walk
      // stops. Without it, two tasks naming each other as parent would never finish.
      if (visited.contains(cur->id)) break;  // a cycle ends the walk
      visited.insert(cur->id);
      if (!cur->parentId) break;
      // A parent that is not in the list gives null, which ends the walk and leaves the task live.
      cur = byId.value(*cur->parentId, nullptr);
    }
    if (!gone) live.push_back(t);
  }
  return live;
}

}  // namespace models
