/*
 * Checks the translation functions: lookup with its fallback, filling of placeholders, reading a
 * shown text back as Russian, the choice of language and day counts. They share one current
 * language, so each test that switches it holds a guard. The placeholder cases set no language and
 * run under the current one.
 */
#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace l10n_test {

using namespace l10n;

namespace {

// Keeps a test's language switch from reaching the tests that run after it.
struct LanguageGuard {
  AppLanguage saved = appLanguage();
  ~LanguageGuard() { setAppLanguage(saved); }
};

}  // namespace

TEST(Tr, LooksUpEnglishAndFallsBackToRussian) {
  LanguageGuard guard;
  setAppLanguage(AppLanguage::ru);
  EXPECT_EQ(tr("Сегодня"), "Сегодня");
  setAppLanguage(AppLanguage::en);
  EXPECT_EQ(tr("Сегодня"), "Today");
  EXPECT_EQ(tr("Нет такого текста"), "Нет такого текста");
}

// The key is the text with its braces, "{h} ч {m} мин". Filling it first would look up "2 ч 5
// мин", which is no key, and English would never appear.
TEST(Tr, FillsPlaceholdersAfterTheLookup) {
  LanguageGuard guard;
  setAppLanguage(AppLanguage::ru);
  EXPECT_EQ(tr("{h} ч {m} мин", {{"h", 2}, {"m", 5}}), "2 ч 5 мин");
  setAppLanguage(AppLanguage::en);
  EXPECT_EQ(tr("{h} ч {m} мин", {{"h", 2}, {"m", 5}}), "2 h 5 min");
}

TEST(Tr, PlaceholderCases) {
  struct Case {
    const char* text;
    TrArgs args;
    const char* expected;
  };
  // A name without an argument keeps its braces, names are matched by case, a brace that encloses
  // no plain name is ordinary text, and of two arguments with one name the first counts.
  const Case cases[] = {
      {"Срок: {date}", {}, "Срок: {date}"},
      {"Срок: {date}", {{"other", "x"}}, "Срок: {date}"},
      {"{a}{a}", {{"a", "1"}}, "11"},
      {"{A} {a}", {{"a", "x"}}, "{A} x"},
      {"{ {a} }", {{"a", "x"}}, "{ x }"},
      {"{a", {{"a", "x"}}, "{a"},
      {"{n}", {{"n", nullptr}}, "null"},
      {"{n}", {{"n", -42}}, "-42"},
      {"{n}", {{"n", 2.5}}, "2.5"},
      {"{n}", {{"n", "первое"}, {"n", "второе"}}, "первое"},
      // A value is never scanned again: a title that contains "{name}" stays.
      {"{title} — {name}", {{"title", "Про {name}"}, {"name", "Аня"}}, "Про {name} — Аня"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tr(c.text, c.args), QString::fromUtf8(c.expected)) << c.text;
  }
}

// Console lines stay Russian after a switch to English: a text tr() gave in
// English reads back as its Russian literal, whichever language is on now.
TEST(Russian, ReadsTheTextTrGaveBackAsItsLiteral) {
  LanguageGuard guard;
  struct Case {
    const char* name;
    QString shown;
    const char* expected;
  };
  setAppLanguage(AppLanguage::en);
  // The shown texts are built here, while English is on. Built inside the loop, they would already
  // be Russian in the Russian round and prove nothing.
  const Case cases[] = {
      {"an entry",
       tr("Нет связи с сервером. Это действие доступно только при подключении к интернету"),
       "Нет связи с сервером. Это действие доступно только при подключении к интернету"},
      {"an entry filled in", tr("Ошибка сервера ({code})", {{"code", 502}}),
       "Ошибка сервера (502)"},
      {"already Russian", "Ошибка сервера (502)", "Ошибка сервера (502)"},
      {"in no table", "Connection refused", "Connection refused"},
      {"too little of a form to read", "12 B", "12 B"},
  };
  for (AppLanguage now : allLanguages) {
    setAppLanguage(now);
    for (const Case& c : cases) {
      EXPECT_EQ(russian(c.shown), QString::fromUtf8(c.expected)) << c.name;
    }
  }
}

TEST(AppLanguageTest, OfAndSwitching) {
  LanguageGuard guard;
  // Only the exact string "en" selects English; another case, an unknown code, a null or a number
  // gives Russian.
  EXPECT_EQ(languageOf(QVariant(QStringLiteral("en"))), AppLanguage::en);
  EXPECT_EQ(languageOf(QVariant(QStringLiteral("EN"))), AppLanguage::ru);
  EXPECT_EQ(languageOf(QVariant(QStringLiteral("de"))), AppLanguage::ru);
  EXPECT_EQ(languageOf(QVariant()), AppLanguage::ru);
  EXPECT_EQ(languageOf(QVariant(1)), AppLanguage::ru);

  setAppLanguage(AppLanguage::ru);
  // A dummy entry that shows whether a call to setAppLanguage() emptied the cache.
  detail::dateFormatCache().insert("d MMMM", QVariant(1));
  setAppLanguage(AppLanguage::ru);
  EXPECT_EQ(detail::dateFormatCache().size(), 1) << "same language keeps prepared formats";
  setAppLanguage(AppLanguage::en);
  EXPECT_TRUE(isEnglish());
  EXPECT_TRUE(detail::dateFormatCache().isEmpty());
  // A default-constructed QLocale takes the process default, so this checks that the switch sets
  // that as well.
  EXPECT_EQ(QLocale().name(), "en_US");
}

TEST(Plural, DaysInBothLanguages) {
  LanguageGuard guard;
  setAppLanguage(AppLanguage::ru);
  // The last two digits decide before the last one: 21 ends in 1 and takes "день", but 11 and 111
  // (111 % 100 = 11) take "дней"; likewise 22 against 12. The negative -1 takes "дней", unlike 1.
  const std::pair<long long, const char*> ru[] = {
      {1, "1 день"},     {2, "2 дня"},      {5, "5 дней"},  {11, "11 дней"},
      {12, "12 дней"},   {21, "21 день"},   {22, "22 дня"}, {25, "25 дней"},
      {101, "101 день"}, {111, "111 дней"}, {0, "0 дней"},  {-1, "-1 дней"},
  };
  for (auto [n, text] : ru) EXPECT_EQ(plural(n), QString::fromUtf8(text)) << n;
  setAppLanguage(AppLanguage::en);
  EXPECT_EQ(plural(1), "1 day");
  EXPECT_EQ(plural(0), "0 days");
  EXPECT_EQ(plural(21), "21 days");
}

}  // namespace l10n_test
