/*
 * Parses and builds recurrence rule text, and steps through the occurrences a rule gives inside a
 * window. The generator works one period (day, week, month or year) at a time: init fixes the
 * frame and the limits, fillPeriod lists the period's candidate dates, and nextInstant checks them
 * against the start, COUNT, UNTIL and the window. Candidates stay calendar dates until instantOf
 * turns them into instants, which keeps the wall-clock time across clock changes. They must be in
 * ascending order, because the first one past the end stops the series. A generator is used up as
 * it is read.
 */
#include "core/recurrence/rrule.h"

#include "core/local_zone.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>

namespace core {

namespace {

// Period numbers stay below this, skipped ones included. For a daily rule with interval 1 that
// reaches about 136 years past the start.
constexpr int kMaxPeriods = 50000;

// Monday first: the code of weekday w is at w - 1.
const std::array<const char*, 7> kWeekdayCodes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// A decimal integer with an optional sign, white space around it ignored;
// values beyond the int range saturate so that clamping still works on them.
std::optional<qint64> readInteger(const QString& raw) {
  const QString text = raw.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Empty text and a lone sign are not numbers.
  if (i == text.size()) return std::nullopt;
  qint64 value = 0;
  // Far above the int range, yet small enough that value * 10 + 9 cannot overflow 64 bits, however
  // many digits follow.
  constexpr qint64 kCeiling = qint64(1) << 40;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = std::min(kCeiling, value * 10 + (c - u'0'));
  }
  return negative ? -value : value;
}

int saturateInt(qint64 v) {
  return int(
      std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Items that are not integers are dropped: "1,x,3" gives 1 and 3. If none can be read the list is
// empty, which the generator treats as an absent part.
std::vector<int> readIntegerList(const QString& value) {
  std::vector<int> out;
  for (const QString& item : value.split(u',')) {
    if (const auto n = readInteger(item)) out.push_back(saturateInt(*n));
  }
  return out;
}

// Fields roll over as the calendar does: day 32 of January is 1 February,
// month 13 is January of the next year, day 0 the last day of the month before.
QDate dateFromFields(qint64 year, qint64 month, qint64 day) {
  const qint64 m0 = month - 1;
  // Division rounded down, so that months before January borrow a year: month 0 gives m0 = -1, a
  // shift of -1 and month 12; month 14 gives a shift of 1 and month 2.
  const qint64 yearShift = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
  const qint64 y = year + yearShift;
  const int m = int(m0 - yearShift * 12) + 1;
  // QDate has no year 0, and the bounds keep the cast to int within range.
  if (y < -1000000 || y > 1000000 || y == 0) return {};
  const QDate first(int(y), m, 1);
  return first.isValid() ? first.addDays(day - 1) : QDate();
}

std::optional<QDateTime> readUntil(const QString& raw, bool& isDate) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2})(Z)?)?$"));
  const auto match = pattern.match(raw.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  const auto field = [&](int i) { return match.captured(i).toInt(); };
  const QDate day = dateFromFields(field(1), field(2), field(3));
  if (!day.isValid()) return std::nullopt;
  isDate = !match.hasCaptured(4);
  // A bare date runs to 23:59:59, so an occurrence on that date still counts. Times of 24 hours or
  // more roll over: T240000 is 86400 seconds, midnight of the next day.
  const int seconds =
      isDate ? 23 * 3600 + 59 * 60 + 59 : field(4) * 3600 + field(5) * 60 + field(6);
  const QDate rolled = day.addDays(seconds / 86400);
  const QTime time = QTime::fromMSecsSinceStartOfDay((seconds % 86400) * 1000);
  if (match.hasCaptured(7)) return QDateTime(rolled, time, Qt::UTC);
  // The zone here is provisional: init takes the date and time fields again and reads them in the
  // zone of the expansion.
  return LocalZone::current()->at(rolled, time);
}

