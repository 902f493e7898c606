/*
 * Checks what the Markdown renderers give for small notes: plain text without markup, text for a
 * file with drawn markup and addresses, and HTML. Results are compared with exact strings, so
 * spacing and line ends count. The HTML tests also pin down escaping and which link and picture
 * addresses survive, including those an attachment callback supplies. The last test reads the
 * plain text through a note, after installing the renderer.
 */
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_export.h"
#include "models/note.h"

#include "markdown_printers.h"

#include <gtest/gtest.h>

using namespace core;

TEST(MarkdownToPlain, GivesOneLinePerLineWithoutMarkup) {
  EXPECT_EQ(markdownToPlain("# Title\n\nSome *text*"), "Title\nSome text");
  EXPECT_EQ(markdownToPlain("# Title\n\n---\n\nSome *text*"), "Title\nSome text");
  // A level is indented by two spaces here, against four in markdownToText.
  EXPECT_EQ(markdownToPlain("- a\n  - b\n  1. c"), "\u2022 a\n  \u2022 b\n  1. c");
  EXPECT_EQ(markdownToPlain("- [x] done\n- [ ] open"), "[x] done\n[ ] open");
  // Empty cells are dropped before joining, so a and b meet with one separator; the row of three
  // empty cells still gives its own empty line.
  EXPECT_EQ(markdownToPlain("| a | | b |\n|-|-|-|\n| | | |"), "a \u00b7 b\n");
  EXPECT_EQ(markdownToPlain("> **q**\n> r\n\n```\nx\n\ny\n```"), "q\nr\nx\n\ny");
  EXPECT_EQ(markdownToPlain("see ![pic](attachment:a1)"), "see pic");
  EXPECT_EQ(markdownToPlain(""), "");
}

TEST(MarkdownToText, SeparatesBlocksAndDrawsMarkup) {
  EXPECT_EQ(markdownToText("- a\n- b\n\npara"), "\u2022 a\n\u2022 b\n\npara");
  // The underline is as long as the title but at least 3 and at most 80: "Hi" has 2 characters and
  // gets 3, and a title of 100 gets 80.
  EXPECT_EQ(markdownToText("# Hi"), "Hi\n===");
  EXPECT_EQ(markdownToText("## Sub"), "Sub\n---");
  EXPECT_EQ(markdownToText("### Deep"), "Deep");
  EXPECT_EQ(markdownToText("# " + QString(100, 'x')), QString(100, 'x') + "\n" + QString(80, '='));
  EXPECT_EQ(markdownToText("***"), QString(20, QChar(0x2014)));
  EXPECT_EQ(markdownToText("> a\n> b"), "    a\n    b");
  EXPECT_EQ(markdownToText("- [x] t\n  - [ ] u\n3. v"), "\u2611 t\n    \u2610 u\n3. v");
  EXPECT_EQ(markdownToText("![](x) ![alt](y)"), "[image] [alt]");
  EXPECT_EQ(markdownToText("a\n\n\n"), "a");
}

