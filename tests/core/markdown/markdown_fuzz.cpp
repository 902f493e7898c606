// libFuzzer target: parse, render, edit and highlight arbitrary note text and
// check what must hold for every input. The bytes are read both as UTF-8 and
// as raw UTF-16 code units, so lone surrogates and every control character
// reach the parsers.
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_edit.h"
#include "core/markdown/markdown_export.h"
#include "core/markdown/markdown_highlight.h"
#include "core/markdown/md_chars.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace core;

namespace {

// Aborting makes libFuzzer report the input as a crash and save it. Unlike assert(), this also
// works in builds with NDEBUG.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "markdown invariant broken: %s\n", what);
    std::abort();
  }
}

// `at` holds the end of the previous run. Each run must start there, and the last must end at the
// text's length, so together the runs cover each code unit once.
void checkRuns(const QString& text) {
  const QList<MdRun> runs = highlightMarkdown(text);
  check(text.isEmpty() == runs.isEmpty(), "runs exist exactly for non-empty text");
  int at = 0;
  for (qsizetype k = 0; k < runs.size(); ++k) {
    const MdRun& r = runs[k];
    check(r.start == at && r.end > r.start, "runs join without gaps or overlaps");
    // An image run is exempt from the merging rule, because it has to stay a single character.
    if (r.look.image) {
      check(r.end - r.start == 1 && text[r.start] == u')', "image runs are one closing ')'");
    } else if (k > 0) {
      check(!(runs[k - 1].look == r.look), "equal neighbouring runs are merged");
    }
    at = r.end;
  }
  check(at == text.size(), "runs end at the text's length");
}

// Every href and src of the page starts with an allowed scheme.
void checkHtml(const QString& html) {
  // The search sees plain characters, not parsed attributes. Note text that reached the page with
  // an unescaped href=" would be checked as well.
  for (const QString& attr : {QStringLiteral("href=\""), QStringLiteral("src=\"")}) {
    for (qsizetype at = html.indexOf(attr); at >= 0; at = html.indexOf(attr, at + 1)) {
      // Twelve characters are enough for the longest prefix tested, "mailto:".
      const QString value = html.mid(at + attr.size(), 12).toLower();
      // Relative addresses and unresolved "attachment:" sources fail here too. The message shows
      // the start of the offending attribute.
      check(value.startsWith(QStringLiteral("http:")) ||
                value.startsWith(QStringLiteral("https:")) ||
                value.startsWith(QStringLiteral("mailto:")) ||
                value.startsWith(QStringLiteral("tel:")),
            qPrintable(html.mid(at, 60)));
    }
  }
  check(!html.contains(QStringLiteral("<script")), "no script element");
}

// Block ranges, tables, HTML and runs are checked against rules; the other calls only have to
// return without crashing.
void exercise(const QString& text) {
  const QList<MdBlock> blocks = parseMarkdown(text);
  const int lines = int(mdLines(text).size());
  int last = 0;
  for (const MdBlock& block : blocks) {
    const MdBlockLines& l = linesOf(block);
    check(l.start >= last && l.end > l.start && l.end <= lines, "blocks in order within the text");
    last = l.end;
    if (const auto* t = std::get_if<MdTableBlock>(&block)) {
      // Writing cleans cells: carriage returns go, line feeds become spaces.
      QList<QStringList> cleaned = t->table.rows();
      for (QStringList& row : cleaned) {
        for (QString& cell : row) {
          cell = md::trimmed(cell.remove(u'\r').replace(u'\n', u' ')).toString();
        }
      }
      const MdTable expected(cleaned, t->table.aligns());
      const QList<MdBlock> again = parseMarkdown(t->table.toMarkdown());
      // A null `back` stands for both a wrong number of blocks and a block of another type.
      const auto* back = again.size() == 1 ? std::get_if<MdTableBlock>(&again[0]) : nullptr;
      if (!(back && back->table == expected)) {
        // Printed before check() aborts, and in hex because the cells may hold control characters.
        std::fprintf(stderr, "source lines %d-%d:\n%s\n", t->start, t->end,
                     mdLines(text)
                         .mid(t->start, t->end - t->start)
                         .join(u'\n')
                         .toUtf8()
                         .toHex(' ')
                         .constData());
        std::fprintf(stderr, "written:\n%s\n",
                     t->table.toMarkdown().toUtf8().toHex(' ').constData());
      }
      check(back && back->table == expected, "a parsed table survives toMarkdown");
    }
  }
  (void)markdownToPlain(text);
  (void)markdownToText(text);
  // The length of the source decides whether it resolves: "abc" gets an address, "abcd" none. Both
  // paths are reached, and a saved input behaves the same when replayed.
  checkHtml(markdownToHtml(text, [](const QString& source) -> std::optional<QString> {
    return source.size() % 2 ? std::optional<QString>(QStringLiteral("https://f/") + source)
                             : std::nullopt;
  }));
  // The box index runs from 0 to 6 whatever the line count, so it often points past the last line.
  checkRuns(text);
  (void)toggleCheckbox(text, int(text.size() % 7));
  (void)tableAt(text, int(text.size() / 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
  // An odd last byte is dropped: five bytes give two code units.
  exercise(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
  return 0;
}
