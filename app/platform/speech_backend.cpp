/*
 * Provides a recogniser that cannot start and a scripted one whose reports arrive through the
 * event loop. In the scripted one, calls change the counters and listening_ at once, while later()
 * queues the matching handler call, which looks up handlers_ on delivery.
 */
#include "platform/speech_backend.h"

#include "platform/async.h"

#include <QMetaObject>

namespace platform {

QCoro::Task<bool> UnavailableSpeechBackend::initialize(SpeechHandlers) { co_return false; }

QCoro::Task<QStringList> UnavailableSpeechBackend::locales() { co_return QStringList(); }

QCoro::Task<void> UnavailableSpeechBackend::cancel() { co_return; }

FakeSpeechBackend::FakeSpeechBackend() : guard_(std::make_unique<QObject>()) {}

FakeSpeechBackend::~FakeSpeechBackend() = default;

// The answer and the throw flag are read after the wait, so a test can still change them until
// then. A refused start keeps any earlier handlers.
QCoro::Task<bool> FakeSpeechBackend::initialize(SpeechHandlers handlers) {
  ++initializeCount;
  co_await laterTurn();
  if (initializeThrows) throw std::runtime_error("speech recogniser failed to start");
  if (initializeAnswer) handlers_ = std::move(handlers);
  co_return initializeAnswer;
}

QCoro::Task<QStringList> FakeSpeechBackend::locales() {
  co_await laterTurn();
  if (localesThrow) throw std::runtime_error("speech locales unavailable");
  co_return localeList;
}

void FakeSpeechBackend::listen(SpeechListenOptions options) {
  listens.push_back(std::move(options));
  listening_ = true;
  status(QStringLiteral("listening"));
}

// The call is counted even when nothing runs, but a second stop reports no status.
void FakeSpeechBackend::stop() {
  ++stopCount;
  if (!listening_) return;
  listening_ = false;
  status(QStringLiteral("notListening"));
  status(QStringLiteral("done"));
}

QCoro::Task<void> FakeSpeechBackend::cancel() {
  ++cancelCount;
  if (!listening_) co_return;
  listening_ = false;
  status(QStringLiteral("notListening"));
  // The status above is queued first, so it is delivered before this resumes.
  co_await laterTurn();
}

void FakeSpeechBackend::hear(const QString& words, bool isFinal) {
  later([this, words, isFinal] {
    if (handlers_.onResult) handlers_.onResult(words, isFinal);
  });
}

void FakeSpeechBackend::level(double value) {
  later([this, value] {
    if (handlers_.onLevel) handlers_.onLevel(value);
  });
}

// A scripted end status also ends the run, so a stop() after "done" adds to the count and reports
// nothing.
void FakeSpeechBackend::status(const QString& status) {
  if (status == QLatin1String("done") || status == QLatin1String("notListening")) {
    listening_ = false;
  }
  later([this, status] {
    if (handlers_.onStatus) handlers_.onStatus(status);
  });
}

void FakeSpeechBackend::error(const QString& code, bool permanent) {
  if (permanent) listening_ = false;
  later([this, code, permanent] {
    if (handlers_.onError) handlers_.onError(code, permanent);
  });
}

// guard_ is the context object: destroying it discards queued calls, so none runs with a dangling
// `this`.
void FakeSpeechBackend::later(std::function<void()> report) {
  QMetaObject::invokeMethod(guard_.get(), std::move(report), Qt::QueuedConnection);
}

}  // namespace platform
