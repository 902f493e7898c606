// Dictated words put into the text being edited.

#include "features/common/voice_dictation.h"

#include <gtest/gtest.h>

#include <vector>

namespace voice_dictation_test {

namespace {

using features::common::TextEditingValue;

// Runs insertDictation over a table of texts, selections and spoken words, and compares the new
// text and both ends of the selection. The words are trimmed, joined with spaces where needed and
// capitalised at the start of a sentence, and the caret ends up collapsed after them.
TEST(VoiceDictation, InsertsWithSpacesCapitalsAndTheCaretAfter) {
  struct Case {
    const char* name;
    TextEditingValue value;
    QString words;
    TextEditingValue expected;
  };
  // Positions count characters. In the reversed case 11 to 7 covers "хлеб", and the six letters
  // put at 7 leave the caret at 13. Blank words change nothing, not even the selection 2 to 4.
  const std::vector<Case> cases = {
      {"after a full stop",
       {"Купить хлеб.", 12, 12},
       " молоко и сыр ",
       {"Купить хлеб. Молоко и сыр", 25, 25}},
      {"before a comma after a word",
       {"Купить хлеб, сыр", 11, 11},
       "молоко",
       {"Купить хлеб молоко, сыр", 18, 18}},
      {"into an empty text", {"", 0, 0}, "привет", {"Привет", 6, 6}},
      {"empty words", {"Текст", 2, 4}, "  ", {"Текст", 2, 4}},
      {"invalid selection: at the end", {"Один", -1, -1}, "два", {"Один два", 8, 8}},
      {"selection past the end", {"Один", 2, 9}, "два", {"Один два", 8, 8}},
      {"reversed selection replaced",
       {"Купить хлеб сегодня", 11, 7},
       "молоко",
       {"Купить молоко сегодня", 13, 13}},
      {"before a word: a space after", {"хлеб", 0, 0}, "купить", {"Купить хлеб", 7, 7}},
      {"after a line break", {"список\n", 7, 7}, "молоко", {"список\nМолоко", 13, 13}},
      {"after a question and spaces", {"Кто? ", 5, 5}, "я", {"Кто? Я", 6, 6}},
      {"mid-sentence stays small", {"купить ", 7, 7}, "хлеб", {"купить хлеб", 11, 11}},
  };
  for (const Case& c : cases) {
    const TextEditingValue result = features::common::insertDictation(c.value, c.words);
    EXPECT_EQ(result.text, c.expected.text) << c.name;
    EXPECT_EQ(result.anchor, c.expected.anchor) << c.name;
    EXPECT_EQ(result.position, c.expected.position) << c.name;
  }
}

}  // namespace

}  // namespace voice_dictation_test
