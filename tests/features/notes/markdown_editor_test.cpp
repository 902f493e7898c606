// The highlighting editor on a QPlainTextEdit: formats come from the cached
// runs, edits re-format only what changed, caret moves and pre-edit text
// format nothing, markup looks, and the picture placeholder on its ")".

#include "../../widgets/kit_harness.h"
#include "features/notes/markdown_editing_controller.h"
#include "features/notes/note_image.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using features::notes::MarkdownEditingController;
using widgets::testing::KitHarness;

namespace markdown_editor_test {

namespace {

// Encodes a 120 by 60 picture in memory as a data address, so the note carries its own picture and
// needs neither a file nor the network. The preview test expects this very size.
QString pngDataAddress() {
  QImage image(120, 60, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

class MarkdownEditorTest : public testing::Test {
 protected:
  // The window is the field's Qt parent and deletes it, so the fixture keeps a plain pointer. The
  // fixed 700 by 500 size bounds how many blocks are in view, which the limits on formatted blocks
  // rely on.
  MarkdownEditorTest() {
    field = new QPlainTextEdit(h.window.get());
    field->resize(700, 500);
    field->show();
  }
  // The text goes in before the controller is made, so the first formatting covers a whole
  // document, not an edit. On a second call in one test the new controller is built on the same
  // field before the old one is destroyed, as the assignment comes last.
  void start(const QString& text) {
    field->setPlainText(text);
    controller = std::make_unique<MarkdownEditingController>(*h.container, field);
    settle();
  }
  // Events run on both sides of the flush: the first round delivers what the test has just caused,
  // the second what the flush itself posted.
  void settle() {
    QApplication::processEvents();
    h.flush();
    QApplication::processEvents();
  }
  // Reads the ranges laid over the block's layout, which are apart from the text and its own
  // character formats. The block must exist: an invalid QTextBlock has no layout to ask.
  QList<QTextLayout::FormatRange> formatsOf(int blockNumber) const {
    return field->document()->findBlockByNumber(blockNumber).layout()->formats();
  }

  // Members are destroyed from the last up, so the controller goes first, while the field it was
  // given still lives, and the harness with its window goes last.
  KitHarness h;
  QPlainTextEdit* field = nullptr;
  std::unique_ptr<MarkdownEditingController> controller;
};

TEST_F(MarkdownEditorTest, AnEmptyBodyHasNoFormats) {
  start(QString());
  EXPECT_TRUE(controller->runs().isEmpty());
  EXPECT_TRUE(formatsOf(0).isEmpty());
  // Words without a mark must give the same as no text at all: no default range is stored for
  // them.
  start(QStringLiteral("plain words only"));
  EXPECT_TRUE(formatsOf(0).isEmpty());
}

TEST_F(MarkdownEditorTest, CaretSelectionAndPreeditFormatNothing) {
  start(QStringLiteral("# Заголовок\n\nТекст с **жирным** и `кодом`.\n- пункт"));
  controller->resetCounters();
  QTextCursor cursor = field->textCursor();
  // Positions 5 and 20 fall in the heading and in the paragraph, so the selection crosses blocks
  // with formats of their own.
  cursor.setPosition(5);
  field->setTextCursor(cursor);
  cursor.setPosition(20, QTextCursor::KeepAnchor);
  field->setTextCursor(cursor);
  field->selectAll();
  // Right drops the full selection and leaves the caret at the end of the text, in block 3, the
  // list item. The keys after it stay on that line, so the composing below happens there.
  QTest::keyClick(field, Qt::Key_Right);
  QTest::keyClick(field, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(field, Qt::Key_End);
  // An input method's text being composed stays out of the document.
  const auto before = formatsOf(3);
  // Without a format to start with, the comparison of sizes below would pass on an unformatted
  // line.
  ASSERT_FALSE(before.isEmpty());
  QInputMethodEvent composing(QStringLiteral("пре"), {});
  QApplication::sendEvent(field, &composing);
  settle();
  EXPECT_EQ(formatsOf(3).size(), before.size()) << "the line keeps its look while composing";
  EXPECT_EQ(controller->highlightCount(), 0);
  EXPECT_EQ(controller->formattedBlocks(), 0);
  // The body is 50 characters: 11 of heading, 2 line breaks, 29 of paragraph, 1 break and 7 of
  // list item. The three composed letters would make it 53.
  EXPECT_EQ(field->toPlainText().size(), 50);
  // An empty pre-edit text with nothing to commit ends the composing.
  QInputMethodEvent cancel(QString(), {});
  QApplication::sendEvent(field, &cancel);
}

TEST_F(MarkdownEditorTest, OneKeyInALargeNoteReformatsOnlyItsBlock) {
  QString text;
  while (text.size() < 100 * 1024) {
    text += QStringLiteral(
        "## Раздел\n\nАбзац с *курсивом*, **жирным** и [ссылкой](example.com).\n"
        "- [ ] задача\n```\ncode\n```\n\n");
  }
  start(text);
  // A section has eight lines, so block 202 = 25 * 8 + 2 is a paragraph line. Three characters in,
  // the caret is inside its first word, where an added letter touches no mark and cannot change
  // the blocks around it.
  const int target = field->document()->findBlockByNumber(202).position() + 3;
  QTextCursor cursor = field->textCursor();
  cursor.setPosition(target);
  field->setTextCursor(cursor);  // brings the block into view, formatted
  settle();
  // Reset after the caret has moved, since bringing the block into view formats blocks too.
  controller->resetCounters();
  QTest::keyClick(field, Qt::Key_X);
  settle();
  EXPECT_EQ(controller->highlightCount(), 1);
  EXPECT_EQ(controller->formattedBlocks(), 1);
  EXPECT_EQ(field->toPlainText().size(), text.size() + 1);

  // Opening a code fence changes the blocks after it: those are formatted too.
  controller->resetCounters();
  cursor.movePosition(QTextCursor::End);
  field->setTextCursor(cursor);
  settle();
  // The sections close their own fences, so this one opens a block that nothing ends, and the last
  // line falls inside it. The three line breaks go in as one edit, hence one highlight.
  cursor.insertText(QStringLiteral("\n```\nтекст\nещё"));
  settle();
  EXPECT_EQ(controller->highlightCount(), 1);
  const QTextBlock last = field->document()->lastBlock();
  EXPECT_FALSE(last.layout()->formats().isEmpty()) << "the fenced lines are code";
}

TEST_F(MarkdownEditorTest, OnlyTheBlocksNearTheViewAreFormatted) {
  // Hundreds of screens: formatting a block lays it out, so the blocks out of
  // view wait until they come into it. Section i's heading is block 4 i.
  constexpr int kSections = 4000;
  QString text;
  for (int i = 0; i < kSections; ++i) {
    text += QStringLiteral("## Раздел %1\n\nАбзац с **жирным** словом.\n\n").arg(i);
  }
  start(text);
  // With four lines a section, block 8000 is the heading of section 2000 and block 15996 that of
  // section 3999, the last.
  const int middle = 4 * (kSections / 2);
  const int last = 4 * (kSections - 1);
  // Tells formatted from waiting just for blocks that hold marks, such as headings: a blank line
  // has no formats either way.
  const auto formatted = [&](int blockNumber) { return !formatsOf(blockNumber).isEmpty(); };
  EXPECT_LT(controller->formattedBlocks(), 200);
  EXPECT_TRUE(formatted(0));
  EXPECT_FALSE(formatted(middle));
  EXPECT_FALSE(formatted(last));

  // Scrolled to, a block is formatted before it is painted.
  QScrollBar* bar = field->verticalScrollBar();
  // The bar of a QPlainTextEdit counts lines, not pixels, hence the block's line number. There is
  // no settle() before the check: the formats must be there when setValue returns.
  bar->setValue(field->document()->findBlockByNumber(middle).firstLineNumber());
  EXPECT_TRUE(formatted(middle));
  bar->setValue(bar->maximum());
  EXPECT_TRUE(formatted(last));
  EXPECT_TRUE(formatted(last + 2));
  EXPECT_LT(controller->formattedBlocks(), 600);

  // A new base size formats again what is in view, the rest as it comes.
  controller->resetCounters();
  QFont font = field->font();
  // QFontInfo gives the size in pixels even when the font was set in points, where
  // QFont::pixelSize() is -1.
  font.setPixelSize(QFontInfo(font).pixelSize() + 4);
  field->setFont(font);
  settle();
  EXPECT_GT(controller->formattedBlocks(), 0);
  EXPECT_LT(controller->formattedBlocks(), 200);
  // The last range of a heading is its title, after the one for the "## " marks. 0 stands for a
  // block with no formats.
  const auto headingSize = [&](int blockNumber) {
    const auto formats = formatsOf(blockNumber);
    return formats.isEmpty() ? 0
                             : formats.last().format.property(QTextFormat::FontPixelSize).toInt();
  };
  // The view is still at the bottom, so the last heading has the new size while block 0 keeps what
  // it got at the old one.
  const int newSize = headingSize(last);
  EXPECT_GT(newSize, 0);
  EXPECT_NE(headingSize(0), newSize) << "out of view, not formatted yet";
  bar->setValue(0);
  EXPECT_EQ(headingSize(0), newSize);
  EXPECT_EQ(field->toPlainText(), text);
}

TEST_F(MarkdownEditorTest, StylesFollowTheTenSteps) {
  // A base of 20 px makes the expected sizes whole: heading 30 (1.5 times), code 18 (0.9), link
  // marks 17 (0.85), picture marks 12 (0.6).
  QFont font = field->font();
  font.setPixelSize(20);
  field->setFont(font);
  start(QStringLiteral("# Заголовок"));
  const core::ColorScheme& scheme = widgets::Theme::scheme(field);

  core::MdLook headingMarkup;
  headingMarkup.heading = 1;
  // Bold is set together with markup, yet the weight must come out as 400: markup wins over bold,
  // while the heading's size stays.
  headingMarkup.bold = true;
  headingMarkup.markup = true;
  const QTextCharFormat marks = controller->styleFor(headingMarkup);
  EXPECT_EQ(marks.property(QTextFormat::FontPixelSize).toInt(), 30);
  EXPECT_EQ(marks.fontWeight(), 400);
  EXPECT_EQ(marks.foreground().color().rgba(), widgets::roleColor(scheme.outline, 0.75).rgba());

  // The document shows the same: "# " as markup, the title at the heading size.
  const auto formats = formatsOf(0);
  ASSERT_GE(formats.size(), 2);
  EXPECT_EQ(formats[0].start, 0);
  EXPECT_EQ(formats[0].length, 2);
  EXPECT_EQ(formats[0].format.fontWeight(), 400);
  EXPECT_EQ(formats[1].format.fontWeight(), 700);  // heading text is bold
  EXPECT_EQ(formats[1].format.property(QTextFormat::FontPixelSize).toInt(), 30);

  // Zero in size, weight or color leaves that property unchecked; it does not mean that the value
  // must be zero.
  struct Case {
    const char* name;
    core::MdLook look;
    int size;
    int weight;
    QRgb color;
  };
  core::MdLook code;
  code.code = true;
  core::MdLook link;
  link.link = QStringLiteral("example.com");
  // The marks around a link still carry its target, so markup has to take away the link's color
  // and underline.
  core::MdLook linkMarkup = link;
  linkMarkup.markup = true;
  core::MdLook imageMarkup;
  imageMarkup.markup = true;
  imageMarkup.imageSource = true;
  core::MdLook marker;
  marker.bold = true;
  marker.marker = true;
  const Case cases[] = {
      {"code", code, 18, 0, 0},
      {"link", link, 0, 0, widgets::roleColor(scheme.primary).rgba()},
      {"link markup", linkMarkup, 17, 400, widgets::roleColor(scheme.outline, 0.75).rgba()},
      {"image markup", imageMarkup, 12, 400, widgets::roleColor(scheme.outline, 0.75).rgba()},
      {"marker", marker, 0, 700, widgets::roleColor(scheme.primary).rgba()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QTextCharFormat f = controller->styleFor(c.look);
    if (c.size) {
      EXPECT_EQ(f.property(QTextFormat::FontPixelSize).toInt(), c.size);
    }
    if (c.weight) {
      EXPECT_EQ(f.fontWeight(), c.weight);
    }
    if (c.color) {
      EXPECT_EQ(f.foreground().color().rgba(), c.color);
    }
  }
  EXPECT_TRUE(controller->styleFor(link).fontUnderline());
  EXPECT_FALSE(controller->styleFor(linkMarkup).fontUnderline());
  EXPECT_TRUE(controller->styleFor(code).fontFamilies().toStringList().contains("monospace"));
  // A new font of the field is a new base size.
  font.setPixelSize(10);
  // Read back without settle(): styleFor must follow the font at once, and 10 * 1.5 = 15.
  field->setFont(font);
  EXPECT_EQ(controller->styleFor(headingMarkup).property(QTextFormat::FontPixelSize).toInt(), 15);
}

TEST_F(MarkdownEditorTest, APictureStandsOnItsParenthesisWhichABackspaceDeletes) {
  const QString body =
      QStringLiteral("До\n![схема](") + pngDataAddress() + QStringLiteral(")\nПосле");
  start(body);
  // Searched together with the text after it, so the match is the parenthesis that closes the
  // picture.
  const int close = body.indexOf(QStringLiteral(")\nПосле"));
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    settle();
    auto* preview = controller->previewAt(close);
    // Placed over its character on the turn after it is drawn.
    return preview && preview->state() == features::notes::NoteImage::State::ready &&
           preview->size() == QSize(120, 60);
  }));
  EXPECT_EQ(field->toPlainText(), body) << "the text stays the note's body";
  auto* preview = controller->previewAt(close);
  EXPECT_LE(preview->height(), 240);
  EXPECT_EQ(preview->size(), QSize(120, 60));
  // The ")" reserves the preview's box in its line.
  QTextCursor at(field->document());
  at.setPosition(close);
  const QRect left = field->cursorRect(at);
  at.setPosition(close + 1);
  const QRect right = field->cursorRect(at);
  // The caret positions before and after the ")" are as far apart as the character is wide: about
  // 120 px here, with 2 px of slack, and the same slack for the height of 60.
  EXPECT_GE(right.left() - left.left(), 118);
  EXPECT_GE(left.height(), 58);

  QTextCursor cursor = field->textCursor();
  cursor.setPosition(close + 1);
  field->setTextCursor(cursor);
  // One Backspace takes the ")" and nothing of the long address. Without it the text is no longer
  // a picture, so the preview goes too.
  QTest::keyClick(field, Qt::Key_Backspace);
  settle();
  QString expected = body;
  expected.remove(close, 1);
  EXPECT_EQ(field->toPlainText(), expected);
  EXPECT_EQ(controller->previewAt(close), nullptr);
}

}  // namespace

}  // namespace markdown_editor_test
