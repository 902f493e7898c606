// End-to-end scenarios of the user's own changes meeting the sync: later
// edits of a row already sent, a burst of writes under network faults,
// refusals while a pull is on its way, a start over a damaged snapshot, a
// refused new task with subtasks, and settings left unsent by a failed flush.
//
// The device's clock runs an hour behind the service's, as for changes made
// offline and sent later: every stamp the service gives is later than the
// change it records, so only the stamps decide what counts as a conflict.

#include "sync_container.h"
#include "sync_harness.h"

#include "data/app_exception.h"
#include "harness.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "support/log_capture.h"

#include <QDir>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>

namespace e2e::sync_own_writes_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const qint64 kPoll = data::ApiRepository::kPollMs;
const qint64 kSoon = data::ApiRepository::kRefreshSoonMs;

Json taskRow(const QString& id, const QString& title,
             std::optional<QString> parent = std::nullopt) {
  return {{"id", id.toStdString()},
          {"owner_id", kUser.toStdString()},
          {"title", title.toStdString()},
          {"is_done", false},
          {"deleted_at", nullptr},
          {"parent_id", parent ? Json(parent->toStdString()) : Json(nullptr)},
          {"project_id", nullptr}};
}

QString titleOf(const std::shared_ptr<const models::Task>& task) {
  return task ? task->title : QStringLiteral("<нет>");
}

QString serverTitle(const fake::FakeService& service, const QString& id) {
  const auto row = service.row(QStringLiteral("tasks"), id);
  return row ? QString::fromStdString((*row)["title"].get<std::string>()) : QStringLiteral("<нет>");
}

// The client's own console lines (the default category): with debug logging
// on, Qt's categories write lines of their own.
QStringList gLog;
void captureLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (testing_support::isOwnMessage(context)) gLog << text;
}

class OwnWritesTest : public SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    time.setNow(QDateTime::currentDateTimeUtc().addSecs(-3600));
  }

  // Saves the task with a new title, as the editor would.
  QCoro::Task<void> retitle(const QString& id, const QString& title) {
    auto current = findRow(repo->watchTasks(), id);
    models::Task next = current ? *current : task(id, title);
    next.title = title;
    return repo->saveTask(next);
  }

  void goOffline() {
    service.offline = true;
    advance(kPoll);
    ASSERT_FALSE(lastStatus->online);
  }
};

// ---- later edits of a row whose earlier edit was accepted ---------------------------

TEST_F(OwnWritesTest, LaterEditsOfTheSameRowAreNeverTheirOwnConflict) {
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("A"), QStringLiteral("A0")));
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("B"), QStringLiteral("B0")));
  open();
  settle();

  // 1. Online: the first edit is accepted.
  ASSERT_FALSE(run(retitle(QStringLiteral("A"), QStringLiteral("A1"))).error);
  EXPECT_EQ(serverTitle(service, QStringLiteral("A")), QStringLiteral("A1"));

  // 2. Offline: A again, then B, then A a third time (three queued changes).
  goOffline();
  ASSERT_FALSE(run(retitle(QStringLiteral("A"), QStringLiteral("A2"))).error);
  ASSERT_FALSE(run(retitle(QStringLiteral("B"), QStringLiteral("B1"))).error);
  ASSERT_FALSE(run(retitle(QStringLiteral("A"), QStringLiteral("A3"))).error);
  EXPECT_EQ(lastStatus->pending, 3);

  // 3. Back online: all three go out in order; the last value of A wins.
  service.offline = false;
  service.clearRequests();
  advance(kPoll);
  EXPECT_THAT(rowWrites(),
              ElementsAre("PATCH /rows/tasks/A", "PATCH /rows/tasks/B", "PATCH /rows/tasks/A"));
  EXPECT_THAT(syncErrors, IsEmpty());
  EXPECT_EQ(serverTitle(service, QStringLiteral("A")), QStringLiteral("A3"));
  EXPECT_EQ(serverTitle(service, QStringLiteral("B")), QStringLiteral("B1"));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("A"))), QStringLiteral("A3"));

  // 4. The answer to an applied edit is lost and a pull comes before the
  // retry: the pulled stamp is this device's own write, not a conflict.
  service.loseNext(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/A"));
  ASSERT_FALSE(run(retitle(QStringLiteral("A"), QStringLiteral("A4"))).error);
  settle();
  EXPECT_EQ(serverTitle(service, QStringLiteral("A")), QStringLiteral("A4"));
  EXPECT_EQ(lastStatus->pending, 1) << "the answer never came";
  service.clearRequests();
  advance(kPoll);
  EXPECT_THAT(rowWrites(), ElementsAre("PATCH /rows/tasks/A"));
  EXPECT_THAT(syncErrors, IsEmpty());
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("A"))), QStringLiteral("A4"));
}

