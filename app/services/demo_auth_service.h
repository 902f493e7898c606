#pragma once
// The sign-in of demo mode: no server, and every way in signs in the fixed
// user "demo-user" (a phone code only needs four characters), whose profile
// then shows the number signed in with. The change of user reaches listeners
// on a later turn of the event loop.

#include "platform/stream.h"
#include "services/auth_service.h"

#include <QObject>

#include <memory>

namespace data {
class MemoryRepository;
}

namespace services {

class DemoAuthService final : public AuthService {
 public:
  // demo: the demo's data, whose own profile takes the phone number a
  // sign-in gives (may be null).
  explicit DemoAuthService(std::shared_ptr<data::MemoryRepository> demo = nullptr);
  ~DemoAuthService() override;

  std::optional<QString> userId() const override { return userId_; }
  platform::Stream<std::optional<QString>> userIdChanges() const override {
    return userIds_.stream();
  }

  QCoro::Task<bool> phoneLoginEnabled() override;
  QCoro::Task<void> sendPhoneCode(QString phone) override;
  QCoro::Task<void> verifyPhoneCode(QString phone, QString code) override;
  QCoro::Task<void> startYandexLogin() override;
  QCoro::Task<void> completeYandexWithCode(QString code) override;
  QCoro::Task<void> signOut() override;

  std::optional<QString> loginError() const override { return std::nullopt; }
  platform::Stream<std::optional<QString>> watchLoginError() const override {
    return loginError_.stream();
  }

 private:
  void setUser(std::optional<QString> id);

  std::shared_ptr<data::MemoryRepository> demo_;
  std::optional<QString> userId_;
  platform::EventStreamController<std::optional<QString>> userIds_;
  // Holds "no error" from the start and never changes.
  platform::ValueStreamController<std::optional<QString>> loginError_{
      std::make_optional(std::optional<QString>())};
  std::unique_ptr<QObject> guard_;  // queued announcements die with the service
};

}  // namespace services
