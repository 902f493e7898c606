// A disk that refuses writes: each writer reports the failure and leaves the
// old bytes, and what is owed reaches the disk once it takes writes again.
// Without root or a small file system, a forked child whose files may not
// grow past 4 KB stands in for a full disk (SIGXFSZ ignored, so a write past
// the limit fails with EFBIG instead of killing the child).
#include "data/api_repository.h"
#include "data/local_store.h"
#include "data/outbox.h"
#include "data/run_task.h"
#include "fake_service.h"
#include "platform/atomic_file.h"
#include "platform/json_preferences_store.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace data {
namespace {

constexpr rlim_t kFileLimit = 4096;

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

void setFileLimit(rlim_t bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : std::min(bytes, limit.rlim_max);
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// What the child found wrong, one line each, read back by the test.
class ChildChecks {
 public:
  explicit ChildChecks(int fd) : fd_(fd) {}
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    const std::string line = what + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd_, line.data(), line.size());
  }

 private:
  int fd_;
};

// Runs body in a forked child under the 4 KB limit; returns the failures it
// reported (and how it ended, unless it returned).
std::string inChildUnderFileLimit(const std::function<void(ChildChecks&)>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    setFileLimit(kFileLimit);
    ChildChecks checks(pipeFds[1]);
    body(checks);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, got);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    report += "the child ended with status " + std::to_string(status) + "\n";
  return report;
}

const QByteArray kBig(5 * 1024, 'n');

