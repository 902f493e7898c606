#include "features/tasks/task_edit_session.h"

#include "models/task_tree.h"
#include "state/repository_providers.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace features::tasks {

using models::Task;

namespace {

// The task as the list shows it now: the repository's row, unless it or a
// task above it is archived (a deleted task hides its subtree).
std::optional<Task> listedRow(const data::TasksRepository& repository, const QString& id) {
  const std::optional<Task> row = repository.storedTask(id);
  QSet<QString> seen;
  for (std::optional<Task> at = row; at;) {
    if (at->deletedAt) return std::nullopt;
    if (!at->parentId || seen.contains(at->id)) break;  // a cycle ends the walk
    seen.insert(at->id);
    at = repository.storedTask(*at->parentId);
  }
  return row;
}

}  // namespace

QCoro::Task<void> storeTaskSave(std::shared_ptr<data::TasksRepository> repository, TaskSave save) {
  QCoro::Task<void> storing = repository->saveTask(save.task);
  co_await std::move(storing);
  for (Task& below : save.moved) {
    below.projectId = save.task.projectId;
    QCoro::Task<void> next = repository->saveTask(below);
    co_await std::move(next);
  }
  for (Task& subtask : save.subtasks) {
    subtask.projectId = save.task.projectId;
    QCoro::Task<void> next = repository->saveTask(subtask);
    co_await std::move(next);
  }
}

TaskEditSession::TaskEditSession(platform::ProviderContainer& container, Task task)
    : edit_(
          std::move(task),
          [&container](const QString& id) {
            return listedRow(*container.read(state::tasksRepositoryProvider), id);
          },
          [](Task stored) {
            stored.title = stored.title.trimmed();
            stored.notes = stored.notes.trimmed();
            return stored;
          }),
      isNew_(!edit_.opened().createdAt),
      working_(edit_.opened()) {}

void TaskEditSession::beginEditing(const Task& live) {
  working_ = live;
  edit_.rebase(live);
}

void TaskEditSession::doneStored(bool done, const std::optional<Task>& before,
                                 const std::optional<Task>& live) {
  if (!live) {
    working_.isDone = done;
    working_.doneAt.reset();
  } else if (before && *live == *before) {
    // The list brings the stored row on a later turn: follow it then.
    followAfter_ = *before;
  } else {
    working_.isDone = live->isDone;
    working_.isConfirmed = live->isConfirmed;
    working_.doneAt = live->doneAt;
    working_.dueAt = live->dueAt;
    working_.remindAt = live->remindAt;
  }
}

void TaskEditSession::confirmationStored(const Task& sent, const std::optional<Task>& before,
                                         const std::optional<Task>& live) {
  if (live && live != before) {
    working_ = *live;
    return;
  }
  working_ = sent;
  // The list brings the stored row (who confirmed, and when) on a later turn.
  if (live) followAfter_ = *live;
}

void TaskEditSession::listed(const std::optional<Task>& live) {
  if (!followAfter_ || !live || *live == *followAfter_) return;
  followAfter_.reset();
  working_.isDone = live->isDone;
  working_.isConfirmed = live->isConfirmed;
  working_.confirmedAt = live->confirmedAt;
  working_.confirmedBy = live->confirmedBy;
  working_.doneAt = live->doneAt;
  working_.dueAt = live->dueAt;
  working_.remindAt = live->remindAt;
  // Stored from here: not a change of the form.
  Task base = edit_.base();
  base.isDone = live->isDone;
  base.isConfirmed = live->isConfirmed;
  base.dueAt = live->dueAt;
  base.remindAt = live->remindAt;
  edit_.rebase(std::move(base));
}

bool TaskEditSession::addSubtask(Task subtask) {
  if (working_.isDone && !opened().isDone) working_.isDone = false;
  if (!isNew_) return false;
  pending_.push_back(std::move(subtask));
  return true;
}

bool TaskEditSession::updatePending(const Task& subtask) {
  for (Task& p : pending_) {
    if (p.id == subtask.id) {
      p = subtask;
      return true;
    }
  }
  return false;
}

void TaskEditSession::removePending(const QString& id) {
  std::erase_if(pending_, [&](const Task& p) { return p.id == id; });
}

TaskSave TaskEditSession::saveOf(Task task, const data::Rows<Task>& listed) const {
  // Another device may have changed the task since the form began: only the
  // form's own changes go over the task as it is now.
  data::EditSession<Task>::Merged merged = edit_.merge(task);
  TaskSave save;
  save.task = std::move(merged.record);
  const auto row = std::find_if(listed.begin(), listed.end(),
                                [&](const models::TaskPtr& t) { return t->id == save.task.id; });
  if (row != listed.end() && (*row)->projectId != save.task.projectId) {
    for (const models::TaskPtr& below : models::tasksUnder(save.task.id, listed))
      save.moved.push_back(*below);
  }
  save.subtasks = pending_;
  save.overridden = std::move(merged.overridden);
  return save;
}

bool TaskEditSession::archivedElsewhere() const {
  // Gone from the list once saved: archived on another device (pulled
  // before, or told by the save's own answer).
  return isStored() && !edit_.base().deletedAt && !edit_.current();
}

void TaskEditSession::persisted(const Task& sent, const std::optional<Task>& live,
                                const QDateTime& createdAt) {
  pending_.clear();
  persisted_ = true;
  if (live) {
    working_ = *live;
    edit_.rebase(*live);
  } else {
    working_ = sent;
    working_.createdAt = createdAt;
  }
}

}  // namespace features::tasks
