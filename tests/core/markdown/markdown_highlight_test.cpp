/*
 * Checks highlightMarkdown() in two ways. A table gives exact runs for short texts, written in the
 * string form of describe(). Randomly glued texts have no known answer, so for them expectCovers()
 * tests only the structure: runs in order, without gaps, merged where their looks are equal. A
 * last test covers MdLook as a value and hash key.
 */
#include "core/markdown/markdown_highlight.h"

#include "markdown_describe.h"
#include "markdown_printers.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

using namespace core;
using mdtest::describe;

namespace {

struct HighlightCase {
  const char* text;
  QStringList runs;
};

// gtest finds this through the namespace of its argument, so it has to stay beside HighlightCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const HighlightCase& c, std::ostream* os) { *os << c.text; }

class Highlight : public testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, GivesTheExpectedRuns) {
  const QString text = QString::fromUtf8(GetParam().text);
  EXPECT_EQ(describe(text, highlightMarkdown(text)), GetParam().runs) << GetParam().text;
}

// Looks add up from the outside in: in "# *x*" the stars carry the heading look as well as markup.
// A ticked item strikes only its text, not its box. An image is split so that its closing ')'
// stands alone and carries the target, while the characters before it are marked imgsrc. A fence
// without a closer runs to the end of the text, and a heading's look stops before the carriage
// return.
const HighlightCase highlightCases[] = {
    {"plain words", {"'plain words' "}},
    {"# Title ##", {"'# ' h1, b, markup", "'Title' h1, b", "' ##' h1, b, markup"}},
    {"## Sub", {"'## ' h2, b, markup", "'Sub' h2, b"}},
    {"# a#", {"'# ' h1, b, markup", "'a#' h1, b"}},
    {"# *x*", {"'# *' h1, b, markup", "'x' h1, b, i", "'*' h1, b, markup"}},
    {"- [x] milk", {"'-' markup", "' ' ", "'[x]' b, marker", "' ' ", "'milk' s, done"}},
    {"  * [ ] a", {"'  ' ", "'*' markup", "' ' ", "'[ ]' b, marker", "' a' "}},
    {"12. item", {"'12.' b, marker", "' item' "}},
    {"- *a*", {"'-' b, marker", "' ' ", "'*' markup", "'a' i", "'*' markup"}},
    {"> *a*", {"'> *' i, quote, markup", "'a' i, quote", "'*' i, quote, markup"}},
    {"see ![pic](attachment:a1) now",
     {"'see ' ", "'![pic](attachment:a1' markup, imgsrc", "')' markup, img img=attachment:a1",
      "' now' "}},
    {"![a](x)![b](y)",
     {"'![a](x' markup, imgsrc", "')' markup, img img=x", "'![b](y' markup, imgsrc",
      "')' markup, img img=y"}},
    {"[site](x)", {"'[' markup", "'site' link link=x", "'](x)' markup"}},
    {"[**a**]( t )",
     {"'[' markup", "'**' markup, link link=t", "'a' b, link link=t", "'**' markup, link link=t",
      "']( t )' markup"}},
    {"a\\*b", {"'a' ", "'\\' markup", "'*b' "}},
    {"`c` x", {"'`' markup", "'c' code", "'`' markup", "' x' "}},
    {"~~s~~", {"'~~' markup", "'s' s", "'~~' markup"}},
    {"go https://a.b/c.", {"'go ' ", "'https://a.b/c' link link=https://a.b/c", "'.' "}},
    {"**a\nb**", {"'**' markup", "'a\nb' b", "'**' markup"}},
    {"```js\ncode\n```\nafter",
     {"'```js' markup, pre", "'\ncode\n' pre", "'```' markup, pre", "'\nafter' "}},
    {"~~~\nrest\n\nof it", {"'~~~' markup, pre", "'\nrest\n\nof it' pre"}},
    {"---", {"'---' markup"}},
    {"|a|b|\n|-|-|\n|x\\|y|z|",
     {"'|' markup", "'a' b", "'|' markup", "'b' b", "'|' markup", "'\n' ", "'|-|-|' markup",
      "'\n' ", "'|' markup", "'x' ", "'\\' markup", "'|y' ", "'|' markup", "'z' ", "'|' markup"}},
    {"# A\r\nb\r\n", {"'# ' h1, b, markup", "'A' h1, b", "'\r\nb\r\n' "}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Highlight, testing::ValuesIn(highlightCases));

// Returns void because the ASSERT macros require it. They end only this function, so a caller that
// loops has to test for the failure itself.
void expectCovers(const QString& text, const QList<MdRun>& runs) {
  if (text.isEmpty()) {
    EXPECT_TRUE(runs.isEmpty());
    return;
  }
  ASSERT_FALSE(runs.isEmpty());
  EXPECT_EQ(runs.first().start, 0);
  EXPECT_EQ(runs.last().end, text.size());
  for (qsizetype k = 0; k < runs.size(); ++k) {
    const MdRun& r = runs[k];
    // Fatal, because a run that is empty or out of place makes the comparisons after it
    // meaningless.
    ASSERT_LT(r.start, r.end) << toDebugText(r).toStdString();
    if (k > 0) {
      ASSERT_EQ(runs[k - 1].end, r.start) << toDebugText(r).toStdString();
      // Neighbours with equal looks should have been one run; image runs are left out since they
      // must stay one character long.
      if (!r.look.image) {
        EXPECT_FALSE(runs[k - 1].look == r.look) << "unmerged at " << r.start;
      }
    }
    if (r.look.image) {
      EXPECT_EQ(r.end - r.start, 1);
      EXPECT_EQ(text[r.start], u')');
    }
  }
}

}  // namespace

