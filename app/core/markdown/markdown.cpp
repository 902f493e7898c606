/*
 * Flattens a note body to plain text. parseMarkdown splits the body into blocks, std::visit hands
 * each to the PlainWriter overload for its type, and the writer appends to one shared list of
 * lines that is joined at the end. Inline markup is removed by inlinePlain, which code blocks skip
 * so that their text stays literal.
 */
#include "core/markdown/markdown.h"

#include "models/note.h"

namespace core {

QString inlinePlain(const QString& text) {
  QString out;
  for (const MdSpan& span : parseInline(text)) out += span.text;
  return out;
}

namespace {

struct PlainWriter {
  QStringList& lines;

  void operator()(const MdParagraph& b) const { eachLine(b.text); }
  void operator()(const MdQuote& b) const { eachLine(b.text); }
  void operator()(const MdHeading& b) const { lines.append(inlinePlain(b.text)); }
  void operator()(const MdRule&) const {}
  void operator()(const MdCodeBlock& b) const { lines.append(b.text); }
  void operator()(const MdListItem& b) const {
    QString marker;
    switch (b.kind) {
      case MdListKind::check:
        marker = b.checked ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        break;
      case MdListKind::ordered:
        marker = QString::number(b.number) + u'.';
        break;
      case MdListKind::bullet:
        marker = QStringLiteral("\u2022");
        break;
    }
    // Two spaces per level: a ticked check item at level 1 becomes "  [x] milk".
    lines.append(QString(2 * b.level, u' ') + marker + u' ' + inlinePlain(b.text));
  }
  void operator()(const MdTableBlock& b) const {
    for (const QStringList& row : b.table.rows()) {
      QStringList cells;
      for (const QString& cell : row) {
        QString plain = inlinePlain(cell);
        // An empty cell is left out with its separator: "a", "" and "c" give "a · c". A row of
        // empty cells still adds an empty line.
        if (!plain.isEmpty()) cells.append(plain);
      }
      lines.append(cells.join(QStringLiteral(" \u00b7 ")));
    }
  }

  void eachLine(const QString& text) const {
    for (const QString& line : text.split(u'\n')) lines.append(inlinePlain(line));
  }
};

}  // namespace

QString markdownToPlain(const QString& markdown) {
  QStringList lines;
  for (const MdBlock& block : parseMarkdown(markdown)) std::visit(PlainWriter{lines}, block);
  return lines.join(u'\n');
}

void installPlainTextRenderer() { models::setPlainTextRenderer(&markdownToPlain); }

}  // namespace core
