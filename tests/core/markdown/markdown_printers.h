/*
 * GoogleTest finds these overloads through argument-dependent lookup, so they sit in namespace
 * core beside the types they print, and each one streams the toDebugText form of its value.
 */
#pragma once
// Readable failures for the Markdown values.
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_highlight.h"
#include "support/printers.h"

#include <ostream>

namespace core {
inline void PrintTo(const MdSpan& span, std::ostream* os) {
  *os << toDebugText(span).toStdString();
}
inline void PrintTo(const MdRun& run, std::ostream* os) { *os << toDebugText(run).toStdString(); }
inline void PrintTo(MdListKind kind, std::ostream* os) { *os << toDebugText(kind).toStdString(); }
inline void PrintTo(MdAlign align, std::ostream* os) { *os << toDebugText(align).toStdString(); }
}  // namespace core
