// The demo's task rules: the checks of a save and their order, project
// inheritance and the assignment notice, the archive's subtree operations and
// the attachment limits.

#include "memory_repository_support.h"

#include "l10n/l10n.h"
#include "state/rolling_tasks.h"

namespace {

using demo_test::DemoFixture;
using demo_test::DemoRepositoryTest;
using demo_test::failureOf;
using demo_test::succeed;
using models::Task;

using TasksTest = DemoRepositoryTest;

// Both texts are compared with the exception's whole message, so rewording either one in the
// repository fails the tests that expect it. This one is also expected from a save through the
// rolling facet in the last test.
const QString subtasksFirst = QStringLiteral("Сначала завершите подзадачи");
const QString authorOnly = QStringLiteral("Подтвердить выполнение может только автор задачи");

// One row of the save table. A case with a failure text must be refused and leave the rows as they
// were. A case without one must be stored, and then its check, if it has one, looks at the stored
// row.
struct SaveCase {
  const char* name;
  // Prepares the repository and returns the task to save.
  std::function<Task(DemoFixture&)> prepare;
  // Empty means the save must succeed. It has the same type as the result of failureOf, so one
  // comparison covers both outcomes.
  std::optional<QString> failure;
  // Checks the stored row after a successful save.
  std::function<void(const Task&)> check = {};
};

// Works on a copy and sets nothing but isDone. A doneAt or isConfirmed that differs in the stored
// row afterwards was therefore worked out by the repository during the save.
Task completed(Task t) {
  t.isDone = true;
  return t;
}

// A task of another author that waits for confirmation, stored not done.
Task foreignConfirmable(DemoFixture& f) {
  // Reuses a seeded task and changes its owner. The row is read back after the save, so callers
  // edit what the repository stored and not their own draft.
  Task t = f.task(QStringLiteral("Прочитать книгу"));
  t.ownerId = QStringLiteral("demo-velina");
  t.requiresConfirmation = true;
  succeed(f.repo.saveTask(t));
  return f.task(t.title);
}

// A refusal is recognised by its message alone, so a case that breaks two rules at once also shows
// which check runs first.
TEST_F(TasksTest, SaveChecksInOrderSubtasksFirst) {
  const std::vector<SaveCase> cases = {
      {"completing a parent with an open subtask",
       [](DemoFixture& f) { return completed(f.task(QStringLiteral("Подготовить отчёт"))); },
       subtasksFirst},
      {"the subtask guard comes before the author check",
       [](DemoFixture& f) {
         // Sets up both refusals together: the seeded report still has an open subtask, and the
         // row being saved is confirmed while it names another owner. Nothing is saved here, so
         // the changed owner exists only in the task handed to the tested save.
         Task parent = f.task(QStringLiteral("Подготовить отчёт"));
         parent.ownerId = QStringLiteral("demo-velina");
         parent.requiresConfirmation = true;
         parent.isConfirmed = true;
         return completed(parent);
       },
       subtasksFirst},
      {"a parent already done saved again with an open subtask",
       [](DemoFixture& f) {
         // Reaches a state that cannot be saved directly, a done parent above an open subtask. The
         // subtask is completed so that the parent can be completed, then it is reopened, which
         // leaves the parent done. The final save changes only the notes and must pass: the guard
         // concerns the step from open to done, not a parent that is done already.
         Task parent = f.task(QStringLiteral("Купить краску"));
         Task open = f.task(QStringLiteral("Белая, 10 л"));
         open.isDone = true;
         succeed(f.repo.saveTask(open));
         succeed(f.repo.saveTask(completed(parent)));
         open.isDone = false;
         succeed(f.repo.saveTask(open));
         Task again = f.task(QStringLiteral("Купить краску"));
         again.notes = QStringLiteral("ещё раз");
         return again;
       },
       std::nullopt, [](const Task& t) { EXPECT_TRUE(t.isDone); }},
      {"confirming another author's task",
       [](DemoFixture& f) {
         // The stored row is another author's and not done. Setting isDone and isConfirmed in one
         // save asks for the confirmation too, and that part gets the whole save refused.
         Task t = completed(foreignConfirmable(f));
         t.isConfirmed = true;
         return t;
       },
       authorOnly},
      {"completing another author's task without confirming",
       [](DemoFixture& f) { return completed(foreignConfirmable(f)); }, std::nullopt,
       [](const Task& t) {
         // Completion and confirmation are separate: somebody other than the author may finish the
         // task, and it then waits unconfirmed. The saved copy never set doneAt, so the time comes
         // from the repository.
         EXPECT_TRUE(t.isDone);
         EXPECT_FALSE(t.isConfirmed);
         EXPECT_TRUE(t.doneAt);
       }},
      {"the author's own completion confirms at once",
       [](DemoFixture& f) {
         // The copy asks for confirmation but leaves isConfirmed alone. When the author completes
         // the task there is nobody else to wait for, so the save itself turns the flag on.
         Task t = f.task(QStringLiteral("Записаться к врачу"));
         t.requiresConfirmation = true;
         return completed(t);
       },
       std::nullopt,
       [](const Task& t) {
         EXPECT_TRUE(t.isDone);
         EXPECT_TRUE(t.isConfirmed);
       }},
      {"un-completing clears the completion and the confirmation",
       [](DemoFixture& f) {
         // The first save leaves a done and confirmed row, as in the case before. The row is then
         // read again so that it carries doneAt and isConfirmed, and only isDone is cleared. The
         // save has to reset the other two fields itself, or stale completion data would stay on
         // an open task.
         Task t = f.task(QStringLiteral("Записаться к врачу"));
         t.requiresConfirmation = true;
         succeed(f.repo.saveTask(completed(t)));
         Task undone = f.task(t.title);
         undone.isDone = false;
         return undone;
       },
       std::nullopt,
       [](const Task& t) {
         EXPECT_FALSE(t.isDone);
         EXPECT_FALSE(t.doneAt);
         EXPECT_FALSE(t.isConfirmed);
       }},
      {"completing the last open subtask, then the parent",
       [](DemoFixture& f) {
         // The counterpart of the first case: once this subtask is saved as done, the same
         // completion of the parent goes through.
         succeed(f.repo.saveTask(completed(f.task(QStringLiteral("Сделать графики")))));
         return completed(f.task(QStringLiteral("Подготовить отчёт")));
       },
       std::nullopt, [](const Task& t) { EXPECT_TRUE(t.isDone); }},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    DemoFixture f;  // each case on a fresh seed
    const Task toSave = c.prepare(f);
    // Taken after prepare, because several cases save rows while they set up. Taken earlier, those
    // saves would look like changes made by the refused one.
    const auto before = f.tasks();
    EXPECT_EQ(failureOf(f.repo.saveTask(toSave)), c.failure);
    if (c.failure) {
      const auto after = f.tasks();
      ASSERT_EQ(after.size(), before.size());
      // The elements are shared pointers, so this compares identity. A refused save may not even
      // replace a row with an equal copy.
      for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << "a row changed";
    } else if (c.check) {
      // The row is looked up by title, so a case must not rename its task, and the title must be
      // unique among the live tasks.
      c.check(f.task(toSave.title));
    }
  }
}

// A subtask has no project of its own choosing: a save takes the parent's, and moving the parent
// carries the whole subtree along, however deep.
TEST_F(TasksTest, SubtasksLiveInTheirParentsProjectAndFollowItsMoves) {
  Task child;
  child.id = QStringLiteral("new-child");
  child.ownerId = data::demoUserId;
  child.title = QStringLiteral("Грунтовка");
  child.parentId = task(QStringLiteral("Купить краску")).id;
  // A project that differs from the parent's on purpose. The save succeeds, but the value is
  // replaced by the parent's prj-home rather than stored or refused.
  child.projectId = QStringLiteral("somewhere-else");
  succeed(repo.saveTask(child));
  EXPECT_EQ(task(QStringLiteral("Грунтовка")).projectId, QStringLiteral("prj-home"));

  // A grandchild with an assignee: it follows and announces itself there.
  Task grandchild = child;
  // Copied from the local draft, so it still names somewhere-else as its project. It sits two
  // levels below the task that is moved later, which shows that the move reaches further than
  // direct children.
  grandchild.id = QStringLiteral("new-grandchild");
  grandchild.title = QStringLiteral("Купить валик");
  grandchild.parentId = child.id;
  grandchild.assigneeId = QStringLiteral("demo-velina");
  succeed(repo.saveTask(grandchild));

  models::Project other;
  other.id = QStringLiteral("prj-other");
  other.ownerId = data::demoUserId;
  other.name = QStringLiteral("Дача");
  succeed(repo.saveProject(other));
  Task parent = task(QStringLiteral("Купить краску"));
  parent.projectId = other.id;
  // One save of the parent has to move four more rows: the two seeded subtasks, the new child and
  // the grandchild. None of them is saved again by the test.
  succeed(repo.saveTask(parent));

  for (const QString& title : {QStringLiteral("Купить краску"), QStringLiteral("Белая, 10 л"),
                               QStringLiteral("Валики и кисти"), QStringLiteral("Грунтовка"),
                               QStringLiteral("Купить валик")}) {
    EXPECT_EQ(task(title).projectId, other.id) << title.toStdString();
  }
  // Only notices in the new project are counted, so whatever the grandchild's first save posted
  // under prj-home is left out. The one that remains belongs to the assigned task that arrived
  // with the move.
  const auto notices = demo_test::current(repo.watchChatMessages());
  const auto inOther = std::count_if(notices.begin(), notices.end(), [&](const auto& m) {
    return m->projectId == other.id && m->kind == models::ChatMessageKind::taskAssigned;
  });
  EXPECT_EQ(inOther, 1);
}

// The chat is measured once before three saves and once after them. Exactly one more message means
// that the repeated save and the assignment of the personal task posted nothing.
TEST_F(TasksTest, AnAssignmentPostsOneNoticeInTheProject) {
  const auto chatBefore = chat().size();
  Task t = task(QStringLiteral("Выбрать плитку"));
  t.assigneeId = QStringLiteral("demo-velina");
  succeed(repo.saveTask(t));
  // The row is read back with its assignee in place, so this save changes nobody. A notice follows
  // a change of assignee, not the mere presence of one.
  succeed(repo.saveTask(task(t.title)));  // unchanged: no second notice

  Task personal = task(QStringLiteral("Прочитать книгу"));
  personal.assigneeId = QStringLiteral("demo-velina");
  succeed(repo.saveTask(personal));

  const auto messages = chat();
  ASSERT_EQ(messages.size(), chatBefore + 1);
  const models::ChatMessage& notice = *messages.back();
  // The body quotes the title and turns the assignee's id into a handle: demo-velina becomes
  // @velina. The mentions below keep the raw id.
  EXPECT_EQ(notice.body, QStringLiteral("Задача «Выбрать плитку» — исполнитель @velina"));
  EXPECT_EQ(notice.kind, models::ChatMessageKind::taskAssigned);
  EXPECT_EQ(notice.taskId, t.id);
  EXPECT_EQ(notice.mentions, QStringList{QStringLiteral("demo-velina")});
  EXPECT_EQ(notice.projectId, QStringLiteral("prj-home"));
  EXPECT_EQ(notice.authorId, data::demoUserId);

  // Nobody with that id: the notice names a member.
  Task stranger = task(QStringLiteral("Вызвать электрика"));
  stranger.assigneeId = QStringLiteral("someone");
  succeed(repo.saveTask(stranger));
  EXPECT_TRUE(chat().back()->body.endsWith(QStringLiteral("» — исполнитель участник")));
}

TEST_F(TasksTest, DeleteArchivesTheSubtreeAndRestoreBringsBackWhatWentWithIt) {
  // All three rows are copied before anything is deleted, because task() searches the live tasks
  // and would fail on an archived title.
  const Task report = task(QStringLiteral("Подготовить отчёт"));
  const Task charts = task(QStringLiteral("Сделать графики"));
  const Task data = task(QStringLiteral("Собрать данные за квартал"));

  // Deleted on its own first: it stays archived when its parent comes back.
  succeed(repo.deleteTask(data.id));
  // Moves the clock by a minute so that the two deletions get different times. The order of the
  // archive, and what counts as having gone together, can then be told apart.
  clock->advance(60'000);
  succeed(repo.deleteTask(report.id));

  auto archive = demo_test::valueOf(repo.fetchDeletedTasks());
  // Three rows from two deletions: the subtask deleted first, then the report with its remaining
  // subtask. The last two share one deletedAt, so their order between themselves is left open.
  ASSERT_EQ(archive.size(), 3u);
  EXPECT_EQ(archive[2]->id, data.id);  // the oldest deletion last
  EXPECT_EQ(archive[0]->deletedAt, archive[1]->deletedAt);
  for (const auto& t : tasks()) EXPECT_NE(t->title, report.title);

  // Restoring the subtask brings back its parent with it.
  succeed(repo.restoreTask(charts.id));
  // Only the subtask was named in the restore, yet the parent is live again; otherwise the subtask
  // would hang below an archived task. The earlier deletion, with its different time, stays in the
  // archive.
  EXPECT_EQ(task(report.title).deletedAt, std::nullopt);
  EXPECT_EQ(task(charts.title).updatedAt, clock->now().toLocalTime());
  archive = demo_test::valueOf(repo.fetchDeletedTasks());
  ASSERT_EQ(archive.size(), 1u);
  EXPECT_EQ(archive[0]->id, data.id);

  // The report came back with its subtask, so it is no longer in the archive, and restoring a live
  // task is refused.
  EXPECT_EQ(failureOf(repo.restoreTask(report.id)),
            QStringLiteral("Запись не найдена или нет прав"));
}

TEST_F(TasksTest, DeleteForeverErasesTheWholeSubtreeWithItsFiles) {
  const Task paint = task(QStringLiteral("Купить краску"));
  const Task white = task(QStringLiteral("Белая, 10 л"));
  const Task other = task(QStringLiteral("Прочитать книгу"));
  // One file inside the subtree and one on an unrelated task. The second must outlive the erasing,
  // which shows that files are removed by task and not wholesale.
  succeed(repo.addTaskAttachment(paint.id, QStringLiteral("чек.pdf"), "1", std::nullopt));
  succeed(repo.addTaskAttachment(other.id, QStringLiteral("книга.pdf"), "2", std::nullopt));
  succeed(repo.deleteTask(paint.id));
  // A live task below an archived one is part of the subtree too.
  Task late;
  // Saved below a task that is already archived, which the repository accepts. The row is live, so
  // an erase that collected archived rows alone would leave it behind without a parent.
  late.id = QStringLiteral("late");
  late.ownerId = data::demoUserId;
  late.title = QStringLiteral("Под белой");
  late.parentId = white.id;
  succeed(repo.saveTask(late));
  succeed(repo.addTaskAttachment(late.id, QStringLiteral("фото.jpg"), "3", std::nullopt));

  succeed(repo.deleteTaskForever(paint.id));

  EXPECT_TRUE(demo_test::valueOf(repo.fetchDeletedTasks()).empty());
  for (const auto& t : tasks()) EXPECT_NE(t->id, late.id);
  const auto files = demo_test::current(repo.watchTaskAttachments());
  // Three files were added: on the erased root, on the live task below it and on the unrelated
  // task. Only the last is left.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->taskId, other.id);
}

TEST_F(TasksTest, AttachmentLimits) {
  const QString id = task(QStringLiteral("Прочитать книгу")).id;
  // 20 × 1024 × 1024 bytes, the figure the message shows as 20 МБ. The limit itself is still
  // allowed; one byte more is refused.
  const qsizetype limit = 20'971'520;
  const QString tooBig = l10n::tr("Файл больше {n} МБ", {{QStringLiteral("n"), 20}});
  struct Case {
    const char* name;
    qsizetype bytes;
    std::optional<QString> failure;
  };
  const Case cases[] = {
      {"exactly the limit", limit, std::nullopt},
      {"one byte more", limit + 1, tooBig},
      {"an empty file", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf(repo.addTaskAttachment(id, QStringLiteral("f.bin"),
                                               QByteArray(c.bytes, 'x'), std::nullopt)),
              c.failure);
  }
  // Two of the cases above stored a file, the full-size one and the empty one, and the refused one
  // does not count. Starting at 2 adds 18 more and brings the task to exactly 20.
  for (int i = 2; i < 20; ++i) {
    succeed(repo.addTaskAttachment(id, QStringLiteral("f.txt"), "x", std::nullopt));
  }
  EXPECT_EQ(demo_test::current(repo.watchTaskAttachments()).size(), 20u);
  EXPECT_EQ(failureOf(repo.addTaskAttachment(id, QStringLiteral("21.txt"), "x", std::nullopt)),
            QStringLiteral("К задаче можно прикрепить не больше 20 файлов"));
  // Another task has its own count.
  succeed(repo.addTaskAttachment(task(QStringLiteral("Сделать графики")).id,
                                 QStringLiteral("g.png"), "x", QStringLiteral("image/png")));
}

// In the demo the address of a file is the file itself, as a base64 data URL: "hi" becomes aGk=
// and the single byte 1 becomes AQ==. A file stored without a type gets application/octet-stream.
TEST_F(TasksTest, AttachmentAddressesCarryTheBytes) {
  const QString id = task(QStringLiteral("Прочитать книгу")).id;
  succeed(repo.addTaskAttachment(id, QStringLiteral("a.txt"), "hi", QStringLiteral("text/plain")));
  succeed(repo.addTaskAttachment(id, QStringLiteral("b"), "\x01", std::nullopt));
  const auto files = demo_test::current(repo.watchTaskAttachments());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0]->sizeBytes, 2);
  EXPECT_EQ(files[0]->ownerId, data::demoUserId);
  EXPECT_EQ(demo_test::valueOf(repo.taskAttachmentUrl(*files[0])).toString(),
            QStringLiteral("data:text/plain;base64,aGk="));
  EXPECT_EQ(demo_test::valueOf(repo.taskAttachmentUrl(*files[1])).toString(),
            QStringLiteral("data:application/octet-stream;base64,AQ=="));
  succeed(repo.deleteTaskAttachment(*files[0]));
  EXPECT_EQ(demo_test::current(repo.watchTaskAttachments()).size(), 1u);
  // The caller still holds the row of the deleted file. The address is built with the type from
  // that row and no bytes, and the call does not fail.
  EXPECT_EQ(demo_test::valueOf(repo.taskAttachmentUrl(*files[0])).toString(),
            QStringLiteral("data:text/plain;base64,"));
}

