/*
 * A plain-text message field that signals Enter instead of inserting a break, caps its length and
 * grows with its text from one line to six. Each text change first cuts the excess and then fits
 * the height. The height is also fitted again when the style, font or width changes or the field
 * is shown, since each can alter the wrapping or the space around the text.
 */
#include "features/projects/chat_composer.h"

#include "l10n/l10n.h"

#include <QKeyEvent>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace features::projects {

ChatComposer::ChatComposer(QWidget* parent) : QPlainTextEdit(parent) {
  setPlaceholderText(l10n::tr("Сообщение"));
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document()->setDocumentMargin(4);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // The cut comes first so that the height is measured on the text that remains.
    enforceLimit();
    fitHeight();
  });
  fitHeight();
}

QString ChatComposer::rawText() const {
  // The raw text keeps characters such as no-break spaces, which toPlainText would turn into
  // ordinary ones; only the separators are translated.
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  text.replace(QChar::LineSeparator, u'\n');
  return text;
}

void ChatComposer::setRawText(const QString& text, qsizetype cursor) {
  setPlainText(text);
  QTextCursor c = textCursor();
  // characterCount includes the final separator, so "abc" counts 4 and its last cursor position is
  // 3. A negative cursor means the end, and a larger one is clamped to it, measured after
  // setPlainText has triggered the length cut.
  c.setPosition(int(cursor < 0 ? document()->characterCount() - 1
                               : std::min<qsizetype>(cursor, document()->characterCount() - 1)));
  setTextCursor(c);
}

void ChatComposer::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
    event->accept();
    emit enterPressed();
    return;
  }
  if (enter) {
    // A real line break (a new block), read back as "\n".
    textCursor().insertBlock();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ChatComposer::enforceLimit() {
  const int count = document()->characterCount() - 1;  // without the final separator
  if (count <= kChatMaxChars) return;
  int cut = kChatMaxChars;
  // Never half of a surrogate pair.
  if (document()->characterAt(cut - 1).isHighSurrogate()) --cut;
  QTextCursor c(document());
  c.setPosition(cut);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  // Removing the text would emit textChanged and enter this handler again; the blocker prevents
  // that, and the running handler still fits the height afterwards.
  const QSignalBlocker blocker(this);
  c.removeSelectedText();
}

void ChatComposer::fitHeight() {
  // The style sheet's padding and the font arrive with polishing: sized from
  // the widget as constructed, one line would not fit until the first key.
  ensurePolished();
  const qreal margin = document()->documentMargin();
  const qreal width = viewport()->width() - 2 * margin;
  int lines = 0;
  // Counting stops after the block that takes the total past six, since more lines no longer
  // change the result.
  for (QTextBlock b = document()->begin(); b.isValid() && lines <= 6; b = b.next()) {
    // An empty block still occupies one line. Without a usable width nothing can be wrapped, so
    // each block counts as one.
    if (width <= 0 || b.text().isEmpty()) {
      ++lines;
      continue;
    }
    QTextLayout layout(b.text(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  // Up to six lines all show: a scroll bar only for more.
  setVerticalScrollBarPolicy(lines > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  lines = std::clamp(lines, 1, 6);
  const QMargins around = viewportMargins();
  // The height taken by frame, padding and viewport margins, which the text lines do not include.
  const int chrome = rect().height() - contentsRect().height() + around.top() + around.bottom();
  // Three lines at a spacing of 16 with a margin of 4 give 48 + 8 = 56, plus the chrome and 2
  // spare pixels.
  const int height =
      int(std::ceil(lines * QFontMetricsF(font()).lineSpacing() + 2 * margin)) + chrome + 2;
  // The second test fixes the height even when it already happens to match but the minimum and
  // maximum still differ.
  if (height != this->height() || minimumHeight() != maximumHeight()) setFixedHeight(height);
}

bool ChatComposer::event(QEvent* event) {
  // The base class goes first, so that the fit measures with the new font and style already
  // applied.
  const bool handled = QPlainTextEdit::event(event);
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Show:
      fitHeight();
      break;
    default:
      break;
  }
  return handled;
}

// Height-only changes are ignored, because fitHeight causes them itself and would otherwise be run
// again by its own result.
void ChatComposer::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  // Lines wrap at the new width.
  if (event->size().width() != event->oldSize().width()) fitHeight();
}

}  // namespace features::projects
