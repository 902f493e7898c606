#pragma once
// Steps the per-area operations of the server repository share: reading the
// fields of a service answer, taking an address the service hands out, and
// the slot-and-transfer steps of an attached file.

#include "data/api_client.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace data::ops {

// The text form of a field of an answer (a number gives its digits); empty
// when the field is missing or null.
QString textOf(const Json& reply, const char* key);
std::optional<QString> optionalTextOf(const Json& reply, const char* key);

// The answer's "url" as an address to open or to fetch from. Only an address
// the client would use itself is given out (https; see ApiClient), so a
// broken or hostile answer never sends the user anywhere else.
QUrl addressOf(const ApiClient& client, const Json& reply);

// The answer as one row to put into a table: an object, else nothing.
Json rowsOf(const Json& row);

// A coordinate as a query value: the shortest text that reads back as the
// same number and always shows a decimal point (55.75, 37.0).
QString coordinateText(double value);

// Asks the service for an upload slot at slotPath with the file's name, size
// and media type, then sends the bytes to the slot's address. Returns the
// slot's upload token for the confirmation.
QCoro::Task<QString> uploadToSlot(ApiClient& client, QString slotPath, QString fileName,
                                  QByteArray bytes, std::optional<QString> mimeType);

}  // namespace data::ops
