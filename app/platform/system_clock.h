#pragma once
// The real clock and timers: wall time from the system, monotonic time from
// QElapsedTimer, timers on QTimer. Callbacks run on the event loop of the
// thread that created the timer, never inside start().

#include "platform/clock.h"

#include <QElapsedTimer>

namespace platform {

class SystemClock final : public Clock {
 public:
  SystemClock();
  QDateTime now() const override;
  qint64 monotonicMs() const override;

 private:
  QElapsedTimer elapsed_;
};

class QtTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<Timer> oneShot() override;
  std::unique_ptr<Timer> periodic() override;
};

}  // namespace platform
