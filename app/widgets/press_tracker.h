#pragma once
// What a press of the pointer becomes: a tap, a drag, a swipe or a long
// press. A view feeds it the press, the moves and the release (or a cancel)
// and reads the gesture back, so every view counts the drag distance and the
// long press's hold alike. The hold runs on an injected timer, so tests drive
// it in virtual time.

#include <QPointF>

#include <functional>
#include <memory>

class QMouseEvent;

namespace platform {
class Timer;
class TimerFactory;
}  // namespace platform

namespace widgets {

// How long a still press is held before it is a long press.
inline constexpr qint64 kLongPressMs = 500;

// What a press may become (PressTracker::Options).
struct PressOptions {
  // A move beyond the drag distance is a swipe along its main axis, not a drag.
  bool swipes = false;
  // Holding still makes a long press (where the tracker has timers).
  bool longPress = true;
  // The moves along these count toward the drag distance (both: their sum),
  // so a list that scrolls up and down can ignore sideways jitter.
  Qt::Orientations axes = Qt::Horizontal | Qt::Vertical;
};

class PressTracker {
 public:
  enum class Gesture {
    none,             // nothing is held
    pending,          // held, within the drag distance, not yet long
    tap,              // released within the drag distance before the hold grew long
    drag,             // moved beyond the drag distance
    swipeHorizontal,  // a press that swipes, moved beyond the distance mostly sideways
    swipeVertical,    // ... or mostly up or down
    longPress,        // held within the drag distance for kLongPressMs
  };

  using Options = PressOptions;

  // Without timers a press never grows long.
  PressTracker();
  explicit PressTracker(platform::TimerFactory& timers);
  ~PressTracker();
  PressTracker(const PressTracker&) = delete;
  PressTracker& operator=(const PressTracker&) = delete;

  // Called once when a held press becomes a long press (gesture() is then longPress).
  std::function<void()> onLongPress;

  // A new press starts over, whatever was held.
  void press(QPointF at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, Options options = {});
  // A move while held; answers the gesture so far. started() tells whether
  // this move is the one that crossed the drag distance.
  Gesture move(QPointF at);
  // Ends the press; answers what it became (none when nothing was held).
  // Only moves cross the drag distance: the release's point is not judged.
  Gesture release(QPointF at);
  // Ends the press as if it never was (a second button, a lost grab).
  void cancel();

  // The same, at the event's position in its widget.
  void press(const QMouseEvent& event, Options options = {});
  Gesture move(const QMouseEvent& event);
  Gesture release(const QMouseEvent& event);

  bool held() const { return gesture_ != Gesture::none; }
  Gesture gesture() const { return gesture_; }
  bool started() const { return started_; }
  // Where the last press was, and its button and modifiers (kept after release).
  QPointF pressedAt() const { return pressedAt_; }
  Qt::MouseButton button() const { return button_; }
  Qt::KeyboardModifiers modifiers() const { return modifiers_; }
  // The last point fed, from the press, and from the point fed before it.
  QPointF offset() const { return at_ - pressedAt_; }
  QPointF step() const { return at_ - previous_; }

 private:
  void fireLongPress();

  std::unique_ptr<platform::Timer> longPress_;
  Gesture gesture_ = Gesture::none;
  Options options_;
  bool started_ = false;
  QPointF pressedAt_;
  QPointF at_;
  QPointF previous_;
  Qt::MouseButton button_ = Qt::NoButton;
  Qt::KeyboardModifiers modifiers_;
};

}  // namespace widgets
