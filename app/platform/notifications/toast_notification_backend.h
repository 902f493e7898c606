#pragma once
// Windows toasts (built only for Windows). Toasts are shown through the
// system's toast notifier under the application user model id; scheduling
// uses in-process timers as on Linux. The system's channel details are not
// used there: toasts appear in the notifier's default form and sound. Taps
// are not reported (the application does not act on them).

#include "platform/notifications/timed_notification_backend.h"

#include <memory>

namespace platform {

class ToastNotificationBackend final : public TimedNotificationBackend {
 public:
  ToastNotificationBackend(const Clock& clock, TimerFactory& timers);
  ~ToastNotificationBackend() override;

  QCoro::Task<> initialize(NotificationIdentity identity) override;
  QCoro::Task<> show(Notification notification) override;
  void setTapHandler(std::function<void(const QString& payload)> handler) override;

  struct Api;

 private:
  std::unique_ptr<Api> api_;
  QString appUserModelId_;
};

}  // namespace platform
