/*
 * Turns parsed blocks, inline spans and highlight runs into short strings, so that a test can list
 * its expected result as a QStringList and a mismatch can be read directly. The list overloads
 * call the single ones and keep the order, one string per element. Flags appear only when set, so
 * an exact comparison also proves that the others are off.
 */
#pragma once
// Compact one-line forms of blocks, spans and runs for case tables.
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_highlight.h"

#include <QStringList>

namespace mdtest {

// The block holds one alternative, so at most one of the tests below fills `out`. The line range
// is half-open and comes last: a quote "q" on the first line gives "Q q @0-1".
inline QString describe(const core::MdBlock& block) {
  using namespace core;
  const MdBlockLines& lines = linesOf(block);
  const QString range = QStringLiteral(" @%1-%2").arg(lines.start).arg(lines.end);
  QString out;
  if (auto* b = std::get_if<MdParagraph>(&block)) out = "P " + b->text;
  // The text is appended after arg() has run, so a "%1" inside it is not taken for a placeholder.
  if (auto* b = std::get_if<MdHeading>(&block))
    out = QStringLiteral("H%1 ").arg(b->level) + b->text;
  if (std::get_if<MdRule>(&block)) out = "R";
  if (auto* b = std::get_if<MdCodeBlock>(&block)) out = "C " + b->text;
  if (auto* b = std::get_if<MdQuote>(&block)) out = "Q " + b->text;
  if (auto* b = std::get_if<MdListItem>(&block)) {
    const char* kind = b->kind == MdListKind::bullet    ? "bullet"
                       : b->kind == MdListKind::ordered ? "ordered"
                                                        : "check";
    // Number and level are printed for all kinds, and a ticked box adds " x" straight after the
    // number.
    out = QStringLiteral("L %1 level=%2 n=%3%4 ")
              .arg(kind)
              .arg(b->level)
              .arg(b->number)
              .arg(b->checked ? " x" : "") +
          b->text;
  }
  if (auto* b = std::get_if<MdTableBlock>(&block)) {
    QStringList rows;
    for (const QStringList& row : b->table.rows()) rows.append(row.join('|'));
    QStringList aligns;
    // Alignments are printed as enum integers, so reordering MdAlign changes the expected strings.
    for (MdAlign a : b->table.aligns()) aligns.append(QString::number(int(a)));
    out = "T " + rows.join(" / ") + " aligns=" + aligns.join(',');
  }
  return out + range;
}

inline QStringList describe(const QList<core::MdBlock>& blocks) {
  QStringList out;
  for (const auto& b : blocks) out.append(describe(b));
  return out;
}

// "text" plus flags: "b", "i", "s", "code", "link=...", "img=...".
inline QString describe(const core::MdSpan& s) {
  QString out = '"' + s.text + '"';
  if (s.bold) out += " b";
  if (s.italic) out += " i";
  if (s.strike) out += " s";
  if (s.code) out += " code";
  // Presence decides, not content: a link set to an empty target still prints " link=".
  if (s.link) out += " link=" + *s.link;
  if (s.image) out += " img=" + *s.image;
  return out;
}

inline QStringList describe(const QList<core::MdSpan>& spans) {
  QStringList out;
  for (const auto& s : spans) out.append(describe(s));
  return out;
}

// The covered text of each run with its look: "'# ' h1, b, markup".
inline QStringList describe(const QString& text, const QList<core::MdRun>& runs) {
  QStringList out;
  for (const auto& r : runs) {
    // The debug text only names the link and image flags, so their targets are added here. A look
    // without flags leaves a trailing space, as in "'plain words' ".
    QString look = core::toDebugText(r.look);
    if (r.look.link) look += " link=" + *r.look.link;
    if (r.look.image) look += " img=" + *r.look.image;
    out.append('\'' + text.mid(r.start, r.end - r.start) + "' " + look);
  }
  return out;
}

}  // namespace mdtest
