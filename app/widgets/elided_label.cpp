#include "widgets/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace widgets {

namespace {

const QChar kEllipsis(0x2026);

// Texts up to this long are measured whole: cutting them saves nothing.
constexpr qsizetype kAlwaysWhole = 256;

// The narrowest advance of the characters a text is likely made of; the
// number of characters that fill width is at most width over it.
qreal narrowestAdvance(const QFontMetricsF& fm) {
  qreal narrowest = fm.horizontalAdvance(QLatin1Char(' '));
  for (const char16_t c : {u'i', u'l', u'.', u'\'', u'|', u'!', u'j', u'\u2009'}) {
    narrowest = std::min(narrowest, fm.horizontalAdvance(QChar(c)));
  }
  return std::max<qreal>(narrowest, 1.0);
}

// How many UTF-16 units can fill width: four for each of the narrowest
// characters (an emoji, a flag or a letter with its accents takes several
// units to one glyph), and some for the kerning at the ends.
qsizetype unitsToFill(const QFontMetricsF& fm, qreal width) {
  if (width <= 0) return kAlwaysWhole;
  const qreal units = 4.0 * std::ceil(width / narrowestAdvance(fm)) + 64.0;
  return units >= qreal(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                         : qsizetype(units);
}

// Characters that belong to the one before them: a cut just before one of
// these would split a glyph.
bool joinsPrevious(QChar c) {
  return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200D ||
         (c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F);
}

// The first units of text, not splitting a glyph (a few steps back at most:
// a run of marks has no glyph to keep whole).
QString startOf(const QString& text, qsizetype units) {
  qsizetype cut = units;
  for (int step = 0; step < 16 && cut > 1 && joinsPrevious(text[cut]); ++step) --cut;
  if (text[cut].isLowSurrogate()) --cut;
  return text.left(cut);
}

QString endOf(const QString& text, qsizetype units) {
  qsizetype cut = text.size() - units;
  for (int step = 0; step < 16 && cut < text.size() - 1 && joinsPrevious(text[cut]); ++step) {
    ++cut;
  }
  if (text[cut].isLowSurrogate()) ++cut;
  return text.mid(cut);
}

constexpr char kFullText[] = "elidedFullText";
constexpr char kMaxLines[] = "elidedMaxLines";
const QString kEliderName = QStringLiteral("elider");

// The first lines of text as they wrap in width, the last of them ending in
// an ellipsis where text remains.
QString elidedLines(const QString& whole, const QFont& font, int width, int maxLines) {
  const QFontMetrics fm(font);
  // The lines shown fill no more than maxLines widths, whatever the length.
  const QString text =
      elisionSource(QFontMetricsF(font), whole, Qt::ElideRight, qreal(width) * maxLines);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  while (lines.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = lines.size() + 1 == maxLines;
    const QString piece =
        last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
    lines << elidedText(fm, piece.trimmed(), Qt::ElideRight, width);
  }
  layout.endLayout();
  return lines.join(QChar(u'\n'));
}

void showElided(QLabel* label) {
  const QString full = label->property(kFullText).toString();
  const int maxLines = std::max(1, label->property(kMaxLines).toInt());
  const int width = label->contentsRect().width();
  const QString shown = maxLines == 1
                            ? elidedText(label->fontMetrics(), full, Qt::ElideRight, width)
                            : elidedLines(full, label->font(), width, maxLines);
  if (label->text() != shown) label->setText(shown);
}

// Elides its label's text again whenever its width or font changes.
class LabelElider final : public QObject {
 public:
  explicit LabelElider(QLabel* label) : QObject(label) {
    setObjectName(kEliderName);
    label->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::FontChange:
      case QEvent::StyleChange:
        showElided(static_cast<QLabel*>(watched));
        break;
      default:
        break;
    }
    return false;
  }
};

}  // namespace

void setElidedText(QLabel* label, const QString& text, int maxLines) {
  label->setProperty(kFullText, text);
  label->setProperty(kMaxLines, maxLines);
  if (maxLines > 1) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
  }
  label->setAccessibleName(text);
  if (!label->findChild<QObject*>(kEliderName, Qt::FindDirectChildrenOnly)) {
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    new LabelElider(label);
  }
  showElided(label);
}

QString elidedFullText(const QLabel* label) { return label->property(kFullText).toString(); }

QString textStart(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  qsizetype cut = std::max<qsizetype>(limit, 1);
  if (text[cut - 1].isHighSurrogate()) --cut;
  return text.left(cut) + kEllipsis;
}

QString elisionSource(const QFontMetricsF& fm, const QString& text, Qt::TextElideMode mode,
                      qreal width) {
  if (mode == Qt::ElideNone || text.size() <= kAlwaysWhole) return text;
  const qsizetype units = unitsToFill(fm, width);
  switch (mode) {
    case Qt::ElideLeft:
      if (text.size() <= units) return text;
      return kEllipsis + endOf(text, units);
    case Qt::ElideMiddle:
      // Either half is at most the whole width.
      if (text.size() <= 2 * units) return text;
      return startOf(text, units) + kEllipsis + endOf(text, units);
    default:
      if (text.size() <= units) return text;
      return startOf(text, units) + kEllipsis;
  }
}

QString elidedText(const QFontMetricsF& fm, const QString& text, Qt::TextElideMode mode,
                   qreal width) {
  return fm.elidedText(elisionSource(fm, text, mode, width), mode, width);
}

QString elidedText(const QFontMetrics& fm, const QString& text, Qt::TextElideMode mode, int width) {
  if (mode == Qt::ElideNone || text.size() <= kAlwaysWhole) return fm.elidedText(text, mode, width);
  return fm.elidedText(elisionSource(QFontMetricsF(fm), text, mode, width), mode, width);
}

}  // namespace widgets
