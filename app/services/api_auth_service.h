#pragma once
// The sign-in of server mode, over the shared REST client, which keeps the
// session: userId() and userIdChanges() are the client's. Sign-in calls go
// without the bearer token. Return links from the browser are taken from the
// deep-link source for the service's whole life; only the registered return
// link counts, only while a browser sign-in started here is pending
// (returnLinkWindowSeconds at most), and only with the random "state" that
// this attempt put in its start address, once: any web page can open a return
// link, and one nobody asked for would sign the program into its sender's
// account. A login code that arrives while somebody is signed in is dropped
// too. The pasted code needs no state. A failed return link leaves
// its message in loginError() as plain text (no control characters, bounded length), for a
// plain-text label.

#include "data/api_client.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/deep_links.h"
#include "platform/jobs.h"
#include "platform/stream.h"
#include "platform/subscription.h"
#include "platform/url_opener.h"
#include "services/auth_service.h"

#include <functional>
#include <optional>

namespace services {

// The longest login error kept; a longer one is cut.
inline constexpr int maxLoginErrorLength = 300;
// How long after the browser sign-in starts its return link is taken.
inline constexpr int returnLinkWindowSeconds = 10 * 60;

class ApiAuthService final : public AuthService {
 public:
  // None is owned; each outlives the service.
  ApiAuthService(data::ApiClient& client, platform::UrlOpener& browser,
                 platform::DeepLinkSource& links, const platform::Clock& clock);
  ~ApiAuthService() override;

  std::optional<QString> userId() const override { return client_.userId(); }
  platform::Stream<std::optional<QString>> userIdChanges() const override {
    return client_.userIdChanges();
  }

  QCoro::Task<bool> phoneLoginEnabled() override;
  // Unreachable on no connection, a timeout or a status of 500 and above.
  QCoro::Task<PhoneLogin> askPhoneLogin() override;
  QCoro::Task<void> sendPhoneCode(QString phone) override;
  QCoro::Task<void> verifyPhoneCode(QString phone, QString code) override;
  QCoro::Task<void> startYandexLogin() override;
  QCoro::Task<void> completeYandexWithCode(QString code) override;
  // Forgets the session at once, then tells the server (its failures ignored).
  QCoro::Task<void> signOut() override;

  std::optional<QString> loginError() const override { return *loginError_.value(); }
  platform::Stream<std::optional<QString>> watchLoginError() const override {
    return loginError_.stream();
  }

  // The browser page of the Yandex sign-in for the attempt with this state.
  QUrl yandexStartAddress(const QString& state) const;

  // How many changes of a user wait in the device's queue; read when the
  // service ends the session, to tell that they are kept.
  void setQueuedChanges(std::function<int(const QString& userId)> count) {
    queuedChanges_ = std::move(count);
  }

 private:
  QCoro::Task<void> login(const char* path, data::Json body);
  QCoro::Task<void> takeInitialLink();
  void handleReturn(const QString& link);
  QCoro::Task<void> loginWithCode(QString code);
  void setLoginError(const QString& message);

  data::ApiClient& client_;
  platform::UrlOpener& browser_;
  platform::DeepLinkSource& links_;
  const platform::Clock& clock_;
  platform::ValueStreamController<std::optional<QString>> loginError_{
      std::make_optional(std::optional<QString>())};
  // When the browser sign-in now waiting for its return link started.
  std::optional<QDateTime> pendingSince_;
  // Its state, which its return link must carry back.
  std::optional<QString> pendingState_;
  platform::Subscription linkSubscription_;
  platform::Subscription userSubscription_;
  std::optional<QString> user_;
  std::function<int(const QString&)> queuedChanges_;
  // Last: its jobs end before any member they touch goes.
  platform::Jobs jobs_;
};

// The text as one plain line: control characters become spaces, and it is
// cut to `limit` characters.
QString plainMessage(const QString& text, int limit = maxLoginErrorLength);

}  // namespace services
