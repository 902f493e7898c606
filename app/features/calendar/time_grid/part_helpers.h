#pragma once
// What the time grid's parts share: the day number's mark and its font, the
// header chips' font, an event colour as a QColor, an occurrence's shown
// title, whether a day is today, opening an occurrence's editor, retiring a
// line that may be running its own click, and starting a move.

#include "models/calendar.h"
#include "platform/providers.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>

class QFontMetricsF;
class QPainter;
class QWidget;

namespace features::calendar::detail {

// The day number's mark: a circle of the given side, or a pill as wide as
// the number where the text scale makes the number wider.
QRectF dayMark(const QFontMetricsF& fm, const QString& number, QPointF centre, double side,
               double pad);
void paintDayMark(QPainter& painter, const QRectF& mark);
QFont dayNumberFont(const QWidget* context, double size);
QFont headerChipFont(const QWidget* context);
QColor argbColor(std::int64_t color);
QString shownTitle(const models::EventOccurrence& o);
bool isTodayIn(platform::ProviderContainer& container, QDate day);
void openOccurrenceEditor(QWidget* from, platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence);
// A line may be running the click that replaces it: it goes later.
void retireLine(QWidget* widget);
void spawnMove(QCoro::Task<void> move);

}  // namespace features::calendar::detail
