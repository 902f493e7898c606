#pragma once
// The calendar's small views of tasks: a list row of a dated task
// (CalendarTaskTile) and a project's icon and name in its colour
// (ProjectMark); the time grid paints its compact task boxes itself
// (task_chip_paint.h). They open the task editor on a tap and change the
// done state with undo, only where the user may edit the task's project;
// a task with open subtasks shows the pending mark instead, so it cannot be
// completed here. They hold no state of their own: they follow the
// providers while they are shown, and the views make new ones for a new
// task value. Lists that paint their rows draw the tile's row with
// paintTaskRow from a TaskRowLook.

#include "features/calendar/calendar_state.h"
#include "features/tasks/task_rules.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/press_tracker.h"

#include "state/derived_providers.h"
#include "widgets/jobs.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class QPainter;

namespace core {
struct ColorScheme;
}
namespace widgets {
class Metrics;
}

namespace features::tasks {
class SubtasksPendingMark;
}

namespace features::calendar {

// Colours of items by (project id, calendar id): taskColor and eventColor
// for a widget to follow.
using ItemColorKey = std::pair<std::optional<QString>, std::optional<QString>>;
extern const platform::Family<ItemColorKey, std::int64_t> taskColorProvider;
extern const platform::Family<ItemColorKey, std::int64_t> eventColorProvider;

// Done, and not waiting for its author's confirmation: shown struck through.
bool showsAsDone(const models::Task& task);

// A round check mark in one colour that shows the state it is given: a
// click changes nothing by itself (its owner stores the other state and the
// providers bring it back). An inert mark is drawn in full colour but does
// not react.
class RoundCheck final : public QAbstractButton {
  Q_OBJECT

 public:
  RoundCheck(QColor color, double size, QWidget* parent = nullptr);
  void setColor(QColor color);
  void setInert(bool inert);
  bool isInert() const { return inert_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  double size_;
  bool inert_ = false;
};

// A shared-folder icon (fontSize + 2) and the name in one line with an
// ellipsis, both in the project's colour.
class ProjectMark final : public QWidget {
  Q_OBJECT

 public:
  ProjectMark(QString name, std::int64_t color, double fontSize = 11, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  std::int64_t color() const { return color_; }
  double fontSize() const { return fontSize_; }
  void set(QString name, std::int64_t color);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;
  QString name_;
  std::int64_t color_;
  double fontSize_;
};

// A list row of a dated task: the done control (the pending mark, or a
// round check box enabled where the user may edit the project), a time
// column timeWidth wide (the due day's short date for a carried-over task,
// "Задача" for an all-day one, else "HH:mm"; red when overdue), the title
// and the project's mark. A tap opens the task editor.
class CalendarTaskTile final : public QWidget {
  Q_OBJECT

 public:
  CalendarTaskTile(platform::ProviderContainer& container, models::Task task, double timeWidth,
                   QWidget* parent = nullptr);

  const models::Task& task() const { return task_; }
  QString timeText() const;
  bool isOverdue() const;
  bool isStruckThrough() const { return showsAsDone(task_); }
  tasks::SubtasksPendingMark* pendingMark() const { return pending_; }
  RoundCheck* check() const { return check_; }
  ProjectMark* projectMark() const { return mark_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuildDone();
  void place();
  QRect textRect() const;

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const models::Task task_;
  const double timeWidth_;
  std::int64_t color_ = defaultTaskColor;
  std::optional<tasks::SubtaskProgress> progress_;
  bool editable_ = false;
  tasks::SubtasksPendingMark* pending_ = nullptr;
  RoundCheck* check_ = nullptr;
  ProjectMark* mark_ = nullptr;
  widgets::PressTracker press_;
};

// ---- a task row without a widget ---------------------------------------------

// What a task row shows, read once: the tile paints its text from it, and the
// lists that draw their rows without a widget each paint all of it.
struct TaskRowLook {
  models::TaskPtr task;
  QString time;
  bool overdue = false;
  bool struck = false;
  QColor color;
  std::optional<QString> projectName;  // when the project is known
  std::int64_t projectColor = 0;
  std::optional<tasks::SubtaskProgress> pending;  // open subtasks block completing it
  bool editable = false;                          // the done check reacts
  double timeWidth = 56;
};

// The due text of the time column: the due day's short date for a carried-over
// task, "Задача" for an all-day one, else "HH:mm".
QString taskRowTimeText(const models::Task& task, const QDateTime& now);

// What task rows are made of, read once per rebuild of a list.
class TaskRowSource {
 public:
  explicit TaskRowSource(platform::ProviderContainer& container);
  TaskRowLook lookOf(const models::TaskPtr& task, double timeWidth);
  bool hasProject(const models::Task& task) const;

 private:
  platform::ProviderContainer& container_;
  QDateTime now_;
  state::ById<models::Project> projects_;
  tasks::SubtaskProgressMap progress_;
  QHash<QString, bool> canEdit_;
  std::map<ItemColorKey, std::int64_t> colors_;
};

struct TaskRowParts {
  QRect done;  // the check or the pending mark
  QRect time;
  QRect title;
  QRect mark;  // the project's mark; empty without one
};
int taskRowHeight(const widgets::Metrics& m, const QFont& base, bool hasProject);
// text with each digit replaced by the widest digit of font: as wide as any
// time or date of that form gets.
QString withWidestDigits(QString text, const QFont& font);
// The advance of the widest of texts in font, in whole pixels.
int widestAdvance(const QStringList& texts, const QFont& font);
// The time column: timeWidth logical pixels, or as much as its longest text
// ("Задача", a time, a short date) takes at the fonts in use.
int taskTimeColumnWidth(const widgets::Metrics& m, const QFont& base, double timeWidth);
TaskRowParts taskRowParts(const QRect& rect, const widgets::Metrics& m, const QFont& base,
                          const TaskRowLook& look);
// The time and the title, which the tile draws itself.
void paintTaskRowText(QPainter& painter, const QRect& rect, const TaskRowLook& look,
                      const widgets::Metrics& m, const core::ColorScheme& scheme,
                      const QFont& base);
// The whole row: the done control and the project's mark too.
void paintTaskRow(QPainter& painter, const QRect& rect, const TaskRowLook& look,
                  const widgets::Metrics& m, const core::ColorScheme& scheme, const QFont& base);
// The project's mark (icon and name) in rect, as ProjectMark draws it: in a
// tone of the project's colour that reads on surface (4.5:1).
void paintProjectMark(QPainter& painter, const QRect& rect, const QString& name, QColor color,
                      double fontSize, const widgets::Metrics& m, const QFont& base, QRgb surface);
int projectMarkHeight(const widgets::Metrics& m, const QFont& base, double fontSize);

// Saves the task with isDone = done through saveTaskWithUndo (the undo
// message follows a completion); context shows a failure.
void saveDoneWithUndo(widgets::Jobs& jobs, QWidget* context, platform::ProviderContainer& container,
                      const models::Task& task, bool done);

// Opens the task editor on the task, as the tiles do on a tap.
void openTaskFromCalendar(widgets::Jobs& jobs, QWidget* context,
                          platform::ProviderContainer& container, const models::Task& task);

}  // namespace features::calendar
