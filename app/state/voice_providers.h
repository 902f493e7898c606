#pragma once
// The voice input's shared pieces: the platform's speech backend (the
// unavailable one unless the entry or a test overrides it), the one speech
// input of the container, the build's voice switch, and the device's time
// zone name that goes with a spoken command.

#include "platform/providers.h"
#include "platform/speech_backend.h"
#include "platform/time_zone_name.h"
#include "services/speech_input.h"

#include <memory>

namespace state {

// UnavailableSpeechBackend unless overridden (tests give a FakeSpeechBackend).
extern const platform::Provider<std::shared_ptr<platform::SpeechBackend>> speechBackendProvider;
// One BackendSpeechInput for the container's life, on timerFactoryProvider's timers.
extern const platform::Provider<std::shared_ptr<services::SpeechInput>> speechInputProvider;
// Whether voice controls are shown: the build's DAYBERN_VOICE switch (tests
// turn it on with a root override).
extern const platform::Provider<bool> voiceButtonProvider;
// The system's zone name unless overridden.
extern const platform::Provider<std::shared_ptr<platform::TimeZoneName>> deviceTimeZoneProvider;

}  // namespace state
