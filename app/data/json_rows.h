#pragma once
// Reading large documents (the snapshot, sync pages) with simdjson's
// on-demand parser: each row is read once into a RowView for the record
// readers, and its JSON text is the slice of the document it came from, so
// no tree is built and no row is written out again. Only the files that read
// such documents include this header (simdjson's header is large).

#include "models/row_view.h"

#include <QByteArray>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data::detail {

namespace od = simdjson::ondemand;

// Throws std::runtime_error with the parser's message unless `error` is none.
void check(simdjson::error_code error, const char* what);

// The parser of every large document: the snapshot at start, then each sync
// answer. Its buffers (several times the largest document) are kept from one
// document to the next: mapping and touching them afresh costs more than the
// parse itself. Only one document is read at a time, on the UI thread.
od::parser& sharedParser();

// The document's bytes as the parser needs them (readable a little past the
// end): the text itself when it has the room, else a copy in a buffer that
// is kept for the next document like the parser's own.
simdjson::padded_string_view paddedView(const QByteArray& text);

// Gives back the kept buffers once a document far larger than any the
// program usually reads has been read.
void releaseOversizedBuffers();

// Reads the value the iterator stands on (an item of a list or a value of an
// object: what follows it ends the row's text) into `row` (cleared first) and
// returns the row's JSON text, a view of the document. A row that is no
// object is read as its value, for the reader to reject. Throws
// std::runtime_error on text that is not JSON.
std::string_view readRow(od::value value, models::RowView& row);

// Whether a row that readRow read nests no deeper than `limit` levels of
// lists and objects, the row itself counting as one, as its text would tell.
// Only the row's list and object values can go deeper, and only their texts
// are walked, so the check costs next to nothing on rows of the service's.
bool nestsWithin(const models::RowView& row, int limit);

// A scalar's value as a row value (texts, numbers, true/false, null); a list
// or object gives its kind and its JSON text.
void readValue(od::value value, models::RowValue& out);

// The text without the white space a slice of the document ends with.
std::string_view trimEnd(std::string_view text);

// A field's key. Keys without escapes (all the service writes) are read
// straight from the document; others are unescaped.
std::string_view keyOf(od::field& field);

// The field's key, or nothing when the object gave that key before: a key
// given twice counts the first time, as a JSON reader's lookup has it.
// `seen` collects the object's keys.
std::optional<std::string> firstKey(od::field& field, std::vector<std::string>& seen);

// A value's JSON text (a view of the document), consuming it.
std::string_view rawText(od::value value);

// A value's JSON text as a JSON tree. The parser skips over the inside of a
// list or an object without reading it, so the text may still be bad: that
// fails like the rest of the document (std::runtime_error), never with the
// JSON library's own exception.
nlohmann::ordered_json treeOf(std::string_view text, const char* what);

}  // namespace data::detail
