#include "data/app_exception.h"

namespace data {

QString errorText(ErrorKind kind, const l10n::TrArgs& arguments) {
  switch (kind) {
    case ErrorKind::Text:
      break;
    case ErrorKind::ChangedElsewhere:
      return l10n::tr("Эту запись уже изменили на другом устройстве");
    case ErrorKind::ChangeNotSaved:
      return l10n::tr("Изменение не сохранено: {error}", arguments);
    case ErrorKind::RemovedFromProject:
      return l10n::tr("Вас удалили из проекта «{name}»", arguments);
    case ErrorKind::UnreadableAnswer:
      return l10n::tr("Сервер прислал ответ, который не удалось прочитать");
  }
  for (const l10n::TrArg& argument : arguments) {
    if (argument.key == QLatin1String("text")) return argument.value;
  }
  return {};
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
