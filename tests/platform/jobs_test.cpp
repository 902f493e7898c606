/*
 * Checks Jobs, which runs coroutines for an owner and stops their own code once the owner ends.
 * run starts a job, single allows one job for a key at a time, and call returns a value or an
 * error to an awaiting caller. Time comes from a virtual clock, and queued turns are run by hand.
 * A shared pointer held both by a job's captures and in its frame shows through its use count when
 * the frame has been freed.
 */
#include "platform/jobs.h"

#include "platform/async.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <stdexcept>

namespace jobs_test {

// Repeated because a resumed coroutine may queue another turn. It runs queued calls only and
// leaves the virtual clock where it is.
void runQueued() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Deleting the owner destroys jobs_ with it, and that is the moment from which its jobs must no
// longer run.
class Owner : public QObject {
 public:
  int touched = 0;
  platform::Jobs jobs_{this};
};

// Stands for repository work: it must reach its end whatever becomes of the
// widget that started it.
QCoro::Task<int> slowWork(platform::VirtualTimerFactory* timers, bool* reached) {
  // Both pointers are used after the sleep, which may be after the owner is gone. So they must
  // belong to the test and not to the owner.
  co_await platform::sleepFor(*timers, 100);
  *reached = true;
  co_return 7;
}

TEST(Jobs, AJobResumesWhileItsWidgetLivesAndEndsWithIt) {
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers(clock);
  enum class Await { task, sleep, laterTurn };
  // Three ways to wait, each with the owner kept and deleted midway, make six runs.
  for (const Await kind : {Await::task, Await::sleep, Await::laterTurn}) {
    SCOPED_TRACE(static_cast<int>(kind));
    for (const bool deleteMidway : {false, true}) {
      // A plain pointer, since the owner dies either midway or at the end of the round. Exactly
      // one of the two deletes runs.
      auto* owner = new Owner;
      auto frameLocal = std::make_shared<int>(0);
      bool reached = false;
      bool jobEnded = false;
      // Jobs keeps the lambda's captures alive along with the coroutine, so a job may capture
      // where a bare lambda coroutine must not.
      QCoro::Task<> running = owner->jobs_.run(
          "test.work", [owner, &timers, &reached, frameLocal, kind]() -> platform::Job {
            // Lives in the coroutine's frame, so the count drops when the frame is destroyed,
            // whether or not the body reached its end.
            const std::shared_ptr<int> held = frameLocal;
            int value = 1;
            if (kind == Await::task) {
              value = co_await slowWork(&timers, &reached);
            } else if (kind == Await::sleep) {
              co_await platform::sleepFor(timers, 100);
              reached = true;
            } else {
              co_await platform::laterTurn();
              reached = true;
            }
            owner->touched += value;  // ASan flags this if it runs after the delete
          });
      // Waits for the job from outside. Its end must be reported even when the owner was deleted,
      // or callers would wait forever.
      [](QCoro::Task<> task, bool* ended) -> QCoro::Task<> {
        co_await task;
        *ended = true;
      }(std::move(running), &jobEnded);
      // The third count is the test's own pointer. The job has started already, inside run(), and
      // is now suspended.
      EXPECT_GE(frameLocal.use_count(), 3);  // the capture and the frame's local
      if (deleteMidway) delete owner;
      // Enough for both kinds of sleep. The later turn needs just the queued calls below.
      clock.advance(100);
      runQueued();
      // Awaited work goes on either way (the task's own code); the job's own
      // code after the co_await stops with the widget.
      EXPECT_EQ(reached, kind == Await::task || !deleteMidway);
      EXPECT_TRUE(jobEnded);
      EXPECT_EQ(frameLocal.use_count(), 1);  // the frame and its captures are freed
      if (!deleteMidway) {
        // slowWork returns 7. The other kinds leave value at its initial 1.
        EXPECT_EQ(owner->touched, kind == Await::task ? 7 : 1);
        delete owner;
      }
    }
  }
}

TEST(Jobs, SingleRunsOneJobOfAKeyAtATime) {
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers(clock);
  Owner owner;
  int starts = 0;
  auto send = [&] {
    return owner.jobs_.single("test.send", [&]() -> platform::Job {
      ++starts;
      co_await platform::sleepFor(timers, 100);
    });
  };
  EXPECT_FALSE(owner.jobs_.running("test.send"));
  // The body runs up to its first wait within this call, so the key is taken at once.
  send();
  EXPECT_TRUE(owner.jobs_.running("test.send"));
  send();  // refused: its body never starts
  EXPECT_EQ(starts, 1);
  // Another key is not held up.
  owner.jobs_.single("test.other", []() -> platform::Job { co_return; });
  // A job that ends without suspending has already given its key back.
  EXPECT_FALSE(owner.jobs_.running("test.other"));
  clock.advance(100);
  EXPECT_FALSE(owner.jobs_.running("test.send"));
  send();
  EXPECT_EQ(starts, 2);
  // Outside work handed over as a task holds the key the same way.
  bool reached = false;
  owner.jobs_.single("test.send", slowWork(&timers, &reached));
  EXPECT_FALSE(reached);
  clock.advance(100);
  EXPECT_FALSE(owner.jobs_.running("test.send"));
  // The advance above let the sleep begun by send() end, so the key is free and this task holds it
  // for its own 100 ms.
  owner.jobs_.single("test.send", slowWork(&timers, &reached));
  EXPECT_TRUE(owner.jobs_.running("test.send"));
  clock.advance(100);
  EXPECT_TRUE(reached);
  EXPECT_FALSE(owner.jobs_.running("test.send"));

  // A job that throws frees its key too.
  owner.jobs_.single("test.send", []() -> platform::Job {
    // Suspending first makes the throw happen on a later turn, while the key is held.
    co_await platform::laterTurn();
    throw std::runtime_error("boom");
  });
  runQueued();
  EXPECT_FALSE(owner.jobs_.running("test.send"));
}

TEST(Jobs, WhatAJobThrowsIsLoggedWithItsLabel) {
  // Static, since the handler must be a plain function and cannot capture a local list.
  static QStringList messages;
  messages.clear();
  const auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (testing_support::isOwnMessage(context)) messages.append(message);
      });
  Owner owner;
  owner.jobs_.run("test.fail", []() -> platform::Job {
    co_await platform::laterTurn();
    throw std::runtime_error("boom");
  });
  owner.jobs_.run("test.now", []() -> platform::Job {
    throw std::runtime_error("at once");
    // Never reached, but it makes the lambda a coroutine. Without it the error would leave the
    // lambda as a plain call, with no job to carry it.
    co_return;
  });
  runQueued();
  qInstallMessageHandler(previous);
  // test.fail was started first but throws on a later turn, while test.now throws during run(). So
  // the order is that of the errors, not of the starts.
  EXPECT_EQ(messages,
            (QStringList{QStringLiteral("test.now: at once"), QStringLiteral("test.fail: boom")}));
}

