// End-to-end scenarios of the server repository: offline edits across a
// restart, conflicts with a second device, rejections and retries, the
// deletion rules of the sync answer, and the repository's life.

#include "sync_harness.h"

#include "data/app_exception.h"
#include "data/reply_pieces.h"

#include <gmock/gmock.h>

#include <QTimeZone>

namespace e2e::sync_scenarios_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const QString kConflict = QStringLiteral("Эту запись уже изменили на другом устройстве");
const QString kNoConnection = QStringLiteral(
    "Нет связи с сервером. Это действие доступно только при подключении к интернету");
const qint64 kPoll = data::ApiRepository::kPollMs;
const qint64 kSoon = data::ApiRepository::kRefreshSoonMs;

Json eventRow(const QString& id, const QString& owner, const QString& calendar,
              std::optional<QString> project = std::nullopt) {
  Json row = {{"id", id.toStdString()},
              {"owner_id", owner.toStdString()},
              {"calendar_id", calendar.toStdString()},
              {"title", "Встреча"},
              {"starts_at", "2026-03-03T10:00:00.000Z"},
              {"ends_at", "2026-03-03T11:00:00.000Z"}};
  row["project_id"] = project ? Json(project->toStdString()) : Json(nullptr);
  return row;
}

Json taskRow(const QString& id, const QString& title, std::optional<QString> parent = std::nullopt,
             std::optional<QString> project = std::nullopt) {
  return {{"id", id.toStdString()},
          {"owner_id", kUser.toStdString()},
          {"title", title.toStdString()},
          {"is_done", false},
          {"deleted_at", nullptr},
          {"parent_id", parent ? Json(parent->toStdString()) : Json(nullptr)},
          {"project_id", project ? Json(project->toStdString()) : Json(nullptr)}};
}

QString titleOf(const std::shared_ptr<const models::Task>& task) {
  return task ? task->title : QStringLiteral("<нет>");
}

// ---- offline edits, a restart from the snapshot, reconnecting ----------------------

