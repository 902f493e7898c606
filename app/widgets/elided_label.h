#pragma once
// A label whose text is cut with an ellipsis to the width its layout gives
// it, again at every resize (an app bar's title on a narrow window). The
// whole text stays the label's accessible name.

#include <QString>

class QLabel;

namespace widgets {

// Shows text in label, elided to its width from now on; the label no longer
// asks its layout for the text's width. With maxLines above one the text
// wraps between words and its last line ends in the ellipsis, so a long
// address is never cut through its letters.
void setElidedText(QLabel* label, const QString& text, int maxLines = 1);
// The whole text given to setElidedText.
QString elidedFullText(const QLabel* label);

}  // namespace widgets
