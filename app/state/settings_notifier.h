#pragma once
// The settings map of this device: text keys to JSON values, kept in the
// preferences store so it is there at once and offline, and synchronised
// with the server's copy. Keys changed here and not yet confirmed by the
// server ("unsent") win over the server's values, removals included; a burst
// of changes goes out as one request 800 ms after the last. Values compare as
// JSON values (5 equals 5.0; object keys in any order).
//
// Unsent keys belong to the account they were changed for: when another
// account signs in on the device, they are not its changes and never go to
// it. That account's copy on the server then wins over the map, and only an
// account without one is seeded from the map.

#include "data/remote_settings.h"
#include "models/json.h"
#include "platform/async.h"
#include "platform/jobs.h"
#include "platform/preferences_store.h"
#include "platform/providers.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace state {

using SettingsMap = std::map<QString, models::Json>;

// Equality of JSON values: numbers by value, objects regardless of key order.
bool sameJson(const models::Json& a, const models::Json& b);
bool sameSettings(const SettingsMap& a, const SettingsMap& b);

class SettingsNotifier final : public platform::Notifier<SettingsMap> {
 public:
  static constexpr qint64 flushDelayMs = 800;
  // After a failed send the keys are tried again once this has passed and
  // the server has answered a sync since; the wait doubles with each failure
  // in a row, up to the longest.
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLongestRetryMs = 60'000;

  SettingsMap build(platform::Ref& ref) override;

  // Nothing (or a JSON null) removes the key. Stored at once; sent later.
  void set(const QString& key, std::optional<models::Json> value);
  // Sends the unsent keys that are not already on their way when someone
  // is signed in; never fails.
  QCoro::Task<void> flush();
  // Merges the server's copy, which the repository gives after every sync
  // that reached the server; a server without settings is seeded with every
  // local key. Unsent keys go out now, or once the wait after a failed send
  // has passed.
  void applyRemote(const data::RemoteSettings& remote);

  // The keys not yet confirmed by the server, in the order they changed.
  const QStringList& unsentKeys() const { return unsent_; }

 private:
  struct Batch {
    QString account;
    std::vector<std::pair<QString, models::Json>> sent;
    // A server copy merged while this batch was on its way: the server was
    // reachable, so a failure of this batch is retried without waiting for
    // the next copy.
    bool copyArrived = false;
  };
  // The state after a failed send, until one gets through.
  struct Retry {
    bool due = false;          // the wait has passed
    bool syncedSince = false;  // a server copy arrived since the failure
  };

  models::Json currentOrNull(const QString& key) const;
  void markUnsent(const QString& key);
  void persist() const;
  // The signed-in account, if any.
  std::optional<QString> signedIn();
  // Makes the account the owner of the unsent keys: another account's are
  // dropped (they were never this one's changes).
  void adopt(const QString& account);
  // Whether some unsent key is not already on its way with its current value.
  bool needsSending() const;
  bool onItsWay(const QString& key, const models::Json& value) const;
  // No failed send waits for its retry.
  bool sendingAllowed() const;
  void flushSoon();
  void flushNow();
  // A send failed: the next try waits, then for a sync that reaches the server.
  void failed(bool copyArrived);
  void retryDue();

  std::shared_ptr<platform::PreferencesStore> prefs_;
  QStringList unsent_;
  // Whom the unsent keys were changed for; empty when not known (changed
  // while nobody was signed in, or stored by an older version).
  QString account_;
  std::vector<std::shared_ptr<Batch>> inFlight_;
  std::unique_ptr<platform::Timer> timer_;
  std::unique_ptr<platform::Timer> retryTimer_;
  std::optional<Retry> retry_;
  qint64 retryMs_ = kFirstRetryMs;
  platform::Jobs jobs_;
};

extern const platform::NotifierProvider<SettingsNotifier> settingsProvider;

// The value under a key, or nothing; rebuilds only when that value changes.
extern const platform::Family<QString, std::optional<models::Json>> settingProvider;

}  // namespace state