TEST_F(SyncTest, OfflineEditsSurviveARestartAndReachTheServiceOnceInOrder) {
  // 1. The server holds a task, a note and an event; the first pass brings them.
  seed(QStringLiteral("calendars"),
       {{"id", "c1"}, {"owner_id", kUser.toStdString()}, {"name", "Личный"}});
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("t-server"), QStringLiteral("С сервера")));
  seed(QStringLiteral("notes"),
       {{"id", "n-server"}, {"owner_id", kUser.toStdString()}, {"title", "Заметка"}});
  seed(QStringLiteral("events"), eventRow(QStringLiteral("e-server"), kUser, QStringLiteral("c1")));
  open();
  settle();
  EXPECT_EQ(lastSince(), std::nullopt) << "a first start pulls everything";
  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("t-server"));
  ASSERT_TRUE(lastStatus);
  EXPECT_EQ(*lastStatus, (data::SyncStatus{true, 0}));

  // 2. The network goes; the next poll finds out.
  service.offline = true;
  advance(kPoll);
  EXPECT_EQ(shown(*lastStatus), (ShownStatus{false, 0, {}, kNoConnection}));

  // 3. Offline edits of all three tables return at once and show at once.
  models::Task bread = task(QStringLiteral("t1"), QStringLiteral("Купить хлеб"));
  ASSERT_FALSE(run(repo->saveTask(bread)).error);
  bread.title = QStringLiteral("Купить хлеб и молоко");
  ASSERT_FALSE(run(repo->saveTask(bread)).error);  // merged into the insert

  auto note = *findRow(repo->watchNotes(), QStringLiteral("n-server"));
  note.title = QStringLiteral("Заметка, правка без сети");
  ASSERT_FALSE(run(repo->saveNote(note)).error);

  models::Note draft;
  draft.id = QStringLiteral("n-draft");
  draft.ownerId = kUser;
  draft.title = QStringLiteral("Черновик");
  ASSERT_FALSE(run(repo->saveNote(draft)).error);
  ASSERT_FALSE(run(repo->deleteNote(draft.id)).error);  // never reaches the server

  models::CalendarEvent lunch;
  lunch.id = QStringLiteral("e1");
  lunch.calendarId = QStringLiteral("c1");
  lunch.ownerId = kUser;
  lunch.title = QStringLiteral("Обед");
  lunch.startsAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
  lunch.endsAt = lunch.startsAt.addSecs(3600);
  ASSERT_FALSE(run(repo->saveEvent(lunch)).error);
  ASSERT_FALSE(run(repo->deleteTask(QStringLiteral("t-server"))).error);
  auto meeting = *findRow(repo->watchEvents(), QStringLiteral("e-server"));
  ASSERT_FALSE(run(repo->deleteEvent(meeting, false)).error);

  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("t1")) << "the archived task is hidden";
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("t1"))),
            QStringLiteral("Купить хлеб и молоко"));
  EXPECT_THAT(idsOf(repo->watchNotes()), ElementsAre("n-server"));
  EXPECT_THAT(idsOf(repo->watchEvents()), ElementsAre("e1"));
  EXPECT_EQ(shown(*lastStatus), (ShownStatus{false, 5, {}, kNoConnection}));
  EXPECT_EQ(outboxFile().size(), 5u) << "every change is on disk before the call returns";

  // 4. The snapshot follows within a second; a restart, still offline, shows it all.
  advance(1000);
  ASSERT_TRUE(fileExists(QStringLiteral("snapshot.") + kUser));
  restart();
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("t1"))),
            QStringLiteral("Купить хлеб и молоко"));
  EXPECT_EQ(findRow(repo->watchNotes(), QStringLiteral("n-server"))->title,
            QStringLiteral("Заметка, правка без сети"));
  EXPECT_THAT(idsOf(repo->watchEvents()), ElementsAre("e1"));
  EXPECT_EQ(lastStatus->pending, 5);
  settle();
  EXPECT_EQ(shown(*lastStatus), (ShownStatus{false, 5, {}, kNoConnection}));

  // 5. Back online: the poll pulls, sends the queue in order, pulls again.
  service.offline = false;
  service.clearRequests();
  advance(kPoll);
  EXPECT_THAT(rowWrites(),
              ElementsAre("POST /rows/tasks", "PATCH /rows/notes/n-server", "POST /rows/events",
                          "PATCH /rows/tasks/t-server", "DELETE /rows/events/e-server"));
  const auto writes = service.requests();
  for (const auto& r : writes) {
    if (r.path == QLatin1String("/rows/tasks") && r.method == QLatin1String("POST")) {
      EXPECT_EQ(r.json()["title"], "Купить хлеб и молоко");
    }
    if (r.path == QLatin1String("/rows/notes/n-server")) {
      EXPECT_EQ(r.json(), Json({{"title", "Заметка, правка без сети"}})) << "only what changed";
    }
  }
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 2)
      << "what was sent is pulled back at once";
  EXPECT_TRUE(lastSince().has_value());
  EXPECT_EQ(*lastStatus, (data::SyncStatus{true, 0}));
  EXPECT_TRUE(outboxFile().is_null()) << "an empty queue leaves no file";

  // 6. The server's rows are back in the tables, with the server's stamps.
  const auto stored = service.row(QStringLiteral("tasks"), QStringLiteral("t1"));
  ASSERT_TRUE(stored);
  const auto local = findRow(repo->watchTasks(), QStringLiteral("t1"));
  ASSERT_TRUE(local && local->updatedAt);
  EXPECT_EQ(models::tsToJson(local->updatedAt), (*stored)["updated_at"]);
  EXPECT_FALSE(service.row(QStringLiteral("events"), QStringLiteral("e-server")));
  EXPECT_FALSE(service.row(QStringLiteral("notes"), QStringLiteral("n-draft")));
  EXPECT_FALSE(
      (*service.row(QStringLiteral("tasks"), QStringLiteral("t-server")))["deleted_at"].is_null());
  EXPECT_THAT(syncErrors, IsEmpty());
}

// ---- a second device edits the same rows ------------------------------------------

