#pragma once
// Task chips painted by the view that holds them, the time grid's only
// task boxes: a day with hundreds of tasks paints hundreds of boxes instead
// of making hundreds of widgets. A chip shows the task colour at 16 % over the surface with a thin
// border, the done mark (the pending-subtasks mark while subtasks are open), an overdue dot, the
// title (with the due time before it when asked and wider than 90), and the
// project's mark on a second line when there is room. A tap on the done mark
// flips the done state with undo where the user may edit the project (the
// pending mark shows its hint); any other tap opens the task editor; a drag
// carries the task as the calendar's drag item.
//
// ChipRows is the strip's and the undated bar's list: chips 18 pixels tall,
// 2 apart, scrolling inside the widget when they do not fit. Each chip is
// an item for the keyboard and assistive tools (painted_items.h).

#include "features/calendar/calendar_drag.h"
#include "features/tasks/task_rules.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/painted_items.h"
#include "widgets/press_tracker.h"

#include <QDate>
#include <QDateTime>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QScrollBar;

namespace platform {
class Clock;
}

namespace features::calendar {

// What a chip shows of its task besides the task itself, as the providers
// give it.
struct ChipLook {
  models::TaskPtr task;
  std::int64_t color = 0;  // taskColor
  std::optional<QString> projectName;
  std::int64_t projectColor = 0;
  std::optional<tasks::SubtaskProgress> pending;  // open subtasks block it
  bool editable = false;                          // canEditProjectProvider of its project

  bool operator==(const ChipLook& other) const = default;
};

ChipLook chipLookOf(platform::Ref& ref, const models::TaskPtr& task);

// The looks of a day's timed tasks and no-time tasks, in the day's order.
struct TimeGridDayChips {
  std::vector<ChipLook> timed;
  std::vector<ChipLook> noTime;
  bool operator==(const TimeGridDayChips& other) const = default;
};
extern const platform::Family<QDate, TimeGridDayChips> timeGridDayChipsProvider;
// The looks of the undated tasks.
extern const platform::Provider<std::vector<ChipLook>> timeGridUndatedChipsProvider;

namespace chip {

// The project's mark under the title: its name's size (the icon is 2 larger).
inline constexpr double kProjectMarkSize = 9.5;

// The text of the first line at the given logical width.
QString titleText(const ChipLook& look, bool showTime, double logicalWidth);
// The tooltip's lines joined by line breaks, as plain text.
QString toolTip(const ChipLook& look, const platform::Clock& clock);
// The done mark's box inside a chip drawn at box (context's pixels).
QRectF toggleRect(const QWidget* context, const QRectF& box);
// Whether the project's mark fits under the first line.
bool showsProjectMark(const QWidget* context, const QRectF& box, const ChipLook& look);

void paint(QPainter& painter, const QWidget* context, const QRectF& box, const ChipLook& look,
           bool showTime, const QDateTime& now);
// A tap at pos on the chip drawn at box.
void tap(widgets::Jobs& jobs, QWidget* context, platform::ProviderContainer& container,
         const ChipLook& look, const QRectF& box, QPointF pos);
// Drags the task, the chip drawn at size as its image, when the user may
// move it (canDrag); returns after the drag, false when the drop deleted
// source (startCalendarDrag).
bool drag(QWidget* source, platform::ProviderContainer& container, const ChipLook& look, QSize size,
          QPoint hotSpot, bool showTime, const QDateTime& now);

}  // namespace chip

namespace detail {

class ChipRows final : public QWidget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  static constexpr double kRow = 18;
  static constexpr double kGap = 2;

  explicit ChipRows(platform::ProviderContainer& container, QWidget* parent = nullptr);

  // A row's height in context: kRow, or its title's line where the text
  // scale makes that taller.
  static int rowHeightFor(const QWidget* context);

  void setLooks(std::vector<ChipLook> looks);
  const std::vector<ChipLook>& looks() const { return looks_; }
  // Each dragged image this wide (logical) and held at its middle; by
  // default the chip's own width, held where it was grabbed.
  std::function<double()> feedbackWidth;
  // The chip of row i in this widget's pixels (scrolled).
  QRectF chipRect(int row) const;
  // The row at pos, or -1.
  int rowAt(QPointF pos) const;
  // The height all rows take, in pixels.
  int contentHeight() const;
  QScrollBar* scrollBar() const { return bar_; }

  int paintedCount() const override { return static_cast<int>(looks_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;
  void toggleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void refreshScroll();
  int chipWidth() const;

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  std::vector<ChipLook> looks_;
  QScrollBar* bar_ = nullptr;
  int pressed_ = -1;
  widgets::PressTracker press_;
  std::optional<QString> dragging_;  // the task id, faded in place
};

}  // namespace detail
}  // namespace features::calendar
