#include "widgets/wrap_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace widgets {

namespace {

// The width of a line as the button draws it ("&&" shows one "&").
int advance(const QFontMetrics& metrics, const QString& line) {
  return metrics.size(Qt::TextShowMnemonic, line).width();
}

}  // namespace

WrapButton::WrapButton(const QString& text, QWidget* parent) : WrapButton(parent) { setText(text); }

WrapButton::WrapButton(QWidget* parent) : QPushButton(parent) {
  // A push button keeps at least its one line's width and at most its one
  // line's height by default.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum, QSizePolicy::PushButton);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize WrapButton::sizeFor(const QStringList& lines) const {
  // As QPushButton::sizeHint measures its one line.
  ensurePolished();
  QStyleOptionButton option;
  initStyleOption(&option);
  QSize contents = fontMetrics().size(Qt::TextShowMnemonic, lines.join(QLatin1Char('\n')));
  if (!icon().isNull()) {
    contents.rwidth() += option.iconSize.width() + 4;
    contents.setHeight(std::max(contents.height(), option.iconSize.height()));
  }
  option.rect.setSize(contents);
  QSize size = style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
  // As high as with the focus ring, which the style sheet draws as a wider
  // border: the label keeps its lines' height as focus comes and goes.
  option.state |= QStyle::State_HasFocus;
  size.setHeight(
      std::max(size.height(),
               style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this).height()));
  return size;
}

int WrapButton::chromeWidth() const { return sizeFor({QString()}).width(); }

QStringList WrapButton::lines(int width) const {
  const QString label = text();
  const QFontMetrics metrics = fontMetrics();
  const int room = width - chromeWidth();
  if (advance(metrics, label) <= room) return {label};
  // Word by word; a word longer than the room keeps a line of its own.
  QStringList lines;
  QString line;
  for (const QString& word : label.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && advance(metrics, longer) > room) {
      lines << line;
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.isEmpty() || lines.isEmpty()) lines << line;
  return lines;
}

QSize WrapButton::sizeHint() const { return sizeFor({text()}); }

QSize WrapButton::minimumSizeHint() const {
  QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) words << QString();
  const QFontMetrics metrics = fontMetrics();
  const QString widest =
      *std::max_element(words.cbegin(), words.cend(), [&](const QString& a, const QString& b) {
        return advance(metrics, a) < advance(metrics, b);
      });
  return {sizeFor({widest}).width(), sizeHint().height()};
}

int WrapButton::heightForWidth(int width) const { return sizeFor(lines(width)).height(); }

void WrapButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text = lines(width()).join(QLatin1Char('\n'));
  painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace widgets
