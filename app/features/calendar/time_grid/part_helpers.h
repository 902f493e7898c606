#pragma once
// What the time grid's parts share: the day number in its mark and its
// font, the header chips' font, an occurrence's shown title, whether a day
// is today, opening an occurrence's editor and starting a move.

#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace features::calendar::detail {

// The day's number in its mark centred on centre, and the mark: a circle of
// the given side, or a pill as wide as the number where the text scale makes
// the number wider; filled in the primary colour on today.
QRectF paintDayNumber(QPainter& painter, const QWidget* context, QDate day, const QFont& font,
                      QPointF centre, double side, bool today);
QFont dayNumberFont(const QWidget* context, double size);
QFont headerChipFont(const QWidget* context);
QString shownTitle(const models::EventOccurrence& o);
// What a header chip tells an assistive tool beside its title: its time on
// the day, and the dates of an occurrence over more than one day.
QString headerChipDescription(const models::EventOccurrence& o, QDate day);
bool isTodayIn(platform::ProviderContainer& container, QDate day);
void openOccurrenceEditor(widgets::Jobs& jobs, QWidget* from,
                          platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence);
void runMove(widgets::Jobs& jobs, QCoro::Task<void> move);

}  // namespace features::calendar::detail
