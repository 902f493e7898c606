/*
 * Checks the table that maps Russian texts to English, both directly and through tr(). Three tests
 * go over all entries, for the right set of keys, for repeats and for pairs whose form differs,
 * and do not depend on the current language. The last one switches that language to English, so it
 * holds a guard that puts it back.
 */
#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace english_table_test {

using namespace l10n;

namespace {

// The language is read when the guard is built and restored when the scope ends, also on an early
// return, so the guard has to come before the first switch.
struct LanguageGuard {
  AppLanguage saved = appLanguage();
  ~LanguageGuard() { setAppLanguage(saved); }
};

QStringList expectedKeys() {
  QFile file(QStringLiteral(DAYBERN_L10N_TEST_DATA "/english_keys.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList keys;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
    keys << v.toString();
  }
  return keys;
}

// Names are sorted because word order differs between languages, and repeats are kept: "{b} {a}
// {a}" gives a, a, b, so a translation that drops one of two uses does not match.
QStringList placeholders(const QString& text) {
  static const QRegularExpression re(QStringLiteral("\\{(\\w+)\\}"));
  QStringList names;
  for (const auto& m : re.globalMatch(text)) names << m.captured(1);
  names.sort();
  return names;
}

}  // namespace

TEST(EnglishTable, HasExactlyTheKeysItMust) {
  const QStringList expected = expectedKeys();
  // The list holds every key of the system; a short list means the file did not read.
  ASSERT_GE(expected.size(), 900) << "tests/l10n/data/english_keys.json unreadable?";
  const QSet<QString> want(expected.begin(), expected.end());
  QSet<QString> have;
  for (auto it = englishTable().cbegin(); it != englishTable().cend(); ++it) have.insert(it.key());
  for (const QString& k : want - have) ADD_FAILURE() << "missing: " << k.toStdString();
  for (const QString& k : have - want) ADD_FAILURE() << "not expected: " << k.toStdString();
  // The sets above drop repeats, so a key listed twice in the JSON shows only here, as a
  // difference in size.
  EXPECT_EQ(englishTable().size(), expected.size());
}

TEST(EnglishTable, EveryKeyIsWrittenOnce) {
  QSet<QString> seen;
  // Goes over the entries as written, since a lookup by key could not show that two of them share
  // one.
  for (const detail::EnglishEntry& e : detail::englishEntries()) {
    const QString key = QString::fromUtf16(e.russian);
    EXPECT_FALSE(seen.contains(key)) << "twice: " << key.toStdString();
    seen.insert(key);
  }
}

TEST(EnglishTable, EnglishKeepsPlaceholdersSpacesAndTypography) {
  for (auto it = englishTable().cbegin(); it != englishTable().cend(); ++it) {
    const QString& ru = it.key();
    const QString& en = it.value();
    const std::string where = ru.toStdString() + " -> " + en.toStdString();
    EXPECT_EQ(placeholders(ru), placeholders(en)) << where;
    EXPECT_FALSE(en.trimmed().isEmpty()) << where;
    // Edge spaces belong to the text: " (каждые {n})" needs its leading space in English too, or
    // it would stick to whatever stands before it.
    EXPECT_EQ(ru.startsWith(u' '), en.startsWith(u' ')) << where;
    EXPECT_EQ(ru.endsWith(u' '), en.endsWith(u' ')) << where;
    EXPECT_EQ(ru.count(u'\n'), en.count(u'\n')) << where;
    EXPECT_FALSE(en.contains(QStringLiteral("..."))) << "use the one-character ellipsis: " << where;
    EXPECT_FALSE(en.contains(u'«') || en.contains(u'»')) << "English quotes are “ ”: " << where;
  }
}

TEST(EnglishTable, TranslatesThroughTr) {
  LanguageGuard guard;
  setAppLanguage(AppLanguage::en);
  struct Case {
    const char* ru;
    const char* en;
  };
  const Case cases[] = {
      // Texts that several areas share keep one English.
      {"Такой ник уже занят", "This username is already taken"},
      {"Проверьте номер телефона", "Check the phone number"},
      {"Название", "Title"},
      {"Дата и время", "Date and time"},
      {"Загрузка…", "Loading…"},
      // One Russian word, two meanings: the second call site has its own key.
      {"Войти", "Sign in"},
      {"Присоединиться", "Join"},
      {"Выйти", "Sign out"},
      {"Выйти из проекта", "Leave project"},
      // "On weekdays" would say Monday to Friday: the choice is any days.
      {"По дням недели", "On days of the week"},
      // Placeholders, spaces and line breaks.
      {" (каждые {n})", " (every {n})"},
      {"изменено · ", "edited · "},
      {"Удалить «{name}»?", "Delete “{name}”?"},
      {"Ошибка сервера ({code})", "Server error ({code})"},
      {"Сначала завершите подзадачи", "Finish the subtasks first"},
  };
  for (const Case& c : cases) EXPECT_EQ(tr(c.ru), QString::fromUtf8(c.en)) << c.ru;
  // plural(3) runs first, with English on, and gives "3 days", which then fills {n} in the English
  // text.
  EXPECT_EQ(tr("Удалится через {n}", {{"n", plural(3)}}), "Will be deleted in 3 days");
  // Keys match exactly: another case or a new service message stays Russian.
  EXPECT_EQ(tr("Готово"), "Done");
  EXPECT_EQ(tr("готово"), "готово");
  EXPECT_EQ(tr("Сервер сломался по-новому"), "Сервер сломался по-новому");
}

}  // namespace english_table_test
