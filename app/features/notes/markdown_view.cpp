/*
 * Shows parsed Markdown as one scrolling column in which blocks far from the view exist as
 * numbers, not widgets. setText parses the text into items, cutting long flowing text into pieces;
 * relayout then estimates heights, builds and measures the items near the view, deletes widgets
 * far away and places the rest. The block widgets share one contract: heightFor lays out for a
 * width and returns the height, and it has to run before painting or link lookup can use their
 * rectangles. A picture whose box changes reports through onBoxChanged, which queues another
 * relayout. The items, their tops and the scroll bar's value are the state these steps share.
 * Clicks on links in text and table cells end in openLink.
 */
#include "features/notes/markdown_view.h"

#include "core/markdown/markdown.h"
#include "features/notes/note_image.h"
#include "features/notes/note_text_format.h"
#include "l10n/l10n.h"
#include "platform/url_opener.h"
#include "state/root_providers.h"
#include "widgets/check_state.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace features::notes {

namespace {

using core::MdSpan;

// These sizes are logical pixels and go through Metrics::px before use. The cell limits include
// the padding on both sides: a cell of at most 320 with padding 8 leaves 304 for its content.
constexpr int kListIndent = 20;
constexpr int kMarkerWidth = 24;
constexpr int kMarkerGap = 8;
constexpr int kQuoteBar = 3;
constexpr int kQuoteGap = 12;
constexpr int kCodePadding = 12;
constexpr int kCellPadding = 8;
constexpr int kCellMin = 48;
constexpr int kCellMax = 320;
constexpr int kImageMaxHeight = 360;
constexpr int kRuleHeight = 16;
// A paragraph, quote, heading or list item longer than this many characters
// is shown in pieces of about this size, each laid out only near the view.
constexpr qsizetype kPieceChars = 4000;

// Cuts a line's inline spans at its pictures: each run of text between them
// goes to onRun (never empty), each picture to onPicture, in order.
template <typename OnRun, typename OnPicture>
void splitAtPictures(const QList<MdSpan>& spans, OnRun onRun, OnPicture onPicture) {
  // Text collects here until a picture or the end of the spans. With two pictures in a row the
  // second flush finds nothing collected and returns, which is what keeps empty runs from onRun.
  QList<MdSpan> run;
  auto flush = [&] {
    if (run.isEmpty()) return;
    onRun(run);
    run.clear();
  };
  for (const MdSpan& span : spans) {
    if (!span.image) {
      run.push_back(span);
      continue;
    }
    flush();
    onPicture(span);
  }
  // The text after the last picture has no picture behind it to flush it.
  flush();
}

// Rounds a layout size up to whole pixels so that the last row or column is not clipped. The small
// subtraction absorbs floating-point noise: 20.0000001 gives 20, not 21, while 20.3 still gives
// 21.
int ceilInt(double v) { return int(std::ceil(v - 1e-6)); }

// The spans of a long text in pieces of at most about limit characters (a
// picture counts as one), each cut after white space so that no word is
// split; a line break at a cut is the cut itself. A run without white space
// is cut where the piece is full.
QList<QList<MdSpan>> piecesOf(const QList<MdSpan>& spans, qsizetype limit) {
  // Starts with one empty piece, so empty input still returns one piece. With a limit of 10,
  // "hello world foo" is cut after the space at 6: "hello " fills the first piece and "world foo"
  // becomes the second. Between steps size counts the characters and pictures in the last piece
  // and does not exceed limit.
  QList<QList<MdSpan>> pieces(1);
  qsizetype size = 0;
  auto next = [&] {
    // An empty last piece is used again instead of being followed by another, so a cut that left
    // nothing behind adds no blank piece.
    if (!pieces.last().isEmpty()) pieces.append(QList<MdSpan>());
    size = 0;
  };
  for (MdSpan span : spans) {
    if (span.image) {
      if (size + 1 > limit) next();
      pieces.last().append(span);
      size += 1;
      continue;
    }
    // One span may be longer than several pieces, so it is cut until the remainder fits. The span
    // was copied by the loop, which lets the remainder replace its text while bold, link and the
    // other marks stay on both parts.
    while (size + span.text.size() > limit) {
      const qsizetype room = limit - size;
      qsizetype cut = -1;
      // Searches backwards from the fullest cut for white space, over at most 400 characters, so a
      // huge run without spaces costs a bounded search per piece. The white space itself stays at
      // the end of the earlier piece.
      for (qsizetype k = room; k > 0 && k > room - 400; --k) {
        if (span.text[k - 1].isSpace()) {
          cut = k;
          break;
        }
      }
      // With a limit of 4000 and 3000 already used, a span with no space near the cut moves to a
      // fresh piece with the full 4000 free. With 1000 used, the piece would be left too empty, so
      // the span is cut at the remaining 3000. After next() size is 0, so this branch cannot
      // repeat without progress.
      if (cut < 0 && size > limit / 2) {
        next();  // the piece is full enough: the span starts the next one
        continue;
      }
      if (cut < 0) cut = room;
      // A character outside the basic plane takes two QChars; cutting between them would leave
      // half a character in each piece. The cut moves back by one, but not below 1, because a cut
      // at 0 would consume nothing and the loop would not end.
      if (cut > 1 && span.text[cut - 1].isHighSurrogate()) --cut;
      MdSpan head = span;
      // The pieces are stacked as separate blocks, which already starts a new line. A line break
      // kept at the end of the head would show as an additional empty line.
      head.text = span.text.left(span.text[cut - 1] == QLatin1Char('\n') ? cut - 1 : cut);
      span.text = span.text.mid(cut);
      if (!head.text.isEmpty()) pieces.last().append(std::move(head));
      next();
    }
    if (!span.text.isEmpty()) {
      size += span.text.size();
      pieces.last().append(std::move(span));
    }
  }
  if (pieces.size() > 1 && pieces.last().isEmpty()) pieces.removeLast();
  return pieces;
}

// The inline text of a block that flows (paragraph, heading, quote, list
// item), or none.
const QString* flowTextOf(const core::MdBlock& block) {
  // The pointer refers into the given block and is valid only while that block lives unchanged.
  // Rules, code and tables give null, which makes setText keep them whole whatever their length.
  return std::visit(
      [](const auto& b) -> const QString* {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, core::MdParagraph> || std::is_same_v<B, core::MdHeading> ||
                      std::is_same_v<B, core::MdQuote> || std::is_same_v<B, core::MdListItem>) {
          return &b.text;
        } else {
          return nullptr;
        }
      },
      block);
}

// Everything a block needs to draw itself.
struct Context {
  platform::ProviderContainer* container = nullptr;
  core::ColorScheme scheme;
  widgets::Metrics metrics;
  QFont base;  // the large body style
};

