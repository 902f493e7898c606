#pragma once
// The key-value preferences store in the application-support folder. Keys are
// opaque text ("/" has no meaning). A write is seen by every later read at
// once and reaches the file on a later turn of the loop, or at exit.

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;
  virtual std::optional<QString> getString(const QString& key) const = 0;
  virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
  virtual std::optional<qint64> getInt(const QString& key) const = 0;
  virtual std::optional<bool> getBool(const QString& key) const = 0;
  virtual void setString(const QString& key, const QString& value) = 0;
  virtual void setStringList(const QString& key, const QStringList& value) = 0;
  virtual void setInt(const QString& key, qint64 value) = 0;
  virtual void setBool(const QString& key, bool value) = 0;
  virtual void remove(const QString& key) = 0;
  // Every key that starts with prefix (all keys for an empty prefix).
  virtual QStringList keys(const QString& prefix = {}) const = 0;
};

}  // namespace platform
