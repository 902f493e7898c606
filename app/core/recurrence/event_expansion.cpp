#include "core/recurrence/event_expansion.h"

#include "core/local_zone.h"
#include "core/recurrence/rrule.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace core {

namespace {

bool overlaps(qint64 s, qint64 e, qint64 from, qint64 to) {
  if (e == s) return s >= from && s < to;
  return s < to && e > from;
}

// All-day bounds are the UTC midnights of the window's own calendar dates.
std::vector<OccurrenceInstant> expand(const std::vector<models::CalendarEventPtr>& events,
                                      qint64 fromMs, qint64 toMs, QDate fromDay, QDate toDay,
                                      const std::shared_ptr<const LocalZone>& zone) {
  // An all-day instant is shown as the local midnight of its UTC date.
  const auto displayMs = [&zone](qint64 ms, bool allDay) {
    return allDay ? zone->toMs(wallDate(ms), QTime(0, 0)) : ms;
  };

  // An override replaces the instance of its series that starts at its
  // recurrence id; a deleted override still takes that instance away. An
  // empty uid ties nothing together: such events are not one series.
  QHash<QString, QSet<qint64>> overridden;
  for (const auto& event : events) {
    if (event && event->recurrenceId && !event->uid.isEmpty()) {
      overridden[event->uid].insert(event->recurrenceId->toMSecsSinceEpoch());
    }
  }

  std::vector<OccurrenceInstant> found;
  found.reserve(events.size() * 2);
  std::uint32_t index = 0;
  const auto add = [&](const models::CalendarEvent& event, qint64 s, qint64 e) {
    if (overlaps(s, e, fromMs, toMs)) found.push_back({s, e, index, event.allDay});
  };

  for (; index < events.size(); ++index) {
    const models::CalendarEvent* event = events[index].get();
    if (!event || event->deletedAt) continue;
    const qint64 startsAt = event->startsAt.toMSecsSinceEpoch();
    const qint64 duration = event->endsAt.toMSecsSinceEpoch() - startsAt;
    const bool hasRule = event->rrule && !event->rrule->isEmpty();
    const auto rule =
        hasRule && !event->recurrenceId ? RRule::tryParse(event->rrule) : std::nullopt;

    const auto excludedOf = [&] {
      QSet<qint64> excluded;
      if (!event->uid.isEmpty()) excluded = overridden.value(event->uid);
      for (const QDateTime& t : event->exdates) excluded.insert(t.toMSecsSinceEpoch());
      return excluded;
    };

    if (!rule) {
      // A single event, an override, or a series whose rule cannot be read
      // (an outside calendar's FREQ=HOURLY): the last is shown once, at its
      // own start, rather than not at all, and that one occurrence is still
      // the series' own: its exclusions and overrides take it away.
      if (hasRule && !event->recurrenceId && excludedOf().contains(startsAt)) continue;
      add(*event, displayMs(startsAt, event->allDay),
          displayMs(startsAt + duration, event->allDay));
      continue;
    }

    const QSet<qint64> excluded = excludedOf();

    // All-day series live on UTC midnights, timed ones in local wall-clock time.
    const QDateTime start = event->allDay ? event->startsAt.toUTC() : zone->fromMs(startsAt);
    qint64 lower = fromMs;
    qint64 upper = toMs;
    if (event->allDay) {
      lower = wallMs(fromDay, QTime(0, 0));
      upper = wallMs(toDay, QTime(0, 0));
    }
    // An occurrence that began before the window may still run into it.
    lower -= duration;

    OccurrenceGenerator generator(*rule, start, lower, upper, zone);
    while (const auto t = generator.nextInstant()) {
      if (excluded.contains(*t)) continue;
      add(*event, displayMs(*t, event->allDay), displayMs(*t + duration, event->allDay));
    }
  }

  // Equal entries keep the order of the input: the reminders are cut at a
  // fixed count, so ties must fall the same way every time.
  std::stable_sort(found.begin(), found.end(),
                   [](const OccurrenceInstant& a, const OccurrenceInstant& b) {
                     if (a.startMs != b.startMs) return a.startMs < b.startMs;
                     if (a.allDay != b.allDay) return a.allDay;
                     return a.endMs > b.endMs;
                   });
  return found;
}

}  // namespace

std::vector<models::EventOccurrence> expandEvents(
    const std::vector<models::CalendarEventPtr>& events, const QDateTime& from,
    const QDateTime& to) {
  if (!from.isValid() || !to.isValid()) return {};
  const auto zone = LocalZone::current();
  const auto found =
      expand(events, LocalZone::toMs(from), LocalZone::toMs(to), from.date(), to.date(), zone);
  std::vector<models::EventOccurrence> out;
  out.reserve(found.size());
  for (const OccurrenceInstant& f : found) {
    out.push_back({events[f.event], zone->fromMs(f.startMs), zone->fromMs(f.endMs)});
  }
  return out;
}

std::vector<OccurrenceInstant> expandEventInstants(
    const std::vector<models::CalendarEventPtr>& events, qint64 fromMs, qint64 toMs,
    const std::shared_ptr<const LocalZone>& zone) {
  return expand(events, fromMs, toMs, zone->dateOf(fromMs), zone->dateOf(toMs), zone);
}

}  // namespace core
