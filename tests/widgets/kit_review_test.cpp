// Writes pictures of the overlay's forms into the build folder
// (review/*.png beside the test program) for people to look at.

#include "../data/run_task.h"
#include "kit_harness.h"
#include "widgets/modal_layer.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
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

}  // namespace

TEST(ReviewGrabs, MessageUndoAndConfirm) {
  KitHarness h(QSize(720, 480));
  auto* page = new QWidget(h.window.get());
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(QStringLiteral("Задачи на сегодня")));
  column->addStretch(1);
  page->resize(h.window->size());
  page->show();
  showMessage(page, QStringLiteral("Нет доступа"));
  save(h.window.get(), QStringLiteral("message"));
  h.host->showUndo(QStringLiteral("Задача выполнена. Следующий срок: 11 марта, 09:00"),
                   [] { return nothing(); });
  save(h.window.get(), QStringLiteral("undo_message"));
  h.host->hideMessage();
  ConfirmOptions options{.message = QStringLiteral("Задача «Купить хлеб» уйдёт в архив.")};
  auto answer = testing_support::start(confirm(page, QStringLiteral("Удалить задачу?"), options));
  h.flush();
  save(h.window.get(), QStringLiteral("confirm"));
  ModalLayer::of(page)->dismissAll();
  h.flush();
  EXPECT_TRUE(answer->done);
}
