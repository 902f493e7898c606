#pragma once
// The hint under a field's content that says how the field works: plain
// text, wrapped, small, in the outline colour of the scheme it is made for
// (a field that rebuilds on a theme change makes its hint again).

#include "core/color_scheme.h"

#include <QString>

class QLabel;

namespace widgets {

QLabel* hintLabel(const QString& text, const core::ColorScheme& scheme);

}  // namespace widgets
