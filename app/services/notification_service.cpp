/*
 * Hands reminders, chat mentions and sound samples to a platform backend, which does the actual
 * showing. Nothing is shown or scheduled until init has connected the backend and set ready_; work
 * asked for earlier is dropped, not queued. A reschedule puts its list in waiting_, and a shared
 * drain takes it out and applies it: cancel what is pending, then schedule the reminders one by
 * one in the zone init chose. Backend failures in these operations end as a logged warning, so
 * callers learn of a failed init only through isReady.
 */
#include "services/notification_service.h"

#include "l10n/l10n.h"
#include "platform/clock.h"

#include <QtDebug>

namespace services {

namespace {

// The exception's bytes are read as UTF-8 before translation; noquote keeps Qt from printing the
// text in quotes with escapes.
void logFailure(const QString& prefix, const std::exception& error) {
  qWarning().noquote() << prefix + l10n::russian(QString::fromUtf8(error.what()));
}

}  // namespace

const QString NotificationService::appName = QStringLiteral("Daybern");
const QString NotificationService::appUserModelId = QStringLiteral("Ru.Daybern.Organizer");
const QString NotificationService::activatorId =
    QStringLiteral("5b3b3c3e-7a2f-4e57-9d0e-3c1f6a8b2d41");
const QByteArray NotificationService::fallbackZoneId = QByteArrayLiteral("Europe/Moscow");

NotificationService::NotificationService(std::unique_ptr<platform::NotificationBackend> backend,
                                         const platform::Clock& clock, Options options)
    : backend_(std::move(backend)), clock_(clock), options_(std::move(options)) {
  // initOnce calls systemZoneId without testing it, so it must hold a function from here on;
  // installSounds may stay empty because it is tested before its call.
  if (!options_.systemZoneId) options_.systemZoneId = [] { return QTimeZone::systemTimeZoneId(); };
}

// Ends the jobs while the members that their bodies reach through this still exist.
NotificationService::~NotificationService() { jobs_.end(); }

QCoro::Task<> NotificationService::init() {
  // Only success is remembered: after a failed attempt ready_ is still false, and the next call
  // tries again.
  if (ready_) co_return;
  // Calls that overlap share one attempt.
  // GCC 12 mishandles temporaries inside co_await expressions (double
  // destruction): calls are made in plain statements and their tasks awaited.
  QCoro::Task<> attempt = initFlight_.run([this] { return initOnce(); });
  co_await std::move(attempt);
}

QCoro::Task<> NotificationService::initOnce() {
  return jobs_.call("notifications.init", [this]() -> platform::Work<void> {
    try {
      QByteArray id = options_.systemZoneId();
      // An empty id, or one missing from Qt's zone data, would give an invalid QTimeZone, and
      // reminder times could not be converted with it.
      if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) id = fallbackZoneId;
      zone_ = QTimeZone(id);
      QCoro::Task<> connecting = backend_->initialize({appName, appUserModelId, activatorId});
      co_await std::move(connecting);
      // Set before the sounds are installed, so a failure there is logged but leaves the service
      // usable.
      ready_ = true;
      if (options_.installSounds) {
        QCoro::Task<> installing = options_.installSounds();
        co_await std::move(installing);
      }
    } catch (const std::exception& error) {
      logFailure(QStringLiteral(u"Уведомления недоступны: "), error);
    }
  });
}

QCoro::Task<> NotificationService::requestPermission() { co_return; }

// Only stores the choice. Reminders already handed over keep their sound until a reschedule
// replaces them.
void NotificationService::setSounds(NotificationSound eventSound, NotificationSound taskSound) {
  eventSound_ = eventSound;
  taskSound_ = taskSound;
}

QCoro::Task<> NotificationService::reschedule(std::vector<Reminder> reminders) {
  return jobs_.call("notifications.reschedule",
                    [this, reminders = std::move(reminders)]() mutable -> platform::Work<void> {
                      // A list that arrives before init has succeeded is not kept, so the caller
                      // has to reschedule afterwards.
                      if (!ready_) co_return;
                      // A list still waiting is out of date now; only the newest one runs next.
                      waiting_ = std::move(reminders);
                      // The drain takes waiting lists until none is left; a caller that arrives
                      // as a drain ends starts the next one.
                      while (waiting_) {
                        QCoro::Task<> drain =
                            scheduleFlight_.run([this] { return drainSchedules(); });
                        co_await std::move(drain);
                      }
                    });
}

QCoro::Task<> NotificationService::drainSchedules() {
  return jobs_.call("notifications.drain", [this]() -> platform::Work<void> {
    while (waiting_) {
      std::vector<Reminder> next = std::move(*waiting_);
      // Moving the list out leaves the optional engaged, so without the reset the loop would never
      // end. It happens before the await, so that a list arriving during applySchedule is seen as
      // new and not wiped.
      waiting_.reset();
      QCoro::Task<> applying = applySchedule(std::move(next));
      co_await std::move(applying);
    }
  });
}

