#pragma once
// The one owner of a widget's async work. A widget holds `widgets::Jobs
// jobs_{this};` and starts each piece of async work as a job:
//
//   jobs_.run("tasks.save", [this]() -> widgets::Job {
//     co_await repository->saveTask(task);
//     status_->setText(...);   // never runs once the widget is gone
//   });
//   jobs_.single("chat.send", ...);  // refused while a "chat.send" job runs
//   send_->setEnabled(!jobs_.running("chat.send"));
//
// How a job ends with its widget. A job is a `widgets::Job` coroutine, and its
// promise routes every co_await through a relay: the awaited work resumes the
// relay, not the job. The relay resumes the job while the Jobs object lives;
// once it is gone (the widget's destruction ends it) the relay destroys the
// suspended job frame instead, so no code after the co_await runs and the
// frame's locals are freed. The awaited work itself is never cancelled: a save
// the job started still reaches the outbox and the server, and its result is
// dropped. The job frame is destroyed only from inside the relay, when the work
// it awaited has finished with it, so no awaiter (a QCoro task, a platform
// timer) is left holding the handle of a destroyed frame.
//
// Only the job's own frame is guarded: a QCoro::Task helper it awaits runs on
// to its end, so such a helper must not touch the widget after its own
// co_awaits (make it a job of its own, or return what the job needs). A
// QCoro::Task handed to run() or single() is such work: a job awaits it, so
// it is labelled, keyed and logged like a job, and it runs to its end.
//
// What a job throws is logged with its label (the exception's what(), never
// data), as platform::spawn does. A job starts at once, running up to its first
// suspension inside run(). run() and single() return a task that completes on a
// later turn once the job has ended (finished, thrown, or ended with its
// widget); callers may drop it, and tests await it.
//
// A lambda job's captures are kept with its frame, so `[this, id]() -> Job`
// is safe; by-value parameters of a member coroutine are copied into the frame
// as usual. Pass temporaries of class type by name (see platform/async.h).

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace widgets {

class Job;

namespace detail {

// What a Jobs object shares with its jobs; it outlives the Jobs object while
// any of its jobs' frames exist.
struct JobsCore {
  bool alive = true;
  std::multiset<QString> running;
};

// Completion of one job, for whoever awaits run()'s task.
struct JobDone {
  bool finished = false;
  // Each waiter's resumption guard and its frame.
  std::vector<std::pair<std::unique_ptr<QObject>*, std::coroutine_handle<>>> waiters;
  void finish();
};

// The coroutine the awaited work resumes in place of the job: it resumes the
// job while its owner lives and destroys the job's frame otherwise. It frees
// its own frame when it ends.
class Relay {
 public:
  struct promise_type {
    Relay get_return_object() {
      return Relay(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  explicit Relay(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle() const { return handle_; }

 private:
  std::coroutine_handle<promise_type> handle_;
};

Relay relayTo(std::shared_ptr<const JobsCore> core, std::coroutine_handle<> job);

template <typename T>
decltype(auto) awaiterOf(T&& value) {
  if constexpr (requires { std::forward<T>(value).operator co_await(); }) {
    return std::forward<T>(value).operator co_await();
  } else if constexpr (requires { operator co_await(std::forward<T>(value)); }) {
    return operator co_await(std::forward<T>(value));
  } else {
    return std::forward<T>(value);
  }
}

// Wraps one awaiter of a job's co_await so that its resumption goes through
// a relay. An awaiter the expression returned by reference (a temporary of the
// co_await's full expression) is used in place, at its own address.
template <typename A>
class Guarded {
  using Inner = std::conditional_t<std::is_reference_v<A>, std::remove_reference_t<A>&, A>;

 public:
  Guarded(std::shared_ptr<const JobsCore> core, A&& inner)
      : core_(std::move(core)), inner_(pass(inner)) {}

  bool await_ready() { return inner_.await_ready(); }

  template <typename Promise>
  auto await_suspend(std::coroutine_handle<Promise> job) {
    const std::coroutine_handle<> relay = relayTo(core_, job).handle();
    using Result = decltype(inner_.await_suspend(relay));
    try {
      if constexpr (std::is_void_v<Result>) {
        inner_.await_suspend(relay);
      } else if constexpr (std::same_as<Result, bool>) {
        if (!inner_.await_suspend(relay)) {
          relay.destroy();
          return false;
        }
        return true;
      } else {
        return static_cast<std::coroutine_handle<>>(inner_.await_suspend(relay));
      }
    } catch (...) {
      relay.destroy();
      throw;
    }
  }

  decltype(auto) await_resume() { return inner_.await_resume(); }

 private:
  template <typename U>
  static decltype(auto) pass(U& inner) {
    if constexpr (std::is_reference_v<A>) {
      return (inner);
    } else {
      return std::move(inner);
    }
  }

  std::shared_ptr<const JobsCore> core_;
  Inner inner_;
};

}  // namespace detail

// A widget's job: a coroutine started by Jobs, never awaited directly.
class Job {
 public:
  struct promise_type {
    Job get_return_object() {
      return Job(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    // Jobs starts the frame once it has given it its owner.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    template <typename T>
    auto await_transform(T&& value) {
      using A = decltype(detail::awaiterOf(std::forward<T>(value)));
      return detail::Guarded<A>(core, detail::awaiterOf(std::forward<T>(value)));
    }

    ~promise_type();

    std::shared_ptr<detail::JobsCore> core;
    std::shared_ptr<detail::JobDone> done;
    std::shared_ptr<void> callable;  // a lambda job's captures
    QString label;
    bool keyed = false;
  };

  Job(Job&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  Job& operator=(Job&&) = delete;
  // A job never handed to Jobs is destroyed before it ran.
  ~Job() {
    if (handle_) handle_.destroy();
  }

 private:
  friend class Jobs;
  explicit Job(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

class Jobs {
 public:
  // Declare it as a member of owner: `widgets::Jobs jobs_{this};`. Its jobs
  // end when the member is destroyed, inside the owner's destruction.
  explicit Jobs(QObject* owner);
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;
  ~Jobs();

  QObject* owner() const { return owner_; }

  // Starts a job; label names it in the log ("tasks.save").
  QCoro::Task<> run(QString label, Job job) {
    return start(std::move(label), false, std::move(job));
  }
  template <typename T>
  QCoro::Task<> run(QString label, QCoro::Task<T> task) {
    return start(std::move(label), false, awaitTask(std::move(task)));
  }
  template <typename F>
  requires std::same_as<std::invoke_result_t<F&>, Job> QCoro::Task<> run(QString label, F body) {
    return startCallable(std::move(label), false, std::move(body));
  }

  // Starts a job unless one of the same key runs; the key is also its label.
  QCoro::Task<> single(QString key, Job job) {
    if (running(key)) return finished();
    return start(std::move(key), true, std::move(job));
  }
  template <typename T>
  QCoro::Task<> single(QString key, QCoro::Task<T> task) {
    if (running(key)) return finished();
    return start(std::move(key), true, awaitTask(std::move(task)));
  }
  template <typename F>
  requires std::same_as<std::invoke_result_t<F&>, Job> QCoro::Task<> single(QString key, F body) {
    if (running(key)) return finished();
    return startCallable(std::move(key), true, std::move(body));
  }

  bool running(const QString& key) const { return core_->running.contains(key); }

 private:
  template <typename F>
  QCoro::Task<> startCallable(QString label, bool keyed, F body) {
    auto kept = std::make_shared<F>(std::move(body));
    Job job = (*kept)();
    job.handle_.promise().callable = std::move(kept);
    return start(std::move(label), keyed, std::move(job));
  }

  QCoro::Task<> start(QString label, bool keyed, Job job);
  static QCoro::Task<> finished();
  // What the task gives is dropped.
  template <typename T>
  static Job awaitTask(QCoro::Task<T> task) {
    co_await std::move(task);
  }

  QObject* owner_;
  std::shared_ptr<detail::JobsCore> core_;
};

}  // namespace widgets
