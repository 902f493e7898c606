#include "platform/notifications/recording_notification_backend.h"

#include "platform/async.h"
#include "platform/clock.h"

namespace platform {

RecordingNotificationBackend::RecordingNotificationBackend(const Clock* clock, TimerFactory* timers)
    : clock_(clock), timers_(timers) {}

QCoro::Task<> RecordingNotificationBackend::delay() {
  if (timers_ && latencyMs_ > 0) {
    co_await sleepFor(*timers_, latencyMs_);
  } else {
    co_await laterTurn();
  }
}

QCoro::Task<> RecordingNotificationBackend::initialize(NotificationIdentity identity) {
  const LifetimeWatch alive = lifetime_.watch();
  QCoro::Task<> waiting = delay();
  co_await std::move(waiting);
  // A call still waiting when the backend goes ends quietly.
  if (!alive) co_return;
  calls_.append({Call::initialize, {}, {}});
  if (initFailures_ > 0) {
    --initFailures_;
    throw NotificationError(QStringLiteral("notifications are unavailable"));
  }
  identity_ = std::move(identity);
}

QCoro::Task<> RecordingNotificationBackend::show(Notification notification) {
  const LifetimeWatch alive = lifetime_.watch();
  QCoro::Task<> waiting = delay();
  co_await std::move(waiting);
  if (!alive) co_return;
  calls_.append({Call::show, std::move(notification), {}});
}

QCoro::Task<> RecordingNotificationBackend::schedule(Notification notification, QDateTime at) {
  const LifetimeWatch alive = lifetime_.watch();
  QCoro::Task<> waiting = delay();
  co_await std::move(waiting);
  if (!alive) co_return;
  const int nth = ++scheduleCount_;
  calls_.append({Call::schedule, notification, at});
  if (nth == refuseScheduleAt_) throw NotificationError(QStringLiteral("refused"));
  if (clock_ && at <= clock_->now()) {
    throw NotificationError(QStringLiteral("the time is not in the future"));
  }
  const int id = notification.id;
  pending_.insert_or_assign(id, Call{Call::schedule, std::move(notification), at});
}

QCoro::Task<> RecordingNotificationBackend::cancelPending() {
  const LifetimeWatch alive = lifetime_.watch();
  QCoro::Task<> waiting = delay();
  co_await std::move(waiting);
  if (!alive) co_return;
  calls_.append({Call::cancelPending, {}, {}});
  pending_.clear();
}

void RecordingNotificationBackend::setTapHandler(
    std::function<void(const QString& payload)> handler) {
  tapHandler_ = std::move(handler);
}

void RecordingNotificationBackend::tap(const QString& payload) const {
  if (tapHandler_) tapHandler_(payload);
}

}  // namespace platform
