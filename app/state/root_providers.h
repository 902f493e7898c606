#pragma once
// The objects the entry supplies to the provider container as root
// overrides: the preferences store, the sign-in and push services, the
// repository factory, the demo switch, the clock, the file saver, the URL
// opener and the file dialogs. Each has a default that fits a test or a run
// without that facility, or fails when read without an override.

#include "data/app_repository.h"
#include "platform/clock.h"
#include "platform/file_dialogs.h"
#include "platform/preferences_store.h"
#include "platform/providers.h"
#include "platform/url_opener.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "services/push_service.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace state {

// Thrown when a provider without a usable default is read but the entry did
// not override it (a wiring fault, never a user's).
class NotOverriddenError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Makes the repository of one user; each call gives a new repository that
// the caller owns until it disposes it (the demo factory hands out its one
// instance every time).
using RepositoryFactory = std::function<std::shared_ptr<data::AppRepository>(const QString&)>;

// Saves an exported file through the save dialog: suggested name, bytes,
// media type; true when the user chose a place.
using FileSaver = std::function<QCoro::Task<bool>(QString, QByteArray, QString)>;

// The device's preferences store; null when it could not be opened.
extern const platform::Provider<std::shared_ptr<platform::PreferencesStore>> prefsProvider;
// Fails with NotOverriddenError unless overridden.
extern const platform::Provider<std::shared_ptr<services::AuthService>> authServiceProvider;
// Fails with NotOverriddenError unless overridden.
extern const platform::Provider<RepositoryFactory> repositoryFactoryProvider;
// NoPushService unless overridden.
extern const platform::Provider<std::shared_ptr<services::PushService>> pushServiceProvider;
extern const platform::Provider<bool> isDemoProvider;
// The system clock unless overridden (tests give a virtual one).
extern const platform::Provider<std::shared_ptr<platform::Clock>> clockProvider;
// Fails with NotOverriddenError unless overridden.
extern const platform::Provider<FileSaver> fileSaverProvider;
// Opens links in the browser or mail program; fails with NotOverriddenError
// unless overridden (tests give a recording one).
extern const platform::Provider<std::shared_ptr<platform::UrlOpener>> urlOpenerProvider;
// The open-file and save-file dialogs; fails with NotOverriddenError unless
// overridden (tests give scripted ones).
extern const platform::Provider<std::shared_ptr<platform::FileDialogs>> fileDialogsProvider;
// Real timers unless overridden (tests give virtual ones).
extern const platform::Provider<std::shared_ptr<platform::TimerFactory>> timerFactoryProvider;
// The one notification service of the container's life, on the desktop's
// notification service; tests override it with one on a recording backend.
extern const platform::Provider<std::shared_ptr<services::NotificationService>>
    notificationServiceProvider;

}  // namespace state
