/*
 * Runs one listening session at a time over the speech backend. start() initialises the recogniser
 * if needed, cancels a run still going on, stores the caller's callbacks, starts both timers and
 * then listens. The backend answers through the handlers given at initialisation; errors and
 * closing statuses meet in finish(), which reports the end at most once per run. Handlers and
 * coroutines share the alive_ flag and test it before touching members, since the object may be
 * destroyed while they wait.
 */
#include "services/speech_input.h"

#include "l10n/l10n.h"
#include "platform/async.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace services {

// Codes match exactly, and an unlisted one gets the general text at the end.
QString speechErrorText(const QString& code) {
  static const QStringList silence = {QStringLiteral("error_no_match"),
                                      QStringLiteral("error_speech_timeout"),
                                      QStringLiteral("no-speech")};
  static const QStringList permission = {QStringLiteral("error_permission"),
                                         QStringLiteral("error_insufficient_permissions"),
                                         QStringLiteral("not-allowed")};
  static const QStringList network = {QStringLiteral("error_network"),
                                      QStringLiteral("error_network_timeout"),
                                      QStringLiteral("network")};
  if (silence.contains(code)) return l10n::tr("Не расслышал, попробуйте ещё раз");
  if (permission.contains(code)) return l10n::tr("Нет доступа к микрофону");
  if (network.contains(code)) return l10n::tr("Нет связи со службой распознавания речи");
  return l10n::tr("Не удалось распознать речь");
}

BackendSpeechInput::BackendSpeechInput(std::shared_ptr<platform::SpeechBackend> backend,
                                       std::shared_ptr<platform::TimerFactory> timers)
    : backend_(std::move(backend)), timers_(std::move(timers)) {
  pauseTimer_ = timers_->oneShot();
  totalTimer_ = timers_->oneShot();
  // The limits end the run as the user's own "stop" would: with what was heard.
  pauseTimer_->setCallback([this] { stop(); });
  totalTimer_->setCallback([this] { stop(); });
}

BackendSpeechInput::~BackendSpeechInput() { *alive_ = false; }

QCoro::Task<bool> BackendSpeechInput::initialize() {
  if (ready_) co_return true;
  // A copy in the coroutine's frame outlives the object, so the flag stays readable after each
  // await.
  std::shared_ptr<bool> alive = alive_;
  platform::SpeechHandlers handlers{
      .onResult =
          [this, alive](const QString& words, bool isFinal) {
            // The flag comes first because onResult_ is itself a member. Words arriving after
            // stop() still reach the caller, but don't restart the stopped pause timer.
            if (!*alive || !onResult_) return;
            // Words are speech: the pause counts from the last of them.
            if (pauseTimer_->isActive()) pauseTimer_->start(pauseMs_);
            // Called through a copy: the callback may call cancel(), which clears the member while
            // it would be running.
            ResultCallback onResult = onResult_;
            onResult(words, isFinal);
          },
      .onLevel =
          [this, alive](double level) {
            if (!*alive || !onLevel_) return;
            LevelCallback onLevel = onLevel_;
            onLevel(level);
          },
      .onStatus =
          [this, alive](const QString& status) {
            if (*alive) onStatus(status);
          },
      .onError =
          [this, alive](const QString& code, bool permanent) {
            if (*alive) onError(code, permanent);
          },
  };
  bool ok = false;
  try {
    QCoro::Task<bool> initializing = backend_->initialize(std::move(handlers));
    ok = co_await std::move(initializing);
  } catch (const std::exception& error) {
    qWarning() << "speech: the recogniser failed to initialise:" << error.what();
    ok = false;
  }
  if (!*alive) co_return false;
  ready_ = ok;
  if (!ready_) co_return false;

  // The first locale with the prefix wins: for "en", the list ru-RU, en-GB, en-US gives en-GB.
  const QString prefix = l10n::isEnglish() ? QStringLiteral("en") : QStringLiteral("ru");
  localeId_.reset();
  try {
    QCoro::Task<QStringList> listing = backend_->locales();
    const QStringList locales = co_await std::move(listing);
    if (!*alive) co_return false;
    for (const QString& locale : locales) {
      if (locale.toLower().startsWith(prefix)) {
        localeId_ = locale;
        break;
      }
    }
  } catch (const std::exception&) {
    // Without the list the recogniser uses its own default.
  }
  // Covers a listing that threw after the object was gone, where the check inside the try was
  // skipped.
  co_return *alive;
}

