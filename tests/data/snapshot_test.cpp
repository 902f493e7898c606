// The offline snapshot: its exact form, reading it back, the one-second
// debounce, the ten-minute stale rule, the restore and forgetting.
#include "data/snapshot.h"

#include "data/outbox.h"
#include "data/table_caches.h"
#include "platform/virtual_clock.h"
#include "support/log_capture.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtMessageHandler>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace data::snapshot_test {
namespace {

// The smallest record a table can hold. It keeps nothing but the id, so any other field these
// tests find again, such as a title, must come from the row's JSON that the table holds beside the
// record.
struct Row {
  QString id;
};

// Throwing is how a row is reported as unreadable: when a snapshot holds {"bad":1}, the decoder
// drops that row and keeps its neighbours. An id of another JSON type, such as a number, throws as
// well.
Row readRow(const Json& json) {
  if (!json.contains("id") || !json["id"].is_string()) throw std::runtime_error("missing \"id\"");
  return Row{QString::fromStdString(json["id"].get<std::string>())};
}

// A global, because qInstallMessageHandler takes a plain function pointer and a capturing lambda
// can't be one. It lives on between tests, so each test that reads it clears it first.
QStringList gLog;
// Messages that isOwnMessage turns down are left out, so that the tests can ask for exactly one
// logged line without being upset by unrelated output.
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gLog << text;
}

// Fixture with two small tables, an in-memory store and virtual time. The debounce timers run on
// the virtual clock, so a delayed save happens inside clock.advance() and a test has to move the
// clock to see it.
class SnapshotTest : public ::testing::Test {
 protected:
  TableCache<Row> tasks{"tasks", [](const Row& r) { return r.id; }, readRow};
  TableCache<Row> notes{"notes", [](const Row& r) { return r.id; }, readRow};
  // The same two tables are listed twice because decoding and restoring take mutable pointers and
  // encoding takes const ones, and a vector of one doesn't convert to a vector of the other. The
  // exact-form test expects the tables in this order in the text.
  std::vector<TableCacheBase*> all{&tasks, &notes};
  std::vector<const TableCacheBase*> allConst{&tasks, &notes};

  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
  MemoryLocalStore store;
  SnapshotMeta meta;
  // Declared last, so it is built after the members it uses and destroyed before them: the lambda
  // reads meta and allConst through this whenever a save needs its text.
  SnapshotStore snapshot{store, "u1", clock, timers,
                         [this] { return encodeSnapshot(meta, allConst); }};

  // Gives an empty array both when the key is absent and when its value is empty, so the tests of
  // forgetting accept either. The key is "snapshot." followed by the user id given to the store,
  // here "u1".
  QByteArray stored() const {
    auto found = store.values.find("snapshot.u1");
    return found == store.values.end() ? QByteArray() : found->second;
  }
};

TEST_F(SnapshotTest, FileHasItsExactForm) {
  tasks.putJson(Json::parse(
      R"([{"id":"t1","title":"Купить","updated_at":"2026-03-01T09:00:00Z"},{"id":"t2"}])"));
  // This row is put in as a record, with no JSON behind it. The expected text below has t1 and t2
  // but not "local-only": rows that came as JSON are what gets written.
  tasks.putAll({Row{"local-only"}});
  meta.cursor = "c-17";
  meta.settings = Json::parse(R"({"language":"en","sounds":{"task":"bell"}})");
  meta.stamps = {{"tasks:t1", "2026-03-01T09:00:00Z"}};
  // The whole text is compared, so key order, the lack of spaces, the unescaped Cyrillic and the
  // empty array for notes are all part of the format. A change to any of them fails here.
  EXPECT_EQ(
      QString::fromUtf8(encodeSnapshot(meta, allConst)),
      QStringLiteral(
          R"({"v":1,"cursor":"c-17","settings":{"language":"en","sounds":{"task":"bell"}},)"
          R"("tables":{"tasks":[{"id":"t1","title":"Купить","updated_at":"2026-03-01T09:00:00Z"},)"
          R"({"id":"t2"}],"notes":[]},"stamps":{"tasks:t1":"2026-03-01T09:00:00Z"}})"));

  meta = SnapshotMeta{};  // no cursor, settings unknown: no "settings" key
  EXPECT_TRUE(
      encodeSnapshot(meta, allConst).startsWith(R"({"v":1,"cursor":null,"tables":{"tasks")"));
  // Known to be none on the server: kept as null, so a restart knows it too.
  meta.hasSettings = true;
  EXPECT_TRUE(encodeSnapshot(meta, allConst)
                  .startsWith(R"({"v":1,"cursor":null,"settings":null,"tables":{"tasks")"));
}

