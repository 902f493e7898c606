/*
 * Paints an occurrence as a filled, rounded bar with its title on it. The title, the colour and
 * the click that opens the editor come from OccurrenceChip, so only the look is decided here.
 */
#include "features/calendar/time_grid/header_chip.h"

#include "features/calendar/time_grid/part_helpers.h"
#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/elided_label.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"

#include <QPainter>

#include <utility>

namespace features::calendar::detail {

HeaderChip::HeaderChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                       std::int64_t color, QWidget* parent)
    : OccurrenceChip(container, std::move(occurrence), color, parent) {
  setObjectName(QStringLiteral("headerChip"));
}

void HeaderChip::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The bar is filled without an outline. Text is drawn with the pen, so a pen has to be set again
  // before the title.
  painter.setPen(Qt::NoPen);
  painter.setBrush(widgets::itemColor(color_));
  painter.drawRoundedRect(QRectF(rect()), m.scaled(4), m.scaled(4));
  // The font is set before the title is elided, because painter.fontMetrics() measures the
  // painter's current font.
  painter.setFont(headerChipFont(this));
  painter.setPen(Qt::white);
  // A title longer than the chip ends in "…", never cut through a letter.
  const QRect text = rect().adjusted(m.px(4), 0, -m.px(2), 0);
  painter.setClipRect(rect());
  painter.drawText(
      text, Qt::AlignLeft | Qt::AlignVCenter,
      widgets::elidedText(painter.fontMetrics(), titleText(), Qt::ElideRight, text.width()));
}

}  // namespace features::calendar::detail
