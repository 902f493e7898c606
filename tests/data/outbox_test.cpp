// The outbox: how changes collapse, how answers decide between retry and
// rejection, what survives a restart, and the file's exact form.
#include "data/outbox.h"

#include "platform/async.h"
#include "platform/virtual_clock.h"
#include "run_task.h"

#include "support/log_capture.h"
#include "support/printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtMessageHandler>

#include <deque>

namespace data::outbox_test {
namespace {

// Holds a send on the server until the test moves virtual time on.
struct Gate {
  // The timers are built on the clock, so the clock has to be declared first. Time stands still
  // until a test moves it, and a held send therefore stays held for as long as the test needs.
  platform::VirtualClock clock;
  platform::VirtualTimerFactory timers{clock};
};
// The step equals the 1000 ms that fakeSend sleeps, so one call releases a send that is waiting
// now. A send that starts later would need another call.
void open(Gate& gate) { gate.clock.advance(1000); }

// Answers sends from a script; success once the script runs out.
struct FakeServer {
  // Copies of the operations as they looked when they were sent, including repeated sends. Later
  // merges in the queue do not alter them.
  std::vector<OutboxOp> sent;
  std::deque<std::optional<SendError>> answers;
  // Runs while the operation is in flight, before its answer is known. Tests use it to change the
  // queue in the middle of a send.
  std::function<void(const OutboxOp&)> whileInFlight;
  Gate* gate = nullptr;
};

// The operation is taken by value so that it lives in the coroutine's own frame across the wait.
// The server is a plain pointer and must outlive the send. A QCoro task runs at once up to its
// first suspension, so the send is already recorded when the call returns.
QCoro::Task<std::optional<SendError>> fakeSend(FakeServer* server, OutboxOp op) {
  server->sent.push_back(op);
  if (server->whileInFlight) server->whileInFlight(op);
  // The gate is looked at once per send. Clearing server.gate does not wake a send that is already
  // asleep; it only lets later ones answer without waiting.
  if (server->gate) co_await platform::sleepFor(server->gate->timers, 1000);
  // The script is read after the wait, so an answer set while a send is held still applies to that
  // send. The single-flight test depends on this order.
  if (server->answers.empty()) co_return std::nullopt;
  std::optional<SendError> answer = server->answers.front();
  server->answers.pop_front();
  co_return answer;
}

// The status decides what happens next: some are retried and counted, others reject at once. An
// empty status stands for a failure that came without one, and it is retried and counted.
SendError failed(std::optional<int> status) {
  return SendError{SendError::Kind::Failed, status,
                   core::textReason(QStringLiteral("Ошибка сервера"))};
}
SendError network() {
  return SendError{SendError::Kind::Network, std::nullopt,
                   core::textReason(QStringLiteral("Нет связи"))};
}
SendError unauthorized() {
  return SendError{SendError::Kind::Unauthorized, 401,
                   core::textReason(QStringLiteral("Войдите снова"))};
}

// A time on one fixed morning in UTC, so that stored times can be compared as text: at(2) is
// written as 2026-03-01T09:02:00.000Z. The minute must stay within 0 to 59.
QDateTime at(int minute) { return QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC); }

// Qt's message handler is a plain function and cannot capture anything, so the lines go to a
// global. Tests clear it first and put the previous handler back right after the call they watch.
QStringList gLog;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gLog << text;
}

// The outbox keeps working on the store it is given, so the store is declared first and destroyed
// last. Operations are numbered from 0 in the order they are queued, which is why tests can ask
// for whenDone(0) or whenDone(2) directly.
class OutboxTest : public ::testing::Test {
 protected:
  MemoryLocalStore store;
  Outbox outbox{store, QStringLiteral("outbox.u1")};
  FakeServer server;
  std::vector<std::pair<OutboxOp, SendError>> rejected;

  std::optional<OutboxOp> update(const char* table, const char* id, Json data, int minute = 0) {
    return outbox.add(at(minute), std::nullopt, std::move(data), OpKind::Update, id, table);
  }
  std::optional<OutboxOp> insert(const char* table, const char* id, Json data, int minute = 0) {
    return outbox.add(at(minute), std::nullopt, std::move(data), OpKind::Insert, id, table);
  }
  std::optional<OutboxOp> remove(const char* table, const char* id, int minute = 0) {
    return outbox.add(at(minute), std::nullopt, Json::object(), OpKind::Delete, id, table);
  }

  Outbox::SendFunction sender() {
    return [this](OutboxOp op) { return fakeSend(&server, std::move(op)); };
  }
  Outbox::RejectFunction rejecter() {
    return [this](const OutboxOp& op, const SendError& error) { rejected.emplace_back(op, error); };
  }
  // Runs a drain to its end. The result tells whether something was accepted by the server, not
  // whether the queue is empty: a drain whose single operation is rejected returns false although
  // nothing is left.
  bool drain() { return QCoro::waitFor(outbox.drain(sender(), rejecter())); }

  // The queue as short text, one entry for each operation, such as "insert notes:n1". It shows
  // order and kind but neither data nor numbers.
  QStringList queued() const {
    QStringList out;
    for (const OutboxOp& op : outbox.ops()) out << opKindName(op.kind) + " " + op.key();
    return out;
  }
  bool fileExists() const { return store.values.count("outbox.u1") > 0; }
};