// ---- an answer that comes after a pull ------------------------------------------------

// The answer to this device's write is held while another device changes the
// row and a pull brings that newer row: the late, older answer must not
// replace it, since the cursor has already moved past the newer change.
TEST_F(OwnWritesTest, ALateAnswerDoesNotReplaceANewerRowFromAPull) {
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("T"), QStringLiteral("T0")));
  open();
  settle();

  service.holdNext(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T"));
  auto writer = testing_support::start(retitle(QStringLiteral("T"), QStringLiteral("Здесь")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  ASSERT_EQ(serverTitle(service, QStringLiteral("T")), QStringLiteral("Здесь"));

  // Another device, later: its row reaches this one through a pull.
  Json other = taskRow(QStringLiteral("T"), QStringLiteral("Там"));
  seed(QStringLiteral("tasks"), other);
  const QString cursor = QString::number(service.cursor());
  auto pass = testing_support::start(repo->refreshNow());
  ASSERT_TRUE(testing_support::pumpUntil([&] { return repo->cursor() == cursor; }));

  // The held answer (the row as this device's write left it) arrives.
  service.releaseHeld();
  ASSERT_TRUE(testing_support::pumpUntil([&] { return writer->done && pass->done; }));
  settle();
  EXPECT_FALSE(writer->error);
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("T"))), QStringLiteral("Там"));
  EXPECT_EQ(lastStatus->pending, 0);

  // Later polls bring nothing new: the newer row must already be here.
  advance(kPoll);
  EXPECT_EQ(serverTitle(service, QStringLiteral("T")), QStringLiteral("Там"));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("T"))), QStringLiteral("Там"));
  EXPECT_THAT(syncErrors, IsEmpty());
}

// ---- a restart between a send and its answer -------------------------------------------

// The device stops while its change is on the way (the service stored it, the
// answer never came). After the restart the queue still knows the change may
// be on the server: a new edit is not merged into it, and the pull that
// brings the stored change is not taken for another device's.
TEST_F(OwnWritesTest, ARestartBetweenASendAndItsAnswerKeepsTheSentRecord) {
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("T"), QStringLiteral("T0")));
  open();
  settle();

  service.holdNext(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T"));
  auto writer = testing_support::start(retitle(QStringLiteral("T"), QStringLiteral("T1")));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  ASSERT_EQ(serverTitle(service, QStringLiteral("T")), QStringLiteral("T1"));
  const Json queued = outboxFile();
  ASSERT_TRUE(queued.is_array() && queued.size() == 1);
  EXPECT_EQ(queued[0].value("sent", false), true) << "recorded before the request left";

  // The restart comes before the answer; the device starts offline.
  service.offline = true;
  restart();
  settle();
  service.releaseHeld();  // to the repository that is gone
  ASSERT_FALSE(lastStatus->online);
  EXPECT_EQ(lastStatus->pending, 1);

  // Offline, the user edits the task again: a change of its own.
  ASSERT_FALSE(run(retitle(QStringLiteral("T"), QStringLiteral("T2"))).error);
  EXPECT_EQ(lastStatus->pending, 2);

  service.offline = false;
  advance(kPoll);
  advance(kSoon);
  EXPECT_THAT(syncErrors, IsEmpty());
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_EQ(serverTitle(service, QStringLiteral("T")), QStringLiteral("T2"));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("T"))), QStringLiteral("T2"));
}

// ---- a burst of writes under network faults ---------------------------------------

struct FaultMix {
  const char* name;
  int serverErrors;  // 500 answers at the start of each round (kept below the attempt limit)
  int drops;         // calls whose connection closes before the server sees them
  int lost;          // calls the server carries out whose answer never arrives
};

class BurstTest : public OwnWritesTest, public testing::WithParamInterface<FaultMix> {
 protected:
  // What is on disk is not the question here, and a disk write per change
  // would make the burst slow.
  BurstTest() { filesInMemory = true; }
};

