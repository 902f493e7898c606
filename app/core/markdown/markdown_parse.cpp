/*
 * Splits a note into lines and groups them into blocks. Recognisers test a single line, or a line
 * and its successor for tables, and return views into it; parseMarkdown tries them at the current
 * line, copies the matched text into a block and moves on by the lines consumed. The order of the
 * tests decides between forms that overlap, such as rule, check item and bullet. The same
 * recognisers, through startsBlock, also tell where a paragraph ends, so changing one affects both
 * decisions. The source text must outlive the views.
 */
#include "core/markdown/markdown_parse.h"

#include "core/markdown/md_chars.h"
#include "core/markdown/md_lines.h"

namespace core {
namespace md {

// Returns just three marker characters, however long the fence is, and ignores whatever follows
// them. The caller uses the result to find the closing line, so backticks cannot be closed by
// tildes.
std::optional<QStringView> matchFence(QStringView line) {
  qsizetype j = skipSpace(line, 0);
  QStringView rest = line.mid(j);
  if (rest.startsWith(u"```")) return rest.first(3);
  if (rest.startsWith(u"~~~")) return rest.first(3);
  return std::nullopt;
}

// Counting starts at column 0, so an indented "#" is not a heading. "## Plan ##" gives level 2 and
// "Plan": the text starts at 3 and the end moves back from 10 to 7.
std::optional<HeadingMatch> matchHeading(QStringView line) {
  const qsizetype n = line.size();
  qsizetype k = 0;
  while (k < n && line[k] == u'#') ++k;
  // Seven or more "#" leave no white space after the first six.
  if (k < 1 || k > 6 || k == n || !isSpace(line[k].unicode())) return std::nullopt;
  qsizetype j = skipSpace(line, k);
  // The lazy text ends where the longest tail of the form \s*#*\s* begins.
  qsizetype p = n;
  while (p > j && isSpace(line[p - 1].unicode())) --p;
  while (p > j && line[p - 1] == u'#') --p;
  while (p > j && isSpace(line[p - 1].unicode())) --p;
  QStringView text = line.mid(j, p - j);
  if (hasLineTerminator(text)) return std::nullopt;
  return HeadingMatch{int(k), text};
}

// White space may stand between the marks but other characters may not, and the marks must be
// alike: "- - -" counts three and matches, "--*" fails at the star.
bool matchRule(QStringView line) {
  qsizetype j = skipSpace(line, 0);
  if (j == line.size()) return false;
  const QChar c = line[j];
  if (c != u'-' && c != u'*' && c != u'_') return false;
  int count = 0;
  for (qsizetype i = j; i < line.size(); ++i) {
    if (line[i] == c) {
      ++count;
    } else if (!isSpace(line[i].unicode())) {
      return false;
    }
  }
  return count >= 3;
}

namespace {

bool isBulletChar(QChar c) { return c == u'-' || c == u'*' || c == u'+'; }

// "\s+(.*)$" from position k: the text after the white space, which "." may
// not cross.
std::optional<QStringView> spacedRest(QStringView line, qsizetype k) {
  // At the end of the line there is no white space to match, so a lone "-" is no item, while "- "
  // is an item with empty text.
  if (k >= line.size() || !isSpace(line[k].unicode())) return std::nullopt;
  QStringView text = line.mid(skipSpace(line, k));
  if (hasLineTerminator(text)) return std::nullopt;
  return text;
}

}  // namespace

// In "- [x] done" the bracket is found at 2, the box at 3 and the text after the white space at 5.
// The indent is returned as a view so that its width can give the level.
std::optional<ItemMatch> matchCheck(QStringView line) {
  const qsizetype n = line.size();
  qsizetype j = skipSpace(line, 0);
  if (j == n || !isBulletChar(line[j])) return std::nullopt;
  qsizetype k = j + 1;
  if (k == n || !isSpace(line[k].unicode())) return std::nullopt;
  k = skipSpace(line, k);
  // The bounds test comes first because both the box and the closing bracket are read after it.
  if (k + 2 >= n || line[k] != u'[' || line[k + 2] != u']') return std::nullopt;
  const QChar box = line[k + 1];
  if (box != u' ' && box != u'x' && box != u'X') return std::nullopt;
  ItemMatch m{line.first(j), box, 1, {}};
  const qsizetype after = k + 3;
  // A box that ends the line is accepted with empty text. Otherwise white space must follow, so "-
  // [x]done" is refused here and becomes a bullet item with the text "[x]done".
  if (after == n) return m;
  auto text = spacedRest(line, after);
  if (!text) return std::nullopt;
  m.text = *text;
  return m;
}

// Also accepts check items, so a caller that tells the two apart must try matchCheck first.
std::optional<ItemMatch> matchBullet(QStringView line) {
  qsizetype j = skipSpace(line, 0);
  if (j == line.size() || !isBulletChar(line[j])) return std::nullopt;
  auto text = spacedRest(line, j + 1);
  if (!text) return std::nullopt;
  return ItemMatch{line.first(j), QChar(), 1, *text};
}

std::optional<ItemMatch> matchOrdered(QStringView line) {
  const qsizetype n = line.size();
  qsizetype j = skipSpace(line, 0);
  qsizetype d = j;
  int number = 0;
  while (d < n && line[d] >= u'0' && line[d] <= u'9') {
    // Tested before the multiplication, so the number never exceeds 999999999 and fits a 32-bit
    // int.
    if (d - j >= 9) return std::nullopt;  // ten digits are never a number
    number = number * 10 + (line[d].unicode() - u'0');
    ++d;
  }
  if (d == j || d == n || (line[d] != u'.' && line[d] != u')')) return std::nullopt;
  auto text = spacedRest(line, d + 1);
  if (!text) return std::nullopt;
  return ItemMatch{line.first(j), QChar(), number, *text};
}

std::optional<QStringView> matchQuote(QStringView line) {
  qsizetype j = skipSpace(line, 0);
  if (j == line.size() || line[j] != u'>') return std::nullopt;
  qsizetype k = j + 1;
  // Drops a single white-space character, so deeper indentation and inner quote marks stay in the
  // text: "> > a" gives "> a".
  if (k < line.size() && isSpace(line[k].unicode())) ++k;
  QStringView text = line.mid(k);
  if (hasLineTerminator(text)) return std::nullopt;
  return text;
}

bool matchTableSep(QStringView line) {
  const qsizetype n = line.size();
  qsizetype i = skipSpace(line, 0);
  if (i < n && line[i] == u'|') ++i;
  i = skipSpace(line, i);
  // Reads one run of dashes with optional colons and leaves i after the white space behind it, at
  // a pipe, the end or a character that fails the match.
  auto cell = [&]() {
    if (i < n && line[i] == u':') ++i;
    qsizetype dashes = i;
    while (i < n && line[i] == u'-') ++i;
    if (i == dashes) return false;
    if (i < n && line[i] == u':') ++i;
    i = skipSpace(line, i);
    return true;
  };
  if (!cell()) return false;
  for (;;) {
    if (i == n) return true;
    if (line[i] != u'|') return false;
    i = skipSpace(line, i + 1);
    // A pipe with nothing after it closes the row and does not open another cell, so "--|--|" has
    // two cells.
    if (i == n) return true;
    if (!cell()) return false;
  }
}

namespace {

// The part of a table line that holds its cells: trimmed, without the outer pipes.
QStringView rowBody(QStringView line) {
  QStringView t = trimmed(line);
  if (t.startsWith(u'|')) t = t.mid(1);
  // An escaped pipe at the end is cell content and must stay.
  if (t.endsWith(u'|') && !t.endsWith(u"\\|")) t.chop(1);
  return t;
}

}  // namespace

// Counts without building strings, and must treat escapes as splitTableRow does, or the counts
// compared by isTableStart would differ from the cells produced. "a \| b | c" gives 2.
int tableCellCount(QStringView line) {
  QStringView body = rowBody(line);
  int cells = 1;
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] == u'\\' && i + 1 < body.size() && body[i + 1] == u'|') {
      ++i;
    } else if (body[i] == u'|') {
      ++cells;
    }
  }
  return cells;
}

