#include "data/app_exception.h"

namespace data {

namespace {

QString valueOf(const l10n::TrArgs& arguments, QLatin1String key) {
  for (const l10n::TrArg& argument : arguments) {
    if (argument.key == key) return argument.value;
  }
  return {};
}

// A refused change names its record by kind and title where the table has
// titles ("table" and "title" among the arguments).
QString changeNotSaved(const l10n::TrArgs& arguments) {
  const QString table = valueOf(arguments, QLatin1String("table"));
  QString title = valueOf(arguments, QLatin1String("title"));
  if (title.trimmed().isEmpty()) title = l10n::tr("Без названия");
  const l10n::TrArgs shown{{QStringLiteral("title"), title},
                           {QStringLiteral("error"), valueOf(arguments, QLatin1String("error"))}};
  if (table == QLatin1String("tasks"))
    return l10n::tr("Изменение задачи «{title}» не сохранено: {error}", shown);
  if (table == QLatin1String("notes"))
    return l10n::tr("Изменение заметки «{title}» не сохранено: {error}", shown);
  if (table == QLatin1String("events"))
    return l10n::tr("Изменение события «{title}» не сохранено: {error}", shown);
  return l10n::tr("Изменение не сохранено: {error}", shown);
}

}  // namespace

QString errorText(ErrorKind kind, const l10n::TrArgs& arguments) {
  switch (kind) {
    case ErrorKind::Text:
      break;
    case ErrorKind::ChangedElsewhere:
      return l10n::tr("Эту запись уже изменили на другом устройстве");
    case ErrorKind::ChangeNotSaved:
      return changeNotSaved(arguments);
    case ErrorKind::RemovedFromProject:
      return l10n::tr("Вас удалили из проекта «{name}»", arguments);
    case ErrorKind::UnreadableAnswer:
      return l10n::tr("Сервер прислал ответ, который не удалось прочитать");
  }
  return valueOf(arguments, QLatin1String("text"));
}

AppException::AppException(QString message, std::optional<int> status)
    : arguments_{{QStringLiteral("text"), message}},
      message_(std::move(message)),
      status_(status),
      utf8_(message_.toUtf8()) {}

AppException::AppException(ErrorKind kind, l10n::TrArgs arguments, std::optional<int> status)
    : kind_(kind),
      arguments_(std::move(arguments)),
      message_(errorText(kind_, arguments_)),
      status_(status),
      utf8_(message_.toUtf8()) {}

}  // namespace data
