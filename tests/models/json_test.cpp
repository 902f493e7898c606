/*
 * Pins down how JSON values turn into integers, doubles, texts, flags, lists and timestamps, and
 * which input is refused. Most tests wrap a value with row(), or use the empty object absent, and
 * pass it to a reader by key, so a missing key, a null and a wrong type can be told apart. Number
 * readers fall back on bad input, while text and timestamp readers throw: JsonTypeError for the
 * wrong kind of value, JsonFormatError for text that does not parse. The closing table runs the
 * same timestamps through parseTs and parseTsBytes, which must agree.
 */
#include "models/json.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <limits>

namespace json_test {

using namespace models;

namespace {

// Builds a one-key object, so a test can hand a reader exactly one value under a known key.
Json row(const char* key, Json v) {
  Json j = Json::object();
  j[key] = std::move(v);
  return j;
}
// Has no keys at all, which stands for the missing-key case, as opposed to row(key, nullptr),
// where the key is present but null.
const Json absent = Json::object();

}  // namespace

TEST(ParseInt, ReadsNumbersAndTextsAndFallsBackOnTheRest) {
  struct Case {
    Json v;
    int64_t fallback;
    int64_t want;
  };
  // Numbers lose their fraction toward zero (-3.7 gives -3) and clamp to the int64 range, so 1e300
  // gives the maximum. Texts must be whole integers, with outer spaces and a hex prefix accepted:
  // "0xFF" gives 255, but "4x" and "12.5" give the fallback. Text beyond the range is not clamped:
  // "9223372036854775808" is one past the maximum and yields its fallback 3. Booleans and
  // containers count as unreadable too.
  const Case cases[] = {
      {12, 0, 12},
      {12.9, 0, 12},
      {-3.7, 0, -3},
      {"42", 0, 42},
      {" -7 ", 0, -7},
      {"0xFF", 0, 255},
      {"4x", 9, 9},
      {"", 9, 9},
      {"12.5", 9, 9},
      {nullptr, 9, 9},
      {true, 9, 9},
      {Json::array({1}), 9, 9},
      {Json::object({{"a", 1}}), 9, 9},
      {"99999999999999999999", 5, 5},
      {int64_t{0xFF3F51B5}, 0, 0xFF3F51B5},
      {std::numeric_limits<uint64_t>::max(), 0, std::numeric_limits<int64_t>::max()},
      {1e300, 0, std::numeric_limits<int64_t>::max()},
      {-1e300, 0, std::numeric_limits<int64_t>::min()},
      {"-9223372036854775808", 0, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 3, 3},
  };
  for (const Case& c : cases) {
    // The dumped value names the failing row, since the loop reports the same source line for each
    // case.
    EXPECT_EQ(parseInt(c.v, c.fallback), c.want) << c.v.dump();
  }
  EXPECT_EQ(parseInt("x"), 0);
  // NaN has no nearest integer to clamp to, so it takes the fallback, unlike the huge finite
  // values above.
  EXPECT_EQ(parseInt(std::numeric_limits<double>::quiet_NaN(), 4), 4);
}

TEST(ParseDouble, ReadsNumbersAndTextsElseZero) {
  struct Case {
    Json v;
    double want;
  };
  // There is no fallback argument here, so unreadable input becomes 0.0. The text "inf" is refused
  // as well, although many number parsers accept it, and true does not become 1.
  const Case cases[] = {
      {3, 3.0},  {2.5, 2.5},      {"1.5", 1.5}, {"abc", 0.0},       {nullptr, 0.0},
      {true, 0}, {"-2e3", -2000}, {"inf", 0.0}, {Json::array(), 0}, {" 7.25 ", 7.25},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseDouble(c.v), c.want) << c.v.dump();
}

TEST(TsToJson, WritesUtcWithMillisecondsAndZ) {
  // A missing value and an invalid QDateTime both become JSON null, so no malformed text is
  // written for them.
  EXPECT_TRUE(tsToJson(std::nullopt).is_null());
  EXPECT_TRUE(tsToJson(QDateTime()).is_null());
  // The 42 ms must come out as ".042": without zero padding the fraction would read back as 420
  // ms.
  const QDateTime utc(QDate(2026, 10, 15), QTime(9, 5, 7, 42), Qt::UTC);
  EXPECT_EQ(tsToJson(utc), "2026-10-15T09:05:07.042Z");
  // A local instant is written as the same instant in UTC.
  const QDateTime local = utc.toLocalTime();
  // Makes sure the value really carries the local spec before it is written, otherwise the next
  // check would only repeat the UTC case.
  ASSERT_EQ(local.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(tsToJson(local), "2026-10-15T09:05:07.042Z");
}

TEST(ParseTs, ZonedTextIsUtcAndPlainTextIsLocal) {
  // Null means "no time" and gives an empty optional, whereas other non-text values throw.
  EXPECT_EQ(parseTs(nullptr), std::nullopt);

  const auto z = parseTs("2026-10-15T09:05:07.042Z");
  ASSERT_TRUE(z);
  // The spec needs its own check because QDateTime equality compares instants: a local value at
  // the same instant would pass the comparison below.
  EXPECT_EQ(z->timeSpec(), Qt::UTC);
  EXPECT_EQ(*z, QDateTime(QDate(2026, 10, 15), QTime(9, 5, 7, 42), Qt::UTC));

  // An offset is applied and then dropped: 12:05:07 at +03:00 becomes 09:05:07 UTC, and the result
  // has the UTC spec rather than an offset spec.
  const auto offset = parseTs("2026-10-15T12:05:07+03:00");
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->timeSpec(), Qt::UTC);
  EXPECT_EQ(*offset, QDateTime(QDate(2026, 10, 15), QTime(9, 5, 7), Qt::UTC));
  // A space may replace the T and the offset may lack its colon. 04:05:07 at -0500 is 09:05:07
  // UTC, and the microseconds are cut to 123 ms.
  EXPECT_EQ(*parseTs("2026-10-15 04:05:07.123456-0500"),
            QDateTime(QDate(2026, 10, 15), QTime(9, 5, 7, 123), Qt::UTC));

  // Without a zone the clock reading is kept as written and taken as local, so the date and time
  // are compared directly, whatever zone the machine is in. A bare date means local midnight.
  const auto local = parseTs("2026-10-15T09:05:07");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
  EXPECT_EQ(local->date(), QDate(2026, 10, 15));
  EXPECT_EQ(local->time(), QTime(9, 5, 7));
  EXPECT_EQ(*parseTs("2026-10-15"), QDateTime(QDate(2026, 10, 15), QTime(0, 0), Qt::LocalTime));
}

TEST(ParseTs, RoundTripsThroughTsToJson) {
  // Clocks change in much of Europe on this date, so the local offset before and after differs
  // there. The comparison uses epoch milliseconds because the value comes back as UTC, not as
  // local time.
  const QDateTime t = QDateTime(QDate(2026, 3, 29), QTime(1, 30, 0, 5), Qt::LocalTime);
  const auto back = parseTs(tsToJson(t));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->timeSpec(), Qt::UTC);
  EXPECT_EQ(back->toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
}

TEST(ParseTs, LocalTimeInAClockGapLandsAfterIt) {
  // 02:30 on 8 March 2026 does not exist in New York; elsewhere it is plain.
  const auto t = parseTs("2026-03-08T02:30:00");
  // Only validity and the date are checked, since the hour depends on the machine's zone.
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isValid());
  EXPECT_EQ(t->date(), QDate(2026, 3, 8));
}

