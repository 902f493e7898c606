/*
 * Feeds value and event streams by hand and checks what their listeners receive. Delivery has to
 * be synchronous, since each add is followed by expectations with no event loop in between. A
 * value stream replays its current value to a new listener and drops an add equal to it; an event
 * stream does neither.
 */
#include "platform/stream.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;

TEST(ValueStream, YieldsTheCurrentValueThenEveryChange) {
  ValueStreamController<std::vector<int>> rows(std::vector<int>{1});
  std::vector<std::vector<int>> seen;
  auto subscription = rows.stream().listen([&](const std::vector<int>& v) { seen.push_back(v); });
  rows.add({1, 2});
  rows.add({1, 2});  // equal: not a change
  rows.add({2});
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1}, {1, 2}, {2}}));

  // A late listener starts from the current value; an error keeps it.
  std::vector<int> late;
  QString error;
  auto second = rows.stream().listen([&](const std::vector<int>& v) { late = v; },
                                     [&](std::exception_ptr e) {
                                       try {
                                         std::rethrow_exception(e);
                                       } catch (const std::exception& ex) {
                                         error = ex.what();
                                       }
                                     });
  EXPECT_EQ(late, std::vector<int>{2});
  // The first listener was registered without an error handler, so this error also has to pass it
  // by without harm.
  rows.addError(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_EQ(error, "offline");
  EXPECT_EQ(rows.value(), std::vector<int>{2});
  subscription.cancel();
  rows.add({3});
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(late, std::vector<int>{3});
}

TEST(EventStream, DeliversEveryEventEqualOnesIncludedAndReplaysNothing) {
  EventStreamController<QString> events;
  events.add("before anyone listens");
  QStringList seen;
  auto subscription = events.stream().listen([&](const QString& e) { seen.append(e); });
  events.add("same");
  events.add("same");
  EXPECT_EQ(seen, (QStringList{"same", "same"}));
}

TEST(Stream, ListenersMayCancelThemselvesAndCloseEndsOnce) {
  auto events = std::make_unique<EventStreamController<int>>();
  int firstCalls = 0, secondCalls = 0, done = 0;
  // Declared ahead of listen so that the callback can capture it and cancel through it. Nothing is
  // replayed here, so the callback first runs after the assignment.
  Subscription first;
  first = events->stream().listen([&](const int&) {
    ++firstCalls;
    first.cancel();
  });
  auto second = events->stream().listen([&](const int&) { ++secondCalls; }, {}, [&] { ++done; });
  events->add(1);
  events->add(2);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 2);
  // Taken before the reset: the handle outlives the controller and still has to report the closed
  // state.
  Stream<int> stream = events->stream();
  events.reset();  // ends the stream
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(stream.isClosed());
  int lateDone = 0;
  // On a closed stream the done callback runs within listen itself.
  auto late = stream.listen([](const int&) {}, {}, [&] { ++lateDone; });
  EXPECT_EQ(lateDone, 1);
  second.cancel();  // after the controller is gone: harmless
}
