#pragma once
// Our own thin layer over the system's speech recogniser. The organiser asks
// it to listen for a command or a dictation and learns, through the handlers
// given at initialisation, the words heard so far, the sound level, the
// listening status ("listening", "notListening", "done") and errors (a
// recogniser code and whether the error ends the run). Every handler is
// called on a later turn of the event loop, never inside the caller's stack.
//
// No recogniser is installed on Linux and Windows: they ship
// UnavailableSpeechBackend, whose initialisation fails. Tests script
// FakeSpeechBackend.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class SpeechListenMode {
  dictation,     // free text into a note
  confirmation,  // a short answer or command
};

struct SpeechListenOptions {
  bool partialResults = true;
  SpeechListenMode mode = SpeechListenMode::confirmation;
  bool punctuation = false;
  // The run ends after this much silence, and in any case after totalMs.
  qint64 pauseMs = 3000;
  qint64 totalMs = 30000;
  // Nothing: the recogniser's default.
  std::optional<QString> localeId;
  // Phrases the recogniser should expect; they stay with the recogniser.
  QStringList phrases;
};

struct SpeechHandlers {
  // The whole text of the run so far, and whether the recogniser calls it final.
  std::function<void(const QString& words, bool isFinal)> onResult;
  std::function<void(double level)> onLevel;
  std::function<void(const QString& status)> onStatus;
  std::function<void(const QString& code, bool permanent)> onError;
};

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // Prepares the recogniser and keeps the handlers; false (or a throw) when
  // it cannot be used, typically without microphone access.
  virtual QCoro::Task<bool> initialize(SpeechHandlers handlers) = 0;
  // The recogniser's locale identifiers ("en_US"), in its own order.
  virtual QCoro::Task<QStringList> locales() = 0;
  virtual bool isListening() const = 0;
  // Starts a listening run.
  virtual void listen(SpeechListenOptions options) = 0;
  // Stops listening and finishes with what was heard; the status follows.
  virtual void stop() = 0;
  // Drops what was heard; completes after the run's last status was delivered.
  virtual QCoro::Task<void> cancel() = 0;
};

// The backend of the desktop builds: nothing to listen with.
class UnavailableSpeechBackend final : public SpeechBackend {
 public:
  QCoro::Task<bool> initialize(SpeechHandlers handlers) override;
  QCoro::Task<QStringList> locales() override;
  bool isListening() const override { return false; }
  void listen(SpeechListenOptions) override {}
  void stop() override {}
  QCoro::Task<void> cancel() override;
};

// The test double. It records every call and reports only what the test
// scripts, each report on a later turn; it enforces no time limits.
class FakeSpeechBackend final : public SpeechBackend {
 public:
  FakeSpeechBackend();
  ~FakeSpeechBackend() override;

  // The next initialisations' answer; a throw when initializeThrows.
  bool initializeAnswer = true;
  bool initializeThrows = false;
  QStringList localeList;
  bool localesThrow = false;

  int initializeCount = 0;
  std::vector<SpeechListenOptions> listens;
  int stopCount = 0;
  int cancelCount = 0;

  QCoro::Task<bool> initialize(SpeechHandlers handlers) override;
  QCoro::Task<QStringList> locales() override;
  bool isListening() const override { return listening_; }
  // Reports "listening" on a later turn.
  void listen(SpeechListenOptions options) override;
  // Ends the run: "notListening", then "done".
  void stop() override;
  // Ends the run with "notListening", then completes.
  QCoro::Task<void> cancel() override;

  // What the recogniser reports, each on a later turn.
  void hear(const QString& words, bool isFinal = false);
  void level(double value);
  void status(const QString& status);
  void error(const QString& code, bool permanent);

 private:
  void later(std::function<void()> report);

  SpeechHandlers handlers_;
  bool listening_ = false;
  std::unique_ptr<QObject> guard_;
};

}  // namespace platform