// The zero margin makes the document's size equal to the size of its text, so callers add their
// own padding and hit tests need no correction. With wrap on, a word wider than the line is broken
// instead of running out of the block; code passes false and scrolls sideways.
std::unique_ptr<QTextDocument> makeDocument(const QFont& font, bool wrap) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDocumentMargin(0);
  doc->setDefaultFont(font);
  doc->setUndoRedoEnabled(false);
  QTextOption option = doc->defaultTextOption();
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  doc->setDefaultTextOption(option);
  return doc;
}

// Adds a span's marks to the block's own format, so a quote stays italic and a ticked item stays
// struck through inside a bold span. Text without a foreground here takes the colour given to
// drawDocument; a link sets its own and keeps it there.
QTextCharFormat spanFormat(const MdSpan& span, const QTextCharFormat& base,
                           const core::ColorScheme& scheme) {
  QTextCharFormat format = base;
  if (span.bold) format.setFontWeight(700);
  if (span.italic) format.setFontItalic(true);
  // Strike wins over underline: a struck link is recognised by its colour, and the two lines are
  // not drawn through the same words.
  if (span.strike) {
    format.setFontStrikeOut(true);
  } else if (span.link) {
    format.setFontUnderline(true);
  }
  if (span.link) {
    format.setForeground(widgets::roleColor(scheme.primary));
    format.setAnchor(true);
    format.setAnchorHref(*span.link);
  }
  if (span.code) {
    setMonospace(format);
    format.setBackground(widgets::roleColor(scheme.surfaceContainerHighest));
  }
  return format;
}

// Line breaks inside a paragraph stay inside its one text block.
QString inlineText(const QString& text) {
  // QTextCursor::insertText starts a new text block at "\n", while a line separator only breaks
  // the line. "a\r\nb" thus becomes two lines of one block.
  QString out = text;
  out.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  out.remove(QLatin1Char('\r'));
  return out;
}

void appendSpans(QTextCursor& cursor, const QList<MdSpan>& spans, const QTextCharFormat& base,
                 const core::ColorScheme& scheme) {
  for (const MdSpan& span : spans) {
    cursor.insertText(inlineText(span.text), spanFormat(span, base, scheme));
  }
}

// The document draws from its own origin, so the painter is moved to the wanted place and restored
// for the next segment. The palette colour reaches only text whose format sets no foreground.
void drawDocument(QPainter& painter, QTextDocument& doc, QPointF at, const QColor& text) {
  painter.save();
  painter.translate(at);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, text);
  doc.documentLayout()->draw(&painter, context);
  painter.restore();
}

// ---- blocks ------------------------------------------------------------------

class BlockWidget : public QWidget {
 public:
  explicit BlockWidget(QWidget* parent) : QWidget(parent) {}
  // Lays the block out for width and gives its height.
  virtual int heightFor(int width) = 0;
  virtual QString shownText() const { return {}; }
  // Read by blockInfo along with indent, checkBox and editButton, which stay empty, zero or null
  // on blocks that have no such part.
  QString marker;
  int indent = 0;
  QCheckBox* checkBox = nullptr;
  QAbstractButton* editButton = nullptr;
  // Set by MarkdownView::build after the widget is constructed, so it is empty while the
  // constructor runs and callers test it first.
  std::function<void()> onBoxChanged;
};

// Text that may hold links: hover shows the pointing hand and the target as
// a plain tooltip, a click opens it.
class LinkHost {
 public:
  virtual ~LinkHost() = default;
  virtual QString anchorAt(QPoint pos) const = 0;
};

