#pragma once
// A window of the organiser for kit tests: a provider container with an
// in-memory preferences store, virtual time and the demo repository, and
// the window's message host on the virtual timers.

#include "../data/run_task.h"
#include "data/memory_repository.h"
#include "platform/memory_preferences_store.h"
#include "platform/provider_binding.h"
#include "platform/providers.h"
#include "platform/virtual_clock.h"
#include "services/demo_auth_service.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "widgets/message_host.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QWidget>

#include <memory>

namespace widgets::testing {

struct KitHarness {
  // extra: further overrides (a test's own table rows or services).
  explicit KitHarness(QSize size = {800, 600}, std::vector<platform::Override> extra = {}) {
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
    window = std::make_unique<QWidget>();
    window->resize(size);
    platform::attachContainer(window.get(), container.get());
    host = new MessageHost(window.get(), container->read(state::timerFactoryProvider));
    window->show();
    QApplication::setActiveWindow(window.get());
    // The demo sign-in takes any four-character code.
    testing_support::start(
        auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    flush();
  }

  ~KitHarness() {
    window.reset();
    clock->advance(60 * 1000);
  }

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
  // Set before first use: the signed-in user's repository in place of the demo one.
  std::shared_ptr<data::AppRepository> custom;
  std::unique_ptr<platform::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  MessageHost* host = nullptr;
};

}  // namespace widgets::testing
