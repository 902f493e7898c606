#include "widgets/max_width.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace widgets {

MaxWidth::MaxWidth(QWidget* child, double maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
  if (child_) child_->setParent(this);
  placeChild();
}

void MaxWidth::setMaxWidth(double maxWidth) {
  maxWidth_ = maxWidth;
  updateGeometry();
  placeChild();
}

int MaxWidth::childWidth(int available) const {
  const int limit = static_cast<int>(std::floor(std::max(0.0, maxWidth_)));
  return std::min(available, limit);
}

QSize MaxWidth::sizeHint() const {
  if (!child_) return {0, 0};
  const QSize hint = child_->sizeHint();
  return {childWidth(hint.width()), hint.height()};
}

QSize MaxWidth::minimumSizeHint() const {
  if (!child_) return {0, 0};
  const QSize hint = child_->minimumSizeHint();
  return {childWidth(hint.width()), hint.height()};
}

bool MaxWidth::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }

int MaxWidth::heightForWidth(int width) const {
  return child_ ? child_->heightForWidth(childWidth(width)) : 0;
}

bool MaxWidth::event(QEvent* event) {
  // Without a layout of its own nothing passes the child's new size on: a
  // scroll area holding this would keep the old height (rows shown later
  // drawn over each other, or a blank band for rows hidden).
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void MaxWidth::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChild();
}

void MaxWidth::placeChild() {
  if (!child_) return;
  const int w = childWidth(width());
  child_->setGeometry((width() - w) / 2, 0, w, height());
}

}  // namespace widgets
