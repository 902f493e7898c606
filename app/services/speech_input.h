#pragma once
// The organiser's one way to listen: a listening run for a short command or
// a dictation, with the words heard so far, the sound level, and one report
// of how the run ended. BackendSpeechInput is its one implementation, over
// the platform's speech backend; it initialises the recogniser on first use
// (again after a failure), picks the locale by interface language, enforces
// the pause and total limits with its own timers and turns the recogniser's
// error codes into the user's words.

#include "platform/clock.h"
#include "platform/speech_backend.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace services {

class SpeechInput {
 public:
  // Called once when a run ends: a text for the user, or nothing when it
  // ended normally (also with silence; the caller decides what that means).
  using DoneCallback = std::function<void(std::optional<QString> error)>;
  using LevelCallback = std::function<void(double level)>;
  // The whole text of the run so far, and whether the recogniser calls it final.
  using ResultCallback = std::function<void(QString words, bool isFinal)>;

  virtual ~SpeechInput() = default;
  // Nothing once listening has started; otherwise a text for the user, and
  // onDone is never called for this attempt. A run still going on is
  // cancelled first (its onDone is not called).
  virtual QCoro::Task<std::optional<QString>> start(bool dictation, QStringList hints,
                                                    DoneCallback onDone, LevelCallback onLevel,
                                                    ResultCallback onResult) = 0;
  // Finishes with what was heard; onDone follows.
  virtual void stop() = 0;
  // Drops the run: onDone is not called for it.
  virtual void cancel() = 0;
};

// The user's words for a recogniser error code.
QString speechErrorText(const QString& code);

class BackendSpeechInput final : public SpeechInput {
 public:
  static constexpr qint64 kCommandPauseMs = 3000;
  static constexpr qint64 kDictationPauseMs = 5000;
  static constexpr qint64 kCommandTotalMs = 30000;
  static constexpr qint64 kDictationTotalMs = 120000;

  BackendSpeechInput(std::shared_ptr<platform::SpeechBackend> backend,
                     std::shared_ptr<platform::TimerFactory> timers);
  ~BackendSpeechInput() override;

  QCoro::Task<std::optional<QString>> start(bool dictation, QStringList hints, DoneCallback onDone,
                                            LevelCallback onLevel,
                                            ResultCallback onResult) override;
  void stop() override;
  void cancel() override;

  bool ready() const { return ready_; }
  const std::optional<QString>& localeId() const { return localeId_; }

 private:
  QCoro::Task<bool> initialize();
  void onError(const QString& code, bool permanent);
  void onStatus(const QString& status);
  void finish(std::optional<QString> error);
  void stopTimers();

  std::shared_ptr<platform::SpeechBackend> backend_;
  std::shared_ptr<platform::TimerFactory> timers_;
  std::unique_ptr<platform::Timer> pauseTimer_;
  std::unique_ptr<platform::Timer> totalTimer_;
  qint64 pauseMs_ = kCommandPauseMs;
  bool ready_ = false;
  std::optional<QString> localeId_;
  DoneCallback pendingDone_;
  std::optional<QString> pendingError_;
  LevelCallback onLevel_;
  ResultCallback onResult_;
  // Ends with this object, so a coroutine resumed after it sees that.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace services
