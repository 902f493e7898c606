/*
 * Measures and paints a chip with a tinted body, a colour bar, a title and a time label. The
 * measuring and painting methods are static and take scale, font and theme from a context widget,
 * so the chip widget and a view that paints chips itself get the same look. widthFor and paintChip
 * use the same offsets: 14 before the title, 6 between the texts and at most 180 for the title. A
 * change to one needs the same change in the other.
 */
#include "features/calendar/time_grid/all_day_chip.h"

#include "features/calendar/calendar_state.h"
#include "features/calendar/time_grid/part_helpers.h"
#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/elided_label.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

// The label is built from occurrence_, which the base has already filled, because the parameter
// has been moved from by then.
AllDayChip::AllDayChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                       std::int64_t color, QDate day, QWidget* parent)
    : OccurrenceChip(container, std::move(occurrence), color, parent),
      time_(occurrenceTimeLabel(occurrence_, day)) {
  setObjectName(QStringLiteral("allDayChip"));
}

// A title 100 wide and a time 40 wide, unscaled, give 14 + 100 + 6 + 40 + 8 = 168. A title 300
// wide counts as 180, which gives 248.
int AllDayChip::widthFor(const QWidget* context, const QString& title, const QString& time) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics titleMetrics(m.font(12, context->font(), QFont::DemiBold));
  const QFontMetrics timeMetrics(m.font(11, context->font()));
  const int titleWidth = std::min(titleMetrics.horizontalAdvance(title), m.px(180));
  return m.px(14) + titleWidth + m.px(6) + timeMetrics.horizontalAdvance(time) + m.px(8);
}

int AllDayChip::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics titleMetrics(m.font(12, context->font(), QFont::DemiBold));
  return std::max(m.px(30), titleMetrics.height() + m.px(8));
}

QSize AllDayChip::sizeHint() const { return {widthFor(this, titleText(), time_), heightFor(this)}; }

void AllDayChip::paintChip(QPainter& painter, const QWidget* context, const QRect& rect,
                           const QString& titleText, const QString& time, std::int64_t chipColor) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const core::ColorScheme& s = widgets::Theme::scheme(context);
  // The painter may be in use by another view, so its origin, font, pen and brush are put back at
  // the end.
  painter.save();
  painter.translate(rect.topLeft());
  const int width = rect.width();
  const int height = rect.height();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = widgets::itemColor(chipColor);
  painter.setPen(Qt::NoPen);
  painter.setBrush(widgets::tintOver(color, 0.18, widgets::roleColor(s.surface)));
  painter.drawRoundedRect(QRectF(0, 0, width, height), m.scaled(6), m.scaled(6));
  painter.setBrush(color);
  // The bar stands 7 from the top and the bottom: in a chip 30 tall it is 16 tall.
  painter.drawRoundedRect(QRectF(m.scaled(6), m.scaled(7), m.scaled(3), height - m.scaled(14)),
                          m.scaled(1.5), m.scaled(1.5));
  const QFont titleFont = m.font(12, context->font(), QFont::DemiBold);
  const QFontMetrics tf(titleFont);
  const QString title = widgets::elidedText(tf, titleText, Qt::ElideRight, m.px(180));
  int x = m.px(14);
  painter.setFont(titleFont);
  painter.setPen(widgets::roleColor(s.onSurface));
  painter.drawText(QRect(x, 0, tf.horizontalAdvance(title), height), Qt::AlignVCenter, title);
  // The step uses the elided title's own width, not the cap of 180, so the time follows closely
  // after a short title.
  x += tf.horizontalAdvance(title) + m.px(6);
  painter.setFont(m.font(11, context->font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  painter.drawText(QRect(x, 0, width - x, height), Qt::AlignVCenter, time);
  painter.restore();
}

void AllDayChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChip(painter, this, rect(), titleText(), time_, color_);
}

}  // namespace features::calendar::detail
