#pragma once
// The whole application while nobody is signed in: the phone-code sign-in
// (when the service offers it) and the Yandex ID sign-in. The screen never
// navigates by itself: a sign-in is seen only through the user id, and the
// root view then replaces the screen by the home shell (possibly while one
// of its steps is still on its way: every step holds a QPointer to the
// screen and checks it after each await).

#include "platform/providers.h"
#include "platform/subscription.h"
#include "widgets/ui_helpers.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace services {
class AuthService;
}

namespace features {

class LoginScreen : public QWidget {
  Q_OBJECT

 public:
  explicit LoginScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~LoginScreen() override;

  bool isBusy() const { return busy_; }
  // Whether the service said it offers the phone sign-in.
  bool phoneLoginOffered() const { return phoneOffered_; }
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
  QFrame* demoCard() const { return demoCard_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> askPhoneLogin();
  // One sign-in step: busy while it runs, a failure shown as a message.
  QCoro::Task<> runStep(widgets::Action action);
  void sendCode();
  void verify();
  void changeNumber();
  QCoro::Task<> signInWithYandex();
  void showLoginError(const std::optional<QString>& text);
  void refresh();
  // Colours and sizes of the current theme and scale.
  void applyColors();

  std::shared_ptr<services::AuthService> auth_;
  bool demo_ = false;
  bool busy_ = false;
  bool phoneOffered_ = false;
  std::optional<QString> codeSentTo_;
  platform::Subscription loginErrors_;

  QWidget* phoneStep_ = nullptr;
  QWidget* codeStep_ = nullptr;
  QWidget* orRow_ = nullptr;
  QFrame* demoCard_ = nullptr;
  QLineEdit* phoneField_ = nullptr;
  QLineEdit* codeField_ = nullptr;
  QPushButton* sendCodeButton_ = nullptr;
  QPushButton* verifyButton_ = nullptr;
  QPushButton* changeNumberButton_ = nullptr;
  QPushButton* yandexButton_ = nullptr;
  QLabel* codeSentLabel_ = nullptr;
  QLabel* loginError_ = nullptr;
  QAction* phoneIcon_ = nullptr;
  QWidget* column_ = nullptr;
};

}  // namespace features
