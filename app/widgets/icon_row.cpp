/*
 * Keeps an icon beside a control and hides the icon whenever the width left for the control falls
 * below the control's least width. Resizes and layout requests both lead to one check,
 * placeIcon(), which shows the icon again once there is room.
 */
#include "widgets/icon_row.h"

#include "widgets/metrics.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace widgets {

IconRow::IconRow(QWidget* icon, QWidget* control, double spacing, QWidget* parent)
    : QWidget(parent), icon_(icon), control_(control) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(Metrics::of(this).px(spacing));
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addWidget(control_, 1);
}

int IconRow::controlLeast() const {
  // A minimum width set on the control wins over its hint; an invalid hint is -1 wide and counts
  // as 0.
  const int least =
      control_->minimumWidth() > 0 ? control_->minimumWidth() : control_->minimumSizeHint().width();
  return std::max(least, 0);
}

QSize IconRow::minimumSizeHint() const {
  // The icon's width is left out on purpose: counted in, it would stop a layout from making the
  // row narrow enough for the icon to go.
  return {controlLeast(), QWidget::minimumSizeHint().height()};
}

void IconRow::placeIcon() {
  const int room = width() - icon_->sizeHint().width() - layout()->spacing();
  const bool fits = room >= controlLeast();
  // Acts only on a change, since showing or hiding a child asks for a new layout, which comes back
  // here through event().
  if (icon_->isHidden() == !fits) return;
  icon_->setVisible(fits);
}

bool IconRow::event(QEvent* event) {
  // A new text scale changes the control's needs at the same width.
  if (event->type() == QEvent::LayoutRequest && isVisible()) placeIcon();
  return QWidget::event(event);
}

void IconRow::resizeEvent(QResizeEvent* event) {
  placeIcon();
  QWidget::resizeEvent(event);
}

}  // namespace widgets
