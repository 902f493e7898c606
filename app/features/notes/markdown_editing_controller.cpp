#include "features/notes/markdown_editing_controller.h"

#include "features/notes/note_image.h"
#include "features/notes/note_text_format.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace features::notes {

namespace {

// The formats a block was last given, as a hash of its runs relative to the
// block's start: a block whose runs only moved keeps its hash.
class BlockSignature final : public QTextBlockUserData {
 public:
  explicit BlockSignature(size_t value) : value(value) {}
  size_t value;
};

constexpr int kPlaceholderWidth = 200;
constexpr int kPlaceholderHeight = 140;

}  // namespace

class MarkdownEditingController::Highlighter final : public QSyntaxHighlighter {
 public:
  explicit Highlighter(MarkdownEditingController& owner)
      : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), owner_(owner) {}
  using QSyntaxHighlighter::currentBlock;
  using QSyntaxHighlighter::setCurrentBlockUserData;
  using QSyntaxHighlighter::setFormat;

 protected:
  void highlightBlock(const QString& text) override { owner_.formatBlock(*this, text); }

 private:
  MarkdownEditingController& owner_;
};

MarkdownEditingController::MarkdownEditingController(platform::ProviderContainer& container,
                                                     QPlainTextEdit* field, QObject* parent)
    : QObject(parent), container_(container), field_(field), document_(field->document()) {
  highlighter_ = new Highlighter(*this);
  highlighter_->setParent(this);
  highlighter_->setDocument(document_);
  // The highlighter would format again every block reported changed, an input
  // method's pre-edit text included; this controller decides instead, from
  // the runs: after an edit, the blocks whose formats differ, and no others.
  QObject::disconnect(document_, nullptr, highlighter_, nullptr);
  connect(document_, &QTextDocument::contentsChange, this, &MarkdownEditingController::textChanged);
  if (auto* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, &MarkdownEditingController::restyle);
  }
  // Scrolling moves the previews and brings blocks into view; a caret's
  // blink does neither.
  connect(field, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (dy != 0) schedulePlacing();
  });
  connect(field->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &MarkdownEditingController::refreshChangedBlocks);
  field->viewport()->installEventFilter(this);
  field->installEventFilter(this);
  schedulePlacing();
}

MarkdownEditingController::~MarkdownEditingController() {
  for (Preview& preview : previews_) delete preview.widget.data();
  if (highlighter_) highlighter_->setDocument(nullptr);
}

const QList<core::MdRun>& MarkdownEditingController::runs() {
  if (stale_) {
    QString text = document_->toPlainText();
    stale_ = false;
    if (!highlighted_ || text != text_) {
      text_ = std::move(text);
      runs_ = core::highlightMarkdown(text_);
      highlighted_ = true;
      ++highlightCount_;
    }
  }
  return runs_;
}

void MarkdownEditingController::textChanged(int from, int removed, int added) {
  if (removed == 0 && added == 0) return;
  // New formats on a block are reported as a change of that whole block
  // with its length unchanged: that is no edit.
  if (formatted_ && from == formatted_->first && removed == added &&
      removed == formatted_->second) {
    formatted_.reset();
    return;
  }
  stale_ = true;
  // The text may be the same (a pre-edit text shown, formats reported): the
  // runs then stay, and so do the formats.
  refreshChangedBlocks();
}

QTextCharFormat MarkdownEditingController::styleFor(const core::MdLook& look) {
  if (auto it = styles_.constFind(look); it != styles_.constEnd()) return *it;
  const core::ColorScheme& scheme = widgets::Theme::scheme(field_);
  const widgets::Metrics metrics = widgets::Metrics::of(field_);
  const int fieldPx = field_ ? QFontInfo(field_->font()).pixelSize() : 0;
  const double base = fieldPx > 0 ? fieldPx : metrics.fontPx(16);
  QTextCharFormat format;
  std::optional<double> size;
  auto current = [&] { return size.value_or(base); };
  // 1..10, each on the result of the one before.
  if (look.heading >= 1 && look.heading <= 6) {
    static constexpr double factors[] = {1.5, 1.3, 1.15, 1.05, 1.05, 1.05};
    size = base * factors[look.heading - 1];
    format.setFontWeight(600);
  }
  if (look.bold) format.setFontWeight(700);
  if (look.italic) format.setFontItalic(true);
  if (look.quote) format.setForeground(widgets::roleColor(scheme.onSurfaceVariant));
  if (look.code || look.pre) {
    setMonospace(format);
    size = current() * 0.92;
    format.setBackground(widgets::roleColor(scheme.surfaceContainerHighest));
  }
  const bool liveLink = look.link.has_value() && !look.markup;
  if (look.strike) format.setFontStrikeOut(true);
  if (liveLink) format.setFontUnderline(true);
  if (liveLink) format.setForeground(widgets::roleColor(scheme.primary));
  if (look.done) format.setForeground(widgets::roleColor(scheme.outline));
  if (look.marker) {
    format.setForeground(widgets::roleColor(scheme.primary));
    format.setFontWeight(700);
  }
  if (look.markup) {
    format.setForeground(widgets::roleColor(scheme.outline, 0.75));
    format.setFontWeight(400);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    if (look.heading == 0 && !look.pre) size = current() * (look.imageSource ? 0.6 : 0.85);
  }
  if (size) format.setProperty(QTextFormat::FontPixelSize, std::max(1, int(std::lround(*size))));
  styles_.insert(look, format);
  return format;
}

