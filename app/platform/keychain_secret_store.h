#pragma once
// The secret store on the system keychain (Secret Service on Linux,
// Credential Manager on Windows). When the keychain cannot be used, secrets
// are kept in memory for the rest of the run and one console line says so
// (never with the value); nothing is ever written in the clear. remove()
// throws std::runtime_error when the keychain may still hold the entry.

#include "platform/memory_secret_store.h"
#include "platform/secret_store.h"

namespace platform {

class KeychainSecretStore final : public SecretStore {
 public:
  // service names the app's entries in the keychain.
  explicit KeychainSecretStore(QString service = QStringLiteral("daybern"));

  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

  // True once the keychain failed and secrets live in memory only.
  bool usingMemoryFallback() const { return fallback_; }

 private:
  void fallBack(const QString& reason);

  QString service_;
  bool fallback_ = false;
  MemorySecretStore memory_;
};

}  // namespace platform
