/*
 * Builds a wrapped plain label and changes only WindowText in a copy of its palette, so the colour
 * stays the one read from scheme here.
 */
#include "widgets/hint_label.h"

#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QPalette>

namespace widgets {

QLabel* hintLabel(const QString& text, const core::ColorScheme& scheme) {
  QLabel* hint = plainLabel(text);
  hint->setWordWrap(true);
  setTextRole(hint, TextRole::bodySmall);
  QPalette palette = hint->palette();
  palette.setColor(QPalette::WindowText, roleColor(scheme.outline));
  hint->setPalette(palette);
  return hint;
}

}  // namespace widgets