TEST_F(SyncTest, ALaterEditOnAnotherDeviceWinsAndTheMessageGoesToOneListener) {
  for (const char* id : {"X", "Y", "A"})
    seed(QStringLiteral("tasks"), taskRow(QString::fromLatin1(id), QStringLiteral("Исходная")));
  open();
  settle();
  const QDateTime wall = QDateTime::currentDateTimeUtc();

  // 1. Offline: X is edited here before the phone edits it; Y after.
  service.offline = true;
  advance(kPoll);
  time.setNow(wall.addSecs(-3600));
  auto x = *findRow(repo->watchTasks(), QStringLiteral("X"));
  x.title = QStringLiteral("Моя правка");
  ASSERT_FALSE(run(repo->saveTask(x)).error);
  seed(QStringLiteral("tasks"), {{"id", "X"}, {"title", "Правка с телефона"}});
  seed(QStringLiteral("tasks"), {{"id", "Y"}, {"title", "Y с телефона"}});
  time.setNow(wall.addSecs(3600));
  auto y = *findRow(repo->watchTasks(), QStringLiteral("Y"));
  y.title = QStringLiteral("Y, моя правка");
  ASSERT_FALSE(run(repo->saveTask(y)).error);

  // 2. Reconnecting: X is refused here without being sent, Y goes through;
  // nobody waits for X, so its message goes to the sync errors.
  service.offline = false;
  service.clearRequests();
  advance(kPoll);
  EXPECT_THAT(rowWrites(), ElementsAre("PATCH /rows/tasks/Y"));
  EXPECT_THAT(
      words(syncErrors),
      ElementsAre(QStringLiteral("Изменение задачи «Моя правка» не сохранено: ") + kConflict));
  EXPECT_EQ(lastSince(), std::nullopt) << "a refusal forces a full pull";
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("X"))),
            QStringLiteral("Правка с телефона"));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("Y"))),
            QStringLiteral("Y, моя правка"));
  advance(kSoon);

  // 3. Online, with a writer waiting: while A's send hangs, the phone edits X
  // and a pull brings its stamp; X's writer gets the refusal itself.
  time.setNow(wall.addSecs(-1800));
  service.holdNext(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/A"));
  auto a = *findRow(repo->watchTasks(), QStringLiteral("A"));
  a.title = QStringLiteral("A, моя правка");
  auto writerA = testing_support::start(repo->saveTask(a));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.heldCount() == 1; }));
  seed(QStringLiteral("tasks"), {{"id", "X"}, {"title", "Ещё правка с телефона"}});
  x = *findRow(repo->watchTasks(), QStringLiteral("X"));
  x.title = QStringLiteral("Вторая моя правка");
  auto writerX = testing_support::start(repo->saveTask(x));
  auto pass = testing_support::start(repo->refreshNow());
  const QString serverCursor = QString::number(service.cursor());
  ASSERT_TRUE(testing_support::pumpUntil([&] { return repo->cursor() == serverCursor; }));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("X"))),
            QStringLiteral("Вторая моя правка"))
      << "a queued change stays on top of a pulled row";
  service.releaseHeld();
  ASSERT_TRUE(
      testing_support::pumpUntil([&] { return writerA->done && writerX->done && pass->done; }));
  settle();
  EXPECT_FALSE(writerA->error);
  const auto refused = writerX->errorAs<data::AppException>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message(), kConflict);
  EXPECT_EQ(refused->status(), 409);
  EXPECT_EQ(refused->kind(), data::ErrorKind::ChangedElsewhere);
  EXPECT_EQ(syncErrors.size(), 1u) << "the waiting writer's refusal is not reported twice";
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/X")), 0);
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("X"))),
            QStringLiteral("Ещё правка с телефона"));
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("A"))),
            QStringLiteral("A, моя правка"));
}

// ---- refusals and retries ---------------------------------------------------------

