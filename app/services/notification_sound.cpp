/*
 * Converts a notification sound between its enum value and the texts used for it. The settings
 * name is the base form: resourceOf puts a prefix before it, fileOf adds the extension to that,
 * and notificationSoundOf searches the sound list for a match. Changing a name string therefore
 * changes the setting and the file name together.
 */
#include "services/notification_sound.h"

#include "l10n/l10n.h"

namespace services {

QString nameOf(NotificationSound sound) {
  switch (sound) {
    case NotificationSound::system:
      return QStringLiteral("system");
    case NotificationSound::chime:
      return QStringLiteral("chime");
    case NotificationSound::bell:
      return QStringLiteral("bell");
    case NotificationSound::drop:
      return QStringLiteral("drop");
    case NotificationSound::marimba:
      return QStringLiteral("marimba");
    case NotificationSound::alarm:
      return QStringLiteral("alarm");
    case NotificationSound::none:
      return QStringLiteral("none");
  }
  return QStringLiteral("system");
}

QString labelOf(NotificationSound sound) {
  switch (sound) {
    case NotificationSound::system:
      return l10n::tr("Системный");
    case NotificationSound::chime:
      return l10n::tr("Колокольчик");
    case NotificationSound::bell:
      return l10n::tr("Звонок");
    case NotificationSound::drop:
      return l10n::tr("Капля");
    case NotificationSound::marimba:
      return l10n::tr("Маримба");
    case NotificationSound::alarm:
      return l10n::tr("Будильник");
    case NotificationSound::none:
      return l10n::tr("Без звука");
  }
  return l10n::tr("Системный");
}

std::optional<QString> resourceOf(NotificationSound sound) {
  // Checked before nameOf, which would otherwise yield "daybern_system". An empty result doesn't
  // tell the two apart: telling silence from the default takes the enum value.
  if (sound == NotificationSound::system || sound == NotificationSound::none) return std::nullopt;
  return QStringLiteral("daybern_") + nameOf(sound);
}

std::optional<QString> fileOf(NotificationSound sound) {
  const auto resource = resourceOf(sound);
  if (!resource) return std::nullopt;
  return *resource + QStringLiteral(".wav");
}

NotificationSound notificationSoundOf(const std::optional<QString>& name) {
  if (!name) return NotificationSound::system;
  for (const NotificationSound sound : allNotificationSounds) {
    // Case counts: "chime" matches, "Chime" ends as the system sound.
    if (nameOf(sound) == *name) return sound;
  }
  return NotificationSound::system;
}

}  // namespace services
