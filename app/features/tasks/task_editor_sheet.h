#pragma once
// The task sheet behind openTaskEditor: a view mode that shows the task with
// a few actions that take effect at once (done, subtask ticks), and an edit
// mode, a form over a working copy that only "Сохранить" stores. Subtasks of
// a stored task are stored one change at a time; those added to a new task
// wait in the sheet and are stored right after it. Closing drops everything
// unsaved without asking. Every answer that arrives after the sheet closed
// changes nothing.
//
// The form's sections go in this order; the places of the ones other sections
// add later are empty containers named after them ("kindSwitchSlot",
// "levelsSlot", "projectSlot", "peopleSlot", "confirmationSlot",
// "filesSlot"; in the view body "viewConfirmationSlot", "viewFilesSlot").
// Those sections change the working copy through setWorkingCopy().
//
// A subtask lives in its parent's project: moving a stored task to another
// project stores its whole stored subtree with the new project as well.

#include "data/app_repository.h"
#include "features/tasks/task_edit_session.h"
#include "features/tasks/task_rules.h"
#include "models/project.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/date_time_wheel.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace features::common {
class PeoplePicker;
}

namespace widgets {
class HeldTitle;
}

namespace features::tasks {

// How the sheet asks for a date and time: by default the date-time wheel
// dialog; tests answer it themselves.
using DateTimeWheel = std::function<QCoro::Task<std::optional<widgets::WheelPick>>(
    QWidget* parent, QDateTime initial, QString title, bool allowClear, bool withTime)>;
extern const platform::Provider<DateTimeWheel> dateTimeWheelProvider;

class DoneRow;
class DueSection;
class LevelSegment;
class LevelSelector;
class SubtasksSection;

// One row of the subtask list: the subtask and whether it waits for the
// new parent to be stored.
struct SubtaskEntry {
  models::Task task;
  bool pending = false;
};

class TaskEditor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 640;

  TaskEditor(platform::ProviderContainer& container, models::Task task, bool edit,
             QWidget* parent = nullptr);
  ~TaskEditor() override;

  platform::ProviderContainer& container() const { return container_; }
  // The task as opened; new (never stored) is decided from it once.
  const models::Task& task() const { return session_.opened(); }
  bool isNew() const { return session_.isNew(); }

  const models::Task& workingCopy() const { return session_.working(); }
  // A change of the form: the working copy becomes task and the sheet shows
  // it; nothing is stored.
  void setWorkingCopy(models::Task task);
  std::optional<int> reminderPreset() const { return reminderPreset_; }

  bool isEditing() const { return editing_; }
  bool editedOnce() const { return editedOnce_; }
  bool isSaving() const { return saving_; }
  // The user may edit tasks of the opened task's project / of the working
  // copy's project.
  bool mayEdit() const;
  bool mayStore() const;
  // The form shows (edit mode with the right to edit); else the view body.
  bool showsForm() const { return editing_ && mayEdit(); }

  // The task with the working copy's id in the task list.
  std::optional<models::Task> liveCopy() const;
  // The stored subtasks of the working copy, then the pending ones not in the
  // list yet, by position.
  std::vector<SubtaskEntry> subtaskRows() const;
  SubtaskProgress subtaskProgress() const;
  const std::vector<models::Task>& pendingSubtasks() const { return session_.pending(); }
  // The working copy as it would be stored: trimmed title and description
  // and the reminder of the current choice.
  models::Task taskToStore() const;

