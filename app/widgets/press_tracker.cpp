/*
 * Sorts the points of one press into a gesture. A press makes the state pending and may start the
 * hold timer; whichever comes first, a move past the drag distance or the end of the hold, settles
 * the gesture, and later moves only update the points. The release hands back what was settled, or
 * a tap if nothing was, and returns the state to none, so a stray move or release answers none.
 */
#include "widgets/press_tracker.h"

#include "platform/clock.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace widgets {

PressTracker::PressTracker() = default;

PressTracker::PressTracker(platform::TimerFactory& timers) : longPress_(timers.oneShot()) {
  longPress_->setCallback([this] { fireLongPress(); });
}

PressTracker::~PressTracker() = default;

void PressTracker::press(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         Options options) {
  gesture_ = Gesture::pending;
  options_ = options;
  started_ = false;
  pressedAt_ = at_ = previous_ = at;
  button_ = button;
  modifiers_ = modifiers;
  if (longPress_) {
    if (options.longPress) {
      longPress_->start(kLongPressMs);
    } else {
      longPress_->stop();
    }
  }
}

PressTracker::Gesture PressTracker::move(QPointF at) {
  // Cleared before the early returns, so that started() holds for the crossing move alone.
  started_ = false;
  if (gesture_ == Gesture::none) return gesture_;
  previous_ = std::exchange(at_, at);
  if (gesture_ != Gesture::pending) return gesture_;
  const QPointF moved = offset();
  // With a drag distance of 10, a move of (6, 5) counts 11 and crosses; when only vertical moves
  // count it is 5 and stays pending.
  const double distance = (options_.axes & Qt::Horizontal ? std::abs(moved.x()) : 0) +
                          (options_.axes & Qt::Vertical ? std::abs(moved.y()) : 0);
  if (distance < QApplication::startDragDistance()) return gesture_;
  if (longPress_) longPress_->stop();
  started_ = true;
  if (!options_.swipes) {
    gesture_ = Gesture::drag;
  } else if (std::abs(moved.x()) > std::abs(moved.y())) {
    gesture_ = Gesture::swipeHorizontal;
  } else {
    // An exact diagonal lands here too.
    gesture_ = Gesture::swipeVertical;
  }
  return gesture_;
}

PressTracker::Gesture PressTracker::release(QPointF at) {
  started_ = false;
  if (gesture_ == Gesture::none) return gesture_;
  // The release point is noted but does not reclassify the press: a pointer
  // that jumps between its last move and the release still taps.
  previous_ = std::exchange(at_, at);
  if (longPress_) longPress_->stop();
  const Gesture ended = std::exchange(gesture_, Gesture::none);
  return ended == Gesture::pending ? Gesture::tap : ended;
}

void PressTracker::cancel() {
  if (longPress_) longPress_->stop();
  gesture_ = Gesture::none;
  started_ = false;
}

void PressTracker::press(const QMouseEvent& event, Options options) {
  press(event.position(), event.button(), event.modifiers(), options);
}

PressTracker::Gesture PressTracker::move(const QMouseEvent& event) {
  return move(event.position());
}

PressTracker::Gesture PressTracker::release(const QMouseEvent& event) {
  return release(event.position());
}

void PressTracker::fireLongPress() {
  // A hold that ends after the press was settled or dropped changes nothing.
  if (gesture_ != Gesture::pending) return;
  gesture_ = Gesture::longPress;
  if (onLongPress) onLongPress();
}

}  // namespace widgets
