#pragma once
// What the task sheet does with the task apart from its widgets: the task as
// opened, the working copy its form changes, the subtasks that wait for a new
// task to be stored, following the list after an action the view stored at
// once (the done box, confirming), and the save: the form's changes laid over
// the task as the table holds it then (another device's changes to other
// fields kept), and afterwards whether the save found the task archived on
// another device. It shows nothing itself; the sheet tells the user what a
// save answers. NoteSession is its counterpart for notes.
//
//   TaskSave save = session.saveOf(form, listedTasks);
//   co_await storeTaskSave(repository, save);   // the sheet's job awaits it
//   if (session.archivedElsewhere()) ... else if (!save.overridden.empty()) ...

#include "data/edit_session.h"
#include "data/tasks_repository.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace features::tasks {

// One save of the form, worked out before anything is stored.
struct TaskSave {
  // The form's changes since the base over the task as the table holds it.
  models::Task task;
  // The stored tasks below it when it moves to another project, parents first.
  std::vector<models::Task> moved;
  // The subtasks that waited for the new task, in the order they were added.
  std::vector<models::Task> subtasks;
  // The fields another device changed that the form changed too.
  std::vector<std::string> overridden;
};

// Stores the task, then the moved subtree and the waiting subtasks, each in
// the task's project (a subtask lives in its parent's project).
QCoro::Task<void> storeTaskSave(std::shared_ptr<data::TasksRepository> repository, TaskSave save);

class TaskEditSession {
 public:
  TaskEditSession(platform::ProviderContainer& container, models::Task task);

  // The task as opened; new (never stored) is decided from it once.
  const models::Task& opened() const { return edit_.opened(); }
  bool isNew() const { return isNew_; }
  // A new task stored early so that files can be attached to it.
  bool isPersisted() const { return persisted_; }
  // Stored before the sheet opened, or early by it.
  bool isStored() const { return !isNew_ || persisted_; }

  // The working copy: what the form shows and a save stores.
  models::Task& working() { return working_; }
  const models::Task& working() const { return working_; }
  // The task the form's changes are told from (title and description trimmed).
  const models::Task& base() const { return edit_.base(); }

  // Editing begins from the task as the list has it now.
  void beginEditing(const models::Task& live);

  // After the view's done box was stored: before and live are the list's row
  // of the task before the store and now.
  void doneStored(bool done, const std::optional<models::Task>& before,
                  const std::optional<models::Task>& live);
  // After confirming or returning to work was stored: sent is what was stored.
  void confirmationStored(const models::Task& sent, const std::optional<models::Task>& before,
                          const std::optional<models::Task>& live);
  // The list told its rows: once the row followed after a store has changed,
  // the working copy takes its done, confirmation and dates, and so does the
  // base (they were stored from here, not changed by the form).
  void listed(const std::optional<models::Task>& live);

  // The subtasks waiting for the new task.
  const std::vector<models::Task>& pending() const { return pending_; }
  // A subtask added in the form: a working copy ticked done here (not as
  // opened) is not done any more. A new task keeps it waiting (true); a
  // stored task's subtask is for the sheet to store at once (false).
  bool addSubtask(models::Task subtask);
  // Changes a waiting subtask; false when it is not one of them.
  bool updatePending(const models::Task& subtask);
  void removePending(const QString& id);

  // What saving task (the form's values) stores; listed is the task list's
  // rows, from which a task that moves to another project takes its stored
  // subtree along.
  TaskSave saveOf(models::Task task, const data::Rows<models::Task>& listed = {}) const;
  // After a save: the task was stored and not archived when the form began,
  // and the list holds it no more.
  bool archivedElsewhere() const;
  // After the early store of a new task: the waiting subtasks went with it,
  // and the working copy and base become the list's row (else sent, created
  // at createdAt).
  void persisted(const models::Task& sent, const std::optional<models::Task>& live,
                 const QDateTime& createdAt);

 private:
  data::EditSession<models::Task> edit_;
  const bool isNew_;
  models::Task working_;
  std::vector<models::Task> pending_;
  // After the view's done box was stored: the list's row to follow once the
  // list shows the change.
  std::optional<models::Task> followAfter_;
  bool persisted_ = false;
};

}  // namespace features::tasks
