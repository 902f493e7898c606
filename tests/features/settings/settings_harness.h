/*
 * Builds a whole running app for one test and leaves it on the settings section. The constructor
 * first makes the notification service and the optional demo repository, hands them over as
 * provider overrides, and only then creates the UiHarness that reads them. A test then acts
 * through find(), openTab() and press(), and compares what the providers, the recorder and the
 * message host hold afterwards. openTab() and press() flush by themselves; after a click on a
 * widget from find() the test has to flush.
 */
#pragma once
// The settings screens inside the real root view: the harness's scripted
// sign-in, a FakeRepository (or the demo repository), a recording URL
// opener, scripted file dialogs and a notification service on a recording
// backend.

#include "data/memory_repository.h"
#include "features/common/settings_rows.h"
#include "features/home/home_background.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "features/settings/settings_screen.h"
#include "platform/notifications/recording_notification_backend.h"
#include "services/notification_service.h"
#include "state/root_providers.h"
#include "state/settings_notifier.h"
#include "ui_harness.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace settings_testing {

using shell::testing::UiHarness;

struct SettingsHarness {
  // Tests fill this with designated initialisers, so the fields have to be named in this order:
  // demo, scheme, size.
  struct Options {
    bool demo = false;
    platform::ColorSchemePreference scheme = platform::ColorSchemePreference::light;
    QSize size = QSize(1200, 800);
  };

  // Delegates instead of using a default argument: GCC and Clang reject Options{} there, since the
  // nested struct's member initialisers are needed before the outer class is complete.
  SettingsHarness() : SettingsHarness(Options{}) {}
  explicit SettingsHarness(Options options) {
    auto backendOwned = std::make_unique<platform::RecordingNotificationBackend>();
    // Taken before the move below hands the backend to the service; afterwards this raw pointer is
    // the way to its recorded calls.
    backend = backendOwned.get();
    notifications =
        std::make_shared<services::NotificationService>(std::move(backendOwned), serviceClock);
    UiHarness::Options o;
    const QString user = options.demo ? QStringLiteral("demo-user") : QStringLiteral("u1");
    o.user = user;
    o.demo = options.demo;
    o.scheme = options.scheme;
    o.size = options.size;
    o.overrides.push_back(state::notificationServiceProvider.overrideWithValue(notifications));
    if (options.demo) {
      // The factory ignores the user id and returns this same object each time, so the member and
      // the app share one repository.
      demo = std::make_shared<data::MemoryRepository>();
      o.overrides.push_back(
          state::repositoryFactoryProvider.overrideWithValue([repository = demo](const QString&) {
            return std::shared_ptr<data::AppRepository>(repository);
          }));
    }
    h = std::make_unique<UiHarness>(std::move(o));
    // The first-run nickname offer would stack its own dialog over the ones
    // these tests open.
    if (auto prefs = h->container->read(state::prefsProvider)) {
      // The key is made from the user id, so it has to be the id signed in above.
      prefs->setBool(features::HomeBackgroundWork::nicknameOfferedKey(user), true);
    }
    platform::spawn(notifications->init(), QStringLiteral("test"));
    h->flush();
    h->app->homeShell()->select(features::settingsSection);
    h->flush();
  }

  // Null when the settings screen is not there, which the sign-out test uses as its sign that the
  // shell is gone.
  features::SettingsScreen* screen() const {
    return h->app->findChild<features::SettingsScreen*>();
  }
  // The visible widget of that name and type under root (rebuilt rows leave
  // hidden ones behind until they are deleted).
  template <typename T = features::ListRow>
  T* find(const QString& name, QWidget* root = nullptr) const {
    for (T* each : (root ? root : h->app.get())->findChildren<T*>(name)) {
      // isHidden() reads the widget's own state, so a row on a page that is merely covered still
      // counts. Pass root when a name may occur on several pages.
      if (!each->isHidden()) return each;
    }
    return nullptr;
  }
  void openTab(int index) {
    screen()->tabs()->setCurrentIndex(index);
    h->flush();
  }
  widgets::Route* topDialog() const { return widgets::ModalLayer::of(h->app.get())->top(); }
  int openDialogs() const { return widgets::ModalLayer::of(h->app.get())->count(); }
  // Looks only in the topmost dialog. A failed ASSERT leaves this function alone, and the calling
  // test runs on.
  void press(const QString& button) {
    widgets::Route* top = topDialog();
    ASSERT_NE(top, nullptr);
    auto* b = top->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button.toStdString();
    b->click();
    h->flush();
  }
  // An empty string means that no message is showing, even if the host still holds an old text.
  QString message() const {
    return h->app->messageHost()->isShowing() ? h->app->messageHost()->text() : QString();
  }
  // No value means the key is unset, which is how the tests recognise a setting at its default.
  std::optional<models::Json> setting(const QString& key) const {
    return h->container->read(state::settingProvider(key));
  }
  // Counts from the start of the harness, so tests compare the difference between two readings.
  int cancelCalls() const {
    int n = 0;
    for (const auto& call : backend->calls()) {
      n += call.kind == platform::RecordingNotificationBackend::Call::cancelPending;
    }
    return n;
  }
  int shownCalls() const {
    int n = 0;
    for (const auto& call : backend->calls()) {
      n += call.kind == platform::RecordingNotificationBackend::Call::show;
    }
    return n;
  }

  platform::VirtualClock serviceClock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc())};
  platform::RecordingNotificationBackend* backend = nullptr;
  std::shared_ptr<services::NotificationService> notifications;
  std::shared_ptr<data::MemoryRepository> demo;
  // Declared last and so destroyed first, while the clock, the service and the repository above
  // still exist.
  std::unique_ptr<UiHarness> h;
};

}  // namespace settings_testing
