// The window's floating message through the real root view, over the demo's
// data: it takes a new theme and a new language while it shows, a screen
// reader gets it as an alert, and it never covers the bottom bar or the
// chat's composer.
#include "demo_session.h"
#include "features/projects/project_screen.h"
#include "features/tasks/task_undo.h"
#include "widgets/message_host.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabBar>

#include <algorithm>
#include <vector>

namespace shell::floating_message_test {

using shell::testing::Session;
using shell::testing::with;
using state::Appearance;

QCoro::Task<void> nothing() { co_return; }

QRect rectIn(const QWidget* w, const QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

QCoro::Task<void> completeWithUndo(QWidget* context,
                                   std::shared_ptr<data::AppRepository> repository,
                                   models::Task before) {
  models::Task after = before.copyWith({.isDone = true});
  auto saving = features::tasks::saveTaskWithUndo(context, std::move(repository), std::move(before),
                                                  std::move(after));
  co_await std::move(saving);
}

// Ticks the demo's first open task with the undo message, as a row does.
void tickFirstTask(Session& run) {
  const auto tasks = run.h->container->read(state::tasksProvider).valueOrEmpty();
  QSet<QString> parents;
  for (const auto& t : tasks) {
    if (t->parentId) parents.insert(*t->parentId);
  }
  const auto open = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) {
    return !t->isDone && !t->rrule && !t->requiresConfirmation && !parents.contains(t->id);
  });
  ASSERT_NE(open, tasks.end());
  auto ticking =
      completeWithUndo(&run.shell(), run.h->container->read(state::repositoryProvider), **open);
  platform::spawn(std::move(ticking), QStringLiteral("test.tick"));
  run.h->flush();
}

TEST(FloatingMessage, TakesANewThemeWhileItShows) {
  const Appearance light = with([](Appearance& a) { a.themeMode = state::ThemeMode::light; });
  const Appearance dark = with([](Appearance& a) { a.themeMode = state::ThemeMode::dark; });
  for (const auto& [before, after] : {std::pair(light, dark), std::pair(dark, light)}) {
    Session run(before);
    widgets::MessageHost* host = run.h->app->messageHost();
    host->showUndo(QStringLiteral("Задача выполнена"), nothing);
    run.h->flush();
    run.change(after);
    ASSERT_TRUE(host->isShowing());
    const core::ColorScheme& scheme = widgets::Theme::scheme(host);
    ASSERT_EQ(scheme.brightness, after.themeMode == state::ThemeMode::dark
                                     ? core::Brightness::dark
                                     : core::Brightness::light);
    auto* text = host->findChild<QLabel*>(QStringLiteral("messageText"));
    EXPECT_EQ(text->palette().color(QPalette::WindowText),
              widgets::roleColor(scheme.onInverseSurface));
    EXPECT_EQ(host->palette().color(QPalette::ToolTipBase),
              widgets::roleColor(scheme.inverseSurface));
    // As the same message shown in the new theme looks.
    const QImage changed = host->grab().toImage();
    host->showUndo(QStringLiteral("Задача выполнена"), nothing);
    run.h->flush();
    EXPECT_EQ(changed, host->grab().toImage());
  }
}

// Counts the times a widget is shown: a screen reader hears of each.
struct ShowCounter : QObject {
  int shown = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shown;
    return false;
  }
};

TEST(FloatingMessage, IsAnAlertAnnouncedAsItShows) {
  Session run(Appearance{});
  widgets::MessageHost* host = run.h->app->messageHost();
  ShowCounter counter;
  host->installEventFilter(&counter);
  host->showMessage(QStringLiteral("Первое"));
  EXPECT_EQ(counter.shown, 1);
  // One that replaces it shows anew, so it is spoken too.
  host->showUndo(QStringLiteral("Задача выполнена"), nothing);
  EXPECT_EQ(counter.shown, 2);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(host);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Задача выполнена"));
  host->removeEventFilter(&counter);
}

TEST(FloatingMessage, FollowsAChangeOfLanguage) {
  Session run(Appearance{});
  widgets::MessageHost* host = run.h->app->messageHost();
  tickFirstTask(run);
  ASSERT_TRUE(host->hasUndo()) << host->text().toStdString();
  EXPECT_EQ(host->text(), QStringLiteral("Задача выполнена"));
  run.h->setSetting(QStringLiteral("app.language"), "en");
  run.h->flush();
  ASSERT_EQ(run.h->app->language(), l10n::AppLanguage::en);
  // The offer stays, in the new language.
  EXPECT_TRUE(host->hasUndo());
  EXPECT_EQ(host->text(), QStringLiteral("Task completed"));
  EXPECT_EQ(host->undoButton()->text(), QStringLiteral("Undo"));
  EXPECT_EQ(host->closeButton()->accessibleName(), QStringLiteral("Close"));
  // A text given as it is cannot be translated here: it goes.
  host->showMessage(QStringLiteral("Task saved"));
  run.h->setSetting(QStringLiteral("app.language"), "ru");
  run.h->flush();
  ASSERT_EQ(run.h->app->language(), l10n::AppLanguage::ru);
  EXPECT_FALSE(host->isShowing());
}