// Must cut lines exactly as mdLines does, since block ranges are line numbers. The result is valid
// only as long as the characters behind text.
QList<QStringView> lineViews(QStringView text) {
  QList<QStringView> lines;
  qsizetype from = 0;
  for (;;) {
    qsizetype nl = text.indexOf(u'\n', from);
    qsizetype end = nl < 0 ? text.size() : nl;
    qsizetype len = end - from;
    if (len > 0 && text[end - 1] == u'\r') --len;
    lines.append(text.mid(from, len));
    if (nl < 0) break;
    from = nl + 1;
  }
  return lines;
}

bool isTableStart(const QList<QStringView>& lines, qsizetype i) {
  if (i + 1 >= lines.size()) return false;
  QStringView head = lines[i];
  QStringView sep = lines[i + 1];
  if (!head.contains(u'|') || !matchTableSep(sep)) return false;
  // A separator without a pipe looks like a rule, so the header must then open with a pipe: "| a
  // |" over "---" is a table, "a |" over "---" is not.
  if (!sep.contains(u'|') && !trimmed(head).startsWith(u'|')) return false;
  return tableCellCount(head) == tableCellCount(sep);
}

// The order is irrelevant here because one match is enough. There is no check-item test; a line
// such as "- [x] a" already passes matchBullet.
bool startsBlock(const QList<QStringView>& lines, qsizetype i) {
  QStringView line = lines[i];
  return matchFence(line) || matchHeading(line) || matchRule(line) || matchBullet(line) ||
         matchOrdered(line) || matchQuote(line) || isTableStart(lines, i);
}