TEST_F(SyncTest, RefusalsUndoInsertsAndRetriesStopAtFiveAttempts) {
  seed(QStringLiteral("calendars"),
       {{"id", "c1"}, {"owner_id", kUser.toStdString()}, {"name", "Личный"}});
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("T"), QStringLiteral("Исходная")));
  seed(QStringLiteral("notes"),
       {{"id", "N"}, {"owner_id", kUser.toStdString()}, {"title", "Заметка"}});
  open();
  settle();

  // 1. A refused insert: the waiting writer gets the message, the task goes,
  // and a full pull follows.
  service.failNext(QStringLiteral("POST"), QStringLiteral("/rows/tasks"), 400, 1,
                   QStringLiteral("Неверные данные"));
  const auto refused = run(repo->saveTask(task(QStringLiteral("bad"), QStringLiteral("Плохая"))));
  ASSERT_TRUE(refused.errorAs<data::AppException>());
  EXPECT_EQ(refused.errorAs<data::AppException>()->message(), QStringLiteral("Неверные данные"));
  EXPECT_EQ(refused.errorAs<data::AppException>()->status(), 400);
  EXPECT_FALSE(findRow(repo->watchTasks(), QStringLiteral("bad")));
  EXPECT_EQ(lastStatus->pending, 0);
  advance(kSoon);
  EXPECT_EQ(lastSince(), std::nullopt);
  EXPECT_THAT(syncErrors, IsEmpty());

  // 2. 503 and dropped connections keep the change, uncounted.
  service.failNext(QStringLiteral("PATCH"), QStringLiteral("/rows/notes/N"), 503);
  auto note = *findRow(repo->watchNotes(), QStringLiteral("N"));
  note.title = QStringLiteral("Заметка, вторая версия");
  ASSERT_FALSE(run(repo->saveNote(note)).error) << "an unreachable server is not a refusal";
  settle();
  EXPECT_EQ(*lastStatus, (data::SyncStatus{false, 1}));
  EXPECT_EQ(outboxFile()[0]["attempts"], 0);
  service.dropNext(QStringLiteral("PATCH"), QStringLiteral("/rows/notes/N"));
  advance(kPoll);
  EXPECT_EQ(lastStatus->pending, 1);
  EXPECT_EQ(outboxFile()[0]["attempts"], 0);
  advance(kPoll);
  EXPECT_EQ(*lastStatus, (data::SyncStatus{true, 0}));
  EXPECT_EQ((*service.row(QStringLiteral("notes"), QStringLiteral("N")))["title"],
            "Заметка, вторая версия");

  // 3. 500 four times: counted and kept; the fifth attempt gets through.
  service.failNext(QStringLiteral("POST"), QStringLiteral("/rows/events"), 500, 4);
  models::CalendarEvent walk;
  walk.id = QStringLiteral("e-walk");
  walk.calendarId = QStringLiteral("c1");
  walk.ownerId = kUser;
  walk.title = QStringLiteral("Прогулка");
  walk.startsAt = QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
  walk.endsAt = walk.startsAt.addSecs(1800);
  ASSERT_FALSE(run(repo->saveEvent(walk)).error);
  settle();
  for (int pass = 0; pass < 3; ++pass) advance(kPoll);
  EXPECT_EQ(outboxFile()[0]["attempts"], 4) << "the count survives a restart";
  advance(kPoll);
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/rows/events")), 5);
  EXPECT_TRUE(service.row(QStringLiteral("events"), QStringLiteral("e-walk")));
  EXPECT_EQ(lastStatus->pending, 0);

  // 4. 429 five times: the fifth attempt gives up; nobody waits any more, so
  // the message goes to the sync errors, and the server's row comes back.
  service.failNext(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T"), 429, 5,
                   QStringLiteral("Слишком много запросов"));
  auto t = *findRow(repo->watchTasks(), QStringLiteral("T"));
  t.title = QStringLiteral("Не дойдёт");
  ASSERT_FALSE(run(repo->saveTask(t)).error);
  settle();
  for (int pass = 0; pass < 4; ++pass) advance(kPoll);
  EXPECT_EQ(service.count(QStringLiteral("PATCH"), QStringLiteral("/rows/tasks/T")), 5);
  EXPECT_THAT(words(syncErrors),
              ElementsAre(QStringLiteral(
                  "Изменение задачи «Не дойдёт» не сохранено: Слишком много запросов")));
  advance(kSoon);
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("T"))), QStringLiteral("Исходная"));
  EXPECT_EQ(lastStatus->pending, 0);

  // 5. An insert the server already holds (its answer was lost) becomes an
  // update of that row; a delete of a row already gone counts as done.
  seed(QStringLiteral("notes"),
       {{"id", "n-lost"}, {"owner_id", kUser.toStdString()}, {"title", "Первая попытка"}});
  models::Note lost;
  lost.id = QStringLiteral("n-lost");
  lost.ownerId = kUser;
  lost.title = QStringLiteral("Вторая попытка");
  service.clearRequests();
  ASSERT_FALSE(run(repo->saveNote(lost)).error);
  EXPECT_THAT(rowWrites(), ElementsAre("POST /rows/notes", "PATCH /rows/notes/n-lost"));
  EXPECT_EQ((*service.row(QStringLiteral("notes"), QStringLiteral("n-lost")))["title"],
            "Вторая попытка");
  service.deleteRow(QStringLiteral("notes"), QStringLiteral("N"));
  ASSERT_FALSE(run(repo->deleteNote(QStringLiteral("N"))).error);
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_THAT(syncErrors, testing::SizeIs(1));

  // 6. An ended session is not the server refusing the change: it waits,
  // uncounted, until the same user signs in again.
  service.expireAccessTokens();
  service.revokeRefreshTokens();
  t = *findRow(repo->watchTasks(), QStringLiteral("T"));
  t.title = QStringLiteral("После входа");
  ASSERT_FALSE(run(repo->saveTask(t)).error);
  settle();
  EXPECT_FALSE(client->userId()) << "a final 401 signs the user out";
  EXPECT_EQ(lastStatus->pending, 1);
  EXPECT_EQ(outboxFile()[0]["attempts"], 0);
  client->setSession(service.signIn(kUser));
  advance(kPoll);
  EXPECT_EQ(lastStatus->pending, 0);
  EXPECT_EQ((*service.row(QStringLiteral("tasks"), QStringLiteral("T")))["title"], "После входа");
  EXPECT_THAT(syncErrors, testing::SizeIs(1));
}

