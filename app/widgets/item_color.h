#pragma once
// The colour of a project, calendar or event as the tables keep it (ARGB in
// an integer), and a colour laid over another as the painted views mix a
// tint into the surface.

#include <QColor>

#include <cstdint>

namespace widgets {

QColor itemColor(std::int64_t argb);

// tint at alpha over base, opaque.
QColor tintOver(const QColor& tint, double alpha, const QColor& base);

}  // namespace widgets
