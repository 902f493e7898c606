#pragma once
// The note dialect in one include: the model, the block and inline parsers,
// and the compact plain text of a body that note cards show and search in.

#include "core/markdown/markdown_inline.h"
#include "core/markdown/markdown_model.h"
#include "core/markdown/markdown_parse.h"

#include <QString>

namespace core {

// One line per paragraph or quote line, list item and table row; no blank
// lines between blocks; rules dropped; inline markup removed.
QString markdownToPlain(const QString& markdown);

// The spans' texts of the inline text concatenated (an image gives its
// alternative text).
QString inlinePlain(const QString& text);

// Makes `models::Note::plainBody` render through `markdownToPlain`. Every
// repository does it when it is made, so no program that shows notes can
// leave it out; nothing installs it behind the program's back.
void installPlainTextRenderer();

}  // namespace core
