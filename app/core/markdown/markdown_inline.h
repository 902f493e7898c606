#pragma once
// The inline parser of the note dialect: one left-to-right scan that turns
// the inline Markdown of one piece of text into spans. An opener without its
// closing part is ordinary text; the parser never fails and is linear in the
// length of the text.

#include "core/markdown/markdown_model.h"

#include <QList>
#include <QString>

namespace core {

// Concatenating the spans' texts gives the visible text (an image stands as
// its alternative text). Plain spans are never empty and never merged.
QList<MdSpan> parseInline(const QString& text);

}  // namespace core
