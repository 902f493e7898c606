// The task archive on a navigator in a window of the organiser, with the
// demo repository (project "prj-home": the user and Велина) behind a
// recorder that can also fail the fetch of the deleted tasks.
#include "features/tasks/task_archive.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "../../widgets/support/hostile_text.h"
#include "../calendar/refusing_repository.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "features/tasks/task_undo.h"
#include "features/tasks/tasks_screen.h"
#include "layout_check.h"
#include "shell/daybern_app.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "ui_harness.h"
#include "widgets/empty_state.h"
#include "widgets/navigator.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimeZone>
#include <QWheelEvent>

#include <algorithm>

namespace features::tasks::task_archive_test {
namespace {

using features::HomeShell;
using models::Task;
using testing_support::start;

// The demo seed's own ids, so the demo repository must already hold this project and this member.
// ScopesAndRights puts one task of the signed-in user and one of kVelina into the project to tell
// "mine" from "everyone's".
const QString kHome = QStringLiteral("prj-home");
const QString kVelina = QStringLiteral("demo-velina");
using Recorder = features::calendar::testing::RefusingRepository;

// Tasks stay 30 days after deletion, and the remaining time is rounded up to days: 25 hours left
// reads as 2 days. A remainder under one day, or one already past, reads as "today", so 23 hours
// left and a deletion 31 days ago give the same text.
TEST(TaskArchiveRules, PurgeHintCountsWholeDaysLeft) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
  struct Case {
    const char* name;
    qint64 agoSeconds;
    QString hint;
  };
  const qint64 hour = 3600, day = 24 * hour;
  const Case cases[] = {
      {"29 days 12 hours ago", 29 * day + 12 * hour, QStringLiteral("Удалится сегодня")},
      {"10 days ago", 10 * day, QStringLiteral("Удалится через 20 дней")},
      {"23 hours left", 30 * day - 23 * hour, QStringLiteral("Удалится сегодня")},
      {"25 hours left", 30 * day - 25 * hour, QStringLiteral("Удалится через 2 дня")},
      {"just now", 0, QStringLiteral("Удалится через 30 дней")},
      {"past the purge", 31 * day, QStringLiteral("Удалится сегодня")},
  };
  for (const Case& c : cases) {
    // The deletion time is counted back from a fixed now, which is also passed to purgeHint, so
    // the result doesn't depend on the machine's clock.
    EXPECT_EQ(purgeHint(now.addSecs(-c.agoSeconds), now), c.hint) << c.name;
  }
}

// A subtask is folded into its parent's row when both carry the same deletion time. It stays a row
// of its own when the times differ or the parent isn't among the rows.
TEST(TaskArchiveRules, RootsAndSearch) {
  const QDateTime t1(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
  const auto make = [](const char* id, std::optional<QString> parent, QDateTime at) {
    auto t = std::make_shared<Task>();
    t->id = QString::fromLatin1(id);
    t->parentId = std::move(parent);
    t->deletedAt = at;
    return std::shared_ptr<const Task>(t);
  };
  // "c" shares t1 with "p" and disappears into it. "alone" was deleted 60 seconds later and
  // "orphan" names a parent that isn't in the list, so both remain. The expected list also fixes
  // that the input order is kept.
  const data::Rows<Task> rows = {make("p", {}, t1), make("c", QStringLiteral("p"), t1),
                                 make("alone", QStringLiteral("p"), t1.addSecs(60)),
                                 make("orphan", QStringLiteral("gone"), t1)};
  QStringList ids;
  for (const auto& t : archiveRoots(rows)) ids.push_back(t->id);
  EXPECT_EQ(ids, (QStringList{"p", "alone", "orphan"}));

  Task t;
  t.title = QStringLiteral("Купить краску");
  t.notes = QStringLiteral("Белая, ОБОИ тоже");
  // The query is trimmed and compared without case, against the notes as well as the title. A
  // blank query matches, so clearing the search field brings the whole list back.
  EXPECT_TRUE(archiveMatches(t, QStringLiteral("  обои ")));
  EXPECT_TRUE(archiveMatches(t, QStringLiteral("КРАСКУ")));
  EXPECT_TRUE(archiveMatches(t, QString()));
  EXPECT_FALSE(archiveMatches(t, QStringLiteral("плитка")));
}

struct Archive : widgets::testing::KitHarness {
  // The order matters: sign out, put the recorder in place, then sign in, so that the signed-in
  // session starts with the recorder already set. The fixture's own writes go to the wrapped
  // repository directly and therefore don't show up in the recorder's log.
  Archive() : KitHarness({900, 800}) {
    start(auth->signOut());
    flush();
    recorder = std::make_shared<Recorder>(repository);
    custom = recorder;
    start(auth->verifyPhoneCode(QStringLiteral("+79990000000"), QStringLiteral("1234")));
    settle();
    container->read(state::tasksProvider);
    // A project of somebody else in which the demo user is only a viewer. ScopesAndRights needs it
    // to show that such rows are listed but offer no restore button.
    models::Project viewed;
    viewed.id = QStringLiteral("viewed");
    viewed.ownerId = QStringLiteral("someone");
    viewed.name = QStringLiteral("Чужой");
    start(repository->saveProject(viewed));
    start(repository->setMemberRole(viewed.id, data::demoUserId, models::ProjectRole::viewer));
    navigator = new widgets::Navigator(new QWidget, window.get());
    navigator->setGeometry(window->rect());
    navigator->show();
    settle();
  }

  // One flush can queue work that only a later one runs, so several rounds are made. The number is
  // fixed: nothing here waits for a particular condition.
  void settle() {
    for (int i = 0; i < 6; ++i) flush();
  }
  Task stored(const QString& id) {
    for (const auto& t : container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return *t;
    }
    // A missing task comes back as a default Task, whose id is empty. exists() relies on that, and
    // so a test that reads a field of stored() can't tell a missing task from one with default
    // values.
    return {};
  }
  bool exists(const QString& id) { return !stored(id).id.isEmpty(); }
  void add(Task t) {
    // task() leaves the owner empty, and it becomes the demo user here. An owner set by the test
    // is kept.
    if (t.ownerId.isEmpty()) t.ownerId = data::demoUserId;
    start(repository->saveTask(t));
    settle();
  }
  void remove(const char* id) {
    start(repository->deleteTask(QString::fromLatin1(id)));
    // The hour keeps two removals apart in time. Without it they could share a deletion time, and
    // the archive would fold a subtask into its parent where the test expects two rows.
    advance(3600 * 1000);
    settle();
  }
  // The defaults ask for the archive of all scopes. The returned pointer is null when the page on
  // top isn't the archive, hence the assertions on it in the tests.
  TaskArchiveScreen* open(std::optional<QString> project = std::nullopt, bool personal = false) {
    start(openTaskArchive(navigator->root(), *container, std::move(project), personal));
    settle();
    return screen();
  }
  TaskArchiveScreen* screen() const {
    return qobject_cast<TaskArchiveScreen*>(navigator->currentPage());
  }
  // A failed ASSERT leaves only this helper, not the test that called it, so the lines after a
  // failed click still run. The visibility check means that a button on a hidden tab can't be
  // clicked: switch the tab first.
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    button->click();
    settle();
  }
  QWidget* dialog() const {
    // Dialogs that are hidden but still children of the window are passed over, so an answered
    // dialog isn't taken for an open one.
    for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("confirmDialog"))) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  // The message label is recognised by its "muted" property, and the last such label wins. nullopt
  // means that no dialog is open or that it has no such label, which an empty string would not
  // tell apart from an empty message.
  std::optional<QString> dialogMessage() const {
    std::optional<QString> message;
    if (QWidget* d = dialog()) {
      for (QLabel* label : d->findChildren<QLabel*>()) {
        if (label->property("muted").toBool()) message = label->text();
      }
    }
    return message;
  }
  void answer(bool yes) {
    QWidget* d = dialog();
    ASSERT_TRUE(d);
    QPushButton* button = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>(yes ? QStringLiteral("actionButton")
                                                            : QStringLiteral("cancelButton"))) {
      if (b->isVisible()) button = b;
    }
    // If no visible button was found, button is still null and the assertion in click() reports
    // it.
    click(button);
  }

  std::shared_ptr<Recorder> recorder;
  widgets::Navigator* navigator = nullptr;
};

