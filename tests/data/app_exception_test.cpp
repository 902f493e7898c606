// An error's reason, its status and the words made from them.
#include "data/app_exception.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace data {
namespace app_exception_test {

// Sets the application language for one block. Leaving the block sets Russian, not the language
// that was there before, so the tests here start from Russian and a nested scope would not bring
// back the outer one.
struct LanguageScope {
  explicit LanguageScope(l10n::AppLanguage language) { l10n::setAppLanguage(language); }
  ~LanguageScope() { l10n::setAppLanguage(l10n::AppLanguage::ru); }
};

TEST(AppException, CarriesItsReasonAndStatus) {
  struct Case {
    ErrorKind kind;
    l10n::TrArgs arguments;
    QString russian;
  };
  const std::vector<Case> cases = {
      {ErrorKind::Text, {{"text", "Неверные данные"}}, "Неверные данные"},
      {ErrorKind::ChangedElsewhere, {}, "Эту запись уже изменили на другом устройстве"},
      {ErrorKind::ServerStatus, {{"code", 409}}, "Ошибка сервера (409)"},
      {ErrorKind::UnreadableAnswer, {}, "Сервер прислал ответ, который не удалось прочитать"},
  };
  for (const Case& c : cases) {
    // The same 409 goes with each kind, so the status is shown to travel apart from the arguments.
    // For ServerStatus the number in the words comes from the "code" argument.
    const AppException error(c.kind, c.arguments, 409);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.reason(), (ErrorReason{c.kind, c.arguments}));
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(error.message(), c.russian);
    EXPECT_EQ(QString::fromUtf8(error.what()), c.russian);
    // The words follow the language of the moment they are asked for.
    const LanguageScope english(l10n::AppLanguage::en);
    // The English scope ends with each turn of the loop, so the next case is again compared in
    // Russian.
    EXPECT_EQ(l10n::russian(error.message()), c.russian);
  }
}

TEST(AppException, AGivenTextIsItsOwnWords) {
  const AppException error(QStringLiteral("Сервер временно недоступен"), 503);
  EXPECT_EQ(error.kind(), ErrorKind::Text);
  EXPECT_EQ(error.message(), QStringLiteral("Сервер временно недоступен"));
  EXPECT_EQ(core::errorWords(error.reason()), error.message());
  // Built from a kind alone: there was no answer, hence nullopt rather than a zero status.
  const NetworkException offline(ErrorKind::NoConnection);
  EXPECT_EQ(offline.status(), std::nullopt);
  EXPECT_EQ(offline.kind(), ErrorKind::NoConnection);
}

}  // namespace app_exception_test
}  // namespace data