QCoro::Task<> NotificationService::applySchedule(std::vector<Reminder> reminders) {
  return jobs_.call(
      "notifications.schedule", [this, reminders = std::move(reminders)]() -> platform::Work<void> {
        try {
          // Cancelling comes first, so reminders absent from the new list disappear. If it throws,
          // none of the new ones are scheduled.
          QCoro::Task<> cancelling = backend_->cancelPending();
          co_await std::move(cancelling);
          for (const Reminder& r : reminders) {
            // A reminder can become past while the list waited or while earlier
            // ones were handed over; the facility would refuse it and stop the
            // rest, so it is left out instead.
            if (r.at <= clock_.now()) continue;
            // Read as each reminder is handed over, so a setSounds call made while the list waited
            // already counts.
            const NotificationSound sound = r.kind == ReminderKind::task ? taskSound_ : eventSound_;
            try {
              QCoro::Task<> scheduling =
                  backend_->schedule({r.id, r.title, r.body, r.payload, detailsFor(r.kind, sound)},
                                     r.at.toTimeZone(zone_));
              co_await std::move(scheduling);
            } catch (const std::exception&) {
              // A slow facility may see the time pass while it takes the
              // reminder: that refusal is no reason to leave the rest unscheduled.
              if (r.at <= clock_.now()) continue;
              // A refusal of a reminder still in the future goes to the outer catch and ends the
              // loop.
              throw;
            }
          }
        } catch (const std::exception& error) {
          // Later reminders stay unscheduled until the next reschedule.
          logFailure(QStringLiteral(u"Не удалось запланировать уведомления: "), error);
        }
      });
}

QCoro::Task<> NotificationService::showNow(int id, QString title, QString body, QString payload) {
  // A mention that comes before init has succeeded is dropped, not shown later.
  if (!ready_) co_return;
  try {
    QCoro::Task<> showing =
        backend_->show({id, std::move(title), std::move(body), std::move(payload), chatDetails()});
    co_await std::move(showing);
  } catch (const std::exception& error) {
    logFailure(QStringLiteral(u"Не удалось показать уведомление: "), error);
  }
}

QCoro::Task<> NotificationService::preview(ReminderKind kind, NotificationSound sound) {
  if (!ready_) co_return;
  try {
    const QString title =
        kind == ReminderKind::task ? l10n::tr("Напоминание о задаче") : l10n::tr("Событие");
    const QString body =
        l10n::tr("Так звучит «{sound}»", {{QStringLiteral("sound"), labelOf(sound)}});
    // Samples share the fixed id 1 and carry an empty payload. The sound comes from the argument,
    // so a choice can be heard before setSounds stores it.
    QCoro::Task<> showing = backend_->show({1, title, body, QString(), detailsFor(kind, sound)});
    co_await std::move(showing);
  } catch (const std::exception& error) {
    logFailure(QStringLiteral(u"Не удалось показать пример уведомления: "), error);
  }
}

void NotificationService::setTapHandler(std::function<void(const QString& payload)> handler) {
  backend_->setTapHandler(std::move(handler));
}

platform::NotificationChannel NotificationService::detailsFor(ReminderKind kind,
                                                              NotificationSound sound) {
  const QString label = labelOf(sound);
  const bool task = kind == ReminderKind::task;
  platform::NotificationChannel c;
  // The id is built from both kind and sound, so a changed sound leads to a different channel
  // instead of altering the existing one.
  c.id = QStringLiteral("reminders_") + nameOf(kind) + u'_' + nameOf(sound);
  c.name = task ? l10n::tr("Напоминания о задачах: {sound}",
                           {{QStringLiteral("sound"), label.toLower()}})
                : l10n::tr("Напоминания о событиях: {sound}",
                           {{QStringLiteral("sound"), label.toLower()}});
  c.description = task ? l10n::tr("Напоминания о задачах со звуком «{sound}»",
                                  {{QStringLiteral("sound"), label}})
                       : l10n::tr("Напоминания о событиях со звуком «{sound}»",
                                  {{QStringLiteral("sound"), label}});
  c.sound = resourceOf(sound);
  // Only the choice of no sound makes the channel silent.
  c.silent = sound == NotificationSound::none;
  return c;
}

// Takes no sound: the channel keeps its default sound settings, whatever setSounds was given.
platform::NotificationChannel NotificationService::chatDetails() {
  platform::NotificationChannel c;
  c.id = QStringLiteral("chat");
  c.name = l10n::tr("Чаты проектов");
  c.description = l10n::tr("Упоминания в чатах проектов");
  return c;
}

}  // namespace services
