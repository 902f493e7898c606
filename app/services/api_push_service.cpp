/*
 * Builds one JSON body from the reminders and sends it in a single request. The uploading
 * coroutine awaits the answer and turns an exception into a log line, so awaiting it tells the
 * caller nothing about success.
 */
#include "services/api_push_service.h"

#include "l10n/l10n.h"

#include <QPointer>
#include <QtDebug>

namespace services {

namespace {

QCoro::Task<data::Json> putReminders(data::ApiClient& client, data::Json body) {
  data::SendOptions options;
  options.body = std::move(body);
  return client.send(QStringLiteral("PUT"), QStringLiteral("/push/reminders"), std::move(options));
}

}  // namespace

data::Json pushRemindersBody(const std::vector<PushReminder>& reminders) {
  data::Json list = data::Json::array();
  for (const PushReminder& r : reminders) {
    data::Json entry = data::Json::object();
    // The payload doubles as the key: two reminders with equal payloads go out with equal keys,
    // and nothing here merges them.
    entry["key"] = r.payload.toStdString();
    // Converted before formatting, so 12:00 at +03:00 is sent as 09:00 with a Z at the end.
    entry["at"] = r.at.toUTC().toString(Qt::ISODateWithMs).toStdString();
    entry["title"] = r.title.toStdString();
    entry["body"] = r.body.toStdString();
    entry["payload"] = r.payload.toStdString();
    list.push_back(std::move(entry));
  }
  data::Json body = data::Json::object();
  // An empty list is still sent, as an empty array.
  body["reminders"] = std::move(list);
  return body;
}

QCoro::Task<void> ApiPushService::uploadReminders(std::vector<PushReminder> reminders) {
  try {
    co_await putReminders(client_, pushRemindersBody(reminders));
  } catch (const data::AppException& e) {
    // The console is Russian whatever the interface's language.
    qWarning().noquote() << "push reminders: " + l10n::russian(e.message());
  } catch (const std::exception& e) {
    qWarning().noquote() << "push reminders: " + l10n::russian(QString::fromUtf8(e.what()));
  }
}

}  // namespace services