TEST(ParseTs, RejectsNonTextAndMalformedText) {
  // The kind of value is judged before its content: a number is not read as an epoch time but
  // refused with JsonTypeError.
  EXPECT_THROW(parseTs(12345), JsonTypeError);
  EXPECT_THROW(parseTs(true), JsonTypeError);
  for (const char* bad : {"", "tomorrow", "2026-13-01", "2026-02-30", "2026-10-15T25:00",
                          "2026-10-15T10:00Zjunk", "2026-10-15T10:00:00+24:00"}) {
    EXPECT_THROW(parseTs(bad), JsonFormatError) << bad;
  }
  // The key passed as the second argument must travel in the exception, so an error can name the
  // field. FAIL() catches the case where nothing is thrown.
  try {
    parseTs("nope", "due_at");
    FAIL();
  } catch (const JsonFormatError& e) {
    EXPECT_EQ(e.key(), "due_at");
  }
}

TEST(ReadingRules, RequiredText) {
  EXPECT_EQ(readRequiredText(row("k", "x"), "k"), "x");
  EXPECT_EQ(readRequiredText(row("k", "Ж"), "k"), QString::fromUtf8("Ж"));
  for (const Json& bad : {Json(nullptr), Json(1), Json(true), Json::array()}) {
    EXPECT_THROW(readRequiredText(row("k", bad), "k"), JsonTypeError) << bad.dump();
  }
  // A missing key raises the same error type as a wrong value, and the error still carries the
  // name of the key that was asked for.
  try {
    readRequiredText(absent, "owner_id");
    FAIL();
  } catch (const JsonTypeError& e) {
    EXPECT_EQ(e.key(), "owner_id");
  }
}

