#pragma once
// A demo repository on a fixed virtual clock, with helpers to read its
// tables (streams deliver on later turns, so reading lets the loop run) and
// to run its operations to their end.

#include "data/demo_seed.h"
#include "data/memory_repository.h"
#include "platform/virtual_clock.h"
#include "run_task.h"
#include "support/printers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace demo_test {

// Lets every queued delivery run.
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Everything a stream delivers, in order.
template <typename T>
struct Recorder {
  std::vector<T> values;
  bool done = false;
  platform::Subscription subscription;

  // A stream of another type records its values as T (a table's rows as a
  // vector).
  template <typename U>
  explicit Recorder(const platform::Stream<U>& stream) {
    subscription =
        stream.listen([this](const U& v) { values.push_back(T(v)); }, {}, [this] { done = true; });
  }
};

// The rows a fresh watch of the stream yields first.
template <typename T>
T current(const platform::Stream<T>& stream) {
  Recorder<T> r(stream);
  settle();
  EXPECT_FALSE(r.values.empty()) << "the stream yielded nothing";
  return r.values.empty() ? T{} : r.values.front();
}

// The exception's message, or nothing when the task succeeded.
template <typename T>
std::optional<QString> failureOf(QCoro::Task<T> task) {
  auto outcome = testing_support::run(std::move(task));
  if (!outcome.error) return std::nullopt;
  if (auto e = outcome.template errorAs<data::AppException>()) return e->message();
  return QStringLiteral("<not an AppException>");
}

template <typename T>
T valueOf(QCoro::Task<T> task) {
  auto outcome = testing_support::run(std::move(task));
  EXPECT_FALSE(outcome.error) << "the operation failed";
  return outcome.value ? *outcome.value : T{};
}

inline void succeed(QCoro::Task<void> task) {
  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure, std::nullopt);
}

template <typename Row>
std::shared_ptr<const Row> rowWhere(const data::Rows<Row>& rows, auto test) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return test(*r); });
  return it == rows.end() ? nullptr : *it;
}
template <typename Row>
std::shared_ptr<const Row> rowWhere(const data::TableRows<Row>& rows, auto test) {
  return rowWhere(rows.vector(), test);
}

// A Monday morning in the middle of a month, local time.
inline QDateTime defaultStart() {
  return QDateTime(QDate(2026, 3, 16), QTime(9, 0), Qt::LocalTime).toUTC();
}

struct DemoFixture {
  explicit DemoFixture(QDateTime start = defaultStart())
      : clock(std::make_shared<platform::VirtualClock>(start)), repo(clock) {}

  data::Rows<models::Task> tasks() { return current(repo.watchTasks()); }
  data::Rows<models::ChatMessage> chat() { return current(repo.watchChatMessages()); }

  models::Task task(const QString& title) {
    auto row = rowWhere(tasks(), [&](const models::Task& t) { return t.title == title; });
    EXPECT_TRUE(row) << title.toStdString();
    return row ? *row : models::Task{};
  }

  std::shared_ptr<platform::VirtualClock> clock;
  data::MemoryRepository repo;
};

class DemoRepositoryTest : public ::testing::Test, public DemoFixture {};

}  // namespace demo_test
