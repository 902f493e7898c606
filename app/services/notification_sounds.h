#pragma once
// Installing the notification sound files where the system's notification
// facility finds them. On this platform the notifications play the files
// from the program's own resources, so there is nothing to install.

#include <qcoro/qcorotask.h>

namespace services {

// Completes at once.
QCoro::Task<void> installNotificationSounds();

}  // namespace services