// Runs on each mouse move. Over plain text the target is empty, which puts the arrow back and
// replaces the tooltip of a link the pointer has just left.
void trackLink(QWidget* widget, const LinkHost& host, QPoint pos) {
  const QString href = host.anchorAt(pos);
  widget->setCursor(href.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  widgets::setToolTipText(widget, href);
}

// Paragraphs, headings, quotes and list items: text segments and pictures
// in a column, after an optional marker or quote bar.
class FlowBlock final : public BlockWidget, public LinkHost {
 public:
  // Builds the segments in reading order but gives them no positions; heightFor does that once the
  // width is known. The marker, check box and quote bar are set after construction and have to be
  // in place before heightFor, since they move the text.
  FlowBlock(QWidget* parent, Context context, const QList<MdSpan>& spans,
            const QTextCharFormat& format, QColor textColor)
      : BlockWidget(parent), context_(std::move(context)), textColor_(textColor) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // show the hand or the target.
    setMouseTracking(true);
    splitAtPictures(
        spans,
        [&](const QList<MdSpan>& run) {
          Segment segment;
          segment.doc = makeDocument(context_.base, true);
          QTextCursor cursor(segment.doc.get());
          appendSpans(cursor, run, format, context_.scheme);
          segments_.push_back(std::move(segment));
        },
        [&](const MdSpan& span) {
          Segment segment;
          segment.image =
              new NoteImage(*context_.container, *span.image, span.text, kImageMaxHeight, this);
          QObject::connect(segment.image, &NoteImage::boxChanged, this, [this] {
            if (onBoxChanged) onBoxChanged();
          });
          segments_.push_back(std::move(segment));
        });
    // An item without text, such as an empty list item, still gets an empty document, whose height
    // is one line of the block's font.
    if (segments_.empty()) {
      Segment segment;
      segment.doc = makeDocument(context_.base, true);
      segments_.push_back(std::move(segment));
    }
  }

  void setQuoteBar(bool on) { quoteBar_ = on; }
  // shown false: the marker's room only (a later piece of a long item).
  void setMarker(QString text, bool alignEnd, int indentPx, bool shown = true) {
    marker = std::move(text);
    markerEnd_ = alignEnd;
    indent = indentPx;
    hasMarker_ = true;
    markerShown_ = shown;
  }
  void setCheck(QCheckBox* box, int indentPx) {
    checkBox = box;
    indent = indentPx;
    hasMarker_ = true;
  }

  // Finds the left edge of the text, then stacks the segments below each other. If px leaves sizes
  // unchanged, a bullet at indent 20 puts the text at 20 + 24 + 8 = 52, and a width of 400 leaves
  // 348 for it.
  int heightFor(int width) override {
    const widgets::Metrics& m = context_.metrics;
    int x0 = indent;
    if (hasMarker_) {
      markerWidth_ = m.px(kMarkerWidth);
      // Only right-aligned markers, the numbers, widen the column: a number too wide for 24 pixels
      // pushes its own text to the right instead of being clipped.
      if (!marker.isEmpty() && markerEnd_) {
        markerWidth_ =
            std::max(markerWidth_, QFontMetrics(context_.base).horizontalAdvance(marker));
      }
      x0 += markerWidth_ + m.px(kMarkerGap);
    }
    if (quoteBar_) x0 += m.px(kQuoteBar) + m.px(kQuoteGap);
    // Deep indents in a narrow view could use up the whole width; the text width stays at least 1
    // so that it does not turn negative, which QTextDocument takes as no width at all.
    const int room = std::max(1, width - x0);
    int y = 0;
    for (Segment& segment : segments_) {
      int h = 0;
      if (segment.doc) {
        // The width has to be set before the size is read, because wrapping decides the height.
        segment.doc->setTextWidth(room);
        h = ceilInt(segment.doc->size().height());
        segment.rect = QRect(x0, y, room, h);
      } else {
        const QSize box = segment.image->boxFor(room);
        segment.rect = QRect(QPoint(x0, y), box);
        segment.image->setGeometry(segment.rect);
        h = box.height();
      }
      y += h;
    }
    const int line = QFontMetrics(context_.base).height();
    // The box is centred in the marker column and on the first line rather than on the whole item,
    // so it stays beside the start of a long text. A box taller than the text makes the item
    // taller.
    if (checkBox) {
      const QSize hint = checkBox->sizeHint();
      checkBox->setGeometry(indent + (markerWidth_ - hint.width()) / 2,
                            std::max(0, (line - hint.height()) / 2), hint.width(), hint.height());
      y = std::max(y, hint.height());
    }
    // An item with a marker is at least one line high so the marker is not cut off; other flowing
    // blocks are at least one pixel high.
    return std::max(y, hasMarker_ ? line : 1);
  }

  QString shownText() const override {
    QString text;
    for (const Segment& segment : segments_) {
      if (segment.doc) text += segment.doc->toPlainText();
    }
    return text;
  }

  // Uses the rectangles of the last heightFor and moves the point into the segment's own
  // coordinates, as the document's layout expects. Pictures and the empty room beside the text
  // give an empty target.
  QString anchorAt(QPoint pos) const override {
    for (const Segment& segment : segments_) {
      if (segment.doc && segment.rect.contains(pos)) {
        return segment.doc->documentLayout()->anchorAt(pos - segment.rect.topLeft());
      }
    }
    return {};
  }

 protected:
  // Draws text, marker and quote bar only; pictures and the check box are child widgets and paint
  // themselves.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const widgets::Metrics& m = context_.metrics;
    if (quoteBar_) {
      painter.fillRect(QRect(indent, 0, m.px(kQuoteBar), height()),
                       widgets::roleColor(context_.scheme.primary));
    }
    if (hasMarker_ && markerShown_ && !marker.isEmpty()) {
      painter.setFont(context_.base);
      painter.setPen(textColor_);
      const int line = QFontMetrics(context_.base).height();
      painter.drawText(QRect(indent, 0, markerWidth_, line),
                       (markerEnd_ ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter, marker);
    }
    for (Segment& segment : segments_) {
      if (segment.doc) drawDocument(painter, *segment.doc, segment.rect.topLeft(), textColor_);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    trackLink(this, *this, event->position().toPoint());
  }
  // QWidget ignores a press by default, and Qt would then offer it to the parent. Accepting it
  // over a link makes this widget receive the release that opens the link.
  void mousePressEvent(QMouseEvent* event) override {
    if (!anchorAt(event->position().toPoint()).isEmpty()) {
      event->accept();
      return;
    }
    QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QString href = anchorAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !href.isEmpty()) {
      MarkdownView::openLink(*context_.container, href, this);
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  // Either doc or image is set, not both. The document belongs to the segment; the picture is a
  // child of the block and is deleted with it. rect is in the block's coordinates and is empty
  // until heightFor has run.
  struct Segment {
    std::unique_ptr<QTextDocument> doc;
    NoteImage* image = nullptr;
    QRect rect;
  };
  Context context_;
  QColor textColor_;
  std::vector<Segment> segments_;
  bool quoteBar_ = false;
  bool hasMarker_ = false;
  bool markerShown_ = true;
  bool markerEnd_ = false;
  int markerWidth_ = 0;
};

class RuleBlock final : public BlockWidget {
 public:
  RuleBlock(QWidget* parent, Context context) : BlockWidget(parent), context_(std::move(context)) {}
  int heightFor(int) override { return context_.metrics.px(kRuleHeight); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The line lies in the middle of the block's fixed height, which provides the space above and
    // below it, and stays at least one pixel thick at small scales.
    painter.fillRect(QRect(0, height() / 2, width(), std::max(1, context_.metrics.px(1))),
                     widgets::roleColor(context_.scheme.outlineVariant));
  }

 private:
  Context context_;
};

// A surface that paints what its owner gives (inside a sideways scroll area).
class Canvas final : public QWidget {
 public:
  // An empty anchor function means the content has no links, as for code. The container is used
  // only when a link is opened.
  Canvas(std::function<void(QPainter&)> paint, std::function<QString(QPoint)> anchor,
         platform::ProviderContainer* container)
      : paint_(std::move(paint)), anchor_(std::move(anchor)), container_(container) {
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paint_(painter);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QString href = anchor_ ? anchor_(event->position().toPoint()) : QString();
    setCursor(href.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    widgets::setToolTipText(this, href);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QString href = anchor_ ? anchor_(event->position().toPoint()) : QString();
    if (event->button() == Qt::LeftButton && !href.isEmpty()) {
      MarkdownView::openLink(*container_, href, this);
      return;
    }
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void(QPainter&)> paint_;
  std::function<QString(QPoint)> anchor_;
  platform::ProviderContainer* container_;
};

// The area shows content at its own size and scrolls it sideways; up and down scrolling is left to
// the whole view, so callers must make the area tall enough for the content and the bar. The area
// takes ownership of content.
QScrollArea* sidewaysArea(QWidget* parent, QWidget* content) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(false);
  area->setWidget(content);
  area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  area->viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which turns the background filling of its widget on. Filled, the
  // content would hide what the block paints behind it, such as the rounded surface of code.
  content->setAutoFillBackground(false);
  return area;
}

// Code keeps its lines unwrapped in a document drawn on a canvas that scrolls sideways. The
// surface behind it is painted by the block itself, so it stays still while the text moves.
class CodeBlock final : public BlockWidget {
 public:
  CodeBlock(QWidget* parent, Context context, const QString& text)
      : BlockWidget(parent), context_(std::move(context)) {
    QFont mono = context_.base;
    // A body font of 16 pixels gives 14.4, rounded to 14. The size is kept at 1 or more because Qt
    // does not accept a pixel size of zero or below.
    mono.setPixelSize(std::max(1, int(std::lround(context_.base.pixelSize() * 0.9))));
    setMonospace(mono);
    doc_ = makeDocument(mono, false);
    QTextCursor cursor(doc_.get());
    QString body = text;
    body.remove(QLatin1Char('\r'));
    cursor.insertText(body);
    const int pad = context_.metrics.px(kCodePadding);
    canvas_ = new Canvas(
        [this, pad](QPainter& painter) {
          drawDocument(painter, *doc_, QPointF(pad, pad),
                       widgets::roleColor(context_.scheme.onSurface));
        },
        {}, context_.container);
    area_ = sidewaysArea(this, canvas_);
  }

  // Without wrapping, the text's size does not depend on width; only the scroll bar does. Code
  // 500.2 wide needs 501 + 2 * 12 = 525 with unscaled padding, so at width 400 the bar's height is
  // added below, where it covers no line. Code 300 wide gets a canvas of 400 and no bar.
  int heightFor(int width) override {
    const int pad = context_.metrics.px(kCodePadding);
    const QSizeF natural = doc_->size();
    const int w = ceilInt(natural.width()) + 2 * pad;
    const int h = ceilInt(natural.height()) + 2 * pad;
    canvas_->resize(std::max(w, width), h);
    const int bar = w > width ? area_->horizontalScrollBar()->sizeHint().height() : 0;
    area_->setGeometry(0, 0, width, h + bar);
    return h + bar;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(context_.scheme.surfaceContainerHighest));
    const double r = context_.metrics.px(8);
    painter.drawRoundedRect(rect(), r, r);
  }

 private:
  Context context_;
  std::unique_ptr<QTextDocument> doc_;
  Canvas* canvas_;
  QScrollArea* area_;
};

// Holds a table as a grid of cells stored row by row, so the cell at row r and column c is
// cells_[r * columns_ + c]. layoutGrid sizes the grid from its content alone; the view's width
// decides only whether it needs a sideways bar.
class TableBlock final : public BlockWidget {
 public:
  TableBlock(QWidget* parent, Context context, const core::MdTableBlock& block,
             const MarkdownView::EditTable& onEdit)
      : BlockWidget(parent), context_(std::move(context)) {
    const core::MdTable& table = block.table;
    columns_ = table.columnCount();
    const core::ColorScheme& scheme = context_.scheme;
    // The canvas has to exist before the cells are made, because the pictures in them become its
    // children and scroll with it.
    canvas_ = new Canvas([this](QPainter& painter) { paintGrid(painter); },
                         [this](QPoint pos) { return anchorAt(pos); }, context_.container);
    area_ = sidewaysArea(this, canvas_);
    for (int r = 0; r < table.rowCount(); ++r) {
      for (int c = 0; c < columns_; ++c) {
        // A column beyond the alignments given falls back to none instead of reading past the end
        // of the list.
        const core::MdAlign align =
            c < table.aligns().size() ? table.aligns()[c] : core::MdAlign::none;
        QTextCharFormat format;
        if (r == 0) format.setFontWeight(600);
        cells_.push_back(makeCell(table.rows()[r][c], align, format));
      }
    }
    // Without an edit callback there is no button. The click handler holds its own copy of the
    // block, so it does not depend on the item it was built from.
    if (onEdit) {
      auto* button = new QToolButton(this);
      widgets::setButtonText(button, l10n::tr("Изменить таблицу"));
      button->setIcon(widgets::icon(QStringLiteral("edit"), widgets::roleColor(scheme.primary)));
      button->setIconSize(QSize(context_.metrics.px(18), context_.metrics.px(18)));
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setAutoRaise(true);
      button->setCursor(Qt::PointingHandCursor);
      widgets::setVariant(button, widgets::ButtonVariant::text);
      QObject::connect(button, &QToolButton::clicked, this, [onEdit, block] { onEdit(block); });
      editButton = button;
    }
    layoutGrid();
  }

  // The grid's size is already known from layoutGrid, so this only places it and the button under
  // it. In a right-to-left layout the button moves to the right edge: width 400 and a button of
  // 120 give x = 280.
  int heightFor(int width) override {
    const int bar = gridWidth_ > width ? area_->horizontalScrollBar()->sizeHint().height() : 0;
    area_->setGeometry(0, 0, width, gridHeight_ + bar);
    int h = gridHeight_ + bar;
    if (editButton) {
      const QSize hint = editButton->sizeHint();
      h += context_.metrics.px(4);
      const int x = layoutDirection() == Qt::RightToLeft ? width - hint.width() : 0;
      editButton->setGeometry(x, h, hint.width(), hint.height());
      h += hint.height();
    }
    return h;
  }

 private:
  // A cell is a column of text runs and pictures, as a paragraph is; a
  // picture takes the cell's width at most.
  struct Part {
    std::unique_ptr<QTextDocument> doc;
    NoteImage* image = nullptr;
    QRect rect;  // inside the cell's padding
  };
  struct Cell {
    std::vector<Part> parts;
    core::MdAlign align = core::MdAlign::none;
  };

  Cell makeCell(const QString& text, core::MdAlign align, const QTextCharFormat& format) {
    Cell cell;
    cell.align = align;
    splitAtPictures(
        core::parseInline(text),
        [&](const QList<MdSpan>& run) {
          cell.parts.push_back(Part{textDocument(run, align, format), nullptr, QRect()});
        },
        [&](const MdSpan& span) {
          Part part;
          part.image =
              new NoteImage(*context_.container, *span.image, span.text, kImageMaxHeight, canvas_);
          // A picture's new box may widen its column or raise its row, so the whole grid is laid
          // out again. That comes before the owner is told, because heightFor reads the grid's
          // stored height and would otherwise return the old one.
          QObject::connect(part.image, &NoteImage::boxChanged, this, [this] {
            layoutGrid();
            if (onBoxChanged) onBoxChanged();
          });
          cell.parts.push_back(std::move(part));
        });
    // An empty cell gets an empty document and so keeps the height of a text line.
    if (cell.parts.empty()) {
      cell.parts.push_back(Part{textDocument({}, align, format), nullptr, QRect()});
    }
    return cell;
  }

  std::unique_ptr<QTextDocument> textDocument(const QList<MdSpan>& spans, core::MdAlign align,
                                              const QTextCharFormat& format) const {
    auto doc = makeDocument(context_.base, true);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(align == core::MdAlign::center  ? Qt::AlignHCenter
                        : align == core::MdAlign::right ? Qt::AlignTrailing
                                                        : Qt::AlignLeading);
    doc->setDefaultTextOption(option);
    QTextCursor cursor(doc.get());
    appendSpans(cursor, spans, format, context_.scheme);
    return doc;
  }

  // Fixes the column widths first and the row heights second, since a row's height depends on how
  // its cells wrap at the final widths. With padding 8, text 100 wide gives a column of 116; text
  // 500 wide would need 516, is held at 320 and wraps at 304.
  void layoutGrid() {
    const widgets::Metrics& m = context_.metrics;
    const int pad = m.px(kCellPadding);
    const int widest = m.px(kCellMax);
    widths_.assign(columns_, m.px(kCellMin));
    // Guards the division for a table without columns.
    const int rows = columns_ > 0 ? int(cells_.size()) / columns_ : 0;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns_; ++c) {
        int natural = 0;
        for (Part& part : cells_[r * columns_ + c].parts) {
          if (part.doc) {
            // Removes the width of an earlier layout; otherwise the ideal width would be that of
            // text already wrapped, and a column could not find its natural size again.
            part.doc->setTextWidth(-1);
            natural = std::max(natural, ceilInt(part.doc->idealWidth()));
          } else {
            natural = std::max(natural, part.image->boxFor(widest - 2 * pad).width());
          }
        }
        widths_[c] = std::clamp(std::max(widths_[c], natural + 2 * pad), m.px(kCellMin), widest);
      }
    }
    heights_.assign(rows, 0);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns_; ++c) {
        Cell& cell = cells_[r * columns_ + c];
        const int room = std::max(1, widths_[c] - 2 * pad);
        int y = 0;
        for (Part& part : cell.parts) {
          if (part.doc) {
            part.doc->setTextWidth(room);
            part.rect = QRect(0, y, room, ceilInt(part.doc->size().height()));
          } else {
            // Text is aligned inside its document, which is as wide as the cell. A picture is only
            // as wide as its box, so it is shifted here: in a room of 304, a box of 100 starts at
            // 102 when centred and at 204 when aligned right.
            const QSize box = part.image->boxFor(room);
            const int free = room - box.width();
            const int x = cell.align == core::MdAlign::center  ? free / 2
                          : cell.align == core::MdAlign::right ? free
                                                               : 0;
            part.rect = QRect(QPoint(x, y), box);
          }
          y += part.rect.height();
        }
        heights_[r] = std::max(heights_[r], y + 2 * pad);
      }
    }
    // The extra pixel holds the closing line of the grid. Widths 48 and 100 give lines at 0, 48
    // and 148, so the canvas has to be 149 wide.
    gridWidth_ = 1;
    for (int w : widths_) gridWidth_ += w;
    gridHeight_ = 1;
    for (int h : heights_) gridHeight_ += h;
    canvas_->resize(gridWidth_, gridHeight_);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns_; ++c) {
        // Pictures are placed last because a cell's origin depends on the final widths and heights
        // of the cells before it. Text needs no such step: it is drawn from its rectangle at paint
        // time.
        const QPoint origin = cellRect(r, c).topLeft() + QPoint(pad, pad);
        for (Part& part : cells_[r * columns_ + c].parts) {
          if (part.image) part.image->setGeometry(part.rect.translated(origin));
        }
      }
    }
  }

  QRect cellRect(int r, int c) const {
    int x = 0;
    for (int i = 0; i < c; ++i) x += widths_[i];
    int y = 0;
    for (int i = 0; i < r; ++i) y += heights_[i];
    return QRect(x, y, widths_[c], heights_[r]);
  }

  // Goes from canvas to cell to padded content to document, subtracting one origin at each step. A
  // point on the padding or beside the text gives an empty target.
  QString anchorAt(QPoint pos) const {
    const int pad = context_.metrics.px(kCellPadding);
    for (int r = 0; r < int(heights_.size()); ++r) {
      for (int c = 0; c < columns_; ++c) {
        const QRect cell = cellRect(r, c);
        if (!cell.contains(pos)) continue;
        const QPoint inside = pos - cell.topLeft() - QPoint(pad, pad);
        for (const Part& part : cells_[r * columns_ + c].parts) {
          if (part.doc && part.rect.contains(inside)) {
            return part.doc->documentLayout()->anchorAt(inside - part.rect.topLeft());
          }
        }
        return {};
      }
    }
    return {};
  }

  void paintGrid(QPainter& painter) {
    const core::ColorScheme& scheme = context_.scheme;
    const int pad = context_.metrics.px(kCellPadding);
    if (!heights_.empty()) {
      // A scheme whose container colour is zero uses the plain surface colour for the header row.
      const QRgb header =
          scheme.surfaceContainerHighest ? scheme.surfaceContainerHighest : scheme.surface;
      painter.fillRect(QRect(0, 0, gridWidth_, heights_[0]), widgets::roleColor(header));
    }
    const QColor text = widgets::roleColor(scheme.onSurface);
    for (int r = 0; r < int(heights_.size()); ++r) {
      for (int c = 0; c < columns_; ++c) {
        const QPoint origin = cellRect(r, c).topLeft() + QPoint(pad, pad);
        for (const Part& part : cells_[r * columns_ + c].parts) {
          if (part.doc) drawDocument(painter, *part.doc, origin + part.rect.topLeft(), text);
        }
      }
    }
    // The lines are drawn after the header's fill and the texts, so neither covers them.
    painter.setPen(QPen(widgets::roleColor(scheme.outlineVariant), 1));
    int x = 0;
    painter.drawLine(0, 0, 0, gridHeight_ - 1);
    for (int w : widths_) {
      x += w;
      painter.drawLine(x, 0, x, gridHeight_ - 1);
    }
    int y = 0;
    painter.drawLine(0, 0, gridWidth_ - 1, 0);
    for (int h : heights_) {
      y += h;
      painter.drawLine(0, y, gridWidth_ - 1, y);
    }
  }

  Context context_;
  int columns_ = 0;
  Canvas* canvas_ = nullptr;
  QScrollArea* area_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<int> widths_;
  std::vector<int> heights_;
  int gridWidth_ = 1;
  int gridHeight_ = 1;
};

