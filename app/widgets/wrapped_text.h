#pragma once
// Text that painted rows draw in several lines: broken between words, and a
// word longer than the line where it reaches the line's end, so no text runs
// past the width it is given (under the icons beside it, or out of its row).
// What does not fit in the lines allowed ends the last line with "…".

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;

namespace widgets {

// The lines of text in font, none wider than width, at most maxLines; the
// last ends with "…" when text is left over (as it was laid out when elide is
// Qt::ElideNone). Line breaks in text are kept.
QStringList wrappedText(const QString& text, const QFont& font, double width, int maxLines,
                        Qt::TextElideMode elide = Qt::ElideRight);

// The height lines of font take, one line spacing each.
double wrappedHeight(int lines, const QFont& font);

// The lines drawn from topLeft down in the painter's pen and font, one line
// spacing apart, or lineHeight apart with each line in the middle of its
// height when one is given.
void paintWrapped(QPainter& painter, const QPointF& topLeft, const QStringList& lines,
                  double lineHeight = 0);

}  // namespace widgets