// Reads items such as "MO", "2TU" or "-1FR"; n stays absent without a number. "0MO" keeps n = 0,
// which matches no day in monthDays.
std::optional<ByDay> readByDay(const QString& raw) {
  static const QRegularExpression pattern(QStringLiteral("^([+-]?\\d+)?(MO|TU|WE|TH|FR|SA|SU)$"));
  const auto match = pattern.match(raw.trimmed().toUpper());
  if (!match.hasMatch()) return std::nullopt;
  ByDay item;
  const QString code = match.captured(2);
  for (int i = 0; i < 7; ++i) {
    if (code == QLatin1String(kWeekdayCodes[i])) item.weekday = i + 1;
  }
  if (match.hasCaptured(1)) item.n = saturateInt(readInteger(match.captured(1)).value_or(0));
  return item;
}

std::vector<int> sortedDistinct(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

QString trimBlanks(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return s.mid(begin, end - begin);
}

// Rounds down on both sides of the epoch: 1500 gives 1000 and -1500 gives -2000, where plain
// division would give -1000.
qint64 floorToSecond(qint64 ms) {
  return ms >= 0 ? ms / 1000 * 1000 : -((-ms + 999) / 1000) * 1000;
}

}  // namespace

QString weekdayCode(int weekday) {
  return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(kWeekdayCodes[weekday - 1]) : QString();
}

std::optional<RRule> RRule::tryParse(const std::optional<QString>& text) {
  return text ? tryParse(*text) : std::nullopt;
}

// A known FREQ is the one part required. Other parts that cannot be read are left out or take
// their default, so the rule still repeats.
std::optional<RRule> RRule::tryParse(const QString& input) {
  if (input.trimmed().isEmpty()) return std::nullopt;
  QString text = input;
  if (text.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive)) text.remove(0, 6);

  // Order in the text does not matter, and a key given twice keeps its last value.
  QHash<QString, QString> parts;
  for (const QString& part : text.split(u';')) {
    const qsizetype eq = part.indexOf(u'=');
    // Skips pieces without a key or "=", such as the empty one after a trailing semicolon.
    if (eq <= 0) continue;
    // Blanks around keys and values, as in "FREQ=DAILY; INTERVAL=2", are
    // layout; other white space (a line break) is not.
    parts.insert(trimBlanks(part.left(eq)).toUpper(), trimBlanks(part.mid(eq + 1)));
  }

  RRule rule;
  const QString freq = parts.value(QStringLiteral("FREQ")).toUpper();
  if (freq == QLatin1String("DAILY")) {
    rule.freq = Freq::daily;
  } else if (freq == QLatin1String("WEEKLY")) {
    rule.freq = Freq::weekly;
  } else if (freq == QLatin1String("MONTHLY")) {
    rule.freq = Freq::monthly;
  } else if (freq == QLatin1String("YEARLY")) {
    rule.freq = Freq::yearly;
  } else {
    return std::nullopt;
  }

  if (const auto it = parts.constFind(QStringLiteral("BYDAY")); it != parts.cend()) {
    for (const QString& item : it->split(u',')) {
      if (auto day = readByDay(item)) rule.byDay.push_back(*day);
    }
  }
  if (const auto it = parts.constFind(QStringLiteral("INTERVAL")); it != parts.cend()) {
    // INTERVAL=0 becomes 1 and 5000 becomes 1000. Zero must not get through: the periods would
    // never advance, and nextInstant divides by the interval.
    rule.interval = int(std::clamp<qint64>(readInteger(*it).value_or(1), 1, 1000));
  }
  if (const auto it = parts.constFind(QStringLiteral("COUNT")); it != parts.cend()) {
    // Zero and negative counts are kept; the generator then stops before giving anything.
    if (const auto n = readInteger(*it)) rule.count = saturateInt(*n);
  }
  if (const auto it = parts.constFind(QStringLiteral("UNTIL")); it != parts.cend()) {
    rule.until = readUntil(*it, rule.untilIsDate);
    if (!rule.until) rule.untilIsDate = false;
  }
  if (const auto it = parts.constFind(QStringLiteral("BYMONTHDAY")); it != parts.cend()) {
    rule.byMonthDay = readIntegerList(*it);
  }
  if (const auto it = parts.constFind(QStringLiteral("BYMONTH")); it != parts.cend()) {
    rule.byMonth = readIntegerList(*it);
  }
  if (const auto it = parts.constFind(QStringLiteral("BYSETPOS")); it != parts.cend()) {
    rule.bySetPos = readIntegerList(*it);
  }
  return rule;
}

