/*
 * Wall time is read afresh from the system on each call, while monotonic time counts the
 * milliseconds since the clock object was constructed. Each timer wraps a QTimer whose timeout
 * runs whichever callback is set at that moment, so a callback can be set or swapped after
 * start().
 */
#include "platform/system_clock.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace platform {

SystemClock::SystemClock() { elapsed_.start(); }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const { return elapsed_.elapsed(); }

namespace {

class QtTimer final : public Timer {
 public:
  explicit QtTimer(bool singleShot) {
    timer_.setSingleShot(singleShot);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Copy first: the callback may replace itself or destroy this timer.
      auto callback = callback_;
      if (callback) callback();
    });
  }

  void start(qint64 intervalMs) override {
    // QTimer takes an int, so the 64-bit interval is clamped instead of wrapping: -5 becomes 0,
    // and 3000000000 becomes 2147483647 ms.
    timer_.start(
        static_cast<int>(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  void setCallback(std::function<void()> callback) override { callback_ = std::move(callback); }

 private:
  QTimer timer_;
  std::function<void()> callback_;
};

}  // namespace

std::unique_ptr<Timer> QtTimerFactory::oneShot() { return std::make_unique<QtTimer>(true); }

std::unique_ptr<Timer> QtTimerFactory::periodic() { return std::make_unique<QtTimer>(false); }

}  // namespace platform
