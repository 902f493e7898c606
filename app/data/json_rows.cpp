#include "data/json_rows.h"

#include "models/json.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace data::detail {

namespace {

using models::RowKind;
using models::RowValue;

void readNumber(od::value& value, RowValue& out) {
  out.text = trimEnd(value.raw_json_token());
  od::number number;
  if (value.get_number().get(number) != simdjson::SUCCESS) {
    // Beyond what the parser holds (an integer past 64 bits, a huge
    // exponent): a real, as the JSON reader takes it.
    const std::string digits(out.text);
    out.kind = RowKind::real;
    out.real = std::strtod(digits.c_str(), nullptr);
    return;
  }
  switch (number.get_number_type()) {
    case od::number_type::signed_integer:
      out.kind = RowKind::integer;
      out.integer = number.get_int64();
      break;
    case od::number_type::unsigned_integer:
      out.kind = RowKind::unsignedInteger;
      out.unsignedInteger = number.get_uint64();
      break;
    default:
      out.kind = RowKind::real;
      out.real = number.get_double();
      break;
  }
}

// A value with its list items, when it is a list, kept in the row.
void readField(od::value value, RowValue& out, models::RowView& row) {
  od::json_type type = od::json_type::null;
  check(value.type().get(type), "a value");
  if (type != od::json_type::array) {
    readValue(value, out);
    return;
  }
  od::array items;
  check(value.get_array().get(items), "a list");
  out.kind = RowKind::list;
  out.first = static_cast<std::uint32_t>(row.items.size());
  for (auto item : items) {
    od::value itemValue;
    check(item.get(itemValue), "a list item");
    RowValue read;
    readValue(itemValue, read);
    row.items.push_back(read);
  }
  out.count = static_cast<std::uint32_t>(row.items.size()) - out.first;
}

}  // namespace

std::string_view trimEnd(std::string_view text) {
  while (!text.empty()) {
    const char c = text.back();
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
    text.remove_suffix(1);
  }
  return text;
}

void check(simdjson::error_code error, const char* what) {
  if (error != simdjson::SUCCESS) {
    throw std::runtime_error(std::string("unreadable JSON (") + what +
                             "): " + simdjson::error_message(error));
  }
}

namespace {

// The parser's buffers are several times the document they last read. A
// snapshot or a full answer (30 MB for 50,000 rows) comes once a start or a
// resync: its buffers are let go afterwards instead of staying for the run.
// Incremental pages stay far below this and keep theirs warm.
constexpr std::size_t kKeptDocumentBytes = 4u << 20;

struct CopyBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
};

CopyBuffer& copyBuffer() {
  static CopyBuffer buffer;
  return buffer;
}

}  // namespace

od::parser& sharedParser() {
  static od::parser parser;
  return parser;
}

simdjson::padded_string_view paddedView(const QByteArray& text) {
  const auto size = static_cast<std::size_t>(text.size());
  // Only the free space after the end may be read: capacity() also counts the
  // room a remove() from the front left before the data.
  // (data_ptr() has no const form; reading it neither detaches nor changes it.)
  const auto after =
      static_cast<std::size_t>(const_cast<QByteArray&>(text).data_ptr().freeSpaceAtEnd());
  if (!text.isNull() && after >= simdjson::SIMDJSON_PADDING)
    return simdjson::padded_string_view(text.constData(), size, size + after);
  CopyBuffer& copy = copyBuffer();
  if (copy.capacity < size + simdjson::SIMDJSON_PADDING) {
    copy.capacity = size + simdjson::SIMDJSON_PADDING;
    copy.bytes = std::make_unique_for_overwrite<char[]>(copy.capacity);
  }
  if (size > 0) std::memcpy(copy.bytes.get(), text.constData(), size);
  std::memset(copy.bytes.get() + size, 0, simdjson::SIMDJSON_PADDING);
  return simdjson::padded_string_view(copy.bytes.get(), size, copy.capacity);
}

nlohmann::ordered_json treeOf(std::string_view text, const char* what) {
  nlohmann::ordered_json tree =
      nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (tree.is_discarded())
    throw std::runtime_error(std::string("unreadable JSON (") + what + "): not a JSON value");
  return tree;
}

void releaseOversizedBuffers() {
  if (sharedParser().capacity() > kKeptDocumentBytes) sharedParser() = od::parser();
  if (copyBuffer().capacity > kKeptDocumentBytes) copyBuffer() = CopyBuffer{};
}

