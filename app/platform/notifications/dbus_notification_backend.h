#pragma once
// Notifications through the desktop's notification service (the freedesktop
// org.freedesktop.Notifications interface on the session bus). Scheduling
// uses in-process timers, so a notification due while the program is closed
// is shown by the next schedule, not by the desktop. Bodies are sent as
// escaped markup when the service reads markup; titles are plain text there.
// Taps arrive as the service's "default" action.

#include "platform/notifications/timed_notification_backend.h"

#include <memory>

namespace platform {

class DBusNotificationBackend final : public TimedNotificationBackend {
 public:
  DBusNotificationBackend(const Clock& clock, TimerFactory& timers);
  ~DBusNotificationBackend() override;

  QCoro::Task<> initialize(NotificationIdentity identity) override;
  QCoro::Task<> show(Notification notification) override;
  void setTapHandler(std::function<void(const QString& payload)> handler) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform
