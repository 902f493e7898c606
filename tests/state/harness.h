#pragma once
// The container of the shared-state tests: virtual time, an in-memory
// preferences store, a sign-in service the test signs in and out, and a
// factory that makes a FakeRepository per user and remembers each one.

#include "fake_repository.h"
#include "platform/memory_preferences_store.h"
#include "platform/providers.h"
#include "platform/virtual_clock.h"
#include "services/auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <vector>

namespace state::testing {

class FakeAuth final : public services::AuthService {
 public:
  std::optional<QString> userId() const override { return userId_; }
  platform::Stream<std::optional<QString>> userIdChanges() const override {
    return changes_.stream();
  }
  QCoro::Task<void> signOut() override {
    signIn(std::nullopt);
    co_return;
  }
  // The ways in are not what these tests look at.
  QCoro::Task<bool> phoneLoginEnabled() override { co_return false; }
  QCoro::Task<void> sendPhoneCode(QString) override { co_return; }
  QCoro::Task<void> verifyPhoneCode(QString, QString) override { co_return; }
  QCoro::Task<void> startYandexLogin() override { co_return; }
  QCoro::Task<void> completeYandexWithCode(QString) override { co_return; }
  std::optional<QString> loginError() const override { return std::nullopt; }
  platform::Stream<std::optional<QString>> watchLoginError() const override {
    return loginError_.stream();
  }
  void signIn(std::optional<QString> userId) {
    userId_ = std::move(userId);
    changes_.add(userId_);
  }

 private:
  std::optional<QString> userId_;
  platform::EventStreamController<std::optional<QString>> changes_;
  platform::ValueStreamController<std::optional<QString>> loginError_{
      std::make_optional(std::optional<QString>())};
};

struct Harness {
  // A store shared with a later harness stands for a restart of the app.
  explicit Harness(std::optional<QString> user = QStringLiteral("u1"),
                   std::shared_ptr<platform::MemoryPreferencesStore> store =
                       std::make_shared<platform::MemoryPreferencesStore>(),
                   bool withPrefs = true, std::vector<platform::Override> extra = {})
      : prefs(std::move(store)) {
    auth->signIn(std::move(user));
    std::vector<platform::Override> overrides = {
        prefsProvider.overrideWithValue(withPrefs ? prefs : nullptr),
        authServiceProvider.overrideWithValue(auth),
        clockProvider.overrideWithValue(clock),
        repositoryFactoryProvider.overrideWithValue([this](const QString& userId) {
          auto repository = std::make_shared<FakeRepository>(userId, timers);
          made.push_back(repository);
          return std::shared_ptr<data::AppRepository>(repository);
        }),
    };
    for (platform::Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<platform::ProviderContainer>(std::move(overrides), &timers);
  }

  // Requests still on their way finish first, so no coroutine is left
  // suspended on a timer that will never fire.
  ~Harness() { clock->advance(60 * 1000); }

  // The current user's repository, made now if nothing asked for it yet.
  FakeRepository& repo() {
    if (made.empty()) container->read(repositoryProvider);
    return *made.back();
  }
  template <typename T>
  const T& read(const platform::Provider<T>& provider) {
    return container->read(provider);
  }
  void advance(qint64 ms) { clock->advance(ms); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  platform::VirtualTimerFactory timers{*clock};
  std::shared_ptr<platform::MemoryPreferencesStore> prefs;
  std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
  std::vector<std::shared_ptr<FakeRepository>> made;
  std::unique_ptr<platform::ProviderContainer> container;
};

}  // namespace state::testing