Task task(const char* id, std::optional<QString> project = std::nullopt,
          std::optional<QString> parent = std::nullopt) {
  Task t;
  t.id = QString::fromLatin1(id);
  // The title's prefix is what ours() filters by. A test that gives a task another title takes it
  // out of ours() and has to find its rows in another way.
  t.title = QStringLiteral("Задача ") + t.id;
  t.projectId = std::move(project);
  t.parentId = std::move(parent);
  return t;
}

QStringList idsOf(const std::vector<ArchiveRow>& rows) {
  QStringList ids;
  for (const ArchiveRow& r : rows) ids.push_back(r.task->id);
  return ids;
}

// Only the tasks a test made (the demo has its own).
std::vector<ArchiveRow> ours(const std::vector<ArchiveRow>& rows) {
  // The order is kept but the indexes are not those of the list, since the demo's rows are
  // dropped. For clickPart() take the index from the full doneRows() or deletedRows().
  std::vector<ArchiveRow> mine;
  for (const ArchiveRow& r : rows) {
    if (r.task->title.startsWith(QStringLiteral("Задача "))) mine.push_back(r);
  }
  return mine;
}

// A click on a row's button, through the list as a user makes it.
void clickPart(TaskItemList* list, int row, ArchiveDelegate::Part part,
               const std::vector<ArchiveRow>& rows) {
  // Row and rows must describe the list as it is now. The button's place is computed from the
  // row's visual rectangle and the list's font, in the viewport's coordinates, which is why the
  // click goes to the viewport. An empty rectangle means that the row doesn't offer that button,
  // and fails the test.
  const QModelIndex index = list->model()->index(row, 0);
  const QRect rect = list->visualRect(index);
  const ArchiveDelegate::Layout l =
      ArchiveDelegate::layoutOf(rows[std::size_t(row)], rect, list->font());
  const QRectF target = part == ArchiveDelegate::Part::restore ? l.restore : l.deleteForever;
  ASSERT_FALSE(target.isEmpty());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center().toPoint());
}

