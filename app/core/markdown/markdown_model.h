#pragma once
// The values a note body is parsed into: blocks of whole lines, the pipe-table
// model, inline runs, and the reference of a note attachment. All of them are
// plain values; nothing changes a block, span or table after it is built.
// Every position, length and count is in UTF-16 code units, as the editor counts.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace core {

enum class MdListKind { bullet, ordered, check };
enum class MdAlign { none, left, center, right };

// A pipe table. Every row has the same number of cells and there is one
// alignment per column; the constructor establishes both.
class MdTable {
 public:
  MdTable() = default;
  // Rows are padded (never cut) to the widest row; missing alignments are `none`,
  // surplus ones are dropped.
  explicit MdTable(QList<QStringList> rows, const QList<MdAlign>& aligns = {});
  // A table of empty cells, rows clamped to 1..100 and columns to 1..20.
  static MdTable empty(int rows, int columns);

  const QList<QStringList>& rows() const { return rows_; }
  const QList<MdAlign>& aligns() const { return aligns_; }
  int columnCount() const { return rows_.isEmpty() ? 0 : int(rows_.first().size()); }
  int rowCount() const { return int(rows_.size()); }

  // The table as aligned pipe-table text that parses back into the same cells
  // (after cleaning: no line breaks, escaped pipes) and alignments.
  QString toMarkdown() const;

  friend bool operator==(const MdTable&, const MdTable&) = default;

 private:
  QList<QStringList> rows_;
  QList<MdAlign> aligns_;
};

// Every block knows the half-open range of source lines it was built from.
struct MdBlockLines {
  int start = 0;
  int end = 0;
  friend bool operator==(const MdBlockLines&, const MdBlockLines&) = default;
};

struct MdParagraph : MdBlockLines {
  QString text;  // the source lines unchanged, joined with "\n"
  friend bool operator==(const MdParagraph&, const MdParagraph&) = default;
};
struct MdHeading : MdBlockLines {
  int level = 1;  // 1..6
  QString text;   // without its markup
  friend bool operator==(const MdHeading&, const MdHeading&) = default;
};
struct MdRule : MdBlockLines {
  friend bool operator==(const MdRule&, const MdRule&) = default;
};
struct MdCodeBlock : MdBlockLines {
  QString text;  // the lines between the fences, verbatim
  friend bool operator==(const MdCodeBlock&, const MdCodeBlock&) = default;
};
struct MdQuote : MdBlockLines {
  QString text;  // the lines without their ">" prefix
  friend bool operator==(const MdQuote&, const MdQuote&) = default;
};
struct MdListItem : MdBlockLines {
  MdListKind kind = MdListKind::bullet;
  QString text;
  int level = 0;         // nesting depth, 0 at the left margin
  int number = 1;        // the written number of an ordered item, else 1
  bool checked = false;  // a ticked check item
  friend bool operator==(const MdListItem&, const MdListItem&) = default;
};
struct MdTableBlock : MdBlockLines {
  MdTable table;  // lines: header, separator, body rows
  friend bool operator==(const MdTableBlock&, const MdTableBlock&) = default;
};

// The closed set of block kinds; consumers decide by kind (std::visit / get_if).
using MdBlock =
    std::variant<MdParagraph, MdHeading, MdRule, MdCodeBlock, MdQuote, MdListItem, MdTableBlock>;

inline const MdBlockLines& linesOf(const MdBlock& block) {
  return std::visit([](const auto& b) -> const MdBlockLines& { return b; }, block);
}

// One inline run. An image run has `image` set and its alternative text as `text`.
struct MdSpan {
  QString text;
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool code = false;
  std::optional<QString> link = {};   // target as written, trimmed
  std::optional<QString> image = {};  // source as written, trimmed
  friend bool operator==(const MdSpan&, const MdSpan&) = default;
};

// The id of an "attachment:<id>" link or image target, or nothing.
std::optional<QString> attachmentIdOf(const QString& target);

// The text split at every "\n", one trailing "\r" removed from each line;
// n line feeds give n + 1 lines, the empty text one empty line.
QStringList mdLines(const QString& text);

// Diagnostic forms, for logs and test failures only.
QString toDebugText(const MdSpan& span);
QString toDebugText(MdListKind kind);
QString toDebugText(MdAlign align);

}  // namespace core
