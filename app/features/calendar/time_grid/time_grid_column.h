#pragma once
// One day of the time grid: a column 1344 logical pixels tall (56 per hour)
// that paints its hour lines, its timed events as blocks (and in the one-day
// grid the lanes of its long events) and its timed tasks as task chips, and
// hit-tests them itself (a busy day makes no widget per box), and shows the
// new-event preview, the drop indicator and, on today, the current-time line
// above them all.
//
// Gestures: a click on empty space focuses the day and opens the editor on a
// new event at the half hour; a press held 500 ms without moving is a long
// press whose preview follows the pointer in 15-minute steps (release
// creates, Escape or a second button cancels); a tap on a block or a lane
// opens the editor on its occurrence; a tap on a task chip opens the task
// (on its done mark: flips it) and dragging it moves the task; a sideways
// drag on empty space pages
// the grid (swipeMoved, swipeEnded). Haptic feedback has no effect on the
// desktop, so none is given.

#include "features/calendar/calendar_drag.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "features/calendar/time_grid/time_grid_layout.h"
#include "platform/clock.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/painted_items.h"
#include "widgets/press_tracker.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace features::calendar {

class CalendarDraggable;

namespace detail {

// The lines a box's text takes: at most maxLines, broken between words,
// each cut with an ellipsis where it is wider than width (a long word, or
// the last line when text remains).
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// Its items for the keyboard and assistive tools are its lanes, blocks, task
// chips and "+N" chips, top to bottom (left to right at one height). Where
// more boxes overlap than fit at minBoxWidth, a "+N" chip counts the ones
// left out and opens the day's list.
class DayColumn final : public QWidget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  static constexpr int kMaxLanes = 4;
  static constexpr double kLaneWidth = 18;
  static constexpr double kWideBlock = 190;
  static constexpr double kTallBlock = 26;

  DayColumn(platform::ProviderContainer& container, QDate day, bool single,
            QWidget* parent = nullptr);
  ~DayColumn() override;

  QDate day() const { return day_; }
  bool single() const { return single_; }

  // The boxes as laid out (events and tasks; hidden ones are counted in a
  // "+N" chip), and where each is drawn, in this widget's pixels.
  const std::vector<Placed>& boxes() const { return boxes_; }
  QRectF boxRect(const Placed& box) const;
  // The "+N" chips of crowded hours, top to bottom, and where each is drawn.
  const std::vector<MoreChip>& moreChips() const { return more_; }
  QRectF moreRect(const MoreChip& chip) const;
  // The long-event lanes of the one-day grid (at most four).
  int laneCount() const { return static_cast<int>(lanes_.size()); }
  QRectF laneRect(int lane) const;
  // What the lanes leave free at the left, logical pixels.
  double lanesWidth() const;
  // Where the chip of a timed task is drawn, in this widget's pixels.
  std::optional<QRectF> taskRect(const QString& taskId) const;
  // What the chip of a timed task shows, or null.
  const ChipLook* taskLook(const QString& taskId) const;

  std::optional<int> dropMinute() const { return dropMinute_; }
  std::optional<int> newEventMinute() const { return newMinute_; }
  // The current-time line's y in logical pixels: only on today.
  std::optional<double> nowLine() const;
  // The text lines an event block shows (title, time range, place), for
  // the space it has.
  QStringList blockLines(const Placed& box) const;

  // The 60-second tick: the current-time line and today's tint move.
  void tick();

  int paintedCount() const override { return static_cast<int>(items_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;
  void toggleItem(int index) override;
  // The keyboard's item, which the scroll area around brings into view.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 signals:
  // A sideways drag on empty space, in pixels since the last report.
  void swipeMoved(double dx);
  void swipeEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Overlay;
  struct Lane {
    models::EventOccurrence occurrence;
    std::int64_t color;
    double top;  // logical
    double bottom;
  };
  enum class Press { none, pending, longPress, swipe, block, lane, task, more };

  enum class ItemKind { lane, box, more };
  struct ItemRef {
    ItemKind kind = ItemKind::box;
    int index = 0;  // in lanes_, boxes_ or more_
  };
  void setDay(const TimeGridDay& data);
  // The boxes capped to the width the column has now.
  void fitBoxes();
  void orderItems();
  int itemOf(ItemKind kind, int index) const;
  void setLooks(const TimeGridDayChips& chips);
  ChipLook lookOf(const models::TaskPtr& task) const;
  double scale() const;
  int boxAt(QPointF pos) const;   // an event block's index in boxes_, or -1
  int taskAt(QPointF pos) const;  // a task chip's index in boxes_, or -1
  int laneAt(QPointF pos) const;  // -1 for none
  int moreAt(QPointF pos) const;  // a "+N" chip's index in more_, or -1
  bool isToday() const;
  void paintBlock(QPainter& painter, const Placed& box, const QRectF& rect,
                  std::int64_t color) const;
  // paintBlock through a cache of the blocks' pictures.
  void paintBlockTile(QPainter& painter, const Placed& box, const QRectF& rect, std::int64_t color,
                      const QString& fontKey) const;
  void paintLane(QPainter& painter, const Lane& lane, const QRectF& rect) const;
  void paintMore(QPainter& painter, const MoreChip& chip, const QRectF& rect) const;
  void paintOverlay(QPainter& painter) const;
  void startBlockDrag(int index, QPointF grab);
  void startTaskDrag(int index, QPointF grab);
  // What a released press did: a tap acts on what the press began on.
  Press releasedAs(widgets::PressTracker::Gesture gesture) const;
  void cancelPress();
  void createAt(int minutes);
  void openOccurrence(const models::EventOccurrence& occurrence);
  void openDay();
  std::optional<int> dropMinuteOf(const QDropEvent* event, CalendarDragItem* item) const;

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const QDate day_;
  const bool single_;
  std::shared_ptr<platform::Clock> clock_;
  TimeGridDay data_;
  std::vector<Placed> laidOut_;  // as the layout gave them, before the width's cap
  std::vector<Placed> boxes_;
  std::vector<MoreChip> more_;
  double fittedWidth_ = -1;           // logical; the width boxes_ were capped to
  std::vector<std::int64_t> colors_;  // of boxes_, events only
  std::vector<Lane> lanes_;
  std::vector<ItemRef> items_;
  int maxIndent_ = 0;
  std::unordered_map<const models::Task*, ChipLook> looks_;
  Overlay* overlay_ = nullptr;

  std::optional<int> dropMinute_;
  std::optional<int> newMinute_;
  // Fed global points: the column moves under the pointer while it pages.
  widgets::PressTracker tracker_;
  Press pressOn_ = Press::pending;  // what it began on: pending for empty space
  QPointF pressAt_;
  int pressIndex_ = -1;
  // The occurrence whose block is being dragged: shown faded in place.
  std::optional<std::pair<const models::CalendarEvent*, qint64>> dragging_;
  // The task whose chip is being dragged: shown faded in place.
  const models::Task* draggingTask_ = nullptr;
};

}  // namespace detail
}  // namespace features::calendar
