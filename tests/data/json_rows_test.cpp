// Rows read from a parsed document: how deep a row nests, told from what
// reading it kept, must be what its text says.
#include "data/json_rows.h"

#include "models/json.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace data::json_rows_test {

// Wraps inside in that many arrays: nest(2, "7") gives [[7]]. The count must not be negative, as
// it is cast to an unsigned size.
std::string nest(int levels, const std::string& inside = {}) {
  return std::string(static_cast<std::size_t>(levels), '[') + inside +
         std::string(static_cast<std::size_t>(levels), ']');
}

// The depth told from a row already read must agree with the depth counted from its text. Brackets
// within strings and escaped quotes are among the rows because they must not count as nesting.
TEST(RowNesting, ARowReadNestsAsDeepAsItsText) {
  const std::string rows[] = {
      R"({"id":"a","title":"t"})",
      R"({"id":"a","watchers":[]})",
      R"({"x":)" + nest(5) + "}",
      R"({"x":[1,"b",)" + nest(4) + "]}",
      R"({"x":[{"y":[{"z":[]}]}],"w":2})",
      R"({"x":{"y":{"z":{}}}})",
      R"({"a":1,"x":{"y":[[{"z":null}]]},"b":[]})",
      R"({"x":["[[[[[[[[[[[[",{"s":"}}}}{{{{{{{{"}]})",
      R"({"x\"y":[[]],"z":"\\"})",
      nest(6),
      nest(2, R"({"a":[[]]})"),
      R"("[[[[[[[[[[[[")",
      "7",
      "null",
  };
  for (const std::string& text : rows) {
    // The row is read as an element of a list. The wrapping brackets are absent from text, so they
    // must not add to the row's depth.
    const QByteArray list = QByteArray::fromStdString("[" + text + "]");
    detail::od::document doc;
    ASSERT_FALSE(detail::sharedParser().iterate(detail::paddedView(list)).get(doc)) << text;
    detail::od::array items;
    ASSERT_FALSE(doc.get_array().get(items)) << text;
    models::RowView row;
    for (auto item : items) {
      detail::od::value value;
      ASSERT_FALSE(item.get(value)) << text;
      detail::readRow(value, row);
      // The deepest rows here nest six levels, so 0 to 9 covers limits on both sides of each row's
      // depth and pins it exactly.
      for (int limit = 0; limit <= 9; ++limit) {
        EXPECT_EQ(detail::nestsWithin(row, limit), models::jsonNestsWithin(text, limit))
            << text << " within " << limit;
      }
    }
  }
}

}  // namespace data::json_rows_test