TEST_F(SnapshotTest, DecodeFillsTablesAndReadsMeta) {
  // A row that the snapshot lacks, put in first to show that decoding replaces a table's contents
  // and doesn't merge into them.
  tasks.putJson(Json::parse(R"([{"id":"old"}])"));
  const auto read = decodeSnapshot(
      R"({"v":1,"cursor":"c9","settings":null,"tables":{"tasks":[{"id":"t1"},{"bad":1},{"id":"t2"}]},)"
      R"("stamps":{"tasks:t1":"2026-01-01T00:00:00Z"}})",
      all);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cursor, "c9");
  // The pair tells two cases apart: "settings":null in the file gives hasSettings true with no
  // value, which means known to be none, while an absent key would mean not known.
  EXPECT_TRUE(read->hasSettings);
  EXPECT_FALSE(read->settings);
  EXPECT_EQ(read->stamps.at("tasks:t1"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(tasks.keys(), (std::vector<QString>{"t1", "t2"})) << "cleared, then the readable rows";
  EXPECT_EQ(notes.size(), 0u) << "a missing table counts as empty";
  // Checked on notes because nothing has touched that table before, so a true flag could only have
  // come from the decoding.
  EXPECT_FALSE(notes.loaded()) << "decoding publishes nothing";
}

TEST_F(SnapshotTest, DecodeReadsTheSameWhereverTheVersionStands) {
  // Our files put "v" first and stream rows into the tables; any other
  // order must give the same tables.
  for (const char* text :
       {R"({"v":1,"tables":{"notes":[{"id":"n1"}],"tasks":[{"id":"t1"},{"id":"t2"}]}})",
        R"({"tables":{"notes":[{"id":"n1"}],"tasks":[{"id":"t1"},{"id":"t2"}]},"v":1})"}) {
    // Both tables are reset on each turn, or the second text could pass on rows left by the first.
    // The "stale" row must also vanish, since the expected keys of notes are just n1.
    tasks.clear();
    notes.putJson(Json::parse(R"([{"id":"stale"}])"), false);
    ASSERT_TRUE(decodeSnapshot(text, all)) << text;
    EXPECT_EQ(tasks.keys(), (std::vector<QString>{"t1", "t2"})) << text;
    EXPECT_EQ(notes.keys(), std::vector<QString>{"n1"}) << text;
    EXPECT_EQ(tasks.rawRow("t2")->dump(), R"({"id":"t2"})");
  }
}

// Two kinds of refusal: a version other than 1, or none at all, gives nullopt and leaves the
// tables as they were, while broken JSON or a wrong type in the frame throws. A single bad row is
// neither; it is skipped.
TEST_F(SnapshotTest, OtherVersionIsIgnoredAndBrokenTextThrows) {
  tasks.putJson(Json::parse(R"([{"id":"kept"}])"));
  EXPECT_EQ(decodeSnapshot(R"({"v":2,"tables":{"tasks":[]}})", all), std::nullopt);
  EXPECT_EQ(decodeSnapshot(R"({"tables":{"tasks":[]}})", all), std::nullopt);
  EXPECT_TRUE(tasks.contains("kept"));
  EXPECT_ANY_THROW(decodeSnapshot("{\"v\":1,", all));
  // Here the JSON is well formed but the shape is wrong: a table must be an array of rows, and in
  // the next line the cursor must not be a number.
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
  // The last scheduleSave() came at 810 ms and the clock stands at 900, so 90 ms of its second are
  // gone. This step goes to 1809 ms, well past a second after the first call, and still nothing is
  // written; the next millisecond reaches 1810 and the save runs.
  clock.advance(1000 - 90 - 1);
  EXPECT_EQ(store.writes, 0);
  clock.advance(1);
  EXPECT_EQ(store.writes, 1);
  EXPECT_EQ(snapshot.lastSaveTime(), clock.now());
  clock.advance(5000);
  EXPECT_EQ(store.writes, 1);
}

TEST_F(SnapshotTest, SaveNowWritesOnlyWhenDue) {
  // Nothing has been scheduled yet, so this call must leave the store alone; it brings a due save
  // forward and doesn't force one.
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
  // By the clock's steps this check comes 599 s after the save, so it schedules nothing, and the
  // second that follows passes without a write.
  snapshot.scheduleIfStale();
  clock.advance(1000);
  EXPECT_EQ(store.writes, 1);
  clock.advance(1000);
  // Now 601 s have passed since the save (599 + 1 + 1), which is over ten minutes. The check only
  // schedules, so the write still needs the debounce second that follows.
  snapshot.scheduleIfStale();
  clock.advance(1000);
  EXPECT_EQ(store.writes, 2);
}

TEST_F(SnapshotTest, ForgottenDataIsNeverWrittenAgain) {
  snapshot.scheduleSave();
  clock.advance(1000);
  ASSERT_FALSE(stored().isEmpty());
  // A save is left pending on purpose: forget() has to cancel it as well as remove the stored
  // text, or the timer would bring the data back during the next two seconds.
  snapshot.scheduleSave();
  snapshot.forget();
  EXPECT_TRUE(stored().isEmpty());
  clock.advance(2000);
  // After forget() every path to a write is tried in turn, scheduling, saving at once and
  // disposing, and none may store anything.
  snapshot.scheduleSave();
  snapshot.saveNow();
  snapshot.dispose();
  EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SnapshotTest, DisposeWritesADueSaveThenNothingMore) {
  snapshot.scheduleSave();
  // Disposing doesn't wait for the debounce: the due save is written at once, with the clock not
  // moved. Later scheduling is then ignored.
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
  // The save runs inside clock.advance(), so the handler has to be in place before it and the
  // previous one goes back right after, before any check can end the test early.
  auto previous = qInstallMessageHandler(captureLog);
  clock.advance(1000);
  qInstallMessageHandler(previous);
  ASSERT_EQ(gLog.size(), 1);
  EXPECT_TRUE(gLog[0].startsWith("Снимок данных не сохранён: "));
  store.failWrites = false;
  // The test schedules again itself, which shows that a failed write leaves the store usable; it
  // doesn't show a retry without a new call.
  snapshot.scheduleSave();
  clock.advance(1000);
  EXPECT_FALSE(stored().isEmpty());
}

TEST_F(SnapshotTest, RestoreWithoutDataLeavesTablesUnloaded) {
  // A snapshot of another version counts as no data, and the outbox is empty too. With nothing to
  // show, restore must not call the callback and must not publish, so the tables stay unloaded.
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

  // A second outbox over the same store and key stands for a restart: it can know the two
  // operations only by reading back what the first one stored.
  Outbox restarted(store, "outbox.u1");
  // No snapshot exists here, so the queued operations alone are reason enough to publish. The
  // callback is where they are laid over the tables, and both tables count as loaded once restore
  // returns.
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
  // Works only because of the scheduleSave() before it, since saveNow() writes nothing unless a
  // save is due.
  snapshot.saveNow();

  // Fresh tables under the same names, so whatever they hold afterwards must have come from the
  // stored text.
  TableCache<Row> tasks2{"tasks", [](const Row& r) { return r.id; }, readRow};
  TableCache<Row> notes2{"notes", [](const Row& r) { return r.id; }, readRow};
  Outbox outbox(store, "outbox.u1");
  const RestoreResult result = snapshot.restore(outbox, {&tasks2, &notes2}, {});
  ASSERT_TRUE(result.published && result.meta);
  EXPECT_EQ(result.meta->cursor, "c5");
  EXPECT_EQ(*result.meta->settings, (Json{{"language", "ru"}}));
  EXPECT_EQ(tasks2.keys(), (std::vector<QString>{"t1", "t2"}));
  EXPECT_TRUE(tasks2.loaded() && notes2.loaded());

  // The fault sits in notes, after a valid tasks table, so row x may already be read when the 7 is
  // met. That makes this text a test of clearing up a half-done restore, not just of refusing one.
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
  // The unreadable text moves to the key with ".bad" added. Checking that the first key is gone
  // matters, or the next start would trip over the same text again.
  EXPECT_FALSE(store.values.count("snapshot.u1"));
  EXPECT_EQ(store.values["snapshot.u1.bad"], R"({"v":1,"tables":{"tasks":[{"id":"x"}],"notes":7}})")
      << "kept aside, not overwritten by the next save";
}

// One row for every table, as the service sends them, with the values whose
// text form could drift: reals, large colours, escapes, non-Latin text.
Json rowsOfEveryTable() {
  // Some values have a matching check in the round-trip test: colours such as 4280391411 don't fit
  // a signed 32-bit integer, 1e3 must read as 1000 and 12.0 as 12, and urgency comes both as 3 and
  // as "3". Members have no id; their key is made of project and user.
  return Json::parse(R"({
    "profiles":[{"id":"u1","display_name":"Аня \"А\"","nickname":null,"phone":"79001234567"}],
    "projects":[{"id":"p1","owner_id":"u1","name":"Дом","color":4294198070,
                 "board_columns":[{"id":"c1","name":"Готово","done":true}],
                 "created_at":"2026-01-02T03:04:05.006Z"}],
    "members":[{"project_id":"p1","user_id":"u1","role":"owner"}],
    "tasks":[{"id":"t1","owner_id":"u1","project_id":"p1","parent_id":null,"title":"a\tb\\c\u0001",
              "is_done":true,"done_at":"2026-03-01T09:00:00+03:00","due_at":"2026-03-02",
              "urgency":3,"importance":1,"position":2.5,"watchers":["u2","u3"],
              "created_at":"2026-01-01T00:00:00Z","updated_at":"2026-03-01T06:00:00.123456Z"},
             {"id":"t2","owner_id":"u1","parent_id":"t1","position":-3.0,"urgency":"3",
              "deleted_at":null}],
    "notes":[{"id":"n1","owner_id":"u1","title":"Заметка","body":"# Ж\n\n- [x] да",
              "is_pinned":false,"icon_color":4283215696,"updated_at":"2026-01-01T00:00:00Z"}],
    "attachments":[{"id":"a1","note_id":"n1","storage_path":"x/y","file_name":"f.png",
                    "size_bytes":1024,"mime_type":"image/png"}],
    "task_attachments":[{"id":"ta1","task_id":"t1","owner_id":"u1","file_name":"f.pdf",
                         "size_bytes":12.0}],
    "accounts":[{"id":"ac1","provider":"google","sync_interval_minutes":15,"two_way":false,
                 "last_synced_at":"2026-01-01T00:00:00Z"}],
    "calendars":[{"id":"c1","owner_id":"u1","account_id":"ac1","name":"Работа",
                  "color":4280391411,"is_visible":true}],
    "events":[{"id":"e1","calendar_id":"c1","owner_id":"u1","title":"Встреча",
               "starts_at":"2026-05-01T10:00:00Z","ends_at":"2026-05-01T11:00:00Z",
               "rrule":"FREQ=WEEKLY","exdates":["2026-05-08T10:00:00Z"],
               "reminder_minutes":15,"participants":["u2"],"uid":"x@y"}],
    "chat_messages":[{"id":"m1","project_id":"p1","author_id":"u1","body":"@ann привет",
                      "mentions":["ann"],"created_at":"2026-01-01T00:00:00Z",
                      "kind":"task_assigned","task_id":"t1"}],
    "chat_attachments":[{"id":"ca1","message_id":"m1","project_id":"p1","file_name":"a.txt",
                         "size_bytes":3}],
    "invites":[{"id":"i1","project_id":"p1","project_name":"Дом","project_color":1e3,
                "role":"editor","expires_at":"2026-12-31T23:59:59Z"}]})");
}

