#pragma once
// Scheduling with in-process timers for facilities that can only show a
// notification now. Pending notifications are kept here and shown when the
// wall clock reaches their time; the wall clock is looked at again at least
// once a minute, so a machine that was suspended catches up at once instead
// of waiting out a timer that stood still while it slept.

#include "platform/notifications/notification_backend.h"

#include <QHash>

namespace platform {

class Timer;

class TimedNotificationBackend : public NotificationBackend {
 public:
  TimedNotificationBackend(const Clock& clock, TimerFactory& timers);
  ~TimedNotificationBackend() override;

  QCoro::Task<> schedule(Notification notification, QDateTime at) override;
  QCoro::Task<> cancelPending() override;

  // How many notifications wait for their time.
  int pendingCount() const { return static_cast<int>(pending_.size()); }

  static constexpr qint64 maxWaitMs = 60'000;

 private:
  struct Pending {
    Notification notification;
    qint64 atMs;
    quint64 order;
  };

  void rearm();
  void fireDue();

  const Clock& clock_;
  std::unique_ptr<Timer> timer_;
  QHash<int, Pending> pending_;
  quint64 nextOrder_ = 0;
};

}  // namespace platform