// An update joins an operation of its row only when that one is last in the queue, which keeps the
// order between rows: a, b, a stays three operations. A delete reaches further back. In the
// four-step case it takes away the insert of n1 although the update of n2 was queued in between.
TEST_F(OutboxTest, AddCollapsesOnlyIntoTheLastOperation) {
  struct Step {
    OpKind kind;
    const char* id;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList expected;
  };
  const Case cases[] = {
      {"two updates merge", {{OpKind::Update, "n1"}, {OpKind::Update, "n1"}}, {"update notes:n1"}},
      {"insert absorbs update",
       {{OpKind::Insert, "n1"}, {OpKind::Update, "n1"}},
       {"insert notes:n1"}},
      {"insert then delete leaves nothing", {{OpKind::Insert, "n1"}, {OpKind::Delete, "n1"}}, {}},
      {"insert, update, delete leave nothing",
       {{OpKind::Insert, "n1"},
        {OpKind::Update, "n1"},
        {OpKind::Update, "n2"},
        {OpKind::Delete, "n1"}},
       {"update notes:n2"}},
      {"A-B-A gives three",
       {{OpKind::Update, "a"}, {OpKind::Update, "b"}, {OpKind::Update, "a"}},
       {"update notes:a", "update notes:b", "update notes:a"}},
      {"delete replaces earlier updates",
       {{OpKind::Update, "n1"}, {OpKind::Delete, "n1"}},
       {"delete notes:n1"}},
      {"nothing merges into a delete",
       {{OpKind::Delete, "n1"}, {OpKind::Insert, "n1"}},
       {"delete notes:n1", "insert notes:n1"}},
  };
  for (const Case& c : cases) {
    MemoryLocalStore caseStore;
    Outbox box(caseStore, "outbox.u1");
    for (const Step& step : c.steps)
      box.add(at(0), std::nullopt, Json{{"x", 1}}, step.kind, step.id, "notes");
    QStringList got;
    for (const OutboxOp& op : box.ops()) got << opKindName(op.kind) + " " + op.key();
    EXPECT_EQ(got, c.expected) << c.name;
    // The file must exist exactly when operations are left, so the cases that end with nothing
    // also prove that it is removed.
    EXPECT_EQ(caseStore.values.count("outbox.u1") > 0, !c.expected.isEmpty()) << c.name;
  }
}

TEST_F(OutboxTest, MergedUpdateHoldsBothChangesAndTheLaterTime) {
  const auto first = update("notes", "n1", Json{{"title", "a"}, {"body", "x"}}, 1);
  const auto second = update("notes", "n1", Json{{"title", "b"}, {"pinned", true}}, 2);
  ASSERT_TRUE(first && second);
  // The merged operation keeps the number of the first change, so its place in the queue and
  // anyone waiting for that number are unaffected. Its time is that of the second change.
  EXPECT_EQ(second->seq, first->seq);
  ASSERT_EQ(outbox.length(), 1);
  const OutboxOp op = outbox.ops()[0];
  // The dump is compared as text, so the order of the fields counts: title gets its new value in
  // its old place, body stays, and pinned is added at the end.
  EXPECT_EQ(op.data.dump(), R"({"title":"b","body":"x","pinned":true})");
  EXPECT_EQ(op.at, "2026-03-01T09:02:00.000Z");
}

// What an update's fields held before it tells another device's edit of the
// same field from one of another field: a merge keeps each field's earliest
// value, and the file keeps them across a restart.
TEST_F(OutboxTest, AnUpdateKeepsWhatItsFieldsHeldBeforeAcrossMergesAndRestarts) {
  outbox.add(at(1), QStringLiteral("2026-03-01T08:00:00.000Z"), Json{{"title", "a"}},
             OpKind::Update, "n1", "notes", Json{{"title", "old"}});
  // This change saw title as "a", but that was the first change's own unsent value. The merge
  // keeps "old" for title and adds body, which it meets for the first time, with "x0".
  outbox.add(at(2), std::nullopt, Json{{"title", "b"}, {"body", "x"}}, OpKind::Update, "n1",
             "notes", Json{{"title", "a"}, {"body", "x0"}});
  outbox.add(at(3), std::nullopt, Json{{"id", "n2"}}, OpKind::Insert, "n2", "notes",
             Json{{"id", nullptr}});
  ASSERT_EQ(outbox.length(), 2);
  EXPECT_EQ(outbox.ops()[0].before, (Json{{"title", "old"}, {"body", "x0"}}));
  EXPECT_TRUE(outbox.ops()[1].before.empty()) << "an insert had nothing before";

  // A full copy puts the merged operation into the main file, where the text can be searched. The
  // earlier values are written after the attempts; an operation without them has no such field, as
  // the exact-form test shows.
  outbox.save();
  const std::string file = store.values.at("outbox.u1").toStdString();
  EXPECT_NE(file.find(R"("attempts":0,"before":{"title":"old","body":"x0"}})"), std::string::npos)
      << file;
  Outbox restarted(store, QStringLiteral("outbox.u1"));
  restarted.load();
  ASSERT_EQ(restarted.length(), 2);
  EXPECT_EQ(restarted.ops()[0].before, outbox.ops()[0].before);
}

