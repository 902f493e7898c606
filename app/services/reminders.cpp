#include "services/reminders.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"
#include "l10n/l10n.h"

#include <QSet>

#include <algorithm>

namespace services {

namespace {

// fmtDay names today and tomorrow relative to a clock; the computation's own
// "now" stands in for it, so the function reads no clock of its own.
class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(QDateTime now) : now_(now.toUTC()) {}
  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return 0; }

 private:
  QDateTime now_;
};

// Expansion reaches a week past the horizon so that a reminder set up to a
// week before its occurrence still finds it.
constexpr qint64 expansionReachSeconds = 604'800;

enum class Source { task, eventBefore, eventStart };

// Texts are made only for the reminders that survive the cap: a large task
// list yields far more candidates than the 300 that are kept.
struct Candidate {
  qint64 atMs;
  Source source;
  std::size_t index;  // into the tasks or the occurrences
};

bool takesPart(const models::CalendarEvent& e, bool notifyEventStart) {
  if (e.deletedAt) return false;
  return e.reminderMinutes.has_value() || (notifyEventStart && !e.allDay);
}

bool remindsUser(const models::Task& t, const QString& userId) {
  if (t.assigneeId) return *t.assigneeId == userId;
  return t.ownerId == userId;
}

// Occurrences come in the local zone already.
QString hhmm(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }

// The instant `minutes` before `ms`, or nothing when it cannot be held: a
// reminder outside the representable range is never due.
std::optional<qint64> minutesBefore(qint64 ms, qint64 minutes) {
  qint64 span = 0;
  qint64 at = 0;
  if (__builtin_mul_overflow(minutes, qint64(60'000), &span)) return std::nullopt;
  if (__builtin_sub_overflow(ms, span, &at)) return std::nullopt;
  return at;
}

QString taskBody(const models::Task& t, const platform::Clock& clock, const core::LocalZone& zone) {
  if (!t.dueAt) return l10n::tr("Напоминание о задаче");
  const QDateTime due = zone.toLocal(*t.dueAt);
  const QString date = t.dueAllDay
                           ? core::fmtDay(due, clock)
                           : core::fmtDay(due, clock) + QStringLiteral(", ") + core::fmtTime(due);
  return l10n::tr("Срок: {date}", {{QStringLiteral("date"), date}});
}

}  // namespace

QString nameOf(ReminderKind kind) {
  return kind == ReminderKind::task ? QStringLiteral("task") : QStringLiteral("event");
}

int reminderId(QStringView identity) {
  std::uint32_t hash = 0x811C9DC5u;
  for (const QChar unit : identity) {
    hash ^= unit.unicode();
    hash *= 0x01000193u;
  }
  return static_cast<int>(hash & 0x7FFFFFFFu);
}

std::vector<Reminder> computeReminders(const std::vector<models::CalendarEventPtr>& events,
                                       bool notifyEventStart, const QDateTime& now,
                                       const std::vector<models::TaskPtr>& tasks,
                                       const QString& userId) {
  const auto zone = core::LocalZone::current();
  const qint64 nowMs = now.toMSecsSinceEpoch();
  const qint64 horizonMs = nowMs + reminderHorizonSeconds * 1000;
  const auto inWindow = [&](qint64 ms) { return ms > nowMs && ms <= horizonMs; };

  std::vector<Candidate> candidates;
  candidates.reserve(tasks.size() + 2 * events.size());

  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const models::Task* t = tasks[i].get();
    if (!t || !t->remindAt || t->isDone || t->deletedAt) continue;
    const qint64 ms = t->remindAt->toMSecsSinceEpoch();
    if (!inWindow(ms) || !remindsUser(*t, userId)) continue;
    candidates.push_back({ms, Source::task, i});
  }

  // Reminding is decided per occurrence, after the expansion: an overriding
  // instance must take its series' occurrence away even when the instance
  // itself no longer reminds, and a moved instance must remind at its new
  // time only. Events that cannot remind and that no reminding series
  // depends on stay out of the expansion, which is the costly step.
  std::vector<core::OccurrenceInstant> occurrences;
  QSet<QString> remindingSeries;
  std::vector<models::CalendarEventPtr> expanded;
  for (const auto& e : events) {
    if (e && !e->recurrenceId && !e->uid.isEmpty() && takesPart(*e, notifyEventStart)) {
      remindingSeries.insert(e->uid);
    }
  }
  for (const auto& e : events) {
    if (!e) continue;
    if (takesPart(*e, notifyEventStart) ||
        (e->recurrenceId && !e->uid.isEmpty() && remindingSeries.contains(e->uid))) {
      expanded.push_back(e);
    }
  }
  if (!expanded.empty()) {
    occurrences =
        core::expandEventInstants(expanded, nowMs, horizonMs + expansionReachSeconds * 1000, zone);
  }
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    const core::OccurrenceInstant& occ = occurrences[i];
    const models::CalendarEvent& e = *expanded[occ.event];
    if (!takesPart(e, notifyEventStart)) continue;
    const qint64 startMs = occ.startMs;
    if (e.reminderMinutes) {
      const auto ms = minutesBefore(startMs, *e.reminderMinutes);
      if (ms && inWindow(*ms)) candidates.push_back({*ms, Source::eventBefore, i});
    }
    if (notifyEventStart && !e.allDay && e.reminderMinutes.value_or(-1) != 0) {
      if (inWindow(startMs)) candidates.push_back({startMs, Source::eventStart, i});
    }
  }

  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.atMs < b.atMs; });
  if (candidates.size() > maxReminders) candidates.resize(maxReminders);

  const FixedClock clock(now);
  std::vector<Reminder> out;
  out.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    Reminder r;
    r.at = zone->fromMs(c.atMs);
    if (c.source == Source::task) {
      const models::Task& t = *tasks[c.index];
      r.kind = ReminderKind::task;
      r.title = t.title;
      r.body = taskBody(t, clock, *zone);
      r.payload = QStringLiteral("task:") + t.id;
      r.id = reminderId(r.payload);
    } else {
      const core::OccurrenceInstant& occ = occurrences[c.index];
      const models::CalendarEvent& e = *expanded[occ.event];
      const QDateTime start = zone->fromMs(occ.startMs);
      const QString millis = QString::number(occ.startMs);
      r.kind = ReminderKind::event;
      r.title = e.title.isEmpty() ? l10n::tr("Событие") : e.title;
      r.payload = QStringLiteral("event:") + e.id;
      const QString span = hhmm(start) + u'–' + hhmm(zone->fromMs(occ.endMs));
      if (c.source == Source::eventBefore) {
        r.body = e.allDay ? core::fmtDay(start, clock)
                          : core::fmtDay(start, clock) + QStringLiteral(", ") + span;
        r.id = reminderId(QString(QStringLiteral("event:") + e.id + u':' + millis));
      } else {
        r.body = l10n::tr("Начинается сейчас · {time}", {{QStringLiteral("time"), span}});
        r.id = reminderId(QString(QStringLiteral("event-start:") + e.id + u':' + millis));
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace services
