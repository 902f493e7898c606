#include "shell/startup.h"

#include "core/app_config.h"
#include "core/local_zone.h"
#include "data/api_client.h"
#include "data/api_repository.h"
#include "data/memory_repository.h"
#include "platform/atomic_file.h"
#include "platform/heap_pages.h"
#include "platform/json_preferences_store.h"
#include "platform/keychain_secret_store.h"
#include "platform/local_deep_links.h"
#include "platform/system_clock.h"
#include "platform/system_color_scheme.h"
#include "platform/zone_source.h"
#include "platform_ui/qt_file_dialogs.h"
#include "services/api_auth_service.h"
#include "services/api_push_service.h"
#include "services/demo_auth_service.h"
#include "services/file_saver.h"
#include "shell/daybern_app.h"
#include "shell/qt_translations.h"
#include "state/image_fetcher_provider.h"
#include "state/root_providers.h"
#include "widgets/app_logo.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>

namespace shell {

Mode buildMode() { return core::AppConfig::demo() ? Mode::demo : Mode::server; }

QString localProfileOf(const QString& apiUrl, const QString& requested) {
  if (QUrl(apiUrl).scheme() != QLatin1String("http")) return {};
  static const QRegularExpression name(QStringLiteral("\\A[A-Za-z0-9_-]{1,32}\\z"));
  return name.match(requested).hasMatch() ? requested : QStringLiteral("1");
}

QString localProfile() {
  return localProfileOf(core::AppConfig::apiUrl(), qEnvironmentVariable("DAYBERN_PROFILE"));
}

QString appSupportDir(Mode mode) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (mode == Mode::demo) return base + QStringLiteral("/demo");
  const QString profile = localProfile();
  return profile.isEmpty() ? base : base + QStringLiteral("/local/") + profile;
}

QString preferencesPath(Mode mode) {
  return appSupportDir(mode) + QStringLiteral("/preferences.json");
}

