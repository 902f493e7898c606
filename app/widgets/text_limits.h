#pragma once
// The longest texts the single-line fields that hold data take. A field
// without a limit of its own would cut a long paste at the toolkit's 32,767
// characters without a word; with one, the cut is told. A text the program
// sets (one written on another device) is kept whole, however long.

class QLineEdit;

namespace widgets {

namespace text_limits {
// A task's, subtask's, event's or note's title.
inline constexpr int title = 500;
// A project's, calendar's or board column's name, a person's name.
inline constexpr int name = 100;
// An event's place, a link's address.
inline constexpr int address = 2000;
// A cell of a note's table.
inline constexpr int cell = 2000;
// A phone number as typed, with spaces and brackets.
inline constexpr int phone = 32;
// A code pasted from a message or a web page (an invitation, a sign-in).
inline constexpr int code = 200;
// A user name, server address or password of an outside calendar account.
inline constexpr int account = 500;
}  // namespace text_limits

// Limits what the user puts in field to limit characters: a paste or a key
// that would go past it is cut there, and a floating message says so. A field
// holding a longer text keeps it but does not grow. A validator the field
// already has still applies (set it first).
void limitLength(QLineEdit* field, int limit);

}  // namespace widgets
