#include "features/calendar/time_grid/part_helpers.h"

#include "core/local_zone.h"
#include "features/calendar/editor/event_editor.h"
#include "l10n/l10n.h"
#include "models/calendar.h"
#include "platform/async.h"
#include "platform/providers.h"
#include "state/root_providers.h"
#include "widgets/metrics.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

// The day number's mark: a circle of the given side, or a pill as wide as
// the number where the text scale makes the number wider.
QRectF dayMark(const QFontMetricsF& fm, const QString& number, QPointF centre, double side,
               double pad) {
  const double height = std::max(side, fm.height());
  const double width = std::max(height, fm.horizontalAdvance(number) + 2 * pad);
  return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

void paintDayMark(QPainter& painter, const QRectF& mark) {
  const double radius = mark.height() / 2;
  painter.drawRoundedRect(mark, radius, radius);
}

QFont dayNumberFont(const QWidget* context, double size) {
  return widgets::Metrics::of(context).font(size, context->font(), QFont::Medium);
}

QFont headerChipFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(10.5, context->font());
}

QColor argbColor(std::int64_t color) { return QColor::fromRgba(static_cast<QRgb>(color)); }

QString shownTitle(const models::EventOccurrence& o) {
  const QString title = o.event ? o.event->title : QString();
  return title.trimmed().isEmpty() ? l10n::tr("Без названия") : title;
}

bool isTodayIn(platform::ProviderContainer& container, QDate day) {
  const auto now = container.read(state::clockProvider)->now();
  return core::LocalZone::current()->dateOf(now.toMSecsSinceEpoch()) == day;
}

void openOccurrenceEditor(QWidget* from, platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence) {
  if (!occurrence.event) return;
  platform::spawn(openEventEditor(from->window(), container, *occurrence.event, occurrence),
                  QStringLiteral("Календарь: "));
}

// A line may be running the click that replaces it: it goes later.
void retireLine(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

void spawnMove(QCoro::Task<void> move) {
  platform::spawn(std::move(move), QStringLiteral("Календарь: "));
}

}  // namespace features::calendar::detail
