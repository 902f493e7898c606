#pragma once
// The parts of the task sheet (task_editor_sheet.h): the done row of both
// modes, the due-date block of the form (due row, all-day switch, repeat
// field, reminder and calendar), and the subtask check list with its rows.
// Each shows what the sheet passes and reports the user's choices to the
// sheet; none keeps task state of its own.

#include "features/tasks/task_editor_sheet.h"
#include "features/tasks/task_rules.h"
#include "models/calendar.h"
#include "widgets/jobs.h"
#include "widgets/press_tracker.h"

#include <QAbstractButton>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace widgets {
class RepeatField;
}

namespace features::tasks {

class ConfirmationBadge;
class SubtasksPendingMark;

// A row that is one tap target (its children are only drawn on it).
class TapRow final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TapRow(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // As narrow as its wrapping texts allow.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Выполнено": while open subtasks block the task, the hint row with the
// pending mark (a tap repeats the hint); otherwise the check box, with the
// confirmation badge and sub-line where they apply.
class DoneRow final : public QWidget {
  Q_OBJECT

 public:
  // Null: the box is disabled.
  using OnChange = std::function<void(bool)>;

  explicit DoneRow(QWidget* parent = nullptr);

  void setState(const models::Task& task, SubtaskProgress progress,
                const std::optional<QString>& userId, OnChange onChange);

  QCheckBox* box() const { return box_; }
  TapRow* hintRow() const { return hintRow_; }
  SubtasksPendingMark* mark() const { return mark_; }

 private:
  OnChange onChange_;
  bool shownDone_ = false;
  int open_ = 0;
  TapRow* hintRow_;
  QLabel* hintText_;
  SubtasksPendingMark* mark_;
  QWidget* checkRow_;
  QCheckBox* box_;
  ConfirmationBadge* badge_;
  QLabel* confirmHint_;
};

// The due row, the all-day switch, the repeat field, the reminder drop-down
// and the calendar drop-down.
class DueSection final : public QWidget {
  Q_OBJECT

 public:
  explicit DueSection(TaskEditor& editor);

  void refresh(const data::Rows<models::CalendarInfo>& calendars,
               const std::optional<QString>& defaultCalendarId);

  QPushButton* dueButton() const { return dueButton_; }
  QToolButton* clearButton() const { return clearButton_; }
  QCheckBox* allDaySwitch() const { return allDay_; }
  widgets::RepeatField* repeatField() const { return repeat_; }
  QComboBox* reminderBox() const { return reminderBox_; }
  QLabel* reminderTime() const { return reminderTime_; }
  QComboBox* calendarBox() const { return calendarBox_; }

 private:
  void refreshReminder();
  void refreshCalendars(const data::Rows<models::CalendarInfo>& calendars,
                        const std::optional<QString>& defaultCalendarId);

  TaskEditor& editor_;
  QPushButton* dueButton_;
  QToolButton* clearButton_;
  QWidget* allDayRow_;
  QCheckBox* allDay_;
  widgets::RepeatField* repeat_;
  std::optional<QString> shownRule_;
  QDateTime shownAnchor_;
  QComboBox* reminderBox_;
  QLabel* reminderTime_;
  QWidget* calendarRow_;
  QComboBox* calendarBox_;
  std::vector<std::optional<QString>> calendarIds_;  // the items' values
  bool filling_ = false;
  widgets::Jobs jobs_{this};
};

class SubtasksSection;

// The handle that drags its row at once on press.
class DragHandle final : public QWidget {
  Q_OBJECT

 public:
  DragHandle(SubtasksSection& section, QWidget* parent = nullptr);
  void setIndex(int index) { index_ = index; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SubtasksSection& section_;
  int index_ = 0;
  widgets::PressTracker press_;
};

// One subtask: its box, its title (renamed in place with a tap while
// editing), the delete button and the drag handle.
class SubtaskRow final : public QWidget {
  Q_OBJECT

 public:
  SubtaskRow(TaskEditor& editor, SubtasksSection& section);

  // editable: the user may change tasks here; editing: edit mode as well.
  void setState(SubtaskEntry entry, bool editable, bool editing, std::optional<int> dragIndex);
  const SubtaskEntry& entry() const { return entry_; }

  QCheckBox* box() const { return box_; }
  QLabel* titleLabel() const { return title_; }
  QLineEdit* renameField() const { return rename_; }
  QToolButton* deleteButton() const { return delete_; }
  DragHandle* handle() const { return handle_; }
  bool isRenaming() const { return rename_ != nullptr; }
  void startRename();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void commitRename();
  void applyTitleStyle();

  TaskEditor& editor_;
  SubtaskEntry entry_;
  bool editing_ = false;
  QCheckBox* box_;
  QLabel* title_;
  QPointer<QLineEdit> rename_;
  QToolButton* delete_;
  DragHandle* handle_;
  widgets::Jobs jobs_{this};
};

// "Подзадачи" with done/total, the rows, and in edit mode the add field.
class SubtasksSection final : public QWidget {
  Q_OBJECT

 public:
  // withAddField: the form's section (the view body's has none).
  SubtasksSection(TaskEditor& editor, bool withAddField, QWidget* parent = nullptr);

  void setRows(const std::vector<SubtaskEntry>& rows, SubtaskProgress progress, bool editable,
               bool editing);

  QLineEdit* addField() const { return addField_; }
  QLabel* countLabel() const { return count_; }
  // The rows in the order shown.
  std::vector<SubtaskRow*> rows() const { return order_; }

  // The drag of one row: the slot under a global point, counted among the
  // rows before the dragged one is taken out.
  void beginDrag(int index);
  void dragTo(QPoint global);
  void endDrag(QPoint global);
  int slotAt(QPoint global) const;

 private:
  TaskEditor& editor_;
  QLabel* count_;
  QWidget* list_;
  QVBoxLayout* listColumn_;
  QWidget* addRow_ = nullptr;
  QLineEdit* addField_ = nullptr;
  QWidget* dropLine_;
  QHash<QString, SubtaskRow*> byId_;
  std::vector<SubtaskRow*> order_;
  std::optional<int> dragging_;
};

}  // namespace features::tasks
