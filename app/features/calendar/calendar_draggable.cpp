/*
 * Turns a press and a pull on a calendar tile into a drag, and reads that drag back for whatever
 * it is dropped on. The wrapper filters its child's mouse events and feeds them to a press
 * tracker; once that reports a drag, the tile is painted into an image and handed to
 * startCalendarDrag with the item. Whether a drag may begin is decided beforehand by canDrag and
 * kept in draggable_, which bindings bring up to date. The wrapper itself can be destroyed while a
 * drag runs, so code after that call depends on its result.
 */
#include "features/calendar/calendar_draggable.h"

#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/session_providers.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QDrag>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace features::calendar {

CalendarItemMimeData::CalendarItemMimeData(CalendarDragItem item, QPoint hotSpot)
    : item_(std::move(item)), hotSpot_(hotSpot) {
  // The format marks the drag as ours; the item itself never leaves the
  // process.
  setData(QString::fromLatin1(kCalendarItemMime), QByteArray());
}

std::optional<CalendarDrop> calendarDropOf(const QDropEvent* event) {
  if (!event) return std::nullopt;
  // The cast accepts just this class, so the item is read from the live object and not from the
  // format's bytes, which are empty.
  const auto* data = qobject_cast<const CalendarItemMimeData*>(event->mimeData());
  if (!data) return std::nullopt;
  // With the pointer at (120, 80) and the image held at (20, 10), the corner is (100, 70).
  return CalendarDrop{data->item(), event->position() - QPointF(data->hotSpot())};
}

const platform::Provider<CalendarDragRunner> calendarDragRunnerProvider =
    platform::provider<CalendarDragRunner>(QStringLiteral("calendarDragRunnerProvider"),
                                           [](platform::Ref&) -> CalendarDragRunner {
                                             return [](QDrag& drag) { drag.exec(Qt::MoveAction); };
                                           });

CalendarDraggable::CalendarDraggable(platform::ProviderContainer& container, CalendarDragItem item,
                                     QWidget* child, std::optional<double> feedbackWidth,
                                     QWidget* parent)
    : QWidget(parent),
      container_(container),
      item_(std::move(item)),
      child_(child),
      feedbackWidth_(feedbackWidth) {
  setObjectName(QStringLiteral("calendarDraggable"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child_);
  // Mouse events over the tile go to the child first, so the wrapper watches them there instead of
  // in its own handlers.
  child_->installEventFilter(this);

  // What the user may move can change while the item is shown (a role, a
  // calendar made read-only): follow what canDrag reads.
  const auto refresh = [this](const auto&) { refreshDraggable(); };
  if (item_.occurrence && item_.occurrence->event) {
    platform::bind(this, container_, state::userIdProvider, refresh);
    platform::bind(this, container_, state::calendarsByIdProvider, refresh);
    platform::bind(this, container_,
                   state::canEditProjectProvider(item_.occurrence->event->projectId), refresh);
  } else if (item_.task) {
    platform::bind(this, container_, state::canEditProjectProvider(item_.task->projectId), refresh);
  }
  // Also settles the value for an item that got no binding above.
  refreshDraggable();
}

void CalendarDraggable::refreshDraggable() { draggable_ = canDrag(container_, item_); }

bool CalendarDraggable::eventFilter(QObject* watched, QEvent* event) {
  // While a drag runs, its nested event loop can still deliver events here; dragging_ keeps a
  // second drag from starting.
  if (watched != child_ || !draggable_ || dragging_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        // Kept in the wrapper's coordinates, as the moves below are, so the distance between them
        // is a true one.
        press_.press(child_->mapTo(this, mouse->position().toPoint()), Qt::LeftButton,
                     mouse->modifiers());
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!press_.held() || !(mouse->buttons() & Qt::LeftButton)) break;
      const QPoint at = child_->mapTo(this, mouse->position().toPoint());
      if (press_.move(at) != widgets::PressTracker::Gesture::drag) break;
      // The press ends before the drag's event loop begins, so no later move can continue it.
      press_.cancel();
      startDrag(press_.pressedAt().toPoint());
      // The wrapper may be gone by now, so this returns without touching a member or the base
      // class.
      return true;
    }
    case QEvent::MouseButtonRelease:
      press_.cancel();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

QPixmap calendarDragImage(const QWidget* context, const QPixmap& tile, QSize size) {
  const qreal ratio = context->devicePixelRatioF();
  // The pixmap counts device pixels: a 100 by 20 tile at a ratio of 1.5 needs 150 by 30. Once the
  // ratio is set, the painter works in logical pixels again.
  QPixmap image(QSize(int(size.width() * ratio), int(size.height() * ratio)));
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = widgets::Metrics::of(context).scaled(CalendarDraggable::kImageRadius);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
  painter.setClipPath(rounded);
  painter.setOpacity(CalendarDraggable::kImageOpacity);
  const core::ColorScheme& scheme = widgets::Theme::scheme(context);
  painter.fillPath(rounded, widgets::roleColor(scheme.surfaceContainerHigh));
  painter.drawPixmap(0, 0, tile);
  painter.setOpacity(1.0);
  // A raised edge in place of a shadow the transparent image cannot carry.
  painter.setClipping(false);
  painter.setPen(QPen(widgets::roleColor(scheme.shadow, 0.25), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(rounded);
  return image;
}

QPixmap CalendarDraggable::dragImage(QSize size) const {
  // The tile as it would look at the image's width.
  const QRect old = child_->geometry();
  const bool resized = size != old.size();
  // The live tile takes the image's size just for the grab; its old geometry is restored before
  // the event loop can show the difference.
  if (resized) child_->resize(size);
  const QPixmap shot = child_->grab();
  if (resized) child_->setGeometry(old);
  return calendarDragImage(this, shot, size);
}

void CalendarDraggable::startDrag(QPoint grabPoint) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int available = width() > 0 ? width() : m.px(kUnboundedWidth);
  const int w = feedbackWidth_ ? m.px(*feedbackWidth_) : available;
  int h = child_->height();
  if (feedbackWidth_ && child_->hasHeightForWidth()) h = child_->heightForWidth(w);
  const bool boundedHeight = h > 0;
  if (!boundedHeight) h = child_->sizeHint().height();
  QPoint hotSpot = grabPoint - child_->pos();
  if (feedbackWidth_) {
    // An image of another width has no point matching the grabbed one, so it is held by its
    // middle: 200 by 40 gives (100, 20).
    hotSpot = QPoint(w / 2, boundedHeight ? h / 2 : m.px(kUnboundedHotSpotY));
  }

  // Grabbed before the fade is set, or the image would come out faded too.
  const QPixmap image = dragImage(QSize(w, h));
  dragging_ = true;
  auto* fade = new QGraphicsOpacityEffect(child_);
  fade->setOpacity(kFadedOpacity);
  child_->setGraphicsEffect(fade);
  if (!startCalendarDrag(this, container_, item_, image, hotSpot)) return;
  // Clearing the effect also deletes it, since the widget owns the effect set on it.
  child_->setGraphicsEffect(nullptr);
  dragging_ = false;
}

}  // namespace features::calendar