// Days outside 1 to 7 and repeats are dropped and the rest sorted: weekly with {5, 1, 1, 9} gives
// "FREQ=WEEKLY;BYDAY=MO,FR".
QString RRule::build(Freq freq, const std::vector<int>& byWeekday) {
  // Indexed by the value of Freq, so the order must follow that enum.
  static const std::array<const char*, 4> names = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  QString text = QStringLiteral("FREQ=") + QLatin1String(names[int(freq)]);
  std::vector<int> days;
  std::copy_if(byWeekday.begin(), byWeekday.end(), std::back_inserter(days),
               [](int d) { return d >= 1 && d <= 7; });
  days = sortedDistinct(std::move(days));
  if (!days.empty()) {
    QStringList codes;
    for (int d : days) codes << weekdayCode(d);
    text += QStringLiteral(";BYDAY=") + codes.join(u',');
  }
  return text;
}

OccurrenceGenerator RRule::occurrences(const QDateTime& start, const QDateTime& from,
                                       const QDateTime& to) const {
  // The generator takes its own copy of the rule and may outlive this one.
  return OccurrenceGenerator(*this, start, from, to);
}

std::vector<QDateTime> RRule::occurrenceList(const QDateTime& start, const QDateTime& from,
                                             const QDateTime& to) const {
  std::vector<QDateTime> out;
  auto gen = occurrences(start, from, to);
  while (auto t = gen.next()) out.push_back(*t);
  return out;
}

std::optional<QDateTime> RRule::nextAfter(const QDateTime& start, const QDateTime& after) const {
  if (!start.isValid() || !after.isValid()) return std::nullopt;
  auto zone = LocalZone::current();
  // The window includes its first instant and occurrences fall on whole seconds, so one second
  // more keeps `after` itself from being returned.
  const qint64 t = LocalZone::toMs(after) + 1000;
  const QDate d = zone->dateOf(t);
  // The search stops five years on, and a rule with nothing before that gives no result. 29
  // February 2024 leads to 1 March 2029, as the missing day rolls over.
  const QDate endDay = dateFromFields(d.year() + 5, d.month(), d.day());
  if (!endDay.isValid()) return std::nullopt;
  const qint64 end = zone->toMs(endDay, QTime(0, 0));
  return OccurrenceGenerator(*this, start, t, end, std::move(zone)).next();
}

// ---------------------------------------------------------------------------

OccurrenceGenerator::OccurrenceGenerator(RRule rule, const QDateTime& start, const QDateTime& from,
                                         const QDateTime& to)
    : rule_(std::move(rule)) {
  if (!start.isValid() || !from.isValid() || !to.isValid()) {
    // init is skipped and zone_ stays unset, so done_ must be set for nextInstant to return before
    // it needs them.
    done_ = true;
    return;
  }
  init(start, LocalZone::toMs(from), LocalZone::toMs(to), LocalZone::current());
}

OccurrenceGenerator::OccurrenceGenerator(RRule rule, const QDateTime& start, qint64 fromMs,
                                         qint64 toMs, std::shared_ptr<const LocalZone> zone)
    : rule_(std::move(rule)) {
  if (!start.isValid() || !zone) {
    done_ = true;
    return;
  }
  init(start, fromMs, toMs, std::move(zone));
}

OccurrenceGenerator::OccurrenceGenerator(const OccurrenceGenerator&) = default;
OccurrenceGenerator::OccurrenceGenerator(OccurrenceGenerator&&) noexcept = default;
OccurrenceGenerator::~OccurrenceGenerator() = default;

