#pragma once
// The line recognisers of the block parser, shared with the highlighter.
// Each is a hand-written, single-pass equivalent of the dialect's pattern
// (ECMAScript meaning, matched against the whole line from its first
// character), so no line can make the parser backtrack.

#include <QStringView>

#include <optional>

namespace core::md {

// "^\s*(```|~~~)": the fence marker.
std::optional<QStringView> matchFence(QStringView line);

struct HeadingMatch {
  int level = 1;
  QStringView text;
};
// "^(#{1,6})\s+(.*?)\s*#*\s*$"
std::optional<HeadingMatch> matchHeading(QStringView line);

// "^\s*([-*_])(\s*\1){2,}\s*$"
bool matchRule(QStringView line);

struct ItemMatch {
  QStringView indent;
  QChar box;       // check items only
  int number = 1;  // ordered items only
  QStringView text;
};
// "^(\s*)[-*+]\s+\[([ xX])\](?:\s+(.*))?$"
std::optional<ItemMatch> matchCheck(QStringView line);
// "^(\s*)[-*+]\s+(.*)$"
std::optional<ItemMatch> matchBullet(QStringView line);
// "^(\s*)(\d{1,9})[.)]\s+(.*)$"
std::optional<ItemMatch> matchOrdered(QStringView line);
// "^\s*>\s?(.*)$": the text after the prefix.
std::optional<QStringView> matchQuote(QStringView line);
// "^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$"
bool matchTableSep(QStringView line);

// The number of cells splitTableRow gives, without building them.
int tableCellCount(QStringView line);

}  // namespace core::md