  // ---- actions ----
  void setEditing(bool editing);
  QCoro::Task<void> save();
  widgets::Job saveForm();
  widgets::Job remove();
  // The view's done box: stores at once.
  widgets::Job toggleDoneNow(bool done);
  // Due date, reminder, repeat and calendar.
  widgets::Job pickDue();
  void clearDue();
  void setAllDay(bool allDay);
  void setRepeatRule(std::optional<QString> rule);
  void chooseReminder(std::optional<int> choice);
  widgets::Job pickCustomReminder();
  void setCalendar(std::optional<QString> calendarId);
  // Levels, project and people (the working copy only).
  void setUrgency(int level);
  void setImportance(int level);
  // Another project (or none): the assignee and watchers go.
  void chooseProject(std::optional<QString> projectId);
  void setAssignee(const QStringList& ids);
  void setWatchers(QStringList ids);
  void setRequiresConfirmation(bool on);
  // The working copy's author is the signed-in user.
  bool isAuthor() const;
  // The memberships of the working copy's project.
  std::vector<models::ProjectMember> projectMembers() const;
  // Confirming (true) or returning to work (false): stored at once.
  widgets::Job setConfirmed(bool confirm);
  // Result files: attached, deleted and opened at once.
  widgets::Job attach();
  widgets::Job deleteAttachment(models::TaskAttachment attachment);
  widgets::Job openFile(models::TaskAttachment attachment);
  // The working copy's attachments, oldest first.
  std::vector<models::TaskAttachment> attachments() const;
  bool isUploading() const { return uploading_; }
  // A new task stored early so that files can be attached to it.
  bool isPersisted() const { return session_.isPersisted(); }
  QCoro::Task<bool> persist();
  // Turns the task into a calendar event and opens the event sheet on it.
  widgets::Job toEvent();

  // Subtasks.
  void addSubtask();
  void updateSubtask(models::Task subtask);
  void removePendingSubtask(const QString& id);
  void reorderSubtask(int from, int slot);
  QCoro::Task<void> setSubtaskDone(models::Task subtask, bool done);
  QCoro::Task<void> deleteStoredSubtask(QString id);

  QLineEdit* titleField() const { return title_; }
  QLineEdit* subtaskField() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildAppBar();
  QWidget* buildModeSwitch();
  QWidget* buildForm();
  void refresh();
  void refreshAppBar();
  void refreshForm();
  void rebuildViewBody();
  QWidget* infoRows(const models::Task& shown);
  models::Task shownInView() const;
  std::shared_ptr<data::TasksRepository> repository() const;
  std::optional<QString> userId() const;
  QCoro::Task<bool> storeSubtask(models::Task subtask);
  // The sections of task_editor_project.cpp: built once with the form, then
  // refreshed with it; the view body's are rebuilt with the body.
  void buildProjectSections();
  void refreshProjectSections();
  void fillViewConfirmation(QWidget* slot, const models::Task& shown);
  void fillFiles(QWidget* slot, bool editable);
  void fillConfirmationCard(QVBoxLayout* column, const models::Task& shown);

  platform::ProviderContainer& container_;
  // The task as opened, the working copy, the base a save's changes are told
  // from, and the subtasks that wait for a new task.
  TaskEditSession session_;
  std::optional<int> reminderPreset_;
  bool editing_;
  bool editedOnce_;
  bool saving_ = false;
  bool uploading_ = false;

  data::Rows<models::Task> tasks_;

  QWidget* appBar_ = nullptr;
  QLabel* barTitle_ = nullptr;
  QAbstractButton* deleteButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QWidget* modeSwitch_ = nullptr;
  LevelSegment* viewSegment_ = nullptr;
  LevelSegment* editSegment_ = nullptr;
  QWidget* form_ = nullptr;
  QWidget* viewBody_ = nullptr;
  QVBoxLayout* viewColumn_ = nullptr;
  QLineEdit* title_ = nullptr;
  widgets::HeldTitle* heldTitle_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  SubtasksSection* subtasks_ = nullptr;
  DoneRow* doneRow_ = nullptr;
  DueSection* due_ = nullptr;
  QWidget* kindSwitchSlot_ = nullptr;
  QWidget* levelsSlot_ = nullptr;
  LevelSelector* urgency_ = nullptr;
  LevelSelector* importance_ = nullptr;
  QLabel* quadrantLine_ = nullptr;
  QComboBox* projectBox_ = nullptr;
  std::vector<std::optional<QString>> projectIds_;  // the project items' values
  bool fillingProjects_ = false;
  features::common::PeoplePicker* assigneePicker_ = nullptr;
  features::common::PeoplePicker* watchersPicker_ = nullptr;
  std::optional<QString> pickersProject_;  // the project the pickers show
  QCheckBox* confirmationSwitch_ = nullptr;
  QWidget* confirmationCard_ = nullptr;
  QWidget* projectSlot_ = nullptr;
  QWidget* peopleSlot_ = nullptr;
  QWidget* confirmationSlot_ = nullptr;
  QWidget* filesSlot_ = nullptr;
  bool focusedOnce_ = false;
  widgets::Jobs jobs_{this};
};

}  // namespace features::tasks
