/*
 * Lets QLineEdit paint first, then adds the placeholder in the one case the base class leaves out:
 * an empty, centred field that has focus.
 */
#include "widgets/hint_line_edit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include "widgets/elided_label.h"

namespace widgets {

HintLineEdit::HintLineEdit(QWidget* parent) : QLineEdit(parent) {}

bool HintLineEdit::showsHint() const { return text().isEmpty() && !placeholderText().isEmpty(); }

void HintLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // Qt draws the hint itself unless the field is centred and focused.
  if (!showsHint() || !hasFocus() || !(alignment() & Qt::AlignHCenter)) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  // The text margins come off the style's contents rectangle too, and the hint is elided to what
  // is left: 200 pixels with margins of 10 on both sides leave 180.
  const QRect text = area.marginsRemoved(margins);
  painter.drawText(
      text, static_cast<int>(alignment()),
      widgets::elidedText(fontMetrics(), placeholderText(), Qt::ElideRight, text.width()));
}

}  // namespace widgets
