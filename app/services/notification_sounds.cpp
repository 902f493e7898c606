/*
 * The co_return alone makes this a coroutine, handing callers a finished task.
 */
#include "services/notification_sounds.h"

namespace services {

QCoro::Task<void> installNotificationSounds() { co_return; }

}  // namespace services
