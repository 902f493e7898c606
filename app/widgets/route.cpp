/*
 * Passes one answer from a route to the coroutine awaiting it, through an AnswerState that both
 * hold by shared_ptr, so either may go first. completeAnswer stores the value and queues the
 * resume if a waiter is registered; if the answer came earlier, the awaiter queues the resume
 * itself as it suspends. closeWith and dismiss climb the widget parents to the nearest route and
 * finish it.
 */
#include "widgets/route.h"

#include "platform/async.h"

namespace widgets {

namespace detail {

namespace {

class AnswerAwaiter {
 public:
  explicit AnswerAwaiter(std::shared_ptr<AnswerState> state) : state_(std::move(state)) {}
  AnswerAwaiter(AnswerAwaiter&& other) noexcept
      : state_(std::move(other.state_)), handle_(other.handle_) {}
  AnswerAwaiter& operator=(AnswerAwaiter&&) = delete;
  ~AnswerAwaiter() {
    // A frame destroyed while waiting must not be resumed later.
    if (state_ && state_->waiter == handle_) {
      state_->waiter = {};
      state_->guard.reset();
    }
  }

  // Suspends even when the answer is already there, so that case too resumes through the queue.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    handle_ = handle;
    state_->waiter = handle;
    if (state_->done) state_->guard = platform::detail::queueResume(handle);
  }
  std::optional<std::any> await_resume() {
    state_->waiter = {};
    // The queued call that resumed this frame is still on the stack: let its
    // object go on a later turn.
    if (state_->guard) state_->guard.release()->deleteLater();
    return std::move(state_->value);
  }

 private:
  std::shared_ptr<AnswerState> state_;
  std::coroutine_handle<> handle_;
};

}  // namespace

void completeAnswer(AnswerState& state, std::optional<std::any> value) {
  if (state.done) return;
  state.done = true;
  state.value = std::move(value);
  if (state.waiter) state.guard = platform::detail::queueResume(state.waiter);
}

QCoro::Task<std::optional<std::any>> awaitAnswer(std::shared_ptr<AnswerState> state) {
  co_return co_await AnswerAwaiter(std::move(state));
}

}  // namespace detail

Route::Route(QWidget* parent) : QWidget(parent), state_(std::make_shared<detail::AnswerState>()) {}

// Not finish(): the derived leave() is gone by now. After a finish() the done flag makes this a
// no-op.
Route::~Route() { detail::completeAnswer(*state_, std::nullopt); }

void Route::finish(std::optional<std::any> result) {
  if (state_->done) return;
  detail::completeAnswer(*state_, std::move(result));
  // The answer is stored first, so whatever leave() triggers sees the route as finished. leave()
  // must not delete the route on the spot: finished() is still emitted from it.
  leave();
  emit finished();
}

Route* routeOf(const QWidget* widget) {
  for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(w)) return route;
  }
  return nullptr;
}

bool closeWith(const QWidget* widget, std::any result) {
  Route* route = routeOf(widget);
  if (!route) return false;
  route->finish(std::move(result));
  return true;
}

bool dismiss(const QWidget* widget) {
  Route* route = routeOf(widget);
  if (!route) return false;
  route->finish(std::nullopt);
  return true;
}

}  // namespace widgets