// ---- deletions in the sync answer -------------------------------------------------

TEST_F(SyncTest, DeletionsDropProjectsMembershipsAndTaskSubtrees) {
  const std::string me = kUser.toStdString();
  for (const char* project : {"P", "Q"}) {
    seed(QStringLiteral("projects"), {{"id", project}, {"owner_id", "user-2"}, {"name", project}});
    seed(QStringLiteral("members"), {{"project_id", project}, {"user_id", me}, {"role", "editor"}});
    seed(QStringLiteral("members"),
         {{"project_id", project}, {"user_id", "user-2"}, {"role", "owner"}});
  }
  seed(QStringLiteral("calendars"), {{"id", "c1"}, {"owner_id", me}, {"name", "Личный"}});
  seed(QStringLiteral("chat_messages"), {{"id", "m1"},
                                         {"project_id", "P"},
                                         {"author_id", "user-2"},
                                         {"body", "Привет"},
                                         {"created_at", "2026-03-01T10:00:00.000Z"}});
  seed(QStringLiteral("chat_attachments"),
       {{"id", "ca1"}, {"message_id", "m1"}, {"project_id", "P"}, {"file_name", "a.png"}});
  seed(QStringLiteral("notes"), {{"id", "np"}, {"owner_id", "user-2"}, {"project_id", "P"}});
  seed(QStringLiteral("attachments"),
       {{"id", "na1"}, {"note_id", "np"}, {"file_name", "b.pdf"}, {"storage_path", "x"}});
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("tp"), QStringLiteral("Проектная"),
                                        std::nullopt, QStringLiteral("P")));
  seed(QStringLiteral("task_attachments"),
       {{"id", "ta1"}, {"task_id", "tp"}, {"owner_id", me}, {"file_name", "c.txt"}});
  seed(QStringLiteral("events"),
       eventRow(QStringLiteral("mine"), kUser, QStringLiteral("c1"), QStringLiteral("P")));
  seed(QStringLiteral("events"), eventRow(QStringLiteral("theirs"), QStringLiteral("user-2"),
                                          QStringLiteral("c1"), QStringLiteral("P")));
  seed(QStringLiteral("tasks"),
       taskRow(QStringLiteral("tq"), QStringLiteral("Из Q"), std::nullopt, QStringLiteral("Q")));
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("root"), QStringLiteral("Корень")));
  seed(QStringLiteral("tasks"),
       taskRow(QStringLiteral("child"), QStringLiteral("Подзадача"), QStringLiteral("root")));
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("grandchild"),
                                        QStringLiteral("Под-подзадача"), QStringLiteral("child")));
  seed(QStringLiteral("task_attachments"),
       {{"id", "ta2"}, {"task_id", "grandchild"}, {"owner_id", me}, {"file_name", "d.txt"}});
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("other"), QStringLiteral("Другая")));
  open();
  settle();
  EXPECT_THAT(idsOf(repo->watchProjects()), ElementsAre("P", "Q"));
  EXPECT_EQ(idsOf(repo->watchTasks()).size(), 6);

  // 1. The project P is deleted: its chat, notes, tasks and the others'
  // events go with it; the user's own event of it stays.
  service.deleteRow(QStringLiteral("projects"), QStringLiteral("P"));
  advance(kPoll);
  EXPECT_THAT(idsOf(repo->watchProjects()), ElementsAre("Q"));
  EXPECT_THAT(idsOf(repo->watchChatMessages()), IsEmpty());
  EXPECT_THAT(idsOf(repo->watchChatAttachments()), IsEmpty());
  EXPECT_THAT(idsOf(repo->watchNotes()), IsEmpty());
  EXPECT_THAT(idsOf(repo->watchAttachments()), IsEmpty());
  EXPECT_THAT(idsOf(repo->watchEvents()), ElementsAre("mine"));
  EXPECT_THAT(idsOf(repo->watchTaskAttachments()), ElementsAre("ta2"));
  EXPECT_FALSE(findRow(repo->watchTasks(), QStringLiteral("tp")));
  EXPECT_EQ(rowsOf(repo->watchMembers())->size(), 2u) << "only Q's members are left";

  // 2. The user leaves Q: the membership row drops the project too.
  service.deleteRow(QStringLiteral("members"), QStringLiteral("Q:") + kUser);
  advance(kPoll);
  EXPECT_THAT(idsOf(repo->watchProjects()), IsEmpty());
  EXPECT_TRUE(rowsOf(repo->watchMembers())->empty());
  EXPECT_FALSE(findRow(repo->watchTasks(), QStringLiteral("tq")));

  // 3. A deleted task takes its whole subtree and its files.
  service.deleteRow(QStringLiteral("tasks"), QStringLiteral("root"));
  advance(kPoll);
  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("other"));
  EXPECT_THAT(idsOf(repo->watchTaskAttachments()), IsEmpty());

  // 4. The snapshot holds the result: a restart shows the same.
  advance(1000);
  restart();
  EXPECT_THAT(idsOf(repo->watchTasks()), ElementsAre("other"));
  EXPECT_THAT(idsOf(repo->watchEvents()), ElementsAre("mine"));
}

