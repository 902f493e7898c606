/*
 * Checks the coroutine helpers: a later turn of the event loop, a sleep on a timer, one shared
 * operation for several callers, and a detached task whose error is logged. Sleeps run on a
 * virtual clock that the tests advance by hand, so no real time passes. The coroutines append to a
 * log owned by the test, and the order of its entries is what is mostly checked.
 */
#include "platform/async.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

using namespace platform;

namespace {

// One pass may resume a coroutine that queues another turn, so several passes let short chains
// finish. The virtual clock does not move here.
void runQueued() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// Coroutines here are free functions with by-value parameters: lambda
// coroutines must not capture.
QCoro::Task<> recordAfterLaterTurn(std::vector<QString>* log) {
  log->push_back("before");
  co_await laterTurn();
  log->push_back("after");
}

struct Operation {
  VirtualTimerFactory* timers;
  int starts = 0;
  bool fail = false;
};

// The attempt is counted before the sleep, so the answer tells which start produced it: 10 for the
// first, 20 for the second. op is used after the sleep and must outlive it.
QCoro::Task<int> slowAnswer(Operation* op) {
  const int attempt = ++op->starts;
  co_await sleepFor(*op->timers, 500);
  if (op->fail) throw std::runtime_error("offline");
  co_return attempt * 10;
}

QCoro::Task<> callAndRecord(SingleFlight<int>* flight, Operation* op, std::vector<QString>* log,
                            QString name) {
  try {
    // This lambda may capture because it is no coroutine: it just calls slowAnswer, which gets op
    // as a parameter.
    const int value = co_await flight->run([op] { return slowAnswer(op); });
    log->push_back(name + "=" + QString::number(value));
  } catch (const std::runtime_error& error) {
    log->push_back(name + "!" + QString::fromUtf8(error.what()));
  }
}

QCoro::Task<> throwLater() {
  co_await laterTurn();
  throw std::runtime_error("boom");
}

}  // namespace

TEST(Async, LaterTurnResumesAfterTheCallerReturns) {
  std::vector<QString> log;
  // A QCoro task starts at once and goes on when the returned object is dropped, so "before" is
  // logged inside this call.
  recordAfterLaterTurn(&log);
  log.push_back("caller");
  runQueued();
  EXPECT_EQ(log, (std::vector<QString>{"before", "caller", "after"}));
}

TEST(SingleFlight, EveryCallerAwaitsTheOneOperationInProgress) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  Operation op{&timers};
  SingleFlight<int> flight;
  std::vector<QString> log;

  callAndRecord(&flight, &op, &log, "a");
  clock.advance(200);
  callAndRecord(&flight, &op, &log, "b");
  EXPECT_TRUE(flight.inFlight());
  // Reaches 500 ms, counted from a's start. b joined at 200 and gets the same answer without a
  // sleep of its own.
  clock.advance(300);
  EXPECT_EQ(op.starts, 1);
  EXPECT_EQ(log, (std::vector<QString>{"a=10", "b=10"}));
  EXPECT_FALSE(flight.inFlight());

  // After completion the next caller starts a new operation.
  callAndRecord(&flight, &op, &log, "c");
  clock.advance(500);
  EXPECT_EQ(op.starts, 2);
  EXPECT_EQ(log.back(), "c=20");
}

TEST(SingleFlight, DeliversOnALaterTurnAndSharesErrors) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  Operation op{&timers, 0, true};
  SingleFlight<int> flight;
  std::vector<QString> log;
  callAndRecord(&flight, &op, &log, "a");
  callAndRecord(&flight, &op, &log, "b");
  clock.advance(500);
  // The one failure reaches both waiting callers.
  EXPECT_EQ(log, (std::vector<QString>{"a!offline", "b!offline"}));

  // An operation that completes without suspending still answers later.
  log.clear();
  SingleFlight<int> instant;
  // The lambda object is gone after this statement while its coroutine is still suspended, so it
  // takes pointers as parameters and captures nothing.
  [](SingleFlight<int>* f, std::vector<QString>* out) -> QCoro::Task<> {
    const int v = co_await f->run([]() -> QCoro::Task<int> { co_return 7; });
    out->push_back(QString::number(v));
  }(&instant, &log);
  EXPECT_TRUE(log.empty());
  runQueued();
  EXPECT_EQ(log, (std::vector<QString>{"7"}));
}

TEST(Async, SleepDestroyedBeforeItsTimerNeverResumes) {
  // The awaiter owns its timer: dropping the awaiter cancels the resumption.
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  {
    Sleep sleep(timers, 100);
    // Called by hand to start the timer with no real coroutine behind it. The no-op handle makes a
    // resumption harmless.
    sleep.await_suspend(std::noop_coroutine());
    EXPECT_EQ(clock.activeTimers(), 1);
  }
  EXPECT_EQ(clock.activeTimers(), 0);
  clock.advance(200);
}

TEST(Async, SpawnLogsWhatADetachedTaskThrows) {
  // Static, because a message handler is a plain function pointer and its lambda cannot capture.
  // That is also why it is cleared first.
  static QStringList messages;
  messages.clear();
  const auto previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (testing_support::isOwnMessage(context)) messages.append(message);
      });
  spawn(throwLater(), QStringLiteral("Проверка"));
  runQueued();
  qInstallMessageHandler(previous);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Проверка: boom")});
}
