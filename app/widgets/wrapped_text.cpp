#include "widgets/wrapped_text.h"

#include "widgets/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <utility>
#include <vector>

namespace widgets {

namespace {

// A laid-out line keeps the space or the line break it ended at.
QString withoutBreak(QString line) {
  while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator)) {
    line.chop(1);
  }
  return line;
}

}  // namespace

QStringList wrappedText(const QString& text, const QFont& font, double width, int maxLines,
                        Qt::TextElideMode elide) {
  if (text.isEmpty() || maxLines <= 0 || width <= 0) return {};
  // The lines shown hold no more than maxLines widths of text, however long
  // it is (QTextLayout reads all it is given).
  QString laid = elisionSource(QFontMetricsF(font), text, Qt::ElideRight, width * maxLines);
  // QTextLayout breaks only at the Unicode line separator.
  laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laid, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<std::pair<int, int>> spans;
  layout.beginLayout();
  while (static_cast<int>(spans.size()) < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    spans.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  QStringList lines;
  for (const auto& [start, length] : spans) lines << withoutBreak(laid.mid(start, length));
  const auto& [start, length] = spans.back();
  if (elide != Qt::ElideNone && start + length < laid.size()) {
    // The rest of the text on the last line, cut to fit; a later line of
    // its own starts after a space.
    // Other elisions keep the text's end, which laid may have left out.
    QString rest = elide == Qt::ElideRight ? laid.mid(start) : text.mid(start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    lines.back() = widgets::elidedText(QFontMetricsF(font), rest, elide, width);
  }
  return lines;
}

double wrappedHeight(int lines, const QFont& font) {
  return lines * QFontMetricsF(font).lineSpacing();
}

void paintWrapped(QPainter& painter, const QPointF& topLeft, const QStringList& lines,
                  double lineHeight) {
  const QFontMetricsF fm(painter.font());
  const double step = lineHeight > 0 ? lineHeight : fm.lineSpacing();
  double y = topLeft.y() + (lineHeight > 0 ? (lineHeight - fm.height()) / 2 : 0) + fm.ascent();
  for (const QString& line : lines) {
    painter.drawText(QPointF(topLeft.x(), y), line);
    y += step;
  }
}

}  // namespace widgets
