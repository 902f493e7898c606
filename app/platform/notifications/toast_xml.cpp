#include "platform/notifications/toast_xml.h"

#include "platform/markup_escape.h"

namespace platform {

QString escapeXml(const QString& text) { return escapeMarkup(text, Markup::xml); }

QString toastXml(const Notification& notification) {
  // The payload travels as the launch argument, as taps hand it back.
  return QStringLiteral("<toast launch=\"") + escapeXml(notification.payload) +
         QStringLiteral("\"><visual><binding template=\"ToastGeneric\"><text>") +
         escapeXml(notification.title) + QStringLiteral("</text><text>") +
         escapeXml(notification.body) + QStringLiteral("</text></binding></visual></toast>");
}

}  // namespace platform