// Taken out of a project by someone else, the user is told which; a project
// its owner deleted, or one the user left, says nothing.
TEST_F(SyncTest, AMemberTakenOutOfAProjectIsToldWhichOne) {
  const std::string me = kUser.toStdString();
  for (const char* project : {"P", "Q", "R"}) {
    seed(QStringLiteral("projects"),
         {{"id", project}, {"owner_id", "user-2"}, {"name", std::string("Дача ") + project}});
    seed(QStringLiteral("members"), {{"project_id", project}, {"user_id", me}, {"role", "editor"}});
  }
  open();
  settle();
  ASSERT_THAT(idsOf(repo->watchProjects()), ElementsAre("P", "Q", "R"));

  service.deleteRow(QStringLiteral("members"), QStringLiteral("R:") + kUser);
  service.deleteRow(QStringLiteral("projects"), QStringLiteral("R"));
  ASSERT_FALSE(run(repo->removeMember(QStringLiteral("Q"), kUser)).error);
  advance(kPoll);
  EXPECT_THAT(idsOf(repo->watchProjects()), ElementsAre("P"));
  EXPECT_THAT(syncErrors, IsEmpty());

  service.deleteRow(QStringLiteral("members"), QStringLiteral("P:") + kUser);
  advance(kPoll);
  EXPECT_THAT(idsOf(repo->watchProjects()), IsEmpty());
  EXPECT_THAT(words(syncErrors), ElementsAre("Вас удалили из проекта «Дача P»"));
}

// ---- a server that answers badly --------------------------------------------------

// A page of /sync that trickles in, a byte every 30 seconds, holds the pass
// only until the page's deadline: the pass ends with its call and says why,
// and the next poll brings what another device changed.
TEST_F(SyncTest, ASyncPageThatTricklesEndsAtItsDeadlineAndTheNextPollPulls) {
  filesInMemory = true;
  seed(QStringLiteral("tasks"), taskRow(QStringLiteral("t-other"), QStringLiteral("Чужая")));
  service.trickleNext(QStringLiteral("GET"), QStringLiteral("/sync"));
  open();
  testing_support::ReplyPieces pieces;
  ASSERT_TRUE(testing_support::pumpUntil([&] { return pieces.watch(*client); }));
  ASSERT_TRUE(testing_support::pumpUntil([&] { return service.trickle(0) == 1; }));
  qint64 elapsed = 0;
  for (int sent = 1; elapsed + 30'000 < data::syncPageDeadlineMs; ++sent) {
    time.advance(30'000);
    elapsed += 30'000;
    service.trickle(1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pieces.count >= sent; }));
  }
  EXPECT_TRUE(repo->busy());
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 1)
      << "the polls meanwhile waited for the pass";

  time.advance(data::syncPageDeadlineMs - elapsed);
  settle();
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 1)
      << "the pass ended with its call";
  ASSERT_TRUE(lastStatus);
  EXPECT_FALSE(lastStatus->online);
  EXPECT_EQ(shown(*lastStatus).failure, QStringLiteral("Сервер не ответил вовремя"));
  EXPECT_FALSE(findRow(repo->watchTasks(), QStringLiteral("t-other")));

  advance(kPoll);
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 2);
  EXPECT_TRUE(findRow(repo->watchTasks(), QStringLiteral("t-other")));
  EXPECT_EQ(lastStatus, (data::SyncStatus{true, 0}));
}

