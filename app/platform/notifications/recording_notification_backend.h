#pragma once
// The notifications facility for tests: records every call in order, keeps
// the pending schedule as the real facility would, refuses past times, can
// refuse the Nth schedule or the initialisation, and can make each call take
// virtual time so that overlapping callers can be observed.

#include "platform/async.h"
#include "platform/jobs.h"
#include "platform/notifications/notification_backend.h"

#include <QList>

#include <map>
#include <optional>

namespace platform {

class RecordingNotificationBackend final : public NotificationBackend {
 public:
  struct Call {
    enum Kind { initialize, show, schedule, cancelPending } kind;
    Notification notification;  // show and schedule
    QDateTime at;               // schedule
  };

  // Without a clock past times are accepted; without timers calls take no time.
  explicit RecordingNotificationBackend(const Clock* clock = nullptr,
                                        TimerFactory* timers = nullptr);

  QCoro::Task<> initialize(NotificationIdentity identity) override;
  QCoro::Task<> show(Notification notification) override;
  QCoro::Task<> schedule(Notification notification, QDateTime at) override;
  QCoro::Task<> cancelPending() override;
  void setTapHandler(std::function<void(const QString& payload)> handler) override;

  // The nth schedule call (1-based, counted over the backend's life) throws.
  void refuseSchedule(int nth) { refuseScheduleAt_ = nth; }
  // The next n initialisations throw.
  void failInitialize(int times) { initFailures_ = times; }
  // Every call takes this long (virtual time) before it acts.
  void setLatency(qint64 ms) { latencyMs_ = ms; }
  // Simulates a tap on a shown notification.
  void tap(const QString& payload) const;

  const QList<Call>& calls() const { return calls_; }
  // Scheduled and not cancelled, by id.
  const std::map<int, Call>& pending() const { return pending_; }
  std::optional<NotificationIdentity> identity() const { return identity_; }
  int scheduleCount() const { return scheduleCount_; }

 private:
  QCoro::Task<> delay();

  const Clock* clock_;
  TimerFactory* timers_;
  QList<Call> calls_;
  std::map<int, Call> pending_;
  std::optional<NotificationIdentity> identity_;
  std::function<void(const QString&)> tapHandler_;
  int refuseScheduleAt_ = 0;
  int scheduleCount_ = 0;
  int initFailures_ = 0;
  qint64 latencyMs_ = 0;
  Jobs jobs_;
};

}  // namespace platform
