#pragma once
// The provider container a screen or a notifier sees over the end-to-end
// fixture's repository, as the shell makes one for a signed-in user:
// preferences in memory, the fixture's user signed in through a fake auth,
// the fixture's clock and timers, and the fixture's repository, which the
// container only borrows (the fixture disposes of it).
//
//   container = e2e::containerOver(*repo, time, timers, {urlOpenerOverride});

#include "../state/harness.h"
#include "platform/memory_preferences_store.h"
#include "platform/providers.h"
#include "platform/virtual_clock.h"
#include "state/root_providers.h"
#include "sync_harness.h"

#include <memory>
#include <utility>
#include <vector>

namespace e2e {

// The container over a device whose account may change: the test signs in
// and out through auth, and factory makes (or lends) the repository of
// whoever signs in.
inline std::unique_ptr<platform::ProviderContainer> containerOver(
    std::shared_ptr<state::testing::FakeAuth> auth, state::RepositoryFactory factory,
    platform::VirtualClock& clock, platform::VirtualTimerFactory& timers,
    std::vector<platform::Override> extra = {},
    std::shared_ptr<platform::PreferencesStore> prefs = nullptr) {
  if (!prefs) prefs = std::make_shared<platform::MemoryPreferencesStore>();
  std::vector<platform::Override> overrides = {
      state::prefsProvider.overrideWithValue(std::move(prefs)),
      state::authServiceProvider.overrideWithValue(std::shared_ptr<services::AuthService>(auth)),
      state::clockProvider.overrideWithValue(
          std::shared_ptr<platform::Clock>(&clock, [](platform::Clock*) {})),
      state::timerFactoryProvider.overrideWithValue(
          std::shared_ptr<platform::TimerFactory>(&timers, [](platform::TimerFactory*) {})),
      state::repositoryFactoryProvider.overrideWithValue(std::move(factory)),
  };
  for (platform::Override& each : extra) overrides.push_back(std::move(each));
  return std::make_unique<platform::ProviderContainer>(std::move(overrides), &timers);
}

// extra: the test's own stand-ins besides these (a URL opener, notifications);
// prefs: the device's preferences, kept by the test across a restart (new
// ones when none are given).
inline std::unique_ptr<platform::ProviderContainer> containerOver(
    data::AppRepository& repository, platform::VirtualClock& clock,
    platform::VirtualTimerFactory& timers, std::vector<platform::Override> extra = {},
    std::shared_ptr<platform::PreferencesStore> prefs = nullptr) {
  auto auth = std::make_shared<state::testing::FakeAuth>();
  auth->signIn(repository.userId());
  state::RepositoryFactory factory([&repository](const QString&) {
    return std::shared_ptr<data::AppRepository>(&repository, [](data::AppRepository*) {});
  });
  return containerOver(std::move(auth), std::move(factory), clock, timers, std::move(extra),
                       std::move(prefs));
}

}  // namespace e2e