// The roll sits above the repository, in the tasks facet the screens take:
// through it a completion stores the next occurrence; the repository alone
// keeps what it is given, and a completion it refuses never rolls.
TEST_F(TasksTest, ACompletedRepeatingTaskRollsToItsNextDayAboveTheRepository) {
  // The shared pointer is made with an empty owner, so it points at the fixture's repo without
  // ever deleting it; repo must outlive this object. The local name hides the fixture's tasks(),
  // while task() goes on reading the repository directly.
  state::RollingTasks tasks(std::shared_ptr<data::TasksRepository>(std::shared_ptr<void>(), &repo),
                            clock);
  Task t = task(QStringLiteral("Оплатить интернет"));
  t.rrule = QStringLiteral("FREQ=DAILY");
  succeed(repo.saveTask(t));
  // Saved through the facet: the row is stored as open with a later due date, where the same save
  // made directly on the repository below leaves it done with the date unchanged.
  succeed(tasks.saveTask(completed(task(t.title))));
  const Task rolled = task(t.title);
  EXPECT_FALSE(rolled.isDone);
  ASSERT_TRUE(rolled.dueAt);
  EXPECT_GT(*rolled.dueAt, *t.dueAt);

  succeed(repo.saveTask(completed(rolled)));
  EXPECT_TRUE(task(t.title).isDone);
  EXPECT_EQ(task(t.title).dueAt, rolled.dueAt);

  Task parent = task(QStringLiteral("Подготовить отчёт"));
  parent.rrule = QStringLiteral("FREQ=DAILY");
  // A rule and a due date give the roll something to move. If a refused completion rolled anyway,
  // the changed date would show in the last check.
  parent.dueAt = clock->now();
  succeed(repo.saveTask(parent));
  EXPECT_EQ(failureOf(tasks.saveTask(completed(parent))), subtasksFirst);
  EXPECT_FALSE(task(parent.title).isDone);
  EXPECT_EQ(task(parent.title).dueAt, parent.dueAt);
}

}  // namespace
