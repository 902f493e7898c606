#pragma once
// Desktop notifications of the organiser: reminders scheduled at their
// times, chat mentions shown at once, and a sample when the user picks a
// sound. One service lives as long as the application. Every operation
// catches its own failures and writes one console line; before a successful
// init only init, requestPermission and setSounds do anything.
//
// Reschedules never interleave: one runs at a time, and a newer list that
// arrives meanwhile waits, replacing any list still waiting before it.

#include "platform/async.h"
#include "platform/jobs.h"
#include "platform/notifications/notification_backend.h"
#include "services/notification_sound.h"
#include "services/reminders.h"

#include <QByteArray>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace services {

class NotificationService {
 public:
  struct Options {
    // The operating system's zone name (an IANA id); the system's by default.
    std::function<QByteArray()> systemZoneId;
    // Puts the sound files where the facility finds them; nothing by default.
    std::function<QCoro::Task<>()> installSounds;
  };

  static const QString appName;
  static const QString appUserModelId;
  static const QString activatorId;
  static const QByteArray fallbackZoneId;  // "Europe/Moscow"

  NotificationService(std::unique_ptr<platform::NotificationBackend> backend,
                      const platform::Clock& clock, Options options = {});
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  QCoro::Task<> init();
  // Desktop notifications need no permission here.
  QCoro::Task<> requestPermission();
  void setSounds(NotificationSound eventSound, NotificationSound taskSound);
  // Replaces every pending notification by these reminders (the earliest
  // first); reminders whose time has passed are left out.
  QCoro::Task<> reschedule(std::vector<Reminder> reminders);
  // A chat mention, shown at once.
  QCoro::Task<> showNow(int id, QString title, QString body, QString payload);
  // A sample notification of the kind with the sound.
  QCoro::Task<> preview(ReminderKind kind, NotificationSound sound);
  // Passed on to the facility; the shell does not act on taps yet.
  void setTapHandler(std::function<void(const QString& payload)> handler);

  static platform::NotificationChannel detailsFor(ReminderKind kind, NotificationSound sound);
  static platform::NotificationChannel chatDetails();

  bool isReady() const { return ready_; }
  // The zone reminders are scheduled in; UTC until init has run.
  QTimeZone localZone() const { return zone_; }
  NotificationSound eventSound() const { return eventSound_; }
  NotificationSound taskSound() const { return taskSound_; }

 private:
  QCoro::Task<> initOnce();
  QCoro::Task<> drainSchedules();
  QCoro::Task<> applySchedule(std::vector<Reminder> reminders);

  std::unique_ptr<platform::NotificationBackend> backend_;
  const platform::Clock& clock_;
  Options options_;
  bool ready_ = false;
  QTimeZone zone_ = QTimeZone::utc();
  NotificationSound eventSound_ = NotificationSound::system;
  NotificationSound taskSound_ = NotificationSound::system;
  platform::SingleFlight<void> initFlight_;
  platform::SingleFlight<void> scheduleFlight_;
  std::optional<std::vector<Reminder>> waiting_;
  platform::Jobs jobs_;
};

}  // namespace services
