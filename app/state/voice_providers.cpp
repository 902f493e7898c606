/*
 * Supplies the default objects behind voice input and the switch that shows its controls. The
 * speech input is put together from the backend and the timer factory, so an override of either
 * has to be in place before the input is first built. The backend and the time zone name depend on
 * no other provider.
 */
#include "state/voice_providers.h"

#include "core/app_config.h"
#include "state/root_providers.h"

namespace state {

const platform::Provider<std::shared_ptr<platform::SpeechBackend>> speechBackendProvider =
    platform::provider<std::shared_ptr<platform::SpeechBackend>>(
        QStringLiteral("speechBackendProvider"), [](platform::Ref&) {
          return std::shared_ptr<platform::SpeechBackend>(
              std::make_shared<platform::UnavailableSpeechBackend>());
        });

const platform::Provider<std::shared_ptr<services::SpeechInput>> speechInputProvider =
    platform::provider<std::shared_ptr<services::SpeechInput>>(
        QStringLiteral("speechInputProvider"), [](platform::Ref& ref) {
          // Read, not watched: the recogniser is one for the container's life.
          return std::shared_ptr<services::SpeechInput>(
              std::make_shared<services::BackendSpeechInput>(ref.read(speechBackendProvider),
                                                             ref.read(timerFactoryProvider)));
        });

const platform::Provider<bool> voiceButtonProvider =
    platform::provider<bool>(QStringLiteral("voiceButtonProvider"), [](platform::Ref& ref) {
      // The result is dropped: watching ties the button to the speech input, while the answer
      // comes from the build's switch alone.
      ref.watch(speechInputProvider);
      return core::AppConfig::voice();
    });

const platform::Provider<std::shared_ptr<platform::TimeZoneName>> deviceTimeZoneProvider =
    platform::provider<std::shared_ptr<platform::TimeZoneName>>(
        QStringLiteral("deviceTimeZoneProvider"), [](platform::Ref&) {
          return std::shared_ptr<platform::TimeZoneName>(
              std::make_shared<platform::SystemTimeZoneName>());
        });

}  // namespace state