// An answer whose frame cannot be read is refused whole: the status says
// sync is failing while the server answers, an edit queued before a restart
// still goes out, and the next answer that reads ends the failure.
TEST_F(SyncTest, AnUnreadableAnswerShowsSyncFailingAndTheQueueStillGoesOut) {
  const QString unreadable = QStringLiteral("Сервер прислал ответ, который не удалось прочитать");
  open();
  settle();
  service.offline = true;
  advance(kPoll);
  ASSERT_FALSE(
      run(repo->saveTask(task(QStringLiteral("t1"), QStringLiteral("Купить хлеб")))).error);
  restart();
  settle();

  service.offline = false;
  service.clearRequests();
  service.respondNext(QStringLiteral("GET"), QStringLiteral("/sync"),
                      fake::Response{200, R"({"full":false,"cursor":"99","tasks":[{"id":)"});
  advance(kPoll);
  EXPECT_EQ(shown(*lastStatus), (ShownStatus{true, 0, {}, unreadable}));
  EXPECT_THAT(rowWrites(), ElementsAre("POST /rows/tasks"));
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), 1)
      << "the failed pull ended the pass";

  advance(kPoll);
  EXPECT_EQ(*lastStatus, (data::SyncStatus{true, 0}));
  EXPECT_NE(lastSince(), QStringLiteral("99")) << "the refused answer's cursor was not taken";
  EXPECT_EQ(titleOf(findRow(repo->watchTasks(), QStringLiteral("t1"))),
            QStringLiteral("Купить хлеб"));
}

// Changes queued offline and refused after a restart, when no screen waits
// for them: each message names its record by kind and title (an untitled
// one as such), a refused new row too though it is taken away.
TEST_F(SyncTest, ARefusalAfterARestartNamesItsRecord) {
  seed(QStringLiteral("notes"),
       {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "Список покупок"}});
  open();
  settle();
  service.offline = true;
  advance(kPoll);
  ASSERT_FALSE(
      run(repo->saveTask(task(QStringLiteral("t1"), QStringLiteral("Купить хлеб")))).error);
  ASSERT_FALSE(run(repo->saveTask(task(QStringLiteral("t2"), QString()))).error);
  models::Note note = *findRow(repo->watchNotes(), QStringLiteral("n1"));
  note.body = QStringLiteral("Молоко");
  ASSERT_FALSE(run(repo->saveNote(note)).error);
  models::CalendarEvent walk;
  walk.id = QStringLiteral("e1");
  walk.ownerId = kUser;
  walk.calendarId = QStringLiteral("cal");
  walk.title = QStringLiteral("Прогулка");
  walk.startsAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
  walk.endsAt = walk.startsAt.addSecs(3600);
  ASSERT_FALSE(run(repo->saveEvent(walk)).error);
  restart();
  settle();

  service.offline = false;
  service.failNext(QStringLiteral("POST"), QStringLiteral("/rows/tasks"), 400, 2,
                   QStringLiteral("Неверные данные"));
  service.failNext(QStringLiteral("PATCH"), QStringLiteral("/rows/notes/n1"), 403, 1,
                   QStringLiteral("Нет доступа"));
  service.failNext(QStringLiteral("POST"), QStringLiteral("/rows/events"), 400, 1,
                   QStringLiteral("Неверные данные"));
  advance(kPoll);
  EXPECT_THAT(
      words(syncErrors),
      ElementsAre(QStringLiteral("Изменение задачи «Купить хлеб» не сохранено: Неверные данные"),
                  QStringLiteral("Изменение задачи «Без названия» не сохранено: Неверные данные"),
                  QStringLiteral("Изменение заметки «Список покупок» не сохранено: Нет доступа"),
                  QStringLiteral("Изменение события «Прогулка» не сохранено: Неверные данные")));
  EXPECT_EQ(lastStatus->pending, 0);
}