// A text file keeps every address the note wrote inline, after its text.
TEST(MarkdownToText, KeepsTheAddressesOfLinksAndPictures) {
  const struct {
    const char* markdown;
    const char* text;
  } cases[] = {
      {"see [page](https://a.example/p?q=1) now", "see page (https://a.example/p?q=1) now"},
      {"![p](https://a.example/p.png)", "[p] (https://a.example/p.png)"},
      {"[**bold** and more](https://a.example)", "bold and more (https://a.example)"},
      {"[one](https://a.example)[two](https://b.example)",
       "one (https://a.example)two (https://b.example)"},
      {"[https://a.example](https://a.example)", "https://a.example"},
      {"[mail](mailto:a@b.example)", "mail (mailto:a@b.example)"},
      // The address the web page would carry: a bare host gets its scheme,
      // an unsafe link none.
      {"[site](a.example/p)", "site (https://a.example/p)"},
      {"[run](javascript:go)", "run"},
      {"![local](file:///p.png)", "[local]"},
      // The attachments are listed apart, with their addresses.
      {"![scan](attachment:a1) [file](attachment:a2)", "[scan] file"},
      {"> [q](https://a.example)", "    q (https://a.example)"},
      {"| [c](https://a.example) |\n|-|", "c (https://a.example)\n---------------------"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(markdownToText(QString::fromUtf8(c.markdown)), QString::fromUtf8(c.text))
        << c.markdown;
  }
  // A title's line counts what is shown: an emoji is one character.
  EXPECT_EQ(markdownToText(QStringLiteral("# \U0001F600 Hi")),
            QStringLiteral("\U0001F600 Hi\n===="));
  // Six UTF-16 units show as two characters: the accent joins its letter and the skin tone joins
  // the thumb.
  EXPECT_EQ(shownLength(QStringLiteral("e\u0301\U0001F44D\U0001F3FD")), 2);
}

TEST(TableToText, AlignsColumns) {
  MdTable right({{"n"}, {"1"}, {"100"}}, {MdAlign::right});
  EXPECT_EQ(tableToText(right), "  n\n---\n  1\n100");
  // Width 4 leaves 3 spaces around "a": 1 goes before it and 2 after. Spaces at the end of a row
  // are cut, so the header ends at x.
  MdTable center({{"abcd", "x"}, {"a", "yy"}}, {MdAlign::center, MdAlign::none});
  EXPECT_EQ(tableToText(center), "abcd  x\n----  --\n a    yy");
  EXPECT_EQ(tableToText(MdTable(QList<QStringList>{{"", ""}})), "\n-  -");
  EXPECT_EQ(tableToText(MdTable{QList<QStringList>()}), "");
}

TEST(MarkdownToHtml, BuildsNestedListsAndBlocks) {
  // A change of list kind at the same level closes one list and opens the next; a start number is
  // written when the first item is not 1, as with 3 below.
  EXPECT_EQ(markdownToHtml("- a\n1. b"), "<ul>\n<li>a</li></ul>\n<ol>\n<li>b</li></ol>\n");
  EXPECT_EQ(markdownToHtml("3. a\n4. b"), "<ol start=\"3\">\n<li>a</li>\n<li>b</li></ol>\n");
  // The nested list goes inside the item a, whose closing tag therefore comes after the inner
  // list's.
  EXPECT_EQ(markdownToHtml("- a\n  - b\n- c"),
            "<ul>\n<li>a<ul>\n<li>b</li></ul>\n</li>\n<li>c</li></ul>\n");
  EXPECT_EQ(markdownToHtml("- [x] d\n- [ ] o\n\np"),
            "<ul>\n<li class=\"check done\"><input type=\"checkbox\" disabled checked> "
            "<span>d</span></li>\n<li class=\"check\"><input type=\"checkbox\" disabled> "
            "<span>o</span></li></ul>\n<p>p</p>\n");
  EXPECT_EQ(markdownToHtml("a\nb"), "<p>a<br>\nb</p>\n");
  EXPECT_EQ(markdownToHtml("> a\n> *b*"), "<blockquote><p>a<br>\n<em>b</em></p></blockquote>\n");
  EXPECT_EQ(markdownToHtml("## H *i*\n***\n```\n<x>\n```"),
            "<h2>H <em>i</em></h2>\n<hr>\n<pre><code>&lt;x&gt;</code></pre>\n");
  EXPECT_EQ(markdownToHtml("|a|b|\n|:-|-:|\n|1|2|"),
            "<table>\n<thead><tr>\n<th style=\"text-align:left\">a</th>\n"
            "<th style=\"text-align:right\">b</th>\n</tr></thead>\n<tbody>\n"
            "<tr><td style=\"text-align:left\">1</td><td style=\"text-align:right\">2</td></tr>\n"
            "</tbody></table>\n");
}

TEST(InlineToHtml, WrapsFlagsInOrder) {
  // The nesting of the tags is fixed, not taken from the note: strong is the outer mark in the
  // source, yet em comes out as the outer tag.
  EXPECT_EQ(inlineToHtml("**_x_**"), "<em><strong>x</strong></em>");
  // The first two stars open strong and the next pair closes it; the third star stays text inside,
  // and the last one stays text after.
  EXPECT_EQ(inlineToHtml("***x***"), "<strong>*x</strong>*");
  EXPECT_EQ(inlineToHtml("~~**`c`**~~"), "<s><strong><code>c</code></strong></s>");
  EXPECT_EQ(inlineToHtml("[**a**](b.ru)"), "<a href=\"https://b.ru\"><strong>a</strong></a>");
}

TEST(Html, EscapesEverythingFromTheNote) {
  EXPECT_EQ(htmlEscape(u"<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  EXPECT_EQ(inlineToHtml("<script>alert('x')</script>"),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;");
  EXPECT_EQ(inlineToHtml("`<b>`"), "<code>&lt;b&gt;</code>");
  // A raw quote in the address would end the attribute and let onerror become one of its own, so
  // it must come out as an entity.
  EXPECT_EQ(inlineToHtml("![\"><script>](https://x/\"onerror=\"a)"),
            "<img src=\"https://x/&quot;onerror=&quot;a\" alt=\"&quot;&gt;&lt;script&gt;\">");
  EXPECT_EQ(inlineToHtml("[x](https://a/\"onmouseover=\"b)"),
            "<a href=\"https://a/&quot;onmouseover=&quot;b\">x</a>");
  EXPECT_EQ(inlineToHtml("![<i>](rel.png)"), "<span class=\"img\">[&lt;i&gt;]</span>");
  EXPECT_EQ(markdownToHtml("|<a>|\n|-|\n|&|"),
            "<table>\n<thead><tr>\n<th>&lt;a&gt;</th>\n</tr></thead>\n<tbody>\n"
            "<tr><td>&amp;</td></tr>\n</tbody></table>\n");
}

TEST(Html, LinksOnlyCarrySafeAddresses) {
  // The address ends at the first closing bracket, the one right after the 1, which leaves the
  // second bracket as text after x.
  EXPECT_EQ(inlineToHtml("[x](javascript:alert(1))"), "x)");
  EXPECT_EQ(inlineToHtml("[x]( JavaScript:alert`1` )"), "x");
  EXPECT_EQ(inlineToHtml("[x](data:text/html,<b>)"), "x");
  EXPECT_EQ(inlineToHtml("[x](file:///etc/passwd)"), "x");
  EXPECT_EQ(inlineToHtml("[x](vbscript:msgbox)"), "x");
  EXPECT_EQ(inlineToHtml("[mail](a@b.ru)"), "<a href=\"mailto:a@b.ru\">mail</a>");
  EXPECT_EQ(inlineToHtml("[t](tel:+7123)"), "<a href=\"tel:+7123\">t</a>");
}

TEST(SafeHref, AllowsWebMailAndPhoneSchemesOnly) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://a.b/c", QString("https://a.b/c")},
      {" http://a.b ", QString("http://a.b")},
      {"HTTP://A.B", QString("HTTP://A.B")},
      {"mailto:a@b.c", QString("mailto:a@b.c")},
      {"tel:+1", QString("tel:+1")},
      {"a@b.c", QString("mailto:a@b.c")},
      {"a@b.c/x", QString("https://a@b.c/x")},
      {"example.com/path", QString("https://example.com/path")},
      {"javascript:alert(1)", std::nullopt},
      {"JAVASCRIPT:alert(1)", std::nullopt},
      {"data:text/html;base64,AAAA", std::nullopt},
      {"file:///c:/x", std::nullopt},
      {"vbscript:x", std::nullopt},
      {"blob:https://a/b", std::nullopt},
      {"java\tscript:alert(1)", QString("https://java\tscript:alert(1)")},
      {"\x01javascript:alert(1)", QString("https://\x01javascript:alert(1)")},
      {"1http:x", QString("https://1http:x")},
      // A mail program is handed only what the program's own opener hands it.
      {"mailto:a@b.c?attach=/etc/passwd", QString("mailto:a@b.c")},
      {"MAILTO:a@b.c?Attach=%2Fetc%2Fpasswd", QString("mailto:a@b.c")},
      {"mailto:a@b.c?subject=Hi&attach=/etc/passwd&body=x",
       QString("mailto:a@b.c?subject=Hi&body=x")},
      {"a@b.c?attachment=x", QString("mailto:a@b.c")},
  };
  for (const auto& [link, expected] : cases) EXPECT_EQ(safeHref(link), expected) << link;
}

