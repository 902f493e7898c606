// What the task sheet stores, without a window: the demo repository (another
// device's change is a save made straight on it) behind a layer whose table
// keeps archived rows, as the sync engine's does.
#include "features/tasks/task_edit_session.h"
#include "../windowless_harness.h"
#include "state/repository_providers.h"
#include "support/forwarding_repository.h"

#include <gtest/gtest.h>

#include <QHash>

namespace features::tasks::task_edit_session_test {
namespace {

using models::Task;
using testing_support::start;

// Rows archived here stay in the table with their archive mark.
class KeepsArchived final : public testing_support::ForwardingRepository {
 public:
  using ForwardingRepository::ForwardingRepository;
  // Keyed by task id. An entry here hides the wrapped repository's row, which itself stays live,
  // so inserting a copy archives a task for this layer and clear() undoes it.
  QHash<QString, Task> archived;
  std::optional<Task> storedTask(const QString& id) const override {
    if (archived.contains(id)) return archived.value(id);
    return inner_->storedTask(id);
  }
};

// A base rather than a member of the fixture: bases are built in the order listed, so the slot
// exists before WindowlessHarness receives the factory that fills it. As a fixture member it would
// be initialised after the harness, losing a layer stored during the harness's construction.
struct TasksSlot {
  std::shared_ptr<KeepsArchived> tasks;
};

struct TaskEditSessionTest : ::testing::Test, TasksSlot, features::testing::WindowlessHarness {
  TaskEditSessionTest()
      : WindowlessHarness(
            {state::repositoryFactoryProvider.overrideWithValue(state::RepositoryFactory(
                [this](const QString&) -> std::shared_ptr<data::AppRepository> {
                  // Made once and then reused, so the archive marks a test inserts are still there
                  // if the factory runs again.
                  if (!tasks) tasks = std::make_shared<KeepsArchived>(repository);
                  return tasks;
                }))}) {
    // Makes the factory run before the test body, because archiveElsewhere() dereferences `tasks`
    // and nothing else sets it.
    container->read(state::tasksRepositoryProvider);
  }

