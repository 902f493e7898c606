#pragma once
// The signed-in user's link with the voice assistant, fetched from the
// server; loading and failure are ordinary states. The assistant options are
// settings readers (aliceListLimitProvider, aliceEventMinutesProvider).

#include "models/voice.h"
#include "platform/providers.h"

namespace state {

extern const platform::FutureProvider<models::AliceStatus> aliceStatusProvider;

}  // namespace state
