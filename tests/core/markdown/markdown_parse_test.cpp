/*
 * Runs the Markdown block parser over small texts and compares a one-line description of the
 * resulting blocks with the expected one. A description gives the kind, the content and the lines
 * taken, as in @0-2, where the end is exclusive. The listed cases go through one parameterized
 * test; separate tests cover the splitting of a table row into cells and the rule that blocks keep
 * text order and take in the non-blank lines.
 */
#include "core/markdown/markdown_parse.h"

#include "markdown_describe.h"
#include "markdown_printers.h"

#include <gtest/gtest.h>

using namespace core;
using mdtest::describe;

namespace {

struct BlockCase {
  const char* text;
  QStringList blocks;
};

// GoogleTest calls this to name a parameter; without it the struct would be printed as raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.text; }

class ParseMarkdown : public testing::TestWithParam<BlockCase> {};

TEST_P(ParseMarkdown, GivesTheExpectedBlocks) {
  const BlockCase& c = GetParam();
  EXPECT_EQ(describe(parseMarkdown(QString::fromUtf8(c.text))), c.blocks) << c.text;
}

// Two spaces of indent make a level, rounded down: 1 space gives level 0, 3 give 1 and 5 give 2,
// while a tab counts as a full level. In tables, aligns reads 0 for none, 1 for left, 2 for centre
// and 3 for right, so ":-- | --:" gives 1,3. A fence closes on a line of its own character: "~~~"
// inside a backtick fence stays code, and an unclosed fence runs to the end of the text.
const BlockCase blockCases[] = {
    // blank input
    {"", {}},
    {"  \n\t\n \u00a0", {}},
    // headings
    {"# Title", {"H1 Title @0-1"}},
    {"###### six", {"H6 six @0-1"}},
    {"####### seven", {"P ####### seven @0-1"}},
    {"#Title", {"P #Title @0-1"}},
    {" # Title", {"P  # Title @0-1"}},
    {"# Title ##", {"H1 Title @0-1"}},
    {"# Title##", {"H1 Title @0-1"}},
    {"# ", {"H1  @0-1"}},
    {"## a # b", {"H2 a # b @0-1"}},
    {"#\ttab  ", {"H1 tab @0-1"}},
    // rules
    {"***", {"R @0-1"}},
    {"* * *", {"R @0-1"}},
    {"- - -", {"R @0-1"}},
    {"___", {"R @0-1"}},
    {"  --  -  ", {"R @0-1"}},
    {"-*-", {"P -*- @0-1"}},
    {"--", {"P -- @0-1"}},
    // check items
    {"- [x]", {"L check level=0 n=1 x  @0-1"}},
    {"- [X] done", {"L check level=0 n=1 x done @0-1"}},
    {"- [ ]", {"L check level=0 n=1  @0-1"}},
    {"* [ ]   open", {"L check level=0 n=1 open @0-1"}},
    {"- [x]done", {"L bullet level=0 n=1 [x]done @0-1"}},
    // bullets and ordered items
    {"-item", {"P -item @0-1"}},
    {"- ", {"L bullet level=0 n=1  @0-1"}},
    {"+   spaced", {"L bullet level=0 n=1 spaced @0-1"}},
    {"1) a", {"L ordered level=0 n=1 a @0-1"}},
    {"1. a", {"L ordered level=0 n=1 a @0-1"}},
    {"007. x", {"L ordered level=0 n=7 x @0-1"}},
    {"123456789. nine", {"L ordered level=0 n=123456789 nine @0-1"}},
    {"1234567890. ten", {"P 1234567890. ten @0-1"}},
    {"1.a", {"P 1.a @0-1"}},
    // levels
    {"\t- a", {"L bullet level=1 n=1 a @0-1"}},
    {" - a", {"L bullet level=0 n=1 a @0-1"}},
    {"   - a", {"L bullet level=1 n=1 a @0-1"}},
    {"     - a", {"L bullet level=2 n=1 a @0-1"}},
    {"\t\t1. a", {"L ordered level=2 n=1 a @0-1"}},
    // fences
    {"```js\ncode\n\n  more\n```", {"C code\n\n  more @0-5"}},
    {"```\n```", {"C  @0-2"}},
    {"```\nopen\n\nstill", {"C open\n\nstill @0-4"}},
    {"```\na\n   ```", {"C a @0-3"}},
    {"```\na\n````x\nb", {"C a @0-3", "P b @3-4"}},
    {"```\na\n~~~\nb", {"C a\n~~~\nb @0-4"}},
    {"~~~\na\n~~~", {"C a @0-3"}},
    // tables
    {"a | b\n---", {"P a | b @0-1", "R @1-2"}},
    {"| a\n---", {"T a aligns=0 @0-2"}},
    {"| a | b |\n|---|---|---|", {"P | a | b |\n|---|---|---| @0-2"}},
    {"a | b\n:-- | --: \n1 | 2\nx", {"T a|b / 1|2 aligns=1,3 @0-3", "P x @3-4"}},
    {"|a|b|\n|:-:|-|\n|1|2|3|", {"T a|b| / 1|2|3 aligns=2,0,0 @0-3"}},
    {"| a | |\n|--|--|\n| x \\| y | z |", {"T a| / x | y|z aligns=0,0 @0-3"}},
    // quotes
    {"> a\n>b\n\n> c", {"Q a\nb @0-2", "Q c @3-4"}},
    {">", {"Q  @0-1"}},
    {">  a", {"Q  a @0-1"}},
    // paragraphs
    {"a\nb\n\nc", {"P a\nb @0-2", "P c @3-4"}},
    {"a\n- b", {"P a @0-1", "L bullet level=0 n=1 b @1-2"}},
    {"a\n- [ ] b", {"P a @0-1", "L check level=0 n=1 b @1-2"}},
    {"a\n> b", {"P a @0-1", "Q b @1-2"}},
    {"a\n```\nb", {"P a @0-1", "C b @1-3"}},
    {"a\n# b", {"P a @0-1", "H1 b @1-2"}},
    {"a\n---", {"P a @0-1", "R @1-2"}},
    {"a\nx | y", {"P a\nx | y @0-2"}},
    {"a\nx | y\n--|--", {"P a @0-1", "T x|y aligns=0,0 @1-3"}},
    {"  indented\n\tcode", {"P   indented\n\tcode @0-2"}},
    {"Title\n===", {"P Title\n=== @0-2"}},
    // CR LF
    {"# A\r\n- b\r\n", {"H1 A @0-1", "L bullet level=0 n=1 b @1-2"}},
    {"- a\r\r\n", {"P - a\r @0-1"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseMarkdown, testing::ValuesIn(blockCases));

}  // namespace

TEST(SplitTableRow, HandlesOuterAndEscapedPipes) {
  EXPECT_EQ(splitTableRow(u"| a | |"), QStringList({"a", ""}));
  EXPECT_EQ(splitTableRow(u"a|b"), QStringList({"a", "b"}));
  EXPECT_EQ(splitTableRow(u"| a \\| b |"), QStringList({"a | b"}));
  // The last pipe is escaped, so it is cell text and not the closing border.
  EXPECT_EQ(splitTableRow(u"| a \\|"), QStringList({"a |"}));
  EXPECT_EQ(splitTableRow(u"\\q|"), QStringList({"\\q"}));
  EXPECT_EQ(splitTableRow(u"|"), QStringList({""}));
}

TEST(ParseMarkdown, EveryNonBlankLineBelongsToOneBlock) {
  const QString text =
      "# h\npara\nmore | pipes\n\n- a\n  - b\n1. c\n> q\n\n```\nx\n\ny\n```\n|a|b|\n|-|-|\n|1|2|\n"
      "***\ntail";
  const QStringList lines = mdLines(text);
  // Holds the index of the block that took the line, or -1; a blank line between blocks may keep
  // the -1.
  QList<int> owner(lines.size(), -1);
  const QList<MdBlock> blocks = parseMarkdown(text);
  int last = 0;
  for (int k = 0; k < blocks.size(); ++k) {
    const MdBlockLines& l = linesOf(blocks[k]);
    // A start below the previous end would mean two blocks share a line or come out of order; a
    // gap is allowed.
    EXPECT_GE(l.start, last);
    EXPECT_GT(l.end, l.start);
    for (int i = l.start; i < l.end; ++i) owner[i] = k;
    last = l.end;
  }
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].trimmed().isEmpty()) {
      EXPECT_GE(owner[i], 0) << "line " << i;
    }
  }
}
