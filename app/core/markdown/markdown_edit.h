#pragma once
// Pure edits of a note's Markdown text used by the notes feature: ticking a
// check box, finding and rewriting a table, and the image reference of a new
// attachment. None keeps state or fails; out-of-range input gives the text
// back unchanged or is clamped. Lines are the text split at "\n" with any
// "\r" kept on its line, numbered as by the block parser.

#include "core/markdown/markdown_model.h"

#include <QString>

#include <optional>

namespace core {

// The text with the check box of that line flipped; unchanged when the line
// does not exist or holds no box.
QString toggleCheckbox(const QString& text, int line);

// Lines from `from` up to (not including) `to` replaced by the replacement's
// lines (none when it is empty). CR LF lines get CR LF replacements.
QString replaceLines(const QString& text, int from, int to, const QString& replacement);

// The line that holds a character offset (clamped to the text).
int lineAt(const QString& text, int offset);

// The table block whose lines hold the offset's line.
std::optional<MdTableBlock> tableAt(const QString& text, int offset);

// "![name](attachment:id)" with brackets, parentheses and line breaks of the
// name turned into spaces and its white space collapsed.
QString attachmentImageMarkdown(const QString& fileName, const QString& id);

}  // namespace core
