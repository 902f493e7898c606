// The comparison that decides which fields a save sends, and the pull's
// handling of answers applied directly (no network): what an answer that
// changes nothing does, and what an offline-table write puts in the row.

#include "data/api_repository.h"
#include "data/run_task.h"
#include "data/snapshot.h"
#include "data/table_caches.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace pull_rules_test {

std::vector<std::string> warnings;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && testing_support::isOwnMessage(context))
    warnings.push_back(message.toStdString());
}

}  // namespace pull_rules_test

namespace {

using data::Json;
using testing::ElementsAre;

TEST(SyncRules, SameValueCases) {
  struct Case {
    Json a;
    Json b;
    bool same;
  };
  const Case cases[] = {
      {1, 1.0, true},
      {4294901760LL, 4294901760.0, true},
      {"2026-03-02T09:00:00.000Z", "2026-03-02T12:00:00+03:00", true},
      {"2026-03-02T09:00:00.000Z", "2026-03-02T09:00:01.000Z", false},
      {"12:30", "12:30", true},
      {"a:b", "a:c", false},
      {"2026-03-02T09:00:00Z", "not a time", false},
      {"Купить", "Купить ", false},
      {nullptr, nullptr, true},
      {nullptr, "", false},
      {Json::array({1, "2026-03-02T09:00:00Z"}), Json::array({1.0, "2026-03-02T09:00:00.000Z"}),
       true},
      {Json::array({1}), Json::array({1, 2}), false},
      {Json{{"a", 1}, {"b", 2}}, Json{{"b", 2}, {"a", 1}}, false},
      {true, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::sameValue(c.a, c.b), c.same) << c.a.dump() << " vs " << c.b.dump();
  }
}

TEST(SyncRules, DiffRowKeepsOnlyChangedFieldsAndTreatsMissingAsNull) {
  const Json old = {{"id", "t1"}, {"title", "Старое"}, {"urgency", 1}, {"due_at", nullptr}};
  const Json next = {{"id", "t1"},        {"title", "Новое"}, {"urgency", 1.0},
                     {"due_at", nullptr}, {"rrule", nullptr}, {"notes", ""}};
  EXPECT_EQ(data::diffRow(old, next), (Json{{"title", "Новое"}, {"notes", ""}}));
  EXPECT_TRUE(data::diffRow(next, next).empty());
}

class PullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client = std::make_unique<data::ApiClient>(QStringLiteral("http://127.0.0.1:1/api"), nullptr,
                                               secrets, time, timers);
    auto memory = std::make_unique<data::MemoryLocalStore>();
    store = memory.get();
    repo = std::make_unique<data::ApiRepository>(
        *client, QStringLiteral("u1"),
        data::ApiRepository::Environment{time, timers, std::move(memory)});
  }
  void TearDown() override {
    // The first pass's request must end before the client it belongs to.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !repo->busy(); }));
    repo->dispose();
  }

  static Json answer(Json tasks, const char* cursor) {
    return {{"full", false}, {"cursor", cursor}, {"tasks", std::move(tasks)}, {"deleted", {}}};
  }

  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  std::unique_ptr<data::ApiClient> client;
  data::MemoryLocalStore* store = nullptr;
  std::unique_ptr<data::ApiRepository> repo;
};

