/*
 * Runs editing commands on small texts whose selection is drawn inside the string itself. parse()
 * turns the marked string into an EditValue, a command changes it and show() draws the result
 * back, so one string comparison covers both text and selection. Each command is held as a
 * Command, which lets wraps, prefixes, links, images and blocks share one table and one loop.
 * Offsets outside the text cannot be drawn with marks, so the clamping test builds those values by
 * hand. The list continuation test instead gives the formatter the values before and after a typed
 * line break.
 */
#include "core/markdown/markdown_commands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace core;

namespace {

// The selection written in the text: "a|b" a caret, "a{word}b" a selection;
// a text without marks has no selection.
EditValue parse(QString s) {
  // The caret mark is looked for first and wins over braces, so a case cannot hold a literal '|'
  // in its text. "a|b" becomes "ab" with the caret at 1.
  const int caret = int(s.indexOf(u'|'));
  if (caret >= 0) {
    s.remove(caret, 1);
    return {s, EditSelection{caret, caret}};
  }
  const int open = int(s.indexOf(u'{'));
  const int close = int(s.indexOf(u'}'));
  // Without a '{', or with no '}' after it, the text comes back as written and has no selection.
  if (open < 0 || close < open) return {s, std::nullopt};
  // The later mark goes first so that `open` still points at its brace. Removing '{' then moves
  // the end back by one: "a{word}b" has braces at 1 and 6 and gives the selection 1 to 5.
  s.remove(close, 1);
  s.remove(open, 1);
  return {s, EditSelection{open, close - 1}};
}

// Reverses parse(), except that base and extent are sorted, so a backward selection looks the same
// as a forward one. A value without a selection shows bare text, which keeps it distinct from a
// caret at the end.
QString show(const EditValue& v) {
  if (!v.selection) return v.text;
  QString s = v.text;
  const int a = std::min(v.selection->base, v.selection->extent);
  const int b = std::max(v.selection->base, v.selection->extent);
  if (a == b) return s.insert(a, u'|');
  // The end mark is inserted first; the other order would shift `b` by one.
  return s.insert(b, u'}').insert(a, u'{');
}

using Command = std::function<EditValue(const EditValue&)>;

// The lambda keeps the bare pointers, so callers must pass strings that outlive it, such as
// literals. The Cyrillic placeholder has five UTF-16 units but ten UTF-8 bytes, so a selection
// measured in bytes would show up as a misplaced brace.
Command wrap(const char* open, const char* close) {
  return [=](const EditValue& v) { return wrapSelection(v, open, close, QStringLiteral("текст")); };
}
Command prefix(LinePrefix p) {
  return [=](const EditValue& v) { return toggleLinePrefix(v, p); };
}
Command link(const char* address) {
  return [=](const EditValue& v) { return insertLink(v, QString::fromUtf8(address)); };
}
const Command bold = wrap("**", "**");
const Command code = [](const EditValue& v) { return toggleCode(v); };
const Command image = [](const EditValue& v) { return insertImage(v, "![p](attachment:1)"); };
const Command block = [](const EditValue& v) { return insertBlock(v, "B"); };

// `before` and `after` use the marks of parse(), and `name` is printed when the row fails.
struct CommandCase {
  const char* name;
  Command command;
  const char* before;
  const char* after;
};

}  // namespace

