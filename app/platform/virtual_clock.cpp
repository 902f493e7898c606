/*
 * Runs timers from a queue sorted by due time, then start order. The clock holds the scheduler,
 * while the factory and the timers keep only weak references to it. start() queues a timer, and
 * advance() takes the earliest entry off, moves time to it and fires it, until nothing is due by
 * the target. Wall time is derived from the monotonic count, so both move together.
 */
#include "platform/virtual_clock.h"

#include <QCoreApplication>

#include <map>
#include <utility>

namespace platform {

namespace detail {

class VirtualTimer;

struct VirtualScheduler {
  using Key = std::pair<qint64, quint64>;  // due time, start order
  QDateTime wallStart;
  qint64 wallOffsetMs = 0;
  qint64 monotonic = 0;
  quint64 nextSeq = 0;
  // The pointers are not owned: a queued timer must be alive, which its destructor ensures by
  // calling stop().
  std::map<Key, VirtualTimer*> queue;
};

class VirtualTimer final : public Timer {
 public:
  VirtualTimer(std::weak_ptr<VirtualScheduler> scheduler, bool periodic)
      : scheduler_(std::move(scheduler)), periodic_(periodic) {}
  ~VirtualTimer() override { stop(); }

  void start(qint64 intervalMs) override {
    // The old entry must go before key_ is overwritten; otherwise it would stay queued with no way
    // to find it, even after the timer is destroyed.
    stop();
    auto scheduler = scheduler_.lock();
    if (!scheduler) return;
    interval_ = std::max<qint64>(intervalMs, 0);
    schedule(*scheduler, scheduler->monotonic + interval_);
  }

  void stop() override {
    if (!active_) return;
    active_ = false;
    if (auto scheduler = scheduler_.lock()) scheduler->queue.erase(key_);
  }

  bool isActive() const override { return active_; }
  void setCallback(std::function<void()> callback) override { callback_ = std::move(callback); }

  // Called by the scheduler after it took this timer off the queue.
  void fire(VirtualScheduler& scheduler) {
    // Its entry is already gone, so a one-shot timer is inactive during its callback and may be
    // started again there. A periodic one is queued again first, so its callback can stop it. The
    // next due time counts from the last one: with interval 10 started at 0, advance(35) fires at
    // 10, 20 and 30 and leaves 40 queued.
    active_ = false;
    // A periodic timer with no interval would fire forever within one
    // advance(); it moves on by at least a millisecond.
    if (periodic_) schedule(scheduler, key_.first + std::max<qint64>(interval_, 1));
    auto callback = callback_;  // the callback may destroy this timer
    if (callback) callback();
  }

 private:
  void schedule(VirtualScheduler& scheduler, qint64 due) {
    key_ = {due, scheduler.nextSeq++};
    scheduler.queue.emplace(key_, this);
    active_ = true;
  }

  std::weak_ptr<VirtualScheduler> scheduler_;
  bool periodic_;
  bool active_ = false;
  qint64 interval_ = 0;
  VirtualScheduler::Key key_{};
  std::function<void()> callback_;
};

}  // namespace detail

namespace {

void runQueuedCalls() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

VirtualClock::VirtualClock(QDateTime start)
    : scheduler_(std::make_shared<detail::VirtualScheduler>()) {
  scheduler_->wallStart =
      start.isValid() ? start.toUTC() : QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
}

VirtualClock::~VirtualClock() = default;

QDateTime VirtualClock::now() const {
  return scheduler_->wallStart.addMSecs(scheduler_->wallOffsetMs + scheduler_->monotonic);
}

qint64 VirtualClock::monotonicMs() const { return scheduler_->monotonic; }

void VirtualClock::advance(qint64 ms) {
  // Keep the scheduler alive even if a callback destroys this clock.
  auto scheduler = scheduler_;
  const qint64 target = scheduler->monotonic + std::max<qint64>(ms, 0);
  // Queued calls run first, so the timers they start can still fire within this advance.
  runQueuedCalls();
  while (!scheduler->queue.empty()) {
    auto first = scheduler->queue.begin();
    if (first->first.first > target) break;
    detail::VirtualTimer* timer = first->second;
    scheduler->monotonic = std::max(scheduler->monotonic, first->first.first);
    // Erased before firing, because the callback may start, stop or destroy timers; the loop looks
    // up the earliest entry afresh each round.
    scheduler->queue.erase(first);
    timer->fire(*scheduler);
    runQueuedCalls();
  }
  // With one timer due at 30, advance(50) shows its callback 30 and ends at 50.
  scheduler->monotonic = target;
  runQueuedCalls();
}

void VirtualClock::setNow(const QDateTime& instant) {
  // Solves now() for the offset. One minute after a 09:00 start, setting 12:00 gives 10800000 -
  // 60000 = 10740000 ms, and now() adds the 60000 back.
  scheduler_->wallOffsetMs = scheduler_->wallStart.msecsTo(instant.toUTC()) - scheduler_->monotonic;
}

int VirtualClock::activeTimers() const { return static_cast<int>(scheduler_->queue.size()); }

VirtualTimerFactory::VirtualTimerFactory(VirtualClock& clock) : scheduler_(clock.scheduler_) {}

std::unique_ptr<Timer> VirtualTimerFactory::oneShot() {
  return std::make_unique<detail::VirtualTimer>(scheduler_, false);
}

std::unique_ptr<Timer> VirtualTimerFactory::periodic() {
  return std::make_unique<detail::VirtualTimer>(scheduler_, true);
}

}  // namespace platform
