/*
 * Shows a row of equally wide pages at a fractional position, keeping widgets only for the one or
 * two pages that touch the viewport. Drags, jumps and animation frames end in setPosition, which
 * lays the pages out, then emits positionChanged and, once the nearest page differs from the last
 * one reported, pageChanged. Wheel steps and snaps start an animation, which emits heading with
 * its destination. A drag is a run of dragBy calls closed by endDrag, which picks the page to
 * settle on.
 */
#include "features/calendar/time_grid/time_grid_pager.h"

#include <QApplication>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace features::calendar::detail {

namespace {

// A page leaving with the focus would hand it on to the next widget, and the
// hours' scroll area would scroll to show that one.
void retire(QWidget* page) {
  if (QWidget* focus = QApplication::focusWidget(); focus && page->isAncestorOf(focus)) {
    focus->clearFocus();
  }
  page->hide();
  page->deleteLater();
}

}  // namespace

TimeGridPager::TimeGridPager(PageFactory factory, QWidget* parent)
    : QWidget(parent), factory_(std::move(factory)) {
  animation_ = new QVariantAnimation(this);
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPosition(value.toDouble(), animationByUser_); });
}

QEasingCurve TimeGridPager::easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

int TimeGridPager::page() const { return static_cast<int>(std::lround(position_)); }

int TimeGridPager::targetPage() const {
  return isAnimating() ? static_cast<int>(std::lround(animation_->endValue().toDouble())) : page();
}

bool TimeGridPager::isAnimating() const {
  return animation_->state() == QAbstractAnimation::Running;
}

void TimeGridPager::jumpTo(double position) {
  animation_->stop();
  setPosition(position, false);
}

void TimeGridPager::animateTo(int page, int ms) { animate(page, ms, false); }

void TimeGridPager::animate(double to, int ms, bool byUser) {
  // Stopping comes before the comparison, so a call for the present position still cancels a
  // running animation; it then emits no heading.
  animation_->stop();
  if (to == position_) return;
  animationByUser_ = byUser;
  animation_->setStartValue(position_);
  animation_->setEndValue(to);
  animation_->setDuration(ms);
  animation_->setEasingCurve(easeOut());
  animation_->start();
  // Sent after the start, so a listener that asks targetPage() already gets the new destination.
  emit heading(static_cast<int>(std::lround(to)), byUser);
}

void TimeGridPager::dragBy(double dx) {
  if (width() <= 0) return;
  if (!dragging_) {
    animation_->stop();
    dragging_ = true;
    dragFrom_ = position_;
  }
  // Dragging left gives a negative dx: -50 on a 500 px wide pager adds 0.1 to the position.
  setPosition(position_ - dx / width(), true);
}

void TimeGridPager::endDrag() {
  if (!dragging_) return;
  dragging_ = false;
  const double moved = position_ - dragFrom_;
  const long from = std::lround(dragFrom_);
  long to = std::lround(position_);
  // A drag from 100000 to 100000.2 still rounds to 100000, but 0.2 exceeds 0.15, so it goes on to
  // 100001; one to 100000.1 falls back.
  if (to == from && std::abs(moved) > kFlingShare) to += moved > 0 ? 1 : -1;
  animate(static_cast<double>(to), kSnapMs, true);
}

void TimeGridPager::setPosition(double position, bool byUser) {
  if (position == position_) return;
  position_ = position;
  layoutPages();
  emit positionChanged(position_);
  const int now = page();
  if (now != reported_) {
    reported_ = now;
    emit pageChanged(now, byUser);
  }
}

void TimeGridPager::rebuild() {
  for (auto& [page, widget] : pages_) retire(widget);
  pages_.clear();
  // Set without a signal: building the pages again is no page change.
  reported_ = page();
  layoutPages();
}

void TimeGridPager::layoutPages() {
  const int w = width();
  // Without a width no page is built; resizeEvent calls this again once there is one.
  if (w <= 0) return;
  const int first = static_cast<int>(std::floor(position_));
  const int last = static_cast<int>(std::ceil(position_));
  // Pages that left the view go; their widgets may be in the middle of an
  // event, so later.
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it->first < first || it->first > last) {
      retire(it->second);
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  for (int p = first; p <= last; ++p) {
    // A new entry starts as null and is filled through the reference. The factory must return a
    // widget, which the pager then owns as its parent.
    QWidget*& widget = pages_[p];
    if (!widget) {
      widget = factory_(p);
      widget->setParent(this);
    }
    // At position 100000.25 and width 400, page 100000 sits at -100 and page 100001 at 300.
    const int x = static_cast<int>(std::lround((p - position_) * w));
    widget->setGeometry(x, 0, w, height());
    widget->show();
  }
}

void TimeGridPager::resizeEvent(QResizeEvent* event) {
  layoutPages();
  QWidget::resizeEvent(event);
}

void TimeGridPager::wheelEvent(QWheelEvent* event) {
  QPoint delta = event->angleDelta();
  // Shift turns a vertical wheel sideways, as in every list that scrolls
  // both ways (the board's columns page with it too).
  if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
  const int dx = delta.x();
  // Mostly vertical steps are ignored, so that they pass on to the parent widgets.
  if (!wheelPaging_ || dx == 0 || std::abs(dx) < std::abs(delta.y())) {
    event->ignore();
    return;
  }
  // One page per wheel notch (120), whatever the device's step.
  wheelRest_ += dx;
  if (std::abs(wheelRest_) >= 120) {
    const int step = wheelRest_ > 0 ? -1 : 1;
    wheelRest_ = 0;
    // Counted from the target, so notches add up during an animation: a second one on the way to
    // 100001 heads for 100002.
    animate(static_cast<double>(targetPage() + step), kShowMs, true);
  }
  event->accept();
}

QWidget* TimeGridPager::pageWidget(int page) const {
  auto it = pages_.find(page);
  return it == pages_.end() ? nullptr : it->second;
}

std::vector<QWidget*> TimeGridPager::pages() const {
  std::vector<QWidget*> out;
  for (const auto& [page, widget] : pages_) out.push_back(widget);
  return out;
}

}  // namespace features::calendar::detail