QSize MarkdownEditingController::boxOf(const QString& source) const {
  if (auto it = boxes_.constFind(source); it != boxes_.constEnd()) return *it;
  const widgets::Metrics metrics = widgets::Metrics::of(field_);
  return QSize(metrics.px(kPlaceholderWidth), metrics.px(kPlaceholderHeight));
}

QTextCharFormat MarkdownEditingController::placeholderFormat(const core::MdLook& look) {
  QTextCharFormat format = styleFor(look);
  const QSize box = boxOf(*look.image);
  // The ")" stays in the text: a tall, wide, invisible character holds the
  // preview's place in the line, and the preview is drawn over it.
  QFont font = field_ ? field_->font() : QFont();
  font.setPixelSize(100);
  const double lineAt100 = QFontMetricsF(font).height();
  const int pixel = std::max(1, int(std::floor(box.height() * 100.0 / lineAt100)));
  font.setPixelSize(pixel);
  const double advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char(')'));
  format.setProperty(QTextFormat::FontPixelSize, pixel);
  format.setFontWeight(400);
  format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  format.setFontLetterSpacing(std::max(0.0, box.width() - advance));
  format.setForeground(Qt::transparent);
  format.clearBackground();
  return format;
}

size_t MarkdownEditingController::signatureOf(int blockStart, int blockLength,
                                              qsizetype& runIndex) {
  const int blockEnd = blockStart + blockLength;
  size_t seed = qHashMulti(0, blockLength, styleGeneration_);
  while (runIndex < runs_.size() && runs_[runIndex].end <= blockStart) ++runIndex;
  for (qsizetype i = runIndex; i < runs_.size() && runs_[i].start < blockEnd; ++i) {
    const core::MdRun& run = runs_[i];
    const int a = std::max(run.start, blockStart) - blockStart;
    const int b = std::min(run.end, blockEnd) - blockStart;
    seed = qHashMulti(seed, a, b, qHash(run.look));
    if (run.look.image) {
      const QSize box = boxOf(*run.look.image);
      seed = qHashMulti(seed, box.width(), box.height());
    }
  }
  return seed;
}

void MarkdownEditingController::formatBlock(Highlighter& highlighter, const QString& text) {
  const QTextBlock block = highlighter.currentBlock();
  // The highlighter also goes over the whole text once after it is attached
  // to a field that holds one: a block never formatted stays so (no formats
  // set, none cleared, nothing laid out) until it comes into view.
  if (!formatting_ && !block.userData()) return;
  ++formattedBlocks_;
  const QList<core::MdRun>& all = runs();
  const int start = block.position();
  const int end = start + int(text.size());
  auto it = std::lower_bound(all.begin(), all.end(), start,
                             [](const core::MdRun& run, int pos) { return run.end <= pos; });
  qsizetype index = it - all.begin();
  const size_t signature = signatureOf(start, int(text.size()), index);
  for (; it != all.end() && it->start < end; ++it) {
    const core::MdLook& look = it->look;
    if (look == core::MdLook{}) continue;
    const int a = std::max(it->start, start) - start;
    const int b = std::min(it->end, end) - start;
    if (b <= a) continue;
    highlighter.setFormat(a, b - a, look.image ? placeholderFormat(look) : styleFor(look));
  }
  highlighter.setCurrentBlockUserData(new BlockSignature(signature));
  formatted_ = std::make_pair(start, block.length());
}

void MarkdownEditingController::refreshChangedBlocks() {
  if (refreshing_ || !field_ || !field_->isVisible()) return;
  refreshing_ = true;
  const QList<core::MdRun>& all = runs();
  // A screen above the view, the view and a screen below. Nothing is laid out
  // here: this may run inside a change the layout has not seen yet, and a
  // body of megabytes must not be laid out whole.
  const int screen = std::max(1, field_->viewport()->height());
  const double lineHeight = QFontMetricsF(field_->font()).lineSpacing();
  const double perLine =
      std::max(1.0, field_->viewport()->width() / QFontMetricsF(field_->font()).averageCharWidth());
  auto heightOf = [&](const QTextBlock& block) {
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
      return int(std::ceil(layout->boundingRect().height()));
    }
    return int(std::ceil(std::ceil(std::max(1, block.length()) / perLine) * lineHeight));
  };
  // The field scrolls by lines: the scroll bar's value is the top line.
  QTextBlock top = document_->findBlockByLineNumber(field_->verticalScrollBar()->value());
  if (!top.isValid()) top = document_->lastBlock();
  QTextBlock block = top;
  for (int above = 0; above < screen && block.previous().isValid();) {
    block = block.previous();
    above += heightOf(block);
  }
  auto it = std::lower_bound(all.begin(), all.end(), block.position(),
                             [](const core::MdRun& run, int pos) { return run.end <= pos; });
  qsizetype index = it - all.begin();
  bool inView = false;
  for (int below = 0; block.isValid() && below < 2 * screen; block = block.next()) {
    const int length = block.length() - 1;  // without the paragraph separator
    const size_t signature = signatureOf(block.position(), length, index);
    const auto* stored = static_cast<const BlockSignature*>(block.userData());
    if (!stored || stored->value != signature) {
      formatting_ = true;
      highlighter_->rehighlightBlock(block);
      formatting_ = false;
    }
    inView = inView || block == top;
    if (inView) below += heightOf(block);
  }
  refreshing_ = false;
  schedulePlacing();
}