TEST_F(OutboxTest, UnsentInsertThenDeleteDeletesTheFileAndQueuesNothing) {
  insert("notes", "n1", Json{{"title", "a"}});
  EXPECT_TRUE(fileExists());
  // Waits for the insert by its number before the delete removes it. A waiter must be released
  // even when its operation is never sent, or the caller would wait forever.
  auto waiter = outbox.whenDone(0);
  EXPECT_EQ(remove("notes", "n1"), std::nullopt);
  EXPECT_TRUE(outbox.isEmpty());
  EXPECT_FALSE(fileExists()) << "an empty queue is no file, not \"[]\"";
  EXPECT_EQ(QCoro::waitFor(waiter), std::nullopt) << "merged away counts as done";
}

TEST_F(OutboxTest, DeleteOfAnInsertInFlightQueuesBehindIt) {
  insert("notes", "n1", Json{{"title", "a"}});
  std::optional<OutboxOp> deleted;
  server.whileInFlight = [&](const OutboxOp& op) {
    // The hook runs for the delete as well. Without this return each delete sent would queue
    // another update and delete, and the drain would not end.
    if (op.kind != OpKind::Insert) return;
    update("notes", "n1", Json{{"title", "b"}});  // never merged into the op in flight
    deleted = remove("notes", "n1");
  };
  // The delete was queued during the pass and still goes out in the same drain, after the insert.
  EXPECT_TRUE(drain());
  ASSERT_TRUE(deleted);
  ASSERT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(server.sent[0].kind, OpKind::Insert);
  EXPECT_EQ(server.sent[1].kind, OpKind::Delete) << "the update was swallowed by the delete";
  EXPECT_TRUE(outbox.isEmpty());
}

TEST_F(OutboxTest, AnOperationWhoseAnswerNeverCameIsKeptAsSent) {
  // The server may hold it already: a later change is queued behind it, not
  // merged in, and a delete does not take an insert the server may have.
  insert("notes", "n1", Json{{"title", "a"}});
  // The send was made but nobody knows whether it arrived. That differs from never having been
  // sent: from here on the insert takes no changes in and cannot be cancelled out.
  server.answers = {network()};
  EXPECT_FALSE(drain());
  update("notes", "n1", Json{{"title", "b"}});
  remove("notes", "n1");
  // The update was queued on its own behind the insert, and the delete then replaced it. The
  // insert stays, so the server is told to delete a row it may already hold.
  EXPECT_THAT(queued(), testing::ElementsAre("insert notes:n1", "delete notes:n1"));
  EXPECT_EQ(outbox.ops()[0].data, (Json{{"title", "a"}}));
  EXPECT_TRUE(drain());
  EXPECT_TRUE(outbox.isEmpty());

  // Rebasing moves only the named operations and stores the queue.
  update("notes", "n2", Json{{"title", "a"}});
  update("notes", "n3", Json{{"title", "a"}});
  // Numbers go on rising after the queue has emptied, so the number is read from the operation and
  // not assumed.
  const qint64 second = outbox.ops()[1].seq;
  EXPECT_EQ(outbox.rebase({{second, QStringLiteral("2026-03-01T09:05:00.000Z")}}), 1);
  EXPECT_EQ(outbox.ops()[0].base, std::nullopt);
  EXPECT_EQ(outbox.ops()[1].base, QStringLiteral("2026-03-01T09:05:00.000Z"));
  Outbox reloaded(store, "outbox.u1");
  reloaded.load();
  EXPECT_EQ(reloaded.ops()[1].base, QStringLiteral("2026-03-01T09:05:00.000Z"));
}

// The record that an operation left without a verdict is on disk before the
// request goes, so a start after a crash in between still knows it; files of
// a queue that never lost an answer carry no such record and read as before.
TEST_F(OutboxTest, TheSentRecordIsStoredBeforeTheSendAndSurvivesARestart) {
  Gate gate;
  server.gate = &gate;
  insert("notes", "n1", Json{{"title", "a"}});
  // Started without waiting for the result. The send runs up to the gate at once, so the count
  // below can be checked without running the event loop.
  auto draining = testing_support::start(outbox.drain(sender(), rejecter()));
  ASSERT_EQ(server.sent.size(), 1u);
  {
    // What a start right now, after a crash, would read.
    Outbox restarted(store, QStringLiteral("outbox.u1"));
    restarted.load();
    ASSERT_EQ(restarted.length(), 1);
    EXPECT_TRUE(restarted.ops()[0].sent);
    // The restarted queue knows nothing of the send but the stored record. If the record were
    // missing, the update would merge into the insert and the delete would cancel both, leaving
    // nothing queued.
    restarted.add(at(1), std::nullopt, Json{{"title", "b"}}, OpKind::Update, "n1", "notes");
    restarted.add(at(2), std::nullopt, Json::object(), OpKind::Delete, "n1", "notes");
    std::vector<OpKind> kinds;
    for (const OutboxOp& op : restarted.ops()) kinds.push_back(op.kind);
    EXPECT_EQ(kinds, (std::vector<OpKind>{OpKind::Insert, OpKind::Delete}))
        << "neither merged into nor taken by the delete";
  }
  open(gate);
  // Moving the clock makes the sleep due, but the drain may still need the event loop to carry on.
  // It has to finish here, before the store is cleared and reused below.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return draining->done; }));

  // Both queues wrote to this one store. It is emptied so that no journal left by them is replayed
  // over the hand-written file.
  store.values.clear();
  store.values["outbox.u1"] =
      R"([{"seq":3,"table":"notes","row_id":"n2","kind":"update","data":{"a":1},"at":"x",)"
      R"("base":null,"attempts":0}])";
  Outbox old(store, QStringLiteral("outbox.u1"));
  old.load();
  ASSERT_EQ(old.length(), 1);
  EXPECT_FALSE(old.ops()[0].sent);
  old.add(at(3), std::nullopt, Json{{"b", 2}}, OpKind::Update, "n2", "notes");
  ASSERT_EQ(old.length(), 1) << "an operation never sent takes later changes in";
  EXPECT_EQ(old.ops()[0].data, (Json{{"a", 1}, {"b", 2}}));
}