// Stands for a repository: an owner that is no QObject, whose callers await
// its operations.
struct Store {
  int calls = 0;
  // Declared last, so it is destroyed first: jobs end while the other members still exist. Keep it
  // last when adding members.
  platform::Jobs jobs_;
};

// Fills either got or error, never both, so a test can tell an answer from a failure. The work may
// end long after this call returns, so both pointers must stay valid until then.
QCoro::Task<> collect(QCoro::Task<int> task, std::optional<int>* got, QString* error) {
  try {
    *got = co_await std::move(task);
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
  }
}

TEST(Jobs, AWorkGivesItsCallerItsValueItsErrorOrTheEndedValue) {
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers(clock);
  enum class End { value, thrown, ownerGone, ended };
  // Two ways to a normal end, then two ways to cut the work short: destroying the store, or
  // calling end() on jobs that go on existing.
  for (const End end : {End::value, End::thrown, End::ownerGone, End::ended}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto store = std::make_unique<Store>();
    bool reached = false;
    auto frameLocal = std::make_shared<int>(0);
    // The last argument, -1, is what the caller gets when the owner ends before the work does.
    QCoro::Task<int> task = store->jobs_.call(
        "test.fetch",
        [s = store.get(), &timers, &reached, frameLocal, end]() -> platform::Work<int> {
          const std::shared_ptr<int> held = frameLocal;
          ++s->calls;  // runs at once, inside call()
          const int value = co_await slowWork(&timers, &reached);
          // Raises the count to 2 only if the body went on after the wait, which the checks below
          // use.
          ++s->calls;  // ASan flags this if it runs after the store is gone
          if (end == End::thrown) throw std::runtime_error("refused");
          co_return value;
        },
        -1);
    EXPECT_EQ(store->calls, 1);
    std::optional<int> got;
    QString error;
    collect(std::move(task), &got, &error);
    if (end == End::ownerGone) store.reset();
    if (end == End::ended) store->jobs_.end();
    // The sleep ends after the store was reset or its jobs ended, so the body would resume here if
    // nothing stopped it.
    clock.advance(100);
    runQueued();
    EXPECT_TRUE(reached);  // the awaited work goes on either way
    EXPECT_EQ(frameLocal.use_count(), 1);
    switch (end) {
      case End::value:
        EXPECT_EQ(got, 7);
        EXPECT_EQ(store->calls, 2);
        break;
      case End::thrown:
        EXPECT_EQ(got, std::nullopt);
        EXPECT_EQ(error, QStringLiteral("refused"));
        break;
      case End::ownerGone:
      case End::ended:
        // The caller is not left hanging and sees no error, just the value agreed on in call().
        EXPECT_EQ(got, -1);
        EXPECT_TRUE(error.isEmpty());
        // After end() the store still exists and shows that the body stopped at its wait. When it
        // was destroyed there is nothing left to read.
        if (store) {
          EXPECT_EQ(store->calls, 1);
        }
        break;
    }
  }
}

TEST(Jobs, AVoidWorkPassesOnWhatItThrowsAndEndsQuietlyWithItsOwner) {
  for (const bool ownerGone : {false, true}) {
    SCOPED_TRACE(ownerGone);
    auto store = std::make_unique<Store>();
    // A void work has no value to give back, so call() takes no ended value here. The caller
    // simply resumes.
    QCoro::Task<void> task = store->jobs_.call("test.save", []() -> platform::Work<void> {
      co_await platform::laterTurn();
      throw std::runtime_error("refused");
    });
    QString error;
    bool ended = false;
    [](QCoro::Task<void> t, QString* error, bool* ended) -> QCoro::Task<> {
      try {
        co_await std::move(t);
      } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
      }
      *ended = true;
    }(std::move(task), &error, &ended);
    // Comes before the queued turn, so the body is stopped before its throw.
    if (ownerGone) store.reset();
    runQueued();
    EXPECT_TRUE(ended);
    // With the owner gone, "refused" is never thrown, and the caller ends with an empty error.
    EXPECT_EQ(error, ownerGone ? QString() : QStringLiteral("refused"));
  }
}

}  // namespace jobs_test