// Levels below the third share one size; the weight of 600 still sets them apart from body text.
QFont headingFont(const widgets::Metrics& metrics, const QFont& base, int level) {
  const widgets::TextRole role = level == 1   ? widgets::TextRole::headlineSmall
                                 : level == 2 ? widgets::TextRole::titleLarge
                                 : level == 3 ? widgets::TextRole::titleMedium
                                              : widgets::TextRole::titleSmall;
  QFont font = metrics.font(widgets::textRoleSize(role), base, 600);
  return font;
}

}  // namespace

// One entry of the column, which outlives its widget: when the widget is dropped far from the
// view, the block and the height remain. Items are held by pointer, so their address stays the
// same while the list grows, which build relies on.
struct MarkdownView::Item {
  core::MdBlock block;
  // A piece of a long flowing block: its spans and their text; a piece after
  // the first continues the one before it (no gap, no marker of its own).
  std::optional<QList<MdSpan>> spans;
  QString pieceText;
  bool continuation = false;
  // An estimate until measured is true, then the height returned by the widget. estimateWidth is
  // the width it was worked out for, so an unchanged width needs no new estimate.
  int height = 0;
  bool measured = false;
  int estimateWidth = -1;
  // The item owns the widget although the viewport is its parent. Deleting a QWidget takes it out
  // of its parent's children, so it is not deleted twice.
  std::unique_ptr<BlockWidget> widget;
};

