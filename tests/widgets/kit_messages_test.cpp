// runAction and the window's floating message, plain and undo.

#include "../data/run_task.h"
#include "data/app_exception.h"
#include "kit_harness.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "state/table_providers.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

namespace kit_messages_test {

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

enum class Outcome { completes, throwsApp, throwsPrefixed, throwsOther, throwsEmpty };

QCoro::Task<void> act(Outcome outcome) {
  // QCoro tasks start running as soon as they are called. Waiting a turn first makes the result
  // arrive after the caller has suspended, rather than inside the call itself.
  co_await platform::laterTurn();
  switch (outcome) {
    case Outcome::completes:
      co_return;
    case Outcome::throwsApp:
      throw data::AppException(QStringLiteral("Нет доступа"), 403);
    case Outcome::throwsPrefixed:
      throw std::runtime_error("Exception: Exception: диск полон");
    case Outcome::throwsOther:
      // An int is not a std::exception, so it has no message to read, and a handler for
      // std::exception alone would let it through.
      throw 42;
    case Outcome::throwsEmpty:
      throw std::runtime_error("");
  }
}

// The timer factory is taken by value, so the coroutine's frame keeps it alive across the sleep.
// As it is the harness's own factory, h.advance() decides when the sleep ends.
QCoro::Task<void> failAfter(std::shared_ptr<platform::TimerFactory> timers, qint64 ms, bool fail) {
  co_await platform::sleepFor(*timers, ms);
  if (fail) throw data::AppException(QStringLiteral("Нет доступа"));
}

}  // namespace

TEST(RunActionTest, ReportsTheOutcomeInOneMessage) {
  struct Case {
    Outcome outcome;
    std::optional<QString> success;
    bool result;
    QString shown;  // empty: no message
  };
  // The first two cases differ only in the success text: a failure shows its own message whether
  // or not one was given. An exception without usable text falls back to the general one.
  const Case cases[] = {
      {Outcome::throwsApp, std::nullopt, false, QStringLiteral("Нет доступа")},
      {Outcome::throwsApp, QStringLiteral("Готово"), false, QStringLiteral("Нет доступа")},
      {Outcome::completes, QStringLiteral("Готово"), true, QStringLiteral("Готово")},
      {Outcome::completes, std::nullopt, true, QString()},
      // Only the first "Exception: " goes.
      {Outcome::throwsPrefixed, std::nullopt, false, QStringLiteral("Exception: диск полон")},
      {Outcome::throwsOther, std::nullopt, false, QStringLiteral("Что-то пошло не так")},
      {Outcome::throwsEmpty, std::nullopt, false, QStringLiteral("Что-то пошло не так")},
  };
  for (const Case& c : cases) {
    KitHarness h;
    auto* screen = new QWidget(h.window.get());
    // The lambda is a plain function that returns act's task. The outcome is copied into act's own
    // frame, so the running action does not depend on the lambda staying alive.
    auto outcome = testing_support::start(runAction(
        screen, [o = c.outcome] { return act(o); }, c.success));
    h.flush();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, c.result) << c.shown.toStdString();
    // runAction turns a throw into the value false; the exception itself must not reach the
    // caller.
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(h.host->text(), c.shown);
    // Without a message there is no undo state or time limit to check.
    if (c.shown.isEmpty()) continue;
    EXPECT_FALSE(h.host->hasUndo());
    EXPECT_TRUE(h.host->undoButton()->isHidden());
    // Four seconds on the window's timers.
    h.advance(MessageHost::kShowMs - 1);
    EXPECT_TRUE(h.host->isShowing());
    // Still showing at kShowMs - 1 and gone one millisecond later, which pins the limit exactly.
    h.advance(1);
    EXPECT_FALSE(h.host->isShowing());
  }
}

TEST(RunActionTest, AContextGoneDuringTheActionShowsNothing) {
  for (bool fail : {true, false}) {
    KitHarness h;
    auto* screen = new QWidget(h.window.get());
    // The factory is read before the action starts, so the action needs nothing from screen, which
    // is deleted while it sleeps.
    auto timers = h.container->read(state::timerFactoryProvider);
    auto outcome = testing_support::start(runAction(
        screen, [timers, fail] { return failAfter(timers, 1000, fail); },
        QStringLiteral("Готово")));
    h.advance(500);
    // At 500 ms the action is halfway through its 1000 ms sleep. The next 500 end it with its
    // context already gone.
    delete screen;
    h.advance(500);
    ASSERT_TRUE(outcome->done);
    // The result still reaches the caller, true or false as the action ended; only the message is
    // dropped, the success text as well as the failure's.
    EXPECT_EQ(outcome->value, !fail);
    EXPECT_FALSE(h.host->isShowing()) << h.host->text().toStdString();
  }
}