// Network failures and a 401 leave the count alone. A 5xx, a 429 or a failure without a status
// adds one and keeps the operation, until the fifth such failure rejects it. A 400 or 409 rejects
// on the first answer.
TEST_F(OutboxTest, AnswersDecideBetweenRetryAndRejection) {
  struct Case {
    const char* name;
    std::vector<SendError> answers;
    int attemptsLeft;  // -1: rejected
  };
  const Case cases[] = {
      {"network failure waits uncounted", {network()}, 0},
      {"a 401 is no rejection", {unauthorized()}, 0},
      {"500 counts", {failed(500)}, 1},
      {"429 counts", {failed(429)}, 1},
      {"no status counts", {failed(std::nullopt)}, 1},
      {"four 500s stay queued", {failed(500), failed(500), failed(500), failed(500)}, 4},
      {"the fifth 500 rejects",
       {failed(500), failed(502), failed(500), failed(599), failed(500)},
       -1},
      {"409 rejects at once", {failed(409)}, -1},
      {"400 rejects at once", {failed(400)}, -1},
  };
  for (const Case& c : cases) {
    MemoryLocalStore caseStore;
    Outbox box(caseStore, "outbox.u1");
    FakeServer caseServer;
    int rejections = 0;
    box.add(at(0), std::nullopt, Json{{"title", "a"}}, OpKind::Update, "t1", "tasks");
    // One answer is scripted for each drain, because a failure that keeps the operation ends the
    // pass. Five failures therefore take five drains: the counts go 1, 2, 3, 4 and the fifth
    // rejects.
    for (const SendError& answer : c.answers) {
      caseServer.answers = {answer};
      const bool sent = QCoro::waitFor(
          box.drain([&](OutboxOp op) { return fakeSend(&caseServer, std::move(op)); },
                    [&](const OutboxOp&, const SendError&) { ++rejections; }));
      EXPECT_FALSE(sent) << c.name;
    }
    if (c.attemptsLeft < 0) {
      EXPECT_TRUE(box.isEmpty()) << c.name;
      EXPECT_EQ(rejections, 1) << c.name;
    } else {
      ASSERT_EQ(box.length(), 1) << c.name;
      EXPECT_EQ(box.ops()[0].attempts, c.attemptsLeft) << c.name;
      EXPECT_EQ(rejections, 0) << c.name;
      // The operation has to be released after a failed send, or the next drain could not take it
      // up again.
      EXPECT_FALSE(box.inFlight()) << c.name;
      // The stored count survives a restart.
      Outbox reloaded(caseStore, "outbox.u1");
      reloaded.load();
      ASSERT_EQ(reloaded.length(), 1) << c.name;
      EXPECT_EQ(reloaded.ops()[0].attempts, c.attemptsLeft) << c.name;
    }
    EXPECT_EQ(caseServer.sent.size(), c.answers.size())
        << c.name << ": one send per drain, then the pass ends";
  }
}

TEST_F(OutboxTest, RejectionTakesLaterChangesOfTheRowAndTellsOnlyItsOwnWaiter) {
  update("tasks", "t1", Json{{"title", "a"}});
  update("tasks", "t2", Json{{"title", "other"}});
  // Not merged into the first change of t1, because t2 lies between them. The three operations are
  // numbered 0, 1 and 2, which the waiters below rely on.
  update("tasks", "t1", Json{{"title", "b"}});
  auto failedWaiter = outbox.whenDone(0);
  auto laterWaiter = outbox.whenDone(2);
  auto otherWaiter = outbox.whenDone(1);
  server.answers = {failed(409)};

  EXPECT_TRUE(drain()) << "t2 was still sent in the same pass";
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].first.seq, 0);
  EXPECT_EQ(rejected[0].second.status, 409);
  // Two sends for three operations: the refused change of t1 and then t2. Number 2 was removed
  // together with number 0 and never went out.
  ASSERT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(server.sent[1].rowId, "t2");
  EXPECT_TRUE(outbox.isEmpty());
  EXPECT_FALSE(fileExists());

  // Only the waiter of the refused operation gets the error. The later change of the same row was
  // dropped unsent, yet its waiter ends without an error, so one rejection is not reported twice.
  const auto failedResult = QCoro::waitFor(failedWaiter);
  ASSERT_TRUE(failedResult);
  EXPECT_EQ(failedResult->status, 409);
  EXPECT_EQ(QCoro::waitFor(laterWaiter), std::nullopt);
  EXPECT_EQ(QCoro::waitFor(otherWaiter), std::nullopt);
}