MarkdownView::MarkdownView(platform::ProviderContainer& container, QString text,
                           ToggleCheck onToggleCheck, EditTable onEditTable, QWidget* parent)
    : QAbstractScrollArea(parent),
      container_(container),
      onToggleCheck_(std::move(onToggleCheck)),
      onEditTable_(std::move(onEditTable)) {
  // Sideways scrolling is off for the view as a whole; code and tables that are too wide scroll
  // inside their own areas.
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  setText(text);
}

MarkdownView::~MarkdownView() { items_.clear(); }

// Built widgets have taken the old callbacks into account: a table has its button or not, a check
// box is enabled or not. They are dropped, and relayout builds those near the view again.
void MarkdownView::setCallbacks(ToggleCheck onToggleCheck, EditTable onEditTable) {
  onToggleCheck_ = std::move(onToggleCheck);
  onEditTable_ = std::move(onEditTable);
  for (auto& item : items_) {
    item->widget.reset();
    item->measured = false;
  }
  relayout();
}

void MarkdownView::setText(const QString& text) {
  // The place is kept as a block and an offset into it, not as a pixel position, because the new
  // text starts with estimated heights. It has to be read before the items and tops are cleared.
  const int scroll = verticalScrollBar()->value();
  if (keptPlace_) {
    // Not laid out since the last text (hidden): that place still holds.
  } else if (scroll > 0 && !items_.empty() && tops_.size() == items_.size() + 1) {
    // Finds the last block whose top is at or above the scroll position. With tops 0, 50 and 120
    // and a scroll of 60, the search stops at 120, so the place is block 1 with offset 10.
    const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, scroll);
    const int block = std::max(0, int(it - tops_.begin()) - 1);
    keptPlace_ = Place{block, scroll - tops_[block]};
  }
  items_.clear();
  const QList<core::MdBlock> blocks = core::parseMarkdown(text);
  items_.reserve(blocks.size());
  for (const core::MdBlock& block : blocks) {
    const QString* flow = flowTextOf(block);
    if (!flow || flow->size() <= kPieceChars) {
      auto item = std::make_unique<Item>();
      item->block = block;
      items_.push_back(std::move(item));
      continue;
    }
    // A block larger than a screen: its pieces are measured and laid out
    // like blocks, so only those near the view cost anything.
    const QList<QList<MdSpan>> pieces = piecesOf(core::parseInline(*flow), kPieceChars);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      auto item = std::make_unique<Item>();
      // Each piece carries the whole block, so build knows its kind, level and number, and
      // gapBefore can compare the real line range with the block that follows.
      item->block = block;
      item->spans = pieces[i];
      for (const MdSpan& span : pieces[i]) item->pieceText += span.text;
      item->continuation = i > 0;
      items_.push_back(std::move(item));
    }
  }
  tops_.clear();
  if (items_.empty()) keptPlace_.reset();
  if (!keptPlace_) verticalScrollBar()->setValue(0);
  // No real width equals -1, so the next relayout treats the width as changed.
  width_ = -1;
  relayout();
}

