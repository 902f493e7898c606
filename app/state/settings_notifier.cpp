#include "state/settings_notifier.h"

#include "l10n/l10n.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"

#include <QtDebug>

#include <algorithm>
#include <exception>

namespace state {

namespace {

const QString mapKey = QStringLiteral("settings.v1");
const QString dirtyKey = QStringLiteral("settings.dirty");
const QString accountKey = QStringLiteral("settings.account");

std::optional<models::Json> parseJson(const QString& text) {
  models::Json parsed = models::Json::parse(text.toStdString(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

models::Json toJsonObject(const SettingsMap& map) {
  models::Json object = models::Json::object();
  for (const auto& [key, value] : map) object[key.toStdString()] = value;
  return object;
}

SettingsMap fromJsonObject(const models::Json& object) {
  SettingsMap map;
  for (const auto& [key, value] : object.items()) map[QString::fromStdString(key)] = value;
  return map;
}

// The settings of an installation that kept a few of them under keys of
// their own.
SettingsMap migrateLegacy(const platform::PreferencesStore* prefs) {
  SettingsMap map;
  if (!prefs) return map;
  if (auto text = prefs->getString(QStringLiteral("appearance"))) {
    if (auto appearance = parseJson(*text)) map[QStringLiteral("appearance")] = *appearance;
  }
  for (const QString& key :
       {QStringLiteral("calendar.defaultMode"), QStringLiteral("tasks.sort")}) {
    if (auto text = prefs->getString(key)) map[key] = text->toStdString();
  }
  return map;
}

QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

bool sameJson(const models::Json& a, const models::Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !sameJson(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!sameJson(a[i], b[i])) return false;
    }
    return true;
  }
  // nlohmann compares integers and doubles by value.
  return a == b;
}

bool sameSettings(const SettingsMap& a, const SettingsMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || !sameJson(ia->second, ib->second)) return false;
  }
  return true;
}

SettingsMap SettingsNotifier::build(platform::Ref& ref) {
  prefs_ = ref.watch(prefsProvider);
  if (!timer_) {
    timer_ = ref.timers().oneShot();
    timer_->setCallback([this] { flushNow(); });
    retryTimer_ = ref.timers().oneShot();
    retryTimer_->setCallback([this] { retryDue(); });
  }
  ref.onDispose([this] {
    timer_->stop();
    retryTimer_->stop();
  });

  unsent_.clear();
  account_.clear();
  if (prefs_) {
    for (const QString& key : prefs_->getStringList(dirtyKey).value_or(QStringList())) {
      if (!unsent_.contains(key)) unsent_.append(key);
    }
    account_ = prefs_->getString(accountKey).value_or(QString());
    if (auto text = prefs_->getString(mapKey)) {
      if (auto stored = parseJson(*text); stored && stored->is_object()) {
        return fromJsonObject(*stored);
      }
    }
  }
  // Not stored and not marked unsent: the first change or merge stores it.
  return migrateLegacy(prefs_.get());
}

models::Json SettingsNotifier::currentOrNull(const QString& key) const {
  const auto it = state().find(key);
  return it == state().end() ? models::Json(nullptr) : it->second;
}

void SettingsNotifier::markUnsent(const QString& key) {
  if (!unsent_.contains(key)) unsent_.append(key);
}

void SettingsNotifier::persist() const {
  if (!prefs_) return;
  prefs_->setString(mapKey, QString::fromStdString(toJsonObject(state()).dump()));
  prefs_->setStringList(dirtyKey, unsent_);
  if (!account_.isEmpty()) prefs_->setString(accountKey, account_);
}

std::optional<QString> SettingsNotifier::signedIn() {
  const auto& user = ref().read(userIdProvider);
  if (!user.hasValue() || !*user.value()) return std::nullopt;
  return **user.value();
}

void SettingsNotifier::adopt(const QString& account) {
  if (account.isEmpty() || account == account_) return;
  if (!account_.isEmpty() && !unsent_.isEmpty()) {
    // Changes made for the account signed in before: they are not this
    // account's, so its own copy on the server decides (or the map seeds it).
    unsent_.clear();
    retry_.reset();
    retryMs_ = kFirstRetryMs;
    retryTimer_->stop();
  }
  account_ = account;
  persist();
}

void SettingsNotifier::set(const QString& key, std::optional<models::Json> value) {
  SettingsMap next = state();
  if (!value || value->is_null()) {
    next.erase(key);
  } else {
    next[key] = std::move(*value);
  }
  setState(std::move(next));
  if (const std::optional<QString> account = signedIn()) adopt(*account);
  markUnsent(key);
  persist();
  flushSoon();
}

void SettingsNotifier::flushSoon() { timer_->start(flushDelayMs); }

void SettingsNotifier::flushNow() { platform::spawn(flush(), QStringLiteral("settings flush")); }

QCoro::Task<void> SettingsNotifier::flush() {
  return jobs_.call("settings.flush", [this]() -> platform::Work<void> {
    // Keys already on their way with their current value are not sent twice.
    if (!needsSending()) co_return;
    std::shared_ptr<data::AccountRepository> repository;
    try {
      repository = ref().read(accountRepositoryProvider);
    } catch (...) {
      co_return;  // nobody signed in: the keys wait for the next user
    }
    adopt(repository->userId());
    if (!needsSending()) co_return;
    auto batch = std::make_shared<Batch>();
    batch->account = account_;
    models::Json changes = models::Json::object();
    for (const QString& key : unsent_) {
      models::Json value = currentOrNull(key);
      if (onItsWay(key, value)) continue;
      changes[key.toStdString()] = value;
      batch->sent.emplace_back(key, std::move(value));
    }
    // Recorded before the request: the server's reply may reach applyRemote
    // before this coroutine resumes, and must not start a second request for
    // what is already on its way.
    inFlight_.push_back(batch);

    std::exception_ptr error;
    try {
      co_await repository->patchSettings(std::move(changes));
    } catch (...) {
      error = std::current_exception();
    }
    std::erase(inFlight_, batch);
    // Sent for an account that is no longer signed in: nothing here follows.
    if (batch->account != account_) co_return;
    if (error) {
      qWarning().noquote() << QStringLiteral("Настройки не отправлены: ") +
                                  l10n::russian(errorText(error));
      failed(batch->copyArrived);
      co_return;
    }
    retry_.reset();
    retryMs_ = kFirstRetryMs;
    retryTimer_->stop();
    // A key changed during the request keeps its mark; its own set has already
    // scheduled the next flush.
    for (const auto& [key, value] : batch->sent) {
      if (sameJson(currentOrNull(key), value)) unsent_.removeAll(key);
    }
    persist();
    // Keys a failed request beside this one carried go now that the server
    // takes them (a key changed meanwhile already has its flush coming).
    if (needsSending() && !timer_->isActive()) flushSoon();
  });
}

void SettingsNotifier::failed(bool copyArrived) {
  // The keys stay unsent; they go again once the wait has passed and a sync
  // has reached the server, whatever that sync's answer carried.
  retry_ = Retry{.due = false, .syncedSince = copyArrived};
  retryTimer_->start(retryMs_);
  retryMs_ = std::min(retryMs_ * 2, kLongestRetryMs);
}

void SettingsNotifier::retryDue() {
  if (!retry_) return;
  retry_->due = true;
  if (retry_->syncedSince) flushNow();
}

bool SettingsNotifier::onItsWay(const QString& key, const models::Json& value) const {
  for (const auto& batch : inFlight_) {
    if (batch->account != account_) continue;
    for (const auto& [sentKey, sentValue] : batch->sent) {
      if (sentKey == key && sameJson(sentValue, value)) return true;
    }
  }
  return false;
}

bool SettingsNotifier::needsSending() const {
  for (const QString& key : unsent_) {
    if (!onItsWay(key, currentOrNull(key))) return true;
  }
  return false;
}

bool SettingsNotifier::sendingAllowed() const { return !retry_ || retry_->due; }

void SettingsNotifier::applyRemote(const data::RemoteSettings& remote) {
  if (const std::optional<QString> account = signedIn()) adopt(*account);
  // A copy comes after every sync that reached the server.
  for (const auto& batch : inFlight_) batch->copyArrived = true;
  if (retry_) retry_->syncedSince = true;
  if (!remote.data) {
    // The server has nothing yet: this device's map seeds it.
    for (const auto& [key, value] : state()) markUnsent(key);
    persist();
    if (sendingAllowed() && needsSending()) flushNow();
    return;
  }
  if (!remote.data->is_object()) return;
  SettingsMap merged = fromJsonObject(*remote.data);
  for (const QString& key : unsent_) {
    const auto local = state().find(key);
    if (local == state().end()) {
      merged.erase(key);
    } else {
      merged[key] = local->second;
    }
  }
  // A copy that changes nothing is not written again (it arrives after
  // every successful sync), unless the map was never stored (migrated).
  const bool changed = !sameSettings(merged, state());
  if (changed) setState(std::move(merged));
  if (changed || (prefs_ && !prefs_->getString(mapKey))) persist();
  if (sendingAllowed() && needsSending()) flushNow();
}

const platform::NotifierProvider<SettingsNotifier> settingsProvider =
    platform::notifierProvider<SettingsNotifier>(QStringLiteral("settingsProvider"));

const platform::Family<QString, std::optional<models::Json>> settingProvider =
    platform::family<QString, std::optional<models::Json>>(
        QStringLiteral("settingProvider"),
        [](platform::Ref& ref, const QString& key) -> std::optional<models::Json> {
          return ref.watch(
              settingsProvider.select([key](const SettingsMap& map) -> std::optional<models::Json> {
                const auto it = map.find(key);
                if (it == map.end()) return std::nullopt;
                return it->second;
              }));
        });

}  // namespace state
