#pragma once
// The drag source of the month view and the time grid: it wraps one item's
// tile and lets it be dragged while the user may move the item (watched:
// canEditEvent for an occurrence, canEditProjectProvider for a task). The
// drag starts on the first movement past the system's drag distance; the
// tile left in place is faded while the image moves. The item travels
// in-process under kCalendarItemMime; drop targets read it back, with the
// image's top-left corner, through calendarDropOf.

#include "features/calendar/calendar_drag.h"
#include "platform/providers.h"
#include "widgets/press_tracker.h"

#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;
class QDropEvent;

namespace features::calendar {

inline constexpr char kCalendarItemMime[] = "application/x-daybern-calendar-item";

// What a drag carries: the item and where the pointer holds the image.
class CalendarItemMimeData final : public QMimeData {
  Q_OBJECT

 public:
  CalendarItemMimeData(CalendarDragItem item, QPoint hotSpot);
  const CalendarDragItem& item() const { return item_; }
  QPoint hotSpot() const { return hotSpot_; }

 private:
  CalendarDragItem item_;
  QPoint hotSpot_;
};

// A drop target's reading of a drag: the item, and the dragged image's
// top-left corner in the target's coordinates (the pointer minus the hot
// spot). Nothing for a drag that carries no calendar item.
struct CalendarDrop {
  CalendarDragItem item;
  QPointF imageTopLeft;
};
std::optional<CalendarDrop> calendarDropOf(const QDropEvent* event);

// Runs a prepared drag; the real one is QDrag::exec, a nested event loop
// (tests look at the drag instead).
using CalendarDragRunner = std::function<void(QDrag& drag)>;
extern const platform::Provider<CalendarDragRunner> calendarDragRunnerProvider;

// The image a drag shows: the tile's picture (drawn at `size`) at 90 % on
// the raised surface colour, rounded, with a faint edge.
QPixmap calendarDragImage(const QWidget* context, const QPixmap& tile, QSize size);

class CalendarDraggable final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kFadedOpacity = 0.35;
  static constexpr double kImageOpacity = 0.9;
  static constexpr double kImageRadius = 4;
  static constexpr double kUnboundedWidth = 200;
  static constexpr double kUnboundedHotSpotY = 10;

  // child: the tile as the view shows it (owned from now on).
  CalendarDraggable(platform::ProviderContainer& container, CalendarDragItem item, QWidget* child,
                    std::optional<double> feedbackWidth = std::nullopt, QWidget* parent = nullptr);

  const CalendarDragItem& item() const { return item_; }
  QWidget* child() const { return child_; }
  bool isDraggable() const { return draggable_; }
  bool isDragging() const { return dragging_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshDraggable();
  void startDrag(QPoint grabPoint);
  QPixmap dragImage(QSize size) const;

  platform::ProviderContainer& container_;
  const CalendarDragItem item_;
  QWidget* child_;
  const std::optional<double> feedbackWidth_;
  bool draggable_ = false;
  bool dragging_ = false;
  widgets::PressTracker press_;  // in this widget's coordinates
};

}  // namespace features::calendar