// The frame is the calendar the series' dates are counted in: UTC for a start given in UTC, the
// zone's own otherwise.
QDate OccurrenceGenerator::dayInFrame(qint64 ms) const {
  return utc_ ? wallDate(ms) : zone_->dateOf(ms);
}

void OccurrenceGenerator::init(const QDateTime& start, qint64 fromMs, qint64 toMs,
                               std::shared_ptr<const LocalZone> zone) {
  zone_ = std::move(zone);
  utc_ = start.timeSpec() == Qt::UTC;
  // Occurrences carry whole seconds; a start with milliseconds must not lose
  // its own first occurrence to them.
  startMs_ = floorToSecond(LocalZone::toMs(start));
  const qint64 startWall = utc_ ? startMs_ : zone_->localMs(startMs_);
  startDate_ = wallDate(startWall);
  // The time of day that the later occurrences repeat: a start at 09:30 gives 34,200,000.
  startTimeMs_ = startWall - wallMs(startDate_, QTime(0, 0));
  fromMs_ = fromMs;
  toMs_ = toMs;
  lastUsefulDay_ = dayInFrame(toMs_);
  if (rule_.until) {
    // A local UNTIL is wall-clock time: its fields are read in the zone of
    // the expansion. A bare date ends that date in the series' own frame.
    const QDateTime& until = *rule_.until;
    if (until.timeSpec() == Qt::UTC) {
      untilMs_ = until.toMSecsSinceEpoch();
    } else if (utc_ && rule_.untilIsDate) {
      // Read in a zone five hours behind UTC, the end of 10 May would be 04:59:59 UTC on 11 May
      // and let in an all-day occurrence of the 11th.
      untilMs_ = wallMs(until.date(), until.time());
    } else {
      untilMs_ = zone_->toMs(until.date(), until.time());
    }
    lastUsefulDay_ = std::min(lastUsefulDay_, dayInFrame(*untilMs_));
  }
  fromDay_ = dayInFrame(fromMs_);
  // Dates before this lie ahead of both the window and the end, so nextInstant can count them
  // without working out their instants. The day taken off is a margin.
  preciseFrom_ = std::min(fromDay_, lastUsefulDay_).addDays(-1);
  skipDays_ = (fromMs_ - startMs_) / kMsPerDay;

  // Ordinals are dropped here; monthDays reads them from the rule itself. The list must be sorted
  // for the binary search and the weekly order in fillPeriod.
  for (const ByDay& d : rule_.byDay) weekdays_.push_back(d.weekday);
  weekdays_ = sortedDistinct(std::move(weekdays_));
  if (rule_.freq == Freq::yearly) {
    for (int m : rule_.byMonth) {
      if (m >= 1 && m <= 12) months_.push_back(m);
    }
    months_ = sortedDistinct(std::move(months_));
    // The start's month stands in only when BYMONTH is absent. If its values were all out of
    // range, months_ stays empty and the series gives nothing.
    if (rule_.byMonth.empty()) months_.push_back(startDate_.month());
  }
  if (rule_.freq == Freq::weekly && weekdays_.empty()) weekdays_.push_back(startDate_.dayOfWeek());
}

qint64 OccurrenceGenerator::instantOf(const QDate& day) const {
  // The candidate on the start's date is the start itself, however a clock
  // change on that date resolves its fields (a start in the repeated hour
  // may be its second instant).
  if (day == startDate_) return startMs_;
  // The time is added on the wall clock and converted afterwards, so 09:00 stays 09:00 when the
  // offset changes.
  const qint64 wall = wallMs(day, QTime(0, 0)) + startTimeMs_;
  return utc_ ? wall : zone_->utcMs(wall);
}

QDateTime OccurrenceGenerator::dateTimeOf(qint64 ms) const {
  return utc_ ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : zone_->fromMs(ms);
}

