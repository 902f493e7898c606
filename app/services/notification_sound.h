#pragma once
// The sounds a user can pick for task and event notifications, in the order
// the settings list them, with their labels, file names and the resource
// names the notifications facility plays.

#include <QString>

#include <optional>

namespace services {

enum class NotificationSound { system, chime, bell, drop, marimba, alarm, none };

inline constexpr NotificationSound allNotificationSounds[] = {
    NotificationSound::system, NotificationSound::chime,   NotificationSound::bell,
    NotificationSound::drop,   NotificationSound::marimba, NotificationSound::alarm,
    NotificationSound::none};

// The settings form: "system", "chime", …
QString nameOf(NotificationSound sound);
// The translated label.
QString labelOf(NotificationSound sound);
// "daybern_<name>.wav"; none for the system sound and for silence.
std::optional<QString> fileOf(NotificationSound sound);
// "daybern_<name>", the file without its extension; none where there is no file.
std::optional<QString> resourceOf(NotificationSound sound);
// The sound with exactly this name; the system sound for an absent or unknown one.
NotificationSound notificationSoundOf(const std::optional<QString>& name);

}  // namespace services
