#pragma once
// The desktop's notifications facility as the notification service sees it:
// show one notification now, schedule one at a zoned time, cancel every
// pending one, and hear taps. Each backend escapes title and body for its own
// format (markup, XML), so callers always pass plain text. Refusals and
// failures are thrown as NotificationError; completions arrive on a later turn.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

class Clock;
class TimerFactory;

// Who the notifications come from (the application user model id and the
// activator id only matter to Windows).
struct NotificationIdentity {
  QString appName;
  QString appUserModelId;
  QString activatorId;
};

// Where a notification is grouped and how it sounds, for facilities that
// know channels; others use what they can (the sound) and ignore the rest.
struct NotificationChannel {
  QString id;
  QString name;
  QString description;
  std::optional<QString> sound;  // a sound resource name without extension
  bool silent = false;

  bool operator==(const NotificationChannel&) const = default;
};

struct Notification {
  int id = 0;  // a new notification with the id of an earlier one replaces it
  QString title;
  QString body;
  QString payload;  // handed back when the user taps the notification
  NotificationChannel channel;

  bool operator==(const Notification&) const = default;
};

class NotificationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  explicit NotificationError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class NotificationBackend {
 public:
  virtual ~NotificationBackend() = default;

  // Connects to the facility; throws when it is unavailable. May be called
  // again after a failure.
  virtual QCoro::Task<> initialize(NotificationIdentity identity) = 0;
  virtual QCoro::Task<> show(Notification notification) = 0;
  // Shows the notification at the instant `at` (a time in the user's zone);
  // throws when the time is not in the future.
  virtual QCoro::Task<> schedule(Notification notification, QDateTime at) = 0;
  // Drops every scheduled notification that has not been shown yet.
  virtual QCoro::Task<> cancelPending() = 0;
  // Called with the payload when the user taps a notification.
  virtual void setTapHandler(std::function<void(const QString& payload)> handler) = 0;
};

// The facility of the platform the program runs on: the freedesktop
// notification service over D-Bus, or toasts on Windows.
std::unique_ptr<NotificationBackend> makeSystemNotificationBackend(const Clock& clock,
                                                                   TimerFactory& timers);

}  // namespace platform
