#pragma once
// The one owner of an object's async work: a widget, a session, a service, a
// notifier, the sync engine. The owner holds `platform::Jobs jobs_;` as its
// last member (a widget `jobs_{this}`) and starts each piece of async work as
// a job:
//
//   jobs_.run("tasks.save", [this]() -> platform::Job {
//     co_await repository->saveTask(task);
//     status_->setText(...);   // never runs once the owner is gone
//   });
//   jobs_.single("chat.send", ...);  // refused while a "chat.send" job runs
//   send_->setEnabled(!jobs_.running("chat.send"));
//
// Work whose caller awaits its result is a `platform::Work<T>` handed to
// call(): the caller's task gives what the work returns or throws, and, when
// the owner went first, `ended` (T{} unless given):
//
//   QCoro::Task<Rows> Repository::fetch() {
//     return jobs_.call("tasks.archive", [this]() -> platform::Work<Rows> {
//       const Json reply = co_await client_.get(...);
//       co_return rowsOf(reply);   // never runs once the repository is gone
//     });
//   }
//
// How a job ends with its owner. A job's promise routes every co_await
// through a relay: the awaited work resumes the relay, not the job. The relay
// resumes the job while the Jobs object lives; once it is gone (the owner's
// destruction ends it, or end()) the relay destroys the suspended job frame
// instead, so no code after the co_await runs and the frame's locals are
// freed. The awaited work itself is never cancelled: a save the job started
// still reaches the outbox and the server, and its result is dropped. The job
// frame is destroyed only from inside the relay, when the work it awaited has
// finished with it, so no awaiter (a QCoro task, a platform timer) is left
// holding the handle of a destroyed frame.
//
// Only the job's own frame is guarded: a QCoro::Task helper it awaits runs on
// to its end, so such a helper must not touch the owner after its own
// co_awaits (make it a Work of its own, or return what the job needs). A
// QCoro::Task handed to run() or single() is such work: a job awaits it, so
// it is labelled, keyed and logged like a job, and it runs to its end.
//
// What a Job throws is logged with its label (the exception's what(), never
// data), as platform::spawn does; what a Work throws reaches its caller. A job
// starts at once, running up to its first suspension inside run() or call().
// run(), single() and call() return a task that completes on a later turn once
// the job has ended (finished, thrown, or ended with its owner); run()'s and
// single()'s callers may drop it, and tests await it.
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
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

class Job;
class Jobs;
template <typename T>
class Work;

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

// What every job's promise holds: its owner's core, its completion, a lambda
// job's captures, and its label and key.
struct JobPromise {
  // Jobs starts the frame once it has given it its owner.
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }

  template <typename T>
  auto await_transform(T&& value) {
    using A = decltype(awaiterOf(std::forward<T>(value)));
    return Guarded<A>(core, awaiterOf(std::forward<T>(value)));
  }

  // Logs the exception in flight with the label.
  void logFailure() const noexcept;

  JobPromise() = default;
  JobPromise(const JobPromise&) = delete;
  JobPromise& operator=(const JobPromise&) = delete;
  ~JobPromise();

  std::shared_ptr<JobsCore> core;
  std::shared_ptr<JobDone> done;
  std::shared_ptr<void> callable;  // a lambda job's captures
  QString label;
  bool keyed = false;
};

// What a Work leaves for its caller: its value (none when it ended with its
// owner) or what it threw.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};

template <typename T>
struct WorkReturn {
  template <typename U = T>
  void return_value(U&& value) {
    outcome->value.emplace(std::forward<U>(value));
  }
  std::shared_ptr<Outcome<T>> outcome = std::make_shared<Outcome<T>>();
};
template <>
struct WorkReturn<void> {
  void return_void() noexcept {}
  std::shared_ptr<Outcome<void>> outcome = std::make_shared<Outcome<void>>();
};

}  // namespace detail

