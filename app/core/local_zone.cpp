#include "core/local_zone.h"

#include "platform/zone_source.h"

#include <QtDebug>

#include <algorithm>
#include <mutex>

namespace core {

namespace {

constexpr qint64 kUnixEpochJulianDay = 2440588;

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A zone Qt cannot name (a TZ value it does not read) still has an offset
// now: hold that one rather than nothing.
QTimeZone usable(QTimeZone zone) {
  if (zone.isValid()) return zone;
  const int offset = QDateTime::currentDateTime().offsetFromUtc();
  qWarning("zone: the system zone is unknown; using UTC%+d s", offset);
  return QTimeZone(offset);
}

struct Global {
  std::mutex mutex;
  std::shared_ptr<const LocalZone> zone;
  platform::EventStreamController<QTimeZone> changes;
};

Global& global() {
  static Global g;
  return g;
}

}  // namespace

qint64 wallMs(QDate date, QTime time) {
  return (date.toJulianDay() - kUnixEpochJulianDay) * kMsPerDay + time.msecsSinceStartOfDay();
}

QDate wallDate(qint64 wallMs) {
  return QDate::fromJulianDay(floorDiv(wallMs, kMsPerDay) + kUnixEpochJulianDay);
}

LocalZone::LocalZone(QTimeZone zone) : zone_(usable(std::move(zone))) {
  constexpr int kFirstYear = 1900;
  constexpr int kEndYear = 2038;  // exclusive
  const auto utcYear = [](int year) { return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC); };
  tableFrom_ = utcYear(kFirstYear).toMSecsSinceEpoch();
  tableTo_ = tableFrom_;
  firstOffset_ = zone_.offsetFromUtc(utcYear(kFirstYear));
  if (!zone_.hasTransitions()) {
    tableTo_ = utcYear(kEndYear).toMSecsSinceEpoch();
    return;
  }
  // Asked a year at a time: over a longer span Qt 6.4 loses the years where
  // the zone file's own list ends and its rule for later years takes over.
  // Each year is checked against the zone's own offsets (at every change and
  // on the first of every month); from the first year that disagrees on, the
  // zone is asked directly, as outside the table.
  for (int year = kFirstYear; year < kEndYear; ++year) {
    const QDateTime start = utcYear(year);
    const QDateTime end = utcYear(year + 1);
    const std::size_t kept = changesAt_.size();
    for (const QTimeZone::OffsetData& t : zone_.transitions(start, end.addMSecs(-1))) {
      const qint64 at = t.atUtc.toMSecsSinceEpoch();
      if (at < start.toMSecsSinceEpoch() || at >= end.toMSecsSinceEpoch()) continue;
      if (!changesAt_.empty() && at <= changesAt_.back()) continue;
      const int before = offsetsAfter_.empty() ? firstOffset_ : offsetsAfter_.back();
      if (t.offsetFromUtc == before) continue;  // a change of name or of DST flag only
      changesAt_.push_back(at);
      offsetsAfter_.push_back(t.offsetFromUtc);
    }
    tableTo_ = end.toMSecsSinceEpoch();
    bool agrees = true;
    for (std::size_t i = kept; agrees && i < changesAt_.size(); ++i) {
      agrees = offsetAt(changesAt_[i]) ==
                   zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(changesAt_[i], Qt::UTC)) &&
               offsetAt(changesAt_[i] - 1) ==
                   zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(changesAt_[i] - 1, Qt::UTC));
    }
    for (int month = 1; agrees && month <= 12; ++month) {
      const QDateTime first(QDate(year, month, 1), QTime(0, 0), Qt::UTC);
      agrees = offsetAt(first.toMSecsSinceEpoch()) == zone_.offsetFromUtc(first);
    }
    if (!agrees) {
      changesAt_.resize(kept);
      offsetsAfter_.resize(kept);
      tableTo_ = start.toMSecsSinceEpoch();
      break;
    }
  }
}

std::shared_ptr<const LocalZone> LocalZone::current() {
  Global& g = global();
  std::lock_guard lock(g.mutex);
  if (!g.zone) g.zone = std::make_shared<const LocalZone>(platform::SystemZoneSource::systemZone());
  return g.zone;
}

bool LocalZone::set(const QTimeZone& zone) {
  if (!zone.isValid()) return false;
  Global& g = global();
  {
    std::lock_guard lock(g.mutex);
    if (g.zone && g.zone->timeZone() == zone) return false;
    g.zone = std::make_shared<const LocalZone>(zone);
  }
  g.changes.add(zone);
  return true;
}

platform::Stream<QTimeZone> LocalZone::changes() { return global().changes.stream(); }

platform::Subscription LocalZone::follow(const platform::ZoneSource& source) {
  set(source.zone());
  return source.changes().listen([](const QTimeZone& zone) { set(zone); });
}

int LocalZone::offsetAt(qint64 utcMs) const {
  if (utcMs < tableFrom_ || utcMs >= tableTo_) {
    return zone_.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
  }
  const auto it = std::upper_bound(changesAt_.begin(), changesAt_.end(), utcMs);
  return it == changesAt_.begin() ? firstOffset_ : offsetsAfter_[it - changesAt_.begin() - 1];
}

qint64 LocalZone::utcMs(qint64 local) const {
  // The offset in force 14 hours before the fields read as UTC (no zone is
  // further ahead of UTC) is the one before any change near them. When the
  // instant it gives lies past a change, the offset after the change is taken
  // if it reads the same fields back (a time after the change); otherwise the
  // fields were skipped and the first reading stands, which moves them on by
  // the gap. A repeated time keeps the first reading.
  constexpr qint64 kMaxAheadMs = 14 * 3600'000;
  const qint64 before = qint64(offsetAt(local - kMaxAheadMs)) * 1000;
  const qint64 first = local - before;
  const qint64 at = qint64(offsetAt(first)) * 1000;
  if (at == before) return first;
  if (qint64(offsetAt(local - at)) * 1000 == at) return local - at;
  return first;
}

qint64 LocalZone::toMs(QDate date, QTime time) const { return utcMs(wallMs(date, time)); }

QDateTime LocalZone::fromMs(qint64 utcMs) const {
  return QDateTime::fromMSecsSinceEpoch(utcMs, zone_);
}

QDate LocalZone::dateOf(qint64 utcMs) const { return wallDate(localMs(utcMs)); }

}  // namespace core