TEST_F(OutboxTest, UnauthorizedKeepsTheQueueForTheNextSignIn) {
  insert("events", "e1", Json{{"title", "a"}});
  update("events", "e2", Json{{"title", "b"}});
  // A 401 ends the pass at the first operation, since the rest would meet the same answer. That
  // leaves three sends in all: e1 refused, then e1 and e2 after signing in.
  server.answers = {unauthorized()};
  EXPECT_FALSE(drain());
  EXPECT_TRUE(rejected.empty());
  EXPECT_EQ(queued(), (QStringList{"insert events:e1", "update events:e2"}));
  EXPECT_EQ(outbox.ops()[0].attempts, 0);
  // Signed in again: everything goes out in order.
  EXPECT_TRUE(drain());
  EXPECT_TRUE(outbox.isEmpty());
  ASSERT_EQ(server.sent.size(), 3u);
  EXPECT_EQ(server.sent[2].rowId, "e2");
}

TEST_F(OutboxTest, WhenDoneOfAnOperationNoLongerQueuedCompletesAtOnce) {
  EXPECT_EQ(QCoro::waitFor(outbox.whenDone(42)), std::nullopt);
  insert("tasks", "t1", Json{{"title", "a"}});
  // Asked for while the operation is queued, so this waiter is released by the successful send.
  // The number above was never queued and has nothing to wait for.
  auto waiter = outbox.whenDone(0);
  EXPECT_TRUE(drain());
  EXPECT_EQ(QCoro::waitFor(waiter), std::nullopt);
}

TEST_F(OutboxTest, DrainIsSingleFlightAndGoesRoundAgainWhenAskedDuringIt) {
  Gate gate;
  server.gate = &gate;
  insert("tasks", "t1", Json{{"title", "a"}});
  auto first = outbox.drain(sender(), rejecter());
  ASSERT_EQ(server.sent.size(), 1u);
  // Queued while the first pass waits on the server: the joined drain
  // makes the running one go round once more.
  insert("tasks", "t2", Json{{"title", "b"}});
  // Set after the send of t1 has begun, but read only when the gate opens, so the failure goes to
  // t1's first send.
  server.answers = {network()};
  auto second = outbox.drain(sender(), rejecter());
  EXPECT_EQ(server.sent.size(), 1u) << "no second drain of its own";
  // Cleared before the gate opens: the waiting send is still released by the clock, and the sends
  // of the second round answer without a wait. The three sends are t1 failing, t1 again and t2.
  server.gate = nullptr;
  open(gate);
  EXPECT_TRUE(QCoro::waitFor(first));
  EXPECT_TRUE(QCoro::waitFor(second)) << "the joined call shares the result";
  // The network failure ended the first pass; the second round sent both.
  EXPECT_EQ(server.sent.size(), 3u);
  EXPECT_TRUE(outbox.isEmpty());
}

TEST_F(OutboxTest, DropSparesTheOperationInFlightAndClearTakesEverything) {
  insert("tasks", "t1", Json{{"title", "a"}});
  insert("tasks", "t2", Json{{"title", "b"}});
  insert("tasks", "t3", Json{{"title", "c"}});
  int dropped = -1;
  server.whileInFlight = [&](const OutboxOp& op) {
    // The test accepts every operation, so the result of 2 means that t2 and t3 were dropped and
    // t1 was passed over while its answer was outstanding. The network failure then leaves t1 in
    // the queue.
    if (op.rowId == "t1") dropped = outbox.drop([](const OutboxOp&) { return true; });
  };
  server.answers = {network()};
  drain();
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(queued(), QStringList{"insert tasks:t1"});

  std::vector<int> lengths;
  auto listening = outbox.lengthStream().listen([&](int length) { lengths.push_back(length); });
  outbox.clear();
  EXPECT_TRUE(outbox.isEmpty());
  EXPECT_FALSE(fileExists());
  // Listening does not replay the current length, and clear announces once: the single value is
  // the 0 after the queue was emptied.
  ASSERT_EQ(lengths.size(), 1u);
  EXPECT_EQ(lengths[0], 0);
  outbox.dispose();
  insert("tasks", "t4", Json{{"title", "d"}});
  EXPECT_EQ(lengths.size(), 1u) << "a disposed queue announces nothing";
}

