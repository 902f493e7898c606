// Two devices of one account over the service's test double, in virtual
// time: device B has an editor open while device A stores a change of the
// same row and B's table pulls it. B's save sends only what B's user changed
// since the editor opened: A's change of another field stays on both
// devices, and where both changed a field B's value wins and B is told.
#include "../e2e/sync_container.h"
#include "../e2e/sync_harness.h"
#include "features/calendar/editor/event_editor.h"
#include "features/notes/note_editor.h"
#include "features/tasks/task_editor_sheet.h"
#include "platform/provider_binding.h"
#include "widgets/message_host.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace editor_merge_test {
namespace {

using data::Json;
using e2e::kUser;

// The task's notes and the event's description go by the same field name in this message, so those
// two tests share it; a note's body has another name, and its test spells the message out.
const QString kBothChanged =
    QStringLiteral("Запись изменили на другом устройстве; сохранены ваши правки полей: описание");

// Device B is the base fixture's repo; device A is a second client and repository signed in as the
// same user. They share the service, the virtual clock and the timers, but A has its own secret
// store, local store and lifecycle, so a change can pass between the two only through the service.
// The window, container and message host belong to B, whose editors are the ones under test.
class EditorMergeTest : public e2e::SyncTest {
 protected:
  void SetUp() override {
    e2e::SyncTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be looked
    // for here before anything is built on top of it.
    if (HasFatalFailure()) return;
    filesInMemory = true;
    // The null deleted_at makes this an active task, which the archiving test checks before it
    // opens its editor.
    seed(QStringLiteral("tasks"), {{"id", "t1"},
                                   {"owner_id", kUser.toStdString()},
                                   {"title", "Купить хлеб"},
                                   {"notes", "Белый"},
                                   {"deleted_at", nullptr},
                                   {"created_at", "2026-03-01T09:00:00.000Z"}});
    seed(
        QStringLiteral("notes"),
        {{"id", "n1"}, {"owner_id", kUser.toStdString()}, {"title", "Список"}, {"body", "Молоко"}});
    seed(QStringLiteral("calendars"), {{"id", "c1"},
                                       {"owner_id", kUser.toStdString()},
                                       {"name", "Личный"},
                                       {"color", 4283215696LL},
                                       {"is_visible", true},
                                       {"is_readonly", false}});
    seed(QStringLiteral("events"), {{"id", "e1"},
                                    {"calendar_id", "c1"},
                                    {"owner_id", kUser.toStdString()},
                                    {"title", "Встреча"},
                                    {"description", "В офисе"},
                                    {"location", ""},
                                    {"starts_at", "2026-03-10T09:00:00.000Z"},
                                    {"ends_at", "2026-03-10T10:00:00.000Z"},
                                    {"all_day", false},
                                    {"created_at", "2026-03-01T09:00:00.000Z"}});
    // The rows are seeded before either repository opens, so the first load brings them to both
    // devices and the tests can look them up straight away.
    open();
    settle();
    clientA = std::make_unique<data::ApiClient>(service.baseUrl(), nullptr, secretsA, time, timers);
    // Set before the repository is built over this client, so that it already holds for A's first
    // request.
    clientA->setAllowLoopbackHttp(true);
    clientA->setSession(service.signIn(kUser));
    repoA = std::make_unique<data::ApiRepository>(
        *clientA, kUser,
        data::ApiRepository::Environment{time, timers, std::make_unique<data::MemoryLocalStore>(),
                                         lifecycleA.events()});
    settleA();
    container = e2e::containerOver(*repo, time, timers);
    window = std::make_unique<QWidget>();
    window->resize(900, 800);
    platform::attachContainer(window.get(), container.get());
    // The window is the host's parent and deletes it, so this pointer is good only until TearDown
    // resets the window. The host takes its timers from the container.
    host = new widgets::MessageHost(window.get(), container->read(state::timerFactoryProvider));
    window->show();
  }

