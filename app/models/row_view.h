#pragma once
// A row of a large document (the snapshot, a sync page) as the record readers
// see it: its fields in document order, each value already typed, texts as
// views of the parser's unescaped bytes. Nothing is copied into a tree; the
// views stay valid while the document that filled the row is alive, and the
// row is refilled for the next one.

#include <cstdint>
#include <string_view>
#include <vector>

namespace models {

// The JSON type of a value.
enum class RowKind : std::uint8_t {
  null,
  flag,
  integer,
  unsignedInteger,
  real,
  text,
  list,
  object
};

struct RowValue {
  RowKind kind = RowKind::null;
  bool flag = false;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double real = 0;
  // A text's unescaped bytes; for any other value its JSON text as the
  // document has it (a number's digits, a nested list or object whole).
  std::string_view text;
  // A list's items, as a range of the row's item store.
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct RowField {
  std::string_view key;
  RowValue value;
};

class RowView {
 public:
  // The row itself: an object, or the value that stood where a row should.
  RowKind kind = RowKind::object;
  RowValue self;  // the value, when the row is no object
  std::vector<RowField> fields;
  // The items of every list field, one field's after another's.
  std::vector<RowValue> items;

  void clear() {
    kind = RowKind::object;
    self = RowValue{};
    fields.clear();
    items.clear();
    cursor_ = 0;
  }

  // The value under `key`, or null when the row has none. Readers ask for
  // the fields mostly in the order the service writes them, so the search
  // starts after the last field found.
  const RowValue* find(std::string_view key) const {
    const std::size_t n = fields.size();
    for (std::size_t step = 0; step < n; ++step) {
      std::size_t i = cursor_ + step;
      if (i >= n) i -= n;
      if (fields[i].key == key) {
        cursor_ = i + 1 < n ? i + 1 : 0;
        return &fields[i].value;
      }
    }
    return nullptr;
  }

  // The items of a list value of this row.
  const RowValue* itemsOf(const RowValue& list) const { return items.data() + list.first; }

 private:
  mutable std::size_t cursor_ = 0;
};

}  // namespace models