TEST(FloatingMessage, SitsAboveTheBottomBarAndTheChatComposer) {
  Session run(Appearance{}, QSize(400, 800));
  widgets::MessageHost* host = run.h->app->messageHost();
  QWidget* window = run.h->app.get();
  auto* bar = window->findChild<QWidget*>(QStringLiteral("navigationBar"));
  ASSERT_TRUE(bar && bar->isVisibleTo(window));
  host->showMessage(QStringLiteral("Сохранено"));
  run.h->flush();
  const QRect aboveBar = rectIn(host, window);
  EXPECT_LE(aboveBar.bottom(), rectIn(bar, window).top());
  EXPECT_GT(aboveBar.top(), window->height() / 2);

  // The chat opens over the bar; the message, already showing, moves above
  // its composer.
  run.openFirstProject();
  QTabBar* tabs = nullptr;
  for (QTabBar* t : run.visible<QTabBar>()) {
    if (t->objectName() == QLatin1String("projectTabs")) tabs = t;
  }
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(features::projects::ProjectScreen::chatTab);
  run.h->flush();
  QWidget* composer = nullptr;
  for (QPlainTextEdit* edit : run.visible<QPlainTextEdit>()) {
    if (edit->objectName() == QLatin1String("chatComposer")) composer = edit;
  }
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(host->isShowing());
  const QRect input = rectIn(composer->parentWidget(), window);
  EXPECT_LE(rectIn(host, window).bottom(), input.top());
  // It goes back down when the composer goes, above the bar (and above the
  // floating buttons of the section under it, where they lie below it).
  widgets::Navigator::of(&run.shell())->clear();
  run.h->flush();
  const QRect back = rectIn(host, window);
  EXPECT_GT(back.top(), window->height() / 2);
  EXPECT_LE(back.bottom(), rectIn(bar, window).top());
}

// At the largest scales the text grows with them; on a narrow window the
// action moves under a text it would crowd, and on a wide one it stays beside.
TEST(FloatingMessage, ItsTextGrowsWithTheScalesAndNeverRunsUnderItsAction) {
  const Appearance largest = with([](Appearance& a) {
    a.textScale = Appearance::kMaxTextScale;
    a.uiScale = Appearance::kMaxUiScale;
  });
  struct Case {
    int width;
    QString text;
    bool under;
  };
  const Case cases[] = {
      {420, QStringLiteral("Задача «Позвонить в банк насчёт карты» перемещена в корзину"), true},
      {1600, QStringLiteral("Задача перемещена в корзину"), false},
  };
  for (const auto& [width, text, under] : cases) {
    SCOPED_TRACE(width);
    Session run(largest, QSize(width, 900));
    widgets::MessageHost* host = run.h->app->messageHost();
    host->showUndo(text, [] { return nothing(); });
    run.h->flush();
    auto* label = host->findChild<QLabel*>(QStringLiteral("messageText"));
    ASSERT_NE(label, nullptr);
    // The text at the size of the action's words, both grown with the scales.
    EXPECT_GE(QFontInfo(label->font()).pixelSize(),
              QFontInfo(host->undoButton()->font()).pixelSize());
    const QRect textRect = label->geometry();
    // The whole text is in its rectangle.
    EXPECT_GE(textRect.height(), label->heightForWidth(textRect.width()));
    EXPECT_LE(host->geometry().right(), run.h->app->width());
    for (QWidget* control :
         {static_cast<QWidget*>(host->undoButton()), static_cast<QWidget*>(host->closeButton())}) {
      ASSERT_TRUE(control->isVisible());
      EXPECT_FALSE(textRect.intersects(control->geometry())) << control->objectName().toStdString();
      EXPECT_TRUE(host->rect().contains(control->geometry()));
      EXPECT_GE(control->width(), control->sizeHint().width());
    }
    const QRect action = host->undoButton()->geometry();
    if (under) {
      EXPECT_GE(action.top(), textRect.bottom()) << "the action sits under the text";
    } else {
      EXPECT_NEAR(action.center().y(), textRect.center().y(), 2) << "the action sits beside";
    }
  }
}

}  // namespace shell::floating_message_test