void MarkdownEditingController::restyle() {
  styles_.clear();
  // Every block's formats are stale; those in view are formatted now, the
  // others as they come into view.
  ++styleGeneration_;
  refreshChangedBlocks();
}

// ---- previews ------------------------------------------------------------------

bool MarkdownEditingController::eventFilter(QObject* watched, QEvent* event) {
  // The type is looked at first: the field and its viewport also send events
  // while they are destroyed, when the field is no longer a text field and
  // must not be used as one (field_ still points at it until it is gone).
  const QEvent::Type type = event->type();
  // The field's font is the base size of every look.
  if (type == QEvent::FontChange && field_ && watched == field_) restyle();
  if ((type == QEvent::Resize || type == QEvent::Show) && field_ && watched == field_->viewport()) {
    refreshChangedBlocks();
    schedulePlacing();
  }
  return QObject::eventFilter(watched, event);
}

NoteImage* MarkdownEditingController::previewAt(int position) const {
  for (const Preview& preview : previews_) {
    if (preview.position == position && preview.widget) return preview.widget;
  }
  return nullptr;
}

QList<NoteImage*> MarkdownEditingController::previews() const {
  QList<NoteImage*> out;
  for (const Preview& preview : previews_) {
    if (preview.widget) out << preview.widget;
  }
  return out;
}

void MarkdownEditingController::schedulePlacing() {
  if (placing_) return;
  placing_ = true;
  QTimer::singleShot(0, this, [this] {
    // The layout has seen every change by now: blocks a guess of their
    // heights left out of the view's range are formatted here.
    refreshChangedBlocks();
    placing_ = false;
    placePreviews();
  });
}

void MarkdownEditingController::placePreviews() {
  if (!field_) return;
  QWidget* viewport = field_->viewport();
  const QList<core::MdRun>& all = runs();
  // The image runs inside the visible part of the text.
  const int first = field_->cursorForPosition(QPoint(0, 0)).position();
  const int last =
      field_->cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
  auto it = std::lower_bound(all.begin(), all.end(), first,
                             [](const core::MdRun& run, int pos) { return run.end <= pos; });
  std::vector<Preview> kept;
  std::vector<Preview> spare = std::move(previews_);
  previews_.clear();
  const int maxWidth = std::max(1, viewport->width() - 8);
  for (; it != all.end() && it->start <= last; ++it) {
    if (!it->look.image) continue;
    const QString& source = *it->look.image;
    const int position = it->start;
    // Reuse a preview of the same source (the same one when nothing moved).
    NoteImage* widget = nullptr;
    for (Preview& candidate : spare) {
      if (candidate.widget && candidate.widget->source() == source &&
          (candidate.position == position || !widget)) {
        widget = candidate.widget;
        candidate.widget = nullptr;
        if (candidate.position == position) break;
      }
    }
    if (!widget) {
      widget = new NoteImage(container_, source, QString(), kPreviewMaxHeight, viewport);
      connect(widget, &NoteImage::boxChanged, this, [this, widget, maxWidth] {
        const QSize box = widget->boxFor(maxWidth);
        if (boxes_.value(widget->source()) == box) return;
        boxes_.insert(widget->source(), box);
        refreshChangedBlocks();
      });
      const QSize box = widget->boxFor(maxWidth);
      if (boxes_.value(source) != box) {
        boxes_.insert(source, box);
        QTimer::singleShot(0, this, [this] { refreshChangedBlocks(); });
      }
    }
    QTextCursor at(document_);
    at.setPosition(position);
    const QRect left = field_->cursorRect(at);
    at.setPosition(position + 1);
    const QRect right = field_->cursorRect(at);
    const QSize box = boxOf(source);
    const int lineBottom = left.bottom();
    const int y = std::max(left.top(), lineBottom - box.height());
    widget->setGeometry(left.left(), y, box.width(), box.height());
    widget->show();
    (void)right;
    previews_.push_back(Preview{widget, position});
  }
  for (Preview& preview : spare) delete preview.widget.data();
}

}  // namespace features::notes