TEST_P(BurstTest, TheServerEndsWithTheLastValueOfEveryRow) {
  constexpr int kRows = 150;
  constexpr int kSeeded = 120;  // the others are created by the burst
  constexpr int kRounds = 5;
  constexpr int kWritesPerRound = 100;
  const auto idOf = [](int i) { return QStringLiteral("r%1").arg(i); };
  for (int i = 0; i < kSeeded; ++i) seed(QStringLiteral("tasks"), taskRow(idOf(i), "s"));
  open();
  settle();

  const FaultMix& mix = GetParam();
  const QString anyRow = QStringLiteral("/rows/tasks/*");
  std::map<QString, QString> last;
  std::vector<std::shared_ptr<testing_support::Outcome<void>>> writers;
  quint32 state = 12345;  // a fixed sequence: the same rows every run
  for (int round = 0; round < kRounds; ++round) {
    if (mix.serverErrors) service.failNext(QStringLiteral("PATCH"), anyRow, 500, mix.serverErrors);
    for (int d = 0; d < mix.drops; ++d) service.dropNext(QStringLiteral("PATCH"), anyRow);
    for (int l = 0; l < mix.lost; ++l) service.loseNext(QStringLiteral("PATCH"), anyRow);
    for (int w = 0; w < kWritesPerRound; ++w) {
      state = state * 1664525u + 1013904223u;
      const QString id = idOf(static_cast<int>((state >> 8) % kRows));
      const QString value = QStringLiteral("v%1.%2").arg(round).arg(w);
      writers.push_back(testing_support::start(retitle(id, value)));
      last[id] = value;
    }
    // Each round drains before the next, so no change meets more than one
    // round's server errors.
    for (int pass = 0; pass < 10 && lastStatus->pending > 0; ++pass) advance(kPoll);
    ASSERT_EQ(lastStatus->pending, 0) << "round " << round;
  }
  advance(kSoon);

  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_THAT(syncErrors, IsEmpty());
  EXPECT_EQ(service.pendingScripts(), 0) << "every scripted fault happened";
  for (const auto& writer : writers) {
    ASSERT_TRUE(writer->done);
    EXPECT_FALSE(writer->error);
  }
  int wrong = 0;
  for (const auto& [id, value] : last) {
    if (serverTitle(service, id) != value || titleOf(findRow(repo->watchTasks(), id)) != value) {
      ADD_FAILURE() << id.toStdString() << ": server " << serverTitle(service, id).toStdString()
                    << ", here " << titleOf(findRow(repo->watchTasks(), id)).toStdString()
                    << ", last written " << value.toStdString();
      if (++wrong == 5) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    FaultMixes, BurstTest,
    testing::Values(FaultMix{"none", 0, 0, 0}, FaultMix{"server_errors", 3, 0, 0},
                    FaultMix{"drops", 0, 2, 0}, FaultMix{"lost_answers", 0, 0, 2},
                    FaultMix{"all", 2, 1, 2}),
    [](const testing::TestParamInfo<FaultMix>& info) { return std::string(info.param.name); });

// ---- refusals while a pull is on its way ---------------------------------------------

TEST_F(OwnWritesTest, ARefusalDuringAPullBringsTheServersRowBackAtTheNextPoll) {
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("T"), QStringLiteral("С сервера")));
  seed(QStringLiteral("notes"),
       {{"id", "N"}, {"owner_id", kUser.toStdString()}, {"title", "Заметка"}});
  open();
  settle();

  struct Case {
    const char* name;
    QString method;
    QString path;
    std::function<QCoro::Task<void>()> write;
    std::function<bool()> serverRowShown;
  };
  const Case cases[] = {
      {"a refused edit", QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T"),
       [this] { return retitle(QStringLiteral("T"), QStringLiteral("Отклонённая правка")); },
       [this] {
         return titleOf(findRow(repo->watchTasks(), QStringLiteral("T"))) ==
                QStringLiteral("С сервера");
       }},
      {"a refused delete", QStringLiteral("DELETE"), QStringLiteral("/rows/notes/N"),
       [this] { return repo->deleteNote(QStringLiteral("N")); },
       [this] { return findRow(repo->watchNotes(), QStringLiteral("N")) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1. A pull is on its way (its answer held) when the change is refused.
    service.holdNext(QStringLiteral("GET"), QStringLiteral("/sync"));
    auto pass = testing_support::start(repo->refreshNow());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
    service.failNext(c.method, c.path, 403, 1, QStringLiteral("Нет прав"));
    const auto refused = run(c.write());
    ASSERT_TRUE(refused.errorAs<data::AppException>());
    EXPECT_EQ(refused.errorAs<data::AppException>()->status(), 403);
    EXPECT_FALSE(c.serverRowShown()) << "the refused change shows until the next pull";

    // 2. The held answer arrives after the refusal: its cursor is not kept.
    service.releaseHeld();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pass->done; }));
    settle();
    EXPECT_EQ(repo->cursor(), std::nullopt);

    // 3. The next poll is a full pull and the server's row is back.
    advance(kSoon);
    EXPECT_EQ(lastSince(), std::nullopt);
    EXPECT_TRUE(c.serverRowShown());
    EXPECT_TRUE(repo->cursor().has_value());
  }
  EXPECT_THAT(syncErrors, IsEmpty()) << "each writer got its own refusal";
}

