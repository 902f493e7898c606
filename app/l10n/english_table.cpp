#include "l10n/l10n.h"

namespace l10n {

// Russian source literal -> English. Keys are the literals exactly as the code
// passes them to tr(), leading and trailing spaces included.
const QHash<QString, QString>& englishTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("Сегодня"), QStringLiteral("Today")},
      {QStringLiteral("{h} ч {m} мин"), QStringLiteral("{h} h {m} min")},
      // Records: labels of calendar providers, board columns, roles; file sizes; fallback names.
      {QStringLiteral("Яндекс Календарь"), QStringLiteral("Yandex Calendar")},
      {QStringLiteral("Apple (iCloud)"), QStringLiteral("Apple (iCloud)")},
      {QStringLiteral("Google Календарь"), QStringLiteral("Google Calendar")},
      {QStringLiteral("Подписка по ссылке"), QStringLiteral("Subscription by link")},
      {QStringLiteral("CalDAV"), QStringLiteral("CalDAV")},
      {QStringLiteral("К выполнению"), QStringLiteral("To do")},
      {QStringLiteral("В работе"), QStringLiteral("In progress")},
      {QStringLiteral("Готово"), QStringLiteral("Done")},
      {QStringLiteral("Владелец"), QStringLiteral("Owner")},
      {QStringLiteral("Администратор"), QStringLiteral("Admin")},
      {QStringLiteral("Участник"), QStringLiteral("Member")},
      {QStringLiteral("Наблюдатель"), QStringLiteral("Viewer")},
      {QStringLiteral("{n} Б"), QStringLiteral("{n} B")},
      {QStringLiteral("{n} КБ"), QStringLiteral("{n} KB")},
      {QStringLiteral("{n} МБ"), QStringLiteral("{n} MB")},
      {QStringLiteral("Без названия"), QStringLiteral("Untitled")},
      {QStringLiteral("Без имени"), QStringLiteral("No name")},
      {QStringLiteral("От 3 до 32 латинских букв, цифр или _"),
       QStringLiteral("3 to 32 Latin letters, digits or _")},
      // Records end.
  };
  return table;
}

}  // namespace l10n
