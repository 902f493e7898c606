#pragma once
// Per-user protected storage for secrets (the stored login). Synchronous: the
// session must be restored before the first screen is built.

#include <QString>

#include <optional>

namespace platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual void write(const QString& key, const QString& value) = 0;
  virtual void remove(const QString& key) = 0;
};

}  // namespace platform
