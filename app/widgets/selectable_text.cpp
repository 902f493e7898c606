#include "widgets/selectable_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>

#include <cmath>

namespace widgets {

namespace {

QTextOption breakingOption() {
  QTextOption option;
  // Between words where it can, anywhere in a word longer than the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

}  // namespace

SelectableText::SelectableText(const QString& text, QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Like a selectable label: a click may select, Tab passes it by.
  setFocusPolicy(Qt::ClickFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDocumentMargin(0);
  setColor(QColor());
  viewport()->setAutoFillBackground(false);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(text);
}

void SelectableText::setColor(const QColor& color) {
  // The kit's text fields are filled; this text lies on its surface.
  QString sheet = QStringLiteral("background: transparent; border: none; padding: 0;");
  if (color.isValid()) sheet += QStringLiteral(" color: %1;").arg(color.name(QColor::HexArgb));
  setStyleSheet(sheet);
}

void SelectableText::setText(const QString& text) {
  if (text == toPlainText()) return;
  setPlainText(text);
  // Named by what it says, as a label is.
  setAccessibleName(text);
  updateGeometry();
}

int SelectableText::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int textWidth = std::max(1, width - margins.left() - margins.right());
  QTextDocument measured;
  measured.setDefaultFont(font());
  measured.setDocumentMargin(0);
  measured.setDefaultTextOption(breakingOption());
  measured.setPlainText(toPlainText());
  measured.setTextWidth(textWidth);
  const int lines = std::max(1, QFontMetrics(font()).height());
  const int height =
      toPlainText().isEmpty() ? lines : static_cast<int>(std::ceil(measured.size().height()));
  return height + margins.top() + margins.bottom();
}

QSize SelectableText::sizeHint() const {
  const int width = QTextEdit::sizeHint().width();
  return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const {
  // Any width will do: a word longer than the line breaks.
  const int width = QFontMetrics(font()).averageCharWidth() * 4;
  return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

void SelectableText::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // The lines follow the width; the height follows the lines.
  if (heightForWidth(width()) != height()) updateGeometry();
}

void SelectableText::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
  }
}

}  // namespace widgets