TEST_F(OutboxTest, RestartRestoresQueueAttemptsAndNextSeq) {
  QTemporaryDir dir;
  FileStore files(dir.path());
  {
    // Real files this time, in a block of their own so that this queue is gone before the second
    // one opens the same files.
    Outbox box(files, "outbox.user*1");
    box.add(at(1), QStringLiteral("2026-02-28T10:00:00.000Z"), Json{{"title", "a"}}, OpKind::Update,
            "t1", "tasks");
    box.add(at(2), std::nullopt, Json{{"title", "n"}}, OpKind::Insert, "n1", "notes");
    box.add(at(3), std::nullopt, {}, OpKind::Delete, "e1", "events");
    box.add(at(4), std::nullopt, {}, OpKind::Delete, "n1", "notes");  // takes seq 1 away
    // The first operation fails with a counted error and ends the pass, which leaves t1 with one
    // attempt and the delete of e1 untouched.
    server.answers = {failed(500)};
    QCoro::waitFor(box.drain(sender(), rejecter()));
  }
  Outbox box(files, "outbox.user*1");
  std::vector<int> lengths;
  auto listening = box.lengthStream().listen([&](int length) { lengths.push_back(length); });
  box.load();
  ASSERT_EQ(box.length(), 2);
  EXPECT_EQ(lengths, std::vector<int>{2});
  EXPECT_EQ(box.ops()[0].seq, 0);
  EXPECT_EQ(box.ops()[0].attempts, 1);
  EXPECT_EQ(box.ops()[0].base, "2026-02-28T10:00:00.000Z");
  EXPECT_EQ(box.ops()[1].seq, 2);
  EXPECT_EQ(box.ops()[1].kind, OpKind::Delete);
  // One more than the highest number still queued: the operations left have 0 and 2. The gap at 1
  // is not filled, and the next change gets 3.
  EXPECT_EQ(box.nextSeq(), 3);
  EXPECT_TRUE(box.hasPending("events:e1"));
  EXPECT_FALSE(box.hasPending("notes:n1"));
  const auto next = box.add(at(5), std::nullopt, Json{{"x", 1}}, OpKind::Insert, "t9", "tasks");
  EXPECT_EQ(next->seq, 3);
}

TEST_F(OutboxTest, FileHasItsExactForm) {
  // A local time three hours ahead of UTC: 12:30:05.120 is stored as 09:30:05.120Z, with the
  // milliseconds kept.
  outbox.add(QDateTime(QDate(2026, 3, 1), QTime(12, 30, 5, 120), QTimeZone(3 * 3600)),
             QStringLiteral("2026-03-01T09:00:00.000Z"), Json{{"title", "Купить"}, {"priority", 3}},
             OpKind::Update, "t1", "tasks");
  outbox.add(at(31), std::nullopt, Json{{"id", "n1"}, {"body", "a\"b"}}, OpKind::Insert, "n1",
             "notes");
  outbox.add(at(32), std::nullopt, {}, OpKind::Delete, "e1", "events");
  // Cancels the unsent insert with number 1. No delete is queued; the journal gets a line naming
  // the removed number instead, which a reader needs to undo the earlier line.
  outbox.add(at(33), std::nullopt, {}, OpKind::Delete, "n1", "notes");
  const char* first = R"({"seq":0,"table":"tasks","row_id":"t1","kind":"update",)"
                      R"("data":{"title":"Купить","priority":3},"at":"2026-03-01T09:30:05.120Z",)"
                      R"("base":"2026-03-01T09:00:00.000Z","attempts":0})";
  const char* third = R"({"seq":2,"table":"events","row_id":"e1","kind":"delete",)"
                      R"("data":{},"at":"2026-03-01T09:32:00.000Z","base":null,"attempts":0})";
  // The first change of an empty queue is a full copy; the later ones are lines
  // of the journal beside it.
  EXPECT_EQ(QString::fromUtf8(store.values.at("outbox.u1")),
            QStringLiteral("[") + QString::fromUtf8(first) + QStringLiteral("]"));
  EXPECT_EQ(QString::fromUtf8(store.values.at("outbox.u1.journal")),
            QStringLiteral(R"({"seq":1,"table":"notes","row_id":"n1","kind":"insert",)"
                           R"("data":{"id":"n1","body":"a\"b"},"at":"2026-03-01T09:31:00.000Z",)"
                           R"("base":null,"attempts":0})"
                           "\n") +
                QString::fromUtf8(third) + QStringLiteral("\n{\"removed\":[1]}\n"));

  // Folding writes the two operations that are left as one list. Number 1 and its removal vanish,
  // since the copy holds the state and not the steps.
  outbox.save();
  EXPECT_EQ(QString::fromUtf8(store.values.at("outbox.u1")),
            QStringLiteral("[") + QString::fromUtf8(first) + QStringLiteral(",") +
                QString::fromUtf8(third) + QStringLiteral("]"));
  EXPECT_FALSE(store.values.count("outbox.u1.journal")) << "a full copy empties the journal";
}

