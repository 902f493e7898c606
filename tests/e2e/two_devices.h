#pragma once
// Two programs against one service's test double: each device has its own
// clock, timers, client, files and repository, signed in to one account (or
// to accounts of its own), so a test moves one device's time while the other
// waits, as two computers of one user do. The service's offline switch
// cuts both off at once.

#include "sync_harness.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace e2e {

struct Device {
  explicit Device(QString user = kUser) : userId(std::move(user)) {
    // An hour behind the service's clock, as for changes made offline and
    // sent later: only the service's stamps decide what is newer.
    time.setNow(QDateTime::currentDateTimeUtc().addSecs(-3600));
  }

  // Signs in and creates the repository (it restores its files and starts
  // its first pass).
  void open(fake::FakeService& service) {
    if (!client) {
      client = std::make_unique<data::ApiClient>(service.baseUrl(), nullptr, secrets, time, timers);
      client->setAllowLoopbackHttp(true);
      client->setSession(service.signIn(userId));
    }
    repo = std::make_unique<data::ApiRepository>(
        *client, userId,
        data::ApiRepository::Environment{
            time, timers, std::make_unique<data::FileStore>(folder.path()), lifecycle.events()});
    errorSubscription = repo->watchSyncErrors().listen(
        [this](const data::SyncError& error) { syncErrors.push_back(error); });
    statusSubscription = repo->watchSyncStatus().listen(
        [this](const data::SyncStatus& status) { lastStatus = status; });
  }

  void close() {
    if (!repo) return;
    settle();
    repo->dispose();
    repo.reset();
  }

  void restart(fake::FakeService& service) {
    close();
    open(service);
  }

  // Another account signs in on this device: the same client and folder,
  // the account's own repository (its files are named by the account).
  void signInAs(fake::FakeService& service, QString user) {
    close();
    userId = std::move(user);
    if (client) client->setSession(service.signIn(userId));
    open(service);
  }

  void settle() {
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !repo || !repo->busy(); }))
        << userId.toStdString() << ": the repository did not settle";
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Moves this device's time only; the other device sleeps meanwhile.
  void advance(qint64 ms) {
    time.advance(ms);
    settle();
  }

  QString userId;
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  platform::FakeAppLifecycle lifecycle;
  QTemporaryDir folder;
  std::unique_ptr<data::ApiClient> client;
  std::unique_ptr<data::ApiRepository> repo;
  std::vector<data::SyncError> syncErrors;
  std::optional<data::SyncStatus> lastStatus;
  platform::Subscription errorSubscription;
  platform::Subscription statusSubscription;
};

}  // namespace e2e
