#pragma once
// The push service without a server (demo mode and the default): it keeps no
// state and sends nothing.

#include "services/push_service.h"

namespace services {

class NoPushService final : public PushService {};

}  // namespace services
