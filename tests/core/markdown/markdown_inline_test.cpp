/*
 * Checks how parseInline() cuts text into spans. Nested markup comes out as a flat list in which
 * each span carries the flags of all the pairs around it, so "**bold _it_**" gives one bold span
 * and one bold italic span. The table holds exact results by construct, and the last test joins
 * the span texts to see what a reader would see.
 */
#include "core/markdown/markdown_inline.h"

#include "markdown_describe.h"
#include "markdown_printers.h"

#include <gtest/gtest.h>

using namespace core;
using mdtest::describe;

namespace {

// `spans` uses the form of describe(), where the span text stands in literal quotes and flags
// follow.
struct InlineCase {
  const char* text;
  QStringList spans;
};

void PrintTo(const InlineCase& c, std::ostream* os) { *os << c.text; }

class ParseInline : public testing::TestWithParam<InlineCase> {};

TEST_P(ParseInline, GivesTheExpectedSpans) {
  const InlineCase& c = GetParam();
  EXPECT_EQ(describe(parseInline(QString::fromUtf8(c.text))), c.spans) << c.text;
}

const InlineCase inlineCases[] = {
    {"", {}},
    {"plain text", {"\"plain text\""}},
    // escapes
    {"a\\*b", {"\"a*b\""}},
    {"end\\", {"\"end\\\""}},
    {"\\q", {"\"\\q\""}},
    {"\\\\", {"\"\\\""}},
    // code
    {"``", {"\"``\""}},
    {"a ` b", {"\"a ` b\""}},
    {"`**x**`", {"\"**x**\" code"}},
    {"``x`", {"\"`\"", "\"x\" code"}},
    {"a `\\*` b", {"\"a \"", "\"\\*\" code", "\" b\""}},
    // strong and strike
    {"**bold _it_**", {"\"bold \" b", "\"it\" b i"}},
    {"** a**", {"\"** a**\""}},
    {"**a **", {"\"a \" b"}},
    {"**a", {"\"**a\""}},
    {"**x*", {"\"*\"", "\"x\" i"}},
    {"__u__", {"\"u\" b"}},
    {"~~old~~", {"\"old\" s"}},
    {"a ~ b", {"\"a ~ b\""}},
    {"~~a **b**~~", {"\"a \" s", "\"b\" b s"}},
    // emphasis
    {"_a_b_", {"\"a_b\" i"}},
    {"a_b_", {"\"a_b_\""}},
    {"x *y*", {"\"x \"", "\"y\" i"}},
    {"snake_case_name", {"\"snake_case_name\""}},
    {"2*3*4", {"\"2*3*4\""}},
    {"* a*", {"\"* a*\""}},
    {"*a *b*", {"\"a *b\" i"}},
    {"*a**b*", {"\"a**b\" i"}},
    {"*a***", {"\"a**\" i"}},
    {"*a**", {"\"*a**\""}},
    {"*x* y", {"\"x\" i", "\" y\""}},
    {"*x*y", {"\"*x*y\""}},
    {"*\u0436*", {"\"\u0436\" i"}},
    {"\u0436*a*", {"\"\u0436*a*\""}},
    // images
    {"![](attachment:a1)", {"\"\" img=attachment:a1"}},
    {"![a]()", {"\"![a]()\""}},
    {"![*alt*]( pic.png )", {"\"*alt*\" img=pic.png"}},
    {"**![x](y)**", {"\"x\" b img=y"}},
    // links
    {"[a]()", {"\"[a]()\""}},
    {"[a]b](c)", {"\"a]b\" link=c"}},
    {"[](c)", {}},
    {"[see **this**](x)", {"\"see \" link=x", "\"this\" b link=x"}},
    {"[a](b) and [c](d)", {"\"a\" link=b", "\" and \"", "\"c\" link=d"}},
    {"[x](a(b)c)", {"\"x\" link=a(b", "\"c)\""}},
    {"[https://a.b/c](t)", {"\"https://a.b/c\" link=t"}},
    // bare addresses
    {"(see https://ex.am/ple)",
     {"\"(see \"", "\"https://ex.am/ple\" link=https://ex.am/ple", "\")\""}},
    {"go to http://x.ru.", {"\"go to \"", "\"http://x.ru\" link=http://x.ru", "\".\""}},
    {"xhttp://x.ru", {"\"xhttp://x.ru\""}},
    {"http://a", {"\"http://a\""}},
    {"http://ab", {"\"http://ab\" link=http://ab"}},
    {"https://a.b/\u00bb", {"\"https://a.b/\" link=https://a.b/", "\"\u00bb\""}},
};

// Rows become tests numbered by position, so inserting one renames those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ParseInline, testing::ValuesIn(inlineCases));

}  // namespace

TEST(ParseInline, PlainSpansAreNeverEmptyAndTextsJoinToTheVisibleText) {
  const QString text = "a **b** `c` [d](e) ![f](g) _h_ ~~i~~ \\* https://j.k";
  QString visible;
  for (const MdSpan& span : parseInline(text)) {
    // Only images may have empty text, because their label is optional.
    if (!span.image) {
      EXPECT_FALSE(span.text.isEmpty());
    }
    visible += span.text;
  }
  EXPECT_EQ(visible, "a b c d f h i * https://j.k");
}
