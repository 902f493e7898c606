/*
 * Moves time for a test and runs the timers that fall due. ManualTimers::advance() drives the
 * clock it was built on, stepping it to each due time before the callback runs. Calling advance()
 * on the clock itself changes the time but fires nothing. Timers hold a reference to their factory
 * and the factory one to its clock, so the clock must be destroyed last and the timers first.
 */
#pragma once
// Virtual time for the local-state tests: a settable clock and one-shot
// timers that fire only when the test advances the clock.
#include "platform/clock.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace data::testing {

class ManualClock final : public platform::Clock {
 public:
  QDateTime now() const override { return start_.addMSecs(elapsed_); }
  qint64 monotonicMs() const override { return elapsed_; }
  void advance(qint64 ms) { elapsed_ += ms; }

 private:
  QDateTime start_ = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
  qint64 elapsed_ = 0;
};

class ManualTimers final : public platform::TimerFactory {
 public:
  explicit ManualTimers(ManualClock& clock) : clock_(clock) {}

  std::unique_ptr<platform::Timer> oneShot() override {
    return std::make_unique<ManualTimer>(*this, false);
  }
  std::unique_ptr<platform::Timer> periodic() override {
    return std::make_unique<ManualTimer>(*this, true);
  }

  // Moves time forward, firing every timer that comes due on the way.
  void advance(qint64 ms) {
    // The end is set once, so timers started by callbacks also fire in this call if they fall due
    // by then.
    const qint64 end = clock_.monotonicMs() + ms;
    for (;;) {
      ManualTimer* next = nullptr;
      for (ManualTimer* timer : timers_) {
        if (timer->active_ && timer->due_ <= end && (!next || timer->due_ < next->due_))
          next = timer;
      }
      if (!next) break;
      clock_.advance(next->due_ - clock_.monotonicMs());
      // Done before the callback, which may restart or stop its own timer; changing the state
      // afterwards would undo that.
      if (next->periodic_) {
        next->due_ += next->interval_;
      } else {
        next->active_ = false;
      }
      if (next->callback_) next->callback_();
    }
    // Covers what is left after the last firing: with one timer due at 30, advance(100) moves the
    // clock by 30, runs the callback, then moves it by 70.
    clock_.advance(end - clock_.monotonicMs());
  }

 private:
  class ManualTimer final : public platform::Timer {
   public:
    ManualTimer(ManualTimers& owner, bool periodic) : owner_(owner), periodic_(periodic) {
      owner_.timers_.push_back(this);
    }
    ~ManualTimer() override { std::erase(owner_.timers_, this); }
    void start(qint64 intervalMs) override {
      // A zero step would keep a periodic timer due at the same moment and the loop in advance()
      // would not finish.
      interval_ = std::max<qint64>(intervalMs, 1);
      due_ = owner_.clock_.monotonicMs() + intervalMs;
      active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void setCallback(std::function<void()> callback) override { callback_ = std::move(callback); }

    ManualTimers& owner_;
    bool periodic_;
    bool active_ = false;
    qint64 due_ = 0;
    qint64 interval_ = 0;
    std::function<void()> callback_;
  };

  ManualClock& clock_;
  std::vector<ManualTimer*> timers_;
};

}  // namespace data::testing
