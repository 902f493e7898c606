#pragma once
// Async building blocks on Qt's one event loop, on top of QCoro tasks:
// - laterTurn(): resume on a later turn of the loop, never inside the caller;
// - sleepFor(): wait on an injected timer (virtual time in tests);
// - SingleFlight<T>: one operation in progress that every caller awaits; each
//   caller gets the outcome (value or exception) on a later turn;
// - spawn(): start a task that nobody awaits, logging what it throws.
// Every awaiter owns the object its resumption is queued on, so a frame that
// is destroyed while suspended is never resumed.
// GCC 12 destroys a class-type temporary twice when it is passed by value to a
// coroutine inside a co_await expression (`co_await f(Options{...})`): name
// such arguments first (`Options o{...}; co_await f(std::move(o));`).

#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

namespace detail {

// Queues handle.resume() on a later turn; the queued call dies with the
// returned object.
std::unique_ptr<QObject> queueResume(std::coroutine_handle<> handle);

}  // namespace detail

class LaterTurn {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { guard_ = detail::queueResume(handle); }
  void await_resume() const noexcept {}

 private:
  std::unique_ptr<QObject> guard_;
};

// co_await laterTurn(): let everything already queued run first.
inline LaterTurn laterTurn() { return {}; }

class Sleep {
 public:
  Sleep(TimerFactory& timers, qint64 ms) : timers_(&timers), ms_(ms) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  TimerFactory* timers_;
  qint64 ms_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<QObject> guard_;
};

// co_await sleepFor(timers, 800): resumes on a later turn once ms have passed.
inline Sleep sleepFor(TimerFactory& timers, qint64 ms) { return Sleep(timers, ms); }

// Starts a task that nobody awaits. What it throws is logged with the label
// (the exception's what(), never data) instead of being lost.
void spawn(QCoro::Task<> task, QString label);

template <typename T>
class SingleFlight {
 public:
  using Operation = std::function<QCoro::Task<T>()>;

  SingleFlight() : slot_(std::make_shared<Slot>()) {}
  SingleFlight(const SingleFlight&) = delete;
  SingleFlight& operator=(const SingleFlight&) = delete;

  bool inFlight() const { return slot_->current != nullptr; }

  // Starts operation() when nothing is in progress; otherwise joins the
  // operation in progress. Either way the caller awaits its outcome, which
  // arrives on a later turn. The operation goes on when this object dies.
  QCoro::Task<T> run(Operation operation) {
    std::shared_ptr<Flight> flight = slot_->current;
    if (!flight) {
      flight = std::make_shared<Flight>();
      slot_->current = flight;
      start(flight, slot_, std::move(operation));
    }
    return join(std::move(flight));
  }

 private:
  struct Waiter;
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, std::optional<T>>;

  struct Flight {
    bool done = false;
    Stored value{};
    std::exception_ptr error;
    std::vector<Waiter*> waiters;
  };

  struct Slot {
    std::shared_ptr<Flight> current;
  };

  struct Waiter {
    explicit Waiter(std::shared_ptr<Flight> flight) : flight(std::move(flight)) {}
    Waiter(Waiter&&) = default;
    ~Waiter() {
      // A frame destroyed while waiting leaves the list.
      if (flight) std::erase(flight->waiters, this);
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      handle = h;
      if (flight->done) {
        guard = detail::queueResume(handle);
      } else {
        flight->waiters.push_back(this);
      }
    }
    T await_resume() {
      if (flight->error) std::rethrow_exception(flight->error);
      if constexpr (!std::is_void_v<T>) return *flight->value;
    }

    std::shared_ptr<Flight> flight;
    std::coroutine_handle<> handle;
    std::unique_ptr<QObject> guard;
  };

  static QCoro::Task<T> join(std::shared_ptr<Flight> flight) {
    co_return co_await Waiter(std::move(flight));
  }

  static void start(std::shared_ptr<Flight> flight, std::shared_ptr<Slot> slot,
                    Operation operation) {
    QCoro::Task<T> task;
    try {
      task = operation();
    } catch (...) {
      finish(flight, slot, std::current_exception());
      return;
    }
    drive(std::move(flight), std::weak_ptr<Slot>(slot), std::move(task));
  }

  static QCoro::Task<> drive(std::shared_ptr<Flight> flight, std::weak_ptr<Slot> slot,
                             QCoro::Task<T> task) {
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
      } else {
        flight->value = co_await task;
      }
    } catch (...) {
      error = std::current_exception();
    }
    finish(flight, slot.lock(), error);
  }

  static void finish(const std::shared_ptr<Flight>& flight, const std::shared_ptr<Slot>& slot,
                     std::exception_ptr error) {
    flight->done = true;
    flight->error = std::move(error);
    // A caller that arrives from now on starts a new operation.
    if (slot && slot->current == flight) slot->current.reset();
    std::vector<Waiter*> waiters;
    waiters.swap(flight->waiters);
    for (Waiter* waiter : waiters) waiter->guard = detail::queueResume(waiter->handle);
  }

  std::shared_ptr<Slot> slot_;
};

}  // namespace platform
