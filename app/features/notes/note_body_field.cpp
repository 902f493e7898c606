#include "features/notes/note_body_field.h"

#include "core/markdown/markdown_edit.h"
#include "l10n/l10n.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

namespace features::notes {

namespace {

// The body's text in the field's own offsets, with paragraph separators as
// line breaks (toPlainText would also turn no-break spaces into spaces).
QString bodyText(const QTextDocument* document) {
  QString text = document->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace

NoteBodyField::NoteBodyField(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("noteBody"));
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(l10n::tr("Текст заметки"));
  setStyleSheet(
      QStringLiteral("QPlainTextEdit, QPlainTextEdit:focus { background: transparent; "
                     "border: none; padding: 0; }"));
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!applying_) selectionValid_ = true;
  });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!applying_) emit edited();
  });
}

QString NoteBodyField::text() const { return pending_ ? *pending_ : bodyText(document()); }

void NoteBodyField::load(const QString& text) {
  pending_ = text;
  selectionValid_ = false;
  if (isVisible()) loadPending();
}

void NoteBodyField::loadPending() {
  if (!pending_) return;
  const QString text = std::move(*pending_);
  pending_.reset();
  applying_ = true;
  setPlainText(text);
  applying_ = false;
  selectionValid_ = false;
  emit loaded();
}

void NoteBodyField::showEvent(QShowEvent* event) {
  loadPending();
  QPlainTextEdit::showEvent(event);
}

core::EditValue NoteBodyField::value() const {
  core::EditValue value{text(), std::nullopt};
  if (selectionValid_ && !pending_) {
    const QTextCursor cursor = textCursor();
    value.selection = core::EditSelection{cursor.anchor(), cursor.position()};
  }
  return value;
}

void NoteBodyField::apply(const core::EditValue& value) {
  loadPending();
  const QString old = text();
  const QString& next = value.text;
  applying_ = true;
  if (old != next) {
    // Only the middle that differs is replaced: one undo step, and the
    // blocks before and after keep their layout.
    const qsizetype limit = std::min(old.size(), next.size());
    qsizetype prefix = 0;
    while (prefix < limit && old[prefix] == next[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < limit - prefix &&
           old[old.size() - 1 - suffix] == next[next.size() - 1 - suffix])
      ++suffix;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(old.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(next.mid(prefix, next.size() - suffix - prefix));
    cursor.endEditBlock();
  }
  if (value.selection) {
    const int size = int(next.size());
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(value.selection->base, 0, size));
    cursor.setPosition(std::clamp(value.selection->extent, 0, size), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    selectionValid_ = true;
  }
  applying_ = false;
  if (old != next) emit edited();
}

void NoteBodyField::keyPressEvent(QKeyEvent* event) {
  loadPending();
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !isReadOnly() && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (event->modifiers() & Qt::ShiftModifier) {
      // A plain line break: Qt would put U+2028 in the text.
      textCursor().insertText(QStringLiteral("\n"));
    } else {
      selectionValid_ = true;
      const core::EditValue before = value();
      const int from = std::min(before.selection->base, before.selection->extent);
      const int to = std::max(before.selection->base, before.selection->extent);
      core::EditValue typed{before.text.left(from) + QLatin1Char('\n') + before.text.mid(to),
                            core::EditSelection{from + 1, from + 1}};
      apply(core::ListContinuationFormatter().formatEditUpdate(before, typed));
    }
    ensureCursorVisible();
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void NoteBodyField::focusInEvent(QFocusEvent* event) {
  loadPending();
  selectionValid_ = true;
  QPlainTextEdit::focusInEvent(event);
}

}  // namespace features::notes
