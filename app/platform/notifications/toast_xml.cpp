#include "platform/notifications/toast_xml.h"

namespace platform {

QString escapeXml(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      case u'\'':
        out += QStringLiteral("&apos;");
        break;
      default:
        // XML 1.0 has no place for other control characters or U+FFFE/U+FFFF.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) {
          continue;
        }
        out += c;
    }
  }
  return out;
}

QString toastXml(const Notification& notification) {
  // The payload travels as the launch argument, as taps hand it back.
  return QStringLiteral("<toast launch=\"") + escapeXml(notification.payload) +
         QStringLiteral("\"><visual><binding template=\"ToastGeneric\"><text>") +
         escapeXml(notification.title) + QStringLiteral("</text><text>") +
         escapeXml(notification.body) + QStringLiteral("</text></binding></visual></toast>");
}

}  // namespace platform
