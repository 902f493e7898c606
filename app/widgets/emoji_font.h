#pragma once
// Colour emoji in text set in any font. A text font that draws some emoji
// itself (DejaVu Sans draws 😀, 😊 and ❤ as outlines) would win over the
// colour emoji font for them, since a font's own glyphs always come before
// its fallbacks and Qt picks no font by emoji presentation. So the text is
// set in a copy of the text font made in memory, the same in every glyph and
// measure but without the pictographs the colour emoji font draws; the colour
// emoji font follows it, then the text font itself. Digits, '#', '*', the
// other ASCII and Latin-1 characters, punctuation, letterlike symbols and
// arrows stay the text font's, emoji or not.

#include <QFont>
#include <QString>
#include <QStringList>

namespace widgets {

// The families to set text of `font` in: the copy of its family without the
// colour emoji font's pictographs, the colour emoji font and the family; the
// family alone when there is no colour emoji font or no copy can be made.
// A font already set so gives the same list; the copy is made once a family.
QStringList familiesWithColourEmoji(const QFont& font);

// Whether `codePoint` is left to the colour emoji font where that draws it.
bool isLeftToColourEmoji(char32_t codePoint);

}  // namespace widgets
