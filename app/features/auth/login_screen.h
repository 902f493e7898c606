#pragma once
// The whole application while nobody is signed in: the phone-code sign-in
// (when the service offers it) and the Yandex ID sign-in. The screen never
// navigates by itself: a sign-in is seen only through the user id, and the
// root view then replaces the screen by the home shell (possibly while one
// of its steps is still on its way: every step holds a QPointer to the
// screen and checks it after each await).

#include "platform/clock.h"
#include "platform/providers.h"
#include "platform/subscription.h"
#include "widgets/jobs.h"
#include "widgets/ui_helpers.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace services {
class AuthService;
enum class PhoneLogin;
}  // namespace services

namespace widgets {
class Route;
}

namespace features {

// How long the screen waits before it asks a service that could not be
// reached again: 2 s, doubling with each failed attempt (0 is the first), at
// most a minute.
qint64 phoneLoginRetryDelayMs(int attempt);

class LoginScreen : public QWidget {
  Q_OBJECT

 public:
  explicit LoginScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~LoginScreen() override;

  bool isBusy() const { return busy_; }
  // Whether the service said it offers the phone sign-in.
  bool phoneLoginOffered() const { return phoneOffered_; }
  // The service could not be asked whether it offers the phone sign-in; the
  // screen says so and asks again.
  bool serviceUnreachable() const { return unreachable_; }
  // The number a code was sent to (normalised): the code step is showing.
  const std::optional<QString>& codeSentTo() const { return codeSentTo_; }

  QLineEdit* phoneField() const { return phoneField_; }
  QLineEdit* codeField() const { return codeField_; }
  QPushButton* sendCodeButton() const { return sendCodeButton_; }
  QPushButton* verifyButton() const { return verifyButton_; }
  QPushButton* changeNumberButton() const { return changeNumberButton_; }
  QPushButton* yandexButton() const { return yandexButton_; }
  QLabel* codeSentLabel() const { return codeSentLabel_; }
  QLabel* loginErrorLabel() const { return loginError_; }
  QWidget* unreachableNotice() const { return unreachableNotice_; }
  QPushButton* retryButton() const { return retryButton_; }
  QFrame* demoCard() const { return demoCard_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  widgets::Job askPhoneLogin();
  void phoneLoginAnswered(services::PhoneLogin answer);
  // One sign-in step: busy while it runs, a failure shown as a message; true
  // when it completed.
  QCoro::Task<bool> runStep(widgets::Action action);
  platform::Work<bool> runStepJob(widgets::Action action);
  void sendCode();
  void verify();
  void changeNumber();
  widgets::Job signInWithYandex();
  void showLoginError(const std::optional<QString>& text);
  void refresh();
  // Colours and sizes of the current theme and scale.
  void applyColors();

  std::shared_ptr<services::AuthService> auth_;
  bool demo_ = false;
  bool busy_ = false;
  bool phoneOffered_ = false;
  bool unreachable_ = false;
  bool asking_ = false;  // /auth/config is being asked
  int failedAsks_ = 0;   // in a row, for the growing wait
  std::shared_ptr<platform::TimerFactory> timers_;
  std::unique_ptr<platform::Timer> retryTimer_;
  // The Yandex code prompt while it is open.
  QPointer<widgets::Route> codePrompt_;
  std::optional<QString> codeSentTo_;
  platform::Subscription loginErrors_;

  QWidget* phoneStep_ = nullptr;
  QWidget* codeStep_ = nullptr;
  QWidget* orRow_ = nullptr;
  QWidget* unreachableNotice_ = nullptr;
  QPushButton* retryButton_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QFrame* demoCard_ = nullptr;
  QLineEdit* phoneField_ = nullptr;
  QLineEdit* codeField_ = nullptr;
  QPushButton* sendCodeButton_ = nullptr;
  QPushButton* verifyButton_ = nullptr;
  QPushButton* changeNumberButton_ = nullptr;
  QPushButton* yandexButton_ = nullptr;
  QLabel* codeSentLabel_ = nullptr;
  QLabel* loginError_ = nullptr;
  QWidget* column_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features