  // Takes things down from the outside in: the window with the editors and the host under it, then
  // the container they were built over, then A, and last the base fixture with B's repository. A
  // is settled before it is disposed of, so no request of its own is still under way. repoA is
  // null when SetUp returned early.
  void TearDown() override {
    window.reset();
    container.reset();
    if (repoA) {
      settleA();
      repoA->dispose();
    }
    repoA.reset();
    e2e::SyncTest::TearDown();
  }

  // Waits until A has no work left, then runs the event loop three more times so that what was
  // queued by the last answer is delivered as well.
  void settleA() {
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !repoA->busy(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // A stores its change; B's next pull brings it while B's editor is open.
  template <typename Save>
  void otherDeviceSaves(Save save) {
    // A's save has to be answered before B refreshes; a pull sent earlier could come back without
    // the change. The save is passed as a callable, so it starts here and not while the arguments
    // are being evaluated.
    ASSERT_FALSE(run(save()).error);
    settleA();
    ASSERT_FALSE(run(repo->refreshNow()).error);
    settle();
  }

  // What B sent: the bodies of its updates of that row.
  std::vector<Json> patchesOf(const QString& path) const {
    // The tests compare the whole list, so a second update of the row fails them just as a wrong
    // body does. They clear the recorded requests first, which leaves only those of the save being
    // tested.
    std::vector<Json> out;
    for (const auto& r : service.requestsTo(QStringLiteral("PATCH"), path)) out.push_back(r.json());
    return out;
  }

  // Refreshes A and compares the field with the service's row. Callers rely on that refresh when
  // they read A's own table right afterwards. The field has to hold a string, since it is read as
  // one.
  void expectBothDevicesHold(const QString& table, const QString& id, const char* key,
                             const QString& value) {
    ASSERT_FALSE(run(repoA->refreshNow()).error);
    settleA();
    const auto row = service.row(table, id);
    ASSERT_TRUE(row);
    EXPECT_EQ(QString::fromStdString((*row)[key].get<std::string>()), value) << key;
  }

  // Members are destroyed in reverse order, so the stores and the client declared first outlive
  // the repository that was given them.
  platform::MemorySecretStore secretsA;
  platform::FakeAppLifecycle lifecycleA;
  std::unique_ptr<data::ApiClient> clientA;
  std::unique_ptr<data::ApiRepository> repoA;
  std::unique_ptr<platform::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  widgets::MessageHost* host = nullptr;
};

// The notes have three values here: "Белый" when the editor opens, "Ржаной" from A and
// "Бородинский" from B. Only A changes the title. The notes are therefore the one conflict, and
// the message names that field alone.
TEST_F(EditorMergeTest, TaskEditorKeepsTheOtherDevicesTitleAndTellsWhereBothChanged) {
  // The editor gets the row as it stands before A's change; what B's user changed is measured
  // against this copy. The window owns the editor.
  auto* editor = new features::tasks::TaskEditor(
      *container, *e2e::findRow(repo->watchTasks(), QStringLiteral("t1")), true, window.get());
  editor->show();

  otherDeviceSaves([&] {
    models::Task t = *e2e::findRow(repoA->watchTasks(), QStringLiteral("t1"));
    t.title = QStringLiteral("Купить хлеб и сыр");
    t.notes = QStringLiteral("Ржаной");
    return repoA->saveTask(t);
  });
  // Makes sure A's change is in B's table while the editor is still open. Without it the save
  // could run against the old row and the test would cover a different case.
  ASSERT_EQ(e2e::findRow(repo->watchTasks(), QStringLiteral("t1"))->title,
            QStringLiteral("Купить хлеб и сыр"));

  // Both devices talk to the same service, so A's update of this very row has to be dropped from
  // the record before B saves.
  service.clearRequests();
  editor->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))
      ->setPlainText(QStringLiteral("Бородинский"));
  ASSERT_FALSE(run(editor->save()).error);
  settle();

