// The words for every kind of error reason, in both languages.
#include "core/error_reason.h"

#include <gtest/gtest.h>

#include <QSet>

namespace core {
namespace error_reason_test {

struct LanguageScope {
  explicit LanguageScope(l10n::AppLanguage language) { l10n::setAppLanguage(language); }
  ~LanguageScope() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
};

TEST(ErrorReason, EveryKindHasWordsInBothLanguages) {
  struct Case {
    ErrorReason reason;
    QString russian;
    bool ownWords = false;  // shown as given in both languages
  };
  const std::vector<Case> cases = {
      {textReason("Неверные данные"), "Неверные данные", true},
      // The service's own message: one the table knows is translated, any
      // other is shown as it came.
      {{ErrorKind::ServerMessage, {{"text", "Нет доступа"}}}, "Нет доступа"},
      {{ErrorKind::ServerMessage, {{"text", "Квота {n} исчерпана"}}}, "Квота {n} исчерпана", true},
      {{ErrorKind::ServerStatus, {{"code", 500}}}, "Ошибка сервера (500)"},
      {{ErrorKind::NoConnection, {}},
       "Нет связи с сервером. Это действие доступно только при подключении к интернету"},
      {{ErrorKind::TimedOut, {}}, "Сервер не ответил вовремя"},
      {{ErrorKind::Unavailable, {}}, "Сервер временно недоступен. Попробуйте позже"},
      {{ErrorKind::AnswerTooLarge, {}}, "Ответ сервера слишком велик"},
      {{ErrorKind::StorageUnreachable, {}}, "Не удалось загрузить файл: нет связи с хранилищем"},
      {{ErrorKind::StorageRefused, {{"code", 413}}}, "Хранилище не приняло файл (413)"},
      {{ErrorKind::ChangedElsewhere, {}}, "Эту запись уже изменили на другом устройстве"},
      {{ErrorKind::UnreadableAnswer, {}}, "Сервер прислал ответ, который не удалось прочитать"},
      {{ErrorKind::UnreadableRecord, {}}, "Не удалось загрузить данные"},
      {{ErrorKind::BadLink, {}}, "Неверная ссылка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.russian.toStdString());
    EXPECT_EQ(errorWords(c.reason), c.russian);
    const LanguageScope english(l10n::AppLanguage::en);
    const QString words = errorWords(c.reason);
    if (c.ownWords) {
      EXPECT_EQ(words, c.russian);
    } else {
      EXPECT_NE(words, c.russian);
      EXPECT_FALSE(words.contains(QLatin1Char('{'))) << words.toStdString();
    }
    EXPECT_EQ(l10n::russian(words), c.russian);
  }
}

// A kept error is worded when it is shown, in the language of then; its
// what() keeps the words of the moment it was first asked.
TEST(ErrorReason, AnErrorIsWordedWhenShown) {
  const ReasonedError error(ErrorReason{ErrorKind::TimedOut, {}});
  const LanguageScope english(l10n::AppLanguage::en);
  EXPECT_EQ(errorWords(error.reason()), l10n::tr("Сервер не ответил вовремя"));
  EXPECT_NE(errorWords(error.reason()), QStringLiteral("Сервер не ответил вовремя"));
  const QString first = QString::fromUtf8(error.what());
  l10n::setAppLanguage(l10n::AppLanguage::ru);
  EXPECT_EQ(QString::fromUtf8(error.what()), first);
}

TEST(ErrorReason, EqualReasonsHashAlike) {
  const ErrorReason a{ErrorKind::ServerStatus, {{"code", 500}}};
  EXPECT_EQ(a, (ErrorReason{ErrorKind::ServerStatus, {{"code", 500}}}));
  EXPECT_NE(a, (ErrorReason{ErrorKind::ServerStatus, {{"code", 502}}}));
  EXPECT_NE(a, (ErrorReason{ErrorKind::StorageRefused, {{"code", 500}}}));
  EXPECT_NE(textReason("a"), (ErrorReason{ErrorKind::ServerMessage, {{"text", "a"}}}));
  EXPECT_EQ(qHash(a), qHash(ErrorReason{ErrorKind::ServerStatus, {{"code", 500}}}));
  EXPECT_EQ((QSet<ErrorReason>{a, a, textReason("a")}).size(), 2);
}

}  // namespace error_reason_test
}  // namespace core
