/*
 * Builds the small values the parsers hand out: tables made rectangular, attachment references
 * reduced to their id, text cut into lines, and readable debug forms. The functions stand alone,
 * except that an empty table goes through the same constructor as a filled one. An unusable
 * attachment target gives nothing rather than an error.
 */
#include "core/markdown/markdown_model.h"

#include "core/markdown/md_chars.h"

#include <algorithm>

namespace core {

// The widest row sets the column count: rows of 2 and 3 cells with one alignment give 3 columns,
// one added empty cell and two added `none`. Without rows the width is 0 and both lists stay
// empty.
MdTable::MdTable(QList<QStringList> rows, const QList<MdAlign>& aligns) : rows_(std::move(rows)) {
  qsizetype width = 0;
  for (const QStringList& row : rows_) width = std::max(width, row.size());
  for (QStringList& row : rows_) {
    while (row.size() < width) row.append(QString());
  }
  aligns_.reserve(width);
  for (qsizetype c = 0; c < width; ++c) {
    aligns_.append(c < aligns.size() ? aligns[c] : MdAlign::none);
  }
}

MdTable MdTable::empty(int rows, int columns) {
  rows = std::clamp(rows, 1, 100);
  columns = std::clamp(columns, 1, 20);
  QList<QStringList> cells;
  cells.reserve(rows);
  for (int r = 0; r < rows; ++r) {
    QStringList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) row.append(QString());
    cells.append(row);
  }
  return MdTable(std::move(cells));
}

std::optional<QString> attachmentIdOf(const QString& target) {
  static const QString prefix = QStringLiteral("attachment:");
  // The view borrows from target, so the id is copied on return. " attachment: 42 " gives "42";
  // the prefix must match in case.
  QStringView t = md::trimmed(target);
  if (!t.startsWith(prefix)) return std::nullopt;
  QStringView id = md::trimmed(t.mid(prefix.size()));
  if (id.isEmpty()) return std::nullopt;
  return id.toString();
}

QStringList mdLines(const QString& text) {
  QStringList lines;
  qsizetype from = 0;
  for (;;) {
    qsizetype nl = text.indexOf(u'\n', from);
    qsizetype end = nl < 0 ? text.size() : nl;
    qsizetype len = end - from;
    // The length test keeps an empty line from reading the character before its start, which for
    // the first line would be index -1.
    if (len > 0 && text[end - 1] == u'\r') --len;
    lines.append(text.mid(from, len));
    if (nl < 0) break;
    from = nl + 1;
  }
  return lines;
}

QString toDebugText(const MdSpan& span) {
  QString out = QStringLiteral("MdSpan(") + span.text;
  if (span.bold) out += QStringLiteral(", b");
  if (span.italic) out += QStringLiteral(", i");
  if (span.strike) out += QStringLiteral(", s");
  if (span.code) out += QStringLiteral(", code");
  if (span.link) out += QStringLiteral(", ") + *span.link;
  if (span.image) out += QStringLiteral(", img ") + *span.image;
  return out + u')';
}

QString toDebugText(MdListKind kind) {
  switch (kind) {
    case MdListKind::bullet:
      return QStringLiteral("MdListKind.bullet");
    case MdListKind::ordered:
      return QStringLiteral("MdListKind.ordered");
    case MdListKind::check:
      return QStringLiteral("MdListKind.check");
  }
  return {};
}

QString toDebugText(MdAlign align) {
  switch (align) {
    case MdAlign::none:
      return QStringLiteral("MdAlign.none");
    case MdAlign::left:
      return QStringLiteral("MdAlign.left");
    case MdAlign::center:
      return QStringLiteral("MdAlign.center");
    case MdAlign::right:
      return QStringLiteral("MdAlign.right");
  }
  return {};
}

}  // namespace core