// ---- an offline start over a damaged snapshot ----------------------------------------

struct Damage {
  const char* name;
  // Spoils the snapshot file at the path.
  std::function<void(const QString& path)> spoil;
};

class DamagedSnapshotTest : public OwnWritesTest, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedSnapshotTest, QueuedChangesShowAtStartAndGoOut) {
  seed(QStringLiteral("calendars"),
       {{"id", "c1"}, {"owner_id", kUser.toStdString()}, {"name", "Личный"}});
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("old"), QStringLiteral("С сервера")));
  open();
  settle();

  // 1. Offline, three new rows are queued and the snapshot is written.
  goOffline();
  ASSERT_FALSE(run(retitle(QStringLiteral("t-new"), QStringLiteral("Новая задача"))).error);
  models::Note note;
  note.id = QStringLiteral("n-new");
  note.ownerId = kUser;
  note.title = QStringLiteral("Новая заметка");
  ASSERT_FALSE(run(repo->saveNote(note)).error);
  models::CalendarEvent event;
  event.id = QStringLiteral("e-new");
  event.calendarId = QStringLiteral("c1");
  event.ownerId = kUser;
  event.title = QStringLiteral("Новая встреча");
  event.startsAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  event.endsAt = event.startsAt.addSecs(3600);
  ASSERT_FALSE(run(repo->saveEvent(event)).error);
  advance(1000);
  repo->dispose();
  repo.reset();

  // 2. The snapshot is spoilt; the restart (still offline) shows the queue.
  const QString snapshotKey = QStringLiteral("snapshot.") + kUser;
  const QString path = data::FileStore(folder.path()).pathFor(snapshotKey);
  ASSERT_TRUE(QFile::exists(path));
  GetParam().spoil(path);
  open();
  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("t-new"));
  EXPECT_THAT(idsOf(repo->watchNotes()), ElementsAre("n-new"));
  EXPECT_THAT(idsOf(repo->watchEvents()), ElementsAre("e-new"));
  EXPECT_TRUE(rowsOf(repo->watchProjects())) << "every table is loaded";
  EXPECT_EQ(lastStatus->pending, 3);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad"))) << "kept aside";

  // 3. Online: a full pull, the three go out, and the server's rows are back.
  service.offline = false;
  service.clearRequests();
  advance(kPoll);
  EXPECT_EQ(service.requestsTo(QStringLiteral("GET"), QStringLiteral("/sync"))
                .first()
                .queryValue(QStringLiteral("since")),
            std::nullopt);
  EXPECT_THAT(rowWrites(),
              ElementsAre("POST /rows/tasks", "POST /rows/notes", "POST /rows/events"));
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("old", "t-new"));
  EXPECT_THAT(syncErrors, IsEmpty());

  // 4. A new snapshot is written; the one kept aside stays as it was.
  advance(1000);
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedSnapshotTest,
    testing::Values(Damage{"truncated",
                           [](const QString& path) {
                             QFile file(path);
                             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                             ASSERT_TRUE(file.resize(file.size() / 2));
                           }},
                    Damage{"empty",
                           [](const QString& path) {
                             QFile file(path);
                             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                           }},
                    Damage{"not_json",
                           [](const QString& path) {
                             QFile file(path);
                             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                             file.write("<html>502 Bad Gateway</html>");
                           }},
                    // A folder in the file's place cannot be read, whoever runs the test.
                    Damage{"unreadable",
                           [](const QString& path) {
                             ASSERT_TRUE(QFile::remove(path));
                             ASSERT_TRUE(QDir().mkdir(path));
                           }}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// ---- a refused new task with subtasks --------------------------------------------------

TEST_F(OwnWritesTest, ARefusedNewTaskTakesItsQueuedSubtasksWithOneMessage) {
  open();
  settle();
  goOffline();
  ASSERT_FALSE(run(retitle(QStringLiteral("P"), QStringLiteral("Родитель"))).error);
  for (const char* id : {"C1", "C2"}) {
    models::Task child = task(QString::fromLatin1(id), QStringLiteral("Подзадача"));
    child.parentId = QStringLiteral("P");
    ASSERT_FALSE(run(repo->saveTask(child)).error);
  }
  EXPECT_EQ(lastStatus->pending, 3);

  service.offline = false;
  service.clearRequests();
  service.failNext(QStringLiteral("POST"), QStringLiteral("/rows/tasks"), 400, 1,
                   QStringLiteral("Неверные данные"));
  advance(kPoll);
  EXPECT_THAT(rowWrites(), ElementsAre("POST /rows/tasks")) << "the subtasks are not sent";
  EXPECT_THAT(
      words(syncErrors),
      ElementsAre(QStringLiteral("Изменение задачи «Родитель» не сохранено: Неверные данные")));
  EXPECT_THAT(idsOf(repo->watchTasks()), IsEmpty());
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_TRUE(outboxFile().is_null());
  advance(kPoll);
  EXPECT_THAT(syncErrors, testing::SizeIs(1));
  EXPECT_TRUE(service.rows(QStringLiteral("tasks")).empty());
}

// ---- a settings key left unsent by a failed flush or without the network
// --------------------------------------

TEST_F(OwnWritesTest, AnUnsentSettingsKeyGoesOutAfterTheNextSuccessfulSync) {
  service.settingsOf(kUser) = {{"theme", "dark"}};
  open();
  settle();

  // The settings map of this device, wired to the repository the way the
  // home shell does: every server copy it announces is merged.
  auto container = containerOver(*repo, time, timers);
  auto& settings = container->notifier(state::settingsProvider);
  auto remote = container->listen<platform::AsyncValue<data::RemoteSettings>>(
      state::remoteSettingsProvider,
      [&settings](const platform::AsyncValue<data::RemoteSettings>& value) {
        if (value.hasValue() && !value.hasError()) settings.applyRemote(*value.value());
      },
      {.fireImmediately = true});
  settle();

  // The flush is not part of the repository's passes: a test that goes on
  // before it ends would race it.
  const auto flushNow = [&] { advance(state::SettingsNotifier::flushDelayMs); };
  const auto flushFails = [&](const std::function<void()>& start) {
    gLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    start();
    const bool failed = testing_support::pumpUntil([] {
      return std::any_of(gLog.begin(), gLog.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("Настройки не отправлены: "));
      });
    });
    qInstallMessageHandler(previous);
    return failed;
  };

  // 1. The flush of a new key fails: the key stays unsent.
  service.failNext(QStringLiteral("PATCH"), QStringLiteral("/settings"), 500);
  settings.set(QStringLiteral("tasks.view"), Json("board"));
  ASSERT_TRUE(flushFails(flushNow)) << "the flush ends with its failure";
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 1);
  EXPECT_THAT(settings.unsentKeys(), ElementsAre("tasks.view"));

  // 2. The next answer carries the server's copy, unchanged: the key goes out.
  service.forceFullSync();
  advance(kPoll);
  EXPECT_TRUE(testing_support::pumpUntil([&] { return settings.unsentKeys().isEmpty(); }));
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 2);
  EXPECT_EQ(service.settingsOf(kUser), Json({{"theme", "dark"}, {"tasks.view", "board"}}));
  EXPECT_THAT(settings.unsentKeys(), IsEmpty());

  // 3. Set while the service cannot be reached: the first successful pass
  // after it returns sends the key, though its answer carries no settings.
  goOffline();
  settings.set(QStringLiteral("tasks.groupByDay"), Json(true));
  ASSERT_TRUE(flushFails(flushNow));
  EXPECT_THAT(settings.unsentKeys(), ElementsAre("tasks.groupByDay"));
  service.offline = false;
  service.clearRequests();
  advance(kPoll);
  EXPECT_TRUE(testing_support::pumpUntil([&] { return settings.unsentKeys().isEmpty(); }));
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 1);
  EXPECT_EQ(service.settingsOf(kUser)["tasks.groupByDay"], Json(true));
  // Taken: later passes send nothing more.
  advance(kPoll);
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 1);

  // 4. The server's copy arrives while a flush is on its way, and the flush
  // then fails: the key is sent again once the wait after a failure has
  // passed, not a poll later.
  service.holdNext(QStringLiteral("PATCH"), QStringLiteral("/settings"), 1,
                   fake::Response{500, QByteArray(), QByteArray()});
  settings.set(QStringLiteral("tasks.sort"), Json("title"));
  advance(state::SettingsNotifier::flushDelayMs);
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  service.clearRequests();
  advance(kPoll);
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 1);
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 0)
      << "the key is on its way";
  ASSERT_TRUE(flushFails([&] { service.releaseHeld(); }));
  advance(state::SettingsNotifier::kFirstRetryMs);
  EXPECT_TRUE(testing_support::pumpUntil([&] { return settings.unsentKeys().isEmpty(); }));
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/settings")), 1);
  EXPECT_EQ(service.settingsOf(kUser)["tasks.sort"], Json("title"));
  remote.cancel();
  container.reset();
}

}  // namespace
}  // namespace e2e::sync_own_writes_test
