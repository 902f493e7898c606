/*
 * Builds the whole app on scripted services and drives it by a clock that the test moves. The
 * UiHarness constructor first makes the fakes, then hands them to the provider container as
 * overrides, and last builds DaybernApp on that container, so the screens reach the fakes through
 * the providers. A test sets the public fields of a fake, acts on the window, calls flush() or
 * advance(), and then reads what the fakes recorded. Teardown runs the other way: open waits are
 * run out first, then the app goes, then the container it was built on.
 */
#pragma once
// The container and root view of the screen tests: virtual time, an
// in-memory preferences store, a sign-in service the test scripts, a
// FakeRepository per user, a recording URL opener and scripted file dialogs,
// and the real root view on top (theme, messages, modal layer, navigator).

#include "../support/virtual_time.h"
#include "data/app_exception.h"
#include "fake_repository.h"
#include "platform/async.h"
#include "platform/file_dialogs.h"
#include "platform/memory_preferences_store.h"
#include "platform/notifications/recording_notification_backend.h"
#include "platform/providers.h"
#include "platform/system_color_scheme.h"
#include "platform/url_opener.h"
#include "services/auth_service.h"
#include "services/file_saver.h"
#include "services/notification_service.h"
#include "services/push_service.h"
#include "shell/daybern_app.h"
#include "state/root_providers.h"
#include "state/settings_notifier.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

namespace shell::testing {

// A sign-in service whose answers the test sets. Each call takes latencyMs of
// virtual time.
class ScriptedAuth final : public services::AuthService {
 public:
  explicit ScriptedAuth(platform::TimerFactory& timers) : timers_(timers) {}

  std::optional<QString> userId() const override { return userId_; }
  platform::Stream<std::optional<QString>> userIdChanges() const override {
    return changes_.stream();
  }

  QCoro::Task<bool> phoneLoginEnabled() override {
    // The counter is shared with askPhoneLogin(), so it tells how often either question was asked,
    // not which one.
    ++phoneLoginAsked;
    co_await platform::sleepFor(timers_, phoneAnswerMs);
    // The flags are read after the wait, so a test can still change the answer while the question
    // is open. An unreachable service gives plain false here; askPhoneLogin() keeps the two cases
    // apart.
    co_return phoneLogin && !serviceDown;
  }
  QCoro::Task<services::PhoneLogin> askPhoneLogin() override {
    ++phoneLoginAsked;
    co_await platform::sleepFor(timers_, phoneAnswerMs);
    if (serviceDown) co_return services::PhoneLogin::unreachable;
    co_return phoneLogin ? services::PhoneLogin::offered : services::PhoneLogin::notOffered;
  }
  QCoro::Task<void> sendPhoneCode(QString phone) override {
    // Recorded before the wait and before a possible failure, so a refused send is in the list
    // too.
    sentTo.push_back(phone);
    co_await platform::sleepFor(timers_, latencyMs);
    if (failSend) throw data::AppException(QStringLiteral("Слишком много попыток"));
  }
  QCoro::Task<void> verifyPhoneCode(QString phone, QString code) override {
    verified.emplace_back(phone, code);
    co_await platform::sleepFor(timers_, latencyMs);
    // The code is compared without outer spaces but recorded as it came: " 1234 " signs in, and
    // verified keeps the spaces.
    if (code.trimmed() != goodCode) throw data::AppException(QStringLiteral("Неверный код"));
    signIn(QStringLiteral("u1"));
  }
  QCoro::Task<void> startYandexLogin() override {
    ++yandexStarts;
    // Clears the error of an earlier attempt before the wait, so watchers see it gone while the
    // page is still opening.
    loginError_.add(std::nullopt);
    co_await platform::sleepFor(timers_, latencyMs);
    // Normal completion signs nobody in. The test goes on with signIn(), failReturnLink() or
    // completeYandexWithCode().
    if (!browserOpens) {
      throw data::AppException(QStringLiteral("Не удалось открыть страницу входа Яндекса"));
    }
  }
  QCoro::Task<void> completeYandexWithCode(QString code) override {
    // Whatever the code, the exchange succeeds as "u1"; a test checks the code itself in
    // exchanged.
    exchanged.push_back(code);
    co_await platform::sleepFor(timers_, latencyMs);
    signIn(QStringLiteral("u1"));
  }
  QCoro::Task<void> signOut() override {
    signIn(std::nullopt);
    co_return;
  }
  // The dereference needs the controller to hold a value, which the initial value of loginError_
  // provides from the start.
  std::optional<QString> loginError() const override { return *loginError_.value(); }
  platform::Stream<std::optional<QString>> watchLoginError() const override {
    return loginError_.stream();
  }

  // What a return link does: the service signs in (or fails) by itself.
  void signIn(std::optional<QString> id) {
    // Stored before the event goes out, so a listener that calls userId() already gets the new
    // user. The event is sent even when the id is unchanged.
    userId_ = std::move(id);
    changes_.add(userId_);
  }
  void failReturnLink(const QString& message) { loginError_.add(message); }

  bool phoneLogin = true;
  bool serviceDown = false;  // /auth/config cannot be reached
  // Kept apart from latencyMs, so a test can hold back the phone login answer without slowing the
  // other calls.
  qint64 phoneAnswerMs = 100;
  qint64 latencyMs = 100;
  bool failSend = false;
  bool browserOpens = true;
  QString goodCode = QStringLiteral("1234");
  int phoneLoginAsked = 0;
  int yandexStarts = 0;
  std::vector<QString> sentTo;
  std::vector<std::pair<QString, QString>> verified;
  std::vector<QString> exchanged;

