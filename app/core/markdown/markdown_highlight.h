#pragma once
// Styling of the raw Markdown while it is typed: runs that cover the whole
// text in order, without gaps or overlaps, each with the look of what its
// characters mean. Blocks come from the block parser, inline constructs follow
// the inline parser's rules. Neighbouring runs with equal looks are merged,
// except image runs, which stay one character long (the editor draws the
// picture in place of that character). Offsets are UTF-16 code units.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QTypeInfo>

#include <optional>

namespace core {

struct MdLook {
  int heading = 0;  // level of the heading line, 0 elsewhere
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool code = false;
  bool quote = false;
  bool done = false;    // text of a ticked check item
  bool marker = false;  // list marker or check box
  bool markup = false;  // syntax characters, shown subdued
  bool pre = false;     // fenced code, fences included
  std::optional<QString> link = {};
  std::optional<QString> image = {};  // only on the one-character run closing an image
  bool imageSource = false;           // an image reference before its closing ")"

  struct Changes {
    std::optional<bool> bold = {};
    std::optional<bool> code = {};
    std::optional<bool> italic = {};
    std::optional<bool> markup = {};
    std::optional<bool> strike = {};
    std::optional<bool> imageSource = {};
    std::optional<QString> image = {};
    std::optional<QString> link = {};
  };
  // A copy with the given fields replaced; a link or image can be set, never cleared.
  MdLook copyWith(const Changes& changes) const;

  friend bool operator==(const MdLook&, const MdLook&) = default;
};

size_t qHash(const MdLook& look, size_t seed = 0);

struct MdRun {
  int start = 0;
  int end = 0;  // exclusive
  MdLook look;
  friend bool operator==(const MdRun&, const MdRun&) = default;
};

// Runs from 0 to the text's length; none for an empty text.
QList<MdRun> highlightMarkdown(const QString& text);

// Diagnostic forms: "h2, b, markup" and "MdRun(0-3 h2, b, markup)".
QString toDebugText(const MdLook& look);
QString toDebugText(const MdRun& run);

}  // namespace core

// Relocatable (no member points into the value), so run lists grow by realloc
// instead of element-wise copies: a large note has hundreds of thousands of runs.
Q_DECLARE_TYPEINFO(core::MdLook, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(core::MdRun, Q_RELOCATABLE_TYPE);
