/*
 * Checks how a press turns into a tap, a drag, a swipe or a long press, running PressTracker on
 * virtual time so that no test waits. A table of cases gives each gesture as moves, waits and
 * releases; one loop replays them on a new tracker and compares the outcome, the long press count
 * and the step at which the drag began. Two further tests cover cancelling or restarting a press
 * and a tracker without timers. The order is press, then moves and waits, then release or cancel,
 * and distances are measured from the press point.
 */
#include "widgets/press_tracker.h"

#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <vector>

using widgets::PressTracker;
using Gesture = PressTracker::Gesture;

namespace {

// One step of a gesture: a move to a point, a wait, or the release.
struct Step {
  // A wait reads ms and ignores the point; a move and a release read the point and ignore ms.
  enum Kind { move, wait, release } kind;
  QPointF at;
  qint64 ms = 0;
};

Step moveTo(double x, double y) { return {Step::move, {x, y}}; }
Step wait(qint64 ms) { return {Step::wait, {}, ms}; }
Step releaseAt(double x, double y) { return {Step::release, {x, y}}; }

struct Case {
  const char* name;
  PressTracker::Options options;
  std::vector<Step> steps;
  Gesture ended;
  int longPresses;
  int startedAtStep;  // the step whose move crossed the drag distance, or -1
};

}  // namespace

