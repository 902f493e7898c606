#pragma once
// The preferences store on disk: one flat JSON object in a file, replaced
// atomically, so the file always holds either the state before a write or the
// state after it. Changes made in one turn of the event loop reach the file
// together on a later turn (a burst of settings costs one write), and at the
// latest when the store is destroyed or the application quits. A write that
// fails leaves the file as it was and stays due: with timers it is tried
// again after a few seconds, then after longer and longer waits while it
// keeps failing, and in any case at the next change and at the end.
//
// A file that cannot be read or is not a JSON object is moved aside to
// "<path>.corrupt" (".corrupt.2", ".corrupt.3" ... when earlier ones are
// there; none is ever replaced) and the store starts empty. When it cannot
// be moved, the store keeps its changes in memory and never writes over it.

#include "platform/clock.h"
#include "platform/preferences_store.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

namespace platform {

class JsonPreferencesStore final : public PreferencesStore {
 public:
  // The store's file in the per-user application-support folder.
  static QString defaultPath();
  static constexpr qint64 kFirstRetryMs = 2'000;
  static constexpr qint64 kLongestRetryMs = 60'000;

  // Reads the file (a missing file is an empty store). Returns null when the
  // folder cannot be created, so that the app runs without a store. Without
  // timers a failed write is tried again only at the next change and at the
  // end.
  static std::unique_ptr<JsonPreferencesStore> open(const QString& path,
                                                    std::shared_ptr<TimerFactory> timers = nullptr);

  std::optional<QString> getString(const QString& key) const override;
  std::optional<QStringList> getStringList(const QString& key) const override;
  std::optional<qint64> getInt(const QString& key) const override;
  std::optional<bool> getBool(const QString& key) const override;
  void setString(const QString& key, const QString& value) override;
  void setStringList(const QString& key, const QStringList& value) override;
  void setInt(const QString& key, qint64 value) override;
  void setBool(const QString& key, bool value) override;
  void remove(const QString& key) override;
  QStringList keys(const QString& prefix = {}) const override;

  QString path() const { return path_; }

  ~JsonPreferencesStore() override;
  // Writes pending changes now; false when they are still owed to the disk.
  bool flush();

 private:
  JsonPreferencesStore(QString path, QJsonObject values, bool writable,
                       std::shared_ptr<TimerFactory> timers);
  void set(const QString& key, const QJsonValue& value);
  void scheduleSave();

  QString path_;
  QJsonObject values_;
  bool writable_ = true;
  bool dirty_ = false;
  // Owns the queued write and the quit hook: both end with the store.
  std::unique_ptr<QObject> guard_;
  bool scheduled_ = false;
  std::shared_ptr<TimerFactory> timers_;
  std::unique_ptr<Timer> retryTimer_;
  qint64 retryMs_ = kFirstRetryMs;
};

}  // namespace platform
