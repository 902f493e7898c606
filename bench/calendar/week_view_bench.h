#pragma once
// The week view's figure: a 7-day TimeGridView from a change of the events
// to its page of columns laid out and rendered (median milliseconds).

#include "data/app_repository.h"
#include "models/calendar.h"

#include <QDate>

namespace calendar_bench {

double weekViewMs(const data::Rows<models::CalendarEvent>& events, QDate week);

}  // namespace calendar_bench
