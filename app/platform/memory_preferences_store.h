#pragma once
// The preferences store's test double: the same typed reads and writes as the
// file store, kept in memory. Counts writes so tests can see a write happen.

#include "platform/preferences_store.h"

#include <QMap>
#include <QVariant>

namespace platform {

class MemoryPreferencesStore final : public PreferencesStore {
 public:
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

  int writeCount() const { return writes_; }

 private:
  template <typename T>
  std::optional<T> get(const QString& key) const;

  QMap<QString, QVariant> values_;
  int writes_ = 0;
};

}  // namespace platform
