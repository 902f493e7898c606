#pragma once
// The XML of a Windows toast. Titles, bodies and payloads carry other users'
// text, so each is escaped for XML (and characters XML cannot hold at all are
// dropped); nothing is ever spliced in raw. Portable, so it is tested here.

#include "platform/notifications/notification_backend.h"

namespace platform {

// Escapes text for XML element content and double-quoted attributes; the
// freedesktop body markup is such a subset too, so its backend uses it as well.
QString escapeXml(const QString& text);

QString toastXml(const Notification& notification);

}  // namespace platform
