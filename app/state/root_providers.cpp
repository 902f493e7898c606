/*
 * Defines the container's root objects, from which the other providers take their services, clock
 * and timers. Some have a working default, the preferences store defaults to null, and the rest
 * throw when read without an override. Objects are made when a provider is built, not when these
 * globals are initialised, so a missing override shows only at the first read. The notification
 * service is the one built from other roots here, and it takes the overridden clock and timers
 * when there are any.
 */
#include "state/root_providers.h"

#include "platform/clipboard.h"
#include "platform/notifications/notification_backend.h"
#include "platform/system_clock.h"
#include "services/no_push_service.h"
#include "state/clipboard_provider.h"

namespace state {

namespace {

// The lambda keeps the bare pointer and uses it only when it throws, so the name must live as long
// as the provider; pass a string literal. The explicit return type is needed because the body
// never returns a value.
template <typename T>
platform::Provider<T> mustOverride(const char* name) {
  return platform::provider<T>(QString::fromLatin1(name), [name](platform::Ref&) -> T {
    throw NotOverriddenError(std::string(name) + " is not overridden");
  });
}

}  // namespace

// Reading this without an override succeeds and gives null, unlike the providers that throw, so
// test the pointer before use, as the chat read notifier does.
const platform::Provider<std::shared_ptr<platform::PreferencesStore>> prefsProvider =
    platform::provider<std::shared_ptr<platform::PreferencesStore>>(
        QStringLiteral("prefsProvider"),
        [](platform::Ref&) { return std::shared_ptr<platform::PreferencesStore>(); });

const platform::Provider<std::shared_ptr<services::AuthService>> authServiceProvider =
    mustOverride<std::shared_ptr<services::AuthService>>("authServiceProvider");

const platform::Provider<RepositoryFactory> repositoryFactoryProvider =
    mustOverride<RepositoryFactory>("repositoryFactoryProvider");

// Code that reads the push service gets an object even without an override, so it needs no special
// case for a run without push.
const platform::Provider<std::shared_ptr<services::PushService>> pushServiceProvider =
    platform::provider<std::shared_ptr<services::PushService>>(
        QStringLiteral("pushServiceProvider"), [](platform::Ref&) {
          return std::shared_ptr<services::PushService>(
              std::make_shared<services::NoPushService>());
        });

const platform::Provider<bool> isDemoProvider = platform::provider<bool>(
    QStringLiteral("isDemoProvider"), [](platform::Ref&) { return false; });

const platform::Provider<std::shared_ptr<platform::Clock>> clockProvider =
    platform::provider<std::shared_ptr<platform::Clock>>(
        QStringLiteral("clockProvider"), [](platform::Ref&) {
          return std::shared_ptr<platform::Clock>(std::make_shared<platform::SystemClock>());
        });

const platform::Provider<FileSaver> fileSaverProvider =
    mustOverride<FileSaver>("fileSaverProvider");

const platform::Provider<std::shared_ptr<platform::UrlOpener>> urlOpenerProvider =
    mustOverride<std::shared_ptr<platform::UrlOpener>>("urlOpenerProvider");

// Declared in clipboard_provider.h, not in this file's own header, so users of the clipboard
// include that one.
const platform::Provider<std::shared_ptr<platform::Clipboard>> clipboardProvider =
    platform::provider<std::shared_ptr<platform::Clipboard>>(
        QStringLiteral("clipboardProvider"), [](platform::Ref&) {
          return std::shared_ptr<platform::Clipboard>(
              std::make_shared<platform::SystemClipboard>());
        });

const platform::Provider<std::shared_ptr<platform::FileDialogs>> fileDialogsProvider =
    mustOverride<std::shared_ptr<platform::FileDialogs>>("fileDialogsProvider");

const platform::Provider<std::shared_ptr<platform::TimerFactory>> timerFactoryProvider =
    platform::provider<std::shared_ptr<platform::TimerFactory>>(
        QStringLiteral("timerFactoryProvider"), [](platform::Ref&) {
          return std::shared_ptr<platform::TimerFactory>(
              std::make_shared<platform::QtTimerFactory>());
        });

const platform::Provider<std::shared_ptr<services::NotificationService>>
    notificationServiceProvider =
        platform::provider<std::shared_ptr<services::NotificationService>>(
            QStringLiteral("notificationServiceProvider"), [](platform::Ref& ref) {
              // Read, not watched: a change of the clock or the timers does not replace the
              // running service.
              auto clock = ref.read(clockProvider);
              auto timers = ref.read(timerFactoryProvider);
              // The service is created with new because make_shared cannot take a custom deleter.
              // That deleter's captures are released only after it has run, so the service is
              // destroyed while the clock and timers it refers to still exist.
              auto* service = new services::NotificationService(
                  platform::makeSystemNotificationBackend(*clock, *timers), *clock);
              // The service and its backend keep references to the clock and the
              // timers: they live exactly as long as the service.
              return std::shared_ptr<services::NotificationService>(
                  service, [clock, timers](services::NotificationService* s) { delete s; });
            });

}  // namespace state