TEST(FullDiskTest, AReplacedOrAppendedFileKeepsItsOldBytes) {
  QTemporaryDir dir;
  const QString target = dir.filePath("snapshot.json");
  const QString journal = dir.filePath("outbox.journal");
  ASSERT_TRUE(platform::writeFileAtomically(target, "old copy"));
  ASSERT_TRUE(platform::appendToFile(journal, "old line\n"));

  EXPECT_EQ(inChildUnderFileLimit([&](ChildChecks& checks) {
              QString error;
              checks.expect(!platform::writeFileAtomically(target, kBig, &error),
                            "a replacement past the limit reported success");
              checks.expect(!error.isEmpty(), "the replacement gave no reason");
              error.clear();
              checks.expect(!platform::appendToFile(journal, kBig, &error),
                            "an append past the limit reported success");
              checks.expect(!error.isEmpty(), "the append gave no reason");
            }),
            "");
  EXPECT_EQ(readAll(target), "old copy");
  EXPECT_EQ(readAll(journal), "old line\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"outbox.journal", "snapshot.json"}))
      << "no temporary file is left behind";
}

// The copy and the journal both refuse; the owed queue is written by the
// retry timer once the disk takes writes again, and at dispose().
TEST(FullDiskTest, TheOutboxKeepsItsFilesAndWritesWhatItOwesLater) {
  QTemporaryDir dir;
  const QString key = QStringLiteral("outbox.u1");
  const QDateTime at(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
  auto add = [&](Outbox& outbox, const char* id, Json data) {
    outbox.add(at, std::nullopt, std::move(data), OpKind::Insert, id, "notes");
  };
  {
    FileStore store(dir.path());
    Outbox outbox(store, key);
    add(outbox, "n1", {{"title", "one"}});  // the full copy
    add(outbox, "n2", {{"title", "two"}});  // a journal line
  }
  const FileStore paths(dir.path());
  const QString copyPath = paths.pathFor(key);
  const QString journalPath = paths.pathFor(Outbox::journalKey(key));

  EXPECT_EQ(inChildUnderFileLimit([&](ChildChecks& checks) {
              platform::VirtualClock clock;
              platform::VirtualTimerFactory timers(clock);
              FileStore store(dir.path());
              Outbox outbox(store, key, timers);
              outbox.load();  // folds the journal into the copy
              add(outbox, "n3", {{"title", "three"}});
              const QByteArray copy = readAll(copyPath);
              const QByteArray journal = readAll(journalPath);
              checks.expect(outbox.writeError().isEmpty(), "small writes failed");

              add(outbox, "n4", {{"body", kBig.toStdString()}});  // an append
              checks.expect(!outbox.writeError().isEmpty(), "a failed append went unnoticed");
              checks.expect(readAll(journalPath) == journal, "the journal changed");
              outbox.save();  // a full copy
              checks.expect(readAll(copyPath) == copy, "the copy changed");
              checks.expect(readAll(journalPath) == journal, "the journal changed on a save");

              clock.advance(Outbox::kLongestRetryMs);
              checks.expect(readAll(copyPath) == copy, "a retry under the limit changed the copy");
              setFileLimit(RLIM_INFINITY);
              clock.advance(Outbox::kLongestRetryMs);
              checks.expect(outbox.writeError().isEmpty(), "the retry did not get through");
              checks.expect(readAll(copyPath).contains("n4"), "the retry did not write the copy");

              // Owed when the program ends: dispose() writes it.
              setFileLimit(kFileLimit);
              add(outbox, "n5", {{"body", kBig.toStdString()}});
              checks.expect(!outbox.writeError().isEmpty(), "a failed write went unnoticed");
              setFileLimit(RLIM_INFINITY);
              outbox.dispose();
            }),
            "");

  FileStore store(dir.path());
  Outbox reopened(store, key);
  reopened.load();
  std::vector<QString> ids;
  for (const OutboxOp& op : reopened.ops()) ids.push_back(op.rowId);
  EXPECT_EQ(ids, (std::vector<QString>{"n1", "n2", "n3", "n4", "n5"}));
}

TEST(FullDiskTest, ThePreferencesKeepTheirFileAndWriteWhatTheyOweLater) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  {
    auto store = platform::JsonPreferencesStore::open(path);
    store->setString("calendar.mode", "week");
  }
  const QByteArray before = readAll(path);

  EXPECT_EQ(inChildUnderFileLimit([&](ChildChecks& checks) {
              platform::VirtualClock clock;
              auto timers = std::make_shared<platform::VirtualTimerFactory>(clock);
              auto store = platform::JsonPreferencesStore::open(path, timers);
              store->setString("big", QString::fromLatin1(kBig));
              checks.expect(!store->flush(), "a write past the limit reported success");
              checks.expect(readAll(path) == before, "the file changed");

              setFileLimit(RLIM_INFINITY);
              clock.advance(platform::JsonPreferencesStore::kFirstRetryMs);
              checks.expect(readAll(path).contains("nnnn"), "the retry did not write the file");

              // Owed at the end: the store writes it as it goes.
              setFileLimit(kFileLimit);
              store->setString("mode", "day");
              checks.expect(!store->flush(), "a second write past the limit reported success");
              setFileLimit(RLIM_INFINITY);
              store.reset();
            }),
            "");
  auto reopened = platform::JsonPreferencesStore::open(path);
  EXPECT_EQ(reopened->getString("calendar.mode"), QString("week"));
  EXPECT_EQ(reopened->getString("mode"), QString("day"));
  EXPECT_EQ(reopened->getString("big")->size(), kBig.size());
}

// Owed writes as the sync status tells them: the offline copy refused, then
// the queue too, then the disk takes writes again.
// The queue's next write is followed at once by the owed offline copy, so the
// status clears with the last owed write, not at the copy's next turn; while
// only the copy is owed, the status says so (the changes are on disk).
TEST(FullDiskTest, TheSyncStatusClearsWhenEveryOwedWriteIsThrough) {
  QTemporaryDir dir;
  EXPECT_EQ(
      inChildUnderFileLimit([&](ChildChecks& checks) {
        fake::FakeService service;
        checks.expect(service.start() != 0, "the service did not start");
        // Enough rows that the offline copy is past the limit.
        for (int i = 0; i < 12; ++i)
          service.putRow(QStringLiteral("tasks"),
                         {{"id", QStringLiteral("t%1").arg(i).toStdString()},
                          {"owner_id", "u1"},
                          {"title", "Задача"},
                          {"notes", std::string(400, 'n')},
                          {"deleted_at", nullptr}});
        platform::VirtualClock clock;
        platform::VirtualTimerFactory timers(clock);
        platform::MemorySecretStore secrets;
        ApiClient client(service.baseUrl(), nullptr, secrets, clock, timers);
        client.setAllowLoopbackHttp(true);
        client.setSession(service.signIn(QStringLiteral("u1")));
        std::optional<SyncStatus> status;
        ApiRepository repo(
            client, QStringLiteral("u1"),
            ApiRepository::Environment{clock, timers, std::make_unique<FileStore>(dir.path())});
        auto listening = repo.watchSyncStatus().listen([&](const SyncStatus& s) { status = s; });
        const auto settle = [&] {
          checks.expect(testing_support::pumpUntil([&] { return !repo.busy(); }),
                        "the repository did not settle");
        };
        const auto retitle = [&](const char* id, std::string notes) {
          models::Task task;
          auto rows = repo.watchTasks().listen([&](const Rows<models::Task>& tasks) {
            for (const auto& t : tasks)
              if (t->id == QLatin1String(id)) task = *t;
          });
          checks.expect(task.id == QLatin1String(id), "the task is not there");
          task.notes = QString::fromStdString(notes);
          checks.expect(!testing_support::run(repo.saveTask(task)).error, "a save failed");
        };
        settle();
        clock.advance(SnapshotStore::kDebounceMs);
        checks.expect(
            status && status->owed == SyncStatus::Owed::snapshot && !status->diskError.isEmpty(),
            "a refused offline copy alone is not told as such");

        // Offline, so that the changes stay queued.
        checks.expect(service.setReachable(false), "the service stayed reachable");
        clock.advance(ApiRepository::kPollMs);
        settle();
        retitle("t1", std::string(5000, 'x'));  // the queue is refused too
        settle();
        checks.expect(status->owed == SyncStatus::Owed::changes && !status->diskError.isEmpty(),
                      "a refused queue is not told");

        // Space is back: the next change writes the queue, and the owed
        // offline copy goes with it.
        setFileLimit(RLIM_INFINITY);
        retitle("t2", "короче");
        checks.expect(
            status->diskError.isEmpty(),
            "the status still tells of a write that was owed: " + status->diskError.toStdString());
        settle();
      }),
      "");
}

}  // namespace
}  // namespace data
