#include "core/recurrence/event_expansion.h"

#include "core/local_zone.h"
#include "core/recurrence/rrule.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace core {

namespace {

bool overlaps(qint64 s, qint64 e, qint64 from, qint64 to) {
  if (e == s) return s >= from && s < to;
  return s < to && e > from;
}

// What one series gives in one window, named by every field its expansion
// reads. A view's pass after an edit or a poll meets mostly the same series
// again (as the same rows or as equal copies), and stepping their rules is
// most of a pass.
struct SeriesRun {
  QString rule;
  qint64 startMs = 0;
  qint64 endMs = 0;
  bool allDay = false;
  qint64 lower = 0;
  qint64 upper = 0;
  std::shared_ptr<const LocalZone> zone;       // the window's
  std::shared_ptr<const LocalZone> parseZone;  // a local UNTIL is read in it
  QSet<qint64> excluded;
  std::vector<qint64> instants;  // the generator's, exclusions taken out
  quint64 usedAt = 0;

  bool sameAs(const SeriesRun& o) const {
    return startMs == o.startMs && endMs == o.endMs && allDay == o.allDay && lower == o.lower &&
           upper == o.upper && zone == o.zone && parseZone == o.parseZone && rule == o.rule &&
           excluded == o.excluded;
  }
};

// The runs of the recent passes of one thread, by event id: a few windows
// each (the months and weeks in view, the reminders' horizon), and a run no
// pass asked for in a while is let go.
class SeriesRuns {
 public:
  const SeriesRun* find(const QString& id, const SeriesRun& key) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) return nullptr;
    for (SeriesRun& run : *found) {
      if (run.sameAs(key)) {
        run.usedAt = pass_;
        return &run;
      }
    }
    return nullptr;
  }

  const SeriesRun& put(const QString& id, SeriesRun run) {
    run.usedAt = pass_;
    std::vector<SeriesRun>& runs = byId_[id];
    if (runs.size() >= kWindows) {
      runs.erase(std::min_element(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        return a.usedAt < b.usedAt;
      }));
    }
    runs.push_back(std::move(run));
    return runs.back();
  }

  void endPass() {
    if (++pass_ % kKeptPasses != 0) return;
    for (auto it = byId_.begin(); it != byId_.end();) {
      std::erase_if(*it, [this](const SeriesRun& r) { return r.usedAt + kKeptPasses < pass_; });
      it = it->empty() ? byId_.erase(it) : std::next(it);
    }
  }

 private:
  static constexpr std::size_t kWindows = 6;
  static constexpr quint64 kKeptPasses = 32;
  QHash<QString, std::vector<SeriesRun>> byId_;
  quint64 pass_ = 1;
};

SeriesRuns& seriesRuns() {
  thread_local SeriesRuns runs;
  return runs;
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

  SeriesRuns& runs = seriesRuns();
  const std::shared_ptr<const LocalZone> parseZone = LocalZone::current();
  for (; index < events.size(); ++index) {
    const models::CalendarEvent* event = events[index].get();
    if (!event || event->deletedAt) continue;
    const qint64 startsAt = event->startsAt.toMSecsSinceEpoch();
    const qint64 duration = event->endsAt.toMSecsSinceEpoch() - startsAt;
    const bool hasRule = event->rrule && !event->rrule->isEmpty();
    const bool series = hasRule && !event->recurrenceId;
    if (!series) {
      // A single event or an override.
      add(*event, displayMs(startsAt, event->allDay),
          displayMs(startsAt + duration, event->allDay));
      continue;
    }

    QSet<qint64> excluded;
    if (!event->uid.isEmpty()) excluded = overridden.value(event->uid);
    for (const QDateTime& t : event->exdates) excluded.insert(t.toMSecsSinceEpoch());

    // All-day series live on UTC midnights, timed ones in local wall-clock time.
    qint64 lower = fromMs;
    qint64 upper = toMs;
    if (event->allDay) {
      lower = wallMs(fromDay, QTime(0, 0));
      upper = wallMs(toDay, QTime(0, 0));
    }
    // An occurrence that began before the window may still run into it.
    lower -= duration;

    SeriesRun key;
    key.rule = *event->rrule;
    key.startMs = startsAt;
    key.endMs = startsAt + duration;
    key.allDay = event->allDay;
    key.lower = lower;
    key.upper = upper;
    key.zone = zone;
    key.parseZone = parseZone;
    key.excluded = std::move(excluded);
    const SeriesRun* run = runs.find(event->id, key);
    if (!run) {
      const auto rule = RRule::tryParse(event->rrule);
      if (!rule) {
        // A series whose rule cannot be read (an outside calendar's
        // FREQ=HOURLY) is shown once, at its own start, rather than not at
        // all, and that one occurrence is still the series' own: its
        // exclusions and overrides take it away.
        if (key.excluded.contains(startsAt)) continue;
        add(*event, displayMs(startsAt, event->allDay),
            displayMs(startsAt + duration, event->allDay));
        continue;
      }
      const QDateTime start = event->allDay ? event->startsAt.toUTC() : zone->fromMs(startsAt);
      OccurrenceGenerator generator(*rule, start, lower, upper, zone);
      while (const auto t = generator.nextInstant()) {
        if (!key.excluded.contains(*t)) key.instants.push_back(*t);
      }
      run = &runs.put(event->id, std::move(key));
    }
    for (const qint64 t : run->instants) {
      add(*event, displayMs(t, event->allDay), displayMs(t + duration, event->allDay));
    }
  }
  runs.endPass();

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
