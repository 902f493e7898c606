// The overlay's forms on the theme: the confirmation's action colour, and
// pictures of a message, an undo message and a confirmation in light and
// dark, written into the build folder (review/*.png beside the test
// program) for people to look at.

#include "../data/run_task.h"
#include "kit_harness.h"
#include "widgets/modal_layer.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

QCoro::Task<void> nothing() { co_return; }

void save(QWidget* window, const QString& name) {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/review");
  QDir().mkpath(dir);
  const QImage image = window->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

struct ThemeOn {
  explicit ThemeOn(state::ThemeMode mode) {
    theme.setAnimationsEnabled(false);
    Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
  }
  Theme theme;
};

}  // namespace

TEST(ConfirmLookTest, TheActionTakesTheErrorColourOnlyWhenDestructive) {
  ThemeOn on(state::ThemeMode::light);
  for (bool destructive : {true, false}) {
    KitHarness h;
    ConfirmOptions options{.destructive = destructive};
    auto answer =
        testing_support::start(confirm(h.window.get(), QStringLiteral("Удалить?"), options));
    h.flush();
    auto* action = ModalLayer::of(h.window.get())->top()->findChild<QPushButton*>("actionButton");
    const QImage image = action->grab().toImage();
    const QRgb expected =
        destructive ? on.theme.colorScheme().error : on.theme.colorScheme().primary;
    EXPECT_EQ(image.pixelColor(8, image.height() / 2).rgb(), roleColor(expected).rgb())
        << destructive;
    ModalLayer::of(h.window.get())->dismissAll();
    h.flush();
    EXPECT_TRUE(answer->done);
  }
}

TEST(ReviewGrabs, MessageUndoAndConfirmInLightAndDark) {
  for (state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    ThemeOn on(mode);
    const QString suffix =
        mode == state::ThemeMode::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    KitHarness h(QSize(720, 480));
    auto* page = new QWidget(h.window.get());
    setStyleProperty(page, "surface", QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Задачи на сегодня")));
    column->addStretch(1);
    page->resize(h.window->size());
    page->show();
    showMessage(page, QStringLiteral("Нет доступа"));
    save(h.window.get(), QStringLiteral("message") + suffix);
    h.host->showUndo(QStringLiteral("Задача выполнена. Следующий срок: 11 марта, 09:00"),
                     [] { return nothing(); });
    save(h.window.get(), QStringLiteral("undo_message") + suffix);
    h.host->hideMessage();
    ConfirmOptions options{.message = QStringLiteral("Задача «Купить хлеб» уйдёт в архив.")};
    auto answer = testing_support::start(confirm(page, QStringLiteral("Удалить задачу?"), options));
    h.flush();
    save(h.window.get(), QStringLiteral("confirm") + suffix);
    ModalLayer::of(page)->dismissAll();
    h.flush();
    EXPECT_TRUE(answer->done);
  }
}
