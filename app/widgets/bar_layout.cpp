/*
 * Lays a bar out in one of two forms, chosen by comparing the width of everything side by side
 * with the width given. heightForWidth and setGeometry both make that choice through fitsOnOneLine
 * and must stay in step, or the height reserved would not match what is placed. Entries keep their
 * order of adding, and hidden ones take neither width nor gap.
 */
#include "widgets/bar_layout.h"

#include "widgets/metrics.h"

#include <QLabel>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace widgets {

namespace {

// A wrapping label's size hint is a guess at a pleasant shape, not the
// width of its text on one line: that width is measured.
int naturalWidth(const QLayoutItem* item) {
  const auto* label = qobject_cast<const QLabel*>(item->widget());
  if (!label || !label->wordWrap()) return item->sizeHint().width();
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  const QMargins frame = label->contentsMargins();
  return widest + frame.left() + frame.right() + 2 * label->margin() + 1;
}

QRect centredIn(const QRect& band, int x, int width, int height) {
  // An item taller than the band is cut to it; one of 24 in a band of 40 starts 8 down.
  const int h = std::min(height, band.height());
  return {x, band.top() + (band.height() - h) / 2, width, h};
}

}  // namespace

BarLayout::BarLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns the items; deleting a QWidgetItem leaves the widget to its parent.
BarLayout::~BarLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void BarLayout::addLeading(QWidget* widget) {
  // Hands the widget to the layout's parent widget, while the item made for it belongs to the
  // layout.
  addChildWidget(widget);
  entries_.append({new QWidgetItem(widget), Role::leading});
  invalidate();
}

void BarLayout::setTitle(QWidget* widget) {
  addChildWidget(widget);
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setWordWrap(true);
  entries_.append({new QWidgetItem(widget), Role::title});
  invalidate();
}

void BarLayout::addTrailing(QWidget* widget) {
  addChildWidget(widget);
  entries_.append({new QWidgetItem(widget), Role::trailing});
  invalidate();
}

void BarLayout::addItem(QLayoutItem* item) {
  entries_.append({item, Role::trailing});
  invalidate();
}

int BarLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* BarLayout::itemAt(int index) const {
  // Qt walks a layout until it gets null, so an index past the end is a normal call.
  return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* BarLayout::takeAt(int index) {
  if (index < 0 || index >= entries_.size()) return nullptr;
  QLayoutItem* item = entries_.takeAt(index).item;
  invalidate();
  return item;
}

// Spacing can be negative when nothing sets it; that counts as no gap.
int BarLayout::gap() const { return std::max(0, spacing()); }

QLayoutItem* BarLayout::title() const {
  for (const Entry& entry : entries_) {
    if (entry.role == Role::title && !entry.item->isEmpty()) return entry.item;
  }
  return nullptr;
}

int BarLayout::oneLineWidth() const {
  const QMargins margins = contentsMargins();
  int width = margins.left() + margins.right();
  int shown = 0;
  for (const Entry& entry : entries_) {
    if (entry.item->isEmpty()) continue;
    width += entry.role == Role::title ? naturalWidth(entry.item) : entry.item->sizeHint().width();
    ++shown;
  }
  // Three shown items have two gaps: widths 40, 100 and 40 with a gap of 8 need 196 plus margins.
  // An empty bar has no gap.
  return width + gap() * std::max(0, shown - 1);
}

int BarLayout::controlsHeight() const {
  int height = 0;
  for (const Entry& entry : entries_) {
    if (entry.role != Role::title && !entry.item->isEmpty())
      height = std::max(height, entry.item->sizeHint().height());
  }
  return height;
}

int BarLayout::titleHeight(int width) const {
  QLayoutItem* item = title();
  if (!item) return 0;
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

bool BarLayout::fitsOnOneLine(int width) const { return oneLineWidth() <= width; }

void BarLayout::setTitleIndent(double logical) {
  titleIndent_ = logical;
  invalidate();
}

int BarLayout::indent() const {
  return titleIndent_ > 0 ? Metrics::of(parentWidget()).px(titleIndent_) : 0;
}

int BarLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int inner = width - margins.left() - margins.right();
  const int controls = controlsHeight();
  int height = 0;
  if (fitsOnOneLine(width)) {
    height = controls;
    // The title has at least its natural width here, so its height is taken at that width.
    if (QLayoutItem* item = title()) height = std::max(height, titleHeight(naturalWidth(item)));
  } else {
    // Wraps at the width setGeometry gives the title. Controls of 40, a gap of 8 and a title of 30
    // make 78.
    const int below = titleHeight(inner - indent());
    height = controls + (controls > 0 && below > 0 ? gap() : 0) + below;
  }
  return height + margins.top() + margins.bottom();
}

QSize BarLayout::sizeHint() const {
  const int width = oneLineWidth();
  return {width, heightForWidth(width)};
}

QSize BarLayout::minimumSize() const {
  const QMargins margins = contentsMargins();
  int controls = 0, shown = 0, titleMin = 0;
  for (const Entry& entry : entries_) {
    if (entry.item->isEmpty()) continue;
    if (entry.role == Role::title) {
      titleMin = entry.item->minimumSize().width();
      continue;
    }
    controls += entry.item->sizeHint().width();
    ++shown;
  }
  controls += gap() * std::max(0, shown - 1);
  // The title can go under the controls, so the wider of the two counts, not the sum: 104 and 60
  // need 104 plus margins.
  const int width = std::max(controls, titleMin) + margins.left() + margins.right();
  return {width, heightForWidth(width)};
}

void BarLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  // The full width is passed because oneLineWidth includes the margins.
  const bool oneLine = fitsOnOneLine(rect.width());
  const int controls = controlsHeight();
  const QRect band(inner.left(), inner.top(), inner.width(),
                   oneLine ? inner.height() : std::min(controls, inner.height()));

  int left = band.left();
  // QRect::right() is the last pixel inside, so 1 is added to get the edge past it.
  int right = band.right() + 1;
  for (const Entry& entry : entries_) {
    if (entry.item->isEmpty() || entry.role != Role::leading) continue;
    const QSize hint = entry.item->sizeHint();
    entry.item->setGeometry(centredIn(band, left, hint.width(), hint.height()));
    left += hint.width() + gap();
  }
  // Placed from the right edge inwards, so going backwards keeps the order of adding: the last one
  // added ends up outermost.
  for (auto it = entries_.crbegin(); it != entries_.crend(); ++it) {
    if (it->item->isEmpty() || it->role != Role::trailing) continue;
    const QSize hint = it->item->sizeHint();
    right -= hint.width();
    it->item->setGeometry(centredIn(band, right, hint.width(), hint.height()));
    right -= gap();
  }
  QLayoutItem* item = title();
  if (!item) return;
  if (oneLine) {
    // left and right already leave a gap beside the controls.
    const int width = std::max(0, right - left);
    item->setGeometry(centredIn(band, left, width, titleHeight(width)));
    return;
  }
  const int top = band.bottom() + 1 + (controls > 0 ? gap() : 0);
  const int width = inner.width() - indent();
  item->setGeometry(QRect(inner.left() + indent(), top, width, titleHeight(width)));
}

}  // namespace widgets
