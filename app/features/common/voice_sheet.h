#pragma once
// The listening sheet: the one way the organiser asks the user to speak. It
// starts listening as it opens, shows the words as they are recognised and
// closes with them when the recogniser ends with words; after silence or an
// error it stays open with the reason and "Повторить". Closing it while it
// listens, in any way, cancels the recogniser.

#include "platform/providers.h"
#include "services/speech_input.h"
#include "widgets/jobs.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace features::common {

// The recognised text (trimmed, never empty), or nothing when the sheet
// closed otherwise ("Отмена", Escape, a tap outside, the parent going away).
QCoro::Task<std::optional<QString>> listenSpeech(QWidget* parent, QString title,
                                                 bool dictation = false,
                                                 std::optional<QString> example = std::nullopt,
                                                 QStringList hints = {});

// The round microphone button: grows with the sound level while listening.
class MicButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit MicButton(QWidget* parent = nullptr);
  void setListening(bool listening);
  // The level clamped to 0..10 scales the button by 1 + level / 25 over 120 ms.
  void setLevel(double level);
  bool listening() const { return listening_; }
  double targetScale() const { return target_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void animateTo(double scale);

  bool listening_ = false;
  double scale_ = 1.0;
  double target_ = 1.0;
  QVariantAnimation* animation_;
};

class VoiceSheet final : public QWidget {
  Q_OBJECT

 public:
  VoiceSheet(platform::ProviderContainer& container, QString title, std::optional<QString> example,
             bool dictation, QStringList hints, QWidget* parent = nullptr);
  ~VoiceSheet() override;

  bool listening() const { return listening_; }
  const QString& text() const { return text_; }
  const std::optional<QString>& error() const { return error_; }

  MicButton* micButton() const { return mic_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* exampleLabel() const { return example_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* doneButton() const { return done_; }
  QPushButton* retryButton() const { return retry_; }

  // Starts a listening run (the sheet does this as it opens).
  void start();
  // Cancels the recogniser when the sheet still listens.
  void cancelListening();

 private:
  QCoro::Task<void> run();
  void done(std::optional<QString> error);
  void refresh();

  platform::ProviderContainer& container_;
  std::shared_ptr<services::SpeechInput> speech_;
  bool dictation_;
  QStringList hints_;
  std::optional<QString> exampleText_;
  QString text_;
  std::optional<QString> error_;
  bool listening_ = false;
  // Counts runs, so a late report of an earlier run changes nothing.
  int run_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  MicButton* mic_;
  QLabel* status_;
  QLabel* example_;
  QPushButton* cancel_;
  QPushButton* done_;
  QPushButton* retry_;
  QString shownStatus_;
  widgets::Jobs jobs_{this};
};

}  // namespace features::common
