#pragma once
// Puts dictated words into a text being edited: in place of the selection
// (at the end when there is none that is valid), with the spaces the words
// need around them and a capital letter where a sentence starts.

#include <QString>

namespace features::common {

// The text and the selection of an editor, as QTextCursor has them
// (UTF-16 offsets; the anchor may lie after the position).
struct TextEditingValue {
  QString text;
  int anchor = -1;
  int position = -1;

  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// The value with the trimmed words inserted and the caret right after them
// (after the space that follows them, if one was added); the value
// unchanged when the words are empty.
TextEditingValue insertDictation(const TextEditingValue& value, const QString& words);

}  // namespace features::common
