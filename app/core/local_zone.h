#pragma once
// The one local time zone of the process. Recurrence, event expansion,
// reminders and the date helpers read local time through it, never through
// Qt::LocalTime: with TZ unset (every desktop) each Qt::LocalTime conversion
// makes the C library look at /etc/localtime again, several times per
// occurrence of a series.
//
// The zone's offsets are held once as a table of transitions (1900 to 2100;
// outside it the QTimeZone is asked), so local fields and instants convert in
// epoch-millisecond arithmetic. Every QDateTime it gives carries the zone's
// QTimeZone (Qt::TimeZone), not a fixed offset, so later addDays and addSecs
// across a clock change stay right, and comparing two of them costs no zone
// lookup.
//
// Local fields that a clock change skips or repeats resolve one way
// everywhere: a skipped time moves on by the skipped span (02:30 on the night
// the clocks go from 02:00 to 03:00 is 03:30), a repeated time takes its
// first instant.

#include "models/local_calendar.h"
#include "platform/stream.h"
#include "platform/subscription.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace platform {
class ZoneSource;
}

namespace core {

class LocalZone : public models::LocalCalendar {
 public:
  explicit LocalZone(QTimeZone zone);

  // The process-wide zone: the system's zone until set() or follow() say
  // otherwise. Hold the pointer for the length of one computation so that a
  // change in between cannot mix two zones.
  static std::shared_ptr<const LocalZone> current();
  // Makes `zone` the process-wide zone; true (and reported on changes())
  // when it differs from the one before. An invalid zone is ignored.
  static bool set(const QTimeZone& zone);
  // Every change of the process-wide zone, after it took effect: what
  // depends on local time (reminders, the calendar) computes again.
  static platform::Stream<QTimeZone> changes();
  // Takes the source's zone now and on each of its changes, until the
  // subscription ends.
  static platform::Subscription follow(const platform::ZoneSource& source);

  const QTimeZone& timeZone() const { return zone_; }

  // Offset from UTC in seconds at an instant.
  int offsetAt(qint64 utcMs) const;
  // Local wall-clock milliseconds (the local fields read as if they were
  // UTC) of an instant.
  qint64 localMs(qint64 utcMs) const { return utcMs + qint64(offsetAt(utcMs)) * 1000; }
  // The instant of local wall-clock milliseconds, by the rule above.
  qint64 utcMs(qint64 localMs) const;

  // The instant of local fields, by the rule above.
  qint64 toMs(QDate date, QTime time) const;
  // Any QDateTime's instant (a Qt::LocalTime one as Qt reads it).
  static qint64 toMs(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

  // The instant in this zone.
  QDateTime fromMs(qint64 utcMs) const;
  QDateTime toLocal(const QDateTime& t) const { return fromMs(toMs(t)); }
  // The local fields in this zone, by the rule above.
  QDateTime at(QDate date, QTime time) const { return fromMs(toMs(date, time)); }
  QDateTime startOfDay(QDate date) const { return at(date, QTime(0, 0)); }
  // The local calendar date of an instant.
  QDate dateOf(qint64 utcMs) const override;
  // The first instant of a local date.
  qint64 dayStartMs(QDate date) const override { return toMs(date, QTime(0, 0)); }

 private:
  QTimeZone zone_;
  qint64 tableFrom_ = 0;
  qint64 tableTo_ = 0;
  int firstOffset_ = 0;            // before the first transition of the table
  std::vector<qint64> changesAt_;  // transition instants, ascending
  std::vector<int> offsetsAfter_;  // the offset from each transition on
};

// Local wall-clock milliseconds <-> calendar fields, zone-free.
inline constexpr qint64 kMsPerDay = 86'400'000;
qint64 wallMs(QDate date, QTime time);
QDate wallDate(qint64 wallMs);

}  // namespace core
