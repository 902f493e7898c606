#pragma once
// The note body's highlighting: the raw Markdown in a QPlainTextEdit, styled
// as it is typed (headings larger, emphasis in its face, markup dimmed, code
// in a monospace face, links underlined) with a small preview of each
// picture inside the text. The text is never changed: a picture's preview
// stands on the ")" that closes its reference, whose format reserves the
// preview's box, so offsets stay those of the note's body.
//
// Highlighting runs once per distinct text. Only the blocks in and near the
// view are formatted (formatting lays a block out, and a body of megabytes
// must not be laid out whole); a block is formatted again when it comes into
// view with formats other than it was given, so after an edit only the
// blocks whose formats changed are formatted, and a caret or selection move,
// or an input method's pre-edit text, formats nothing.

#include "core/markdown/markdown_highlight.h"
#include "platform/providers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <utility>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace features::notes {

class NoteImage;

class MarkdownEditingController final : public QObject {
  Q_OBJECT

 public:
  // Highlights field's document for the controller's life.
  MarkdownEditingController(platform::ProviderContainer& container, QPlainTextEdit* field,
                            QObject* parent = nullptr);
  ~MarkdownEditingController() override;

  // The highlight runs of the current text (computed when the text changed).
  const QList<core::MdRun>& runs();
  // The format of one look, from the field's font and the theme (cached).
  QTextCharFormat styleFor(const core::MdLook& look);
  // The largest preview height, logical pixels.
  static constexpr int kPreviewMaxHeight = 240;

  // The preview over the image run that ends at position, if it is shown.
  NoteImage* previewAt(int position) const;
  QList<NoteImage*> previews() const;

  // For tests: how often the text was highlighted and blocks formatted.
  int highlightCount() const { return highlightCount_; }
  int formattedBlocks() const { return formattedBlocks_; }
  void resetCounters() {
    highlightCount_ = 0;
    formattedBlocks_ = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Highlighter;
  friend class Highlighter;
  void formatBlock(Highlighter& highlighter, const QString& text);
  void textChanged(int from, int removed, int added);
  void refreshChangedBlocks();
  size_t signatureOf(int blockStart, int blockLength, qsizetype& runIndex);
  QTextCharFormat placeholderFormat(const core::MdLook& look);
  QSize boxOf(const QString& source) const;
  void restyle();
  void schedulePlacing();
  void placePreviews();

  platform::ProviderContainer& container_;
  QPointer<QPlainTextEdit> field_;
  QTextDocument* document_;
  Highlighter* highlighter_;
  // The text of the last highlight, its runs, and whether the text moved on.
  QString text_;
  QList<core::MdRun> runs_;
  bool stale_ = true;
  bool refreshing_ = false;
  // Whether the highlighter runs on a block this controller chose.
  bool formatting_ = false;
  // The block the highlighter formatted last (start, length): its report of
  // new formats is not an edit.
  std::optional<std::pair<int, int>> formatted_;
  bool highlighted_ = false;
  QHash<core::MdLook, QTextCharFormat> styles_;
  // Part of every block's signature: a new theme or font makes all stale.
  int styleGeneration_ = 0;
  QHash<QString, QSize> boxes_;
  struct Preview {
    QPointer<NoteImage> widget;
    int position = -1;
  };
  std::vector<Preview> previews_;
  bool placing_ = false;
  int highlightCount_ = 0;
  int formattedBlocks_ = 0;
};

}  // namespace features::notes
