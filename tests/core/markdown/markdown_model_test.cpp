/*
 * Checks the model's small rules: the shape of tables, attachment ids, line splitting and debug
 * texts. The table tests matter most, since code that reads cells by column relies on rows of
 * equal length.
 */
#include "core/markdown/markdown_model.h"

#include "markdown_printers.h"

#include <gtest/gtest.h>

using namespace core;

TEST(MdTable, PadsShortRowsAndFillsAlignments) {
  // The widest row sets the column count, here three; shorter rows gain empty cells and missing
  // alignments become none.
  MdTable t({{"a", "b"}, {"1", "2", "3"}, {"x"}}, {MdAlign::left, MdAlign::right});
  EXPECT_EQ(t.columnCount(), 3);
  EXPECT_EQ(t.rowCount(), 3);
  EXPECT_EQ(t.rows()[0], QStringList({"a", "b", ""}));
  EXPECT_EQ(t.rows()[2], QStringList({"x", "", ""}));
  EXPECT_EQ(t.aligns(), QList<MdAlign>({MdAlign::left, MdAlign::right, MdAlign::none}));

  // Surplus alignments are dropped and do not widen the table.
  MdTable wide({{"a"}}, {MdAlign::center, MdAlign::right});
  EXPECT_EQ(wide.aligns(), QList<MdAlign>({MdAlign::center}));

  MdTable none{QList<QStringList>()};
  EXPECT_EQ(none.columnCount(), 0);
  EXPECT_EQ(none.rowCount(), 0);
  EXPECT_TRUE(none.aligns().isEmpty());
}

// Sizes are held to 1-100 rows and 1-20 columns, each on its own: -3 rows leave the 2 columns
// alone.
TEST(MdTable, EmptyClampsItsSize) {
  MdTable small = MdTable::empty(0, 0);
  EXPECT_EQ(small.rowCount(), 1);
  EXPECT_EQ(small.columnCount(), 1);
  EXPECT_EQ(small.rows()[0][0], "");
  MdTable big = MdTable::empty(500, 25);
  EXPECT_EQ(big.rowCount(), 100);
  EXPECT_EQ(big.columnCount(), 20);
  EXPECT_EQ(MdTable::empty(101, 21).rowCount(), 100);
  EXPECT_EQ(MdTable::empty(-3, 2).columnCount(), 2);
  EXPECT_EQ(big.aligns(), QList<MdAlign>(20, MdAlign::none));
}

// Blanks around the source and after the prefix are trimmed; an id that is then empty counts as
// none.
TEST(AttachmentIdOf, TakesOnlyTheLowerCasePrefix) {
  EXPECT_EQ(attachmentIdOf("  attachment:  a1b2  "), QString("a1b2"));
  EXPECT_EQ(attachmentIdOf("attachment:x"), QString("x"));
  EXPECT_EQ(attachmentIdOf("attachment:"), std::nullopt);
  EXPECT_EQ(attachmentIdOf("attachment:   "), std::nullopt);
  EXPECT_EQ(attachmentIdOf("Attachment:a1"), std::nullopt);
  EXPECT_EQ(attachmentIdOf("https://example.com/a.png"), std::nullopt);
  EXPECT_EQ(attachmentIdOf("pics/a.png"), std::nullopt);
}

// There is one more line than line feeds, so empty text has one line and a final feed adds an
// empty one. Of "\r\r\n" one carriage return stays.
TEST(MdLines, SplitsAtLineFeedsAndDropsOneCarriageReturn) {
  EXPECT_EQ(mdLines(""), QStringList({""}));
  EXPECT_EQ(mdLines("a\r\nb\r\n"), QStringList({"a", "b", ""}));
  EXPECT_EQ(mdLines("a\r\r\nb"), QStringList({"a\r", "b"}));
  EXPECT_EQ(mdLines("\n\n"), QStringList({"", "", ""}));
}

// Flags that are off leave no trace in the text.
TEST(MdDebugText, NamesFlagsAndEnums) {
  MdSpan span{.text = "t", .bold = true, .code = true, .link = "x", .image = "y"};
  EXPECT_EQ(toDebugText(span), "MdSpan(t, b, code, x, img y)");
  EXPECT_EQ(toDebugText(MdListKind::check), "MdListKind.check");
  EXPECT_EQ(toDebugText(MdAlign::center), "MdAlign.center");
}
