#pragma once
// The choice of the user's nickname, the handle project members mention them
// by in the chat ("@" and the nickname). The dialog proposes one (the
// profile's, else one made from the display name), checks 400 ms after the
// last keystroke whether the text is well formed and still free, and saves
// the normalised form (no "@", lower case) to the profile. Opened as an offer
// after sign-in (onboarding: a tap outside does not close it, the way out is
// "Позже") and from the settings.

#include "platform/clock.h"
#include "platform/providers.h"
#include "widgets/dialog_box.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace features {

// Completes when the dialog closes; nothing without a window or container.
QCoro::Task<> showNicknameDialog(QWidget* context, bool onboarding = false);

class NicknameDialog final : public widgets::DialogBox {
  Q_OBJECT

 public:
  enum class Check { idle, checking, free, taken, invalid };
  static constexpr qint64 checkDelayMs = 400;

  NicknameDialog(platform::ProviderContainer& container, bool onboarding,
                 QWidget* parent = nullptr);
  ~NicknameDialog() override;

  bool onboarding() const { return onboarding_; }
  Check check() const { return check_; }
  bool saving() const { return saving_; }
  const std::optional<QString>& saveError() const { return saveError_; }
  QLineEdit* field() const { return field_; }
  // The line under the field (the state's text, or the save's error).
  QLabel* hint() const { return hint_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* saveButton() const { return save_; }

  void save();

 private:
  void onChanged();
  void askAvailability();
  widgets::Job ask(QString nickname);
  widgets::Job store(QString nickname);
  void refresh();

  platform::ProviderContainer& container_;
  bool onboarding_;
  QLineEdit* field_;
  QLabel* hint_;
  QAction* stateIcon_;
  QPushButton* close_;
  QPushButton* save_;
  std::unique_ptr<platform::Timer> checkTimer_;
  Check check_ = Check::idle;
  bool saving_ = false;
  std::optional<QString> saveError_;
};

}  // namespace features
