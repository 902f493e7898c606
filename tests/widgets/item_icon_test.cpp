/*
 * Checks the icon table, the fallback for keys it does not know, the glyph's colour against a
 * fill, and the tile as painted. The first three call plain lookup functions and need no window.
 * The last grabs the widget into an image and samples pixels, so it depends on the tile's size and
 * on where the glyph falls.
 */
#include "widgets/item_icon.h"
#include "widgets/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSet>

using namespace widgets;

TEST(ItemIconTest, TableHasThirtyKeysWithGlyphsOfTheFont) {
  const auto table = itemIconTable();
  ASSERT_EQ(table.size(), 30u);
  EXPECT_STREQ(table[0].key, "folder");
  QSet<QString> keys;
  for (const ItemIconEntry& entry : table) {
    keys.insert(QString::fromLatin1(entry.key));
    EXPECT_TRUE(hasIconGlyph(QString::fromLatin1(entry.glyph))) << entry.glyph;
  }
  // The set drops duplicates, so 30 entries in the table and 30 in the set together prove that no
  // key occurs twice.
  EXPECT_EQ(keys.size(), 30);
  // The demo data's keys.
  EXPECT_TRUE(isItemIconKey("home"));
  EXPECT_TRUE(isItemIconKey("travel"));
}

TEST(ItemIconTest, UnknownOrAbsentKeysDrawTheFolder) {
  EXPECT_EQ(itemIconGlyph(std::nullopt), "folder");
  EXPECT_EQ(itemIconGlyph(QString("rocket-ship")), "folder");
  // Keys match by exact case: "Travel" is unknown although "travel" has a glyph of its own.
  EXPECT_EQ(itemIconGlyph(QString("Travel")), "folder");
  EXPECT_EQ(itemIconGlyph(QString("travel")), "flight_takeoff");
  EXPECT_EQ(itemIconGlyph(QString("note")), "sticky_note_2");
}

TEST(ItemIconTest, GlyphIsNearBlackOnLightFillsAndWhiteOnDarkOnes) {
  struct Case {
    QRgb fill;
    bool dark;
  };
  const Case cases[] = {
      {0xFFFFFFFF, true},   // white
      {0xFFFFF59D, true},   // light yellow
      {0xFF0D47A1, false},  // dark blue
      {0xFF5B52D9, false},  // the brand indigo
      {0xFF000000, false},
  };
  for (const Case& c : cases) {
    const QColor glyph = itemIconGlyphColor(QColor::fromRgba(c.fill));
    if (c.dark) {
      EXPECT_EQ(glyph.rgb(), QColor(Qt::black).rgb()) << std::hex << c.fill;
      // rgb() leaves the alpha out, so the near-black's opacity is checked apart, with a tolerance
      // for rounding.
      EXPECT_NEAR(glyph.alphaF(), 0.87, 0.01);
    } else {
      EXPECT_EQ(glyph, QColor(Qt::white)) << std::hex << c.fill;
    }
  }
}

TEST(ItemIconTest, DrawsARoundedTileOfItsColourAndSize) {
  ItemIcon tile(QString("home"), 0xFF1E88E5, 44);
  EXPECT_EQ(tile.sizeHint(), QSize(44, 44));
  tile.resize(tile.sizeHint());
  const QImage image = tile.grab().toImage();
  // The corner lies outside the rounding; the edge's middle is the fill.
  EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
  EXPECT_EQ(image.pixelColor(2, 22).rgb(), QColor(0xFF1E88E5).rgb());
  // The glyph (white on this blue) covers part of the centre.
  int white = 0;
  for (int y = 12; y < 32; ++y) {
    // The fill's lightness is (229 + 30) / 2, about 129, so only glyph pixels pass 200.
    for (int x = 12; x < 32; ++x) white += image.pixelColor(x, y).lightness() > 200;
  }
  EXPECT_GT(white, 20);
}
