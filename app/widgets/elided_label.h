#pragma once
// A label whose text is cut with an ellipsis to the width its layout gives
// it, again at every resize (an app bar's title on a narrow window). The
// whole text stays the label's accessible name.

#include <QString>

class QLabel;

namespace widgets {

// Shows text in label, elided to its width from now on; the label no longer
// asks its layout for the text's width.
void setElidedText(QLabel* label, const QString& text);
// The whole text given to setElidedText.
QString elidedFullText(const QLabel* label);

}  // namespace widgets
