#pragma once
// Generated repeat rules inside the part of the rule language where our
// expansion and libical's iterator mean the same thing: yearly rules with day
// filters name their months, daily rules filter by weekday and month only,
// weekly rules by weekday only.

#include <QDateTime>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <vector>

namespace corpus {

struct Rule {
  QString text;  // our rule text, also fed to libical
  QDate startDay;
  QTime startTime;
};

// UNTIL is written in UTC for UTC series and as local wall-clock time
// otherwise, the form in which both readings agree.
inline std::vector<Rule> generate(int n, quint32 seed, QDate earliest, int spreadDays,
                                  bool utcUntil, bool allowCount = true) {
  static const char* freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
  static const char* days[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  QRandomGenerator rng(seed);
  std::vector<Rule> out;
  out.reserve(n);
  while (int(out.size()) < n) {
    const int f = rng.bounded(4);
    QStringList parts{QStringLiteral("FREQ=") + QLatin1String(freqs[f])};
    const int interval = rng.bounded(3) == 0 ? rng.bounded(2, 5) : 1;
    if (interval > 1) parts << QStringLiteral("INTERVAL=%1").arg(interval);
    const bool monthlyOrYearly = f >= 2;
    // BYSETPOS picks from several plain weekdays, as outside calendars write
    // it; positions beyond a sparse set make libical search for years.
    const bool setPos = monthlyOrYearly && rng.bounded(3) == 0;
    // Sparse intersections (an ordinal weekday on a month day, an interval
    // that rarely meets its months) also send libical on long searches.
    const bool monthDays = monthlyOrYearly && !setPos && rng.bounded(3) == 0;
    bool dayFilter = false;
    if (setPos || rng.bounded(2) == 0) {
      QStringList items;
      // libical steps a weekly rule with one weekday and an interval from the
      // first match, not from the start's week: give such rules two weekdays.
      const int wanted = (f == 1 && interval > 1) || setPos ? rng.bounded(2, 6) : rng.bounded(1, 5);
      while (items.size() < wanted) {
        QString item = QLatin1String(days[rng.bounded(7)]);
        if (monthlyOrYearly && !setPos && !monthDays && rng.bounded(3) == 0) {
          const int ord = rng.bounded(1, 5) * (rng.bounded(2) ? 1 : -1);
          item.prepend(QString::number(ord));
        }
        if (!items.contains(item)) items << item;
      }
      parts << QStringLiteral("BYDAY=") + items.join(u',');
      dayFilter = true;
    }
    if (monthDays) {
      QStringList items;
      for (int k = rng.bounded(1, 4); k > 0; --k) {
        const int v = rng.bounded(1, 32) * (rng.bounded(4) == 0 ? -1 : 1);
        if (!items.contains(QString::number(v))) items << QString::number(v);
      }
      parts << QStringLiteral("BYMONTHDAY=") + items.join(u',');
      dayFilter = true;
    }
    if ((f == 3 && (dayFilter || rng.bounded(2) == 0)) ||
        ((f == 0 || (f == 2 && interval == 1)) && rng.bounded(4) == 0)) {
      QStringList items;
      for (int k = rng.bounded(1, 4); k > 0; --k) {
        const QString m = QString::number(rng.bounded(1, 13));
        if (!items.contains(m)) items << m;
      }
      parts << QStringLiteral("BYMONTH=") + items.join(u',');
    }
    if (setPos) {
      parts << QStringLiteral("BYSETPOS=%1")
                   .arg(rng.bounded(2) ? rng.bounded(1, 4) : -rng.bounded(1, 4));
    }
    const int end = rng.bounded(4);
    if (allowCount && end == 0) parts << QStringLiteral("COUNT=%1").arg(rng.bounded(1, 60));
    const QDate startDay = earliest.addDays(rng.bounded(spreadDays));
    if (end == 1) {
      parts << QStringLiteral("UNTIL=") +
                   startDay.addDays(rng.bounded(30, 1500)).toString(QStringLiteral("yyyyMMdd")) +
                   QStringLiteral("T%1").arg(rng.bounded(24) * 10000, 6, 10, QLatin1Char('0')) +
                   (utcUntil ? QStringLiteral("Z") : QString());
    }
    const QTime time(rng.bounded(8, 21), rng.bounded(4) * 15);
    out.push_back({parts.join(u';'), startDay, time});
  }
  return out;
}

}  // namespace corpus
