#pragma once
// The secret store's test double (and the keychain store's fallback): values
// live in memory for the life of the object.

#include "platform/secret_store.h"

#include <QHash>

namespace platform {

class MemorySecretStore final : public SecretStore {
 public:
  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

 private:
  QHash<QString, QString> values_;
};

}  // namespace platform
