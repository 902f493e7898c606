#pragma once
// How the program starts. main() calls runMain(); tests and the start-up
// benchmark call start() with facilities of their own and the mode as an
// argument, so the server and the demo branch both run in one build.
//
// start() builds, in order: the provider container's overrides (the
// preferences store, the sign-in and push services, the repository factory,
// the demo switch, the clock, timers, URL opener, file dialogs and file
// saver), then the root view. In server mode the one REST client restores the
// stored login before the root view exists, so a user who signed in before
// sees the home shell at once, offline too.

#include "data/local_store.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/deep_links.h"
#include "platform/file_dialogs.h"
#include "platform/preferences_store.h"
#include "platform/providers.h"
#include "platform/secret_store.h"
#include "platform/url_opener.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class SystemColorScheme;
}

namespace data {
class ApiClient;
class AppRepository;
}  // namespace data

namespace services {
class AuthService;
class PushService;
}  // namespace services

class QWidget;

namespace shell {

class DaybernApp;

enum class Mode { server, demo };

// The mode this program was built for (the DAYBERN_DEMO switch).
Mode buildMode();

// The profile of a build against a service on this machine (the `local`
// preset's, whose API address is plain http, which only a loopback one may
// be): `requested` when it is a name of letters, digits, "-" and "_", else
// "1". Empty for any other build. Each profile has its own folder, stored
// login and running program, so two programs can share one account side by
// side, and none touches the real program's.
QString localProfileOf(const QString& apiUrl, const QString& requested);
// This build's, with the name in DAYBERN_PROFILE.
QString localProfile();

// The per-user application-support folder of a mode. The demo keeps a folder
// of its own: its settings (and their unsent keys) never reach the file the
// real program reads, and so never the real account. So does each local
// profile (<app data>/local/<profile>).
QString appSupportDir(Mode mode);
// The preferences file in that folder.
QString preferencesPath(Mode mode);

// What the program takes from the machine.
struct Facilities {
  // Null: the store could not be opened; every user of it copes.
  std::shared_ptr<platform::PreferencesStore> prefs;
  std::shared_ptr<platform::Clock> clock;
  std::shared_ptr<platform::TimerFactory> timers;
  std::shared_ptr<platform::UrlOpener> urlOpener;
  std::shared_ptr<platform::FileDialogs> fileDialogs;
  // The desktop's light or dark preference; null: none.
  std::shared_ptr<platform::SystemColorScheme> colorScheme;
  // Server mode only: the stored login, sign-in return links, the REST
  // address, the application's lifecycle and the users' offline files.
  std::shared_ptr<platform::SecretStore> secrets;
  std::shared_ptr<platform::DeepLinkSource> deepLinks;
  std::shared_ptr<platform::AppLifecycle> lifecycle;
  QString apiUrl;
  bool allowLoopbackHttp = false;  // tests on a loopback service
  // Makes the store of one user's snapshot and outbox.
  std::function<std::unique_ptr<data::LocalStore>()> localStore;
  // Further root overrides, after the ones start() makes (tests: a
  // notification service on a recording backend).
  std::vector<platform::Override> overrides;
};

// The real facilities of this desktop for a mode.
Facilities desktopFacilities(Mode mode);

// The running program: its services, container and root view. Destroyed in
// the reverse order of their making (the view first, the client last).
class Program {
 public:
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Mode mode() const { return mode_; }
  platform::ProviderContainer& container() { return *container_; }
  DaybernApp& root() { return *root_; }
  // Server mode: the one REST client; null in demo mode.
  data::ApiClient* client() const { return client_.get(); }
  const Facilities& facilities() const { return facilities_; }

 private:
  friend std::unique_ptr<Program> start(Mode mode, Facilities facilities);
  Program(Mode mode, Facilities facilities);

  Mode mode_;
  Facilities facilities_;
  std::unique_ptr<data::ApiClient> client_;
  std::shared_ptr<services::AuthService> auth_;
  std::shared_ptr<services::PushService> push_;
  std::shared_ptr<data::AppRepository> demoRepository_;
  std::unique_ptr<platform::ProviderContainer> container_;
  std::unique_ptr<DaybernApp> root_;
};

// Builds the program; the root view is made but not shown.
std::unique_ptr<Program> start(Mode mode, Facilities facilities);

// What a later start asks of the running program's window: out of the
// minimised state (a maximised or full-screen window keeps that), shown,
// raised and active.
void bringToFront(QWidget& window);

// The whole program: the application object with its names, icon, high-DPI
// policy, Russian default locale and Qt's own translations, then start() with
// the desktop's facilities, the window shown, and the event loop. The
// arguments are Qt's; the program reads none of its own.
int runMain(int argc, char** argv);

}  // namespace shell