 private:
  platform::TimerFactory& timers_;
  std::optional<QString> userId_;
  platform::EventStreamController<std::optional<QString>> changes_;
  // Two optionals are nested: the outer one says that the stream has a value, the inner one that
  // there is no error. A bare std::nullopt here would leave the outer one empty and break
  // loginError().
  platform::ValueStreamController<std::optional<QString>> loginError_{
      std::make_optional(std::optional<QString>())};
};

// A push service that keeps every uploaded list.
class RecordingPush final : public services::PushService {
 public:
  QCoro::Task<void> uploadReminders(std::vector<services::PushReminder> reminders) override {
    uploads.push_back(std::move(reminders));
    co_return;
  }
  QCoro::Task<void> start() override {
    ++starts;
    co_return;
  }
  std::vector<std::vector<services::PushReminder>> uploads;
  int starts = 0;
};

struct UiHarness : testing_support::VirtualTime {
  struct Options {
    std::optional<QString> user = std::nullopt;
    bool demo = false;
    QSize size = QSize(1200, 800);
    platform::ColorSchemePreference scheme = platform::ColorSchemePreference::light;
    // Further root overrides; they win over the harness's own.
    std::vector<platform::Override> overrides = {};
  };

  UiHarness() : UiHarness(Options{}) {}
  explicit UiHarness(Options options) {
    auth = std::make_shared<ScriptedAuth>(*timers);
    // Done before the container and the window exist, so they find the user already set when they
    // are built.
    auth->signIn(options.user);
    systemScheme = std::make_shared<platform::FakeSystemColorScheme>(options.scheme);
    // Desktop notifications go to a recording facility, never to the desktop.
    auto backend = std::make_unique<platform::RecordingNotificationBackend>(clock.get());
    // Taken before the move below, after which backend is null. The pointer is good as long as the
    // notification service lives.
    notificationBackend = backend.get();
    services::NotificationService::Options notificationOptions;
    // A fixed zone keeps reminder times independent of the machine that runs the tests.
    notificationOptions.systemZoneId = [] { return QByteArray("UTC"); };
    notifications = std::make_shared<services::NotificationService>(std::move(backend), *clock,
                                                                    notificationOptions);
    std::vector<platform::Override> overrides = {
        state::prefsProvider.overrideWithValue(prefs),
        state::authServiceProvider.overrideWithValue(auth),
        state::isDemoProvider.overrideWithValue(options.demo),
        state::clockProvider.overrideWithValue(clock),
        state::timerFactoryProvider.overrideWithValue(timers),
        state::urlOpenerProvider.overrideWithValue(urlOpener),
        state::fileDialogsProvider.overrideWithValue(dialogs),
        state::fileSaverProvider.overrideWithValue(services::fileSaverFor(*dialogs)),
        state::notificationServiceProvider.overrideWithValue(notifications),
        state::pushServiceProvider.overrideWithValue(std::shared_ptr<services::PushService>(push)),
        state::repositoryFactoryProvider.overrideWithValue([this](const QString& userId) {
          auto repository = std::make_shared<state::testing::FakeRepository>(userId, *timers);
          // The lambda holds this and writes to made, so the harness must stay where it was built.
          // Keeping the pointer here lets a test look at a repository after its user has left.
          made.push_back(repository);
          return std::shared_ptr<data::AppRepository>(repository);
        }),
    };
    for (platform::Override& o : options.overrides) overrides.push_back(std::move(o));
    container = std::make_unique<platform::ProviderContainer>(std::move(overrides), timers.get());
    app = std::make_unique<DaybernApp>(*container, systemScheme);
    app->theme().setAnimationsEnabled(false);
    app->resize(options.size);
    app->show();
    flush();
  }

  ~UiHarness() {
    // Requests on their way end before the window and the container go.
    clock->advance(60 * 1000);
    // The app was given a reference to the container, so it must go first.
    app.reset();
    container.reset();
  }

  void flush() {
    // Handling Qt events can make new work due on the virtual clock, hence the second flush after
    // them.
    clock->flush();
    QApplication::processEvents();
    clock->flush();
  }
  void advance(qint64 ms) {
    clock->advance(ms);
    flush();
  }
  // The newest repository, which changes after another user signs in, so a reference kept from
  // before still means the former one. One must have been made: with nobody signed in yet, made
  // may be empty and back() is not allowed.
  state::testing::FakeRepository& repo() { return *made.back(); }
  void setSetting(const QString& key, std::optional<models::Json> value) {
    container->notifier(state::settingsProvider).set(key, std::move(value));
  }

  std::shared_ptr<platform::MemoryPreferencesStore> prefs =
      std::make_shared<platform::MemoryPreferencesStore>();
  std::shared_ptr<ScriptedAuth> auth;
  std::shared_ptr<platform::RecordingUrlOpener> urlOpener =
      std::make_shared<platform::RecordingUrlOpener>();
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::FakeSystemColorScheme> systemScheme;
  std::shared_ptr<services::NotificationService> notifications;
  platform::RecordingNotificationBackend* notificationBackend = nullptr;  // the service's
  std::shared_ptr<RecordingPush> push = std::make_shared<RecordingPush>();
  std::vector<std::shared_ptr<state::testing::FakeRepository>> made;
  std::unique_ptr<platform::ProviderContainer> container;
  std::unique_ptr<DaybernApp> app;
};

}  // namespace shell::testing
