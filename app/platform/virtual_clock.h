#pragma once
// Virtual time for tests: a clock that only moves when told, and timers that
// fire when the clock passes their due time. advance() fires every due timer
// in due order (ties in the order they were started), moving "now" to each
// timer's due time before its callback, and lets the event loop run its
// queued calls between timers, so chains of "await, then start a timer"
// complete within one advance(). Nothing waits in real time.

#include "platform/clock.h"

#include <memory>

namespace platform {

namespace detail {
struct VirtualScheduler;
}

class VirtualClock final : public Clock {
 public:
  // Starts at the given instant (UTC), by default a fixed working-day morning.
  explicit VirtualClock(QDateTime start = {});
  ~VirtualClock() override;

  QDateTime now() const override;
  qint64 monotonicMs() const override;

  // Moves time forward by ms (negative counts as zero), firing due timers.
  void advance(qint64 ms);
  // Fires what is due now and runs queued calls, without moving time.
  void flush() { advance(0); }
  // Sets the wall clock (as a user changing the system time would); the
  // monotonic scale and the timers are unaffected.
  void setNow(const QDateTime& instant);
  // How many timers are running.
  int activeTimers() const;

 private:
  friend class VirtualTimerFactory;
  std::shared_ptr<detail::VirtualScheduler> scheduler_;
};

// Makes timers that run on a VirtualClock. The timers may outlive the clock
// (they then never fire).
class VirtualTimerFactory final : public TimerFactory {
 public:
  explicit VirtualTimerFactory(VirtualClock& clock);
  std::unique_ptr<Timer> oneShot() override;
  std::unique_ptr<Timer> periodic() override;

 private:
  std::weak_ptr<detail::VirtualScheduler> scheduler_;
};

}  // namespace platform
