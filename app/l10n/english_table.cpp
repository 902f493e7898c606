#include "l10n/l10n.h"

namespace l10n {

// Russian source literal -> English. Keys are the literals exactly as the code
// passes them to tr(), leading and trailing spaces included.
const QHash<QString, QString>& englishTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("Сегодня"), QStringLiteral("Today")},
      {QStringLiteral("{h} ч {m} мин"), QStringLiteral("{h} h {m} min")},
      // REST client: failures of requests and uploads
      {QStringLiteral("Ошибка сервера ({code})"), QStringLiteral("Server error ({code})")},
      {QStringLiteral("Хранилище не приняло файл ({code})"),
       QStringLiteral("Storage rejected the file ({code})")},
      {QStringLiteral("Не удалось загрузить файл: нет связи с хранилищем"),
       QStringLiteral("Could not upload the file: no connection to the storage")},
      {QStringLiteral("Сервер не ответил вовремя"),
       QStringLiteral("The server did not respond in time")},
      {QStringLiteral(
           "Нет связи с сервером. Это действие доступно только при подключении к интернету"),
       QStringLiteral("No connection to the server. This action is only available online")},
      {QStringLiteral("Сервер временно недоступен. Попробуйте позже"),
       QStringLiteral("The server is temporarily unavailable. Try again later")},
      {QStringLiteral("Сервер прислал неверный ответ"),
       QStringLiteral("The server sent an invalid answer")},
      {QStringLiteral("Сервер прислал небезопасный адрес для загрузки файла"),
       QStringLiteral("The server sent an unsafe upload address")},
  };
  return table;
}

}  // namespace l10n
