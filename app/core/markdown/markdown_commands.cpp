/*
 * Computes the edits behind a note editor's formatting commands and its Enter key in lists. Each
 * command takes the text and selection as a value and returns a new value, keeping no state in
 * between. Selections are first put in order and within the text by _sel; the line commands then
 * recognise markers through the match functions, which report where the indentation and the marker
 * end. toggleLinePrefix and the list continuation share these matchers, so a change to one affects
 * both what is toggled and what Enter continues.
 */
#include "core/markdown/markdown_commands.h"

#include "core/markdown/md_chars.h"

#include <QStringList>

#include <algorithm>

namespace core {

namespace {

struct Range {
  int start = 0;
  int end = 0;
};

// Gives start <= end, both within the text, which the callers rely on when they cut it. A missing
// selection or a negative offset counts as a caret at the end. In a text of 5 characters, base 9
// and extent 2 give {2, 5}.
Range _sel(const EditValue& value) {
  const int size = int(value.text.size());
  if (!value.selection || value.selection->base < 0 || value.selection->extent < 0) {
    return {size, size};
  }
  const int a = std::min(value.selection->base, size);
  const int b = std::min(value.selection->extent, size);
  return {std::min(a, b), std::max(a, b)};
}

EditValue caretAt(QString text, int offset) {
  return {std::move(text), EditSelection{offset, offset}};
}

EditValue selecting(QString text, int from, int to) {
  return {std::move(text), EditSelection{from, to}};
}

int leadingSpace(QStringView line) { return int(md::skipSpace(line, 0)); }

int skipSpaces(QStringView line, int i) { return int(md::skipSpace(line, i)); }

bool isBulletMark(QStringView line, int i) {
  return i < line.size() && (line[i] == u'-' || line[i] == u'*' || line[i] == u'+');
}

// "[ ]", "[x]" or "[X]" at i.
bool isBox(QStringView line, int i) {
  return i + 2 < line.size() && line[i] == u'[' && line[i + 2] == u']' &&
         (line[i + 1] == u' ' || line[i + 1] == u'x' || line[i + 1] == u'X');
}

// A match at the start of a line: the end of its indentation (the first
// group) and the end of the whole match.
struct Match {
  int indent = 0;
  int end = 0;
};

// One to six hashes and at least one space: "## Title" gives indent 0 and end 3, while "#tag" does
// not match.
std::optional<Match> matchHeading(QStringView line) {
  const int ws = leadingSpace(line);
  int i = ws;
  while (i < line.size() && line[i] == u'#') ++i;
  const int hashes = i - ws;
  if (hashes < 1 || hashes > 6 || i >= line.size() || !md::isSpace(line[i].unicode())) return {};
  return Match{ws, skipSpaces(line, i)};
}

// A bullet marker and its spaces; with notTask, the marker may not be
// followed by a check box (the spaces may give one back to let it match).
std::optional<Match> matchBullet(QStringView line, bool notTask) {
  const int ws = leadingSpace(line);
  if (!isBulletMark(line, ws)) return {};
  const int end = skipSpaces(line, ws + 1);
  if (end == ws + 1) return {};
  if (!notTask || !isBox(line, end)) return Match{ws, end};
  // With two or more spaces before the box, the match stops one space short of it: "-  [ ] a"
  // gives end 2, and " [ ] a" is left as the item's text.
  if (end - (ws + 1) >= 2) return Match{ws, end - 1};
  return {};
}

// A check item; trailingSpace: 0 none, 1 an optional one, 2 a required one.
std::optional<Match> matchCheck(QStringView line, int trailingSpace) {
  const int ws = leadingSpace(line);
  if (!isBulletMark(line, ws)) return {};
  const int boxAt = skipSpaces(line, ws + 1);
  if (boxAt == ws + 1 || !isBox(line, boxAt)) return {};
  int end = boxAt + 3;
  const bool space = end < line.size() && md::isSpace(line[end].unicode());
  if (trailingSpace == 2 && !space) return {};
  // Takes a single space, so further ones stay part of the item's text: "- [x] a" ends at 6.
  if (space) ++end;
  return Match{ws, end};
}

// digitsEnd is the index of the "." or ")" after the number; the list continuation reads the
// number up to it and repeats the same sign.
struct Ordered {
  Match match;
  int digitsEnd = 0;
};

std::optional<Ordered> matchOrdered(QStringView line) {
  const int ws = leadingSpace(line);
  int i = ws;
  while (i < line.size() && line[i] >= u'0' && line[i] <= u'9') ++i;
  const int digits = i - ws;
  // The limit of nine digits also keeps the number, and the number plus one, well inside a qint64
  // when a list is continued.
  if (digits < 1 || digits > 9 || i >= line.size() || (line[i] != u'.' && line[i] != u')'))
    return {};
  const int end = skipSpaces(line, i + 1);
  if (end == i + 1) return {};
  return Ordered{Match{ws, end}, i};
}

std::optional<Match> matchQuote(QStringView line) {
  const int ws = leadingSpace(line);
  if (ws >= line.size() || line[ws] != u'>') return {};
  int end = ws + 1;
  // The space after ">" is optional and only one is taken, so "> > a" loses just its outer level
  // and leaves "> a".
  if (end < line.size() && md::isSpace(line[end].unicode())) ++end;
  return Match{ws, end};
}

std::optional<Match> matchPrefix(QStringView line, LinePrefix prefix) {
  switch (prefix) {
    case LinePrefix::heading:
      return matchHeading(line);
    case LinePrefix::bullet:
      // A check item does not count as a bullet here, so toggling bullets on "- [ ] a" converts it
      // to "- a" instead of taking the marker off.
      return matchBullet(line, true);
    case LinePrefix::ordered:
      if (auto m = matchOrdered(line)) return m->match;
      return {};
    case LinePrefix::check:
      return matchCheck(line, 1);
    case LinePrefix::quote:
      return matchQuote(line);
  }
  return {};
}

// Any of the five kinds, in the order a line is recognised.
std::optional<Match> _anyPrefix(QStringView line) {
  if (auto m = matchHeading(line)) return m;
  // Must come before the bullet test, which would also accept "- [ ] a" and leave "[ ] a" behind.
  if (auto m = matchCheck(line, 1)) return m;
  if (auto m = matchBullet(line, false)) return m;
  if (auto m = matchOrdered(line)) return m->match;
  return matchQuote(line);
}

QString withoutMark(const QString& line, const Match& m) {
  return line.left(m.indent) + line.mid(m.end);
}

QString prefixText(LinePrefix prefix, int number) {
  switch (prefix) {
    case LinePrefix::heading:
      return QStringLiteral("## ");
    case LinePrefix::bullet:
      return QStringLiteral("- ");
    case LinePrefix::ordered:
      return QString::number(number) + QStringLiteral(". ");
    case LinePrefix::check:
      return QStringLiteral("- [ ] ");
    case LinePrefix::quote:
      return QStringLiteral("> ");
  }
  return {};
}

int lineStartBefore(const QString& text, int offset) {
  // Offset 0 is handled apart because lastIndexOf reads a start of -1 as the last character.
  // Without a newline before the offset, -1 + 1 gives 0, the start of the text.
  return offset == 0 ? 0 : int(text.lastIndexOf(u'\n', offset - 1)) + 1;
}

}  // namespace

// Toggles a pair of marks. Marks just outside the selection are removed first, then marks inside
// its ends; otherwise the pair is added. The selection returned covers the inner text, so a second
// call with the same marks can find them outside it and undo the first.
EditValue wrapSelection(const EditValue& value, const QString& opening, const QString& closing,
                        const QString& placeholder) {
  const auto [start, end] = _sel(value);
  const QString& text = value.text;
  const QString before = text.left(start);
  const QString selected = text.mid(start, end - start);
  const QString after = text.mid(end);
  // With "bold" selected in "**bold**", from is 0 and the result is "bold", selected from 0 to 4.
  // A bare caret between two marks removes them only when there is no placeholder to put there.
  if (before.endsWith(opening) && after.startsWith(closing) &&
      (!selected.isEmpty() || placeholder.isEmpty())) {
    const int from = start - int(opening.size());
    return selecting(before.left(from) + selected + after.mid(closing.size()), from,
                     from + int(selected.size()));
  }
  // The length test keeps the two marks from overlapping: "***" starts and ends with "**" but is
  // too short to hold both.
  if (selected.size() >= opening.size() + closing.size() && selected.startsWith(opening) &&
      selected.endsWith(closing)) {
    const QString inner =
        selected.mid(opening.size(), selected.size() - opening.size() - closing.size());
    return selecting(before + inner + after, start, start + int(inner.size()));
  }
  // White space at the ends of the selection stays outside the marks: " word " becomes " **word**
  // ", with the selection on the word at 3. A selection of white space alone gets the placeholder
  // after it.
  int lead = 0;
  while (lead < selected.size() && md::isTrimmable(selected[lead].unicode())) ++lead;
  int trail = int(selected.size());
  while (trail > lead && md::isTrimmable(selected[trail - 1].unicode())) --trail;
  QString core = selected.mid(lead, trail - lead);
  if (core.isEmpty()) core = placeholder;
  const int coreStart = start + lead + int(opening.size());
  return selecting(
      before + selected.left(lead) + opening + core + closing + selected.mid(trail) + after,
      coreStart, coreStart + int(core.size()));
}

EditValue toggleCode(const EditValue& value) {
  const auto [start, end] = _sel(value);
  QString selected = value.text.mid(start, end - start);
  if (!selected.contains(u'\n')) {
    return wrapSelection(value, QStringLiteral("`"), QStringLiteral("`"), QStringLiteral("code"));
  }
  // The fence below adds its own line break, so a final one in the selection would leave an empty
  // line before the closing fence.
  if (selected.endsWith(u'\n')) selected.chop(1);
  // The selection is cut out first so that insertBlock judges the blank lines by the text that
  // remains around it.
  const EditValue cut = caretAt(value.text.left(start) + value.text.mid(end), start);
  return insertBlock(cut, QStringLiteral("```\n") + selected + QStringLiteral("\n```"));
}

// Replaces the selection with the block, set off by blank lines, and adds only the breaks that are
// lacking: between "a\n" and "b" the block gets one newline before it and two after it. At the end
// of the text it gets one.
EditValue insertBlock(const EditValue& value, const QString& block) {
  const auto [start, end] = _sel(value);
  QString before = value.text.left(start);
  const QString after = value.text.mid(end);
  if (!before.isEmpty() && !before.endsWith(QStringLiteral("\n\n"))) {
    before += before.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n");
  }
  QString tail;
  if (after.startsWith(QStringLiteral("\n\n"))) {
  } else if (after.startsWith(u'\n') || after.isEmpty()) {
    tail = QStringLiteral("\n");
  } else {
    tail = QStringLiteral("\n\n");
  }
  const QString head = before + block + tail;
  return caretAt(head + after, int(head.size()));
}

EditValue insertLink(const EditValue& value, const QString& address) {
  const auto [start, end] = _sel(value);
  QString label = md::trimmed(QStringView(value.text).mid(start, end - start)).toString();
  if (label.isEmpty()) label = address;
  // An unescaped "]" in the selected text would close the label early.
  label.replace(u']', QStringLiteral("\\]"));
  // The inline parser ends a target at its first ")" and at white space, so
  // both are written percent-encoded.
  QString target = md::trimmed(address).toString();
  target.replace(u' ', QStringLiteral("%20"))
      .replace(u'(', QStringLiteral("%28"))
      .replace(u')', QStringLiteral("%29"));
  const QString head = value.text.left(start) + u'[' + label + QStringLiteral("](") + target + u')';
  return caretAt(head + value.text.mid(end), int(head.size()));
}

EditValue insertImage(const EditValue& value, const QString& markdown) {
  const auto [start, end] = _sel(value);
  const QString before = value.text.left(start);
  const QString after = value.text.mid(end);
  QString head = before;
  if (!before.isEmpty() && !before.endsWith(u'\n')) head += u'\n';
  head += markdown;
  // When the text after already starts with a line break, none is added and the caret stays at the
  // end of the image's line; otherwise it lands on the next line.
  if (!after.startsWith(u'\n')) head += u'\n';
  return caretAt(head + after, int(head.size()));
}

EditValue toggleLinePrefix(const EditValue& value, LinePrefix prefix) {
  const auto [start, end] = _sel(value);
  const QString& text = value.text;
  const int first = lineStartBefore(text, start);
  int searchFrom = end;
  // A selection that ends just after a line break does not take in the next line: selecting "a\n"
  // in "a\nb" changes only "a".
  if (start != end && end > 0 && text[end - 1] == u'\n') searchFrom = end - 1;
  int last = int(text.indexOf(u'\n', std::max(searchFrom, first)));
  if (last < 0) last = int(text.size());
  QStringList lines = text.mid(first, last - first).split(u'\n');

  bool anyNonBlank = false;
  bool allMatch = true;
  for (const QString& line : lines) {
    if (md::isBlank(line)) continue;
    anyNonBlank = true;
    if (!matchPrefix(line, prefix)) allMatch = false;
  }
  // The marker comes off only if every line that is not blank has it; in a mixed selection all of
  // those lines end up with it.
  const bool remove = anyNonBlank && allMatch;
  // Blank lines among several stay unmarked and do not use up a number, but a single blank line
  // gets the marker, so a list can be started on it.
  const bool skipBlank = lines.size() > 1;
  int number = 0;
  for (QString& line : lines) {
    if (skipBlank && md::isBlank(line)) continue;
    if (remove) {
      if (auto m = matchPrefix(line, prefix)) line = withoutMark(line, *m);
      continue;
    }
    // Another kind of marker is replaced, not stacked: a heading toggle turns "  - a" into "  ##
    // a".
    if (auto m = _anyPrefix(line)) line = withoutMark(line, *m);
    const int indent = leadingSpace(line);
    line.insert(indent, prefixText(prefix, ++number));
  }
  const QString stretch = lines.join(u'\n');
  const QString result = text.left(first) + stretch + text.mid(last);
  const int stretchEnd = first + int(stretch.size());
  if (start == end && lines.size() == 1) return caretAt(result, stretchEnd);
  return selecting(result, first, stretchEnd);
}

EditValue ListContinuationFormatter::formatEditUpdate(const EditValue& oldValue,
                                                      const EditValue& newValue) const {
  const auto& o = oldValue.selection;
  const auto& n = newValue.selection;
  if (!o || !n || o->base < 0 || n->base < 0 || o->base != o->extent || n->base != n->extent) {
    return newValue;
  }
  const int caret = o->base;
  // Lets through only one typed line break at a bare caret; a longer paste or a deletion is
  // returned as it is. The length tests come first because they keep the index into the new text
  // in range.
  if (caret > oldValue.text.size() || newValue.text.size() != oldValue.text.size() + 1 ||
      n->base != caret + 1 || newValue.text[caret] != u'\n') {
    return newValue;
  }
  const int lineStart = lineStartBefore(oldValue.text, caret);
  // Only the part of the line before the caret is matched, so Enter pressed inside the marker does
  // not continue the list.
  const QString head = oldValue.text.mid(lineStart, caret - lineStart);

  std::optional<Match> m = matchCheck(head, 2);
  QString marker;
  if (m) {
    marker = head.mid(m->indent, m->end - m->indent);
    const int box = int(marker.indexOf(u'['));
    // The next item starts unticked, even after a ticked one.
    if (box >= 0 && (marker[box + 1] == u'x' || marker[box + 1] == u'X')) marker[box + 1] = u' ';
  } else if ((m = matchBullet(head, false))) {
    marker = head.mid(m->indent, m->end - m->indent);
  } else if (auto ordered = matchOrdered(head)) {
    m = ordered->match;
    // "9) milk" is continued with "10) ".
    const qint64 number = head.mid(m->indent, ordered->digitsEnd - m->indent).toLongLong();
    marker = QString::number(number + 1) + head[ordered->digitsEnd] + u' ';
  } else if ((m = matchQuote(head))) {
    marker = head.mid(m->indent, m->end - m->indent);
  } else {
    return newValue;
  }
  // Enter on an item without text ends the list: the marker, its indentation and the new line
  // break all go. "- a\n- " with the caret at 6 becomes "- a\n" with the caret at 4.
  if (md::isBlank(QStringView(head).mid(m->end))) {
    return caretAt(oldValue.text.left(lineStart) + oldValue.text.mid(caret), lineStart);
  }
  const QString insert = head.left(m->indent) + marker;
  QString text = newValue.text;
  // The marker goes right after the new line break, ahead of any text the break carried down. For
  // "- milk" with the caret at 6, "- " goes in at 7 and the caret ends at 9.
  text.insert(caret + 1, insert);
  return caretAt(text, caret + 1 + int(insert.size()));
}

}  // namespace core