std::string_view keyOf(od::field& field) {
  const char* start = field.key().raw();
  const char* end = start;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') return std::string_view(start, static_cast<std::size_t>(end - start));
  std::string_view key;
  check(field.unescaped_key().get(key), "a key");
  return key;
}

std::optional<std::string> firstKey(od::field& field, std::vector<std::string>& seen) {
  std::string_view key;
  check(field.unescaped_key().get(key), "a key");
  if (std::find(seen.begin(), seen.end(), key) != seen.end()) return std::nullopt;
  return seen.emplace_back(key);
}

std::string_view rawText(od::value value) {
  od::json_type type = od::json_type::null;
  check(value.type().get(type), "a value");
  std::string_view raw;
  if (type == od::json_type::object) {
    od::object object;
    check(value.get_object().get(object), "an object");
    check(object.raw_json().get(raw), "an object");
  } else if (type == od::json_type::array) {
    od::array array;
    check(value.get_array().get(array), "a list");
    check(array.raw_json().get(raw), "a list");
  } else {
    raw = value.raw_json_token();
  }
  return trimEnd(raw);
}

void readValue(od::value value, RowValue& out) {
  out = RowValue{};
  od::json_type type = od::json_type::null;
  check(value.type().get(type), "a value");
  switch (type) {
    case od::json_type::string: {
      out.kind = RowKind::text;
      // A text without escapes is its bytes in the document: nothing is
      // copied into the parser's buffers, which a large document would
      // otherwise fill page by page.
      const std::string_view token = trimEnd(value.raw_json_token());
      if (token.size() >= 2) {
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
          out.text = inner;
          break;
        }
      }
      check(value.get_string().get(out.text), "a text");
      break;
    }
    case od::json_type::number:
      readNumber(value, out);
      break;
    case od::json_type::boolean:
      out.kind = RowKind::flag;
      check(value.get_bool().get(out.flag), "true or false");
      break;
    case od::json_type::null: {
      bool null = false;
      check(value.is_null().get(null), "null");
      if (!null) check(simdjson::INCORRECT_TYPE, "null");
      break;
    }
    case od::json_type::array:
      out.kind = RowKind::list;
      out.text = rawText(value);
      break;
    case od::json_type::object:
      out.kind = RowKind::object;
      out.text = rawText(value);
      break;
  }
}

bool nestsWithin(const models::RowView& row, int limit) {
  const auto nested = [](const RowValue& value) {
    return value.kind == RowKind::list || value.kind == RowKind::object;
  };
  // A value read whole keeps its JSON text; a list field of an object row
  // keeps its items instead, each one level further in.
  if (row.kind != RowKind::object)
    return !nested(row.self) || models::jsonNestsWithin(row.self.text, limit);
  if (limit < 1) return false;
  for (const models::RowField& field : row.fields) {
    const RowValue& value = field.value;
    if (value.kind == RowKind::object) {
      if (!models::jsonNestsWithin(value.text, limit - 1)) return false;
    } else if (value.kind == RowKind::list) {
      if (limit < 2) return false;
      const RowValue* items = row.itemsOf(value);
      for (std::uint32_t k = 0; k < value.count; ++k) {
        if (nested(items[k]) && !models::jsonNestsWithin(items[k].text, limit - 2)) return false;
      }
    }
  }
  return true;
}

std::string_view readRow(od::value value, models::RowView& row) {
  row.clear();
  od::json_type type = od::json_type::null;
  check(value.type().get(type), "a row");
  if (type != od::json_type::object) {
    readValue(value, row.self);
    row.kind = row.self.kind;
    return row.self.text;
  }
  // The row's text runs from its brace to the token after its end, which
  // the parser stands on once the fields are read: one walk over its tokens.
  const char* const start = value.raw_json_token().data();
  od::object object;
  check(value.get_object().get(object), "a row");
  for (auto entry : object) {
    od::field field;
    check(std::move(entry).get(field), "a field");
    models::RowField& out = row.fields.emplace_back();
    out.key = keyOf(field);
    readField(field.value(), out.value, row);
  }
  const char* end = nullptr;
  check(value.current_location().get(end), "a row");
  row.self.kind = RowKind::object;
  row.self.text = trimEnd(std::string_view(start, static_cast<std::size_t>(end - start)));
  return row.self.text;
}

}  // namespace data::detail
