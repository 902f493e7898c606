/*
 * Treats the text as a list of lines split at line feeds, changes some of them and joins the list
 * again, so the other lines come back unit for unit. tableAt finds a table through the block
 * parser; the start and end lines of that block are the bounds replaceLines takes, and
 * MdTable::toMarkdown writes the text to put between them.
 */
#include "core/markdown/markdown_edit.h"

#include "core/markdown/markdown_parse.h"
#include "core/markdown/md_chars.h"

#include <algorithm>

namespace core {

QString toggleCheckbox(const QString& text, int line) {
  QStringList lines = text.split(u'\n');
  if (line < 0 || line >= lines.size()) return text;
  QString& l = lines[line];
  qsizetype k = md::skipSpace(l, 0);
  if (k == l.size() || (l[k] != u'-' && l[k] != u'*' && l[k] != u'+')) return text;
  ++k;
  if (k == l.size() || !md::isSpace(l[k].unicode())) return text;
  k = md::skipSpace(l, k);
  // The box takes three characters, so k + 2 must still lie inside the line before either bracket
  // is read.
  if (k + 2 >= l.size() || l[k] != u'[' || l[k + 2] != u']') return text;
  const QChar box = l[k + 1];
  if (box != u' ' && box != u'x' && box != u'X') return text;
  // One character replaces one, so offsets into the text stay valid; "x" and "X" both go back to a
  // space.
  l[k + 1] = box == u' ' ? u'x' : u' ';
  return lines.join(u'\n');
}

QString replaceLines(const QString& text, int from, int to, const QString& replacement) {
  QStringList lines = text.split(u'\n');
  const int n = int(lines.size());
  from = std::clamp(from, 0, n);
  // The upper bound is clamped against the lower one, so a reversed range becomes an insertion:
  // from 5 and to 2 in ten lines give 5 and 5.
  to = std::clamp(to, from, n);
  const bool crlf = from < n && lines[from].endsWith(u'\r');
  QStringList fresh;
  // Splitting an empty string would give one empty line; skipping it makes an empty replacement a
  // plain deletion.
  if (!replacement.isEmpty()) {
    fresh = replacement.split(u'\n');
    if (crlf) {
      for (QString& l : fresh) l += u'\r';
    }
  }
  lines.remove(from, to - from);
  for (qsizetype k = 0; k < fresh.size(); ++k) lines.insert(from + k, fresh[k]);
  return lines.join(u'\n');
}

int lineAt(const QString& text, int offset) {
  const qsizetype end = std::clamp<qsizetype>(offset, 0, text.size());
  return int(QStringView(text).first(end).count(u'\n'));
}

std::optional<MdTableBlock> tableAt(const QString& text, int offset) {
  const int line = lineAt(text, offset);
  for (const MdBlock& block : parseMarkdown(text)) {
    const auto* table = std::get_if<MdTableBlock>(&block);
    if (table && table->start <= line && table->end > line) return *table;
  }
  return std::nullopt;
}

QString MdTable::toMarkdown() const {
  if (rowCount() == 0 || columnCount() == 0) return {};
  const int columns = columnCount();
  QList<QStringList> cells;
  // Three is the least width at which the ":-:" of a centred column still has a dash.
  QList<int> widths(columns, 3);
  for (const QStringList& row : rows_) {
    QStringList cleaned;
    for (int c = 0; c < columns; ++c) {
      // A line break would end the row and a bare "|" the cell. The width is taken after escaping:
      // "a|b" becomes "a\|b" and counts 4.
      QString cell = row[c];
      cell.remove(u'\r');
      cell.replace(u'\n', u' ');
      cell.replace(QStringLiteral("|"), QStringLiteral("\\|"));
      cleaned.append(md::trimmed(cell).toString());
      widths[c] = std::max(widths[c], int(cleaned.last().size()));
    }
    cells.append(cleaned);
  }
  auto line = [&](const QStringList& row) {
    QStringList parts;
    for (int c = 0; c < columns; ++c) parts.append(row[c].leftJustified(widths[c], u' '));
    return QStringLiteral("| ") + parts.join(QStringLiteral(" | ")) + QStringLiteral(" |");
  };
  QStringList sep;
  for (int c = 0; c < columns; ++c) {
    const int w = widths[c];
    switch (aligns_[c]) {
      case MdAlign::none:
        sep.append(QString(w, u'-'));
        break;
      case MdAlign::left:
        sep.append(u':' + QString(w - 1, u'-'));
        break;
      case MdAlign::center:
        sep.append(u':' + QString(w - 2, u'-') + u':');
        break;
      case MdAlign::right:
        sep.append(QString(w - 1, u'-') + u':');
        break;
    }
  }
  QStringList lines{line(cells[0]),
                    QStringLiteral("| ") + sep.join(QStringLiteral(" | ")) + QStringLiteral(" |")};
  for (qsizetype r = 1; r < cells.size(); ++r) lines.append(line(cells[r]));
  return lines.join(u'\n');
}

QString attachmentImageMarkdown(const QString& fileName, const QString& id) {
  QString name;
  name.reserve(fileName.size());
  bool inSpace = false;
  for (QChar c : fileName) {
    // Neighbouring brackets and spaces share one space: "a [b](c).png" gives "a b c .png".
    const bool space = c == u'[' || c == u']' || c == u'(' || c == u')' || md::isSpace(c.unicode());
    if (space) {
      if (!inSpace) name += u' ';
      inSpace = true;
    } else {
      name += c;
      inSpace = false;
    }
  }
  return QStringLiteral("![") + md::trimmed(name).toString() + QStringLiteral("](attachment:") +
         id + u')';
}

}  // namespace core