TEST(ReadingRules, OptionalTextAndTextOrEmpty) {
  EXPECT_EQ(readOptionalText(row("k", "x"), "k"), QString("x"));
  // Empty text stays a value, distinct from null and from a missing key, which both give an empty
  // optional.
  EXPECT_EQ(readOptionalText(row("k", ""), "k"), QString(""));
  EXPECT_EQ(readOptionalText(row("k", nullptr), "k"), std::nullopt);
  EXPECT_EQ(readOptionalText(absent, "k"), std::nullopt);
  EXPECT_THROW(readOptionalText(row("k", 5), "k"), JsonTypeError);

  // This reader merges null and missing into empty text, so callers cannot tell them apart. A
  // value of another type still throws instead of being blanked.
  EXPECT_EQ(readTextOrEmpty(row("k", "x"), "k"), "x");
  EXPECT_EQ(readTextOrEmpty(row("k", nullptr), "k"), "");
  EXPECT_EQ(readTextOrEmpty(absent, "k"), "");
  EXPECT_THROW(readTextOrEmpty(row("k", false), "k"), JsonTypeError);
}

TEST(ReadingRules, FlagAndTrueOnlyFlag) {
  EXPECT_TRUE(readFlag(row("k", true), "k", false));
  EXPECT_FALSE(readFlag(row("k", false), "k", true));
  // The fallback is opposite to what a plain default of false would give, which proves that the
  // argument is used. Texts and numbers are not coerced: "true" and 1 throw.
  EXPECT_TRUE(readFlag(absent, "k", true));
  EXPECT_FALSE(readFlag(row("k", nullptr), "k", false));
  EXPECT_THROW(readFlag(row("k", "true"), "k", false), JsonTypeError);
  EXPECT_THROW(readFlag(row("k", 1), "k", false), JsonTypeError);

  // The lenient counterpart of readFlag: anything but a real JSON true is false, and nothing here
  // throws. "true" and 1 therefore give false instead of an error.
  EXPECT_TRUE(readTrueOnlyFlag(row("k", true), "k"));
  for (const Json& v : {Json("true"), Json(1), Json(false), Json(nullptr), Json::object()}) {
    EXPECT_FALSE(readTrueOnlyFlag(row("k", v), "k")) << v.dump();
  }
  EXPECT_FALSE(readTrueOnlyFlag(absent, "k"));
}