// The line ranges end one past the last line. A block ending at 5 and another starting at 5 touch
// and get 4, or 2 between two list items; a start at 6 means a line lies between them and gives
// 10.
int MarkdownView::gapBefore(int index, const widgets::Metrics& m) const {
  if (index <= 0 || items_[index]->continuation) return 0;
  const core::MdBlock& a = items_[index - 1]->block;
  const core::MdBlock& b = items_[index]->block;
  const int endA = core::linesOf(a).end;
  const int startB = core::linesOf(b).start;
  if (std::holds_alternative<core::MdListItem>(a) && std::holds_alternative<core::MdListItem>(b) &&
      startB == endA) {
    return m.px(2);
  }
  return endA < startB ? m.px(10) : m.px(4);
}

// Guesses a height from the text's length without laying it out, so the scroll range is known
// cheaply for a long note. With a 16-pixel font a line is 20 high and a width of 400 holds about
// 50 characters, so 120 characters count as 3 lines, or 60. relayout replaces the guess once the
// block is near the view.
int MarkdownView::estimate(const Item& item, int width, const widgets::Metrics& m) const {
  const double font = m.fontPx(widgets::textRoleSize(widgets::TextRole::bodyLarge));
  const double line = std::ceil(font * 1.2);
  const double perLine = std::max(1.0, width / (font * 0.5));
  auto lines = [&](const QString& text) {
    double n = 0;
    for (const QStringView part : QStringView(text).split(QLatin1Char('\n'))) {
      // An empty line has no characters but still takes a line's height.
      n += std::max(1.0, std::ceil(part.size() / perLine));
    }
    return n;
  };
  return std::visit(
      [&](const auto& b) -> int {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, core::MdRule>) {
          return m.px(kRuleHeight);
        } else if constexpr (std::is_same_v<B, core::MdCodeBlock>) {
          return int((b.end - b.start) * line * 0.95) + 2 * m.px(kCodePadding);
        } else if constexpr (std::is_same_v<B, core::MdTableBlock>) {
          return int(b.table.rowCount() * (line + 2 * m.px(kCellPadding))) +
                 (onEditTable_ ? m.px(40) : 0);
        } else if constexpr (std::is_same_v<B, core::MdHeading>) {
          return int(line * 1.5 * (item.spans ? lines(item.pieceText) : 1));
        } else {
          return int(lines(item.spans ? item.pieceText : b.text) * line);
        }
      },
      item.block);
}

