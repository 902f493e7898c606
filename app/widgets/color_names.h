#pragma once
// Colours as a listener hears them: a swatch is named by its colour in words
// ("Синий", "Светло-зелёный"), not by its hex code.

#include <QString>

#include <cstdint>
#include <vector>

namespace widgets {

// The colour's name from its hue, lightness and saturation; ARGB.
QString colorName(std::int64_t argb);
// The names of a row of swatches: a name that comes again gets its number
// ("Светло-жёлтый 2"), so each swatch is told apart.
std::vector<QString> colorNames(const std::vector<std::int64_t>& colors);

}  // namespace widgets