TEST_F(OutboxTest, JournalIsReplayedOverTheFullCopy) {
  insert("tasks", "t1", Json{{"title", "a"}}, 1);
  update("tasks", "t1", Json{{"note", "b"}}, 2);  // merged: the op is put again
  insert("notes", "n1", Json{{"body", "c"}}, 3);
  update("tasks", "t2", Json{{"title", "d"}}, 4);
  remove("notes", "n1", 5);  // an unsent insert deleted: removed
  server.answers = {failed(500)};
  drain();  // the count of t1's attempt
  // The second operation is the update of t2: the insert of n1 was taken away and the merged t1
  // stands first. Replacing it puts yet another kind of change into the journal.
  OutboxOp rebased = outbox.ops()[1];
  rebased.base = QStringLiteral("2026-03-01T10:00:00.000Z");
  EXPECT_TRUE(outbox.replace(rebased));
  rebased.rowId = QStringLiteral("t3");
  EXPECT_FALSE(outbox.replace(rebased)) << "an op keeps its row";
  const std::vector<OutboxOp> expected = outbox.ops();
  EXPECT_EQ(expected[1].base, QStringLiteral("2026-03-01T10:00:00.000Z"));

  struct Case {
    const char* name;
    QByteArray tail;  // added to the journal as a crash would leave it
    int length;
  };
  const Case cases[] = {
      {"as written", "", 2},
      {"a cut-off last line is skipped", R"({"seq":9,"table":"tasks","row_id":)", 2},
  };
  for (const Case& c : cases) {
    // Each case works on its own copy, because loading folds the journal into the main file and
    // would spoil the store for the next case.
    MemoryLocalStore copy = store;
    copy.values["outbox.u1.journal"] += c.tail;
    Outbox reloaded(copy, "outbox.u1");
    reloaded.load();
    EXPECT_EQ(reloaded.ops(), expected) << c.name;
    // The highest number left is 2. The cut-off line carries a 9, but it was skipped as a whole,
    // so its number does not count either.
    EXPECT_EQ(reloaded.nextSeq(), 3) << c.name;
    EXPECT_FALSE(copy.values.count("outbox.u1.journal")) << c.name << ": folded in at load";
    EXPECT_EQ(copy.values.count("outbox.u1.bad"), 0u) << c.name;
    // Writes after the damaged end has been dropped and reads once more. If the torn text were
    // still in the journal, the new line would be joined to it and lost.
    reloaded.add(at(9), std::nullopt, Json{{"x", 1}}, OpKind::Insert, "t9", "tasks");
    Outbox again(copy, "outbox.u1");
    again.load();
    EXPECT_EQ(again.length(), c.length + 1) << c.name;
  }

  // A damaged line that is not the last is damage like any other.
  MemoryLocalStore damaged = store;
  // Damage at the front cannot come from a write that was cut short, so nothing is salvaged: the
  // queue starts empty, both the copy and the journal are moved aside, and a single message is
  // logged.
  damaged.values["outbox.u1.journal"] = "{nonsense\n" + damaged.values["outbox.u1.journal"];
  const QByteArray journal = damaged.values["outbox.u1.journal"];
  Outbox reloaded(damaged, "outbox.u1");
  gLog.clear();
  auto previous = qInstallMessageHandler(captureLog);
  reloaded.load();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(reloaded.isEmpty());
  ASSERT_EQ(gLog.size(), 1);
  EXPECT_EQ(damaged.values.at("outbox.u1.journal.bad"), journal);
  EXPECT_TRUE(damaged.values.count("outbox.u1.bad"));
}

// Each update merges into the one queued operation, but the journal gets the whole operation
// again, over 1000 bytes a time. The 300 updates would add up to more than 300 KB if the journal
// were never folded.
TEST_F(OutboxTest, JournalIsFoldedIntoTheCopyOnceItOutgrowsIt) {
  insert("tasks", "t1", Json{{"title", "a"}});
  const std::string text(1000, 'x');
  int folds = 0;
  std::size_t lastJournal = 0;
  for (int i = 0; i < 300; ++i) {
    update("tasks", "t1", Json{{"body", text + std::to_string(i)}});
    const std::size_t journal =
        store.values.count("outbox.u1.journal") ? store.values["outbox.u1.journal"].size() : 0;
    // A fold cannot be seen from outside except by the journal getting shorter than after the
    // previous update, or disappearing.
    if (journal < lastJournal) ++folds;
    lastJournal = journal;
    EXPECT_LE(journal, std::size_t(Outbox::kMinJournalBytes));
  }
  EXPECT_GE(folds, 3);
  Outbox reloaded(store, "outbox.u1");
  reloaded.load();
  ASSERT_EQ(reloaded.length(), 1);
  // The last value of the loop, so nothing written before, during or after a fold was lost.
  EXPECT_EQ(reloaded.ops()[0].data["body"], text + "299");
}

TEST_F(OutboxTest, ReaderAcceptsMissingAttemptsAndNullBase) {
  // Neither field holds a value here, and the load must not take that for damage. The highest
  // number is 7, so the next one is 8.
  store.values["outbox.u1"] =
      R"([{"seq":7,"table":"tasks","row_id":"t1","kind":"update","data":{"a":1},"at":"x","base":null}])";
  outbox.load();
  ASSERT_EQ(outbox.length(), 1);
  EXPECT_EQ(outbox.ops()[0].attempts, 0);
  EXPECT_FALSE(outbox.ops()[0].base);
  EXPECT_TRUE(outbox.ops()[0].before.empty()) << "a file of an older version";
  EXPECT_EQ(outbox.nextSeq(), 8);
}

