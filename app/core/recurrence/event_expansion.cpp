#include "core/recurrence/event_expansion.h"

#include "core/recurrence/rrule.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace core {

namespace {

// An all-day instant is shown as the local midnight of its UTC date.
QDateTime displayForm(const QDateTime& t, bool allDay) {
  return allDay ? QDateTime(t.toUTC().date(), QTime(0, 0), Qt::LocalTime) : t.toLocalTime();
}

bool overlaps(const QDateTime& s, const QDateTime& e, const QDateTime& from, const QDateTime& to) {
  if (e == s) return s >= from && s < to;
  return s < to && e > from;
}

}  // namespace

std::vector<models::EventOccurrence> expandEvents(
    const std::vector<models::CalendarEventPtr>& events, const QDateTime& from,
    const QDateTime& to) {
  // An override replaces the instance of its series that starts at its
  // recurrence id; a deleted override still takes that instance away.
  QHash<QString, QSet<qint64>> overridden;
  for (const auto& event : events) {
    if (event && event->recurrenceId) {
      overridden[event->uid].insert(event->recurrenceId->toMSecsSinceEpoch());
    }
  }

  std::vector<models::EventOccurrence> out;
  for (const auto& event : events) {
    if (!event || event->deletedAt) continue;
    const qint64 duration = event->startsAt.msecsTo(event->endsAt);
    const bool hasRule = event->rrule && !event->rrule->isEmpty();
    const auto rule =
        hasRule && !event->recurrenceId ? RRule::tryParse(event->rrule) : std::nullopt;

    if (!rule) {
      // A single event, an override, or a series whose rule cannot be read:
      // the last is shown at its own start rather than not at all.
      const QDateTime s = displayForm(event->startsAt, event->allDay);
      const QDateTime e = displayForm(event->endsAt, event->allDay);
      if (overlaps(s, e, from, to)) out.push_back({event, s, e});
      continue;
    }

    QSet<qint64> excluded = overridden.value(event->uid);
    for (const QDateTime& t : event->exdates) excluded.insert(t.toMSecsSinceEpoch());

    const QDateTime start = event->allDay ? event->startsAt.toUTC() : event->startsAt.toLocalTime();
    QDateTime lower = from;
    QDateTime upper = to;
    if (event->allDay) {
      lower = QDateTime(from.date(), QTime(0, 0), Qt::UTC);
      upper = QDateTime(to.date(), QTime(0, 0), Qt::UTC);
    }
    // An occurrence that began before the window may still run into it.
    lower = lower.addMSecs(-duration);

    auto generator = rule->occurrences(start, lower, upper);
    while (const auto t = generator.next()) {
      if (excluded.contains(t->toMSecsSinceEpoch())) continue;
      const QDateTime s = displayForm(*t, event->allDay);
      const QDateTime e = displayForm(t->addMSecs(duration), event->allDay);
      if (overlaps(s, e, from, to)) out.push_back({event, s, e});
    }
  }

  std::sort(out.begin(), out.end(),
            [](const models::EventOccurrence& a, const models::EventOccurrence& b) {
              if (a.start != b.start) return a.start < b.start;
              if (a.event->allDay != b.event->allDay) return a.event->allDay;
              return a.end > b.end;
            });
  return out;
}

}  // namespace core