TEST_F(PullTest, AnAnswerThatOnlyMovesTheCursorWritesNoSnapshotUntilTenMinutesPass) {
  repo->applySyncAnswer(answer(Json::array({{{"id", "t1"}, {"owner_id", "u1"}}}), "1"));
  time.advance(1000);
  const int writes = store->writes;
  ASSERT_GE(writes, 1);

  repo->applySyncAnswer(answer(Json::array(), "2"));
  time.advance(2000);
  EXPECT_EQ(store->writes, writes);
  EXPECT_EQ(repo->cursor(), QStringLiteral("2"));

  time.advance(600'000);
  repo->applySyncAnswer(answer(Json::array(), "3"));
  time.advance(1000);
  EXPECT_EQ(store->writes, writes + 1) << "the stored cursor never lags by much";
}

// A snapshot the disk refuses stays due: the status says why until a retry
// gets it written, and one still owed at the end is written by dispose().
TEST_F(PullTest, ASnapshotTheDiskRefusesIsRetriedAndTheStatusSaysWhy) {
  QString diskError;
  platform::Subscription watching = repo->watchSyncStatus().listen(
      [&](const data::SyncStatus& status) { diskError = status.diskError; });
  store->failWrites = true;
  repo->applySyncAnswer(answer(Json::array({{{"id", "t1"}, {"owner_id", "u1"}}}), "1"));
  time.advance(1000);
  EXPECT_EQ(diskError, "write failure injected");
  time.advance(data::SnapshotStore::kLongestRetryMs);
  EXPECT_FALSE(store->values.count("snapshot.u1"));
  store->failWrites = false;
  time.advance(data::SnapshotStore::kLongestRetryMs);
  EXPECT_EQ(diskError, "");
  ASSERT_TRUE(store->values.count("snapshot.u1"));

  store->failWrites = true;
  repo->applySyncAnswer(answer(Json::array({{{"id", "t2"}, {"owner_id", "u1"}}}), "2"));
  time.advance(1000);
  EXPECT_NE(diskError, "");
  store->failWrites = false;
  repo->dispose();
  EXPECT_TRUE(store->values.at("snapshot.u1").contains("t2"));
}

// The settings map is read like the rest of the answer: a bad one refuses the
// answer with the reader's error, not the JSON library's.
TEST_F(PullTest, ABadSettingsMapRefusesTheAnswerAsUnreadable) {
  repo->applySyncAnswer(answer(Json::array(), "1"));
  const QByteArray body = R"({"cursor":"2","settings":{"data":{"theme":tru}},"tasks":[]})";
  try {
    repo->applySyncAnswer(body);
    ADD_FAILURE() << "the answer was taken";
  } catch (const nlohmann::json::exception& error) {
    ADD_FAILURE() << "the JSON library's error: " << error.what();
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), testing::StartsWith("unreadable JSON (\"settings\")"));
  }
  EXPECT_EQ(repo->cursor(), QStringLiteral("1"));
}

TEST_F(PullTest, DoneTimeFollowsTheDoneFlag) {
  repo->applySyncAnswer(answer(Json::array({{{"id", "t1"}, {"owner_id", "u1"}}}), "1"));
  client->setOnline(false);  // offline: the write returns after queuing
  const auto doneAt = [&] {
    std::optional<QDateTime> at;
    auto s = repo->watchTasks().listen(
        [&](const data::Rows<models::Task>& rows) { at = rows.at(0)->doneAt; });
    return at;
  };
  models::Task task;
  task.id = QStringLiteral("t1");
  task.ownerId = QStringLiteral("u1");
  task.isDone = true;
  testing_support::run(repo->saveTask(task));
  const auto first = doneAt();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, time.now());

  // A pull brings the row already done elsewhere; the queued "done" laid on
  // top keeps the time it was first done.
  repo->applySyncAnswer(answer(Json::array({{{"id", "t1"},
                                             {"owner_id", "u1"},
                                             {"is_done", true},
                                             {"done_at", "2026-01-05T10:00:00.000Z"}}}),
                               "2"));
  EXPECT_EQ(doneAt(), QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC));

  task.isDone = false;
  testing_support::run(repo->saveTask(task));
  EXPECT_FALSE(doneAt());
}