  // A stored task as the list gives it to the sheet.
  Task stored(const QString& id, const QString& title, std::optional<QString> parent = {}) {
    // Saves the task, then reads it back, so a test gets the row as the repository holds it and
    // not the copy it sent. The fixed notes are the starting value that the cases below either
    // change or leave alone.
    Task t;
    t.id = id;
    t.ownerId = repository->userId();
    t.title = title;
    t.notes = QStringLiteral("Белый");
    t.parentId = std::move(parent);
    otherDevice(t);
    return *repository->storedTask(id);
  }
  // Writes beneath the layer and the session, so an open session is not told about the change.
  void otherDevice(const Task& t) {
    start(repository->saveTask(t));
    flush();
  }
  // The id must already be stored, as the optional is dereferenced unchecked. Only the layer
  // learns of the mark.
  void archiveElsewhere(const QString& id) {
    Task gone = *repository->storedTask(id);
    gone.deletedAt = clock->now();
    tasks->archived.insert(id, gone);
  }
};

TEST_F(TaskEditSessionTest, ASaveLaysTheFormsChangesOverTheRowAsItIsNow) {
  struct Case {
    const char* name;
    QString storedTitle;  // as the other device left it
    QString formTitle;
    QString formNotes;
    QString keptTitle;
    QString keptNotes;
    bool notice;
  };
  // The first case: the trimmed title still matches the opened one, so the stored "Купить батон"
  // survives, while only the form touched the notes and "Ржаной" wins without a notice. In the
  // second, "Купить хлеб" became "Купить батон" there and "Купить булку" here, so the form wins
  // and the title is reported as overridden.
  const std::vector<Case> cases = {
      {"a field left alone keeps the other device's value", QStringLiteral("Купить батон"),
       QStringLiteral("Купить хлеб"), QStringLiteral("Ржаной"), QStringLiteral("Купить батон"),
       QStringLiteral("Ржаной"), false},
      {"a field both changed takes the form's value and is named", QStringLiteral("Купить батон"),
       QStringLiteral("Купить булку"), QStringLiteral("Белый"), QStringLiteral("Купить булку"),
       QStringLiteral("Белый"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened with spaces the form trims away: they are no change of the form.
    const Task opened = stored(QStringLiteral("t1"), QStringLiteral("Купить хлеб "));
    // Built before the other device's save, so the session compares against the title and notes as
    // opened.
    TaskEditSession session(*container, opened);
    Task other = opened;
    other.title = c.storedTitle;
    otherDevice(other);

    Task form = session.working();
    form.title = c.formTitle;
    form.notes = c.formNotes;
    const TaskSave save = session.saveOf(form);
    EXPECT_EQ(save.task.title, c.keptTitle);
    EXPECT_EQ(save.task.notes, c.keptNotes);
    EXPECT_EQ(!save.overridden.empty(), c.notice);
  }
}

TEST_F(TaskEditSessionTest, ADoneTickStoredFromTheViewIsNoChangeOfTheForm) {
  const Task opened = stored(QStringLiteral("t1"), QStringLiteral("Купить хлеб"));
  TaskEditSession session(*container, opened);
  Task ticked = opened;
  ticked.isDone = true;
  otherDevice(ticked);
  // The list still shows the row of before; it follows on a later turn.
  session.doneStored(true, opened, opened);
  session.listed(*repository->storedTask(opened.id));
  EXPECT_TRUE(session.working().isDone);
  // The test sets only isDone, so the time must have been filled in on the way from the save to
  // the session.
  EXPECT_TRUE(session.working().doneAt);

  // Then another device takes the tick back; the form's save keeps that.
  Task untick = *repository->storedTask(opened.id);
  untick.isDone = false;
  otherDevice(untick);
  // The form goes in untouched. Had the tick counted as its change, this save would set isDone
  // back to true.
  const TaskSave save = session.saveOf(session.working());
  EXPECT_FALSE(save.task.isDone);
  EXPECT_TRUE(save.overridden.empty());
}

TEST_F(TaskEditSessionTest, ATaskGoneFromTheListAfterTheSaveWasArchivedElsewhere) {
  stored(QStringLiteral("p1"), QStringLiteral("Дом"));
  const Task child = stored(QStringLiteral("c1"), QStringLiteral("Кухня"), QStringLiteral("p1"));

  TaskEditSession listed(*container, child);
  EXPECT_FALSE(listed.archivedElsewhere());

  // Must be built while the parent is still live. Only p1 then gets the mark; the child's own row
  // has none.
  TaskEditSession underArchivedParent(*container, child);
  archiveElsewhere(QStringLiteral("p1"));
  EXPECT_TRUE(underArchivedParent.archivedElsewhere()) << "its row stays, hidden by the parent";
  Task form = underArchivedParent.working();
  form.title = QStringLiteral("Кухня и коридор");
  EXPECT_EQ(underArchivedParent.saveOf(form).task, form) << "no row to lay the form over";
  // Brings p1 back, so the answers below depend on the opened task alone.
  tasks->archived.clear();

  Task openedArchived = child;
  openedArchived.deletedAt = clock->now();
  EXPECT_FALSE(TaskEditSession(*container, openedArchived).archivedElsewhere())
      << "archived as opened: the save is the user's own edit of it";

  // A missing row is not enough to mean archived: this task has an id but was never saved.
  Task fresh;
  fresh.id = QStringLiteral("n1");
  EXPECT_FALSE(TaskEditSession(*container, fresh).archivedElsewhere()) << "never stored";
}

TEST_F(TaskEditSessionTest, AMoveToAnotherProjectTakesTheStoredSubtreeAlong) {
  const Task parent = stored(QStringLiteral("p1"), QStringLiteral("Дом"));
  stored(QStringLiteral("c1"), QStringLiteral("Кухня"), QStringLiteral("p1"));
  stored(QStringLiteral("g1"), QStringLiteral("Плита"), QStringLiteral("c1"));
  stored(QStringLiteral("o1"), QStringLiteral("Сад"));
  data::Rows<Task> listed;
  for (const char* id : {"p1", "c1", "g1", "o1"})
    listed.push_back(
        std::make_shared<const Task>(*repository->storedTask(QString::fromLatin1(id))));

  TaskEditSession session(*container, parent);
  Task form = session.working();
  form.title = QStringLiteral("Дача");
  EXPECT_TRUE(session.saveOf(form, listed).moved.empty()) << "the same project";

  form.projectId = QStringLiteral("prj-2");
  const TaskSave save = session.saveOf(form, listed);
  std::vector<QString> moved;
  for (const Task& t : save.moved) moved.push_back(t.id);
  // c1 is p1's child and g1 is c1's, so the walk has to go deeper than one level. o1 has no parent
  // and stays; p1 itself travels as save.task.
  EXPECT_EQ(moved, (std::vector<QString>{"c1", "g1"})) << "parents first, the others stay";
}

}  // namespace
}  // namespace features::tasks::task_edit_session_test
