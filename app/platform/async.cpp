#include "platform/async.h"

#include <QtDebug>

namespace platform {

namespace detail {

std::unique_ptr<QObject> queueResume(std::coroutine_handle<> handle) {
  auto guard = std::make_unique<QObject>();
  // Deleting the guard removes the queued call with it.
  QMetaObject::invokeMethod(
      guard.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
  return guard;
}

}  // namespace detail

void Sleep::await_suspend(std::coroutine_handle<> handle) {
  timer_ = timers_->oneShot();
  // Resume through a queued call rather than inside the timer's callback: the
  // resumed frame may destroy this awaiter, and with it the timer.
  timer_->setCallback([this, handle] { guard_ = detail::queueResume(handle); });
  timer_->start(ms_);
}

namespace {

QCoro::Task<> guardedRun(QCoro::Task<> task, QString label) {
  try {
    co_await task;
  } catch (const std::exception& error) {
    qWarning().noquote() << label + QStringLiteral(": ") + QString::fromUtf8(error.what());
  } catch (...) {
    qWarning().noquote() << label + QStringLiteral(": неизвестная ошибка");
  }
}

}  // namespace

void spawn(QCoro::Task<> task, QString label) { guardedRun(std::move(task), std::move(label)); }

}  // namespace platform
