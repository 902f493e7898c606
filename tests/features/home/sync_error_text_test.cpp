// The words the banner shows for what a sync pass tells the user.
#include "features/home/sync_error_text.h"

#include <gtest/gtest.h>

namespace features {
namespace sync_error_text_test {

using data::RecordKind;
using data::SyncError;

TEST(SyncErrorText, NamesTheRecordAndWhyInBothLanguages) {
  const core::ErrorReason elsewhere{core::ErrorKind::ChangedElsewhere, {}};
  const QString conflict = QStringLiteral("Эту запись уже изменили на другом устройстве");
  struct Case {
    SyncError error;
    QString russian;
  };
  const std::vector<Case> cases = {
      {{SyncError::Kind::changeNotSaved, RecordKind::task, "Купить хлеб", elsewhere},
       "Изменение задачи «Купить хлеб» не сохранено: " + conflict},
      {{SyncError::Kind::changeNotSaved, RecordKind::note, "Список", elsewhere},
       "Изменение заметки «Список» не сохранено: " + conflict},
      {{SyncError::Kind::changeNotSaved, RecordKind::event, "Встреча", elsewhere},
       "Изменение события «Встреча» не сохранено: " + conflict},
      // An untitled record is named as such, a blank title too.
      {{SyncError::Kind::changeNotSaved, RecordKind::task, "", elsewhere},
       "Изменение задачи «Без названия» не сохранено: " + conflict},
      {{SyncError::Kind::changeNotSaved, RecordKind::note, "  ", elsewhere},
       "Изменение заметки «Без названия» не сохранено: " + conflict},
      {{SyncError::Kind::changeNotSaved, RecordKind::other, "", core::textReason("нет доступа")},
       "Изменение не сохранено: нет доступа"},
      {{SyncError::Kind::removedFromProject, RecordKind::other, "Дача", {}},
       "Вас удалили из проекта «Дача»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.russian.toStdString());
    EXPECT_EQ(syncErrorText(c.error), c.russian);
    l10n::setAppLanguage(l10n::AppLanguage::en);
    const QString english = syncErrorText(c.error);
    // The reason is worded in the same language as the sentence around it.
    const QString why = core::errorWords(c.error.reason);
    l10n::setAppLanguage(l10n::AppLanguage::ru);
    EXPECT_NE(english, c.russian);
    EXPECT_FALSE(english.contains(QLatin1Char('{'))) << english.toStdString();
    EXPECT_TRUE(english.endsWith(why)) << english.toStdString();
  }
}

}  // namespace sync_error_text_test
}  // namespace features
