#pragma once
// The day agenda beside the month grid, and the day's list that a crowded day
// of the time grid opens: the day's title, its occurrences as event rows and,
// under "Задачи со сроком", its dated tasks (done ones too), each a drag
// source; "Нет событий" when it has neither.

#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/event_tile.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/press_tracker.h"

#include <QDate>
#include <QListView>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace features::calendar {

// A painted list: one model row per line, no widget per row. Event and task
// rows open their editor on a tap or Enter, are drag sources of their item
// (the same payload as CalendarDraggable's) while the user may move it, and
// a task row's done check (Space) saves with undo where the user may edit.
class DayAgenda final : public QListView {
  Q_OBJECT

 public:
  static constexpr double kTaskTimeWidth = 84;
  // Room at the end of the list for the screen's floating buttons.
  static constexpr double kBottomRoom = 88;

  enum class RowKind { title, none, event, heading, task, room };
  struct Row {
    RowKind kind = RowKind::title;
    std::optional<models::EventOccurrence> occurrence;
    models::TaskPtr task;
  };

  // inDialog: the dialog's title names the day and no floating button covers
  // the list's end, so neither the title row nor the room at the end is shown.
  DayAgenda(platform::ProviderContainer& container, QDate day, bool inDialog = false,
            QWidget* parent = nullptr);
  ~DayAgenda() override;

  QDate day() const { return day_; }
  void setDay(QDate day);

  QString titleText() const;
  bool showsNoEvents() const;
  bool showsTaskHeading() const;
  // The rows as they are drawn, in order; the looks of event and task rows.
  const std::vector<Row>& rows() const { return rows_; }
  std::vector<EventRowLook> eventRows() const;
  std::vector<TaskRowLook> taskRows() const;
  // Where the i-th event or task row is drawn (as a tile would be), in the
  // viewport; empty when there is no such row.
  QRect eventRect(int i) const;
  QRect taskRect(int i) const;
  // The done control of the i-th task row, in the viewport.
  QRect doneRect(int i) const;
  // The row being dragged, shown faded; -1 when none.
  int draggingRow() const { return dragging_; }

  // The height of every row together, device pixels.
  int contentHeight() const;

  // Measures the rows again (a new look lays every item view out again).
  void doItemsLayout() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Model;
  class Delegate;
  struct Heights {
    int title = 0, none = 0, heading = 0, event = 0, eventWithLine = 0, task = 0,
        taskWithProject = 0, room = 0, gap = 0;
  };

  void rebuild(bool keepScroll);
  // With the day's items read already; progress: progressOf(items.tasks);
  // tasksOnly: only the tasks changed, what the event rows read holds.
  void rebuild(bool keepScroll, DayItems items,
               std::vector<std::optional<tasks::SubtaskProgress>> progress, bool tasksOnly);
  // After a change of tasks: a rebuild only if the day's tasks or their
  // subtask counts are not the ones shown.
  void tasksChanged();
  // Whether a change of the data waits until the list shows again: while
  // its window shows but it does not (another section or page).
  bool putOff();
  std::vector<std::optional<tasks::SubtaskProgress>> progressOf(
      const std::vector<models::TaskPtr>& tasks) const;
  bool isItem(int row) const;
  QString rowText(int row) const;
  QString rowDescription(int row) const;
  int rowOf(RowKind kind, int i) const;
  QRect itemRect(int row) const;
  QRect contentRect(int row, const QRect& rowRect) const;
  int rowHeight(int row) const;
  const Heights& heights() const;
  const EventRowLook& eventLook(int row) const;
  const TaskRowLook& taskLook(int row) const;
  TaskRowSource& source() const;
  void paintRow(QPainter& painter, const QRect& rowRect, int row) const;
  void paintContent(QPainter& painter, const QRect& content, int row) const;
  void activate(int row);
  void toggleDone(int row);
  void dragRow(int row, QPoint grab);
  void setHovered(int row);

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  QDate day_;
  const bool inDialog_;
  Model* model_ = nullptr;
  Delegate* delegate_ = nullptr;
  std::vector<Row> rows_;
  bool built_ = false;
  bool stale_ = false;  // a change put off while hidden
  DayItems shown_;      // what the list shows now
  std::vector<std::optional<tasks::SubtaskProgress>> shownProgress_;  // of shown_.tasks
  tasks::SubtaskProgressMap shownProgressMap_;  // what shownProgress_ was read from
  CalendarTaskDays readDays_;                   // the index shown_.tasks was read from
  QDate readToday_;                             // and its today
  mutable std::unique_ptr<TaskRowSource> source_;
  mutable std::vector<std::optional<EventRowLook>> eventLooks_;
  mutable std::vector<std::optional<TaskRowLook>> taskLooks_;
  mutable std::optional<Heights> heights_;
  int hovered_ = -1;
  int dragging_ = -1;
  int pressedRow_ = -1;
  widgets::PressTracker press_;
};

// The day's list in a dialog over context's window: every occurrence and
// dated task of the day, each opening its editor.
QCoro::Task<void> openDayList(QWidget* context, platform::ProviderContainer& container, QDate day);

}  // namespace features::calendar
