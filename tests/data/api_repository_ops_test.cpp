// Tasks and notes of the server repository against the service's test double:
// the queued writes, deleting for good, the archive merge, and the files
// attached in three steps.

#include "api_repository_ops_support.h"

#include "state/rolling_tasks.h"

#include <gmock/gmock.h>

namespace ops_test {
namespace {

using testing::ElementsAre;

// One poll interval of virtual time. Tests pass it to advance() where they expect the repository
// to pull newly seeded rows or send what is still queued.
const qint64 kPoll = data::ApiRepository::kPollMs;

// Builds a live, open task as the service stores it. Without a parent argument, parent_id is JSON
// null and the task stands at the top level; passing "t1" makes it a subtask of that task.
Json taskRow(const char* id, const char* title, Json parent = nullptr) {
  return {{"id", id},         {"owner_id", kUser.toStdString()}, {"title", title},
          {"is_done", false}, {"deleted_at", nullptr},           {"parent_id", parent}};
}

// Holds one small tree for the tests below: task t1 with subtask t2 and file ta1, and note n1 with
// file na1. Each branch is there so that deleting its root can be checked against what hangs from
// it.
class TaskOpsTest : public OpsTest {
 protected:
  // Called by OpsTest::SetUp before open() and settle(), so these rows are already in the local
  // streams when a test body starts. The tests count on that where they dereference find() without
  // checking it.
  void seedData() override {
    seed(QStringLiteral("tasks"), taskRow("t1", "Ремонт"));
    seed(QStringLiteral("tasks"), taskRow("t2", "Краска", "t1"));
    seed(QStringLiteral("task_attachments"), {{"id", "ta1"},
                                              {"task_id", "t1"},
                                              {"owner_id", kUser.toStdString()},
                                              {"file_name", "plan.pdf"},
                                              {"size_bytes", 3},
                                              {"mime_type", "application/pdf"},
                                              {"storage_path", "ta1-file"}});
    seed(QStringLiteral("notes"),
         {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "Список"}, {"body", ""}});
    seed(QStringLiteral("attachments"), {{"id", "na1"},
                                         {"note_id", "n1"},
                                         {"owner_id", kUser.toStdString()},
                                         {"file_name", "a.png"},
                                         {"size_bytes", 1},
                                         {"mime_type", "image/png"},
                                         {"storage_path", "na1-file"}});
  }