// Period 0 holds the start, and k counts steps of the interval. An invalid date, from a year out
// of range, ends the series in nextInstant.
QDate OccurrenceGenerator::periodFirstDay(int k) const {
  const qint64 step = qint64(k) * rule_.interval;
  switch (rule_.freq) {
    case Freq::daily:
      return startDate_.addDays(step);
    case Freq::weekly:
      // Back to Monday, then whole weeks: from Thursday 16 May 2024 with interval 2, period 1
      // moves by -3 + 14 days to Monday 27 May.
      return startDate_.addDays(1 - startDate_.dayOfWeek() + 7 * step);
    case Freq::monthly:
      return dateFromFields(startDate_.year(), startDate_.month() + step, 1);
    case Freq::yearly:
      return dateFromFields(startDate_.year() + step, 1, 1);
  }
  return {};
}

// Appends the matching days of one month in ascending order; out is not cleared, so a yearly rule
// can gather several months.
void OccurrenceGenerator::monthDays(int year, int month, std::vector<QDate>& out) const {
  const QDate first(year, month, 1);
  const int days = first.daysInMonth();
  std::array<bool, 32> fromMonthDay{};
  std::array<bool, 32> fromWeekday{};
  for (int v : rule_.byMonthDay) {
    // Negative values count from the end: in a 31-day month -1 is 31. Zero becomes 32 and is
    // dropped by the range check.
    const int d = v < 1 ? v + days + 1 : v;
    if (d >= 1 && d <= days) fromMonthDay[d] = true;
  }
  const int firstDow = first.dayOfWeek();
  for (const ByDay& item : rule_.byDay) {
    // In a 31-day month that begins on Wednesday, Monday first falls on 1 + (1 - 3 + 7) % 7 = 6
    // and occurs c = 4 times: 6, 13, 20, 27.
    const int firstMatch = 1 + (item.weekday - firstDow + 7) % 7;
    const int c = (days - firstMatch) / 7 + 1;
    if (!item.n) {
      for (int d = firstMatch; d <= days; d += 7) fromWeekday[d] = true;
      continue;
    }
    // With those four Mondays, -1 gives index 3, the 27th, while 5 gives index 4 and matches
    // nothing.
    const qint64 index = *item.n >= 1 ? qint64(*item.n) - 1 : qint64(c) + *item.n;
    if (index >= 0 && index < c) fromWeekday[firstMatch + 7 * index] = true;
  }
  const bool haveMonthDays = !rule_.byMonthDay.empty();
  const bool haveWeekdays = !rule_.byDay.empty();
  for (int d = 1; d <= days; ++d) {
    bool take;
    if (haveMonthDays && haveWeekdays) {
      // Both parts must agree: BYMONTHDAY=13 with BYDAY=FR takes only a Friday the 13th.
      take = fromMonthDay[d] && fromWeekday[d];
    } else if (haveMonthDays) {
      take = fromMonthDay[d];
    } else if (haveWeekdays) {
      take = fromWeekday[d];
    } else {
      // A start on the 31st gives nothing in a shorter month; it is not moved to the last day.
      take = d == startDate_.day();
    }
    if (take) out.push_back(first.addDays(d - 1));
  }
}

