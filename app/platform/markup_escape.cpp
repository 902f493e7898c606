/*
 * Replaces the five characters that matter to markup with entities, in one pass over the UTF-16
 * units. Text that is already escaped is escaped again: `&lt;` becomes `&amp;lt;`.
 */
#include "platform/markup_escape.h"

namespace platform {

QString escapeMarkup(QStringView text, Markup markup) {
  const bool xml = markup == Markup::xml;
  QString out;
  out.reserve(text.size() + text.size() / 8);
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
        out += xml ? QStringLiteral("&apos;") : QStringLiteral("&#39;");
        break;
      default:
        // Surrogates are not dropped here: both halves of a pair are appended in turn, so
        // characters outside the basic plane survive.
        if (xml &&
            ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)) {
          continue;
        }
        out += c;
    }
  }
  return out;
}

}  // namespace platform
