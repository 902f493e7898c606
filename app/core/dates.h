#pragma once
// Date arithmetic and date text shared by every screen. Days are counted on
// calendar dates, never on 24-hour spans, so a daylight-saving change cannot
// shift them; weeks start on Monday; texts follow the interface language and
// name today, tomorrow and yesterday instead of dating them. Formatting uses
// the value's own calendar fields: callers pass local times. The results of
// the arithmetic are instants in the process-wide local zone
// (core::LocalZone), QDateTimes with its QTimeZone.

#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>

#include <chrono>

namespace core {

// A prepared formatter for one Unicode date pattern (LDML letters: d, M/L,
// E, y, H, h, m, s, a; text in single quotes is literal) and one locale.
class DateFormat {
 public:
  DateFormat() = default;
  DateFormat(const QString& pattern, const QLocale& locale);

  QString format(const QDateTime& t) const;
  const QString& pattern() const { return pattern_; }
  const QLocale& locale() const { return locale_; }

 private:
  struct Field {
    QChar letter;  // 0 for literal text
    int width = 0;
    QString text;
  };
  QString pattern_;
  QLocale locale_;
  QList<Field> fields_;
};

// The formatter for the pattern in the current interface language, made on
// first use and kept until the language changes.
DateFormat dateFormat(const QString& pattern);

QString fmtTime(const QDateTime& t);
// "Сегодня" / "Завтра" / "Вчера", else the day and month (and the year when it
// is not the current one).
QString fmtDay(const QDateTime& t, const platform::Clock& clock);
QString fmtDateTime(const QDateTime& t, const platform::Clock& clock, bool allDay = false);
QString fmtLongDate(const QDateTime& t);
QString fmtShortDate(const QDateTime& t);
QString fmtMonthYear(const QDateTime& t);
QString fmtWeekdayDayMonth(const QDateTime& t);
QString fmtShortWeekday(const QDateTime& t);
// A month (1 to 12) in three letters, in the form that follows a day number:
// "янв", "мая", "сен"; "Jan", "May", "Sep".
QString fmtShortMonth(int month);
QString fmtDuration(std::chrono::milliseconds d);
QString capitalize(const QString& s);

// The local time of the date and wall-clock time; a time that the clock skips
// when it springs forward is moved on by the skipped span (02:30 becomes
// 03:30), where a plain local QDateTime would be invalid; a repeated time is
// its first instant.
QDateTime atLocal(QDate date, QTime time);

// Local midnight of t's calendar day (the first valid instant of the day where
// midnight falls into a clock change).
QDateTime dateOnly(const QDateTime& t);
// Whole calendar days from a's date to b's; negative when b is earlier.
int daysBetween(const QDateTime& a, const QDateTime& b);
bool isSameDay(const QDateTime& a, const QDateTime& b);
// Local time n calendar days after t's date at t's hour and minute.
QDateTime addDays(const QDateTime& t, int n);
// Local midnight of the Monday of t's week.
QDateTime startOfWeek(const QDateTime& t);
// Local midnight of the first day of t's month.
QDateTime startOfMonth(const QDateTime& t);

}  // namespace core

Q_DECLARE_METATYPE(core::DateFormat)
