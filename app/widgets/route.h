#pragma once
// A route is something shown until it answers: a dialog or sheet of the
// modal layer, or a page of a Navigator. Its content closes it from inside
// with closeWith(widget, result) or dismiss(widget); the route answers once,
// and a route that goes away unanswered (its window, owner or layer went)
// answers nothing. The awaiting coroutine resumes on a later turn, and a frame
// destroyed while it waits is never resumed.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <any>
#include <coroutine>
#include <memory>
#include <optional>

namespace widgets {

namespace detail {

struct AnswerState {
  bool done = false;
  std::optional<std::any> value;
  std::coroutine_handle<> waiter;
  std::unique_ptr<QObject> guard;
};

// Completes the state once; the waiter (if any) resumes on a later turn.
void completeAnswer(AnswerState& state, std::optional<std::any> value);
QCoro::Task<std::optional<std::any>> awaitAnswer(std::shared_ptr<AnswerState> state);

template <typename T>
QCoro::Task<std::optional<T>> answerAs(QCoro::Task<std::optional<std::any>> answer) {
  std::optional<std::any> value = co_await std::move(answer);
  if (!value) co_return std::nullopt;
  co_return std::any_cast<T>(std::move(*value));
}

}  // namespace detail

class Route : public QWidget {
  Q_OBJECT

 public:
  explicit Route(QWidget* parent = nullptr);
  ~Route() override;

  // Answers (once; later calls do nothing) and leaves its layer.
  void finish(std::optional<std::any> result);
  bool isFinished() const { return state_->done; }
  // The answer, on a later turn after finish().
  QCoro::Task<std::optional<std::any>> answer() const { return detail::awaitAnswer(state_); }

 signals:
  void finished();

 protected:
  // Takes the route off the screen; called once, right after it answered.
  virtual void leave() = 0;

 private:
  std::shared_ptr<detail::AnswerState> state_;
};

// The route that holds widget (or is it); null when there is none.
Route* routeOf(const QWidget* widget);
// Closes the route that holds widget with result; false without a route.
bool closeWith(const QWidget* widget, std::any result);
// Closes the route that holds widget without an answer.
bool dismiss(const QWidget* widget);

}  // namespace widgets
