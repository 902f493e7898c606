/*
 * Stands in for the desktop facility by logging what it is asked to do. Each operation is handed
 * to `jobs_` as a coroutine that waits in delay(), then appends to `calls_`, and only then applies
 * its refusals and its effect on the stored state. A refused or failed call is therefore still in
 * the log. Taps skip this path and reach the handler directly.
 */
#include "platform/notifications/recording_notification_backend.h"

#include "platform/async.h"
#include "platform/clock.h"

namespace platform {

RecordingNotificationBackend::RecordingNotificationBackend(const Clock* clock, TimerFactory* timers)
    : clock_(clock), timers_(timers) {}

QCoro::Task<> RecordingNotificationBackend::delay() {
  // Latency needs both a timer factory and a positive time; otherwise the call still goes through
  // laterTurn() before it acts.
  if (timers_ && latencyMs_ > 0) {
    co_await sleepFor(*timers_, latencyMs_);
  } else {
    co_await laterTurn();
  }
}

QCoro::Task<> RecordingNotificationBackend::initialize(NotificationIdentity identity) {
  auto work = [this, identity = std::move(identity)]() mutable -> platform::Work<void> {
    QCoro::Task<> waiting = delay();
    co_await std::move(waiting);
    // A call still waiting when the backend goes ends quietly.
    calls_.append({Call::initialize, {}, {}});
    if (initFailures_ > 0) {
      --initFailures_;
      throw NotificationError(QStringLiteral("notifications are unavailable"));
    }
    identity_ = std::move(identity);
  };
  return jobs_.call("notifications.recording.initialize", std::move(work));
}

QCoro::Task<> RecordingNotificationBackend::show(Notification notification) {
  auto work = [this, notification = std::move(notification)]() mutable -> platform::Work<void> {
    QCoro::Task<> waiting = delay();
    co_await std::move(waiting);
    calls_.append({Call::show, std::move(notification), {}});
  };
  return jobs_.call("notifications.recording.show", std::move(work));
}

QCoro::Task<> RecordingNotificationBackend::schedule(Notification notification, QDateTime at) {
  auto work = [this, notification = std::move(notification),
               at = std::move(at)]() mutable -> platform::Work<void> {
    QCoro::Task<> waiting = delay();
    co_await std::move(waiting);
    // Counting comes first, so refused calls use up a number too: after refuseSchedule(2) the
    // second call throws and the third is not refused by number. The default 0 matches no call, as
    // the count starts at 1.
    const int nth = ++scheduleCount_;
    calls_.append({Call::schedule, notification, at});
    if (nth == refuseScheduleAt_) throw NotificationError(QStringLiteral("refused"));
    if (clock_ && at <= clock_->now()) {
      throw NotificationError(QStringLiteral("the time is not in the future"));
    }
    // The id is read before the notification is moved from. A later schedule with the same id
    // replaces the pending entry.
    const int id = notification.id;
    pending_.insert_or_assign(id, Call{Call::schedule, std::move(notification), at});
  };
  return jobs_.call("notifications.recording.schedule", std::move(work));
}

QCoro::Task<> RecordingNotificationBackend::cancelPending() {
  return jobs_.call("notifications.recording.cancel", [this]() -> platform::Work<void> {
    QCoro::Task<> waiting = delay();
    co_await std::move(waiting);
    calls_.append({Call::cancelPending, {}, {}});
    pending_.clear();
  });
}

void RecordingNotificationBackend::setTapHandler(
    std::function<void(const QString& payload)> handler) {
  tapHandler_ = std::move(handler);
}

void RecordingNotificationBackend::tap(const QString& payload) const {
  if (tapHandler_) tapHandler_(payload);
}

}  // namespace platform
