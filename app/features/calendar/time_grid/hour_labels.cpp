/*
 * Paints the hour labels down the gutter at heights derived from hourHeight, so they line up with
 * a grid that uses the same constant. Midnight gets no label at either end.
 */
#include "features/calendar/time_grid/hour_labels.h"

#include "features/calendar/time_grid/time_grid_layout.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QPainter>

#include <algorithm>

namespace features::calendar::detail {

int HourLabels::widthFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(11, context->font()));
  // The widest label, 6 pixels from the edge and as much room before it.
  return std::max(m.px(52), fm.horizontalAdvance(QStringLiteral("00:00")) + 2 * m.px(6));
}

void HourLabels::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font()));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).outline));
  const QFontMetricsF fm(painter.font());
  for (int h = 1; h < 24; ++h) {
    const QString label = QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    // The label's top is 7 above its hour line. If hourHeight were 60, hour 9 would start at 9 *
    // 60 - 7 = 533, before scaling.
    const double top = m.scaled(h * hourHeight - 7);
    // Drawing at a point sets the text's baseline, so the ascent is added to the top.
    painter.drawText(
        QPointF(width() - m.scaled(6) - fm.horizontalAdvance(label), top + fm.ascent()), label);
  }
}

}  // namespace features::calendar::detail
