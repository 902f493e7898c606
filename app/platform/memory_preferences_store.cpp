/*
 * Keeps preferences of several types in one sorted map of variants. The typed getters go through
 * get(), which compares the stored type, so reading a string key with getInt() gives nullopt and
 * no conversion takes place. Each setter and remove() raises the write counter.
 */
#include "platform/memory_preferences_store.h"

namespace platform {

template <typename T>
std::optional<T> MemoryPreferencesStore::get(const QString& key) const {
  const auto it = values_.constFind(key);
  // Typed like the file store: a value of another type reads as absent.
  if (it == values_.constEnd() || it->metaType() != QMetaType::fromType<T>()) return std::nullopt;
  return it->value<T>();
}

std::optional<QString> MemoryPreferencesStore::getString(const QString& key) const {
  return get<QString>(key);
}

std::optional<QStringList> MemoryPreferencesStore::getStringList(const QString& key) const {
  return get<QStringList>(key);
}

std::optional<qint64> MemoryPreferencesStore::getInt(const QString& key) const {
  return get<qint64>(key);
}

std::optional<bool> MemoryPreferencesStore::getBool(const QString& key) const {
  return get<bool>(key);
}

void MemoryPreferencesStore::setString(const QString& key, const QString& value) {
  values_.insert(key, value);
  ++writes_;
}

void MemoryPreferencesStore::setStringList(const QString& key, const QStringList& value) {
  values_.insert(key, value);
  ++writes_;
}

void MemoryPreferencesStore::setInt(const QString& key, qint64 value) {
  // getInt() asks for exactly qint64, so the stored variant must carry that type.
  values_.insert(key, QVariant::fromValue(value));
  ++writes_;
}

void MemoryPreferencesStore::setBool(const QString& key, bool value) {
  values_.insert(key, value);
  ++writes_;
}

void MemoryPreferencesStore::remove(const QString& key) {
  values_.remove(key);
  // Counted even when the key was absent.
  ++writes_;
}

QStringList MemoryPreferencesStore::keys(const QString& prefix) const {
  QStringList result;
  for (auto it = values_.constBegin(); it != values_.constEnd(); ++it) {
    // An empty prefix matches every key, and the map's order makes the result sorted.
    if (it.key().startsWith(prefix)) result.append(it.key());
  }
  return result;
}

}  // namespace platform
