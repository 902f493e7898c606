// The rich note, with a picture, rendered and in the editor, light and dark,
// as drawn: every block fits and reads.

#include "../../widgets/kit_harness.h"
#include "features/notes/markdown_editing_controller.h"
#include "features/notes/markdown_view.h"
#include "layout_check.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>

using widgets::testing::KitHarness;

namespace {

// Returns the shared Markdown sample with a generated picture appended as a data: address. A
// sample that cannot be opened records a failure and leaves only the picture.
QString richNote() {
  QFile file(QStringLiteral(DAYBERN_MARKDOWN_DATA "/rich_note.md"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(file.readAll());
  // No test reaches outside the machine: the outside picture points at a closed local port.
  text.replace(QStringLiteral("https://img.example/p.png?a=1&b=2"),
               QStringLiteral("http://127.0.0.1:9/p.png"));
  QImage image(220, 120, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(0x3f, 0x8f, 0x5f));
  painter.fillRect(QRect(20, 20, 80, 80), QColor(0xf0, 0xd0, 0x40));
  // Painting has to end before the image is saved, while the painter no longer holds it as its
  // device.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return text + QStringLiteral("\n![участок](data:image/png;base64,") +
         QString::fromLatin1(bytes.toBase64()) + QStringLiteral(")\n");
}

// Decoding and layout finish over several event turns with no single signal to wait for, so this
// runs a fixed 20 rounds. Each handles the pending Qt events and then flushes the harness.
void settle(KitHarness& h) {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    h.flush();
  }
}

TEST(NoteOnScreen, ARichNoteRenderedAndInTheEditorIsSoundInLightAndDark) {
  const QString text = richNote();
  for (state::ThemeMode mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    // Applied before the widgets are made, so they are built in the mode under test. The theme is
    // declared ahead of the harness and therefore outlives its window.
    theme.apply(settings);
    const QString suffix =
        mode == state::ThemeMode::dark ? QStringLiteral(", dark") : QStringLiteral(", light");
    KitHarness h(QSize(760, 1500));
    auto* page = new QWidget(h.window.get());
    widgets::setStyleProperty(page, "surface", QStringLiteral("page"));
    page->setAutoFillBackground(true);
    page->resize(h.window->size());
    page->show();

    auto* view = new features::notes::MarkdownView(
        *h.container, text, [](int) {}, [](const core::MdTableBlock&) {}, page);
    view->setGeometry(16, 16, 728, 1468);
    view->show();
    settle(h);
    testing_layout::expectSound(page, QStringLiteral("rendered") + suffix);
    // The editor takes the same rectangle on the same page, so the rendered view has to be gone
    // before the second check looks at the page.
    delete view;

    auto* field = new QPlainTextEdit(page);
    field->setGeometry(16, 16, 728, 1468);
    // The text is in place before the controller is attached, so the controller has to style a
    // document that already exists.
    field->setPlainText(text);
    field->show();
    // Declared after the harness, so it is destroyed first, while the field it works on still
    // exists in the window.
    features::notes::MarkdownEditingController controller(*h.container, field);
    settle(h);
    testing_layout::expectSound(page, QStringLiteral("in the editor") + suffix);
  }
}

}  // namespace
