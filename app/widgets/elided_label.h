#pragma once
// A label whose text is cut with an ellipsis to the width its layout gives
// it, again at every resize (an app bar's title on a narrow window). The
// whole text stays the label's accessible name.

#include <QString>

class QFontMetrics;
class QFontMetricsF;
class QLabel;

namespace widgets {

// QFontMetrics::elidedText at the cost of what can be shown, not of the
// text's length: Qt measures every character it is given, and a title or
// message a member stored may be megabytes long (half a second a row).
// Only as many characters as could fill width are measured (the start for
// right elision, both ends for the middle, the end for the left); for every
// text that fits in those the result is elidedText's own. Every elision of
// data goes through these.
QString elidedText(const QFontMetrics& fm, const QString& text, Qt::TextElideMode mode, int width);
QString elidedText(const QFontMetricsF& fm, const QString& text, Qt::TextElideMode mode,
                   qreal width);
// The first limit characters of text and "…" when it is longer (a pair of
// surrogates is never split): a bounded start of a text for a widget that
// lays out all it holds.
QString textStart(const QString& text, qsizetype limit);
// The part of text elidedText measures for width in fm (text itself when it
// is short enough), with "…" where some was left out: for other layouts of
// one line (a QTextLayout) that must not measure the whole.
QString elisionSource(const QFontMetricsF& fm, const QString& text, Qt::TextElideMode mode,
                      qreal width);

// Shows text in label, elided to its width from now on; the label no longer
// asks its layout for the text's width. With maxLines above one the text
// wraps between words and its last line ends in the ellipsis, so a long
// address is never cut through its letters.
void setElidedText(QLabel* label, const QString& text, int maxLines = 1);
// The whole text given to setElidedText.
QString elidedFullText(const QLabel* label);

}  // namespace widgets
