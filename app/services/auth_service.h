#pragma once
// The sign-in service as the shared state sees it: who is signed in now, each
// change of the signed-in user, and signing out. The server and demo
// implementations add the ways in (phone code, Yandex ID).

#include "platform/stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace services {

class AuthService {
 public:
  virtual ~AuthService() = default;
  // The signed-in user's id, or nothing.
  virtual std::optional<QString> userId() const = 0;
  // One event per change of the signed-in user (nothing after a sign-out).
  virtual platform::Stream<std::optional<QString>> userIdChanges() const = 0;
  virtual QCoro::Task<void> signOut() = 0;
};

}  // namespace services
