#pragma once
// The one way in and out of a user's session: a phone number with an SMS
// code, or Yandex ID (a browser page that ends in a return link or in a code
// the user pastes). It also says who is signed in: userId() now, and
// userIdChanges() with one event per change of the signed-in user (nothing
// after a sign-out). Failures are AppException or NetworkException.

#include "platform/stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace services {

// What the service says of the phone-code sign-in.
enum class PhoneLogin {
  offered,
  notOffered,
  // The service could not be asked (no connection, or it is down): ask again later.
  unreachable,
};

class AuthService {
 public:
  virtual ~AuthService() = default;

  virtual std::optional<QString> userId() const = 0;
  virtual platform::Stream<std::optional<QString>> userIdChanges() const = 0;

  // Whether the phone-code sign-in is offered; false too when the service
  // cannot be asked.
  virtual QCoro::Task<bool> phoneLoginEnabled() = 0;
  // The same, telling a service that cannot be reached from one that does not
  // offer the phone sign-in. By default from phoneLoginEnabled(), which never
  // reports the service unreachable.
  virtual QCoro::Task<PhoneLogin> askPhoneLogin();
  virtual QCoro::Task<void> sendPhoneCode(QString phone) = 0;
  // Signed in when it completes.
  virtual QCoro::Task<void> verifyPhoneCode(QString phone, QString code) = 0;
  virtual QCoro::Task<void> startYandexLogin() = 0;
  // Signed in when it completes.
  virtual QCoro::Task<void> completeYandexWithCode(QString code) = 0;
  virtual QCoro::Task<void> signOut() = 0;

  // The message of the last sign-in that failed through a return link, or
  // nothing; watchLoginError() gives the current value first, then changes.
  virtual std::optional<QString> loginError() const = 0;
  virtual platform::Stream<std::optional<QString>> watchLoginError() const = 0;
};

inline QCoro::Task<PhoneLogin> AuthService::askPhoneLogin() {
  const bool offered = co_await phoneLoginEnabled();
  co_return offered ? PhoneLogin::offered : PhoneLogin::notOffered;
}

}  // namespace services
