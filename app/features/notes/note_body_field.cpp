#include "features/notes/note_body_field.h"

#include "core/markdown/markdown_edit.h"
#include "l10n/l10n.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace features::notes {

namespace {

// The body's text in the field's own offsets, with paragraph separators as
// line breaks (toPlainText would also turn no-break spaces into spaces).
QString bodyText(const QTextDocument* document) {
  QString text = document->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

// A slice of a loaded text: at least this many characters, up to a line end.
constexpr qsizetype kSlice = 256 * 1024;

// Where the slice of text that starts at from ends: after the first line end
// at least kSlice characters on ("\r\n" stays whole), else at the end.
qsizetype sliceEnd(const QString& text, qsizetype from) {
  if (text.size() - from <= kSlice) return text.size();
  const qsizetype at = text.indexOf(QLatin1Char('\n'), from + kSlice);
  return at < 0 ? text.size() : at + 1;
}

// The text as the document gives it back once inserted: a cursor's insertText
// makes a block separator of "\r\n", a lone "\r", U+2029 and the frame marks.
QString asInserted(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : text) {
    if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
        c == QChar(0xfdd1)) {
      c = QLatin1Char('\n');
    }
  }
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

QString NoteBodyField::text() const {
  if (pending_) return *pending_;
  if (loading()) return bodyText(document()).append(QStringView(rest_).mid(restAt_));
  return bodyText(document());
}

void NoteBodyField::load(const QString& text) {
  if (loading()) document()->setUndoRedoEnabled(true);
  pending_ = text;
  rest_.clear();
  restAt_ = 0;
  ++loadGeneration_;
  selectionValid_ = false;
  if (isVisible()) loadPending();
}

void NoteBodyField::loadPending() {
  if (!pending_) return;
  const QString text = std::move(*pending_);
  pending_.reset();
  const qsizetype first = sliceEnd(text, 0);
  // A text of many screens needs the scroll bar: kept from the start, its
  // coming does not narrow the field and lay the text out a second time.
  setVerticalScrollBarPolicy(text.size() > kSlice ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  applying_ = true;
  setPlainText(first == text.size() ? text : text.left(first));
  applying_ = false;
  selectionValid_ = false;
  if (first == text.size()) {
    emit loaded();
    return;
  }
  // The slices are no edit: nothing of them is undone.
  document()->setUndoRedoEnabled(false);
  rest_ = asInserted(text.mid(first));
  restAt_ = 0;
  const int generation = loadGeneration_;
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == loadGeneration_) appendSlice();
  });
}

void NoteBodyField::appendSlice() {
  if (!loading()) return;
  const qsizetype end = sliceEnd(rest_, restAt_);
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  applying_ = true;
  cursor.insertText(rest_.mid(restAt_, end - restAt_));
  applying_ = false;
  restAt_ = end;
  if (!loading()) {
    finishLoading();
    return;
  }
  const int generation = loadGeneration_;
  QTimer::singleShot(0, this, [this, generation] {
    if (generation == loadGeneration_) appendSlice();
  });
}

void NoteBodyField::finishLoading() {
  rest_.clear();
  restAt_ = 0;
  document()->setUndoRedoEnabled(true);
  // The caret put at the end while the text came in is there again.
  if (textCursor().atEnd()) ensureCursorVisible();
  emit loaded();
}

void NoteBodyField::loadWhole() {
  loadPending();
  while (loading()) appendSlice();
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
  loadWhole();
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
  loadWhole();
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

void NoteBodyField::inputMethodEvent(QInputMethodEvent* event) {
  loadWhole();
  QPlainTextEdit::inputMethodEvent(event);
}

void NoteBodyField::insertFromMimeData(const QMimeData* source) {
  loadWhole();
  QPlainTextEdit::insertFromMimeData(source);
}

void NoteBodyField::contextMenuEvent(QContextMenuEvent* event) {
  loadWhole();
  QPlainTextEdit::contextMenuEvent(event);
}

void NoteBodyField::focusInEvent(QFocusEvent* event) {
  loadPending();
  selectionValid_ = true;
  QPlainTextEdit::focusInEvent(event);
}

}  // namespace features::notes
