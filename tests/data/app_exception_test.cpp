// An error's kind, its arguments and the words made from them.
#include "data/app_exception.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace data {
namespace app_exception_test {

struct LanguageScope {
  explicit LanguageScope(l10n::AppLanguage language) { l10n::setAppLanguage(language); }
  ~LanguageScope() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
};

TEST(AppException, EveryKindHasWordsInBothLanguages) {
  struct Case {
    ErrorKind kind;
    l10n::TrArgs arguments;
    QString russian;
  };
  const std::vector<Case> cases = {
      {ErrorKind::Text, {{"text", "Неверные данные"}}, "Неверные данные"},
      {ErrorKind::ChangedElsewhere, {}, "Эту запись уже изменили на другом устройстве"},
      {ErrorKind::ChangeNotSaved,
       {{"error", "нет доступа"}},
       "Изменение не сохранено: нет доступа"},
      {ErrorKind::RemovedFromProject, {{"name", "Дача"}}, "Вас удалили из проекта «Дача»"},
      {ErrorKind::UnreadableAnswer, {}, "Сервер прислал ответ, который не удалось прочитать"},
  };
  for (const Case& c : cases) {
    const AppException error(c.kind, c.arguments, 409);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(error.message(), c.russian);
    EXPECT_EQ(QString::fromUtf8(error.what()), c.russian);
    const LanguageScope english(l10n::AppLanguage::en);
    const QString words = errorText(c.kind, c.arguments);
    EXPECT_FALSE(words.isEmpty());
    // The arguments are filled in, and only the given words stay Russian.
    EXPECT_FALSE(words.contains(QLatin1Char('{'))) << words.toStdString();
    if (c.kind != ErrorKind::Text) {
      EXPECT_NE(words, c.russian) << words.toStdString();
    }
    EXPECT_EQ(l10n::russian(words), c.russian);
  }
}

TEST(AppException, AGivenTextIsItsOwnWords) {
  const AppException error(QStringLiteral("Сервер временно недоступен"), 503);
  EXPECT_EQ(error.kind(), ErrorKind::Text);
  EXPECT_EQ(error.message(), QStringLiteral("Сервер временно недоступен"));
  EXPECT_EQ(errorText(error.kind(), error.arguments()), error.message());
}

}  // namespace app_exception_test
}  // namespace data
