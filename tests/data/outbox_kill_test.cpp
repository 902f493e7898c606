// Durability: a program making a burst of edits is killed with SIGKILL at a
// random moment, again and again. After every kill each edit whose add()
// had returned must be in the outbox file, in order, and both files must
// parse (never a half-written file, never an outbox moved aside).
#include "data/local_store.h"
#include "data/outbox.h"

#include "support/printers.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <map>

namespace data {
namespace {

#ifdef DAYBERN_SANITIZED
// Under the sanitizers the kills look for memory faults on the way, which a
// few runs show as well as many; each sanitized child starts slowly.
constexpr int kRuns = 12;
#else
constexpr int kRuns = 60;
#endif
constexpr int kEditsPerRun = 40;
constexpr int kRunsPerFolder = 6;  // then a fresh user folder keeps files small

// Edits confirmed by the child, as the outbox must show them: row -> the
// values of "n" (insert) and "m" (the last merged update).
struct Expected {
  int n = -1;
  int m = -1;
};

// A long queue of notes that the edits (all tasks) come after: every run then
// loads and folds a large file, and the child folds its journal mid-burst.
constexpr int kLongQueue = 5000;

void fillLongQueue(const QString& folder) {
  std::string text = "[";
  for (int i = 0; i < kLongQueue; ++i) {
    OutboxOp op;
    op.seq = i;
    op.table = QStringLiteral("notes");
    op.rowId = QStringLiteral("p%1").arg(i);
    op.kind = OpKind::Update;
    op.data = Json{{"body", std::string(200, 'p')}};
    op.at = QStringLiteral("2026-03-01T09:00:00.000Z");
    if (i) text += ',';
    text += op.toJson().dump();
  }
  text += ']';
  FileStore files(folder);
  ASSERT_TRUE(files.write(QStringLiteral("outbox.u*1"), QByteArray::fromStdString(text)));
}

void killAgainAndAgain(bool longQueue, int runs) {
  QRandomGenerator random(20261215);
  std::unique_ptr<QTemporaryDir> dir;
  std::map<int, Expected> expected;  // by row number, so in queue order
  int next = 0;
  int killedMidBurst = 0;

  for (int run = 0; run < runs; ++run) {
    if (run % kRunsPerFolder == 0) {
      dir = std::make_unique<QTemporaryDir>();
      expected.clear();
      next = 0;
      if (longQueue) fillLongQueue(dir->path());
    }
    // Even numbers start with an insert, so a burst never begins by
    // updating a row whose insert was lost with the previous kill.
    if (next % 2) ++next;
    QProcess child;
    child.setProgram(QStringLiteral(DAYBERN_KILL_CHILD));
    QStringList arguments{dir->path(), QString::number(next), QString::number(kEditsPerRun)};
    if (longQueue) arguments << QStringLiteral("fold");
    child.setArguments(arguments);
    child.start();
    ASSERT_TRUE(child.waitForStarted());

    const int killAfter = static_cast<int>(random.bounded(kEditsPerRun + 1));
    int confirmed = 0;
    bool finished = false;
    while (confirmed < killAfter && !finished) {
      if (!child.canReadLine() && !child.waitForReadyRead(10'000)) break;
      while (child.canReadLine() && confirmed < killAfter) {
        const QByteArray line = child.readLine().trimmed();
        if (line == "done") {
          finished = true;
          break;
        }
        ASSERT_TRUE(line.startsWith("saved ")) << line.toStdString();
        const int n = line.mid(6).toInt();
        if (n % 2 == 0) {
          expected[n].n = n;
        } else {
          expected[n - 1].m = n;
        }
        next = n + 1;
        ++confirmed;
      }
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();
    // Lines already printed but not yet read were confirmed too.
    for (const QByteArray& raw : child.readAllStandardOutput().split('\n')) {
      const QByteArray line = raw.trimmed();
      if (!line.startsWith("saved ")) continue;
      const int n = line.mid(6).toInt();
      if (n % 2 == 0) {
        expected[n].n = n;
      } else {
        expected[n - 1].m = n;
      }
      next = n + 1;
    }
    if (!finished && confirmed < kEditsPerRun) ++killedMidBurst;

    // Both files parse.
    FileStore files(dir->path());
    const LocalRead snapshot = files.read(QStringLiteral("snapshot.u*1"));
    ASSERT_FALSE(snapshot.failed());
    if (snapshot.text) {
      EXPECT_TRUE(Json::accept(snapshot.text->cbegin(), snapshot.text->cend())) << "run " << run;
    }
    const LocalRead queue = files.read(QStringLiteral("outbox.u*1"));
    ASSERT_FALSE(queue.failed());
    if (!expected.empty()) {
      ASSERT_TRUE(queue.text) << "run " << run;
    }
    if (queue.text) {
      EXPECT_TRUE(Json::accept(queue.text->cbegin(), queue.text->cend())) << "run " << run;
    }

    // Every confirmed edit is there, in order.
    Outbox outbox(files, QStringLiteral("outbox.u*1"));
    outbox.load();
    EXPECT_FALSE(QFile::exists(files.pathFor(QStringLiteral("outbox.u*1")) + ".bad"))
        << "run " << run;
    EXPECT_FALSE(
        QFile::exists(files.pathFor(Outbox::journalKey(QStringLiteral("outbox.u*1"))) + ".bad"))
        << "run " << run;
    std::map<int, OutboxOp> byRow;
    qint64 lastSeq = -1;
    int notes = 0;
    for (const OutboxOp& op : outbox.ops()) {
      EXPECT_GT(op.seq, lastSeq);
      lastSeq = op.seq;
      if (op.table == QLatin1String("notes")) {
        ++notes;
        continue;
      }
      byRow.emplace(op.rowId.mid(1).toInt(), op);
    }
    EXPECT_EQ(notes, longQueue ? kLongQueue : 0) << "run " << run;
    qint64 previousSeq = -1;
    for (const auto& [row, want] : expected) {
      auto found = byRow.find(row);
      ASSERT_NE(found, byRow.end()) << "run " << run << ": edit " << row << " lost";
      const OutboxOp& op = found->second;
      EXPECT_GT(op.seq, previousSeq) << "run " << run << ": row " << row << " out of order";
      previousSeq = op.seq;
      EXPECT_EQ(op.kind, OpKind::Insert);
      EXPECT_EQ(op.data.value("n", -1), want.n) << "run " << run << " row " << row;
      if (want.m >= 0) {
        EXPECT_EQ(op.data.value("m", -1), want.m) << "run " << run << " row " << row;
      }
    }
  }
  testing::Test::RecordProperty("killed_mid_burst", killedMidBurst);
  std::printf("kill runs: %d, killed mid-burst: %d\n", runs, killedMidBurst);
}

TEST(OutboxKillTest, EveryReturnedEditSurvivesSigkill) { killAgainAndAgain(false, kRuns); }

TEST(OutboxKillTest, EveryReturnedEditOfALongQueueSurvivesSigkill) {
  killAgainAndAgain(true, kRuns / 3);
}

}  // namespace
}  // namespace data
