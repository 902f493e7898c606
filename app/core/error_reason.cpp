/*
 * Turns an error's kind and arguments into words, and compares and hashes reasons without making
 * any. In errorWords a kind with a fixed phrase hands the Russian source text to l10n::tr, along
 * with the arguments where the phrase has a place for them. ReasonedError::what() keeps the bytes
 * of its first wording, so its text can lag behind a later language change, while reason() can be
 * worded anew.
 */
#include "core/error_reason.h"

#include <QHashFunctions>

namespace core {

QString ErrorReason::argument(QLatin1String key) const {
  for (const l10n::TrArg& given : arguments) {
    if (given.key == key) return given.value;
  }
  return {};
}

// Order counts: the same arguments listed in another order make an unequal reason. The sizes are
// compared first so that one index can serve both lists.
bool operator==(const ErrorReason& a, const ErrorReason& b) {
  if (a.kind != b.kind || a.arguments.size() != b.arguments.size()) return false;
  for (std::size_t i = 0; i < a.arguments.size(); ++i) {
    if (a.arguments[i].key != b.arguments[i].key || a.arguments[i].value != b.arguments[i].value)
      return false;
  }
  return true;
}

// Folds in the same fields that operator== compares, in list order, so equal reasons get equal
// hashes. A field added to one must be considered in the other.
size_t qHash(const ErrorReason& reason, size_t seed) noexcept {
  seed = qHashMulti(seed, static_cast<int>(reason.kind));
  for (const l10n::TrArg& given : reason.arguments) seed = qHashMulti(seed, given.key, given.value);
  return seed;
}

ErrorReason textReason(QString text) {
  return {ErrorKind::Text, {{QStringLiteral("text"), std::move(text)}}};
}

QString errorWords(const ErrorReason& reason) {
  switch (reason.kind) {
    // Leaves the switch for the last return, which gives the caller's words without translating
    // them.
    case ErrorKind::Text:
      break;
    case ErrorKind::ServerMessage:
      // The service speaks Russian; a message the table knows is shown in
      // English too, any other as it came.
      return l10n::tr(reason.argument(QLatin1String("text")));
    case ErrorKind::ServerStatus:
      return l10n::tr("Ошибка сервера ({code})", reason.arguments);
    case ErrorKind::NoConnection:
      return l10n::tr(
          "Нет связи с сервером. Это действие доступно только при подключении к интернету");
    case ErrorKind::TimedOut:
      return l10n::tr("Сервер не ответил вовремя");
    case ErrorKind::Unavailable:
      return l10n::tr("Сервер временно недоступен. Попробуйте позже");
    case ErrorKind::AnswerTooLarge:
      return l10n::tr("Ответ сервера слишком велик");
    case ErrorKind::StorageUnreachable:
      return l10n::tr("Не удалось загрузить файл: нет связи с хранилищем");
    case ErrorKind::StorageRefused:
      return l10n::tr("Хранилище не приняло файл ({code})", reason.arguments);
    case ErrorKind::ChangedElsewhere:
      return l10n::tr("Эту запись уже изменили на другом устройстве");
    case ErrorKind::UnreadableAnswer:
      return l10n::tr("Сервер прислал ответ, который не удалось прочитать");
    case ErrorKind::UnreadableRecord:
      return l10n::tr("Не удалось загрузить данные");
    case ErrorKind::BadLink:
      return l10n::tr("Неверная ссылка");
  }
  return reason.argument(QLatin1String("text"));
}

const char* ReasonedError::what() const noexcept {
  if (utf8_.isNull()) utf8_ = errorWords(reason_).toUtf8();
  return utf8_.constData();
}

}  // namespace core
