#pragma once
// The one monospace face of notes (code in the rendered view and in the
// editor): the family "monospace" with fallbacks for desktops that lack the
// alias, and the monospace hint for those that lack them all.

#include <QFont>
#include <QStringList>
#include <QTextCharFormat>

namespace features::notes {

inline QStringList monospaceFamilies() {
  return {QStringLiteral("monospace"), QStringLiteral("Menlo"), QStringLiteral("Consolas"),
          QStringLiteral("Courier New")};
}

inline void setMonospace(QFont& font) {
  font.setFamilies(monospaceFamilies());
  font.setStyleHint(QFont::Monospace);
}

inline void setMonospace(QTextCharFormat& format) {
  format.setFontFamilies(monospaceFamilies());
  format.setFontStyleHint(QFont::Monospace);
}

}  // namespace features::notes