// A job: a coroutine started by Jobs::run() or single(), never awaited
// directly. What it throws is logged.
class Job {
 public:
  struct promise_type : detail::JobPromise {
    Job get_return_object() {
      return Job(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { logFailure(); }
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

// A job whose caller awaits its result: a coroutine started by Jobs::call(),
// never awaited directly. What it throws reaches the caller.
template <typename T>
class Work {
 public:
  struct promise_type : detail::JobPromise, detail::WorkReturn<T> {
    Work get_return_object() {
      return Work(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void unhandled_exception() noexcept { this->outcome->error = std::current_exception(); }
  };

  Work(Work&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  Work& operator=(Work&&) = delete;
  ~Work() {
    if (handle_) handle_.destroy();
  }

 private:
  friend class Jobs;
  explicit Work(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

namespace detail {
template <typename R>
struct IsWork : std::false_type {};
template <typename T>
struct IsWork<Work<T>> : std::true_type {
  using Value = T;
};
}  // namespace detail

class Jobs {
 public:
  // Declare it as the owner's last member (a QObject's: `Jobs jobs_{this};`).
  // Its jobs end when the member is destroyed, inside the owner's destruction.
  Jobs();
  explicit Jobs(QObject* owner);
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;
  ~Jobs();

  // The QObject it was declared for, if any.
  QObject* owner() const { return owner_; }

  // Ends every job now, as the destruction does, for an owner whose members
  // must not be touched any more from here on (its destructor's first line);
  // jobs started later end at their first co_await.
  void end();

  // Starts a job; label names it in the log ("tasks.save").
  QCoro::Task<> run(QString label, Job job) {
    return start(std::move(label), false, std::exchange(job.handle_, {}));
  }
  template <typename T>
  QCoro::Task<> run(QString label, QCoro::Task<T> task) {
    return run(std::move(label), awaitTask(std::move(task)));
  }
  template <typename F>
  requires std::same_as<std::invoke_result_t<F&>, Job> QCoro::Task<> run(QString label, F body) {
    return startCallable(std::move(label), false, std::move(body));
  }

  // Starts a job unless one of the same key runs; the key is also its label.
  QCoro::Task<> single(QString key, Job job) {
    if (running(key)) return finished();
    return start(std::move(key), true, std::exchange(job.handle_, {}));
  }
  template <typename T>
  QCoro::Task<> single(QString key, QCoro::Task<T> task) {
    if (running(key)) return finished();
    return single(std::move(key), awaitTask(std::move(task)));
  }
  template <typename F>
  requires std::same_as<std::invoke_result_t<F&>, Job> QCoro::Task<> single(QString key, F body) {
    if (running(key)) return finished();
    return startCallable(std::move(key), true, std::move(body));
  }

  // Starts work whose caller awaits it: the task gives what the work returns
  // or throws, or ended when the owner went first.
  template <typename T>
  QCoro::Task<T> call(QString label, Work<T> work) requires std::is_void_v<T> {
    auto outcome = work.handle_.promise().outcome;
    return voidOutcome(start(std::move(label), false, std::exchange(work.handle_, {})),
                       std::move(outcome));
  }
  template <typename T>
  QCoro::Task<T> call(QString label, Work<T> work, T ended = T{}) requires(!std::is_void_v<T>) {
    auto outcome = work.handle_.promise().outcome;
    return valueOutcome(start(std::move(label), false, std::exchange(work.handle_, {})),
                        std::move(outcome), std::move(ended));
  }
  template <typename F, typename R = std::invoke_result_t<F&>>
  requires detail::IsWork<R>::value QCoro::Task<typename detail::IsWork<R>::Value> call(
      QString label, F body) {
    auto kept = std::make_shared<F>(std::move(body));
    R work = (*kept)();
    work.handle_.promise().callable = std::move(kept);
    return call(std::move(label), std::move(work));
  }
  template <typename F, typename R = std::invoke_result_t<F&>>
  requires detail::IsWork<R>::value QCoro::Task<typename detail::IsWork<R>::Value> call(
      QString label, F body, typename detail::IsWork<R>::Value ended) {
    auto kept = std::make_shared<F>(std::move(body));
    R work = (*kept)();
    work.handle_.promise().callable = std::move(kept);
    return call(std::move(label), std::move(work), std::move(ended));
  }

  bool running(const QString& key) const { return core_->running.contains(key); }

 private:
  template <typename F>
  QCoro::Task<> startCallable(QString label, bool keyed, F body) {
    auto kept = std::make_shared<F>(std::move(body));
    Job job = (*kept)();
    job.handle_.promise().callable = std::move(kept);
    return start(std::move(label), keyed, std::exchange(job.handle_, {}));
  }

  template <typename Promise>
  QCoro::Task<> start(QString label, bool keyed, std::coroutine_handle<Promise> handle) {
    detail::JobPromise& promise = handle.promise();
    return startFrame(std::move(label), keyed, handle, promise);
  }
  QCoro::Task<> startFrame(QString label, bool keyed, std::coroutine_handle<> frame,
                           detail::JobPromise& promise);
  static QCoro::Task<> finished();
  // What the task gives is dropped.
  template <typename T>
  static Job awaitTask(QCoro::Task<T> task) {
    co_await std::move(task);
  }
  // These touch nothing of the Jobs object after their first suspension.
  static QCoro::Task<void> voidOutcome(QCoro::Task<> done,
                                       std::shared_ptr<detail::Outcome<void>> outcome) {
    co_await std::move(done);
    if (outcome->error) std::rethrow_exception(outcome->error);
  }
  template <typename T>
  static QCoro::Task<T> valueOutcome(QCoro::Task<> done,
                                     std::shared_ptr<detail::Outcome<T>> outcome, T ended) {
    co_await std::move(done);
    if (outcome->error) std::rethrow_exception(outcome->error);
    if (outcome->value) co_return std::move(*outcome->value);
    co_return ended;
  }

  QObject* owner_ = nullptr;
  std::shared_ptr<detail::JobsCore> core_;
};

}  // namespace platform