// ---- the repository's life --------------------------------------------------------

TEST_F(SyncTest, LifecyclePushForgettingAndDisposal) {
  seed(QStringLiteral("calendars"), {{"id", "outside"},
                                     {"owner_id", kUser.toStdString()},
                                     {"account_id", "acc-1"},
                                     {"name", "Яндекс"}});
  open();
  settle();
  const QString snapshotKey = QStringLiteral("snapshot.") + kUser;

  // 1. A new listener gets the current status even when nothing changed.
  std::optional<data::SyncStatus> seen;
  {
    auto subscription =
        repo->watchSyncStatus().listen([&](const data::SyncStatus& s) { seen = s; });
  }
  EXPECT_EQ(seen, (data::SyncStatus{true, 0}));

  // 2. Two accepted changes of an outside calendar's event within 3 seconds
  // ask the service to push once.
  models::CalendarEvent call;
  call.id = QStringLiteral("e-call");
  call.calendarId = QStringLiteral("outside");
  call.ownerId = kUser;
  call.title = QStringLiteral("Созвон");
  call.startsAt = QDateTime(QDate(2026, 3, 6), QTime(9, 0), Qt::UTC);
  call.endsAt = call.startsAt.addSecs(900);
  ASSERT_FALSE(run(repo->saveEvent(call)).error);
  call.title = QStringLiteral("Созвон с командой");
  time.advance(1000);
  ASSERT_FALSE(run(repo->saveEvent(call)).error);
  advance(2999);
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/caldav/sync")), 0);
  advance(1);
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/caldav/sync")), 1);
  EXPECT_EQ(service.requestsTo(QStringLiteral("POST"), QStringLiteral("/caldav/sync"))[0].json(),
            Json::object());
  advance(5000);
  EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/caldav/sync")), 1);

  // 3. Hiding the app writes a due snapshot at once; with none due, nothing.
  advance(1000);
  QFile::remove(data::FileStore(folder.path()).pathFor(snapshotKey));
  lifecycle.send(platform::LifecycleEvent::hidden);
  EXPECT_FALSE(fileExists(snapshotKey)) << "nothing was due";
  ASSERT_FALSE(run(repo->saveTask(task(QStringLiteral("t1"), QStringLiteral("Позвонить")))).error);
  lifecycle.send(platform::LifecycleEvent::paused);
  EXPECT_TRUE(fileExists(snapshotKey)) << "written without waiting for the second";

  // 4. Resuming pulls at once.
  settle();
  const int pulls = service.count(QStringLiteral("GET"), QStringLiteral("/sync"));
  lifecycle.send(platform::LifecycleEvent::resumed);
  settle();
  EXPECT_EQ(service.count(QStringLiteral("GET"), QStringLiteral("/sync")), pulls + 1);

  // 5. Forgetting leaves neither file, and later changes bring no snapshot back.
  service.offline = true;
  advance(kPoll);
  ASSERT_FALSE(run(repo->saveTask(task(QStringLiteral("t2"), QStringLiteral("Без сети")))).error);
  ASSERT_TRUE(fileExists(QStringLiteral("outbox.") + kUser));
  ASSERT_FALSE(run(repo->forgetLocalData()).error);
  EXPECT_FALSE(fileExists(snapshotKey));
  EXPECT_FALSE(fileExists(QStringLiteral("outbox.") + kUser));
  EXPECT_EQ(lastStatus->pending, 0);
  ASSERT_FALSE(run(repo->saveTask(task(QStringLiteral("t3"), QStringLiteral("Ещё")))).error);
  advance(2000);
  EXPECT_FALSE(fileExists(snapshotKey));

  // 6. Disposing twice is harmless: every timer stops, every stream closes,
  // and a pass asked for afterwards ends at once.
  auto tasks = repo->watchTasks();
  repo->dispose();
  repo->dispose();
  EXPECT_EQ(time.activeTimers(), 0);
  EXPECT_TRUE(tasks.isClosed());
  EXPECT_TRUE(repo->watchSyncStatus().isClosed());
  service.clearRequests();
  ASSERT_FALSE(run(repo->refreshNow()).error);
  advance(kPoll * 2);
  EXPECT_EQ(service.requests().size(), 0);
}

}  // namespace
}  // namespace e2e::sync_scenarios_test