// Inserted placeholders end up selected, so the next keystroke replaces them, while links, images
// and blocks leave a caret behind the inserted text.
TEST(MarkdownCommands, TransformTheEditingValue) {
  // Several rows differ only in one edge. An image at "ab|cd" brings its own break on both sides,
  // but at "ab|\ncd" it reuses the break already there. A selection that ends at a line start
  // leaves that line without a prefix.
  const CommandCase cases[] = {
      {"bold on a caret", bold, "a|b", "a**{текст}**b"},
      {"bold again unwraps", bold, "a**{текст}**b", "a{текст}b"},
      {"spaces stay outside", bold, "{ word }", " **{word}** "},
      {"marks inside the selection", bold, "{**word**}", "{word}"},
      {"empty pair is wrapped again", bold, "**|**", "****{текст}****"},
      {"italic inside bold", wrap("*", "*"), "**{word}**", "*{word}*"},
      {"code on a caret", code, "a|b", "a`{code}`b"},
      {"code on one line", code, "x {one} y", "x `{one}` y"},
      {"code over lines", code, "para a{b\nc}d more", "para a\n\n```\nb\nc\n```\n\n|d more"},
      {"code drops one final break", code, "{x\ny\n}z", "```\nx\ny\n```\n\n|z"},
      {"numbers skip blank lines", prefix(LinePrefix::ordered), "{a\n\nb}", "{1. a\n\n2. b}"},
      {"numbers removed", prefix(LinePrefix::ordered), "{1. a\n\n2. b}", "{a\n\nb}"},
      {"no-break space line is blank", prefix(LinePrefix::ordered), "{a\n\u00a0\nb}",
       "{1. a\n\u00a0\n2. b}"},
      {"bullet replaces number", prefix(LinePrefix::bullet), "1. a|", "- a|"},
      {"heading replaces bullet", prefix(LinePrefix::heading), "- a|", "## a|"},
      {"heading removed", prefix(LinePrefix::heading), "# Title|", "Title|"},
      {"seven hashes are no heading", prefix(LinePrefix::heading), "####### x|", "## ####### x|"},
      {"bullet on an empty line", prefix(LinePrefix::bullet), "|", "- |"},
      {"a task item is no bullet", prefix(LinePrefix::bullet), "- [ ] a|", "- a|"},
      {"indented bullet removed", prefix(LinePrefix::bullet), "  * x|", "  x|"},
      {"check added", prefix(LinePrefix::check), "- a|", "- [ ] a|"},
      {"check removed", prefix(LinePrefix::check), "- [x] a|", "a|"},
      {"quote removed, indent kept", prefix(LinePrefix::quote), "  >q|", "  q|"},
      {"selection ending at a line start", prefix(LinePrefix::bullet), "{a\n}b", "{- a}\nb"},
      {"link text escaped, target encoded", link(" a b "), "{see [docs]}",
       "[see [docs\\]](a%20b)|"},
      {"parentheses in the target", link("https://en.wikipedia.org/wiki/Set_(mathematics)"), "|",
       "[https://en.wikipedia.org/wiki/Set_(mathematics)]"
       "(https://en.wikipedia.org/wiki/Set_%28mathematics%29)|"},
      {"image mid line", image, "ab|cd", "ab\n![p](attachment:1)\n|cd"},
      {"image before a break", image, "ab|\ncd", "ab\n![p](attachment:1)|\ncd"},
      {"block after a paragraph", block, "intro|", "intro\n\nB\n|"},
      {"block before a blank line", block, "a\n|\n\nz", "a\n\nB|\n\nz"},
      {"never focused: at the end", image, "ab", "ab\n![p](attachment:1)\n|"},
      {"never focused: link", link("x"), "ab", "ab[x](x)|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.command(parse(QString::fromUtf8(c.before)))), QString::fromUtf8(c.after))
        << c.name;
  }
}

// In "ab" the selection 1 to 99 shrinks to 1 to 2, so only "b" is wrapped.
TEST(MarkdownCommands, ClampSelectionsOutsideTheText) {
  EXPECT_EQ(show(bold({"ab", EditSelection{1, 99}})), "a**{b}**");
  EXPECT_EQ(show(bold({"ab", EditSelection{99, 99}})), "ab**{текст}**");
  // A negative offset counts as no selection: the placeholder goes to the end of the text, not to
  // position 0.
  EXPECT_EQ(show(bold({"ab", EditSelection{-1, 0}})), "ab**{текст}**");
  // Both 50 and 40 clamp to 3, the end of "a\nb", so the selection collapses to a caret and only
  // the second line is quoted.
  EXPECT_EQ(show(prefix(LinePrefix::quote)({"a\nb", EditSelection{50, 40}})), "a\n> b|");
}

TEST(ListContinuation, ContinuesOrEndsTheItemOnEnter) {
  struct Case {
    const char* before;  // the caret where the line break is typed
    const char* after;
  };
  // Enter repeats the marker with the number raised (9 gives 10) or the box unticked. With nothing
  // between marker and caret, the marker goes and no break is added. "- [ ]" without a following
  // space continues as a plain bullet, and a ten-digit number does not count as a list.
  const Case cases[] = {
      {"  - [x] done|", "  - [x] done\n  - [ ] |"},
      {"3. item|", "3. item\n4. |"},
      {"9) x|", "9) x\n10) |"},
      {"*\tx|", "*\tx\n*\t|"},
      {"> q|", "> q\n> |"},
      {"- a|b", "- a\n- |b"},
      {"- [ ]|", "- [ ]\n- |"},
      {"a\n- |", "a\n|"},
      {"- |item", "|item"},
      {"  1.  |", "|"},
      {"plain|", "plain\n|"},
      {"1234567890. x|", "1234567890. x\n|"},
  };
  const ListContinuationFormatter formatter;
  for (const auto& c : cases) {
    const EditValue before = parse(QString::fromUtf8(c.before));
    // The selection is read without a test, so each `before` needs a caret mark.
    const int caret = before.selection->base;
    // insert() changes the string in place, hence the copy; `before` must still hold the old text
    // for the formatter.
    const EditValue typed{QString(before.text).insert(caret, u'\n'),
                          EditSelection{caret + 1, caret + 1}};
    EXPECT_EQ(show(formatter.formatEditUpdate(before, typed)), QString::fromUtf8(c.after))
        << c.before;
  }
  // Other edits pass unchanged: a letter, a break over a selection, a paste.
  const EditValue item = parse("- a|");
  // The second value has the text of a typed break, but its selection is a range and not a caret
  // after the break, so no marker is added.
  for (const EditValue& edit : {parse("- ab|"), parse("{- a\n}"), parse("- a\n\n|")}) {
    EXPECT_EQ(formatter.formatEditUpdate(item, edit), edit);
  }
  EXPECT_EQ(formatter.formatEditUpdate(parse("{- a}"), parse("\n|")), parse("\n|"));
}