TEST(PressTrackerTest, TellsWhatEachPressBecame) {
  const double far = QApplication::startDragDistance();
  // Half the drag distance less one, so that even near on both axes stays short of it: with a
  // distance of 10, near is 4, and 4 + 4 = 8. The cases scale with the platform's setting.
  const double near = far / 2 - 1;
  const qint64 hold = widgets::kLongPressMs;
  const Case cases[] = {
      {"tap", {}, {releaseAt(0, 0)}, Gesture::tap, 0, -1},
      {"jitter stays a tap",
       {},
       {moveTo(near, 0), moveTo(0, near), releaseAt(near, near)},
       Gesture::tap,
       0,
       -1},
      {"a release far off is still a tap", {}, {releaseAt(3 * far, 0)}, Gesture::tap, 0, -1},
      {"drag beyond the distance",
       {},
       {moveTo(near, 0), moveTo(far, 0), moveTo(2 * far, 0), releaseAt(2 * far, 0)},
       Gesture::drag,
       0,
       1},
      {"a drag is not a swipe", {}, {moveTo(0, far)}, Gesture::drag, 0, 0},
      {"swipe sideways",
       {.swipes = true},
       {moveTo(-far, near), releaseAt(-far, near)},
       Gesture::swipeHorizontal,
       0,
       0},
      {"swipe down", {.swipes = true}, {moveTo(near, far)}, Gesture::swipeVertical, 0, 0},
      {"swipe keeps its axis",
       {.swipes = true},
       {moveTo(far, 0), moveTo(far, 5 * far)},
       Gesture::swipeHorizontal,
       0,
       0},
      {"held short of the hold", {}, {wait(hold - 1)}, Gesture::tap, 0, -1},
      {"long press fires once and takes the tap",
       {},
       {wait(hold), wait(3 * hold)},
       Gesture::longPress,
       1,
       -1},
      {"a long press that moves stays one",
       {},
       {wait(hold), moveTo(5 * far, 0)},
       Gesture::longPress,
       1,
       -1},
      {"jitter keeps the hold", {}, {moveTo(near, 0), wait(hold)}, Gesture::longPress, 1, -1},
      {"a drag ends the hold", {}, {moveTo(far, 0), wait(hold)}, Gesture::drag, 0, 0},
      {"the release ends the hold", {}, {releaseAt(0, 0), wait(hold)}, Gesture::tap, 0, -1},
      {"no hold where the press has none", {.longPress = false}, {wait(hold)}, Gesture::tap, 0, -1},
      {"only the counted axis drags",
       {.axes = Qt::Vertical},
       {moveTo(3 * far, near), moveTo(3 * far, far), releaseAt(3 * far, far)},
       Gesture::drag,
       0,
       1},
      {"moves across the counted axis keep the hold",
       {.axes = Qt::Vertical},
       {moveTo(3 * far, 0), wait(hold)},
       Gesture::longPress,
       1,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock stands still until a wait step advances it, so "held short of the hold" can stop
    // exactly one millisecond early. A new clock and tracker for each case leave no timer from the
    // one before.
    platform::VirtualClock clock;
    platform::VirtualTimerFactory timers(clock);
    PressTracker tracker(timers);
    int longPresses = 0;
    tracker.onLongPress = [&] {
      ++longPresses;
      // By the time the callback runs the tracker must already report a long press, so a handler
      // can rely on gesture().
      EXPECT_EQ(tracker.gesture(), Gesture::longPress);
    };
    tracker.press({0, 0}, Qt::LeftButton, Qt::ShiftModifier, c.options);
    EXPECT_EQ(tracker.gesture(), Gesture::pending);
    std::optional<Gesture> ended;
    int startedAt = -1;
    for (int i = 0; i < static_cast<int>(c.steps.size()); ++i) {
      const Step& step = c.steps[static_cast<std::size_t>(i)];
      switch (step.kind) {
        case Step::move:
          tracker.move(step.at);
          // started() is true for the one move that begins the drag, not for those after it. In
          // "drag beyond the distance" that is step 1, where the offset equals the distance:
          // reaching it is enough.
          if (tracker.started()) {
            EXPECT_EQ(startedAt, -1) << "crossed twice";
            startedAt = i;
          }
          // The press was at (0, 0), so the offset equals the point itself, also for moves too
          // short to count.
          EXPECT_EQ(tracker.offset(), step.at);
          break;
        case Step::wait:
          clock.advance(step.ms);
          break;
        case Step::release:
          ended = tracker.release(step.at);
          EXPECT_FALSE(tracker.held());
          break;
      }
    }
    // Cases without a release step end where the pointer last was, the press point plus the
    // offset. Those that released earlier keep the gesture they got then, even if a wait followed.
    if (!ended) ended = tracker.release(tracker.pressedAt() + tracker.offset());
    EXPECT_EQ(*ended, c.ended);
    EXPECT_EQ(longPresses, c.longPresses);
    EXPECT_EQ(startedAt, c.startedAtStep);
    EXPECT_EQ(tracker.button(), Qt::LeftButton);
    EXPECT_EQ(tracker.modifiers(), Qt::ShiftModifier);
    // Whatever the press became, its hold timer must be gone afterwards, or it could fire during a
    // later press.
    EXPECT_EQ(clock.activeTimers(), 0);
  }
}

TEST(PressTrackerTest, CancelEndsThePressAndItsHold) {
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers(clock);
  PressTracker tracker(timers);
  int longPresses = 0;
  tracker.onLongPress = [&] { ++longPresses; };
  tracker.press({10, 10});
  tracker.cancel();
  clock.advance(widgets::kLongPressMs);
  EXPECT_EQ(longPresses, 0);
  EXPECT_FALSE(tracker.held());
  // After a cancel the tracker is idle: a far move begins no drag and the release is no tap, so
  // late events of the same press do nothing.
  EXPECT_EQ(tracker.move({100, 10}), Gesture::none);
  EXPECT_EQ(tracker.release({100, 10}), Gesture::none);

  // A new press starts over: its hold counts from it, and a swipe reports its steps.
  tracker.press({0, 0}, Qt::LeftButton, Qt::NoModifier, {.swipes = true});
  clock.advance(widgets::kLongPressMs - 1);
  // This second press comes without a release between. The two waits together far exceed the hold,
  // yet neither reaches it alone, so a long press here would mean that the first timer had
  // survived.
  tracker.press({0, 0}, Qt::LeftButton, Qt::NoModifier, {.swipes = true});
  clock.advance(widgets::kLongPressMs - 1);
  EXPECT_EQ(longPresses, 0);
  const double far = QApplication::startDragDistance();
  EXPECT_EQ(tracker.move({far, 0}), Gesture::swipeHorizontal);
  EXPECT_EQ(tracker.move({far + 7, 2}), Gesture::swipeHorizontal);
  // step() is the way since the previous move, (far + 7, 2) less (far, 0), while offset() still
  // counts from the press.
  EXPECT_EQ(tracker.step(), QPointF(7, 2));
  EXPECT_EQ(tracker.offset(), QPointF(far + 7, 2));
}

TEST(PressTrackerTest, WithoutTimersAPressNeverGrowsLong) {
  // With no timer factory there is nothing to measure a hold with, so the press stays a tap until
  // it moves, and press and release must work all the same.
  PressTracker tracker;
  tracker.press({0, 0}, Qt::RightButton);
  EXPECT_EQ(tracker.release({0, 0}), Gesture::tap);
  EXPECT_EQ(tracker.button(), Qt::RightButton);
}
