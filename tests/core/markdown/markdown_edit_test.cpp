/*
 * Checks the edits that work on note text by line or offset: ticking a box, replacing lines,
 * finding the line or table at an offset, and writing tables and image references. Lines count
 * from zero and ranges exclude their end. Written tables are also parsed again, which ties the
 * writer to parseMarkdown().
 */
#include "core/markdown/markdown_edit.h"
#include "core/markdown/markdown_parse.h"

#include "markdown_describe.h"
#include "markdown_printers.h"

#include <gtest/gtest.h>

using namespace core;

// Only the character between the brackets changes; indentation, tabs and line endings stay. An
// upper-case X counts as ticked.
TEST(ToggleCheckbox, FlipsOnlyARealBox) {
  EXPECT_EQ(toggleCheckbox("a\n  - [ ] milk", 1), "a\n  - [x] milk");
  EXPECT_EQ(toggleCheckbox("* [X] done", 0), "* [ ] done");
  EXPECT_EQ(toggleCheckbox("+\t[x]", 0), "+\t[ ]");
  // These fail in turn for having no box, text before the marker, no space after the marker, and a
  // letter other than x.
  for (const char* unchanged : {"- item", "text - [ ] box", "-[ ] x", "- [y] x"}) {
    EXPECT_EQ(toggleCheckbox(unchanged, 0), unchanged);
  }
  // A line index outside the text changes nothing; it is not clamped to the nearest line.
  EXPECT_EQ(toggleCheckbox("- [ ] a\n- [ ] b", -1), "- [ ] a\n- [ ] b");
  EXPECT_EQ(toggleCheckbox("- [ ] a\n- [ ] b", 2), "- [ ] a\n- [ ] b");
  EXPECT_EQ(toggleCheckbox("x\r\n- [ ] a\r\ny", 1), "x\r\n- [x] a\r\ny");
}

TEST(ReplaceLines, ClampsAndKeepsLineEndings) {
  EXPECT_EQ(replaceLines("0\n1\n2\n3\n4", 1, 4, "a\nb"), "0\na\nb\n4");
  // An empty replacement deletes the lines and leaves no blank one behind.
  EXPECT_EQ(replaceLines("0\n1\n2\n3\n4", 1, 4, ""), "0\n4");
  // The replacement is given with plain line feeds and takes over the carriage returns of the
  // text.
  EXPECT_EQ(replaceLines("0\r\n1\r\n2", 1, 2, "a\nb"), "0\r\na\r\nb\r\n2");
  EXPECT_EQ(replaceLines("0\n1\n2", 2, 1, "x"), "0\n1\nx\n2");
  EXPECT_EQ(replaceLines("0\n1\n2", 10, 12, "x"), "0\n1\n2\nx");
  EXPECT_EQ(replaceLines("0\n1\n2", -5, 1, "x"), "x\n1\n2");
}

TEST(LineAt, CountsLineFeedsBeforeTheOffset) {
  EXPECT_EQ(lineAt("a\nb\nc", 0), 0);
  EXPECT_EQ(lineAt("a\nb\nc", -4), 0);
  EXPECT_EQ(lineAt("a\nb\nc", 1), 0);
  EXPECT_EQ(lineAt("a\nb\nc", 2), 1);
  EXPECT_EQ(lineAt("a\nb\nc", 99), 2);
}

TEST(TableAt, FindsTheTableUnderTheOffset) {
  const QString text = "intro\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter";
  const int header = int(text.indexOf("| a"));
  const int separator = int(text.indexOf("|---"));
  const int body = int(text.indexOf("| 1"));
  // `body + 8` is the closing pipe of the nine-character last row.
  for (int offset : {header, separator, body, body + 8}) {
    auto table = tableAt(text, offset);
    ASSERT_TRUE(table) << offset;
    EXPECT_EQ(table->start, 1);
    // The separator takes up a line but is no row: three lines, two rows.
    EXPECT_EQ(table->end, 4);
    EXPECT_EQ(table->table.rows(), QList<QStringList>({{"a", "b"}, {"1", "2"}}));
  }
  // This offset lies on the empty line right after the table.
  EXPECT_FALSE(tableAt(text, int(text.indexOf("\n\n")) + 1));
  EXPECT_FALSE(tableAt(text, 0));
  EXPECT_FALSE(tableAt("no tables here", 3));
}

// Columns are at least three wide and measured after escaping, so "a|b" needs four dashes.
// Alignment shows only in the colons; right-aligned cells are still padded on their right.
TEST(TableToMarkdown, WritesAnAlignedPipeTable) {
  EXPECT_EQ(MdTable(QList<QStringList>{{""}}).toMarkdown(), "|     |\n| --- |");
  EXPECT_EQ(MdTable(QList<QStringList>{{"a|b"}}).toMarkdown(), "| a\\|b |\n| ---- |");
  EXPECT_EQ(MdTable(QList<QStringList>{{"a\r\nb"}}).toMarkdown(), "| a b |\n| --- |");
  EXPECT_EQ(MdTable({{"c"}}, {MdAlign::center}).toMarkdown(), "| c   |\n| :-: |");
  EXPECT_EQ(MdTable({{"left", "r"}, {"1", "22"}}, {MdAlign::left, MdAlign::right}).toMarkdown(),
            "| left | r   |\n| :--- | --: |\n| 1    | 22  |");
  EXPECT_EQ(MdTable{QList<QStringList>()}.toMarkdown(), "");
}

TEST(TableToMarkdown, ParsesBackIntoTheSameTable) {
  // The cells hold what could be misread on the way back: pipes, a trailing backslash,
  // separator-like dashes and block markers.
  const MdTable tables[] = {
      MdTable({{"Name", "Qty", "Note"}, {"milk", "2", "a | b"}, {"", "", "*x*"}},
              {MdAlign::left, MdAlign::right, MdAlign::center}),
      MdTable(QList<QStringList>{{"a"}, {"b"}, {"c"}}),
      MdTable({{"h1", "h2"}, {"x \\ y", "z\\"}}, {MdAlign::none, MdAlign::center}),
      MdTable::empty(3, 4),
      MdTable(QList<QStringList>{{"---", ":-:"}, {"# not", "> quote"}}),
  };
  for (const MdTable& table : tables) {
    const QString markdown = table.toMarkdown();
    const QList<MdBlock> blocks = parseMarkdown(markdown);
    ASSERT_EQ(blocks.size(), 1) << markdown.toStdString();
    const auto* parsed = std::get_if<MdTableBlock>(&blocks[0]);
    ASSERT_TRUE(parsed) << markdown.toStdString();
    EXPECT_EQ(parsed->table, table) << markdown.toStdString();
    EXPECT_EQ(parsed->end, table.rowCount() + 1);
  }
}

// Brackets, parentheses and breaks become spaces, then runs of blanks shrink to one and the ends
// are trimmed. That is why "[b].png" leaves a space before the dot.
TEST(AttachmentImageMarkdown, CleansTheName) {
  EXPECT_EQ(attachmentImageMarkdown("plan (final)\n[b].png", "a1"),
            "![plan final b .png](attachment:a1)");
  EXPECT_EQ(attachmentImageMarkdown("[]()", "x"), "![](attachment:x)");
  EXPECT_EQ(attachmentImageMarkdown("  a \t b  ", "id-2"), "![a b](attachment:id-2)");
}
