/*
 * Reads single fields out of service answers, wraps an answer as table rows and runs the two-step
 * file upload. The field readers treat an answer that is not an object like one that lacks the
 * field, so callers need no type check of their own.
 */
#include "data/api_repository_ops.h"

#include "models/json.h"

namespace data::ops {

QString textOf(const Json& reply, const char* key) {
  return optionalTextOf(reply, key).value_or(QString());
}

std::optional<QString> optionalTextOf(const Json& reply, const char* key) {
  if (!reply.is_object()) return std::nullopt;
  auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return std::nullopt;
  return models::fromJsonText(*found);
}

// A url that is missing, is not text or is refused by the client ends in the same BadLink error;
// an address comes back only after safeServerAddress has accepted the text.
QUrl addressOf(const ApiClient& client, const Json& reply) {
  const std::optional<QString> text =
      reply.is_object() && reply.contains("url") && reply["url"].is_string()
          ? std::optional<QString>(QString::fromStdString(reply["url"].get<std::string>()))
          : std::nullopt;
  if (text) {
    if (auto address = client.safeServerAddress(*text)) return *address;
  }
  throw AppException(ErrorKind::BadLink);
}

Json rowsOf(const Json& row) {
  Json rows = Json::array();
  if (row.is_object()) rows.push_back(row);
  return rows;
}

QCoro::Task<QString> uploadToSlot(ApiClient& client, QString slotPath, QString fileName,
                                  QByteArray bytes, std::optional<QString> mimeType) {
  Json body = Json::object();
  body["file_name"] = fileName.toStdString();
  body["size"] = static_cast<qint64>(bytes.size());
  // An unknown media type goes out as an explicit null, so the key is present in each request.
  body["mime_type"] = mimeType ? Json(mimeType->toStdString()) : Json(nullptr);
  QCoro::Task<Json> asking = client.post(slotPath, std::move(body));
  const Json slot = co_await std::move(asking);
  // A slot without an address fails the transfer like an unreachable store.
  const QUrl target(textOf(slot, "upload_url"), QUrl::StrictMode);
  QCoro::Task<void> sending = client.upload(target, bytes, mimeType);
  co_await std::move(sending);
  co_return textOf(slot, "upload_token");
}

}  // namespace data::ops
