#pragma once
// The one escaping of outside text for HTML and XML (exported notes, desktop
// notifications, Windows toasts), so no text is ever spliced in raw.

#include <QString>
#include <QStringView>

namespace platform {

enum class Markup { html, xml };

// Escapes text for element content and double-quoted attributes. For XML the
// characters XML 1.0 cannot hold at all are dropped and the apostrophe is
// &apos;; HTML keeps every character and writes it as &#39;.
QString escapeMarkup(QStringView text, Markup markup);

}  // namespace platform