TEST(MessageHostTest, ANewMessageReplacesTheShowingOneAtOnce) {
  KitHarness h;
  auto* screen = new QWidget(h.window.get());
  EXPECT_EQ(MessageHost::of(screen), h.host);
  showMessage(screen, QStringLiteral("Первое"));
  h.advance(3000);
  showMessage(screen, QStringLiteral("Второе"));
  EXPECT_EQ(h.host->text(), QStringLiteral("Второе"));
  // The new message has its own four seconds.
  h.advance(3000);
  // The second message came at 3000 ms, so this is 6000 ms on the clock. The first one's limit
  // would have run out at 4000, so it must not take the second away.
  EXPECT_EQ(h.host->text(), QStringLiteral("Второе"));
  h.host->showUndo(QStringLiteral("Задача удалена"), [] { return act(Outcome::completes); });
  EXPECT_TRUE(h.host->hasUndo());
  showMessage(screen, QStringLiteral("Третье"));
  EXPECT_FALSE(h.host->hasUndo());
  EXPECT_TRUE(h.host->undoButton()->isHidden());
  // The plain message has a time limit again although it replaced an undo form, which has none.
  h.advance(MessageHost::kShowMs);
  EXPECT_FALSE(h.host->isShowing());
  // Outside any window with a host nothing shows, and nothing fails.
  QWidget alone;
  EXPECT_EQ(MessageHost::of(&alone), nullptr);
  showMessage(&alone, QStringLiteral("никуда"));
}

namespace {

struct UndoProbe {
  int runs = 0;
  bool fail = false;
};

// The arguments are taken by value because the coroutine suspends in saveTask and needs them
// afterwards. The count goes up before that, so it counts starts. The throw comes after the save,
// so the task is restored even in the failing run.
QCoro::Task<void> undoWith(std::shared_ptr<UndoProbe> probe,
                           std::shared_ptr<data::AppRepository> repository, models::Task before) {
  ++probe->runs;
  co_await repository->saveTask(before);
  if (probe->fail) throw std::runtime_error("Exception: нет связи");
}

}  // namespace

TEST(MessageHostTest, TheUndoFormStaysRunsOnceAndReportsItsFailure) {
  for (bool fail : {false, true}) {
    KitHarness h;
    auto repository = h.container->read(state::repositoryProvider);
    // The subscription is held to the end of the run so that the tasks provider has a listener;
    // the callback itself does nothing.
    auto watching = h.container->listen(state::tasksProvider, [](const auto&) {});
    models::Task before;
    before.id = QStringLiteral("22222222-2222-4222-8222-222222222222");
    before.title = QStringLiteral("Позвонить");
    models::Task after = before;
    after.isDone = true;
    // The finished task is stored first, so that finding isDone false later proves that the undo
    // wrote the earlier state back.
    testing_support::start(repository->saveTask(after));
    h.flush();
    auto probe = std::make_shared<UndoProbe>();
    probe->fail = fail;
    h.host->showUndo(QStringLiteral("Задача выполнена"),
                     [probe, repository, before] { return undoWith(probe, repository, before); });
    // A minute is far beyond the limit of a plain message, so the undo form must not close by
    // itself.
    h.advance(60 * 1000);
    ASSERT_TRUE(h.host->hasUndo());
    EXPECT_EQ(h.host->undoButton()->text(), QStringLiteral("Отменить"));
    EXPECT_FALSE(h.host->closeButton()->isHidden());
    QPushButton* undo = h.host->undoButton();
    QTest::mouseClick(undo, Qt::LeftButton);
    // The second click comes before anything is flushed, while the first run may still be under
    // way, and must not start another.
    QTest::mouseClick(undo, Qt::LeftButton);
    h.flush();
    EXPECT_EQ(probe->runs, 1);
    const auto& tasks = h.container->read(state::tasksProvider).valueOrEmpty();
    const auto found =
        std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t->id == before.id; });
    ASSERT_NE(found, tasks.end());
    EXPECT_FALSE((*found)->isDone);
    // runAction cuts the first "Exception: " from a message; the undo path does not. A successful
    // undo leaves nothing showing.
    if (fail) {
      // The failure's text as it is, as a plain message.
      EXPECT_EQ(h.host->text(), QStringLiteral("Exception: нет связи"));
      EXPECT_FALSE(h.host->hasUndo());
    } else {
      EXPECT_FALSE(h.host->isShowing());
    }
  }
}

TEST(MessageHostTest, TheCloseControlDropsTheUndoUnrun) {
  KitHarness h;
  auto probe = std::make_shared<UndoProbe>();
  h.host->showUndo(QStringLiteral("Задача удалена. Её можно вернуть из архива"), [probe] {
    ++probe->runs;
    return act(Outcome::completes);
  });
  QTest::mouseClick(h.host->closeButton(), Qt::LeftButton);
  h.flush();
  EXPECT_FALSE(h.host->isShowing());
  EXPECT_EQ(probe->runs, 0);
}

// The label is chosen when the form is shown. The language is set for the whole application, so
// ending on ru also matters to the other tests here, which expect texts such as "Отменить".
TEST(MessageHostTest, TheUndoActionSpeaksTheLanguageOfTheMoment) {
  KitHarness h;
  l10n::setAppLanguage(l10n::AppLanguage::en);
  h.host->showUndo(QStringLiteral("Задача удалена"), [] { return act(Outcome::completes); });
  EXPECT_EQ(h.host->undoButton()->text(), QStringLiteral("Undo"));
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  h.host->showUndo(QStringLiteral("Задача удалена"), [] { return act(Outcome::completes); });
  EXPECT_EQ(h.host->undoButton()->text(), QStringLiteral("Отменить"));
}

}  // namespace kit_messages_test
