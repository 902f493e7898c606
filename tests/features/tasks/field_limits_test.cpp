// The single-line fields' limits in a signed-in window: a paste past the
// limit is cut there and told, a longer text from elsewhere is kept whole.
#include "features/tasks/task_editor.h"
#include "platform/async.h"
#include "ui_harness.h"
#include "widgets/message_host.h"
#include "widgets/text_limits.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace features::field_limits_test {
namespace {

using shell::testing::UiHarness;

constexpr int kTitle = widgets::text_limits::title;
const QString kCutMessage = QStringLiteral("Текст обрезан: в поле помещается не больше 500 знаков");

struct Window {
  Window() {
    h.repo().tasks.add({});
    h.repo().projects.add({});
    h.flush();
  }
  // The title field of a task sheet opened on task, for editing.
  QLineEdit* openTitle(models::Task task) {
    platform::spawn(tasks::openTaskEditor(h.app.get(), *h.container, std::move(task), true),
                    QStringLiteral("test"));
    h.advance(100);
    for (auto* field : h.app->findChildren<QLineEdit*>(QStringLiteral("titleField")))
      if (field->isVisible()) return field;
    return nullptr;
  }
  QString message() {
    h.flush();
    return h.app->messageHost()->isShowing() ? h.app->messageHost()->text() : QString();
  }

  UiHarness h{UiHarness::Options{.user = QStringLiteral("u1")}};
};

TEST(FieldLimits, APastePastTheLimitIsCutThereAndTold) {
  Window w;
  QLineEdit* title = w.openTitle(tasks::newTask(*w.h.container));
  ASSERT_TRUE(title);
  // Far past the toolkit's own 32,767 characters: the field's limit holds.
  title->insert(QString(40'000, u'x'));
  EXPECT_EQ(title->text().size(), kTitle);
  EXPECT_EQ(w.message(), kCutMessage);

  // Put in the middle: what was there before stays, the paste's end goes.
  title->setText(QStringLiteral("начало|конец"));
  title->setCursorPosition(7);
  title->insert(QString(600, u'y'));
  EXPECT_EQ(title->text().size(), kTitle);
  EXPECT_TRUE(title->text().startsWith(QStringLiteral("начало|y")));
  EXPECT_TRUE(title->text().endsWith(QStringLiteral("yконец")));
  EXPECT_EQ(title->cursorPosition(), kTitle - 5);

  // A cut never leaves half a character behind.
  title->setText(QString(kTitle - 1, u'z'));
  title->end(false);
  title->insert(QStringLiteral("😀"));
  EXPECT_EQ(title->text(), QString(kTitle - 1, u'z'));

  // Within the limit nothing is cut or said.
  title->setText(QString());
  w.h.advance(5000);
  title->insert(QString(kTitle, u'w'));
  EXPECT_EQ(title->text().size(), kTitle);
  EXPECT_EQ(w.message(), QString());
}

TEST(FieldLimits, ALongerTitleFromElsewhereIsKeptWholeAndStaysEditable) {
  Window w;
  models::Task task = tasks::newTask(*w.h.container);
  task.title = QString(kTitle + 200, u'a');
  QLineEdit* title = w.openTitle(task);
  ASSERT_TRUE(title);
  // It opens as its start, and the whole goes into the field when asked for.
  EXPECT_EQ(title->text(), QString(kTitle, u'a') + QStringLiteral("…"));
  EXPECT_TRUE(title->isReadOnly());
  auto* whole = title->parentWidget()->findChild<QToolButton*>(QStringLiteral("fullTitleButton"));
  ASSERT_TRUE(whole);
  whole->click();
  EXPECT_EQ(title->text(), task.title);
  EXPECT_FALSE(title->isReadOnly());
  title->end(false);
  QTest::keyClick(title, Qt::Key_B);
  EXPECT_EQ(title->text(), task.title);
  QTest::keyClick(title, Qt::Key_Backspace);
  EXPECT_EQ(title->text().size(), kTitle + 199);
  QTest::keyClick(title, Qt::Key_B);
  EXPECT_EQ(title->text(), QString(kTitle + 199, u'a') + u'b');
  QTest::keyClick(title, Qt::Key_C);
  EXPECT_EQ(title->text(), QString(kTitle + 199, u'a') + u'b');
}

}  // namespace
}  // namespace features::field_limits_test