  // Reads the local stream, not the service, so archived tasks and subtasks hidden with their
  // parent are absent. The ElementsAre checks also fix the order of the ids.
  QStringList taskIds() { return e2e::idsOf(repo->watchTasks()); }
};

// The cases share one repository and run in sequence, each building on the one before: t3 is
// created and then renamed, t1 is archived, restored, given a second file, loses ta1 and is
// finally deleted. Moving a case changes the ids and counts that later checks expect.
TEST_F(TaskOpsTest, TaskOperationsFollowTheContract) {
  models::Task fresh = task(QStringLiteral("t3"), QStringLiteral("Новая"));
  // Copied by value before any case runs, so the URL and delete cases still have the attachment's
  // data whatever happens to the stream in between.
  const auto attachment = *find(repo->watchTaskAttachments(), QStringLiteral("ta1"));
  std::vector<Contract> contracts = {
      {"saveTask new", [fresh](data::ApiRepository& r) { return r.saveTask(fresh); },
       QStringLiteral("POST"), QStringLiteral("/rows/tasks"), keysOf(fresh.toJson()), false,
       [this] { EXPECT_TRUE(service.row(QStringLiteral("tasks"), QStringLiteral("t3"))); }},
      {"saveTask changed",
       [](data::ApiRepository& r) {
         // Reads the row when the case runs, after the insert has been stored. Since only the
         // title then differs from the stored task, the PATCH must carry that single key; sending
         // the whole task would fail the bodyKeys check.
         models::Task renamed = *e2e::findRow(r.watchTasks(), QStringLiteral("t3"));
         renamed.title = QStringLiteral("Новая, переименованная");
         return r.saveTask(renamed);
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/tasks/t3"),
       {QStringLiteral("title")}},
      {"deleteTask",
       [](data::ApiRepository& r) { return r.deleteTask(QStringLiteral("t1")); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/tasks/t1"),
       {QStringLiteral("deleted_at")},
       false,
       [this] {
         // The subtask is hidden with its parent, its row untouched.
         EXPECT_THAT(taskIds(), ElementsAre("t3"));
         // Looks at the service's own row: deleted_at may be absent or null, as value() supplies
         // null for a missing key, but it must not hold a timestamp. The archiving is recorded on
         // t1 alone, which is why restoring t1 later brings t2 back without a second write.
         EXPECT_FALSE(service.row(QStringLiteral("tasks"), QStringLiteral("t2"))
                          ->value("deleted_at", Json(nullptr))
                          .is_string());
       }},
      {"restoreTask",
       [](data::ApiRepository& r) { return r.restoreTask(QStringLiteral("t1")); },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/tasks/t1"),
       {QStringLiteral("deleted_at")},
       false,
       [this] { EXPECT_THAT(taskIds(), ElementsAre("t1", "t2", "t3")); }},
      {"addTaskAttachment",
       [](data::ApiRepository& r) {
         // One call makes three requests: a POST that asks for a slot, a PUT with the bytes and a
         // POST that confirms. The contract fields describe only the first; the check below covers
         // the other two.
         return r.addTaskAttachment(QStringLiteral("t1"), QStringLiteral("notes.bin"),
                                    QByteArray("abc"), std::nullopt);
       },
       QStringLiteral("POST"),
       QStringLiteral("/tasks/t1/attachments"),
       {QStringLiteral("file_name"), QStringLiteral("size"), QStringLiteral("mime_type")},
       false,
       [this] {
         // The size announced is the byte count, 3 for "abc". A missing type stays in the body as
         // an explicit null, so the key list is the same with and without a type.
         const auto slot =
             service.requestsTo(QStringLiteral("POST"), QStringLiteral("/tasks/t1/attachments"));
         EXPECT_EQ(slot.last().json()["mime_type"], Json(nullptr));
         EXPECT_EQ(slot.last().json()["size"], Json(3));
         // The PUT goes to the address handed out with the slot rather than to a fixed API path,
         // hence the wildcard. No earlier case uploads, so exactly one is expected.
         const auto put = service.requestsTo(QStringLiteral("PUT"), QStringLiteral("*"));
         ASSERT_EQ(put.size(), 1);
         // With no type given, the slot request says null but the PUT still needs a concrete
         // header and falls back to the generic binary type.
         EXPECT_EQ(put[0].header("Content-Type"), "application/octet-stream");
         // The upload address lies outside the API, so the session's credentials must not travel
         // with the file.
         EXPECT_FALSE(put[0].hasHeader("Authorization"));
         EXPECT_EQ(put[0].body, "abc");
         const auto confirm = service.requestsTo(QStringLiteral("POST"),
                                                 QStringLiteral("/task-attachments/confirm"));
         ASSERT_EQ(confirm.size(), 1);
         // The token from the slot answer is all that the confirmation sends; file name, size and
         // type are not repeated.
         EXPECT_EQ(keysOf(confirm[0].json()), QStringList{QStringLiteral("upload_token")});
         // Two rows are ta1 and the new file. The contract has awaitsSync false, so the new row
         // must be in the local table without a sync pull having brought it.
         EXPECT_EQ(e2e::rowsOf(repo->watchTaskAttachments())->size(), 2u);
       }},
      {"taskAttachmentUrl",
       [this, attachment](data::ApiRepository& r) {
         // The expected address ends in the storage_path seeded for ta1. The comparison sits
         // inside the coroutine, so it runs before verify() looks at the requests.
         return checkUrl(r.taskAttachmentUrl(attachment), service.origin() + "/files/ta1-file");
       },
       QStringLiteral("GET"),
       QStringLiteral("/task-attachments/ta1/url"),
       {}},
      {"deleteTaskAttachment",
       [attachment](data::ApiRepository& r) { return r.deleteTaskAttachment(attachment); },
       QStringLiteral("DELETE"),
       QStringLiteral("/task-attachments/ta1"),
       {},
       false,
       [this] { EXPECT_FALSE(find(repo->watchTaskAttachments(), QStringLiteral("ta1"))); }},
      {"deleteTaskForever",
       [](data::ApiRepository& r) { return r.deleteTaskForever(QStringLiteral("t1")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/tasks/t1"),
       {},
       false,
       [this] {
         // verify() compares method and path only, so the query that sets this apart from an
         // ordinary delete has to be checked here.
         const auto call =
             service.requestsTo(QStringLiteral("DELETE"), QStringLiteral("/rows/tasks/t1"));
         EXPECT_EQ(call.last().rawQuery, QStringLiteral("forever=1"));
         // t2 went with its parent, leaving t3. ta1 was removed by the previous case, so the empty
         // attachment list shows that the file uploaded to t1 is gone too.
         EXPECT_THAT(taskIds(), ElementsAre("t3"));
         EXPECT_TRUE(e2e::rowsOf(repo->watchTaskAttachments())->empty());
       }},
  };
  verify(contracts);
}

// Through the tasks facet the screens take, which rolls above the repository.
TEST_F(TaskOpsTest, CompletingARecurringTaskStoresItsNextOccurrence) {
  // Both shared_ptrs are built around an empty owner, so they point at the fixture's objects
  // without owning them. RollingTasks therefore never deletes the repository or the clock, and it
  // must not outlive either; as a local it is destroyed before the fixture.
  state::RollingTasks tasks(
      std::shared_ptr<data::TasksRepository>(std::shared_ptr<void>(), repo.get()),
      std::shared_ptr<platform::Clock>(std::shared_ptr<void>(), &time));
  // Saved straight through the repository, since nothing has to roll yet. The task is due on 2
  // March at 09:00 and repeats daily.
  models::Task daily = task(QStringLiteral("r1"), QStringLiteral("Зарядка"));
  daily.rrule = QStringLiteral("FREQ=DAILY");
  daily.dueAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  ASSERT_FALSE(run(repo->saveTask(daily)).error);
  for (int round = 1; round <= 2; ++round) {
    // Fetched anew in each round, so the second round completes the occurrence that the first one
    // stored, not the original task.
    auto stored = *find(repo->watchTasks(), QStringLiteral("r1"));
    stored.isDone = true;
    // Goes through the rolling layer. The save that marks the task done comes back under the same
    // id r1, open again and due a day later.
    ASSERT_FALSE(run(tasks.saveTask(stored)).error);
    const auto rolled = find(repo->watchTasks(), QStringLiteral("r1"));
    ASSERT_TRUE(rolled);
    EXPECT_FALSE(rolled->isDone);
    // Round 1 moves the date from 2 to 3 March and round 2 from 3 to 4 March; the time of day
    // stays 09:00.
    EXPECT_EQ(rolled->dueAt, QDateTime(QDate(2026, 3, 2 + round), QTime(9, 0)));
  }
  // Saving it unchanged queues nothing.
  settle();
  // Taken after settle(), so the writes of the two rounds are already behind this mark and cannot
  // be counted as caused by the save below.
  const int before = static_cast<int>(service.requests().size());
  ASSERT_FALSE(run(repo->saveTask(*find(repo->watchTasks(), QStringLiteral("r1")))).error);
  EXPECT_TRUE(callsSince(before).isEmpty());
}

// Two edits wait in the queue when t1 is deleted for good: a new title for its subtask t2 and the
// insert of the unrelated t9. Only the first belongs to the deleted subtree and may be dropped.
TEST_F(TaskOpsTest, DeletingForGoodDropsQueuedEditsOfTheSubtree) {
  service.offline = true;
  auto child = *find(repo->watchTasks(), QStringLiteral("t2"));
  child.title = QStringLiteral("Краска, правка");
  // Offline saves succeed because they are queued. This one must never reach the service: its
  // target disappears together with t1.
  ASSERT_FALSE(run(repo->saveTask(child)).error);
  models::Task other = task(QStringLiteral("t9"), QStringLiteral("Другое"));
  ASSERT_FALSE(run(repo->saveTask(other)).error);
  service.offline = false;

  // Unlike the edits above, this goes to the service directly. The outbox still holds the insert
  // of t9 when it returns, so the DELETE did not wait for the queue.
  ASSERT_FALSE(run(repo->deleteTaskForever(QStringLiteral("t1"))).error);
  EXPECT_EQ(outboxFile().size(), 1u) << "only the unrelated insert stays queued";
  advance(kPoll);
  // The DELETE comes first and the queued insert follows with the poll. A PATCH for t2 in this
  // list would mean that the stale edit survived.
  EXPECT_THAT(rowWrites(), ElementsAre("DELETE /rows/tasks/t1", "POST /rows/tasks"));

  // A failure changes nothing locally.
  service.failNext(QStringLiteral("DELETE"), QStringLiteral("/rows/tasks/t9"), 403);
  // The service refuses with 403, and t9 stays in the stream: the local rows may go only once the
  // server has agreed.
  const auto failed = run(repo->deleteTaskForever(QStringLiteral("t9")));
  ASSERT_TRUE(failed.errorAs<data::AppException>());
  EXPECT_EQ(failed.errorAs<data::AppException>()->status(), 403);
  EXPECT_TRUE(find(repo->watchTasks(), QStringLiteral("t9")));
}

// The service knows t1 and t2 as archived and t5 as live; two offline changes then turn t2 and t5
// around. The archive has to show the state after those changes.
TEST_F(TaskOpsTest, TheArchiveMergesOfflineArchivingAndRestoring) {
  seed(QStringLiteral("tasks"), {{"id", "t1"}, {"deleted_at", "2026-03-01T10:00:00.000Z"}});
  seed(QStringLiteral("tasks"), {{"id", "t2"}, {"deleted_at", "2026-03-01T09:00:00.000Z"}});
  seed(QStringLiteral("tasks"), taskRow("t5", "Старое"));
  advance(kPoll);
  // Sets the moment at which t5 is archived below. 5 March is later than t1's 1 March, which puts
  // t5 first in the expected order.
  time.setNow(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC));
  service.offline = true;
  ASSERT_FALSE(run(repo->restoreTask(QStringLiteral("t2"))).error);  // restored here
  ASSERT_FALSE(run(repo->deleteTask(QStringLiteral("t5"))).error);   // archived here
  service.offline = false;

  const auto archive = run(repo->fetchDeletedTasks());
  ASSERT_FALSE(archive.error);
  QStringList ids;
  for (const auto& t : *archive.value) ids << t->id;
  // t5 appears although it was archived offline, t2 is left out because it was restored offline,
  // and the order runs from the latest archiving to the earliest.
  EXPECT_THAT(ids, ElementsAre("t5", "t1"));
}

// The service can attach a file only to a task it has, so the queued insert of t7 must be sent
// before the slot is requested.
TEST_F(TaskOpsTest, AFileForATaskMadeOfflineIsAnnouncedAfterTheQueueWasSent) {
  service.offline = true;
  ASSERT_FALSE(run(repo->saveTask(task(QStringLiteral("t7"), QStringLiteral("Оффлайн")))).error);
  service.offline = false;
  // Clears the log so that order[0] below is the first request caused by the attachment call,
  // apart from sync pulls.
  service.clearRequests();
  ASSERT_FALSE(run(repo->addTaskAttachment(QStringLiteral("t7"), QStringLiteral("a.txt"),
                                           QByteArray("x"), QStringLiteral("text/plain")))
                   .error);
  QStringList order;
  for (const auto& r : service.requests())
    if (r.path != QLatin1String("/sync")) order << r.method + QLatin1Char(' ') + r.path;
  // Four is the least the call can make: the queued insert, the slot, the PUT and the
  // confirmation. The check also guards the indexing that follows.
  ASSERT_GE(order.size(), 4);
  EXPECT_EQ(order[0], QStringLiteral("POST /rows/tasks"));
  EXPECT_EQ(order[1], QStringLiteral("POST /tasks/t7/attachments"));

  // A store that refuses the bytes fails the call; no row is added.
  service.failNext(QStringLiteral("PUT"), QStringLiteral("*"), 403);
  const auto refused = run(repo->addTaskAttachment(QStringLiteral("t7"), QStringLiteral("b.txt"),
                                                   QByteArray("y"), std::nullopt));
  ASSERT_TRUE(refused.errorAs<data::AppException>());
  EXPECT_TRUE(refused.errorAs<data::AppException>()->message().contains(QStringLiteral("403")));
  // Still two: ta1 and a.txt. The refused b.txt got as far as its slot but leaves no local row.
  EXPECT_EQ(e2e::rowsOf(repo->watchTaskAttachments())->size(), 2u);
}

// As with tasks, the cases run in sequence on shared state: n2 is created and edited, n1 gains
// b.png and loses na1, and n1 is deleted last because the attachment cases need it.
TEST_F(TaskOpsTest, NoteOperationsFollowTheContract) {
  models::Note fresh;
  fresh.id = QStringLiteral("n2");
  fresh.ownerId = kUser;
  fresh.title = QStringLiteral("Новая");
  const auto attachment = *find(repo->watchAttachments(), QStringLiteral("na1"));
  // Carries the result from the call to its check, which are separate lambdas. It stays empty
  // until keep() has awaited the upload, and shared ownership keeps it alive for both.
  auto added = std::make_shared<std::optional<models::NoteAttachment>>();
  std::vector<Contract> contracts = {
      {"saveNote new", [fresh](data::ApiRepository& r) { return r.saveNote(fresh); },
       QStringLiteral("POST"), QStringLiteral("/rows/notes"), keysOf(fresh.toJson())},
      {"saveNote changed",
       [](data::ApiRepository& r) {
         // Starts from the stored n2, so the body is the only difference and the only key of the
         // PATCH.
         models::Note renamed = *e2e::findRow(r.watchNotes(), QStringLiteral("n2"));
         renamed.body = QStringLiteral("# Текст");
         return r.saveNote(renamed);
       },
       QStringLiteral("PATCH"),
       QStringLiteral("/rows/notes/n2"),
       {QStringLiteral("body")}},
      {"addAttachment",
       [added](data::ApiRepository& r) {
         return keep(r.addAttachment(QStringLiteral("n1"), QStringLiteral("b.png"),
                                     QByteArray("png"), QStringLiteral("image/png")),
                     added);
       },
       QStringLiteral("POST"),
       QStringLiteral("/notes/n1/attachments"),
       {QStringLiteral("file_name"), QStringLiteral("size"), QStringLiteral("mime_type")},
       false,
       [this, added] {
         // Stops the check if no attachment came back; the lines below dereference the inner
         // value.
         ASSERT_TRUE(*added);
         EXPECT_EQ((*added)->fileName, QStringLiteral("b.png"));
         // The returned attachment must already be in the local stream under the same id, so a
         // caller can use it without waiting for a sync.
         EXPECT_TRUE(find(repo->watchAttachments(), (*added)->id));
         const auto put = service.requestsTo(QStringLiteral("PUT"), QStringLiteral("*"));
         EXPECT_EQ(put.last().header("Content-Type"), "image/png");
         EXPECT_EQ(service.count(QStringLiteral("POST"), QStringLiteral("/attachments/confirm")),
                   1);
       }},
      {"attachmentUrl",
       [this, attachment](data::ApiRepository& r) {
         return checkUrl(r.attachmentUrl(attachment), service.origin() + "/files/na1-file");
       },
       QStringLiteral("GET"),
       QStringLiteral("/attachments/na1/url"),
       {}},
      {"deleteAttachment",
       [attachment](data::ApiRepository& r) { return r.deleteAttachment(attachment); },
       QStringLiteral("DELETE"),
       QStringLiteral("/attachments/na1"),
       {},
       false,
       [this] { EXPECT_FALSE(find(repo->watchAttachments(), QStringLiteral("na1"))); }},
      {"deleteNote",
       [](data::ApiRepository& r) { return r.deleteNote(QStringLiteral("n1")); },
       QStringLiteral("DELETE"),
       QStringLiteral("/rows/notes/n1"),
       {},
       false,
       [this] {
         // n1 is removed outright, not archived, and takes its remaining file b.png along; na1 was
         // deleted by the case before.
         EXPECT_FALSE(find(repo->watchNotes(), QStringLiteral("n1")));
         EXPECT_TRUE(e2e::rowsOf(repo->watchAttachments())->empty());
       }},
  };
  verify(contracts);
}

// Deleting a note is a queued write, so it succeeds offline, and the local tables must drop the
// note and the rows of its files without waiting for the service.
TEST_F(TaskOpsTest, DeletingANoteOfflineTakesItsFilesAtOnce) {
  service.offline = true;
  ASSERT_FALSE(run(repo->deleteNote(QStringLiteral("n1"))).error);
  EXPECT_FALSE(find(repo->watchNotes(), QStringLiteral("n1")));
  EXPECT_TRUE(e2e::rowsOf(repo->watchAttachments())->empty());
  // The attachment operations need the server.
  const auto offline = run(repo->attachmentUrl(models::NoteAttachment{}));
  // A download address can only come from the service, so this call is not queued but fails at
  // once as a connection error.
  EXPECT_TRUE(offline.errorAs<data::NetworkException>());
}

}  // namespace
}  // namespace ops_test
