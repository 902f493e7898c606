#pragma once
// The system's time zone and its changes while the program runs: the user
// picks another zone, or the machine wakes up somewhere else. The local zone
// of the organiser (core::LocalZone) follows one of these.

#include "platform/app_lifecycle.h"
#include "platform/stream.h"

#include <QObject>
#include <QTimeZone>

namespace platform {

class ZoneSource {
 public:
  virtual ~ZoneSource() = default;
  // The zone in force now.
  virtual QTimeZone zone() const = 0;
  // Every change of the zone, after it happened; never the same zone twice
  // in a row.
  virtual Stream<QTimeZone> changes() const = 0;
};

// The zone the system names (the TZ variable when it is set, as the C
// library reads it, else the system setting), or UTC when it names no zone
// Qt knows. It looks again when the time-date service of the system bus says
// its zone changed (Linux) and whenever the app comes back to the front
// (after a suspend the machine may be elsewhere).
class SystemZoneSource final : public QObject, public ZoneSource {
  Q_OBJECT
 public:
  explicit SystemZoneSource(Stream<LifecycleEvent> lifecycle = {});
  ~SystemZoneSource() override;

  QTimeZone zone() const override { return zone_; }
  Stream<QTimeZone> changes() const override { return changes_.stream(); }

  // Reads the system's zone again and reports it when it differs.
  void recheck();

  static QTimeZone systemZone();

 private Q_SLOTS:
  void timedatePropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                 const QStringList& invalidated);

 private:
  QTimeZone zone_;
  EventStreamController<QTimeZone> changes_;
  Subscription lifecycle_;
  bool onBus_ = false;
};

// The test double: set() changes the zone and reports it.
class FakeZoneSource final : public ZoneSource {
 public:
  explicit FakeZoneSource(QTimeZone zone) : zone_(std::move(zone)) {}
  QTimeZone zone() const override { return zone_; }
  Stream<QTimeZone> changes() const override { return changes_.stream(); }
  void set(const QTimeZone& zone) {
    if (zone == zone_) return;
    zone_ = zone;
    changes_.add(zone_);
  }

 private:
  QTimeZone zone_;
  EventStreamController<QTimeZone> changes_;
};

}  // namespace platform