// Takes theme, metrics and font as they are now and copies them into the widget, so a later change
// needs a rebuild. A widget the item already had is replaced, and its height counts as not
// measured.
void MarkdownView::build(Item& item) {
  Context context;
  context.container = &container_;
  context.scheme = widgets::Theme::scheme(this);
  context.metrics = widgets::Metrics::of(this);
  context.base = context.metrics.font(widgets::TextRole::bodyLarge, font());
  const QColor text = widgets::roleColor(context.scheme.onSurface);
  const auto spansOf = [&item](const QString& source) {
    return item.spans ? *item.spans : core::parseInline(source);
  };
  BlockWidget* widget = std::visit(
      [&](const auto& b) -> BlockWidget* {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, core::MdParagraph>) {
          return new FlowBlock(viewport(), context, spansOf(b.text), QTextCharFormat(), text);
        } else if constexpr (std::is_same_v<B, core::MdHeading>) {
          Context heading = context;
          heading.base = headingFont(context.metrics, context.base, b.level);
          return new FlowBlock(viewport(), heading, spansOf(b.text), QTextCharFormat(), text);
        } else if constexpr (std::is_same_v<B, core::MdRule>) {
          return new RuleBlock(viewport(), context);
        } else if constexpr (std::is_same_v<B, core::MdCodeBlock>) {
          return new CodeBlock(viewport(), context, b.text);
        } else if constexpr (std::is_same_v<B, core::MdQuote>) {
          QTextCharFormat format;
          format.setFontItalic(true);
          auto* block = new FlowBlock(viewport(), context, spansOf(b.text), format,
                                      widgets::roleColor(context.scheme.onSurfaceVariant));
          block->setQuoteBar(true);
          return block;
        } else if constexpr (std::is_same_v<B, core::MdListItem>) {
          const int indentPx = context.metrics.px(kListIndent * b.level);
          QTextCharFormat format;
          QColor color = text;
          if (b.kind == core::MdListKind::check && b.checked) {
            format.setFontStrikeOut(true);
            color = widgets::roleColor(context.scheme.outline);
          }
          auto* block = new FlowBlock(viewport(), context, spansOf(b.text), format, color);
          // The number is passed on although it is not shown, because a wide number widens the
          // marker column. Without it, the later pieces of item 1000 would start further left than
          // the first.
          if (item.continuation) {
            // The rest of a long item: in line with its text, without a marker.
            block->setMarker(b.kind == core::MdListKind::ordered
                                 ? QString::number(b.number) + QLatin1Char('.')
                                 : QString(),
                             b.kind == core::MdListKind::ordered, indentPx, false);
          } else if (b.kind == core::MdListKind::bullet) {
            block->setMarker(b.level % 2 == 0 ? QStringLiteral("•") : QStringLiteral("◦"), false,
                             indentPx);
          } else if (b.kind == core::MdListKind::ordered) {
            block->setMarker(QString::number(b.number) + QLatin1Char('.'), true, indentPx);
          } else {
            auto* box = new QCheckBox(block);
            box->setChecked(b.checked);
            box->setAccessibleName(core::inlinePlain(b.text));
            box->setEnabled(bool(onToggleCheck_));
            // The line and the state are copied because b refers into the item, which a new text
            // destroys.
            const int line = b.start;
            const bool checked = b.checked;
            // The box shows the owner's text: it changes when a new text
            // comes, whichever way it was ticked.
            widgets::actOnCheck(
                box,
                [this, line](bool) {
                  if (onToggleCheck_) onToggleCheck_(line);
                },
                [checked] { return checked; });
            block->setCheck(box, indentPx);
          }
          return block;
        } else {
          return new TableBlock(viewport(), context, b, onEditTable_);
        }
      },
      item.block);
  widget->setAttribute(Qt::WA_NoSystemBackground);
  Item* raw = &item;
  // The item outlives its widget, so the raw pointer holds while the callback can run. The
  // relayout is queued because the picture is still in the middle of its signal, and a relayout
  // may move or delete widgets.
  widget->onBoxChanged = [this, raw] {
    raw->measured = false;
    QMetaObject::invokeMethod(
        this, [this] { relayout(); }, Qt::QueuedConnection);
  };
  item.widget.reset(widget);
  item.measured = false;
}

// Estimates all heights, settles those near the view, drops distant widgets, then sets the scroll
// bar and places what is left. Setting the bar's range or value calls back here through
// scrollContentsBy, and the flag ends that inner call at once.
void MarkdownView::relayout() {
  if (relayingOut_) return;
  const int width = viewport()->width();
  // Without a width nothing can be measured. A kept place is left alone here, so it still applies
  // when the view gets its size.
  if (width <= 0 || items_.empty()) {
    verticalScrollBar()->setRange(0, 0);
    return;
  }
  relayingOut_ = true;
  const widgets::Metrics metrics = widgets::Metrics::of(this);
  const int viewHeight = std::max(1, viewport()->height());
  if (width != width_) {
    width_ = width;
    for (auto& item : items_) item->measured = false;
  }
  const int n = int(items_.size());
  // An item that is not measured but was estimated or measured at this width keeps its last
  // height, which after a picture's change is a closer guess than a new estimate.
  auto heightOf = [&](Item& item) {
    if (!item.measured && item.estimateWidth != width) {
      item.height = estimate(item, width, metrics);
      item.estimateWidth = width;
    }
    return item.height;
  };
  auto computeTops = [&] {
    tops_.resize(n + 1);
    int y = 0;
    for (int i = 0; i < n; ++i) {
      y += gapBefore(i, metrics);
      tops_[i] = y;
      y += heightOf(*items_[i]);
    }
    // One entry more than there are items: the last is the height of the whole content.
    tops_[n] = y;
  };
  computeTops();
  int scroll = verticalScrollBar()->value();
  auto firstAt = [&](int y) {
    auto it = std::upper_bound(tops_.begin(), tops_.begin() + n, y);
    return std::max(0, int(it - tops_.begin()) - 1);
  };
  // The block at the top of the view is the fixed point while heights change. If it starts at 1000
  // with offset 30 and a block above turns out 40 taller, its top becomes 1040 and the scroll
  // 1070, so the text under the reader's eyes does not jump.
  int anchor = firstAt(scroll);
  int anchorOffset = scroll - tops_[anchor];
  if (keptPlace_) {
    // The new text may have fewer blocks than the old one; the place then falls on the last block.
    anchor = std::min(keptPlace_->block, n - 1);
    anchorOffset = keptPlace_->offset;
    scroll = std::max(0, tops_[anchor] + anchorOffset);
    keptPlace_.reset();
  }
  // Real heights shift the blocks, which can bring others into range, so the range is gone through
  // again until no height changes, four times at most. A view of 600 at scroll 1000 covers 700 to
  // 1900, half a screen more on both sides.
  for (int pass = 0; pass < 4; ++pass) {
    bool changed = false;
    const int from = scroll - viewHeight / 2;
    const int to = scroll + viewHeight + viewHeight / 2;
    for (int i = firstAt(std::max(0, from)); i < n && tops_[i] <= to; ++i) {
      Item& item = *items_[i];
      if (!item.widget) build(item);
      if (!item.measured) {
        const int h = item.widget->heightFor(width);
        item.measured = true;
        item.estimateWidth = width;
        if (h != item.height) {
          item.height = h;
          changed = true;
        }
      }
    }
    if (!changed) break;
    computeTops();
    scroll = std::max(0, tops_[anchor] + anchorOffset);
  }
  const int total = tops_[n];
  // Widgets far from the view go; they are made again when it comes back.
  for (int i = 0; i < n; ++i) {
    Item& item = *items_[i];
    if (!item.widget) continue;
    // Widgets are built up to half a screen away but dropped only when two screens lie between
    // them and the view. The difference keeps small scrolls back and forth from building the same
    // blocks again. The measured height stays in the item, so the tops do not move.
    const int top = tops_[i];
    if (top + item.height < scroll - 2 * viewHeight || top > scroll + 3 * viewHeight) {
      item.widget.reset();
      continue;
    }
    if (!item.measured) {
      // Built earlier, not measured since (a box changed): measure in place.
      item.height = item.widget->heightFor(width);
      item.measured = true;
    }
  }
  // Measuring in place above may have changed heights after the last pass.
  computeTops();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewHeight);
  bar->setSingleStep(metrics.px(40));
  bar->setRange(0, std::max(0, tops_[n] - viewHeight));
  (void)total;
  // The range is set first, because shorter content may no longer reach the old position: 900 of
  // content in a view of 600 allows at most 300.
  scroll = std::clamp(scroll, 0, bar->maximum());
  bar->setValue(scroll);
  for (int i = 0; i < n; ++i) {
    Item& item = *items_[i];
    if (!item.widget) continue;
    // The widgets sit directly in the viewport, so scrolling means giving them new positions:
    // their top in the content less the scroll.
    item.widget->setGeometry(0, tops_[i] - scroll, width, item.height);
    item.widget->show();
  }
  relayingOut_ = false;
}

