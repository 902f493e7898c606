// The rendered note view on the demo repository's container: the column's
// gaps, markers and indents, the task box and table callbacks, pictures in
// table cells, which links open, and that a long note builds widgets only
// near the view.

#include "features/notes/markdown_view.h"
#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/markdown/markdown.h"
#include "features/notes/note_image.h"
#include "platform/url_opener.h"
#include "widgets/safe_text.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using features::notes::MarkdownView;
using features::notes::NoteImage;
using widgets::testing::KitHarness;

namespace {

// Encodes a one-colored picture of the given size as a data address, so a note holds it whole and
// a test can choose its proportions.
QString pngAddress(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

class MarkdownViewTest : public testing::Test {
 protected:
  // Declared before the harness, whose initializer puts it into the container: members are
  // initialized in this order. Links clicked in the tests end up in its list instead of in a
  // browser.
  std::shared_ptr<platform::RecordingUrlOpener> opener =
      std::make_shared<platform::RecordingUrlOpener>();
  KitHarness h{
      QSize(800, 600),
      {state::urlOpenerProvider.overrideWithValue(std::shared_ptr<platform::UrlOpener>(opener))}};

  // Builds a view in the window, sizes it and flushes, so the blocks near the top are laid out on
  // return. The window is its parent, but the caller owns it, so it has to go before the fixture
  // does, which a local variable ensures. A default argument means no callback.
  std::unique_ptr<MarkdownView> view(const QString& text, MarkdownView::ToggleCheck toggle = {},
                                     MarkdownView::EditTable edit = {}) {
    auto v = std::make_unique<MarkdownView>(*h.container, text, std::move(toggle), std::move(edit),
                                            h.window.get());
    v->resize(700, 500);
    v->show();
    h.flush();
    return v;
  }
};

TEST_F(MarkdownViewTest, GapsMarkersIndentsAndTableButtons) {
  // The gap belongs to the block below it, so the first block has 0. The nested bullets show the
  // rest: 20 px of indent a level and signs that alternate. Items stand 2 px apart, or 10 when a
  // blank line parts them.
  struct Block {
    int gapBefore;
    QString marker;
    int indent;
  };
  struct Case {
    const char* name;
    QString text;
    bool withEdit;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"empty", QString(), false, {}},
      {"blank", QStringLiteral("  \n\n\t\n"), false, {}},
      {"bullet levels",
       QStringLiteral("- a\n  - b\n    - c"),
       false,
       {{0, "•", 0}, {2, "◦", 20}, {2, "•", 40}}},
      {"blank line between items",
       QStringLiteral("- a\n\n- b"),
       false,
       {{0, "•", 0}, {10, "•", 0}}},
      {"numbers", QStringLiteral("1. one\n2. two"), false, {{0, "1.", 0}, {2, "2.", 0}}},
      {"paragraph then heading", QStringLiteral("text\n# Title"), false, {{0, "", 0}, {4, "", 0}}},
      {"table without callback",
       QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |"),
       false,
       {{0, "", 0}}},
      {"table with callback",
       QStringLiteral("| a | b |\n|---|:-:|\n| 1 | 2 |"),
       true,
       {{0, "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The callback holds a reference to this list, so it is declared before the view and outlives
    // it.
    std::vector<int> edited;
    auto v = view(c.text, {},
                  c.withEdit ? MarkdownView::EditTable(
                                   [&](const core::MdTableBlock& b) { edited.push_back(b.end); })
                             : MarkdownView::EditTable());
    // Ends the test on a mismatch, as the loop below indexes the expected blocks by the view's
    // count.
    ASSERT_EQ(v->blockCount(), int(c.blocks.size()));
    // Blank lines alone make no block, so such a note takes no height at all.
    if (c.blocks.empty()) {
      EXPECT_EQ(v->contentHeight(), 0);
    }
    for (int i = 0; i < v->blockCount(); ++i) {
      const MarkdownView::BlockInfo info = v->blockInfo(i);
      EXPECT_EQ(info.gapBefore, c.blocks[i].gapBefore) << i;
      EXPECT_EQ(info.marker, c.blocks[i].marker) << i;
      EXPECT_EQ(info.indent, c.blocks[i].indent) << i;
      EXPECT_GT(info.height, 0) << i;
      if (i > 0) {
        const MarkdownView::BlockInfo before = v->blockInfo(i - 1);
        // Blocks stack without overlap or stray space: a top is the bottom of the block before
        // plus the gap. In the nested bullets, block 1 starts 2 px below the end of block 0.
        EXPECT_EQ(info.top, before.top + before.height + info.gapBefore) << i;
      }
    }
    if (QString(c.name).startsWith("table")) {
      QAbstractButton* button = v->blockInfo(0).editButton;
      // The button is there exactly when a callback was given; otherwise the table stands alone.
      EXPECT_EQ(button != nullptr, c.withEdit);
      if (button) {
        EXPECT_EQ(button->text(), QStringLiteral("Изменить таблицу"));
        button->click();
        EXPECT_EQ(edited, std::vector<int>{3});
      }
    }
  }
}

TEST_F(MarkdownViewTest, ATaskBoxCallsBackWithItsLineAndKeepsItsStateUntilANewText) {
  const QString text = QStringLiteral(
      "# Список\n\nпервый абзац\n\n- пункт\n- ещё\n\n- [ ] **купить** хлеб\n- [x] готово");
  for (bool withCallback : {false, true}) {
    SCOPED_TRACE(withCallback);
    std::vector<int> toggled;
    auto v = withCallback ? view(text, [&](int line) { toggled.push_back(line); }) : view(text);
    const MarkdownView::BlockInfo open = v->blockInfo(4);
    ASSERT_NE(open.checkBox, nullptr);
    // The name is the item's text without its ** marks, since assistive tools read it out as it
    // is.
    EXPECT_EQ(open.checkBox->accessibleName(), QStringLiteral("купить хлеб"));
    EXPECT_FALSE(open.checkBox->isChecked());
    // Without a callback the box is disabled, so the click below has no effect.
    EXPECT_EQ(open.checkBox->isEnabled(), withCallback);
    EXPECT_TRUE(v->blockInfo(5).checkBox->isChecked());
    QTest::mouseClick(open.checkBox, Qt::LeftButton);
    EXPECT_EQ(toggled, withCallback ? std::vector<int>{7} : std::vector<int>{});
    // The view does not tick the box itself: the click is a request, and the box goes on showing
    // the text it was given, which still says "[ ]".
    EXPECT_FALSE(open.checkBox->isChecked());
  }
}

TEST_F(MarkdownViewTest, LinksOpenOnlyAsWebMailOrPhoneAddresses) {
  const QString cannot = QStringLiteral("Не удалось открыть ссылку");
  struct Case {
    QString target;
    QString opened;     // empty: nothing opens
    bool says = false;  // the message that the link cannot be opened
  };
  const Case cases[] = {
      {QStringLiteral("a@b.c"), QStringLiteral("mailto:a@b.c")},
      {QStringLiteral("ann.lee@mail.example.org"),
       QStringLiteral("mailto:ann.lee@mail.example.org")},
      {QStringLiteral("example.com"), QStringLiteral("https://example.com")},
      // An "@" inside a web address does not make it a mail address.
      {QStringLiteral("medium.com/@ann"), QStringLiteral("https://medium.com/@ann")},
      {QStringLiteral("ann@localhost"), QStringLiteral("https://ann@localhost")},
      {QStringLiteral("a@b@c.d"), QString(), true},
      {QStringLiteral("https://example.com/a?b=1"), QStringLiteral("https://example.com/a?b=1")},
      // Characters an address may not hold as they are: encoded, not refused.
      {QStringLiteral("https://fonts.example.com/css?family=Roboto|Open+Sans"),
       QStringLiteral("https://fonts.example.com/css?family=Roboto%7COpen+Sans")},
      {QStringLiteral("https://example.com/items/{id}"),
       QStringLiteral("https://example.com/items/%7Bid%7D")},
      {QStringLiteral("example.com/50%off"), QStringLiteral("https://example.com/50%25off")},
      {QStringLiteral("tel:+79990000000"), QStringLiteral("tel:+79990000000")},
      {QStringLiteral("file:///etc/passwd"), QString()},
      {QStringLiteral("javascript:void"), QString()},
      {QStringLiteral("smb://host/x"), QString()},
      {QStringLiteral("steam://run/1"), QString()},
      {QStringLiteral("http://"), QString(), true},
      {QStringLiteral("https://[::1"), QString(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    // The cases share one harness, so a message left by the case before would count for this one.
    h.host->hideMessage();
    // A click on the rendered link, as a user makes it.
    auto v = view(QStringLiteral("[сайт](") + c.target + QStringLiteral(")"));
    // The paragraph is a lone link that starts at the block's left edge, so the point (4, 6) used
    // below lies on it.
    QWidget* block = v->blockInfo(0).widget;
    ASSERT_NE(block, nullptr);
    QTest::mouseMove(h.window.get(), QPoint(790, 590));  // away first: a move is an event
    QTest::mouseMove(block, QPoint(4, 6));
    // Makes sure that the text became a link at all. Otherwise a target that must not open would
    // pass by being plain text.
    ASSERT_EQ(block->cursor().shape(), Qt::PointingHandCursor) << "rendered as a link";
    EXPECT_EQ(block->toolTip(), widgets::tooltipSafe(c.target));
    // The opener keeps its list from case to case, so the count is compared with the one before
    // the click, not with 1.
    const std::size_t before = opener->opened().size();
    QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(4, 6));
    h.flush();
    if (c.opened.isEmpty()) {
      EXPECT_EQ(opener->opened().size(), before);
    } else {
      ASSERT_EQ(opener->opened().size(), before + 1);
      EXPECT_EQ(opener->opened().back().toString(), c.opened);
    }
    // Both conditions are needed: a message with other words is not the refusal the case asks
    // about.
    EXPECT_EQ(h.host->isShowing() && h.host->text() == cannot, c.says);
  }
}

TEST_F(MarkdownViewTest, APictureInATableCellShowsAsAPictureWithinTheCell) {
  // A wide picture and a tall one, each in a cell of its own.
  const QString text = QStringLiteral("| Фото | Где |\n|---|---|\n| ![red.png](") +
                       pngAddress(800, 100) + QStringLiteral(") | кухня |\n| ![tall.png](") +
                       pngAddress(60, 900) + QStringLiteral(") | окно |");
  auto v = view(text);
  ASSERT_EQ(v->blockCount(), 1);
  QWidget* table = v->blockInfo(0).widget;
  ASSERT_NE(table, nullptr);
  QList<NoteImage*> pictures = table->findChildren<NoteImage*>();
  ASSERT_EQ(pictures.size(), 2) << "the cells show pictures, not their names";
  // Sorted from top to bottom, so index 0 is the wide picture of the first row whatever order
  // findChildren gives.
  std::sort(pictures.begin(), pictures.end(),
            [](NoteImage* a, NoteImage* b) { return a->y() < b->y(); });
  for (NoteImage* picture : pictures) {
    // Loading may take several turns of the event loop, so the state is polled; measured earlier,
    // a picture might not have its final size.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
      h.flush();
      return picture->state() == NoteImage::State::ready;
    }));
  }
  // One more flush lets the table lay itself out with the loaded sizes before its geometry is
  // read.
  h.flush();
  const MarkdownView::BlockInfo info = v->blockInfo(0);
  // Within the widest cell's room (320 less the padding on both sides), the
  // picture's own proportions kept; no taller than 360.
  const QRect wide = pictures[0]->geometry();
  EXPECT_EQ(wide.width(), 320 - 2 * 8);
  // The 800 by 100 picture is limited by width: 304 px wide, so 304 / 8 = 38 high.
  EXPECT_NEAR(wide.height(), wide.width() / 8.0, 1.0);
  const QRect tall = pictures[1]->geometry();
  // The 60 by 900 picture is limited by height instead: 360 px high, so 24 wide, far less than the
  // cell allows.
  EXPECT_EQ(tall.height(), 360);
  EXPECT_NEAR(tall.width(), 360 * 60 / 900.0, 1.0);
  EXPECT_GE(tall.top(), wide.bottom()) << "each in its own row";
  EXPECT_GT(info.height, wide.height() + tall.height()) << "the rows make room for them";
}

TEST_F(MarkdownViewTest, ALongNoteBuildsOnlyTheBlocksNearTheView) {
  QString text;
  for (int i = 0; i < 5000; ++i) {
    text +=
        QStringLiteral("Абзац номер %1 с **жирным** словом и [ссылкой](example.com).\n\n").arg(i);
  }
  auto v = view(text);
  EXPECT_EQ(v->blockCount(), 5000);
  // Zero built blocks would meet the limit below with nothing on the screen.
  EXPECT_GT(v->builtCount(), 0);
  EXPECT_LT(v->builtCount(), 100);
  v->scrollToBlock(4000);
  h.flush();
  // The same limit holds after the jump, so the paragraphs passed over on the way to block 4000
  // are not built.
  EXPECT_LT(v->builtCount(), 100);
  EXPECT_NE(v->blockInfo(4000).widget, nullptr);
  // The block lands at the top edge of the view, its top in the column being the bar's value. Both
  // are read after the flush, so they must still agree once the blocks around the target are
  // built.
  EXPECT_EQ(v->verticalScrollBar()->value(), v->blockInfo(4000).top);
}

TEST_F(MarkdownViewTest, AParagraphOfManyScreensIsLaidOutInPiecesNearTheView) {
  // One paragraph of about 240,000 characters, its marks and link whole,
  // then a short one: the long one's pieces follow each other without a
  // gap, hold its text in order, and only those in view are built.
  QString words;
  for (int i = 0; i < 40'000; ++i) words += QStringLiteral("слово ");
  const QString paragraph =
      QStringLiteral("**Начало** ") + words + QStringLiteral("[конец](example.com)");
  auto v = view(paragraph + QStringLiteral("\n\nпосле"));
  const int n = v->blockCount();
  // Pieces of under 4500 characters mean at least 54 of them for this text, so 20 is a loose floor
  // that shows the splitting took place. The count includes the short paragraph.
  ASSERT_GT(n, 20);
  EXPECT_LT(v->builtCount(), 10);
  QString expected;
  // The spans hold the text without the ** marks and the link's address, and that is what the
  // pieces must add up to.
  for (const core::MdSpan& span : core::parseInline(paragraph)) expected += span.text;
  QString shown;
  // Stops one short of the end, as the last block is the short paragraph, not a piece.
  for (int i = 0; i + 1 < n; ++i) {
    const MarkdownView::BlockInfo piece = v->blockInfo(i);
    // A gap here would look like a paragraph break in the middle of one paragraph.
    EXPECT_EQ(piece.gapBefore, 0) << i;
    EXPECT_LT(piece.text.size(), 4500) << i;
    shown += piece.text;
  }
  // The pieces are joined with nothing between them, so a space lost or repeated at a cut would
  // show here.
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(v->blockInfo(n - 1).text, QStringLiteral("после"));
  EXPECT_GT(v->blockInfo(n - 1).gapBefore, 0);
  // Block n - 2 is the last piece of the long paragraph, the one with the link. Jumping to it must
  // not build the pieces in between.
  v->scrollToBlock(n - 2);
  h.flush();
  EXPECT_LT(v->builtCount(), 10);
  EXPECT_NE(v->blockInfo(n - 2).widget, nullptr);
}

}  // namespace
