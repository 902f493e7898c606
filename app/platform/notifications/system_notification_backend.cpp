/*
 * Picks the notification backend at compile time: toasts on Windows, D-Bus elsewhere. The D-Bus
 * one keeps a reference to `clock`, so the clock must outlive the returned object.
 */
#include "platform/notifications/notification_backend.h"

#ifdef _WIN32
#include "platform/notifications/toast_notification_backend.h"
#else
#include "platform/notifications/dbus_notification_backend.h"
#endif

namespace platform {

std::unique_ptr<NotificationBackend> makeSystemNotificationBackend(const Clock& clock,
                                                                   TimerFactory& timers) {
#ifdef _WIN32
  return std::make_unique<ToastNotificationBackend>(clock, timers);
#else
  return std::make_unique<DBusNotificationBackend>(clock, timers);
#endif
}

}  // namespace platform
