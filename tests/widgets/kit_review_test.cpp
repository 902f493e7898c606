// The overlay's forms on the theme: the confirmation's action colour, and a
// message, an undo message and a confirmation as drawn in light and dark.

#include "../data/run_task.h"
#include "kit_harness.h"
#include "layout_check.h"
#include "widgets/modal_layer.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit_review_test {

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

QCoro::Task<void> nothing() { co_return; }

// Holds a Theme applied in the given mode. Animations go off before apply, so a widget grabbed
// right afterwards shows its final colours and not a step between two.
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
    // Each case gets its own harness and window, so the layer's top route can be no other than
    // this case's confirmation.
    KitHarness h;
    ConfirmOptions options{.destructive = destructive};
    auto answer =
        testing_support::start(confirm(h.window.get(), QStringLiteral("Удалить?"), options));
    h.flush();
    auto* action = ModalLayer::of(h.window.get())->top()->findChild<QPushButton*>("actionButton");
    // The sample sits 8 pixels from the left edge at half height, in the button's fill and clear
    // of its centred label. The fill has to match the theme's error or primary role exactly.
    const QImage image = action->grab().toImage();
    const QRgb expected =
        destructive ? on.theme.colorScheme().error : on.theme.colorScheme().primary;
    EXPECT_EQ(image.pixelColor(8, image.height() / 2).rgb(), roleColor(expected).rgb())
        << destructive;
    // Dismissing resolves the pending confirm, and the flush lets its coroutine run to the end.
    // Without both, done would still be false and the task would outlive its window.
    ModalLayer::of(h.window.get())->dismissAll();
    h.flush();
    EXPECT_TRUE(answer->done);
  }
}

TEST(OverlayOnScreen, MessageUndoAndConfirmAreSoundInLightAndDark) {
  for (state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    ThemeOn on(mode);
    const QString suffix =
        mode == state::ThemeMode::dark ? QStringLiteral(", dark") : QStringLiteral(", light");
    KitHarness h(QSize(720, 480));
    // The page is a child of the harness window, and showMessage, confirm and ModalLayer::of all
    // take the page itself. The checks look at the whole window, so whatever is drawn over the
    // page is measured too.
    auto* page = new QWidget(h.window.get());
    setStyleProperty(page, "surface", QStringLiteral("page"));
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Задачи на сегодня")));
    column->addStretch(1);
    page->resize(h.window->size());
    page->show();
    showMessage(page, QStringLiteral("Нет доступа"));
    testing_layout::expectSound(h.window.get(), QStringLiteral("message") + suffix);
    h.host->showUndo(QStringLiteral("Задача выполнена. Следующий срок: 11 марта, 09:00"),
                     [] { return nothing(); });
    testing_layout::expectSound(h.window.get(), QStringLiteral("undo message") + suffix);
    // The undo message is taken down first, so the confirmation is checked without it on screen.
    h.host->hideMessage();
    ConfirmOptions options{.message = QStringLiteral("Задача «Купить хлеб» уйдёт в архив.")};
    auto answer = testing_support::start(confirm(page, QStringLiteral("Удалить задачу?"), options));
    h.flush();
    testing_layout::expectSound(h.window.get(), QStringLiteral("confirmation") + suffix);
    ModalLayer::of(page)->dismissAll();
    h.flush();
    EXPECT_TRUE(answer->done);
  }
}

}  // namespace kit_review_test
