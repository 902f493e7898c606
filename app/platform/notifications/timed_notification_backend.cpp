/*
 * Keeps scheduled notifications in a map and drives them with a single one-shot timer. schedule()
 * stores an entry and calls rearm(), which aims the timer at the earliest time; when it fires,
 * fireDue() shows what is due and rearms for the rest.
 */
#include "platform/notifications/timed_notification_backend.h"

#include "platform/async.h"
#include "platform/clock.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

TimedNotificationBackend::TimedNotificationBackend(const Clock& clock, TimerFactory& timers)
    : clock_(clock), timer_(timers.oneShot()) {
  timer_->setCallback([this] { fireDue(); });
}

TimedNotificationBackend::~TimedNotificationBackend() = default;

QCoro::Task<> TimedNotificationBackend::schedule(Notification notification, QDateTime at) {
  const qint64 atMs = at.toMSecsSinceEpoch();
  if (!at.isValid() || atMs <= clock_.now().toMSecsSinceEpoch()) {
    throw NotificationError(
        QStringLiteral("the time %1 is not in the future").arg(at.toString(Qt::ISODateWithMs)));
  }
  const int id = notification.id;
  // Scheduling an id again overwrites its entry and gives it a new place in the order.
  pending_.insert(id, Pending{std::move(notification), atMs, nextOrder_++});
  rearm();
  co_return;
}

QCoro::Task<> TimedNotificationBackend::cancelPending() {
  pending_.clear();
  timer_->stop();
  co_return;
}

void TimedNotificationBackend::rearm() {
  if (pending_.isEmpty()) {
    timer_->stop();
    return;
  }
  qint64 earliest = std::numeric_limits<qint64>::max();
  for (const Pending& p : std::as_const(pending_)) earliest = std::min(earliest, p.atMs);
  const qint64 wait = earliest - clock_.now().toMSecsSinceEpoch();
  // For a notification 150 seconds away the timer runs for 60, 60 and 30 seconds; one already
  // overdue gets a wait of 0.
  timer_->start(std::clamp<qint64>(wait, 0, maxWaitMs));
}

void TimedNotificationBackend::fireDue() {
  const qint64 nowMs = clock_.now().toMSecsSinceEpoch();
  std::vector<Pending> due;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->atMs <= nowMs) {
      // Due entries leave the map before show() starts, so code it runs cannot disturb this loop.
      due.push_back(std::move(it.value()));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // The hash has no useful order, so equal times are shown in the order they were scheduled.
  std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.atMs != b.atMs ? a.atMs < b.atMs : a.order < b.order;
  });
  for (Pending& p : due) {
    spawn(show(std::move(p.notification)), QStringLiteral(u"Не удалось показать уведомление"));
  }
  rearm();
}

}  // namespace platform
