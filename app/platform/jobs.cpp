#include "platform/jobs.h"

#include <QtDebug>

#include <algorithm>

namespace platform {

namespace detail {

Relay relayTo(std::shared_ptr<const JobsCore> core, std::coroutine_handle<> job) {
  // Runs when the awaited work resumes it; the work is done with the job's
  // handle by then, so destroying the job frame here leaves nothing behind.
  if (core->alive) {
    job.resume();
  } else {
    job.destroy();
  }
  co_return;
}

namespace {

// Awaits a job's end; resumes its awaiter on a later turn, and a frame
// destroyed while waiting leaves the list.
class DoneWaiter {
 public:
  explicit DoneWaiter(std::shared_ptr<JobDone> done) : done_(std::move(done)) {}
  // Moved only before it suspends, while it is on no list.
  DoneWaiter(DoneWaiter&&) = default;
  DoneWaiter& operator=(DoneWaiter&&) = delete;
  ~DoneWaiter() {
    if (done_) std::erase_if(done_->waiters, [this](const auto& w) { return w.first == &guard_; });
  }
  bool await_ready() const noexcept { return done_->finished; }
  void await_suspend(std::coroutine_handle<> handle) {
    done_->waiters.emplace_back(&guard_, handle);
  }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<JobDone> done_;
  std::unique_ptr<QObject> guard_;
};

QCoro::Task<> awaitDone(std::shared_ptr<JobDone> done) { co_await DoneWaiter(std::move(done)); }

}  // namespace

void JobDone::finish() {
  finished = true;
  for (const auto& [guard, handle] : waiters) {
    auto queued = std::make_unique<QObject>();
    // Deleting the guard (with its waiter) removes the queued call with it.
    QMetaObject::invokeMethod(
        queued.get(), [handle = handle] { handle.resume(); }, Qt::QueuedConnection);
    *guard = std::move(queued);
  }
  waiters.clear();
}

void JobPromise::logFailure() const noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    qWarning().noquote() << label + QStringLiteral(": ") + QString::fromUtf8(error.what());
  } catch (...) {
    qWarning().noquote() << label + QStringLiteral(": неизвестная ошибка");
  }
}

JobPromise::~JobPromise() {
  if (keyed && core) {
    const auto found = core->running.find(label);
    if (found != core->running.end()) core->running.erase(found);
  }
  if (done) done->finish();
}

}  // namespace detail

Jobs::Jobs() : core_(std::make_shared<detail::JobsCore>()) {}

Jobs::Jobs(QObject* owner) : owner_(owner), core_(std::make_shared<detail::JobsCore>()) {}

Jobs::~Jobs() { end(); }

void Jobs::end() { core_->alive = false; }

QCoro::Task<> Jobs::startFrame(QString label, bool keyed, std::coroutine_handle<> frame,
                               detail::JobPromise& promise) {
  auto done = std::make_shared<detail::JobDone>();
  promise.core = core_;
  promise.done = done;
  promise.label = label;
  promise.keyed = keyed;
  if (keyed) core_->running.insert(std::move(label));
  // Runs to its first suspension; a job that never suspends ends here.
  frame.resume();
  return detail::awaitDone(std::move(done));
}

QCoro::Task<> Jobs::finished() { co_return; }

}  // namespace platform
