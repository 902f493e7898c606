/*
 * Decides whether a dragged calendar item may land on this widget and keeps the tint in step with
 * that answer. Enter, move and drop each ask acceptable() afresh; an accepted drop is handed to
 * the subclass through dropped(). Subclasses narrow the choice with accepts() and call paintTint
 * from their own painting.
 */
#include "features/calendar/time_grid/tinted_drop_target.h"

#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "platform/providers.h"
#include "widgets/theme.h"

#include <QDropEvent>
#include <QPainter>

#include <utility>

namespace features::calendar::detail {

TintedDropTarget::TintedDropTarget(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setAcceptDrops(true);
}

std::optional<CalendarDragItem> TintedDropTarget::acceptable(const QDropEvent* event) const {
  const std::optional<CalendarDrop> drop = calendarDropOf(event);
  if (!drop || !accepts(drop->item) || !canDrag(container_, drop->item)) return std::nullopt;
  return drop->item;
}

void TintedDropTarget::setTinted(bool tinted) {
  // Move events repeat while the pointer hovers, so only a real change repaints.
  if (tinted_ == tinted) return;
  tinted_ = tinted;
  update();
}

void TintedDropTarget::paintTint(QPainter& painter) {
  if (!tinted_) return;
  painter.fillRect(rect(),
                   widgets::roleColor(widgets::Theme::scheme(this).primaryContainer, kTint));
}

void TintedDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptable(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setTinted(true);
}

void TintedDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  if (!acceptable(event)) {
    event->ignore();
    setTinted(false);
    return;
  }
  event->acceptProposedAction();
  setTinted(true);
}

void TintedDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setTinted(false);
  event->accept();
}

void TintedDropTarget::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the tint is cleared here, whether or not the item is
  // taken.
  setTinted(false);
  std::optional<CalendarDragItem> item = acceptable(event);
  if (!item) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dropped(std::move(*item));
}

}  // namespace features::calendar::detail
