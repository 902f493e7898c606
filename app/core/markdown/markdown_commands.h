#pragma once
// The note editor's formatting commands and its list continuation on Enter,
// as pure functions from the field's editing value to the new one. Offsets
// count UTF-16 units, as the text field does. A missing or negative
// selection is a caret at the end of the text; offsets past the text are
// clamped. Nothing here fails or keeps state.

#include <QString>

#include <optional>

namespace core {

struct EditSelection {
  int base = 0;
  int extent = 0;
  bool operator==(const EditSelection&) const = default;
};

// The field's text and selection; Qt keeps a composing range out of the
// document, so the value has none.
struct EditValue {
  QString text;
  std::optional<EditSelection> selection;
  bool operator==(const EditValue&) const = default;
};

enum class LinePrefix { heading, bullet, ordered, check, quote };

// Unwraps the marks around or inside the selection, else wraps its trimmed
// core (or the placeholder) and selects it.
EditValue wrapSelection(const EditValue& value, const QString& opening, const QString& closing,
                        const QString& placeholder);
// Backquotes on one line, a fenced block over several.
EditValue toggleCode(const EditValue& value);
// Removes the line kind from the selected lines when all non-blank ones have
// it, else gives them that kind.
EditValue toggleLinePrefix(const EditValue& value, LinePrefix prefix);
// The block replaces the selection, set off by blank lines.
EditValue insertBlock(const EditValue& value, const QString& block);
// "[text](address)" in place of the selection.
EditValue insertLink(const EditValue& value, const QString& address);
// The image Markdown on a line of its own in place of the selection.
EditValue insertImage(const EditValue& value, const QString& markdown);

// Continues a list item, or ends the list on an empty item, when the user
// types one line break at a caret; every other edit passes unchanged.
class ListContinuationFormatter {
 public:
  EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) const;
};

}  // namespace core
