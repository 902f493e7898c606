#pragma once
// The JSON vocabulary of every record: the clearable copy argument, the
// timestamp and number readers and writers, and the reading rules by which
// each field of a service row is taken. The strict rules throw a JsonError
// (the whole row is then rejected); the lenient ones never throw.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "models/row_view.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace models {

using Json = nlohmann::ordered_json;
// A row as the snapshot and the sync pages deliver it (see row_view.h). The
// record readers take it by the same rules as Json, without building a JSON
// tree per row.
using Row = RowView;
// The overloads for a Row and its values are templates held to exactly those
// types, so that a call with a Json never weighs a conversion.
template <class R>
concept ParsedRow = std::same_as<R, Row>;
template <class V>
concept ParsedValue = std::same_as<V, RowValue>;

// The argument of a copy operation for a field that may be set to nothing:
// an absent patch member keeps the field, Value{nullopt} clears it, Value{x}
// sets it. Patch members of clearable fields are `Clearable<T>`, the others
// std::optional<T>; every record's Patch lists its members in field order, so
// designated initialisers read like the record.
template <class T>
struct Value {
  T value;
};

template <class T>
using Clearable = std::optional<Value<std::optional<T>>>;

// Value(x): the field becomes x.
template <class T>
Value<std::optional<T>> valueOf(T x) {
  return Value<std::optional<T>>{std::optional<T>(std::move(x))};
}
// Value(null): the field becomes nothing.
template <class T>
Value<std::optional<T>> nullValue() {
  return Value<std::optional<T>>{std::nullopt};
}

// Applies a clearable patch member to a field.
template <class T>
void applyPatch(std::optional<T>& field, const Clearable<T>& patch) {
  if (patch) field = patch->value;
}
// Applies a plain patch member (omitted = unchanged) to a field.
template <class T>
void applyPatch(T& field, const std::optional<T>& patch) {
  if (patch) field = *patch;
}
template <class T>
void applyPatch(std::optional<T>& field, const std::optional<T>& patch) {
  if (patch) field = *patch;
}

// A row that cannot be read. `key` names the field that failed.
class JsonError : public std::runtime_error {
 public:
  JsonError(std::string key, const std::string& what)
      : std::runtime_error(what), key_(std::move(key)) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// A value is missing or has the wrong JSON type.
class JsonTypeError : public JsonError {
 public:
  using JsonError::JsonError;
};

// A text that should be a timestamp is not one.
class JsonFormatError : public JsonError {
 public:
  using JsonError::JsonError;
};

// Null gives null; otherwise the instant in UTC as
// "YYYY-MM-DDTHH:MM:SS.mmmZ". An invalid date-time is written as null.
Json tsToJson(const std::optional<QDateTime>& t);

// Null gives nothing; a text is read as an ISO-8601 date-time (a zone
// designator gives a UTC instant, none gives local time). A non-text value
// throws JsonTypeError, a malformed text JsonFormatError. `key` only labels
// the error.
std::optional<QDateTime> parseTs(const Json& v, const std::string& key = {});
template <ParsedValue V>
std::optional<QDateTime> parseTs(const V& v, const std::string& key = {});

// What parseTs makes of a text, read straight from its UTF-8 bytes (no
// regular expression, no intermediate strings): the same instants, and
// nothing exactly where parseTs refuses the text.
std::optional<QDateTime> parseTsBytes(std::string_view text);

// An integer as itself, another number truncated toward zero (saturating at
// the int64 range), a text parsed as an integer; anything else, and a text
// that does not parse, gives the fallback. Never throws.
// Whether no array or object of a JSON text nests deeper than `limit`
// levels; strings are skipped, nothing else is checked. Linear, no recursion.
bool jsonNestsWithin(std::string_view text, int limit);

int64_t parseInt(const Json& v, int64_t fallback = 0);
template <ParsedValue V>
int64_t parseInt(const V& v, int64_t fallback = 0);

// A number as a double, a text parsed as one; anything else, an unparsable
// text and a non-finite result give 0. Never throws.
double parseDouble(const Json& v);
template <ParsedValue V>
double parseDouble(const V& v);

// Throws JsonTypeError unless `j` is a JSON object: every reader starts here.
void requireObject(const Json& j, const char* record);
template <ParsedRow R>
void requireObject(const R& j, const char* record);

// The reading rules. `obj` is the row; an absent key reads like null. Each
// has the same form for a Row, with the same results and the same errors.
QString readRequiredText(const Json& obj, const char* key);
std::optional<QString> readOptionalText(const Json& obj, const char* key);
QString readTextOrEmpty(const Json& obj, const char* key);
bool readFlag(const Json& obj, const char* key, bool fallback);
// Set only by the JSON value true; never throws.
bool readTrueOnlyFlag(const Json& obj, const char* key);
std::optional<QDateTime> readTimestamp(const Json& obj, const char* key);
QDateTime readRequiredTimestamp(const Json& obj, const char* key);
int64_t readInteger(const Json& obj, const char* key, int64_t fallback);
// Null only when the key is absent or null; a value that does not parse is 0.
std::optional<int64_t> readOptionalInteger(const Json& obj, const char* key);
double readDouble(const Json& obj, const char* key);
// A JSON array of texts; absent or null is empty; anything else throws.
QStringList readTextList(const Json& obj, const char* key);
// Whether the value under `key` is exactly the text `text`.
bool isTextAt(const Json& obj, const char* key, std::string_view text);

template <ParsedRow R>
QString readRequiredText(const R& obj, const char* key);
template <ParsedRow R>
std::optional<QString> readOptionalText(const R& obj, const char* key);
template <ParsedRow R>
QString readTextOrEmpty(const R& obj, const char* key);
template <ParsedRow R>
bool readFlag(const R& obj, const char* key, bool fallback);
template <ParsedRow R>
bool readTrueOnlyFlag(const R& obj, const char* key);
template <ParsedRow R>
std::optional<QDateTime> readTimestamp(const R& obj, const char* key);
template <ParsedRow R>
QDateTime readRequiredTimestamp(const R& obj, const char* key);
template <ParsedRow R>
int64_t readInteger(const R& obj, const char* key, int64_t fallback);
template <ParsedRow R>
std::optional<int64_t> readOptionalInteger(const R& obj, const char* key);
template <ParsedRow R>
double readDouble(const R& obj, const char* key);
template <ParsedRow R>
QStringList readTextList(const R& obj, const char* key);
template <ParsedRow R>
bool isTextAt(const R& obj, const char* key, std::string_view text);
// The JSON type's name as error texts give it ("string", "number", ...).
template <ParsedValue V>
std::string typeNameOf(const V& v);

// Writers of the boundary types.
Json textToJson(const QString& s);
Json textToJson(const std::optional<QString>& s);
Json textListToJson(const QStringList& list);
template <class N>
Json optionalToJson(const std::optional<N>& n) {
  return n ? Json(*n) : Json(nullptr);
}

// The value's own text, as the JSON text reader takes it.
QString fromJsonText(const Json& v);

// The local date-time of a wall-clock date and time. A time that the local
// clock skips (a daylight-saving gap) is taken with the offset in force before
// the gap, so it lands just after it instead of being invalid.
QDateTime localDateTime(const QDate& date, const QTime& time);

// Trimming as the interface means it: Unicode white space and U+FEFF at
// both ends.
QString trimText(const QString& s);

}  // namespace models
