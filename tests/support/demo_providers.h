#pragma once
// What every harness of a screen's logic or of a kit part starts from: a
// provider container with an in-memory preferences store, virtual time, the
// demo sign-in and the demo repository. The windowless harness
// (tests/features/windowless_harness.h) adds the platform's facilities, the
// kit's (tests/widgets/kit_harness.h) a window.

#include "../data/run_task.h"
#include "data/memory_repository.h"
#include "platform/memory_preferences_store.h"
#include "platform/providers.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "support/virtual_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace testing_support {

struct DemoProviders : VirtualTime {
  // The last minute of virtual time runs what is still due.
  ~DemoProviders() { clock->advance(60 * 1000); }

  void flush() { clock->flush(); }
  void advance(qint64 ms) { clock->advance(ms); }

  std::shared_ptr<platform::MemoryPreferencesStore> prefs =
      std::make_shared<platform::MemoryPreferencesStore>();
  std::shared_ptr<services::DemoAuthService> auth = std::make_shared<services::DemoAuthService>();
  std::shared_ptr<data::MemoryRepository> repository =
      std::make_shared<data::MemoryRepository>(clock);
  // Set before first use: the signed-in user's repository in place of the demo one.
  std::shared_ptr<data::AppRepository> custom;
  std::unique_ptr<platform::ProviderContainer> container;

 protected:
  // A harness's constructor makes the container (extra after the defaults:
  // of two overrides of one provider the later wins), then signs in once
  // what the sign-in should find is in place.
  void makeContainer(std::vector<platform::Override> extra) {
    std::vector<platform::Override> overrides = {
        state::prefsProvider.overrideWithValue(std::shared_ptr<platform::PreferencesStore>(prefs)),
        state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
        state::timerFactoryProvider.overrideWithValue(
            std::shared_ptr<platform::TimerFactory>(timers)),
        state::authServiceProvider.overrideWithValue(std::shared_ptr<services::AuthService>(auth)),
        state::repositoryFactoryProvider.overrideWithValue([this](const QString&) {
          return custom ? custom : std::shared_ptr<data::AppRepository>(repository);
        }),
        state::isDemoProvider.overrideWithValue(true),
    };
    for (platform::Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<platform::ProviderContainer>(std::move(overrides), timers.get());
  }
  void signIn() {
    // The demo sign-in takes any four-character code.
    testing_support::start(
        auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    flush();
  }
};

}  // namespace testing_support