TEST(Html, ResolvesAttachmentImagesThroughTheCaller) {
  QStringList asked;
  AttachmentHref resolve = [&](const QString& source) -> std::optional<QString> {
    asked.append(source);
    if (source == "attachment:a1") return QString("https://files/a1?t=1&u=2");
    if (source == "attachment:bad") return QString("javascript:alert(1)");
    return std::nullopt;
  };
  EXPECT_EQ(inlineToHtml("![p](attachment:a1)", resolve),
            "<img src=\"https://files/a1?t=1&amp;u=2\" alt=\"p\">");
  // The lookup gets the source with its attachment prefix, once for the one picture; this is
  // checked before the later calls add to the list.
  EXPECT_EQ(asked, QStringList({"attachment:a1"}));
  EXPECT_EQ(inlineToHtml("![p](attachment:zz)", resolve), "<span class=\"img\">[p]</span>");
  // What the lookup returns is checked as well: a script address is refused, and the empty label
  // shows as the word image.
  EXPECT_EQ(inlineToHtml("![](attachment:bad)", resolve), "<span class=\"img\">[image]</span>");
  EXPECT_EQ(inlineToHtml("![p](attachment:a1)"), "<span class=\"img\">[p]</span>");
  EXPECT_EQ(inlineToHtml("![p](pics/a.png)", resolve), "<span class=\"img\">[p]</span>");
  EXPECT_EQ(inlineToHtml("![p](data:image/svg+xml,<svg>)", resolve),
            "<span class=\"img\">[p]</span>");
  // A label ends at the first "](", so an image cannot sit inside a link.
  EXPECT_EQ(inlineToHtml("[![p](https://i/p.png)](https://x)"),
            "<a href=\"https://i/p.png\">![p</a>](https://x)");
}

TEST(NotePlainBody, RendersTheBodyThroughTheMarkdownRenderer) {
  // Installed before the first plainBody call, since the expected text is the rendered one.
  installPlainTextRenderer();
  models::Note note;
  note.body = "# Список\n\n- [x] **хлеб**\n- молоко";
  EXPECT_EQ(note.plainBody(), "Список\n[x] хлеб\n\u2022 молоко");
  EXPECT_EQ(note.displayTitle(), "Список");
  // The first note's text has already been read by now; the copy must give text from its new body,
  // not that one.
  models::Note changed = note.copyWith({.body = QString("*новое*")});
  EXPECT_EQ(changed.plainBody(), "новое");
}