void OccurrenceGenerator::fillPeriod(int k) {
  candidates_.clear();
  pos_ = 0;
  const QDate firstDay = periodFirstDay(k);
  switch (rule_.freq) {
    case Freq::daily: {
      const bool monthOk =
          rule_.byMonth.empty() || std::find(rule_.byMonth.begin(), rule_.byMonth.end(),
                                             firstDay.month()) != rule_.byMonth.end();
      const bool dayOk = weekdays_.empty() || std::binary_search(weekdays_.begin(), weekdays_.end(),
                                                                 firstDay.dayOfWeek());
      if (monthOk && dayOk) candidates_.push_back(firstDay);
      return;
    }
    case Freq::weekly:
      for (int w : weekdays_) candidates_.push_back(firstDay.addDays(w - 1));
      return;
    case Freq::monthly:
      if (!rule_.byMonth.empty() && std::find(rule_.byMonth.begin(), rule_.byMonth.end(),
                                              firstDay.month()) == rule_.byMonth.end()) {
        // An empty period does not end the series: nextInstant goes on to the next one.
        return;
      }
      monthDays(firstDay.year(), firstDay.month(), candidates_);
      break;
    case Freq::yearly:
      // months_ is sorted, which keeps the dates ascending across the year.
      for (int m : months_) {
        if (!rule_.byDay.empty() || !rule_.byMonthDay.empty()) {
          monthDays(firstDay.year(), m, candidates_);
        } else if (QDate(firstDay.year(), m, 1).daysInMonth() >= startDate_.day()) {
          candidates_.push_back(QDate(firstDay.year(), m, startDate_.day()));
        }
      }
      break;
  }
  // Positions pick from the period's whole sorted set, before the start and
  // the window are looked at: "the last weekday" is the month's last one.
  if (!rule_.bySetPos.empty() && !candidates_.empty()) {
    const qint64 size = qint64(candidates_.size());
    std::vector<int> picked;
    for (int p : rule_.bySetPos) {
      // Of 22 candidates, -1 picks index 21, and 23 gives index 22, which is out of range.
      const qint64 index = p > 0 ? qint64(p) - 1 : size + p;
      if (p != 0 && index >= 0 && index < size) picked.push_back(int(index));
    }
    // Back to date order without repeats, so "-1,1" gives the first date before the last.
    picked = sortedDistinct(std::move(picked));
    std::vector<QDate> chosen;
    for (int i : picked) chosen.push_back(candidates_[i]);
    candidates_.swap(chosen);
  }
}

std::optional<QDateTime> OccurrenceGenerator::next() {
  if (const auto ms = nextInstant()) return dateTimeOf(*ms);
  return std::nullopt;
}

std::optional<qint64> OccurrenceGenerator::nextInstant() {
  while (!done_) {
    while (pos_ < candidates_.size()) {
      const QDate day = candidates_[pos_++];
      if (day < startDate_) continue;  // before the start: neither given nor counted
      // The extra day leaves borderline dates to the exact comparison of instants below.
      if (day > lastUsefulDay_.addDays(1)) {
        done_ = true;  // past the window or the end of the series
        break;
      }
      if (rule_.count && counted_ >= *rule_.count) {
        done_ = true;
        break;
      }
      if (day < preciseFrom_) {
        // Well before the window and the end: only counted, never built.
        ++counted_;
        continue;
      }
      const qint64 ms = instantOf(day);
      // UNTIL is inclusive, the window's end is not.
      if ((untilMs_ && ms > *untilMs_) || ms >= toMs_) {
        done_ = true;
        break;
      }
      // Occurrences before the window use up COUNT too, so they are counted before the check that
      // returns them.
      ++counted_;
      if (ms >= fromMs_) return ms;
    }
    if (done_) break;
    // After period 0 the generator may jump close to the window. With COUNT it may not, as the
    // occurrences passed over would go uncounted.
    if (nextPeriod_ == 1 && !rule_.count && fromMs_ > startMs_) {
      // The longest length of each period in days, so the estimate falls short rather than past
      // the window. A fortnightly rule 100 days in gives 100 / 14 - 1 = 6, and period 6 begins at
      // most 84 days after the start.
      static constexpr std::array<qint64, 4> steps = {1, 7, 31, 366};
      const qint64 n = skipDays_ / (rule_.interval * steps[int(rule_.freq)]) - 1;
      if (n > 1) nextPeriod_ = int(std::min<qint64>(n, kMaxPeriods));
    }
    if (nextPeriod_ >= kMaxPeriods) break;
    const QDate first = periodFirstDay(nextPeriod_);
    if (!first.isValid() || first > lastUsefulDay_.addDays(1)) break;
    fillPeriod(nextPeriod_);
    ++nextPeriod_;
    ++examined_;
  }
  done_ = true;
  return std::nullopt;
}

}  // namespace core