void MarkdownView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// Replaces the default scrolling of the viewport's contents: relayout both moves the widgets and
// builds those that come near the view.
void MarkdownView::scrollContentsBy(int, int) { relayout(); }

bool MarkdownView::viewportEvent(QEvent* event) {
  // A text set while the view was hidden may not have been laid out yet.
  if (event->type() == QEvent::Show) relayout();
  return QAbstractScrollArea::viewportEvent(event);
}

void MarkdownView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
      event->type() == QEvent::FontChange) {
    // Colours and sizes are taken when a block is built.
    for (auto& item : items_) {
      item->widget.reset();
      item->measured = false;
    }
    width_ = -1;
    relayout();
  }
}

// A block far from the view is built and measured on request but stays hidden. The top is that of
// the last relayout, which did not know this new height. The pointers in the result hold only
// until the widget is dropped, which a later relayout may do. An index out of range gives an empty
// result.
MarkdownView::BlockInfo MarkdownView::blockInfo(int index) {
  BlockInfo info;
  if (index < 0 || index >= blockCount()) return info;
  Item& item = *items_[index];
  if (!item.widget) {
    build(item);
    item.height = item.widget->heightFor(std::max(1, viewport()->width()));
    item.measured = true;
    item.widget->hide();
  }
  info.top = index < int(tops_.size()) ? tops_[index] : 0;
  info.height = item.height;
  info.gapBefore = gapBefore(index, widgets::Metrics::of(this));
  info.marker = item.widget->marker;
  info.text = item.widget->shownText();
  info.indent = item.widget->indent;
  info.checkBox = item.widget->checkBox;
  info.editButton = item.widget->editButton;
  info.widget = item.widget.get();
  return info;
}

int MarkdownView::builtCount() const {
  return int(std::count_if(items_.begin(), items_.end(),
                           [](const auto& item) { return item->widget != nullptr; }));
}

void MarkdownView::scrollToBlock(int index) {
  // The tops have one entry more than the blocks, so an index equal to the count is accepted and
  // goes to the end, where the bar limits the value.
  if (index < 0 || index >= int(tops_.size())) return;
  verticalScrollBar()->setValue(tops_[index]);
  relayout();
}

// Includes estimates for blocks not measured yet, so it can change as the view scrolls.
int MarkdownView::contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }

namespace {

// A target without a scheme is a mail address only when the whole of it
// reads as one: a single "@" with something before it and no "/" before
// it, and a domain with a dot (not "medium.com/@ann", a web page).
bool looksLikeMailAddress(const QString& target) {
  if (target.count(QLatin1Char('@')) != 1) return false;
  const qsizetype at = target.indexOf(QLatin1Char('@'));
  const QString local = target.left(at);
  const QString domain = target.mid(at + 1);
  return !local.isEmpty() && !local.contains(QLatin1Char('/')) &&
         domain.contains(QLatin1Char('.')) && !domain.contains(QLatin1Char('/'));
}

// Decides only whether a refused link is reported to the user, not whether it may be opened.
bool isKnownScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

}  // namespace

// Completes the target, checks it, then hands it to the opener. The check comes after the
// completion so that it sees the same address that is opened. A null context suppresses the
// message.
void MarkdownView::openLink(platform::ProviderContainer& container, const QString& target,
                            QWidget* context) {
  const QString text = target.trimmed();
  // Tolerant: characters people write in links but an address may not hold
  // as they are ("|" in a query, "{id}" in a path, a space) are
  // percent-encoded, as a browser does, instead of making the click do nothing.
  QUrl url(text, QUrl::TolerantMode);
  if (url.isValid() && url.scheme().isEmpty()) {
    // The prefix goes in front of the typed text, not of the parsed address, so that characters
    // are percent-encoded once. If the result is not valid either, url stays without a scheme.
    const QUrl candidate(
        (looksLikeMailAddress(text) ? QStringLiteral("mailto:") : QStringLiteral("https://")) +
            text,
        QUrl::TolerantMode);
    if (candidate.isValid()) url = candidate;
  }
  // A shared note's links are written by any member: a file, a share or a
  // program's own scheme is not handed to the system.
  if (!platform::UrlOpener::isAllowed(url)) {
    // A web, mail or phone link that is still no address says so; another
    // kind is refused as quietly as a scheme nothing handles.
    if ((!url.isValid() || url.scheme().isEmpty() || isKnownScheme(url)) && context) {
      widgets::showMessage(context, l10n::tr("Не удалось открыть ссылку"));
    }
    return;
  }
  try {
    auto opener = container.read(state::urlOpenerProvider);
    if (opener) opener->open(url);
  } catch (...) {
    // Opening is best effort: no opener, no message.
  }
}

}  // namespace features::notes
