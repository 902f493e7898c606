// The offline snapshot: its exact form, reading it back, the one-second
// debounce, the ten-minute stale rule, the restore and forgetting.
#include "data/snapshot.h"

#include "data/outbox.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QtMessageHandler>

#include <stdexcept>

namespace data::snapshot_test {
namespace {

struct Row {
  QString id;
};

Row readRow(const Json& json) {
  if (!json.contains("id") || !json["id"].is_string()) throw std::runtime_error("missing \"id\"");
  return Row{QString::fromStdString(json["id"].get<std::string>())};
}

QStringList gLog;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gLog << text;
}

class SnapshotTest : public ::testing::Test {
 protected:
  TableCache<Row> tasks{"tasks", [](const Row& r) { return r.id; }, readRow};
  TableCache<Row> notes{"notes", [](const Row& r) { return r.id; }, readRow};
  std::vector<TableCacheBase*> all{&tasks, &notes};
  std::vector<const TableCacheBase*> allConst{&tasks, &notes};

  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
  MemoryLocalStore store;
  SnapshotMeta meta;
  SnapshotStore snapshot{store, "u1", clock, timers,
                         [this] { return encodeSnapshot(meta, allConst); }};

  QByteArray stored() const {
    auto found = store.values.find("snapshot.u1");
    return found == store.values.end() ? QByteArray() : found->second;
  }
};

TEST_F(SnapshotTest, FileHasItsExactForm) {
  tasks.putJson(Json::parse(
      R"([{"id":"t1","title":"Купить","updated_at":"2026-03-01T09:00:00Z"},{"id":"t2"}])"));
  tasks.putAll({Row{"local-only"}});
  meta.cursor = "c-17";
  meta.settings = Json::parse(R"({"language":"en","sounds":{"task":"bell"}})");
  meta.stamps = {{"tasks:t1", "2026-03-01T09:00:00Z"}};
  EXPECT_EQ(
      QString::fromUtf8(encodeSnapshot(meta, allConst)),
      QStringLiteral(
          R"({"v":1,"cursor":"c-17","settings":{"language":"en","sounds":{"task":"bell"}},)"
          R"("tables":{"tasks":[{"id":"t1","title":"Купить","updated_at":"2026-03-01T09:00:00Z"},)"
          R"({"id":"t2"}],"notes":[]},"stamps":{"tasks:t1":"2026-03-01T09:00:00Z"}})"));

  meta = SnapshotMeta{};  // no cursor, settings unknown or null: no "settings" key
  meta.hasSettings = true;
  EXPECT_TRUE(
      encodeSnapshot(meta, allConst).startsWith(R"({"v":1,"cursor":null,"tables":{"tasks")"));
}

TEST_F(SnapshotTest, DecodeFillsTablesAndReadsMeta) {
  tasks.putJson(Json::parse(R"([{"id":"old"}])"));
  const auto read = decodeSnapshot(
      R"({"v":1,"cursor":"c9","settings":null,"tables":{"tasks":[{"id":"t1"},{"bad":1},{"id":"t2"}]},)"
      R"("stamps":{"tasks:t1":"2026-01-01T00:00:00Z"}})",
      all);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cursor, "c9");
  EXPECT_TRUE(read->hasSettings);
  EXPECT_FALSE(read->settings);
  EXPECT_EQ(read->stamps.at("tasks:t1"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(tasks.keys(), (std::vector<QString>{"t1", "t2"})) << "cleared, then the readable rows";
  EXPECT_EQ(notes.size(), 0u) << "a missing table counts as empty";
  EXPECT_FALSE(notes.loaded()) << "decoding publishes nothing";
}

TEST_F(SnapshotTest, DecodeReadsTheSameWhereverTheVersionStands) {
  // Our files put "v" first and stream rows into the tables; any other
  // order must give the same tables.
  for (const char* text :
       {R"({"v":1,"tables":{"notes":[{"id":"n1"}],"tasks":[{"id":"t1"},{"id":"t2"}]}})",
        R"({"tables":{"notes":[{"id":"n1"}],"tasks":[{"id":"t1"},{"id":"t2"}]},"v":1})"}) {
    tasks.clear();
    notes.putJson(Json::parse(R"([{"id":"stale"}])"), false);
    ASSERT_TRUE(decodeSnapshot(text, all)) << text;
    EXPECT_EQ(tasks.keys(), (std::vector<QString>{"t1", "t2"})) << text;
    EXPECT_EQ(notes.keys(), std::vector<QString>{"n1"}) << text;
    EXPECT_EQ(tasks.rawRow("t2")->dump(), R"({"id":"t2"})");
  }
}

TEST_F(SnapshotTest, OtherVersionIsIgnoredAndBrokenTextThrows) {
  tasks.putJson(Json::parse(R"([{"id":"kept"}])"));
  EXPECT_EQ(decodeSnapshot(R"({"v":2,"tables":{"tasks":[]}})", all), std::nullopt);
  EXPECT_EQ(decodeSnapshot(R"({"tables":{"tasks":[]}})", all), std::nullopt);
  EXPECT_TRUE(tasks.contains("kept"));
  EXPECT_ANY_THROW(decodeSnapshot("{\"v\":1,", all));
  EXPECT_ANY_THROW(decodeSnapshot(R"({"v":1,"tables":{"tasks":{}}})", all));
  EXPECT_ANY_THROW(decodeSnapshot(R"({"v":1,"cursor":5})", all));
}

TEST_F(SnapshotTest, BurstOfChangesGivesOneWriteASecondAfterTheLast) {
  tasks.putJson(Json::parse(R"([{"id":"t1"}])"));
  for (int i = 0; i < 10; ++i) {
    snapshot.scheduleSave();
    clock.advance(90);
  }
  EXPECT_EQ(store.writes, 0);
  clock.advance(1000 - 90 - 1);
  EXPECT_EQ(store.writes, 0);
  clock.advance(1);
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(snapshot.lastSaveTime(), clock.now());
  clock.advance(5000);
  EXPECT_EQ(store.writes, 1);
}

TEST_F(SnapshotTest, SaveNowWritesOnlyWhenDue) {
  snapshot.saveNow();
  EXPECT_EQ(store.writes, 0);
  snapshot.scheduleSave();
  meta.cursor = "taken at the save";  // the text is built when the save runs
  snapshot.saveNow();
  EXPECT_EQ(store.writes, 1);
  EXPECT_TRUE(stored().contains("taken at the save"));
  clock.advance(2000);
  EXPECT_EQ(store.writes, 1) << "the pending timer was cancelled";
}

TEST_F(SnapshotTest, UnchangedPullSavesOnlyWhenTheLastSaveIsStale) {
  snapshot.scheduleSave();
  clock.advance(1000);
  ASSERT_EQ(store.writes, 1);
  clock.advance(599'000);  // 600 s after the save
  snapshot.scheduleIfStale();
  clock.advance(1000);
  EXPECT_EQ(store.writes, 1);
  clock.advance(1000);
  snapshot.scheduleIfStale();
  clock.advance(1000);
  EXPECT_EQ(store.writes, 2);
}

TEST_F(SnapshotTest, ForgottenDataIsNeverWrittenAgain) {
  snapshot.scheduleSave();
  clock.advance(1000);
  ASSERT_FALSE(stored().isEmpty());
  snapshot.scheduleSave();
  snapshot.forget();
  EXPECT_TRUE(stored().isEmpty());
  clock.advance(2000);
  snapshot.scheduleSave();
  snapshot.saveNow();
  snapshot.dispose();
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SnapshotTest, DisposeWritesADueSaveThenNothingMore) {
  snapshot.scheduleSave();
  snapshot.dispose();
  EXPECT_EQ(store.writes, 1);
  snapshot.scheduleSave();
  clock.advance(2000);
  EXPECT_EQ(store.writes, 1);
}

TEST_F(SnapshotTest, WriteFailureIsLoggedAndTheNextSaveTriesAgain) {
  store.failWrites = true;
  snapshot.scheduleSave();
  gLog.clear();
  auto previous = qInstallMessageHandler(captureLog);
  clock.advance(1000);
  qInstallMessageHandler(previous);
  ASSERT_EQ(gLog.size(), 1);
  EXPECT_TRUE(gLog[0].startsWith("Снимок данных не сохранён: "));
  store.failWrites = false;
  snapshot.scheduleSave();
  clock.advance(1000);
  EXPECT_FALSE(stored().isEmpty());
}

TEST_F(SnapshotTest, RestoreWithoutDataLeavesTablesUnloaded) {
  store.values["snapshot.u1"] = R"({"v":2,"tables":{"tasks":[{"id":"t1"}]}})";
  Outbox outbox(store, "outbox.u1");
  bool applied = false;
  const RestoreResult result = snapshot.restore(outbox, all, [&] { applied = true; });
  EXPECT_FALSE(result.published);
  EXPECT_FALSE(result.meta);
  EXPECT_FALSE(applied);
  EXPECT_FALSE(tasks.loaded());
  EXPECT_FALSE(notes.loaded());
}

TEST_F(SnapshotTest, RestoreWithOnlyQueuedChangesShowsThem) {
  Outbox outbox(store, "outbox.u1");
  const QDateTime now = clock.now();
  outbox.add(now, std::nullopt, Json{{"id", "t1"}}, OpKind::Insert, "t1", "tasks");
  outbox.add(now, std::nullopt, Json{{"id", "n1"}}, OpKind::Insert, "n1", "notes");

  Outbox restarted(store, "outbox.u1");
  const RestoreResult result = snapshot.restore(restarted, all, [&] {
    for (const OutboxOp& op : restarted.ops()) {
      (op.table == "tasks" ? static_cast<TableCacheBase&>(tasks) : notes)
          .putJson(Json::array({op.data}), false);
    }
  });
  EXPECT_TRUE(result.published);
  EXPECT_TRUE(tasks.loaded() && notes.loaded());
  EXPECT_TRUE(tasks.contains("t1"));
  EXPECT_TRUE(notes.contains("n1"));
}

TEST_F(SnapshotTest, RestoreRoundTripAndFailure) {
  tasks.putJson(Json::parse(R"([{"id":"t1"},{"id":"t2"}])"));
  notes.putJson(Json::parse(R"([{"id":"n1"}])"));
  meta.cursor = "c5";
  meta.settings = Json{{"language", "ru"}};
  snapshot.scheduleSave();
  snapshot.saveNow();

  TableCache<Row> tasks2{"tasks", [](const Row& r) { return r.id; }, readRow};
  TableCache<Row> notes2{"notes", [](const Row& r) { return r.id; }, readRow};
  Outbox outbox(store, "outbox.u1");
  const RestoreResult result = snapshot.restore(outbox, {&tasks2, &notes2}, {});
  ASSERT_TRUE(result.published && result.meta);
  EXPECT_EQ(result.meta->cursor, "c5");
  EXPECT_EQ(*result.meta->settings, (Json{{"language", "ru"}}));
  EXPECT_EQ(tasks2.keys(), (std::vector<QString>{"t1", "t2"}));
  EXPECT_TRUE(tasks2.loaded() && notes2.loaded());

  store.values["snapshot.u1"] = R"({"v":1,"tables":{"tasks":[{"id":"x"}],"notes":7}})";
  TableCache<Row> tasks3{"tasks", [](const Row& r) { return r.id; }, readRow};
  TableCache<Row> notes3{"notes", [](const Row& r) { return r.id; }, readRow};
  gLog.clear();
  auto previous = qInstallMessageHandler(captureLog);
  const RestoreResult broken = snapshot.restore(outbox, {&tasks3, &notes3}, {});
  qInstallMessageHandler(previous);
  EXPECT_FALSE(broken.published);
  ASSERT_EQ(gLog.size(), 1);
  EXPECT_TRUE(gLog[0].startsWith("Данные на устройстве не прочитаны: "));
  EXPECT_FALSE(tasks3.contains("x")) << "nothing half-read stays";
  EXPECT_FALSE(tasks3.loaded());
  EXPECT_FALSE(store.values.count("snapshot.u1"));
  EXPECT_EQ(store.values["snapshot.u1.bad"], R"({"v":1,"tables":{"tasks":[{"id":"x"}],"notes":7}})")
      << "kept aside, not overwritten by the next save";
}

}  // namespace
}  // namespace data::snapshot_test
