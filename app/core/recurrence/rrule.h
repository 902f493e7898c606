#pragma once
// Repeat rules: the parsed form of the RRULE text that tasks and events carry,
// the builder of the only rule texts the client writes, and the lazy expansion
// of one series into instants. Reading is lenient: whatever the subset does not
// know is ignored, and the text itself travels on unchanged.
//
// A series is generated in the frame of its start: a UTC start gives UTC
// occurrences (Qt::UTC), any other start local ones that keep their
// wall-clock time across daylight-saving changes. Local occurrences are
// instants in the process-wide local zone (core::LocalZone): QDateTimes with
// its QTimeZone, whatever the timeSpec() of the start and the window bounds; they
// compare with any QDateTime by instant.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace core {

class LocalZone;

enum class Freq { daily, weekly, monthly, yearly };

// One BYDAY item: weekday 1 (Monday) to 7 (Sunday), with an optional ordinal
// within the month (2 with MO: the second Monday; -1 with FR: the last Friday).
struct ByDay {
  int weekday = 1;
  std::optional<int> n;
  friend bool operator==(const ByDay&, const ByDay&) = default;
};

class OccurrenceGenerator;

struct RRule {
  Freq freq = Freq::daily;
  int interval = 1;          // 1..1000
  std::optional<int> count;  // 0 or less: no occurrence at all
  // A UTC instant (Qt::UTC), or local wall-clock time, held in the local
  // zone of the parse; each expansion reads its fields in its own zone.
  std::optional<QDateTime> until;
  // True when UNTIL was a bare date: it then means the end of that calendar
  // date in the series' own frame (a UTC all-day series must not run into the
  // next day where the local offset is negative).
  bool untilIsDate = false;
  std::vector<ByDay> byDay;
  std::vector<int> byMonthDay;
  std::vector<int> byMonth;
  // Positions within each monthly or yearly period ("the last weekday of the
  // month"); outside calendars send it, the client never writes it.
  std::vector<int> bySetPos;

  // Absent for a blank text and for a missing or unknown frequency; never throws.
  static std::optional<RRule> tryParse(const std::optional<QString>& text);
  static std::optional<RRule> tryParse(const QString& text);

  // "FREQ=WEEKLY;BYDAY=MO,FR": weekdays outside 1..7 dropped, duplicates
  // removed, sorted.
  static QString build(Freq freq, const std::vector<int>& byWeekday = {});

  // The occurrences of the series that starts at `start` inside [from, to),
  // ascending and generated on demand. Occurrences before `from` are still
  // counted against COUNT.
  OccurrenceGenerator occurrences(const QDateTime& start, const QDateTime& from,
                                  const QDateTime& to) const;
  std::vector<QDateTime> occurrenceList(const QDateTime& start, const QDateTime& from,
                                        const QDateTime& to) const;

  // The first occurrence at least one second after `after`, looking at most
  // five years ahead.
  std::optional<QDateTime> nextAfter(const QDateTime& start, const QDateTime& after) const;
};

// The weekday code ("MO".."SU") of weekday 1..7.
QString weekdayCode(int weekday);

// Walks the periods of one series. At most 50,000 periods are examined; a
// series without COUNT skips the periods that end long before the window.
class OccurrenceGenerator {
 public:
  OccurrenceGenerator(RRule rule, const QDateTime& start, const QDateTime& from,
                      const QDateTime& to);
  // The window as instants, local fields read in `zone`.
  OccurrenceGenerator(RRule rule, const QDateTime& start, qint64 fromMs, qint64 toMs,
                      std::shared_ptr<const LocalZone> zone);
  OccurrenceGenerator(const OccurrenceGenerator&);
  OccurrenceGenerator(OccurrenceGenerator&&) noexcept;
  ~OccurrenceGenerator();

  // The next occurrence, or absent when the series has no more in the window.
  std::optional<QDateTime> next();
  // The same as an instant, without building the QDateTime.
  std::optional<qint64> nextInstant();

  // How many periods were built so far (for tests of the skip-ahead).
  int periodsExamined() const { return examined_; }

 private:
  void init(const QDateTime& start, qint64 fromMs, qint64 toMs,
            std::shared_ptr<const LocalZone> zone);
  void fillPeriod(int k);
  void monthDays(int year, int month, std::vector<QDate>& out) const;
  QDate periodFirstDay(int k) const;
  QDate dayInFrame(qint64 ms) const;
  qint64 instantOf(const QDate& day) const;
  QDateTime dateTimeOf(qint64 ms) const;

  RRule rule_;
  std::shared_ptr<const LocalZone> zone_;
  bool utc_ = false;
  QDate startDate_;
  qint64 startTimeMs_ = 0;  // the start's time of day, in its frame
  qint64 startMs_ = 0;
  qint64 fromMs_ = 0;
  qint64 toMs_ = 0;
  std::optional<qint64> untilMs_;
  QDate lastUsefulDay_;  // no candidate on a later day can be handed out
  QDate fromDay_;
  QDate preciseFrom_;    // candidates on earlier days are only counted
  qint64 skipDays_ = 0;  // whole days from start to from, for the skip-ahead
  std::vector<int> weekdays_;
  std::vector<int> months_;

  int nextPeriod_ = 0;
  int examined_ = 0;
  int counted_ = 0;
  bool done_ = false;
  std::vector<QDate> candidates_;
  std::size_t pos_ = 0;
};

}  // namespace core
