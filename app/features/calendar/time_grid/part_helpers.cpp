/*
 * Helpers with no state of their own that the grid's widgets call for the day number, chip texts,
 * the today test and starting background work. paintDayNumber fits the number and its mark to the
 * column, then returns the mark's rectangle so that the caller can place text beside it. The text
 * helpers turn an occurrence into strings in the local zone. openOccurrenceEditor and runMove hand
 * a coroutine to the caller's Jobs under a fixed name.
 */
#include "features/calendar/time_grid/part_helpers.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/editor/event_editor.h"
#include "l10n/l10n.h"
#include "models/calendar.h"
#include "platform/async.h"
#include "platform/providers.h"
#include "state/root_providers.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

QRectF paintDayNumber(QPainter& painter, const QWidget* context, QDate day, const QFont& font,
                      QPointF centre, double side, bool today) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const core::ColorScheme& s = widgets::Theme::scheme(context);
  const QString number = QString::number(day.day());
  // A column narrower than the number (seven days on a narrow window at the
  // largest scales) takes a smaller one, clear of its neighbours': numbers
  // side by side would read as one long figure.
  const double room = context->width() - 2 * m.scaled(2);
  QFont shown = font;
  // The size shrinks in proportion: a 20 px font whose number is 25 wide in a room of 20 becomes
  // 16 px. A font set in points reports a pixel size of -1 and stays as it is.
  if (const double advance = QFontMetricsF(font).horizontalAdvance(number);
      advance > room && room > 0 && font.pixelSize() > 0) {
    shown.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * room / advance)));
  }
  const QFontMetricsF fm(shown);
  // Measured with the shrunken font, so a number taller than the asked side still fits in its
  // mark.
  const double height = std::max(side, fm.height());
  // Today's mark keeps to the column too: a narrow one rounds it less.
  const double wanted = std::max(height, fm.horizontalAdvance(number) + 2 * m.scaled(6));
  const double width = room > 0 ? std::min(wanted, room) : wanted;
  const QRectF mark(centre.x() - width / 2, centre.y() - height / 2, width, height);
  if (today) {
    // Half the shorter side gives a circle when the mark is square and round ends when it is
    // wider.
    const double radius = std::min(mark.width(), mark.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.primary));
    painter.drawRoundedRect(mark, radius, radius);
  }
  painter.setFont(shown);
  painter.setPen(widgets::roleColor(today ? s.onPrimary : s.onSurface));
  painter.drawText(mark, Qt::AlignCenter, number);
  return mark;
}

QFont dayNumberFont(const QWidget* context, double size) {
  return widgets::Metrics::of(context).font(size, context->font(), QFont::Medium);
}

QFont headerChipFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(10.5, context->font());
}

QString shownTitle(const models::EventOccurrence& o) {
  const QString title = o.event ? o.event->title : QString();
  // Trimming only decides whether the title counts as empty; a title with text is returned with
  // its spaces.
  return title.trimmed().isEmpty() ? l10n::tr("Без названия") : title;
}

QString headerChipDescription(const models::EventOccurrence& o, QDate day) {
  const QString time = occurrenceTimeLabel(o, day);
  const auto zone = core::LocalZone::current();
  const QDateTime start = zone->toLocal(o.start);
  const QDateTime end = zone->toLocal(o.end);
  // An all-day event ends at the midnight after its last day.
  const QDateTime last = o.end > o.start ? zone->toLocal(o.end.addMSecs(-1)) : end;
  // An occurrence that ends at 00:00 on the 6th has its last day on the 5th, so one that began on
  // the 5th shows the time alone.
  if (start.date() == last.date()) return time;
  const QString dash = QStringLiteral(" \u2013 ");
  // All-day ranges name the last day covered, while timed ones name the real end, so a timed end
  // at midnight shows the following date with 00:00.
  const QString range = o.event && o.event->allDay
                            ? core::fmtShortDate(start) + dash + core::fmtShortDate(last)
                            : core::fmtShortDate(start) + QStringLiteral(", ") +
                                  core::fmtTime(start) + dash + core::fmtShortDate(end) +
                                  QStringLiteral(", ") + core::fmtTime(end);
  return time + QStringLiteral(" · ") + range;
}

bool isTodayIn(platform::ProviderContainer& container, QDate day) {
  // The clock comes from the container, so a clock replaced there also decides what today is.
  const auto now = container.read(state::clockProvider)->now();
  return core::LocalZone::current()->dateOf(now.toMSecsSinceEpoch()) == day;
}

void openOccurrenceEditor(widgets::Jobs& jobs, QWidget* from,
                          platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence) {
  // Without an event there is nothing to edit, and the call below dereferences it.
  if (!occurrence.event) return;
  jobs.run(QStringLiteral("calendar.event.open"),
           openEventEditor(from->window(), container, *occurrence.event, occurrence));
}

void runMove(widgets::Jobs& jobs, QCoro::Task<void> move) {
  jobs.run(QStringLiteral("calendar.drag.move"), std::move(move));
}

}  // namespace features::calendar::detail
