/*
 * Holds secrets in a hash: read() gives nullopt for an absent key, while a stored empty string
 * comes back as a value.
 */
#include "platform/memory_secret_store.h"

namespace platform {

std::optional<QString> MemorySecretStore::read(const QString& key) {
  const auto it = values_.constFind(key);
  if (it == values_.constEnd()) return std::nullopt;
  return *it;
}

void MemorySecretStore::write(const QString& key, const QString& value) {
  values_.insert(key, value);
}

void MemorySecretStore::remove(const QString& key) { values_.remove(key); }

}  // namespace platform