namespace {

std::shared_ptr<platform::PreferencesStore> openPreferences(
    const QString& path, std::shared_ptr<platform::TimerFactory> timers) {
  try {
    return std::shared_ptr<platform::PreferencesStore>(
        platform::JsonPreferencesStore::open(path, std::move(timers)));
  } catch (...) {
    return nullptr;  // the program runs without a store
  }
}

QIcon windowIcon() {
  QSvgRenderer renderer(widgets::AppLogo::svg());
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

Facilities desktopFacilities(Mode mode) {
  // The snapshot, the outbox and the preferences are the user's alone, also
  // those an earlier version left under a looser umask.
  platform::makePrivateFolder(appSupportDir(mode));
  platform::tightenPrivateFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  Facilities f;
  f.clock = std::make_shared<platform::SystemClock>();
  f.timers = std::make_shared<platform::QtTimerFactory>();
  f.prefs = openPreferences(preferencesPath(mode), f.timers);
  f.urlOpener = std::make_shared<platform::DesktopUrlOpener>();
  f.fileDialogs = std::make_shared<platform::QtFileDialogs>();
  f.colorScheme = platform::desktopColorScheme();
  if (mode == Mode::server) {
    const QString profile = localProfile();
    f.secrets = profile.isEmpty() ? std::make_shared<platform::KeychainSecretStore>()
                                  : std::make_shared<platform::KeychainSecretStore>(
                                        QStringLiteral("daybern-local-") + profile);
    // runMain() puts the one running program's source here; without it the
    // Yandex sign-in completes with the code the page shows.
    f.deepLinks = std::make_shared<platform::FakeDeepLinkSource>();
    f.lifecycle = std::make_shared<platform::QtAppLifecycle>();
    f.apiUrl = core::AppConfig::apiUrl();
    // The service on this machine hands out its own loopback addresses
    // (upload targets, the sign-in page), as plain http as its API.
    f.allowLoopbackHttp = !profile.isEmpty();
    const QString dir = appSupportDir(mode);
    f.localStore = [dir] { return data::createLocalStore(dir); };
  }
  return f;
}

Program::Program(Mode mode, Facilities facilities)
    : mode_(mode), facilities_(std::move(facilities)) {}

Program::~Program() {
  // The view's bindings go before the container, the container (and with it
  // every repository) before the services and the client they use.
  root_.reset();
  container_.reset();
  push_.reset();
  auth_.reset();
  demoRepository_.reset();
  client_.reset();
}

std::unique_ptr<Program> start(Mode mode, Facilities facilities) {
  // The rows read below fill most of the heap the program will ever have.
  platform::beginStartupHeap();
  std::unique_ptr<Program> program(new Program(mode, std::move(facilities)));
  Program& p = *program;
  Facilities& f = p.facilities_;
  if (!f.clock) f.clock = std::make_shared<platform::SystemClock>();
  if (!f.timers) f.timers = std::make_shared<platform::QtTimerFactory>();

  std::vector<platform::Override> overrides = {
      state::prefsProvider.overrideWithValue(f.prefs),
      state::clockProvider.overrideWithValue(f.clock),
      state::timerFactoryProvider.overrideWithValue(f.timers),
  };
  if (f.urlOpener) overrides.push_back(state::urlOpenerProvider.overrideWithValue(f.urlOpener));
  if (f.fileDialogs) {
    overrides.push_back(state::fileDialogsProvider.overrideWithValue(f.fileDialogs));
    // The dialogs live in the program's facilities, after the container.
    overrides.push_back(
        state::fileSaverProvider.overrideWithValue(services::fileSaverFor(*f.fileDialogs)));
  }

  if (mode == Mode::server) {
    if (!f.secrets || !f.deepLinks || !f.urlOpener || !f.localStore) {
      throw std::logic_error("server mode needs secrets, links, a URL opener and a local store");
    }
    p.client_ =
        std::make_unique<data::ApiClient>(f.apiUrl, f.prefs.get(), *f.secrets, *f.clock, *f.timers);
    p.client_->setAllowLoopbackHttp(f.allowLoopbackHttp);
    // Synchronously, before the first frame: a stored login means signed in.
    p.client_->restore();
    auto auth = std::make_shared<services::ApiAuthService>(*p.client_, *f.urlOpener, *f.deepLinks,
                                                           *f.clock);
    auth->setQueuedChanges([makeStore = f.localStore](const QString& userId) {
      const std::unique_ptr<data::LocalStore> store = makeStore();
      return data::Outbox::storedLength(*store, QStringLiteral("outbox.") + userId);
    });
    p.auth_ = auth;
    p.push_ = std::make_shared<services::ApiPushService>(*p.client_);
    data::ApiClient* client = p.client_.get();
    std::shared_ptr<platform::Clock> clock = f.clock;
    std::shared_ptr<platform::TimerFactory> timers = f.timers;
    std::shared_ptr<platform::AppLifecycle> lifecycle = f.lifecycle;
    auto makeStore = f.localStore;
    state::RepositoryFactory factory = [client, clock, timers, lifecycle,
                                        makeStore](const QString& userId) {
      data::ApiRepository::Environment environment{
          .clock = *clock,
          .timers = *timers,
          .store = makeStore(),
          .lifecycle =
              lifecycle ? lifecycle->events() : platform::Stream<platform::LifecycleEvent>(),
          .connectivity = {},
      };
      return std::shared_ptr<data::AppRepository>(
          std::make_shared<data::ApiRepository>(*client, userId, std::move(environment)));
    };
    overrides.push_back(state::authServiceProvider.overrideWithValue(p.auth_));
    overrides.push_back(state::pushServiceProvider.overrideWithValue(p.push_));
    // The service's pictures and files come from its own origin, also where
    // that is on loopback (the `local` build) or on a private network.
    overrides.push_back(
        state::pictureServiceOriginsProvider.overrideWithValue(QList<QUrl>{QUrl(f.apiUrl)}));
    overrides.push_back(state::repositoryFactoryProvider.overrideWithValue(std::move(factory)));
  } else {
    // One repository for the run: its data lasts until the program ends.
    auto demo = std::make_shared<data::MemoryRepository>(f.clock);
    p.demoRepository_ = demo;
    p.auth_ = std::make_shared<services::DemoAuthService>(demo);
    std::shared_ptr<data::AppRepository> repository = p.demoRepository_;
    overrides.push_back(state::isDemoProvider.overrideWithValue(true));
    overrides.push_back(state::authServiceProvider.overrideWithValue(p.auth_));
    overrides.push_back(state::repositoryFactoryProvider.overrideWithValue(
        [repository](const QString&) { return repository; }));
  }
  for (platform::Override& o : f.overrides) overrides.push_back(std::move(o));
  f.overrides.clear();

  p.container_ =
      std::make_unique<platform::ProviderContainer>(std::move(overrides), f.timers.get());
  p.root_ = std::make_unique<DaybernApp>(*p.container_, f.colorScheme);
  platform::endStartupHeap();
  return program;
}

void bringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

int runMain(int argc, char** argv) {
  // Qt 6's default, said once: fractional factors (1.25, 1.5) unrounded.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
      Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Daybern"));
  QGuiApplication::setDesktopFileName(QStringLiteral("daybern"));
  QApplication::setWindowIcon(windowIcon());
  // Dates and numbers in Russian until the settings say otherwise.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  useQtTranslations(l10n::AppLanguage::ru);

  const Mode mode = buildMode();
  // One program per data folder: a later start hands its link (or the wish
  // to see the window) to the running one and ends, before it opens any file
  // but the folder's lock.
  const QString dataFolder = appSupportDir(mode);
  platform::makePrivateFolder(dataFolder);
  auto links = std::make_shared<platform::LocalDeepLinkSource>(
      QCoreApplication::arguments(),
      platform::LocalDeepLinkSource::socketName(
          mode == Mode::demo         ? QStringLiteral("daybern-demo")
          : localProfile().isEmpty() ? QStringLiteral("daybern")
                                     : QStringLiteral("daybern-local-") + localProfile()),
      dataFolder + QStringLiteral("/instance.lock"));
  switch (links->start()) {
    case platform::LocalDeepLinkSource::Role::running:
      break;
    case platform::LocalDeepLinkSource::Role::handedOver:
      return 0;
    case platform::LocalDeepLinkSource::Role::failed:
      qWarning().noquote() << QStringLiteral(
                                  "Daybern already runs on %1 and did not take this start over; "
                                  "this start ends without opening that data.")
                                  .arg(QDir::toNativeSeparators(dataFolder));
      return 1;
  }
  Facilities facilities = desktopFacilities(mode);
  if (mode == Mode::server) facilities.deepLinks = links;
  // Local time follows the system's zone for the whole run.
  platform::SystemZoneSource zones(facilities.lifecycle
                                       ? facilities.lifecycle->events()
                                       : platform::Stream<platform::LifecycleEvent>());
  platform::Subscription followZone = core::LocalZone::follow(zones);
  std::unique_ptr<Program> program = start(mode, std::move(facilities));
  DaybernApp& window = program->root();
  platform::Subscription raise =
      links->raiseRequests().listen([&window](const bool&) { bringToFront(window); });
  window.show();
  const int status = app.exec();
  raise.cancel();
  program.reset();
  return status;
}

}  // namespace shell