// Expects a trimmed cell, as splitTableRow delivers it; a space at either end would hide the
// colon.
MdAlign alignOf(QStringView cell) {
  const bool left = cell.startsWith(u':');
  const bool right = cell.endsWith(u':');
  if (left && right) return MdAlign::center;
  if (left) return MdAlign::left;
  if (right) return MdAlign::right;
  return MdAlign::none;
}

}  // namespace md

QStringList splitTableRow(QStringView line) {
  QStringView body = md::rowBody(line);
  QStringList cells;
  QString cell;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body[i];
    if (c == u'\\' && i + 1 < body.size() && body[i + 1] == u'|') {
      cell += u'|';
      ++i;
    } else if (c == u'|') {
      cells.append(md::trimmed(cell).toString());
      cell.clear();
    } else {
      cell += c;
    }
  }
  // The last cell has no pipe after it to trigger the append in the loop; an empty body yields its
  // single empty cell here.
  cells.append(md::trimmed(cell).toString());
  return cells;
}

namespace {

// Tabs count two, every other white-space character one; two per level.
int levelOf(QStringView indent) {
  int width = 0;
  for (QChar c : indent) width += c == u'\t' ? 2 : 1;
  // Integer division rounds down, so three spaces give level 1, as two do.
  return width / 2;
}

QString joinLines(const QList<QStringView>& lines, qsizetype from, qsizetype to) {
  qsizetype size = 0;
  for (qsizetype k = from; k < to; ++k) size += lines[k].size() + 1;
  QString out;
  out.reserve(size);
  for (qsizetype k = from; k < to; ++k) {
    if (k > from) out += u'\n';
    out += lines[k];
  }
  return out;
}

MdListItem item(MdListKind kind, const md::ItemMatch& m, int start) {
  MdListItem b;
  b.start = start;
  b.end = start + 1;
  b.kind = kind;
  b.text = m.text.toString();
  b.level = levelOf(m.indent);
  b.number = kind == MdListKind::ordered ? m.number : 1;
  // The kind must be tested too: bullet and ordered matches carry a null box, which also differs
  // from a space.
  b.checked = kind == MdListKind::check && m.box != u' ';
  return b;
}

}  // namespace

