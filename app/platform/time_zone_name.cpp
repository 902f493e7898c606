/*
 * Gives the system's zone identifier, asked anew on each call, with UTC as the fallback.
 */
#include "platform/time_zone_name.h"

#include <QTimeZone>

namespace platform {

QString SystemTimeZoneName::ianaName() const {
  const QByteArray id = QTimeZone::systemTimeZoneId();
  if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id)) return QStringLiteral("UTC");
  return QString::fromUtf8(id);
}

}  // namespace platform