// A row, or a settings map, nested far deeper than any row of the service
// is skipped with its console line, like a row its reader rejects: the rest
// of the answer is applied and the cursor moves on.
TEST_F(PullTest, ValuesNestedFarDeeperThanAnyRowAreSkippedAndTheRestIsApplied) {
  Json first = answer(Json::array({{{"id", "t1"}, {"owner_id", "u1"}}}), "1");
  first["settings"] = {{"data", {{"theme", "dark"}}}};
  repo->applySyncAnswer(first);
  std::optional<data::RemoteSettings> settings;
  auto watching =
      repo->watchSettings().listen([&](const data::RemoteSettings& value) { settings = value; });
  const QByteArray deep = QByteArray(200'000, '[') + QByteArray(200'000, ']');
  const QByteArray bodies[] = {
      R"({"full":false,"cursor":"2","deleted":[],"tasks":[{"id":"t2","owner_id":"u1","x":)" + deep +
          R"(},{"id":"t3","owner_id":"u1"}]})",
      R"({"full":false,"cursor":"3","deleted":[],"settings":{"data":{"a":)" + deep + "}}}",
  };
  pull_rules_test::warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(pull_rules_test::capture);
  for (const QByteArray& body : bodies) EXPECT_NO_THROW(repo->applySyncAnswer(body));
  qInstallMessageHandler(previous);

  EXPECT_EQ(repo->cursor(), QStringLiteral("3"));
  QStringList ids;
  auto s = repo->watchTasks().listen([&](const data::Rows<models::Task>& rows) {
    ids.clear();
    for (const auto& task : rows) ids << task->id;
  });
  EXPECT_EQ(ids, (QStringList{"t1", "t3"}));
  ASSERT_TRUE(settings && settings->data);
  EXPECT_EQ(*settings->data, (Json{{"theme", "dark"}})) << "the known map stays";
  EXPECT_THAT(pull_rules_test::warnings,
              ElementsAre(testing::StartsWith("tasks: строка не разобрана: "),
                          testing::StartsWith("settings: строка не разобрана: ")));
}

TEST_F(PullTest, RowsOfALargeAnswerStayRightAsLaterAnswersReplaceMostOfThem) {
  // Over a megabyte: the tables keep its rows as slices of its text, until
  // most are replaced and the rest are copied out.
  const std::string notes(600, 'n');
  Json tasks = Json::array();
  for (int i = 0; i < 2000; ++i) {
    tasks.push_back({{"id", "t" + std::to_string(i)},
                     {"owner_id", "u1"},
                     {"title", "Задача " + std::to_string(i)},
                     {"notes", notes}});
  }
  Json full = answer(tasks, "1");
  full["full"] = true;
  repo->applySyncAnswer(full);

  Json changed = Json::array();
  for (int i = 0; i < 1500; ++i)
    changed.push_back({{"id", "t" + std::to_string(i)}, {"owner_id", "u1"}, {"title", "новое"}});
  repo->applySyncAnswer(answer(changed, "2"));
  repo->applySyncAnswer(answer(Json::array({{{"id", "t1999"}, {"owner_id", "u1"}}}), "3"));

  std::map<QString, QString> titles;
  auto sub = repo->watchTasks().listen([&](const data::Rows<models::Task>& rows) {
    titles.clear();
    for (const auto& task : rows) titles[task->id] = task->title;
  });
  ASSERT_EQ(titles.size(), 2000u);
  EXPECT_EQ(titles["t0"], QStringLiteral("новое"));
  EXPECT_EQ(titles["t1998"], QStringLiteral("Задача 1998"));
  EXPECT_EQ(titles["t1999"], QString());

  // The snapshot written from those rows reads back the same.
  time.advance(2000);
  const QByteArray written = store->values.at(QStringLiteral("snapshot.u1"));
  data::TableCaches restored;
  ASSERT_TRUE(data::decodeSnapshot(written, restored.all()));
  ASSERT_EQ(restored.tasks.size(), 2000u);
  EXPECT_EQ(restored.tasks.get(QStringLiteral("t1998"))->notes, QString::fromStdString(notes));
  EXPECT_EQ(restored.tasks.rawRow(QStringLiteral("t0"))->at("title"), "новое");
}

}  // namespace
