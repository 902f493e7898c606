#pragma once
// The per-area operations of the server repository against the service's
// test double: one signed-in user with the first pass done, and the table
// every contract case is checked against (the request's method, path and
// body keys in order, whether a sync pass ran before the call returned).

#include "../e2e/sync_harness.h"

#include "data/api_repository_ops.h"

#include <functional>

namespace ops_test {

using data::Json;
using e2e::kUser;

inline QStringList keysOf(const Json& body) {
  QStringList keys;
  if (body.is_object())
    for (const auto& [key, value] : body.items()) keys << QString::fromStdString(key);
  return keys;
}

template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  co_await std::move(task);
}

inline QCoro::Task<void> checkUrl(QCoro::Task<QUrl> task, QString expected) {
  const QUrl url = co_await std::move(task);
  EXPECT_EQ(url.toString(), expected);
}

template <typename T>
QCoro::Task<void> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into) {
  *into = co_await std::move(task);
}

struct Contract {
  const char* name;
  std::function<QCoro::Task<void>(data::ApiRepository&)> call;
  QString method;
  QString path;          // decoded, below the API root
  QStringList bodyKeys;  // in order; empty for no body
  bool awaitsSync = false;
  std::function<void()> check = {};
};

class OpsTest : public e2e::SyncTest {
 protected:
  void SetUp() override {
    e2e::SyncTest::SetUp();
    if (HasFatalFailure()) return;
    seedData();
    open();
    settle();
  }

  virtual void seedData() {}

  // The requests a call made, sync pulls left out.
  QList<fake::RecordedRequest> callsSince(int from) const {
    QList<fake::RecordedRequest> out;
    const auto& all = service.requests();
    for (int i = from; i < all.size(); ++i)
      if (all[i].path != QLatin1String("/sync")) out << all[i];
    return out;
  }
  int pullsSince(int from) const {
    int n = 0;
    const auto& all = service.requests();
    for (int i = from; i < all.size(); ++i) n += all[i].path == QLatin1String("/sync");
    return n;
  }

  void verify(const std::vector<Contract>& contracts) {
    for (const Contract& c : contracts) {
      SCOPED_TRACE(c.name);
      settle();
      const int from = static_cast<int>(service.requests().size());
      const auto outcome = run(c.call(*repo));
      if (outcome.error) {
        try {
          std::rethrow_exception(outcome.error);
        } catch (const std::exception& e) {
          ADD_FAILURE() << "failed: " << e.what();
        }
        continue;
      }
      // Only what the call waited for: nothing else may have run meanwhile.
      const int pulls = pullsSince(from);
      const auto calls = callsSince(from);
      bool found = false;
      for (const auto& call : calls) {
        if (call.method != c.method || call.path != c.path) continue;
        found = true;
        EXPECT_EQ(keysOf(call.json()), c.bodyKeys);
        EXPECT_EQ(call.body.isEmpty(), c.bodyKeys.isEmpty() && c.method != QLatin1String("POST") &&
                                           c.method != QLatin1String("PATCH"));
        break;
      }
      EXPECT_TRUE(found) << c.method.toStdString() << " " << c.path.toStdString();
      EXPECT_EQ(pulls > 0, c.awaitsSync) << "sync pulls: " << pulls;
      if (c.check) c.check();
    }
  }

  template <typename T>
  std::shared_ptr<const T> find(const platform::Stream<data::TableRows<T>>& stream,
                                const QString& id) {
    return e2e::findRow(stream, id);
  }
};

}  // namespace ops_test