QCoro::Task<std::optional<QString>> BackendSpeechInput::start(bool dictation, QStringList hints,
                                                              DoneCallback onDone,
                                                              LevelCallback onLevel,
                                                              ResultCallback onResult) {
  std::shared_ptr<bool> alive = alive_;
  QCoro::Task<bool> initializing = initialize();
  const bool ok = co_await std::move(initializing);
  if (!*alive) co_return std::nullopt;
  if (!ok) co_return l10n::tr("Распознавание речи недоступно: проверьте доступ к микрофону");

  if (backend_->isListening()) {
    // The earlier run's owner is replaced: it hears nothing more.
    pendingDone_ = nullptr;
    onLevel_ = nullptr;
    onResult_ = nullptr;
    stopTimers();
    // The callbacks are already cleared, so a "done" status raised during this wait stops in
    // finish() and can't end the new run, whose callbacks are stored only afterwards.
    QCoro::Task<void> cancelling = backend_->cancel();
    co_await std::move(cancelling);
    if (!*alive) co_return std::nullopt;
  }

  // Otherwise a temporary error left from an earlier run would be reported as this one's.
  pendingError_.reset();
  pendingDone_ = std::move(onDone);
  onLevel_ = std::move(onLevel);
  onResult_ = std::move(onResult);

  platform::SpeechListenOptions options;
  options.partialResults = true;
  options.mode =
      dictation ? platform::SpeechListenMode::dictation : platform::SpeechListenMode::confirmation;
  options.punctuation = dictation;
  options.pauseMs = dictation ? kDictationPauseMs : kCommandPauseMs;
  options.totalMs = dictation ? kDictationTotalMs : kCommandTotalMs;
  options.localeId = localeId_;
  options.phrases = std::move(hints);
  // Kept for the restarts in onResult. A command whose last words come at 10 s stops at 13 s;
  // unbroken speech stops at 30 s.
  pauseMs_ = options.pauseMs;
  pauseTimer_->start(options.pauseMs);
  totalTimer_->start(options.totalMs);
  backend_->listen(std::move(options));
  co_return std::nullopt;
}

// Leaves the callbacks in place: late words still arrive, and onDone waits for the backend's
// closing status.
void BackendSpeechInput::stop() {
  stopTimers();
  backend_->stop();
}

void BackendSpeechInput::cancel() {
  pendingDone_ = nullptr;
  onLevel_ = nullptr;
  onResult_ = nullptr;
  stopTimers();
  // Nobody waits for the cancellation; the backend ends it on its own turn.
  platform::spawn(backend_->cancel(), QStringLiteral("speech.cancel"));
}

// A temporary error is held until the closing status, and a later one replaces it; a permanent one
// ends the run immediately.
void BackendSpeechInput::onError(const QString& code, bool permanent) {
  pendingError_ = speechErrorText(code);
  if (permanent) finish(std::exchange(pendingError_, std::nullopt));
}

void BackendSpeechInput::onStatus(const QString& status) {
  if (status == QLatin1String("done") || status == QLatin1String("notListening")) {
    finish(std::exchange(pendingError_, std::nullopt));
  }
}

// All run state is cleared before done is called, because done may start a new run whose callbacks
// and timers must survive. A second closing event finds no callback and returns.
void BackendSpeechInput::finish(std::optional<QString> error) {
  DoneCallback done = std::exchange(pendingDone_, nullptr);
  if (!done) return;
  stopTimers();
  onLevel_ = nullptr;
  onResult_ = nullptr;
  done(std::move(error));
}

void BackendSpeechInput::stopTimers() {
  pauseTimer_->stop();
  totalTimer_->stop();
}

}  // namespace services