// Registered under "Highlight", while the table rows run under "Cases/Highlight", so the shared
// name does not clash.
TEST(Highlight, EmptyTextHasNoRuns) { EXPECT_TRUE(highlightMarkdown("").isEmpty()); }

TEST(Highlight, RunsCoverGeneratedTextExactly) {
  // Pieces of every construct, glued at random, so that openers, closers and
  // block markers meet in all orders.
  const QStringList pieces = {
      "# ",      "## ",         " ##",    "- ",         "* ",     "1. ", "- [ ] ", "- [x] ",
      "> ",      "```",         "~~~",    "|",          "---",    "\\",  "`",      "*",
      "**",      "_",           "__",     "~~",         "![",     "](",  ")",      "[",
      "http://", "https://a.b", "a",      "word",       " ",      "\n",  "\n\n",   "\r\n",
      "\t",      "\u00a0",      "\u2028", "\U0001F600", "\u0436", ".",   ":--",    "|:-:|"};
  // The fixed seed repeats the same texts on each run. Another standard library may draw different
  // ones, because the distributions are not specified exactly.
  std::mt19937 rng(20261215);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
  // Length 0 is possible and reaches the empty-text branch of expectCovers().
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    QString text;
    for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
    SCOPED_TRACE(text.toStdString());
    expectCovers(text, highlightMarkdown(text));
    // Stops at the first broken text, which the trace above prints, instead of repeating the
    // failure for up to 3000 rounds.
    if (HasFatalFailure()) return;
  }
}

TEST(MdLook, ComparesHashesAndCopiesByValue) {
  const MdLook plain;
  const MdLook linked = plain.copyWith({.markup = true, .link = QString("x")});
  EXPECT_TRUE(linked.markup);
  EXPECT_EQ(linked.link, QString("x"));
  // A field that is not given keeps its value: setting bold leaves the link in place.
  EXPECT_EQ(linked.copyWith({.bold = true}).link, QString("x"));
  EXPECT_FALSE(plain == linked);
  EXPECT_EQ(linked, plain.copyWith({.markup = true, .link = QString("x")}));
  // QHash needs equal looks to have equal hashes; otherwise the lookup below could miss its entry.
  EXPECT_EQ(qHash(linked), qHash(plain.copyWith({.markup = true, .link = QString("x")})));
  QHash<MdLook, int> byLook{{plain, 1}, {linked, 2}};
  EXPECT_EQ(byLook.value(linked), 2);
  EXPECT_EQ(toDebugText(MdLook{.heading = 2, .bold = true, .markup = true}), "h2, b, markup");
  EXPECT_EQ(toDebugText(MdRun{0, 3, MdLook{.code = true}}), "MdRun(0-3 code)");
}
