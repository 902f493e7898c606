#pragma once
// A note's body as plain Markdown text: Enter continues lists, Shift+Enter
// is a plain line break, and a command's new value replaces only the
// changed middle (one undo step). A text loaded while the field is not shown
// waits until it is shown or changed: a body of megabytes read in the
// rendered view costs no layout here. Shown, a text of many lines goes into
// the document in slices of whole lines, one an event-loop turn, so that
// writing starts without a freeze; anything that would change the document
// meanwhile first takes the rest in at once.

#include "core/markdown/markdown_commands.h"

#include <QPlainTextEdit>
#include <QString>

#include <optional>

namespace features::notes {

// The body field: Enter continues lists, Shift+Enter is a plain line break.
class NoteBodyField final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NoteBodyField(QWidget* parent = nullptr);

  // The text as stored: block separators as "\n", every other character kept.
  QString text() const;
  // Loads a text (no undo step, selection not valid): at once when the field
  // is shown, else when it is first shown or changed (text() and value()
  // answer it meanwhile; the document and the cursor do not hold it yet).
  void load(const QString& text);
  // Whether the document holds only the start of a loaded text yet (text()
  // answers the whole as the document will hold it).
  bool loading() const { return restAt_ < rest_.size(); }
  // Whether the selection was put there by the user (or a command): false
  // until the field first takes focus or the caret is moved.
  bool selectionValid() const { return selectionValid_; }
  // The text and, when valid, the selection.
  core::EditValue value() const;
  // Makes the field hold value: the changed middle is replaced in one edit
  // (one undo step), then the selection is set when given.
  void apply(const core::EditValue& value);
  void invalidateSelection() { selectionValid_ = false; }

 signals:
  void edited();
  // A text given to load() reached the document, whole.
  void loaded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void loadPending();
  // Loads what waits, the whole of it.
  void loadWhole();
  void appendSlice();
  void finishLoading();

  std::optional<QString> pending_;
  // The part of a loaded text not in the document yet: rest_ from restAt_,
  // line ends as the document gives them back.
  QString rest_;
  qsizetype restAt_ = 0;
  int loadGeneration_ = 0;
  bool selectionValid_ = false;
  bool applying_ = false;
};

}  // namespace features::notes