TEST(SnapshotRoundTrip, EveryTableReadsWritesAndReadsAgainTheSame) {
  // Filled the way the JSON reader fills them, the tables write what the
  // earlier writer wrote; that file read back writes the same bytes again,
  // the records read alike, and the plain JSON reader still takes it.
  const Json rows = rowsOfEveryTable();
  TableCaches written;
  // The rows are looked up by table name, and at() throws when a name is missing, so a new table
  // in TableCaches needs a row in rowsOfEveryTable() too.
  for (TableCacheBase* table : written.all())
    table->putJson(rows.at(table->name().toStdString()), false);
  SnapshotMeta meta;
  meta.cursor = "c1";
  meta.settings = Json{{"language", "en"}};
  meta.stamps = {{"tasks:t1", "2026-03-01T06:00:00.123456Z"}};
  const QByteArray file = encodeSnapshot(meta, written.allConst());

  TableCaches restored;
  const auto read = decodeSnapshot(file, restored.all());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->cursor, meta.cursor);
  EXPECT_EQ(read->settings, meta.settings);
  EXPECT_EQ(read->stamps, meta.stamps);
  // Encoding what was just decoded must give the same text, so repeated restarts can't slowly
  // change a row or lose a field that the records don't know.
  EXPECT_EQ(QString::fromUtf8(encodeSnapshot(*read, restored.allConst())), QString::fromUtf8(file));
  for (TableCacheBase* table : written.all()) {
    const TableCacheBase* again = restored.byName(table->name());
    EXPECT_EQ(again->size(), table->size()) << table->name().toStdString();
    // The kept JSON is compared with the source rows here; the checks after it look at the typed
    // records, which could go wrong separately.
    EXPECT_EQ(again->rawRows(), rows.at(table->name().toStdString()))
        << table->name().toStdString();
  }
  const auto task = restored.tasks.get("t1");
  const auto wrote = written.tasks.get("t1");
  ASSERT_TRUE(task && wrote);
  EXPECT_EQ(task->toJson(), wrote->toJson());
  EXPECT_EQ(task->doneAt, wrote->doneAt);
  EXPECT_EQ(task->updatedAt, wrote->updatedAt);
  EXPECT_EQ(task->dueAt, wrote->dueAt);
  EXPECT_EQ(restored.tasks.get("t2")->urgency, written.tasks.get("t2")->urgency);
  EXPECT_EQ(restored.events.get("e1")->toJson(), written.events.get("e1")->toJson());
  EXPECT_EQ(restored.events.get("e1")->exdates, written.events.get("e1")->exdates);
  EXPECT_EQ(restored.notes.get("n1")->toJson(), written.notes.get("n1")->toJson());
  EXPECT_EQ(restored.projects.get("p1")->toJson(), written.projects.get("p1")->toJson());
  EXPECT_EQ(restored.chatMessages.get("m1")->kind, models::ChatMessageKind::taskAssigned);
  EXPECT_EQ(restored.chatMessages.get("m1")->createdAt, written.chatMessages.get("m1")->createdAt);
  EXPECT_EQ(restored.invites.get("i1")->projectColor, 1000);
  EXPECT_EQ(restored.accounts.get("ac1")->syncIntervalMinutes, 15);
  EXPECT_EQ(restored.calendars.get("c1")->color, 4280391411LL);
  EXPECT_EQ(restored.taskAttachments.get("ta1")->sizeBytes, 12);
  // The key joins project_id and user_id with a colon, "p1" and "u1" giving "p1:u1".
  EXPECT_EQ(restored.members.get("p1:u1")->role, models::ProjectRole::owner);
  EXPECT_EQ(restored.profiles.get("u1")->displayName, QString::fromUtf8("Аня \"А\""));

  const Json plain = Json::parse(file.cbegin(), file.cend());
  EXPECT_EQ(plain.at("tables").at("tasks"), rows.at("tasks"));
}

