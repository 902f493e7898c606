/*
 * Reads typed fields out of service data, either a Json value or a row of a parsed document, and
 * writes texts and timestamps back as JSON. The field readers look a key up through field() or
 * fieldOf(), which turn an absent key into null, then check the type and hand numbers and
 * timestamps to the parse functions. Wrong types and unreadable timestamps throw with the key's
 * name, while unreadable numbers fall back to a default. The two families follow the same rules,
 * so a rule changed in one has to change in the other.
 */
#include "models/json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace models {

// Tracks bracket depth in one pass without parsing. With a limit of 2, "[[1]]" passes and
// "[[[1]]]" stops at its third bracket. Brackets are not paired up, so true says nothing about
// whether the text is valid JSON.
bool jsonNestsWithin(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // A backslash covers just the character after it: an escaped quote does not end the string,
      // but a quote after two backslashes does.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

namespace {

// A static object, so that field() can return a reference that outlives the call.
const Json& nullJson() {
  static const Json null;
  return null;
}

// The value under `key`, or null when the key is absent or `obj` is no object.
const Json& field(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullJson();
  auto it = obj.find(key);
  return it == obj.end() ? nullJson() : *it;
}

[[noreturn]] void typeError(const char* key, const char* expected, const Json& got) {
  throw JsonTypeError(
      key, std::string("\"") + key + "\": expected " + expected + ", got " + got.type_name());
}

// Drops the fraction and clamps what does not fit: 2.9 gives 2, 1e300 gives the int64 maximum, NaN
// gives the fallback. The range checks must come before the cast, because casting a double that is
// out of range is undefined behaviour.
int64_t saturate(double d, int64_t fallback) {
  if (std::isnan(d)) return fallback;
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double limit = 9223372036854775808.0;
  if (d >= limit) return std::numeric_limits<int64_t>::max();
  if (d < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Takes blanks around the number, one sign and an optional 0x: " +12 " gives 12 and "-0x1F" gives
// -31. A fraction, an inner blank or an overflow gives nothing.
std::optional<int64_t> parseIntText(const QString& raw) {
  QString s = trimText(raw);
  bool negative = false;
  if (s.startsWith(u'+') || s.startsWith(u'-')) {
    negative = s.startsWith(u'-');
    s = s.mid(1);
  }
  int base = 10;
  // Needs a character after the prefix; a bare "0x" stays decimal and is refused at its "x".
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s = s.mid(2);
  }
  if (s.isEmpty()) return std::nullopt;
  // Accumulated as a negative number so that the int64 minimum fits.
  int64_t acc = 0;
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (QChar c : s) {
    const char16_t u = c.unicode();
    int digit;
    if (u >= '0' && u <= '9') {
      digit = u - '0';
    } else if (base == 16 && u >= 'a' && u <= 'f') {
      digit = u - 'a' + 10;
    } else if (base == 16 && u >= 'A' && u <= 'F') {
      digit = u - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Tests before multiplying, as signed overflow is undefined. At acc = -922337203685477580 in
    // base 10, a digit 8 still fits and reaches the minimum exactly; for a digit 9 the quotient
    // rounds toward zero to -922337203685477579 and the text is refused.
    if (acc < (min + digit) / base) return std::nullopt;
    acc = acc * base - digit;
  }
  if (negative) return acc;
  // The minimum has no positive counterpart, so "9223372036854775808" without a minus is an
  // overflow.
  if (acc == min) return std::nullopt;
  return -acc;
}

// ISO-8601 date-times: 4 to 6 year digits with an optional sign, optional
// dashes and colons, a space or T before the time, any number of fraction
// digits, and Z or an offset of hours with optional minutes.
const QRegularExpression& isoPattern() {
  // parseTs relies on the group numbers: 1 to 3 are the date, 4 to 7 the time with its fraction, 8
  // the whole zone, and 9 to 11 the sign, hours and minutes of an offset. A new group in the
  // middle would shift them.
  static const QRegularExpression re(
      QStringLiteral("\\A([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                     "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                     "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
  return re;
}

// ---- the same reading on a text's bytes ----------------------------------------

// The parts of an ISO-8601 date-time as isoPattern() captures them.
struct IsoParts {
  // This view and fraction point into the caller's text and must not be used after it is gone.
  std::string_view year;  // with its sign
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::string_view fraction;
  bool zone = false;   // Z or an offset
  int offsetSign = 0;  // 0: no offset (Z), else +1 or -1
  int offsetHours = 0;
  int offsetMinutes = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Everything after the year, as the pattern reads it. Each optional part
// can only be skipped when what follows could not start it, so reading
// greedily from left to right finds the one match the pattern can make.
bool matchAfterYear(std::string_view s, std::size_t i, IsoParts& p) {
  const std::size_t n = s.size();
  const auto twoDigits = [&](std::size_t k) {
    return k + 1 < n && isDigit(s[k]) && isDigit(s[k + 1]);
  };
  const auto valueAt = [&](std::size_t k) { return (s[k] - '0') * 10 + (s[k + 1] - '0'); };
  // The two dashes are optional independently of each other, so "2024-0131" is read as well.
  if (i < n && s[i] == '-') ++i;
  if (!twoDigits(i)) return false;
  p.month = valueAt(i);
  i += 2;
  if (i < n && s[i] == '-') ++i;
  if (!twoDigits(i)) return false;
  p.day = valueAt(i);
  i += 2;
  // A date alone is complete; its time fields stay 0.
  if (i == n) return true;
  if (s[i] != ' ' && s[i] != 'T') return false;
  ++i;
  if (!twoDigits(i)) return false;
  p.hour = valueAt(i);
  i += 2;
  // k looks past an optional colon, and i follows only when two digits come next. In "T10:" the
  // colon therefore stays unread and is refused as a zone below.
  std::size_t k = i < n && s[i] == ':' ? i + 1 : i;
  if (twoDigits(k)) {
    p.minute = valueAt(k);
    i = k + 2;
    k = i < n && s[i] == ':' ? i + 1 : i;
    if (twoDigits(k)) {
      p.second = valueAt(k);
      i = k + 2;
      // A point or comma counts only with a digit behind it; otherwise it is left over and fails
      // the zone check.
      if (i + 1 < n && (s[i] == '.' || s[i] == ',') && isDigit(s[i + 1])) {
        std::size_t end = i + 1;
        while (end < n && isDigit(s[end])) ++end;
        p.fraction = s.substr(i + 1, end - i - 1);
        i = end;
      }
    }
  }
  if (i == n) return true;
  // One space may stand before the zone; the next check refuses a text that ends in that space.
  k = s[i] == ' ' ? i + 1 : i;
  if (k >= n) return false;
  if (s[k] == 'z' || s[k] == 'Z') {
    p.zone = true;
    return k + 1 == n;
  }
  if (s[k] != '+' && s[k] != '-') return false;
  p.zone = true;
  p.offsetSign = s[k] == '-' ? -1 : 1;
  ++k;
  if (!twoDigits(k)) return false;
  p.offsetHours = valueAt(k);
  k += 2;
  if (k == n) return true;
  if (s[k] == ':') ++k;
  // Exactly two digits must be left, so "+05:" and "+05:300" both fail.
  if (!twoDigits(k) || k + 2 != n) return false;
  p.offsetMinutes = valueAt(k);
  return true;
}

// The year takes 6, 5 or 4 digits, the first count that lets the rest
// match, as the pattern's greedy repetition does when it backtracks.
bool matchIso(std::string_view s, IsoParts& p) {
  // For "20240131" the year is first tried as "202401" and then "20240", which leave too few
  // digits for month and day; "2024" leaves "0131" and matches.
  std::size_t start = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  std::size_t digits = 0;
  while (start + digits < s.size() && digits < 6 && isDigit(s[start + digits])) ++digits;
  for (std::size_t length = digits; length >= 4; --length) {
    // A failed attempt may have filled in the month or other parts, so each try starts from an
    // empty result.
    p = IsoParts{};
    if (matchAfterYear(s, start + length, p)) {
      p.year = s.substr(0, start + length);
      return true;
    }
  }
  return false;
}

}  // namespace

// The value must already be known to be a string, since get_ref throws on another type.
QString fromJsonText(const Json& v) {
  return QString::fromStdString(v.get_ref<const std::string&>());
}

// U+FEFF, the byte order mark, is not a space to QChar and is added by hand. Blanks inside the
// text stay.
QString trimText(const QString& s) {
  auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
  qsizetype start = 0;
  qsizetype end = s.size();
  while (start < end && blank(s[start])) ++start;
  while (end > start && blank(s[end - 1])) --end;
  return s.mid(start, end - start);
}

// Gives a wall time that the clock skips a place after the gap. Where 02:00 jumps to 03:00 and the
// offset goes from +1 to +2 hours, 02:30 is read with +1 as 01:30 UTC and comes out as 03:30.
QDateTime localDateTime(const QDate& date, const QTime& time) {
  QDateTime local(date, time, Qt::LocalTime);
  // An invalid date or time is handed back as it is; callers have to test isValid().
  if (local.isValid() || !date.isValid() || !time.isValid()) return local;
  // In a gap: read the wall time with the offset of a day before.
  const QDateTime asUtc(date, time, Qt::UTC);
  const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
  return asUtc.addSecs(-offsetBefore).toLocalTime();
}

// Writes the instant in UTC with three millisecond digits; a missing or invalid time becomes null.
// Years outside 0 to 9999 get a sign and at least six digits, so 12024 is written "+012024" and 2
// BC "-000001".
Json tsToJson(const std::optional<QDateTime>& t) {
  if (!t || !t->isValid()) return nullptr;
  const QDateTime utc = t->toUTC();
  const QDate d = utc.date();
  const QTime tm = utc.time();
  // ISO years count 1 BC as year 0; QDate calls it -1.
  const int isoYear = d.year() < 0 ? d.year() + 1 : d.year();
  QString year;
  if (isoYear >= 0 && isoYear <= 9999) {
    year = QStringLiteral("%1").arg(isoYear, 4, 10, QLatin1Char('0'));
  } else {
    year = (isoYear < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1").arg(std::abs(isoYear), 6, 10, QLatin1Char('0'));
  }
  const QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
                           .arg(year)
                           .arg(d.month(), 2, 10, QLatin1Char('0'))
                           .arg(d.day(), 2, 10, QLatin1Char('0'))
                           .arg(tm.hour(), 2, 10, QLatin1Char('0'))
                           .arg(tm.minute(), 2, 10, QLatin1Char('0'))
                           .arg(tm.second(), 2, 10, QLatin1Char('0'))
                           .arg(tm.msec(), 3, 10, QLatin1Char('0'));
  return text.toStdString();
}

// Null gives nothing, another type throws JsonTypeError and an unreadable text JsonFormatError. A
// text with a zone comes back in UTC, one without it in local time.
std::optional<QDateTime> parseTs(const Json& v, const std::string& key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) {
    throw JsonTypeError(key, "\"" + key + "\": expected a timestamp text, got " + v.type_name());
  }
  const QString text = fromJsonText(v);
  auto bad = [&]() -> JsonFormatError {
    return JsonFormatError(key, "\"" + key + "\": not a date-time: " + text.toStdString());
  };
  const QRegularExpressionMatch m = isoPattern().match(text);
  if (!m.hasMatch()) throw bad();
  auto num = [&](int group) { return m.captured(group).toInt(); };
  // QDate has no year 0, so the proleptic year 0 (1 BC) and earlier shift by one.
  int year = num(1);
  // The reverse of the shift in tsToJson: "0000" becomes -1 and "-0001" becomes -2.
  if (year <= 0) --year;
  const QDate date(year, num(2), num(3));
  const int hour = m.hasCaptured(4) ? num(4) : 0;
  const int minute = m.hasCaptured(5) ? num(5) : 0;
  const int second = m.hasCaptured(6) ? num(6) : 0;
  // Finer digits than milliseconds do not fit a QDateTime and are cut off.
  const int msec = m.hasCaptured(7) ? m.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
  const QTime time(hour, minute, second, msec);
  // The pattern checks digits, not ranges, so a month 13 or an hour 25 is caught here.
  if (!date.isValid() || !time.isValid()) throw bad();
  if (!m.hasCaptured(8)) {
    QDateTime local = localDateTime(date, time);
    if (!local.isValid()) throw bad();
    return local;
  }
  int offset = 0;
  if (m.hasCaptured(9)) {
    const int oh = num(10);
    const int om = m.hasCaptured(11) ? num(11) : 0;
    if (oh > 23 || om > 59) throw bad();
    offset = (oh * 60 + om) * 60 * (m.captured(9) == u"-" ? -1 : 1);
  }
  // The offset is taken off to reach UTC: 12:00+03:00 becomes 09:00.
  return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

namespace {

// The form every service timestamp has, "YYYY-MM-DDTHH:MM:SS" with ".mmm"
// or ".mmmuuu" or nothing, then "Z", read straight into its instant: no
// pattern, no calendar object. False for any other text, and for one of this
// form whose fields are out of range: the general reading decides on those.
bool readServiceStamp(std::string_view s, std::optional<QDateTime>& out) {
  const std::size_t n = s.size();
  // The date and time with Z take 20 characters, milliseconds add 4 and microseconds 7. This must
  // stay ahead of the fixed positions read below.
  if (n != 20 && n != 24 && n != 27) return false;
  const char* c = s.data();
  if (c[4] != '-' || c[7] != '-' || c[10] != 'T' || c[13] != ':' || c[16] != ':' ||
      c[n - 1] != 'Z' || (n > 20 && c[19] != '.'))
    return false;
  const auto digits = [c](std::size_t from, std::size_t count, int& value) {
    value = 0;
    for (std::size_t k = from; k < from + count; ++k) {
      if (!isDigit(c[k])) return false;
      value = value * 10 + (c[k] - '0');
    }
    return true;
  };
  // The digits in finer are checked but not used, which cuts the stamp to milliseconds as the
  // general reading does.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, finer = 0;
  if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
      !digits(14, 2, minute) || !digits(17, 2, second) || (n > 20 && !digits(20, 3, msec)) ||
      (n == 27 && !digits(23, 3, finer)))
    return false;
  // The proleptic calendar with a year 0, as ISO counts (QDate's year -1).
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 ||
      day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23 || minute > 59 ||
      second > 59)
    return false;
  // Days since 1970-01-01 of a civil date (years of 400 years of 146,097 days).
  const int y = month <= 2 ? year - 1 : year;
  // January and February of year 0 give y = -1; taking off 399 first rounds that down to era -1
  // instead of 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // The fraction yields the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Traced for 1970-01-01: y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080;
  // 584388 + 135080 - 719468 is 0.
  const qint64 days = qint64(era) * 146097 + dayOfEra - 719468;
  const qint64 seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
  out = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + msec, Qt::UTC);
  return true;
}

}  // namespace

// Tries the fixed service form first and falls back to the general one. It does not throw for a
// bad text but returns nothing, and parseTs turns that into an error with the key.
std::optional<QDateTime> parseTsBytes(std::string_view text) {
  if (std::optional<QDateTime> stamp; readServiceStamp(text, stamp)) return stamp;
  IsoParts p;
  if (!matchIso(text, p)) return std::nullopt;
  int year = 0;
  for (char c : p.year) {
    if (isDigit(c)) year = year * 10 + (c - '0');
  }
  // A match has at least four year digits, so the first character exists.
  if (p.year[0] == '-') year = -year;
  if (year <= 0) --year;
  const QDate date(year, p.month, p.day);
  int msec = 0;
  // Missing digits count as zeros and digits past the third are ignored, as in parseTs.
  for (std::size_t k = 0; k < 3; ++k)
    msec = msec * 10 + (k < p.fraction.size() ? p.fraction[k] - '0' : 0);
  const QTime time(p.hour, p.minute, p.second, msec);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  if (!p.zone) {
    QDateTime local = localDateTime(date, time);
    if (!local.isValid()) return std::nullopt;
    return local;
  }
  if (p.offsetHours > 23 || p.offsetMinutes > 59) return std::nullopt;
  // For Z the sign is 0 and so are the hours and minutes, which makes the offset 0.
  const int offset = (p.offsetHours * 60 + p.offsetMinutes) * 60 * (p.offsetSign < 0 ? -1 : 1);
  return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

// Does not throw for an unsuitable value: null, booleans, lists and objects give the fallback. A
// number 1.5 is cut to 1, but the text "1.5" is no integer and gives the fallback.
int64_t parseInt(const Json& v, int64_t fallback) {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return v.get<int64_t>();
    // The parser stores non-negative integers as unsigned, so ordinary positive numbers come this
    // way too; those above the int64 maximum are clamped to it.
    case Json::value_t::number_unsigned: {
      const auto u = v.get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    case Json::value_t::number_float:
      return saturate(v.get<double>(), fallback);
    case Json::value_t::string:
      return parseIntText(fromJsonText(v)).value_or(fallback);
    default:
      return fallback;
  }
}

double parseDouble(const Json& v) {
  double d = 0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    bool ok = false;
    d = fromJsonText(v).toDouble(&ok);
    if (!ok) return 0;
  }
  return std::isfinite(d) ? d : 0;
}

// Has to come first in a record's reader: field() treats a non-object as one without keys, so the
// error would otherwise blame a missing field. The key is empty because no single field is at
// fault.
void requireObject(const Json& j, const char* record) {
  if (!j.is_object()) {
    throw JsonTypeError("", std::string(record) + ": expected a JSON object, got " + j.type_name());
  }
}

// An absent key and a null both throw with "got null"; an empty text is accepted.
QString readRequiredText(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (!v.is_string()) typeError(key, "a text", v);
  return fromJsonText(v);
}

std::optional<QString> readOptionalText(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) typeError(key, "a text or null", v);
  return fromJsonText(v);
}

QString readTextOrEmpty(const Json& obj, const char* key) {
  return readOptionalText(obj, key).value_or(QString());
}

// The fallback covers an absent key or null; a 1 or a "true" text throws.
bool readFlag(const Json& obj, const char* key, bool fallback) {
  const Json& v = field(obj, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) typeError(key, "true or false", v);
  return v.get<bool>();
}

// Unlike readFlag it does not throw: whatever is not a boolean true counts as false.
bool readTrueOnlyFlag(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  return v.is_boolean() && v.get<bool>();
}

std::optional<QDateTime> readTimestamp(const Json& obj, const char* key) {
  return parseTs(field(obj, key), key);
}

QDateTime readRequiredTimestamp(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (v.is_null()) typeError(key, "a timestamp", v);
  // parseTs returns nothing just for null, which was refused above, so the dereference has a
  // value.
  return *parseTs(v, key);
}

int64_t readInteger(const Json& obj, const char* key, int64_t fallback) {
  return parseInt(field(obj, key), fallback);
}

// Null means no value, while a text that is no number gives 0.
std::optional<int64_t> readOptionalInteger(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (v.is_null()) return std::nullopt;
  return parseInt(v, 0);
}

double readDouble(const Json& obj, const char* key) { return parseDouble(field(obj, key)); }

// Null gives an empty list. One item that is not a text rejects the whole list, so positions are
// not silently shifted.
QStringList readTextList(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  QStringList out;
  if (v.is_null()) return out;
  if (!v.is_array()) typeError(key, "a list of texts", v);
  out.reserve(static_cast<qsizetype>(v.size()));
  for (const Json& item : v) {
    if (!item.is_string()) typeError(key, "a list of texts", item);
    out.append(fromJsonText(item));
  }
  return out;
}

Json textToJson(const QString& s) { return s.toStdString(); }

Json textToJson(const std::optional<QString>& s) { return s ? textToJson(*s) : Json(nullptr); }

Json textListToJson(const QStringList& list) {
  // A default Json is null; starting from an array makes an empty list come out as [].
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

// Compares the stored bytes without building a QString; an absent key or another type is simply
// unequal.
bool isTextAt(const Json& obj, const char* key, std::string_view text) {
  const Json& v = field(obj, key);
  return v.is_string() && v.get_ref<const std::string&>() == text;
}

// ---- the same rules on a parsed row ----------------------------------------

namespace {

// Uses the names that Json's type_name() gives, so both families word their errors alike.
const char* typeName(const RowValue& v) {
  switch (v.kind) {
    case RowKind::list:
      return "array";
    case RowKind::object:
      return "object";
    case RowKind::integer:
    case RowKind::unsignedInteger:
    case RowKind::real:
      return "number";
    case RowKind::text:
      return "string";
    case RowKind::flag:
      return "boolean";
    case RowKind::null:
      return "null";
  }
  return "null";
}

// fieldOf() returns references to this object, so it has to live as long as the program.
const RowValue kNullValue;

// The value under `key`; null when the key is absent or `obj` is no object.
const RowValue& fieldOf(const Row& obj, const char* key) {
  if (obj.kind != RowKind::object) return kNullValue;
  const RowValue* found = obj.find(key);
  return found ? *found : kNullValue;
}

// Decodes into a new QString, so the result does not depend on the row's bytes staying alive.
QString qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[noreturn]] void typeError(const char* key, const char* expected, const RowValue& got) {
  throw JsonTypeError(
      key, std::string("\"") + key + "\": expected " + expected + ", got " + typeName(got));
}

}  // namespace

// Follows the outcomes of the Json overload, but reads the UTF-8 bytes directly and does without
// the regular expression.
template <ParsedValue V>
std::optional<QDateTime> parseTs(const V& v, const std::string& key) {
  if (v.kind == RowKind::null) return std::nullopt;
  if (v.kind != RowKind::text) {
    throw JsonTypeError(key, "\"" + key + "\": expected a timestamp text, got " + typeName(v));
  }
  std::optional<QDateTime> instant = parseTsBytes(v.text);
  if (!instant) {
    throw JsonFormatError(key, "\"" + key + "\": not a date-time: " + std::string(v.text));
  }
  return instant;
}

// Clamps and falls back as the Json overload does, so a record gets the same number from either
// source.
template <ParsedValue V>
int64_t parseInt(const V& v, int64_t fallback) {
  switch (v.kind) {
    case RowKind::integer:
      return v.integer;
    case RowKind::unsignedInteger:
      return v.unsignedInteger > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(v.unsignedInteger);
    case RowKind::real:
      return saturate(v.real, fallback);
    case RowKind::text:
      return parseIntText(qtext(v.text)).value_or(fallback);
    default:
      return fallback;
  }
}

template <ParsedValue V>
double parseDouble(const V& v) {
  double d = 0;
  switch (v.kind) {
    case RowKind::integer:
      d = static_cast<double>(v.integer);
      break;
    case RowKind::unsignedInteger:
      d = static_cast<double>(v.unsignedInteger);
      break;
    case RowKind::real:
      d = v.real;
      break;
    case RowKind::text: {
      bool ok = false;
      d = qtext(v.text).toDouble(&ok);
      if (!ok) return 0;
      break;
    }
    // Null, flags, lists and objects leave d at 0.
    default:
      break;
  }
  return std::isfinite(d) ? d : 0;
}

template <ParsedRow R>
void requireObject(const R& j, const char* record) {
  if (j.kind != RowKind::object) {
    throw JsonTypeError("",
                        std::string(record) + ": expected a JSON object, got " + typeName(j.self));
  }
}

// The view in the row is copied into a QString here, so the caller may keep the text after the row
// is gone.
template <ParsedRow R>
QString readRequiredText(const R& obj, const char* key) {
  const RowValue& v = fieldOf(obj, key);
  if (v.kind != RowKind::text) typeError(key, "a text", v);
  return qtext(v.text);
}

template <ParsedRow R>
std::optional<QString> readOptionalText(const R& obj, const char* key) {
  const RowValue& v = fieldOf(obj, key);
  if (v.kind == RowKind::null) return std::nullopt;
  if (v.kind != RowKind::text) typeError(key, "a text or null", v);
  return qtext(v.text);
}

template <ParsedRow R>
QString readTextOrEmpty(const R& obj, const char* key) {
  return readOptionalText(obj, key).value_or(QString());
}

template <ParsedRow R>
bool readFlag(const R& obj, const char* key, bool fallback) {
  const RowValue& v = fieldOf(obj, key);
  if (v.kind == RowKind::null) return fallback;
  if (v.kind != RowKind::flag) typeError(key, "true or false", v);
  return v.flag;
}

// Both conditions are needed: v.flag is looked at just for a value of the flag kind.
template <ParsedRow R>
bool readTrueOnlyFlag(const R& obj, const char* key) {
  const RowValue& v = fieldOf(obj, key);
  return v.kind == RowKind::flag && v.flag;
}

template <ParsedRow R>
std::optional<QDateTime> readTimestamp(const R& obj, const char* key) {
  return parseTs(fieldOf(obj, key), key);
}

template <ParsedRow R>
QDateTime readRequiredTimestamp(const R& obj, const char* key) {
  const RowValue& v = fieldOf(obj, key);
  if (v.kind == RowKind::null) typeError(key, "a timestamp", v);
  // Cannot be empty here: null was refused above, and parseTs throws for a text it cannot read.
  return *parseTs(v, key);
}

template <ParsedRow R>
int64_t readInteger(const R& obj, const char* key, int64_t fallback) {
  return parseInt(fieldOf(obj, key), fallback);
}

template <ParsedRow R>
std::optional<int64_t> readOptionalInteger(const R& obj, const char* key) {
  const RowValue& v = fieldOf(obj, key);
  if (v.kind == RowKind::null) return std::nullopt;
  return parseInt(v, 0);
}

template <ParsedRow R>
double readDouble(const R& obj, const char* key) {
  return parseDouble(fieldOf(obj, key));
}

template <ParsedRow R>
QStringList readTextList(const R& obj, const char* key) {
  QStringList out;
  const RowValue& v = fieldOf(obj, key);
  if (v.kind == RowKind::null) return out;
  if (v.kind != RowKind::list) typeError(key, "a list of texts", v);
  out.reserve(static_cast<qsizetype>(v.count));
  // The list's items lie one after another from this pointer; the loop stays below v.count, so an
  // empty list does not touch it.
  const RowValue* items = obj.itemsOf(v);
  for (std::uint32_t k = 0; k < v.count; ++k) {
    if (items[k].kind != RowKind::text) typeError(key, "a list of texts", items[k]);
    out.append(qtext(items[k].text));
  }
  return out;
}

// Makes the file-local typeName() available to code outside this file.
template <ParsedValue V>
std::string typeNameOf(const V& v) {
  return typeName(v);
}

template <ParsedRow R>
bool isTextAt(const R& obj, const char* key, std::string_view text) {
  const RowValue& v = fieldOf(obj, key);
  return v.kind == RowKind::text && v.text == text;
}

// The template bodies exist in this file alone, so other files link against these instantiations.
// A new reader, or a further value or row type, needs its own line here, or its callers fail to
// link.
template std::optional<QDateTime> parseTs<RowValue>(const RowValue&, const std::string& key);
template int64_t parseInt<RowValue>(const RowValue&, int64_t fallback);
template double parseDouble<RowValue>(const RowValue&);
template void requireObject<Row>(const Row&, const char* record);
template QString readRequiredText<Row>(const Row&, const char* key);
template std::optional<QString> readOptionalText<Row>(const Row&, const char* key);
template QString readTextOrEmpty<Row>(const Row&, const char* key);
template bool readFlag<Row>(const Row&, const char* key, bool fallback);
template bool readTrueOnlyFlag<Row>(const Row&, const char* key);
template std::optional<QDateTime> readTimestamp<Row>(const Row&, const char* key);
template QDateTime readRequiredTimestamp<Row>(const Row&, const char* key);
template int64_t readInteger<Row>(const Row&, const char* key, int64_t fallback);
template std::optional<int64_t> readOptionalInteger<Row>(const Row&, const char* key);
template double readDouble<Row>(const Row&, const char* key);
template QStringList readTextList<Row>(const Row&, const char* key);
template std::string typeNameOf<RowValue>(const RowValue&);
template bool isTextAt<Row>(const Row&, const char* key, std::string_view text);

}  // namespace models
