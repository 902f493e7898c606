/*
 * Draws a single line of clickable text and runs a callback on a left click. An owner keeps its
 * line through replace, which takes the current line and returns the one to hold from then on,
 * possibly null. The old pointer must be dropped, since its widget may be about to be deleted.
 */
#include "features/calendar/time_grid/link_line.h"

#include "features/calendar/task_chip_paint.h"
#include "widgets/elided_label.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

namespace {

// A line may be running the click that replaces it: it goes later.
void retire(QWidget* line) {
  if (!line) return;
  // Deletion waits for the event loop, so the line is hidden at once and does not show beside its
  // successor.
  line->hide();
  line->deleteLater();
}

}  // namespace

LinkLine* LinkLine::replace(LinkLine* current, const QString& text, std::function<void()> onClick,
                            QWidget* parent) {
  // When the text is the same, the current line keeps its earlier callback and the new onClick is
  // dropped, so equal texts should come with callbacks that do the same thing.
  if (current && !text.isEmpty() && current->text() == text) return current;
  retire(current);
  if (text.isEmpty()) return nullptr;
  auto* line = new LinkLine(text, std::move(onClick), parent);
  line->show();
  return line;
}

LinkLine::LinkLine(QString text, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), onClick_(std::move(onClick)) {
  setObjectName(QStringLiteral("linkLine"));
  setCursor(Qt::PointingHandCursor);
  // Its box places it, as tall as heightFor under the current look.
  resize(width(), heightFor(this));
}

int LinkLine::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(11, context->font(), QFont::Medium));
  return std::max(ChipRows::rowHeightFor(context), fm.height());
}

void LinkLine::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font(), QFont::Medium));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).primary));
  const QFontMetrics fm(painter.font());
  painter.drawText(rect().adjusted(m.px(4), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   widgets::elidedText(fm, text_, Qt::ElideRight, width() - m.px(4)));
}

void LinkLine::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    // Calling an empty std::function throws, so a line needs a real callback.
    onClick_();
  }
}

}  // namespace features::calendar::detail
