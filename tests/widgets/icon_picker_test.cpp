// The icon picker and its dialog: which cell is framed, what a click passes,
// and the pair the dialog answers.

#include "widgets/icon_picker.h"
#include "../data/run_task.h"
#include "kit_harness.h"
#include "widgets/color_picker.h"
#include "widgets/item_icon.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

// Cells are matched by object name, "iconCell_" plus the key. A key without a cell gives null,
// which is how the tests see that the "none" cell is absent; a key that is going to be clicked has
// to exist in the picker.
QAbstractButton* cell(const IconPicker& picker, const QString& key) {
  for (QAbstractButton* c : picker.cells()) {
    if (c->objectName() == QStringLiteral("iconCell_") + key) return c;
  }
  return nullptr;
}

}  // namespace

TEST(IconPickerTest, FramesTheChosenCellOnly) {
  struct Case {
    std::optional<QString> icon;
    bool allowNone;
    QString framed;  // empty: no cell framed
  };
  // An absent icon appears twice on purpose: with allowNone there is a "none" cell to frame,
  // without it there is no such cell and chosenCell() has to be null.
  const Case cases[] = {
      {QString("rocket"), true, "iconCell_rocket"},
      {std::nullopt, true, "iconCell_none"},
      {std::nullopt, false, ""},
      {QString("spaceship"), true, ""},  // unknown: drawn as the folder, nothing framed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon.value_or("(none)").toStdString());
    IconPicker picker(c.icon, 0xFF1E88E5, nullptr, nullptr, c.allowNone);
    EXPECT_EQ(picker.cells().size(), 30 + (c.allowNone ? 1 : 0));
    EXPECT_EQ(cell(picker, "none") != nullptr, c.allowNone);
    QAbstractButton* framed = picker.chosenCell();
    // A null chosenCell() becomes a null QString, which compares equal to the empty text of the
    // cases that frame nothing.
    EXPECT_EQ(framed ? framed->objectName() : QString(), c.framed);
  }
  EXPECT_EQ(itemIconGlyph(QString("spaceship")), "folder");
  // A dark indigo fill takes a white glyph.
  EXPECT_EQ(itemIconGlyphColor(QColor::fromRgba(0xFF1A237E)), QColor(Qt::white));
}

TEST(IconPickerTest, ClicksPassTheKeyAndTheColour) {
  std::vector<std::optional<QString>> icons;
  std::vector<qint64> colors;
  // Both callbacks write through references, so the two vectors are declared before the picker and
  // outlive it.
  IconPicker picker(
      QString("home"), 0xFF1E88E5, [&](std::optional<QString> key) { icons.push_back(key); },
      [&](qint64 color) { colors.push_back(color); }, true);
  picker.resize(420, 600);
  picker.show();
  QTest::mouseClick(cell(picker, "star"), Qt::LeftButton);
  QTest::mouseClick(cell(picker, "none"), Qt::LeftButton);
  // The swatch is taken by position: index 6 has to be 0xFFE53935, so a change in the palette's
  // order breaks the check below.
  QTest::mouseClick(picker.colorPicker()->swatches().at(6), Qt::LeftButton);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0], QString("star"));
  EXPECT_EQ(icons[1], std::nullopt);
  EXPECT_EQ(colors, std::vector<qint64>({0xFFE53935}));
  // Nothing changes until the caller says so.
  EXPECT_EQ(picker.chosenCell(), cell(picker, "home"));
}

TEST(IconPickerTest, TheDialogAnswersItsCopyOnDoneAndNothingOnCancel) {
  for (bool done : {true, false}) {
    SCOPED_TRACE(done);
    KitHarness h;
    auto outcome =
        testing_support::start(pickItemIcon(h.window.get(), 0xFF43A047, QString("book")));
    // No turn is pumped between starting the task and this read, so the dialog has to be open by
    // the time start() returns.
    Route* route = ModalLayer::of(h.window.get())->top();
    ASSERT_NE(route, nullptr);
    auto* picker = route->findChild<IconPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->chosenCell(), cell(*picker, "book"));
    QTest::mouseClick(cell(*picker, "none"), Qt::LeftButton);
    // Unlike the bare picker above, the dialog applies the click to its own state, so the frame
    // moves from "book" to "none" at once. Cancel later has to throw this change away.
    EXPECT_EQ(picker->chosenCell(), cell(*picker, "none"));
    QTest::mouseClick(route->findChild<QPushButton*>(done ? "doneButton" : "cancelButton"),
                      Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return outcome->done; }));
    // Two layers of optional: the outer one says the task produced a value, the inner one whether
    // the user chose anything. Cancel therefore gives a set outer and an empty inner value.
    ASSERT_TRUE(outcome->value);
    if (done) {
      ASSERT_TRUE(outcome->value->has_value());
      EXPECT_EQ(**outcome->value, (ItemIconChoice{std::nullopt, 0xFF43A047}));
    } else {
      EXPECT_FALSE(outcome->value->has_value());
    }
  }
}
