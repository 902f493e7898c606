/*
 * Checks the virtual clock with its timers, then briefly the system clock with Qt timers. The
 * virtual tests start timers, advance the clock by hand and look at which callbacks ran and what
 * time they saw. Wall time and monotonic time are checked apart, since timers follow the monotonic
 * one. Just the last test runs a real event loop.
 */
#include "platform/system_clock.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using namespace platform;

TEST(VirtualClock, FiresDueTimersInDueOrderAtTheirDueTime) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  const QDateTime start = clock.now();
  std::vector<std::pair<QString, qint64>> fired;
  auto late = timers.oneShot();
  auto early = timers.oneShot();
  auto tie = timers.oneShot();
  late->setCallback([&] { fired.emplace_back("late", clock.monotonicMs()); });
  early->setCallback([&] { fired.emplace_back("early", clock.monotonicMs()); });
  tie->setCallback([&] { fired.emplace_back("tie", clock.monotonicMs()); });
  late->start(300);
  early->start(100);
  tie->start(300);  // same due time as "late", started after it

  clock.advance(99);
  EXPECT_TRUE(fired.empty());
  // One step from 99 to 1099, yet each callback must see its own due time, 100 or 300, and not the
  // end of the step.
  clock.advance(1000);
  const std::vector<std::pair<QString, qint64>> expected{
      {"early", 100}, {"late", 300}, {"tie", 300}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(clock.monotonicMs(), 1099);
  EXPECT_EQ(clock.now(), start.addMSecs(1099));
  EXPECT_FALSE(late->isActive());
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(VirtualClock, DebouncePeriodicStopAndDestroy) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);

  // Restarting pushes the due time back: a debounce fires once, after the last start.
  int debounced = 0;
  auto debounce = timers.oneShot();
  debounce->setCallback([&] { ++debounced; });
  // Starts fall at 0, 1000, 2000, 3000 and 4000, each before the previous due time. The last one
  // is due at 6000, and the loop ends at 5000 with nothing fired.
  for (int i = 0; i < 5; ++i) {
    debounce->start(2000);
    clock.advance(1000);
  }
  EXPECT_EQ(debounced, 0);
  clock.advance(1000);
  EXPECT_EQ(debounced, 1);

  std::vector<qint64> ticks;
  auto poll = timers.periodic();
  poll->setCallback([&] { ticks.push_back(clock.monotonicMs()); });
  const qint64 base = clock.monotonicMs();
  poll->start(15000);
  clock.advance(46000);
  // A single long advance gives each period its own tick, counted from the start of the timer. The
  // remaining 1000 ms are not enough for a fourth.
  EXPECT_EQ(ticks, (std::vector<qint64>{base + 15000, base + 30000, base + 45000}));
  EXPECT_TRUE(poll->isActive());
  poll->stop();
  clock.advance(60000);
  // Had stop() not worked, the 60 seconds would have added four more ticks.
  EXPECT_EQ(ticks.size(), 3u);

  // A destroyed timer never fires; one that destroys itself in its callback is fine.
  int fired = 0;
  auto gone = timers.oneShot();
  gone->setCallback([&] { ++fired; });
  gone->start(10);
  gone.reset();
  auto self = timers.periodic();
  // The timer disappears while its own callback is running, so the clock must not touch it
  // afterwards. Left alive, it would fire ten times within the 100 ms.
  self->setCallback([&] {
    ++fired;
    self.reset();
  });
  self->start(10);
  clock.advance(100);
  // Counts the one call from self. A call from gone would make it 2.
  EXPECT_EQ(fired, 1);
}

TEST(VirtualClock, RunsQueuedCallsBetweenTimersSoChainsComplete) {
  VirtualClock clock;
  VirtualTimerFactory timers(clock);
  auto first = timers.oneShot();
  auto second = timers.oneShot();
  QObject context;
  qint64 secondAt = -1;
  second->setCallback([&] { secondAt = clock.monotonicMs(); });
  first->setCallback([&] {
    // "await a later turn, then start a timer"
    QMetaObject::invokeMethod(
        &context, [&] { second->start(50); }, Qt::QueuedConnection);
  });
  first->start(100);
  // first fires at 100 and only queues the call that starts second. The clock has to run that call
  // before moving on, so that second starts at 100 and is due at 150. If queued calls waited for
  // the end of the step, second would start at 1000 and secondAt would stay -1.
  clock.advance(1000);
  EXPECT_EQ(secondAt, 150);
}

TEST(VirtualClock, SetNowMovesWallTimeOnly) {
  VirtualClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
  VirtualTimerFactory timers(clock);
  bool fired = false;
  auto timer = timers.oneShot();
  timer->setCallback([&] { fired = true; });
  timer->start(1000);
  // The wall clock jumps by five months while the timer's 1000 ms have not begun to pass.
  clock.setNow(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
  EXPECT_FALSE(fired);
  EXPECT_EQ(clock.monotonicMs(), 0);
  clock.advance(1000);
  EXPECT_TRUE(fired);
  // Wall time goes on from the new value: 12:00:00 plus the 1000 ms advanced.
  EXPECT_EQ(clock.now(), QDateTime(QDate(2026, 6, 1), QTime(12, 0, 1), Qt::UTC));
}

TEST(VirtualClock, TimersOutlivingTheClockStayQuiet) {
  std::unique_ptr<Timer> timer;
  {
    VirtualClock clock;
    VirtualTimerFactory timers(clock);
    timer = timers.oneShot();
    timer->start(10);
  }
  // Clock and factory are gone by now, so starting and stopping must not reach for either of them.
  timer->start(20);
  timer->stop();
  EXPECT_FALSE(timer->isActive());
}

TEST(SystemClock, QtTimersFireOnTheLoopNotInsideStart) {
  SystemClock clock;
  // The two readings are taken one after the other, so they may differ a little.
  EXPECT_LE(qAbs(clock.now().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
  EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);

  QtTimerFactory timers;
  auto timer = timers.oneShot();
  QEventLoop loop;
  int fired = 0;
  timer->setCallback([&] {
    ++fired;
    loop.quit();
  });
  timer->start(0);
  // Even a delay of zero waits for the loop. Code that starts a timer can rely on its callback not
  // running inside start().
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer->isActive());
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a safety net, not a wait
  loop.exec();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isActive());
}