TEST(TaskArchive, ATaskDeletedWithItsSubtasksIsOneRowAndGoesForEverWithAllBelow) {
  Archive h;
  h.add(task("p"));
  h.add(task("c1", std::nullopt, QStringLiteral("p")));
  h.add(task("c2", std::nullopt, QStringLiteral("p")));
  h.add(task("g", std::nullopt, QStringLiteral("c1")));
  h.add(task("g2", std::nullopt, QStringLiteral("c2")));
  h.remove("g");  // on its own, earlier
  h.remove("p");  // with c1, c2 and c2's g2
  TaskArchiveScreen* s = h.open();
  ASSERT_TRUE(s);
  // The tester watches the model through the whole test and aborts the run at the first
  // inconsistent signal or index, so the removal of rows below is checked as well.
  QAbstractItemModelTester tester(s->deletedList()->model(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("Архив задач"));
  // Index 1 is the deleted tab. The rows can be read without switching to it, as other tests do,
  // but a click needs the list to be visible.
  s->tabs()->setCurrentIndex(1);
  h.settle();
  const std::vector<ArchiveRow> rows = ours(s->deletedRows());
  // The latest deletion comes first. "p" was removed an hour before the archive opened, so 29 days
  // and 23 hours are left, which rounds up to the 30 days in the status. Its count of 3 is c1, c2
  // and g2; "g" went earlier and has its own row.
  ASSERT_EQ(idsOf(rows), (QStringList{"p", "g"}));
  // The whole subtree deleted with it counts, not only its own subtasks.
  EXPECT_EQ(rows[0].subtasks, 3);
  EXPECT_TRUE(rows[0].status.endsWith(QStringLiteral(" · Удалится через 30 дней · подзадач: 3")))
      << rows[0].status.toStdString();
  EXPECT_TRUE(rows[0].status.startsWith(QStringLiteral("Удалена ")));
  // The earlier one names its parent, which was deleted at another time.
  EXPECT_TRUE(ArchiveDelegate::subLine(rows[1]).endsWith(QStringLiteral("подзадача «Задача c1»")));

  // The position is taken in the full list, where the demo's rows count too. Subtracting iterators
  // from separate calls requires deletedRows() to refer to the same vector each time.
  const int row = int(std::find_if(s->deletedRows().begin(), s->deletedRows().end(),
                                   [](const ArchiveRow& r) { return r.task->id == "p"; }) -
                      s->deletedRows().begin());
  clickPart(s->deletedList(), row, ArchiveDelegate::Part::deleteForever, s->deletedRows());
  h.settle();
  EXPECT_EQ(h.dialogMessage(), QStringLiteral("Задачу и её подзадачи (3) нельзя будет вернуть."));
  h.answer(true);
  // Everything below it leaves the list at once, the grandchild as well.
  EXPECT_TRUE(ours(s->deletedRows()).empty());
  // The repository is asked as well as the screen: "g" was archived separately, yet it lies below
  // "p" through c1 and must be gone from storage, not just from the list.
  auto archived = start(h.repository->fetchDeletedTasks());
  for (const auto& t : *archived->value) EXPECT_NE(t->id, QStringLiteral("g"));
}

TEST(TaskArchive, ARowsTooltipShowsOtherMembersNamesAsWritten) {
  Archive h;
  const std::vector<QString> names = testing_hostile::hostileNames();
  // Each name serves as a project name and as a parent's title, with the index making the ids
  // unique. The child is deleted first and the parent an hour later, so the child keeps its own
  // row, whose sub-line has to mention both.
  for (std::size_t i = 0; i < names.size(); ++i) {
    models::Project project;
    project.id = QStringLiteral("hostile-%1").arg(i);
    project.ownerId = data::demoUserId;
    project.name = names[i];
    start(h.repository->saveProject(project));
    Task parent = task("p", project.id);
    parent.id += QString::number(i);
    parent.title = names[i];
    h.add(parent);
    Task child = task("c", project.id, parent.id);
    child.id += QString::number(i);
    h.add(child);
    h.remove(child.id.toLatin1().constData());
    // The row names a parent that was deleted at another time.
    h.remove(parent.id.toLatin1().constData());
  }
  TaskArchiveScreen* s = h.open();
  ASSERT_TRUE(s);
  s->tabs()->setCurrentIndex(1);
  h.settle();
  QAbstractItemModel* model = s->deletedList()->model();
  int checked = 0;
  for (int r = 0; r < model->rowCount(); ++r) {
    const ArchiveRow& row = s->deletedRows()[std::size_t(r)];
    // Model row r and deletedRows()[r] are the same entry. Rows without a parent, and those whose
    // parent isn't one of the "p" tasks made above, are skipped.
    if (!row.parent || !row.parent->id.startsWith(QStringLiteral("p"))) continue;
    SCOPED_TRACE(row.parent->title.toStdString());
    const auto shown =
        testing_hostile::shownToolTip(model->data(model->index(r, 0), Qt::ToolTipRole).toString());
    EXPECT_EQ(shown.text, ArchiveDelegate::subLine(row));
    EXPECT_TRUE(shown.text.contains(row.parent->title));
    EXPECT_TRUE(shown.resources.isEmpty()) << shown.resources.join(u' ').toStdString();
    ++checked;
  }
  // Without this count the test would pass even if the filter above had skipped every row.
  EXPECT_EQ(checked, int(names.size()));
}

TEST(TaskArchive, RestoringASubtaskBringsItsArchivedParentBackFirst) {
  Archive h;
  h.add(task("p"));
  h.add(task("c", std::nullopt, QStringLiteral("p")));
  h.remove("c");
  h.remove("p");
  TaskArchiveScreen* s = h.open();
  ASSERT_EQ(idsOf(ours(s->deletedRows())), (QStringList{"p", "c"}));
  // A copy, because restoring changes the rows that the pointer came from. The child is at index
  // 1: it was deleted first, and the newest deletion leads the list.
  const Task child = *ours(s->deletedRows())[1].task;
  start(s->restore(child));
  h.settle();
  // The two were deleted at different times, so bringing "p" back doesn't bring "c" with it. Two
  // restores are needed, the parent's before the child's.
  EXPECT_EQ(h.recorder->restoredTasks, (std::vector<QString>{"p", "c"}));
  EXPECT_EQ(h.host->text(), QStringLiteral("Задача возвращена"));
  EXPECT_TRUE(h.exists("p"));
  EXPECT_TRUE(h.exists("c"));
  EXPECT_TRUE(ours(s->deletedRows()).empty());
}

TEST(TaskArchive, ATaskBroughtBackByTheUndoMessageLeavesTheDeletedTab) {
  Archive h;
  h.add(task("u"));
  h.add(task("u1", std::nullopt, QStringLiteral("u")));
  // h.remove() goes straight to the repository and puts up no undo message, so the deletion is
  // made through the function that does.
  start(deleteTaskWithUndo(h.navigator->root(), h.recorder, QStringLiteral("u")));
  h.settle();
  ASSERT_TRUE(h.host->hasUndo());
  TaskArchiveScreen* s = h.open();
  s->tabs()->setCurrentIndex(1);
  h.settle();
  ASSERT_EQ(idsOf(ours(s->deletedRows())), QStringList{"u"});
  const Task shown = *ours(s->deletedRows())[0].task;

  // The message stays over the archive; its "Отменить" brings the task back.
  ASSERT_TRUE(h.host->hasUndo());
  h.click(h.host->undoButton());
  EXPECT_TRUE(h.exists("u"));
  EXPECT_TRUE(h.exists("u1"));
  EXPECT_TRUE(ours(s->deletedRows()).empty());

  // "Вернуть" on the row as it was shown only takes it away: nothing to restore.
  h.recorder->restoredTasks.clear();
  // The copy in shown is out of date by now, as after a click on a row that hasn't caught up. The
  // log was emptied just before, so what it holds afterwards can come only from this call.
  start(s->restore(shown));
  h.settle();
  EXPECT_TRUE(h.recorder->restoredTasks.empty());
  EXPECT_NE(h.host->text(), QStringLiteral("Запись не найдена или нет прав"));
  EXPECT_TRUE(ours(s->deletedRows()).empty());
}

TEST(TaskArchive, SearchFiltersBothTabs) {
  Archive h;
  Task done = task("d");
  done.notes = QStringLiteral("Купить кракозябру в детскую");
  done.isDone = true;
  h.add(done);
  h.add(task("d2"));
  Task gone = task("x");
  gone.notes = QStringLiteral("Старую КРАКОЗЯБРУ снять");
  h.add(gone);
  h.remove("x");
  TaskArchiveScreen* s = h.open();
  QAbstractItemModelTester doneTester(s->doneList()->model(),
                                      QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester deletedTester(s->deletedList()->model(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
  // The query has spaces around it and a capital, and is only part of the word. It must still find
  // the notes of "d" in lower case and those of "x" in capitals. "d2" and the demo's tasks must
  // drop out, which is why ours() isn't used here.
  s->searchField()->setText(QStringLiteral(" Кракозябр "));
  h.settle();
  EXPECT_EQ(idsOf(s->doneRows()), QStringList{"d"});
  EXPECT_EQ(idsOf(s->deletedRows()), QStringList{"x"});
  s->searchField()->setText(QStringLiteral("плитка"));
  h.settle();
  ASSERT_TRUE(s->doneEmpty());
  EXPECT_EQ(s->doneEmpty()->title(), QStringLiteral("Ничего не найдено"));
  ASSERT_TRUE(s->deletedEmpty());
  EXPECT_EQ(s->deletedEmpty()->title(), QStringLiteral("Ничего не найдено"));
  EXPECT_TRUE(s->deletedEmpty()->body().isEmpty());
}

TEST(TaskArchive, AFailedFirstLoadOffersRetryAndAFailedReloadKeepsTheList) {
  Archive h;
  h.add(task("x"));
  h.remove("x");
  h.recorder->failDeletedFetch = true;
  TaskArchiveScreen* s = h.open();
  ASSERT_TRUE(s->deletedEmpty());
  EXPECT_EQ(s->deletedEmpty()->title(), QStringLiteral("Не удалось загрузить удалённые задачи"));
  EXPECT_EQ(s->deletedEmpty()->body(), QStringLiteral("Нет связи с сервером"));
  QAbstractButton* retry = s->deletedEmpty()->action();
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), QStringLiteral("Повторить"));
  h.recorder->failDeletedFetch = false;
  // The retry button lies on the deleted tab, and h.click() insists on a visible button, so the
  // tab is switched first.
  s->tabs()->setCurrentIndex(1);
  h.click(retry);
  EXPECT_TRUE(idsOf(s->deletedRows()).contains("x"));
  EXPECT_FALSE(s->deletedEmpty());

  h.recorder->failDeletedFetch = true;
  // Once a list has been loaded, a failure must leave it in place; the error page is only for a
  // first load with nothing to show.
  start(s->load());
  h.settle();
  EXPECT_TRUE(idsOf(s->deletedRows()).contains("x"));
  EXPECT_FALSE(s->deletedEmpty());

  // Pulling past the top, two wheel notches, loads again.
  h.recorder->failDeletedFetch = false;
  h.add(task("y"));
  h.remove("y");
  QWidget* viewport = s->deletedList()->viewport();
  // An angle delta of 120 is one wheel notch, and a positive one scrolls up. The list is already
  // at its top, so the two events pull past it.
  for (int i = 0; i < 2; ++i) {
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
  }
  h.settle();
  EXPECT_TRUE(idsOf(s->deletedRows()).contains("y"));
}

TEST(TaskArchive, DoneTasksNewestFirstGoBackToWork) {
  Archive h;
  for (const char* id : {"old", "new"}) {
    Task t = task(id);
    t.isDone = true;
    h.add(t);
    // A minute between the two gives them different completion times, without which the order
    // "new", "old" would not be settled.
    h.advance(60 * 1000);
  }
  TaskArchiveScreen* s = h.open();
  const std::vector<ArchiveRow> rows = ours(s->doneRows());
  ASSERT_EQ(idsOf(rows), (QStringList{"new", "old"}));
  // "Сегодня" inside the sentence has no capital.
  EXPECT_TRUE(rows[0].status.startsWith(QStringLiteral("Выполнена сегодня, ")))
      << rows[0].status.toStdString();
  // The search has no end check: the assertion on the rows above has already shown that "new" is
  // in the list.
  int index = 0;
  while (s->doneRows()[std::size_t(index)].task->id != "new") ++index;
  clickPart(s->doneList(), index, ArchiveDelegate::Part::restore, s->doneRows());
  h.settle();
  EXPECT_FALSE(h.stored("new").isDone);
  EXPECT_EQ(h.host->text(), QStringLiteral("Задача снова в работе"));
  EXPECT_EQ(idsOf(ours(s->doneRows())), QStringList{"old"});
}

TEST(TaskArchive, ScopesAndRights) {
  Archive h;
  const auto doneTask = [&](const char* id, std::optional<QString> project, QString owner) {
    Task t = task(id, std::move(project));
    t.ownerId = std::move(owner);
    t.isDone = true;
    h.add(t);
  };
  doneTask("personal", std::nullopt, data::demoUserId);
  doneTask("mine", kHome, data::demoUserId);
  doneTask("hers", kHome, kVelina);
  doneTask("viewed", QStringLiteral("viewed"), QStringLiteral("someone"));
  struct Case {
    const char* name;
    std::optional<QString> project;
    bool personal;
    QStringList ids;
    QString title;
  };
  // "all" means the user's own tasks with or without a project, so "hers" and "viewed" are missing
  // from it. A project's archive holds the tasks of all its members, and a viewer sees it too.
  const Case cases[] = {
      {"personal", std::nullopt, true, {"personal"}, QStringLiteral("Архив задач")},
      {"all", std::nullopt, false, {"personal", "mine"}, QStringLiteral("Архив задач")},
      {"project", kHome, false, {"mine", "hers"}, QStringLiteral("Архив: Ремонт квартиры")},
      {"viewer", QStringLiteral("viewed"), false, {"viewed"}, QStringLiteral("Архив: Чужой")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskArchiveScreen* s = h.open(c.project, c.personal);
    ASSERT_TRUE(s);
    QStringList ids = idsOf(ours(s->doneRows()));
    ids.sort();
    QStringList expected = c.ids;
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(s->titleLabel()->text(), c.title);
    for (const ArchiveRow& row : ours(s->doneRows())) {
      const bool viewer = row.task->projectId == QStringLiteral("viewed");
      EXPECT_EQ(row.canEdit, !viewer);
      const auto l = ArchiveDelegate::layoutOf(row, QRect(0, 0, 600, 72), s->font());
      EXPECT_EQ(l.restore.isEmpty(), viewer);
    }
    // Back to the root page, so that the next case's open() starts from there and not on top of
    // this archive.
    h.navigator->pop();
    h.settle();
  }
}

TEST(TaskArchive, TheTasksScreenMenuOpensTheArchiveOfItsScope) {
  Archive h;
  auto* screen = new TasksScreen(*h.container);
  h.navigator->setRoot(screen);
  h.settle();
  ASSERT_TRUE(screen->archiveAction());
  EXPECT_EQ(screen->archiveAction()->text(), QStringLiteral("Архив задач"));
  screen->setScope(kHome);
  screen->archiveAction()->trigger();
  h.settle();
  TaskArchiveScreen* s = h.screen();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->projectId(), kHome);
  EXPECT_FALSE(s->personalOnly());
  h.navigator->pop();
  h.settle();
  // An empty string is the personal scope, while std::nullopt, used further down, is no scope at
  // all. The two must not be merged: only the first sets personalOnly().
  screen->setScope(QString());
  screen->archiveAction()->trigger();
  h.settle();
  ASSERT_TRUE(h.screen());
  EXPECT_EQ(h.screen()->projectId(), std::nullopt);
  EXPECT_TRUE(h.screen()->personalOnly());

  h.navigator->pop();
  h.settle();
  h.add(task("p", kHome));
  h.add(task("p1", kHome, QStringLiteral("p")));
  h.remove("p");
  screen->setScope(std::nullopt);
  screen->archiveAction()->trigger();
  h.settle();
  h.screen()->tabs()->setCurrentIndex(1);
  h.settle();
  // A project's task deleted with its subtask gives the layout check a row with a longer status
  // line to measure.
  testing_layout::expectSound(h.window.get(), QStringLiteral("the archive's deleted tab"));
}

TEST(TaskArchive, OpensFromTheTasksSectionOfTheApp) {
  shell::testing::UiHarness h(shell::testing::UiHarness::Options{.user = QStringLiteral("u1")});
  HomeShell* home = h.app->homeShell();
  ASSERT_TRUE(home);
  home->select(features::tasksSection);
  h.flush();
  auto* screen = qobject_cast<TasksScreen*>(home->sectionPage(features::tasksSection));
  ASSERT_TRUE(screen);
  screen->archiveAction()->trigger();
  h.flush();
  // The page is looked for on the app's navigator, not inside the tasks section: the archive opens
  // over the whole home shell.
  auto* page = qobject_cast<TaskArchiveScreen*>(h.app->navigator()->currentPage());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Архив задач"));
}

}  // namespace
}  // namespace features::tasks::task_archive_test