  // The title must be absent and not merely equal to something: the editor opened with "Купить
  // хлеб", and sending that would undo A's title.
  EXPECT_EQ(patchesOf(QStringLiteral("/rows/tasks/t1")),
            (std::vector<Json>{{{"notes", "Бородинский"}}}))
      << "only the field changed in this editor is sent";
  EXPECT_EQ(host->text(), kBothChanged);
  const auto stored = e2e::findRow(repo->watchTasks(), QStringLiteral("t1"));
  EXPECT_EQ(stored->title, QStringLiteral("Купить хлеб и сыр"));
  EXPECT_EQ(stored->notes, QStringLiteral("Бородинский"));
  expectBothDevicesHold(QStringLiteral("tasks"), QStringLiteral("t1"), "title",
                        QStringLiteral("Купить хлеб и сыр"));
  EXPECT_EQ(e2e::findRow(repoA->watchTasks(), QStringLiteral("t1"))->notes,
            QStringLiteral("Бородинский"));
}

// The same merge for a note, followed by a second save of the same editor, which shows that what
// counts as changed is measured from the last save and no longer from the opening.
TEST_F(EditorMergeTest, NoteEditorKeepsTheOtherDevicesTitleAndTellsWhereBothChanged) {
  auto* editor = new features::notes::NoteEditor(
      *container, *e2e::findRow(repo->watchNotes(), QStringLiteral("n1")), window.get());
  editor->show();

  otherDeviceSaves([&] {
    models::Note n = *e2e::findRow(repoA->watchNotes(), QStringLiteral("n1"));
    n.title = QStringLiteral("Список покупок");
    n.body = QStringLiteral("Кефир");
    return repoA->saveNote(n);
  });

  service.clearRequests();
  editor->bodyField()->load(QStringLiteral("Молоко, хлеб"));
  // This save yields a bool, and an outcome without a value counts as false, so a failed save
  // stops the test here.
  ASSERT_TRUE(run(editor->save()).value.value_or(false));
  settle();

  EXPECT_EQ(patchesOf(QStringLiteral("/rows/notes/n1")),
            (std::vector<Json>{{{"body", "Молоко, хлеб"}}}));
  EXPECT_EQ(host->text(), QStringLiteral("Запись изменили на другом устройстве; сохранены ваши "
                                         "правки полей: текст"));
  expectBothDevicesHold(QStringLiteral("notes"), QStringLiteral("n1"), "title",
                        QStringLiteral("Список покупок"));
  EXPECT_EQ(e2e::findRow(repoA->watchNotes(), QStringLiteral("n1"))->body,
            QStringLiteral("Молоко, хлеб"));

  // A second save of the same editor leaves the body it did not touch again.
  otherDeviceSaves([&] {
    models::Note n = *e2e::findRow(repoA->watchNotes(), QStringLiteral("n1"));
    n.body = QStringLiteral("Молоко, хлеб, сыр");
    return repoA->saveNote(n);
  });
  service.clearRequests();
  // The body field still shows "Молоко, хлеб", which is what the first save stored, so it counts
  // as untouched although A has since written "Молоко, хлеб, сыр". Measured against the "Молоко"
  // of the opening it would count as an edit and overwrite A's text.
  editor->titleField()->setText(QStringLiteral("Покупки"));
  ASSERT_TRUE(run(editor->save()).value.value_or(false));
  settle();
  EXPECT_EQ(patchesOf(QStringLiteral("/rows/notes/n1")),
            (std::vector<Json>{{{"title", "Покупки"}}}));
  expectBothDevicesHold(QStringLiteral("notes"), QStringLiteral("n1"), "body",
                        QStringLiteral("Молоко, хлеб, сыр"));
}

// The same merge for an event, this time saved through the editor's button instead of a direct
// call.
TEST_F(EditorMergeTest, EventEditorKeepsTheOtherDevicesTitleAndTellsWhereBothChanged) {
  auto* editor = new features::calendar::EventEditor(
      *container, *e2e::findRow(repo->watchEvents(), QStringLiteral("e1")), std::nullopt,
      window.get());
  editor->show();

  otherDeviceSaves([&] {
    models::CalendarEvent e = *e2e::findRow(repoA->watchEvents(), QStringLiteral("e1"));
    e.title = QStringLiteral("Встреча с командой");
    e.description = QStringLiteral("В переговорной");
    return repoA->saveEvent(e);
  });

  service.clearRequests();
  editor->findChild<QPlainTextEdit*>(QStringLiteral("descriptionField"))
      ->setPlainText(QStringLiteral("По видеосвязи"));
  editor->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
  // The click hands back nothing to wait for, so the message appearing is the sign that the save
  // has gone through; settle then lets the rest finish.
  ASSERT_TRUE(testing_support::pumpUntil([&] { return host->isShowing(); }));
  settle();

  EXPECT_EQ(patchesOf(QStringLiteral("/rows/events/e1")),
            (std::vector<Json>{{{"description", "По видеосвязи"}}}));
  EXPECT_EQ(host->text(), kBothChanged);
  expectBothDevicesHold(QStringLiteral("events"), QStringLiteral("e1"), "title",
                        QStringLiteral("Встреча с командой"));
  EXPECT_EQ(e2e::findRow(repoA->watchEvents(), QStringLiteral("e1"))->description,
            QStringLiteral("По видеосвязи"));
}

// The archiving can reach B in two ways, by a pull before the save or with the save's own answer,
// and the user must see the same message and offer in both. The second round starts from the task
// that the first one restored.
TEST_F(EditorMergeTest, SavingATaskArchivedElsewhereSaysSoAndOffersToRestoreIt) {
  for (const bool pulledFirst : {false, true}) {
    SCOPED_TRACE(pulledFirst ? "the archiving was pulled before the save"
                             : "the save's answer brings the archiving");
    const auto listed = e2e::findRow(repo->watchTasks(), QStringLiteral("t1"));
    ASSERT_TRUE(listed);
    // A copy taken before the archiving, so the editor starts from a task without deletedAt
    // whatever the table holds later.
    const models::Task opened = *listed;
    ASSERT_FALSE(opened.deletedAt);
    auto* editor = new features::tasks::TaskEditor(*container, opened, true, window.get());
    editor->show();
    // Deleting keeps the row and marks it in deleted_at, which is why it can be restored below.
    // Until B refreshes, its table still shows the task as active.
    ASSERT_FALSE(run(repoA->deleteTask(QStringLiteral("t1"))).error);
    settleA();
    if (pulledFirst) {
      ASSERT_FALSE(run(repo->refreshNow()).error);
      settle();
    }

    // Each round uses its own title, so the second cannot pass on the text the first one left
    // behind.
    const QString title = pulledFirst ? QStringLiteral("Второй") : QStringLiteral("Первый");
    editor->titleField()->setText(title);
    // The save itself reports no error; the user learns of the archiving only from the message.
    ASSERT_FALSE(run(editor->save()).error);
    settle();
    EXPECT_EQ(host->text(), QStringLiteral("Задачу удалили на другом устройстве"));
    ASSERT_TRUE(host->hasUndo());
    EXPECT_EQ(host->undoButton()->text(), QStringLiteral("Вернуть"));

    host->undoButton()->click();
    settle();
    const auto row = service.row(QStringLiteral("tasks"), QStringLiteral("t1"));
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)["deleted_at"].is_null()) << "restored";
    EXPECT_EQ((*row)["title"], Json(title.toStdString())) << "with the edit";
    // The window would keep the editor until TearDown; deleting it here leaves the second round
    // with only its own.
    delete editor;
  }
}

}  // namespace
}  // namespace editor_merge_test
