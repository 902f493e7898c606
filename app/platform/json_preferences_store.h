#pragma once
// The preferences store on disk: one flat JSON object in a file, replaced
// atomically on every change, so the file always holds either the state
// before a write or the state after it. A file that is not a JSON object is
// moved aside to "<path>.corrupt" and the store starts empty.

#include "platform/preferences_store.h"

#include <QJsonObject>

#include <memory>

namespace platform {

class JsonPreferencesStore final : public PreferencesStore {
 public:
  // The store's file in the per-user application-support folder.
  static QString defaultPath();
  // Reads the file (a missing file is an empty store). Returns null when the
  // folder cannot be created, so that the app runs without a store.
  static std::unique_ptr<JsonPreferencesStore> open(const QString& path);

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

 private:
  JsonPreferencesStore(QString path, QJsonObject values);
  void set(const QString& key, const QJsonValue& value);
  void save();

  QString path_;
  QJsonObject values_;
};

}  // namespace platform
