#pragma once
// Runs a coroutine to its end on the test's event loop and keeps its value or
// its exception, so a test can look at either. The real-time guard only stops
// a hung test; nothing waits on a clock.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace testing_support {

template <typename T>
struct Outcome {
  bool done = false;
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;

  // The exception as E, or nullopt when the task ended otherwise.
  template <typename E>
  std::optional<E> errorAs() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
};

namespace detail {
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out->value = true;
    } else {
      out->value = co_await std::move(task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
}
}  // namespace detail

// Processes events until the condition holds; false when the guard ran out.
inline bool pumpUntil(const std::function<bool()>& condition, int guardMs = 10'000) {
  QDeadlineTimer guard(guardMs);
  while (!condition()) {
    if (guard.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Starts the task at once; the outcome fills in as the loop runs.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
  auto out = std::make_shared<Outcome<T>>();
  detail::capture(std::move(task), out);
  return out;
}

template <typename T>
Outcome<T> run(QCoro::Task<T> task) {
  auto out = start(std::move(task));
  EXPECT_TRUE(pumpUntil([&] { return out->done; })) << "the task did not finish";
  return *out;
}

}  // namespace testing_support
