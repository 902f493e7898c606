#include "platform/zone_source.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

namespace platform {

namespace {

#ifndef Q_OS_WIN
const QString kTimedateService = QStringLiteral("org.freedesktop.timedate1");
const QString kTimedatePath = QStringLiteral("/org/freedesktop/timedate1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kChanged = QStringLiteral("PropertiesChanged");
#endif

}  // namespace

QTimeZone SystemZoneSource::systemZone() {
  QTimeZone zone = QTimeZone::systemTimeZone();
  return zone.isValid() ? zone : QTimeZone::utc();
}

SystemZoneSource::SystemZoneSource(Stream<LifecycleEvent> lifecycle) : zone_(systemZone()) {
  lifecycle_ = lifecycle.listen([this](LifecycleEvent event) {
    if (event == LifecycleEvent::resumed) recheck();
  });
#ifndef Q_OS_WIN
  // Without a system bus (a container, a test) the zone is still read again
  // on resume.
  QDBusConnection bus = QDBusConnection::systemBus();
  if (bus.isConnected()) {
    onBus_ = bus.connect(kTimedateService, kTimedatePath, kProperties, kChanged, this,
                         SLOT(timedatePropertiesChanged(QString, QVariantMap, QStringList)));
  }
#endif
}

SystemZoneSource::~SystemZoneSource() {
#ifndef Q_OS_WIN
  if (onBus_) {
    QDBusConnection::systemBus().disconnect(
        kTimedateService, kTimedatePath, kProperties, kChanged, this,
        SLOT(timedatePropertiesChanged(QString, QVariantMap, QStringList)));
  }
#endif
}

void SystemZoneSource::timedatePropertiesChanged(const QString& interfaceName,
                                                 const QVariantMap& changed,
                                                 const QStringList& invalidated) {
  if (interfaceName != QLatin1String("org.freedesktop.timedate1")) return;
  const QString key = QStringLiteral("Timezone");
  // The service has already moved /etc/localtime when it says so; the zone
  // is read from there (a TZ variable, when set, still wins, as it does for
  // the C library).
  if (changed.contains(key) || invalidated.contains(key)) recheck();
}

void SystemZoneSource::recheck() {
  const QTimeZone now = systemZone();
  if (now == zone_) return;
  zone_ = now;
  changes_.add(zone_);
}

}  // namespace platform