TEST(SnapshotOnDisk, ALargeFileIsReadInPlaceAndItsRowsOutliveItsReplacement) {
  // A heavy account's file is mapped, not copied: the rows' texts stay in it
  // (and out of memory between snapshots), read the same after every save
  // has renamed a new file over it.
  QTemporaryDir dir;
  FileStore store(dir.path());
  Json rows = Json::array();
  // Each title alone is 200 characters, so 5000 rows pass a million bytes. The assertion on
  // kMappedFrom below makes sure the file really is large enough to be mapped, or the test would
  // prove nothing.
  for (int i = 0; i < 5000; ++i) {
    rows.push_back(Json{{"id", "t" + std::to_string(i)},
                        {"owner_id", "u1"},
                        {"title", std::string(200, static_cast<char>('a' + i % 26))}});
  }
  TableCaches written;
  written.tasks.putJson(rows, false);
  SnapshotMeta meta;
  meta.cursor = "c1";
  const QByteArray file = encodeSnapshot(meta, written.allConst());
  ASSERT_GE(file.size(), FileStore::kMappedFrom);
  ASSERT_TRUE(store.write("snapshot.u1", file));
  {
    const LocalRead read = store.readMapped("snapshot.u1");
    ASSERT_TRUE(read.text && read.mapping);
    // Equal addresses show that the text is a view into the mapping and not a copy, so it is valid
    // only as long as the mapping is.
    EXPECT_EQ(read.text->constData(), read.mapping->data());
    EXPECT_EQ(*read.text, file);
    // The mapping promises at least 64 readable bytes after the text, and the check below wants
    // them to be zero. The size of the text itself doesn't include them.
    ASSERT_GE(read.mapping->readable(), read.mapping->size() + 64);
    const char* end = read.mapping->data() + read.mapping->size();
    EXPECT_TRUE(std::all_of(end, end + 64, [](char c) { return c == 0; })) << "room past the end";
  }
  EXPECT_FALSE(store.readMapped("outbox.u1").text) << "nothing stored";

  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
  TableCaches restored;
  SnapshotStore snapshot{store, "u1", clock, timers,
                         [&] { return encodeSnapshot(meta, restored.allConst()); }};
  Outbox outbox(store, "outbox.u1");
  ASSERT_TRUE(snapshot.restore(outbox, restored.all(), {}).published);
  ASSERT_EQ(restored.tasks.size(), 5000u);
  // One row is changed after the restore, so the table now mixes a row from memory with rows whose
  // text still lies in the mapped file.
  restored.tasks.putJson(Json::parse(R"([{"id":"t1","owner_id":"u1","title":"changed"}])"));
  snapshot.saveNow();
  ASSERT_TRUE(store.write("snapshot.u1", "{}")) << "replaced again, as the next save does";
  // The stored file is now just "{}", so an untouched row such as t7 can still be read only if the
  // old mapping is kept alive by the tables.
  EXPECT_EQ(restored.tasks.rawRow("t7"), rows[7]);
  EXPECT_EQ(restored.tasks.rawRow("t1"),
            Json::parse(R"({"id":"t1","owner_id":"u1","title":"changed"})"));
  Json expected = rows;
  // Index 1 is t1, because row i has the id "t" plus i. The changed row is expected in its old
  // place, not moved to the end.
  expected[1] = Json::parse(R"({"id":"t1","owner_id":"u1","title":"changed"})");
  // The second pass matters: it reads the rows again after a full encoding has already gone
  // through them and let their pages go.
  for (int pass = 0; pass < 2; ++pass) {
    const QByteArray again = encodeSnapshot(meta, restored.allConst());
    EXPECT_EQ(Json::parse(again.cbegin(), again.cend()).at("tables").at("tasks"), expected)
        << "pass " << pass << ": the pages let go read back the same";
  }
}

TEST(SnapshotRoundTrip, TextsTheFastParserRefusesStillRead) {
  // An integer beyond 64 bits is JSON all the same; the JSON reader takes it
  // as a real, as it always did.
  TableCaches tables;
  const auto read =
      decodeSnapshot(R"({"v":1,"cursor":null,"tables":{"notes":[{"id":"n1","owner_id":"u1",)"
                     R"("icon_color":123456789012345678901234567890}]},"stamps":{}})",
                     tables.all());
  ASSERT_TRUE(read);
  ASSERT_TRUE(tables.notes.get("n1"));
  // As a real the number is about 1.2e29, far above what int64_t holds. It must be clamped to the
  // largest value, since a plain cast of an out-of-range real is undefined in C++.
  EXPECT_EQ(tables.notes.get("n1")->iconColor, std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace data::snapshot_test
