#include "models/json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace models {

namespace {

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

int64_t saturate(double d, int64_t fallback) {
  if (std::isnan(d)) return fallback;
  // 2^63 is exactly representable; every double below it converts without overflow.
  constexpr double limit = 9223372036854775808.0;
  if (d >= limit) return std::numeric_limits<int64_t>::max();
  if (d < -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

std::optional<int64_t> parseIntText(const QString& raw) {
  QString s = trimText(raw);
  bool negative = false;
  if (s.startsWith(u'+') || s.startsWith(u'-')) {
    negative = s.startsWith(u'-');
    s = s.mid(1);
  }
  int base = 10;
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
    if (acc < (min + digit) / base) return std::nullopt;
    acc = acc * base - digit;
  }
  if (negative) return acc;
  if (acc == min) return std::nullopt;
  return -acc;
}

// ISO-8601 date-times: 4 to 6 year digits with an optional sign, optional
// dashes and colons, a space or T before the time, any number of fraction
// digits, and Z or an offset of hours with optional minutes.
const QRegularExpression& isoPattern() {
  static const QRegularExpression re(
      QStringLiteral("\\A([+-]?[0-9]{4,6})-?([0-9]{2})-?([0-9]{2})"
                     "(?:[ T]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
                     "( ?[zZ]| ?([-+])([0-9]{2})(?::?([0-9]{2}))?)?)?\\z"));
  return re;
}

}  // namespace

QString fromJsonText(const Json& v) {
  return QString::fromStdString(v.get_ref<const std::string&>());
}

QString trimText(const QString& s) {
  auto blank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
  qsizetype start = 0;
  qsizetype end = s.size();
  while (start < end && blank(s[start])) ++start;
  while (end > start && blank(s[end - 1])) --end;
  return s.mid(start, end - start);
}

QDateTime localDateTime(const QDate& date, const QTime& time) {
  QDateTime local(date, time, Qt::LocalTime);
  if (local.isValid() || !date.isValid() || !time.isValid()) return local;
  // In a gap: read the wall time with the offset of a day before.
  const QDateTime asUtc(date, time, Qt::UTC);
  const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
  return asUtc.addSecs(-offsetBefore).toLocalTime();
}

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
  if (year <= 0) --year;
  const QDate date(year, num(2), num(3));
  const int hour = m.hasCaptured(4) ? num(4) : 0;
  const int minute = m.hasCaptured(5) ? num(5) : 0;
  const int second = m.hasCaptured(6) ? num(6) : 0;
  // Finer digits than milliseconds do not fit a QDateTime and are cut off.
  const int msec = m.hasCaptured(7) ? m.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
  const QTime time(hour, minute, second, msec);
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
  return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

int64_t parseInt(const Json& v, int64_t fallback) {
  switch (v.type()) {
    case Json::value_t::number_integer:
      return v.get<int64_t>();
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

void requireObject(const Json& j, const char* record) {
  if (!j.is_object()) {
    throw JsonTypeError("", std::string(record) + ": expected a JSON object, got " + j.type_name());
  }
}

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

bool readFlag(const Json& obj, const char* key, bool fallback) {
  const Json& v = field(obj, key);
  if (v.is_null()) return fallback;
  if (!v.is_boolean()) typeError(key, "true or false", v);
  return v.get<bool>();
}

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
  return *parseTs(v, key);
}

int64_t readInteger(const Json& obj, const char* key, int64_t fallback) {
  return parseInt(field(obj, key), fallback);
}

std::optional<int64_t> readOptionalInteger(const Json& obj, const char* key) {
  const Json& v = field(obj, key);
  if (v.is_null()) return std::nullopt;
  return parseInt(v, 0);
}

double readDouble(const Json& obj, const char* key) { return parseDouble(field(obj, key)); }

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
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace models