TEST(ReadingRules, Timestamps) {
  // The optional reader forgives only a missing key or a null. Empty text is present but
  // malformed, so it throws JsonFormatError.
  EXPECT_EQ(readTimestamp(absent, "k"), std::nullopt);
  EXPECT_EQ(readTimestamp(row("k", nullptr), "k"), std::nullopt);
  EXPECT_TRUE(readTimestamp(row("k", "2026-01-01T00:00:00Z"), "k"));
  EXPECT_THROW(readTimestamp(row("k", 5), "k"), JsonTypeError);
  EXPECT_THROW(readTimestamp(row("k", ""), "k"), JsonFormatError);

  // In the required reader missing and null become JsonTypeError, while bad text stays
  // JsonFormatError, so callers can tell an absent time from a garbled one.
  EXPECT_THROW(readRequiredTimestamp(absent, "k"), JsonTypeError);
  EXPECT_THROW(readRequiredTimestamp(row("k", nullptr), "k"), JsonTypeError);
  EXPECT_THROW(readRequiredTimestamp(row("k", "x"), "k"), JsonFormatError);
  EXPECT_EQ(readRequiredTimestamp(row("k", "2026-01-01T00:00:00Z"), "k"),
            QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(ReadingRules, IntegersAndDoubles) {
  // With a fallback, missing, null and unreadable values all end up as 30.
  EXPECT_EQ(readInteger(absent, "k", 30), 30);
  EXPECT_EQ(readInteger(row("k", nullptr), "k", 30), 30);
  EXPECT_EQ(readInteger(row("k", "x"), "k", 30), 30);
  EXPECT_EQ(readInteger(row("k", 7), "k", 30), 7);

  // Here missing and unreadable differ: no key or null gives an empty optional, but a present
  // value that cannot be read gives 0. Callers can thus see that something was set.
  EXPECT_EQ(readOptionalInteger(absent, "k"), std::nullopt);
  EXPECT_EQ(readOptionalInteger(row("k", nullptr), "k"), std::nullopt);
  EXPECT_EQ(readOptionalInteger(row("k", "x"), "k"), int64_t{0});
  EXPECT_EQ(readOptionalInteger(row("k", false), "k"), int64_t{0});
  EXPECT_EQ(readOptionalInteger(row("k", "15"), "k"), int64_t{15});

  EXPECT_EQ(readDouble(absent, "k"), 0.0);
  EXPECT_EQ(readDouble(row("k", "2.5"), "k"), 2.5);
  EXPECT_EQ(readDouble(row("k", Json::object()), "k"), 0.0);
}

TEST(ReadingRules, TextList) {
  // Missing and null both read as an empty list. One element that is not text rejects the whole
  // list instead of being skipped, and a bare text is not wrapped into a list.
  EXPECT_EQ(readTextList(absent, "k"), QStringList());
  EXPECT_EQ(readTextList(row("k", nullptr), "k"), QStringList());
  EXPECT_EQ(readTextList(row("k", Json::array({"a", "b"})), "k"), QStringList({"a", "b"}));
  EXPECT_THROW(readTextList(row("k", Json::array({"a", 1})), "k"), JsonTypeError);
  EXPECT_THROW(readTextList(row("k", Json::array({"a", nullptr})), "k"), JsonTypeError);
  EXPECT_THROW(readTextList(row("k", "a"), "k"), JsonTypeError);
}

TEST(TrimText, RemovesUnicodeSpaceAndByteOrderMark) {
  // The three leading bytes are the UTF-8 byte order mark; a no-break space and an ideographic
  // space follow further on. The plain space between a and b must survive, as only the ends are
  // trimmed.
  EXPECT_EQ(trimText(QString::fromUtf8("\xEF\xBB\xBF \u00A0 a b\u3000\n")), "a b");
  EXPECT_EQ(trimText("   "), "");
}

// Every text the timestamp reader meets, with what it makes of it (nothing:
// refused). The bytes reader must agree with parseTs on each one.
TEST(ParseTs, CaseTableReadsTheSameFromTheBytes) {
  // QDate has no year 0, so ISO year 0000 is expected as -1 and -0001 as -2. The results are
  // optionals so that they compare directly with what the readers return.
  const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
  };
  // Uses localDateTime rather than a bare QDateTime, so the expected value follows the project's
  // own rule for building local times.
  const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return std::optional<QDateTime>(localDateTime(QDate(y, mo, d), QTime(h, mi, s)));
  };
  // An empty optional marks a text that both readers must turn down.
  const std::optional<QDateTime> refused;
  struct Case {
    const char* text;
    std::optional<QDateTime> want;
  };
  // Fractions are cut, not rounded: .9999999 gives 999 ms, so the second never carries over.
  // Compact digits let the year take what is left: "2026010101" is year 202601, month 01, day 01.
  // An offset may move the date: 10:00 at +23:59 is 10:01 the day before. Leap years follow the
  // Gregorian rule even in year 0, so 0000-02-29 is read while 1900-02-29 is refused. A lowercase
  // z is accepted, but a lowercase t is not.
  const Case cases[] = {
      {"2026-10-15T09:05:07.042Z", utc(2026, 10, 15, 9, 5, 7, 42)},
      {"2026-10-15T12:05:07+03:00", utc(2026, 10, 15, 9, 5, 7)},
      {"2026-10-15 04:05:07.123456-0500", utc(2026, 10, 15, 9, 5, 7, 123)},
      {"2026-10-15T09:05:07,5z", utc(2026, 10, 15, 9, 5, 7, 500)},
      {"2026-10-15T09:05:07.04 Z", utc(2026, 10, 15, 9, 5, 7, 40)},
      {"2026-10-15T09:05 +03", utc(2026, 10, 15, 6, 5)},
      {"2026-10-15T09Z", utc(2026, 10, 15, 9)},
      {"20261015T090507Z", utc(2026, 10, 15, 9, 5, 7)},
      {"2026-10-15T0905", local(2026, 10, 15, 9, 5)},
      {"2026-10-15T09:05:07", local(2026, 10, 15, 9, 5, 7)},
      {"2026-10-15", local(2026, 10, 15)},
      {"20261015", local(2026, 10, 15)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      {"+002026-10-15T00:00:00Z", utc(2026, 10, 15)},
      {"202601-01-01T00:00:00Z", utc(202601, 1, 1)},
      {"2026010101", local(202601, 1, 1)},
      {"0000-01-01T00:00:00Z", utc(-1, 1, 1)},
      {"-0001-01-01T00:00:00Z", utc(-2, 1, 1)},
      {"2026-10-15T23:59:59.9999999Z", utc(2026, 10, 15, 23, 59, 59, 999)},
      {"2026-10-15T10:00:00+23:59", utc(2026, 10, 14, 10, 1)},
      // The forms the service writes, read without the general matcher.
      {"2026-10-15T09:05:07.042123Z", utc(2026, 10, 15, 9, 5, 7, 42)},
      {"2026-10-15T09:05:07Z", utc(2026, 10, 15, 9, 5, 7)},
      {"1970-01-01T00:00:00.000Z", utc(1970, 1, 1)},
      {"1969-12-31T23:59:59.999Z", utc(1969, 12, 31, 23, 59, 59, 999)},
      {"2000-02-29T12:00:00.000Z", utc(2000, 2, 29, 12)},
      {"2026-12-31T23:59:59.999999Z", utc(2026, 12, 31, 23, 59, 59, 999)},
      {"0001-01-01T00:00:00.000Z", utc(1, 1, 1)},
      {"0000-02-29T00:00:00.000Z", utc(-1, 2, 29)},
      {"9999-12-31T23:59:59.999Z", utc(9999, 12, 31, 23, 59, 59, 999)},
      {"2026-10-15T09:05:07.042z", utc(2026, 10, 15, 9, 5, 7, 42)},
      {"2026-10-15T09:05:07.04Z", utc(2026, 10, 15, 9, 5, 7, 40)},
      {"2026-10-15T09:05:07.0421Z", utc(2026, 10, 15, 9, 5, 7, 42)},
      {"2026-10-15 09:05:07.042Z", utc(2026, 10, 15, 9, 5, 7, 42)},
      {"1900-02-29T00:00:00.000Z", refused},
      {"2026-04-31T00:00:00.000Z", refused},
      {"2026-00-10T00:00:00.000Z", refused},
      {"2026-10-00T00:00:00.000Z", refused},
      {"2026-10-15T24:00:00.000Z", refused},
      {"2026-10-15T09:60:07.042Z", refused},
      {"2026-10-15T09:05:60.000Z", refused},
      {"2026-10-15T09:05:07.04xZ", refused},
      {"2026-10-15T09:05:07.042123 ", refused},
      {"2026-1a-15T09:05:07.042Z", refused},
      {"2026-10-15T09-05-07.042Z", refused},
      {"2026-10-15T09:05:07:042Z", refused},
      {"", refused},
      {"tomorrow", refused},
      {"2026-13-01", refused},
      {"2026-02-30", refused},
      {"2025-02-29T00:00:00Z", refused},
      {"2026-10-15T25:00", refused},
      {"2026-10-15T24:00:00Z", refused},
      {"2026-10-15T10:60:00Z", refused},
      {"2026-10-15T10:00:60Z", refused},
      {"2026-10-15T10:00Zjunk", refused},
      {"2026-10-15T10:00:00+24:00", refused},
      {"2026-10-15T10:00:00+03:60", refused},
      {"2026-10-15T10:00:00+3", refused},
      {"2026-10-15T10:00:00+03:0", refused},
      {"2026-10-15T10:00:00.Z", refused},
      {"2026-10-15T10:0", refused},
      {"2026-10-15T", refused},
      {"2026-10-15Z", refused},
      {"2026-10-15 ", refused},
      {" 2026-10-15", refused},
      {"2026-10-15T10:00:00 ", refused},
      {"202-10-15", refused},
      {"2026101", refused},
      {"2026-1015", local(2026, 10, 15)},
      {"2026-10-15t10:00Z", refused},
      {"2026-10-15T10:00:00\xD0\x96", refused},
      {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x96-10-15", refused},  // full-width digits
  };
  for (const Case& c : cases) {
    // Stays empty when parseTs throws JsonFormatError, which turns the exception into the same
    // "refused" result the table uses. Another exception type would escape and fail the test.
    std::optional<QDateTime> viaText;
    try {
      viaText = parseTs(Json(c.text));
    } catch (const JsonFormatError&) {
    }
    // The bytes reader gets the raw text without a Json wrapper and reports refusal through an
    // empty optional, so it needs no try block.
    const std::optional<QDateTime> viaBytes = parseTsBytes(c.text);
    EXPECT_EQ(viaText, c.want) << c.text;
    EXPECT_EQ(viaBytes, c.want) << c.text;
    // Equal instants can still differ in spec, so UTC versus local is compared separately, and
    // only when both optionals hold a value.
    if (viaText && viaBytes) {
      EXPECT_EQ(viaBytes->timeSpec(), viaText->timeSpec()) << c.text;
    }
  }
}

}  // namespace json_test
