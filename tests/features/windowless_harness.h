#pragma once
// A provider container for the logic behind a screen, without any window:
// an in-memory preferences store, virtual time, the demo sign-in and the
// demo repository, scripted file dialogs and a recording URL opener.

#include "../data/run_task.h"
#include "data/memory_repository.h"
#include "platform/file_dialogs.h"
#include "platform/memory_preferences_store.h"
#include "platform/providers.h"
#include "platform/url_opener.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"

#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace features::testing {

struct WindowlessHarness {
  // extra: further overrides (a repository of the test's own), after the defaults.
  explicit WindowlessHarness(std::vector<platform::Override> extra = {}) {
    std::vector<platform::Override> overrides = {
        state::prefsProvider.overrideWithValue(std::shared_ptr<platform::PreferencesStore>(prefs)),
        state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
        state::timerFactoryProvider.overrideWithValue(
            std::shared_ptr<platform::TimerFactory>(timers)),
        state::authServiceProvider.overrideWithValue(std::shared_ptr<services::AuthService>(auth)),
        state::repositoryFactoryProvider.overrideWithValue(
            [this](const QString&) { return std::shared_ptr<data::AppRepository>(repository); }),
        state::isDemoProvider.overrideWithValue(true),
        state::fileDialogsProvider.overrideWithValue(
            std::shared_ptr<platform::FileDialogs>(dialogs)),
        state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener)),
    };
    for (platform::Override& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<platform::ProviderContainer>(std::move(overrides), timers.get());
    // The demo sign-in takes any four-character code.
    testing_support::start(
        auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    flush();
  }
  ~WindowlessHarness() { clock->advance(60 * 1000); }

  void flush() { clock->flush(); }
  void advance(qint64 ms) { clock->advance(ms); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()));
  std::shared_ptr<platform::VirtualTimerFactory> timers =
      std::make_shared<platform::VirtualTimerFactory>(*clock);
  std::shared_ptr<platform::MemoryPreferencesStore> prefs =
      std::make_shared<platform::MemoryPreferencesStore>();
  std::shared_ptr<services::DemoAuthService> auth = std::make_shared<services::DemoAuthService>();
  std::shared_ptr<data::MemoryRepository> repository =
      std::make_shared<data::MemoryRepository>(clock);
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs =
      std::make_shared<platform::ScriptedFileDialogs>();
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  std::unique_ptr<platform::ProviderContainer> container;
};

}  // namespace features::testing
