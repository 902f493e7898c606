#include "widgets/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace widgets {

namespace {

QStringList wordsOf(const QString& text) {
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // A push button keeps its one-line width and height; this one trades the
  // one for the other.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize WrappingButton::sizeFor(const QString& shown) const {
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = shown;
  QSize content = fontMetrics().size(Qt::TextShowMnemonic, shown);
  if (!icon().isNull()) {
    // As QPushButton measures an icon beside its text.
    content.rwidth() += iconSize().width() + 4;
    content.setHeight(std::max(content.height(), iconSize().height()));
  }
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

QSize WrappingButton::sizeHint() const { return sizeFor(text()); }

QSize WrappingButton::minimumSizeHint() const {
  return {sizeFor(wordsOf(text()).join(QLatin1Char('\n'))).width(), sizeHint().height()};
}

int WrappingButton::heightForWidth(int width) const { return sizeFor(linesAt(width)).height(); }

QString WrappingButton::linesAt(int width) const {
  const QString whole = text();
  if (width >= sizeHint().width()) return whole;
  // The room the text has: the width less the padding, border and icon
  // that the style puts around it.
  const QFontMetrics metrics = fontMetrics();
  const auto advance = [&](const QString& line) {
    return metrics.size(Qt::TextShowMnemonic, line).width();
  };
  const int room = width - (sizeHint().width() - advance(whole));
  QStringList lines;
  QString line;
  for (const QString& word : wordsOf(whole)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (line.isEmpty() || advance(longer) <= room) {
      line = longer;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.isEmpty()) lines.push_back(line);
  return lines.join(QLatin1Char('\n'));
}

void WrappingButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = linesAt(width());
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace widgets
