#pragma once
// Time is injected: everything that reads "now" or waits takes a Clock and a
// TimerFactory, so tests drive debounces, polls and expiry in virtual time.

#include <QDateTime>

#include <functional>
#include <memory>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current instant, in UTC.
  virtual QDateTime now() const = 0;
  // Milliseconds on a monotonic scale (for timeouts; unaffected by clock changes).
  virtual qint64 monotonicMs() const = 0;
};

// A restartable timer owned by its creator; destroying it cancels it.
class Timer {
 public:
  virtual ~Timer() = default;
  // (Re)starts the timer; a running timer starts over.
  virtual void start(qint64 intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  // Called on a later turn of the event loop when the interval has passed.
  virtual void setCallback(std::function<void()> callback) = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<Timer> oneShot() = 0;
  virtual std::unique_ptr<Timer> periodic() = 0;
};

}  // namespace platform