TEST_F(OutboxTest, AttemptCountsFromTheFileAreHeldToTheLimit) {
  struct Case {
    const char* attempts;
    int expected;
  };
  // The limit is 5, the count at which an operation is given up. Fractions are cut off, so 2.7
  // gives 2, and values beyond the ends are held to 0 and 5: 1e300 must not overflow on its way to
  // an integer.
  const Case cases[] = {{"2", 2}, {"2.7", 2}, {"1e300", 5}, {"-1e300", 0}, {"-3", 0}};
  for (const Case& c : cases) {
    MemoryLocalStore caseStore;
    caseStore.values["outbox.u1"] =
        QByteArray(R"([{"seq":0,"table":"tasks","row_id":"t1","kind":"update","data":{},)"
                   R"("at":"x","base":null,"attempts":)") +
        c.attempts + "}]";
    Outbox box(caseStore, "outbox.u1");
    box.load();
    ASSERT_EQ(box.length(), 1) << c.attempts;
    EXPECT_EQ(box.ops()[0].attempts, c.expected) << c.attempts;
  }
  // A count at the limit gives up at the next failure that counts.
  store.values["outbox.u1"] =
      R"([{"seq":0,"table":"tasks","row_id":"t1","kind":"update","data":{},"at":"x","attempts":1e300}])";
  outbox.load();
  // The count was held to 5 at load, so one more counted failure is enough to reject the operation
  // instead of granting it five new tries.
  server.answers = {failed(500)};
  drain();
  EXPECT_TRUE(outbox.isEmpty());
  EXPECT_EQ(rejected.size(), 1u);
}

TEST_F(OutboxTest, UnreadableFileIsMovedAsideNeverOverwritten) {
  const QByteArray bad[] = {
      "[{\"seq\":0,",  // cut off
      "{\"seq\":0}",   // not a list
      R"([{"seq":0,"table":"tasks","row_id":"t1","kind":"upsert","data":{},"at":"x"}])",  // unknown
                                                                                          // kind
      R"([{"seq":"0","table":"tasks","row_id":"t1","kind":"update","data":{},"at":"x"}])",
  };
  // The texts are broken at different levels: not JSON, JSON that is no list, a kind that does not
  // exist and a number written as text. Each of them sets the whole file aside, and no part of it
  // is used.
  for (const QByteArray& text : bad) {
    MemoryLocalStore caseStore;
    caseStore.values["outbox.u1"] = text;
    Outbox box(caseStore, "outbox.u1");
    gLog.clear();
    auto previous = qInstallMessageHandler(captureLog);
    box.load();
    qInstallMessageHandler(previous);
    ASSERT_EQ(gLog.size(), 1) << text.toStdString();
    EXPECT_TRUE(gLog[0].startsWith("Очередь правок не прочитана: ")) << gLog[0].toStdString();
    EXPECT_TRUE(box.isEmpty());
    // Kept byte for byte under another key, so the changes in it could still be recovered by hand.
    EXPECT_EQ(caseStore.values.at("outbox.u1.bad"), text);

    box.add(at(0), std::nullopt, Json{{"x", 1}}, OpKind::Insert, "t1", "tasks");
    EXPECT_EQ(caseStore.values.at("outbox.u1.bad"), text) << "the kept file is untouched";
    EXPECT_EQ(box.ops()[0].seq, 0);
  }
}

TEST_F(OutboxTest, UnreadableFileThatCannotBeMovedIsNeverWritten) {
  store.values["outbox.u1"] = "garbage";
  // The unreadable text cannot be moved to its own key and so still lies where the queue would be
  // written.
  store.failMoves = true;
  gLog.clear();
  auto previous = qInstallMessageHandler(captureLog);
  outbox.load();
  qInstallMessageHandler(previous);
  EXPECT_EQ(gLog.size(), 1);
  insert("tasks", "t1", Json{{"x", 1}});
  // Clearing normally deletes the file. Here both the insert and the clear must leave it alone,
  // because it is the only copy of the changes in it.
  outbox.clear();
  EXPECT_EQ(store.values.at("outbox.u1"), "garbage");
}

TEST_F(OutboxTest, WriteFailureIsLoggedAndTheQueueGoesOn) {
  store.failWrites = true;
  gLog.clear();
  auto previous = qInstallMessageHandler(captureLog);
  // The write fails, but the operation stays in memory and the call returns as usual. The caller
  // learns of it from the log alone.
  insert("tasks", "t1", Json{{"x", 1}});
  qInstallMessageHandler(previous);
  ASSERT_EQ(gLog.size(), 1);
  EXPECT_TRUE(gLog[0].startsWith("Очередь правок не сохранена: "));
  store.failWrites = false;
  // The failed write left no copy on disk, so storing this change alone would lose t1. The second
  // operation has to bring the first one with it.
  update("tasks", "t2", Json{{"x", 2}});
  Outbox reloaded(store, "outbox.u1");
  reloaded.load();
  EXPECT_EQ(reloaded.length(), 2) << "the next write stores the whole queue";
}

}  // namespace
}  // namespace data::outbox_test