// Each branch moves i forward by at least one line, which is what ends the loop.
QList<MdBlock> parseMarkdown(const QString& text) {
  const QList<QStringView> lines = md::lineViews(text);
  const qsizetype n = lines.size();
  QList<MdBlock> blocks;
  qsizetype i = 0;
  while (i < n) {
    QStringView line = lines[i];
    if (md::isBlank(line)) {
      ++i;
      continue;
    }
    const int start = int(i);
    // Comes first so that the lines up to the closing fence are taken verbatim and never tested as
    // other blocks.
    if (auto marker = md::matchFence(line)) {
      qsizetype k = i + 1;
      while (k < n && !md::trimmed(lines[k]).startsWith(*marker)) ++k;
      MdCodeBlock b;
      b.start = start;
      b.text = joinLines(lines, i + 1, k);
      b.end = int(k < n ? k + 1 : n);
      i = b.end;
      blocks.append(std::move(b));
      continue;
    }
    // Tested before the list forms, so a header like "- a | b" over "--|--" starts a table.
    // isTableStart also guarantees that line i + 1 exists.
    if (md::isTableStart(lines, i)) {
      QList<MdAlign> aligns;
      for (const QString& cell : splitTableRow(lines[i + 1])) aligns.append(md::alignOf(cell));
      QList<QStringList> rows{splitTableRow(line)};
      qsizetype k = i + 2;
      // Body rows need only contain a pipe; their cell counts may differ because MdTable pads the
      // short ones.
      while (k < n && lines[k].contains(u'|') && !md::isBlank(lines[k])) {
        rows.append(splitTableRow(lines[k]));
        ++k;
      }
      MdTableBlock b;
      b.start = start;
      b.end = int(k);
      b.table = MdTable(std::move(rows), aligns);
      i = k;
      blocks.append(std::move(b));
      continue;
    }
    if (auto h = md::matchHeading(line)) {
      MdHeading b;
      b.start = start;
      b.end = start + 1;
      b.level = h->level;
      b.text = h->text.toString();
      blocks.append(std::move(b));
      ++i;
      continue;
    }
    // Must precede the bullet test, which would take "- - -" as an item with the text "- -".
    if (md::matchRule(line)) {
      MdRule b;
      b.start = start;
      b.end = start + 1;
      blocks.append(b);
      ++i;
      continue;
    }
    if (auto m = md::matchCheck(line)) {
      blocks.append(item(MdListKind::check, *m, start));
      ++i;
      continue;
    }
    if (auto m = md::matchBullet(line)) {
      blocks.append(item(MdListKind::bullet, *m, start));
      ++i;
      continue;
    }
    if (auto m = md::matchOrdered(line)) {
      blocks.append(item(MdListKind::ordered, *m, start));
      ++i;
      continue;
    }
    if (md::matchQuote(line)) {
      QString quoted;
      qsizetype k = i;
      while (k < n) {
        // The first pass repeats the match that led here, so at least one line is consumed.
        auto q = md::matchQuote(lines[k]);
        if (!q) break;
        if (k > i) quoted += u'\n';
        quoted += *q;
        ++k;
      }
      MdQuote b;
      b.start = start;
      b.end = int(k);
      b.text = std::move(quoted);
      i = k;
      blocks.append(std::move(b));
      continue;
    }
    // The first line is taken untested, since the recognisers above have refused it; later lines
    // end the paragraph when blank or when they start another block.
    qsizetype k = i + 1;
    while (k < n && !md::isBlank(lines[k]) && !md::startsBlock(lines, k)) ++k;
    MdParagraph b;
    b.start = start;
    b.end = int(k);
    b.text = joinLines(lines, i, k);
    i = k;
    blocks.append(std::move(b));
  }
  return blocks;
}

}  // namespace core
