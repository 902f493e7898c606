/*
 * Turns dates into text and does calendar arithmetic on them. The DateFormat constructor splits a
 * pattern into fields once and format() walks them for each value; dateFormat() keeps the parsed
 * formatters in a cache held by l10n, and the fmt functions pick a pattern and go through it. The
 * arithmetic reads the calendar fields of its arguments and turns the result back into an instant
 * through LocalZone::current(). Results therefore depend on the current language and zone as well
 * as on the arguments.
 */
#include "core/dates.h"

#include "core/local_zone.h"
#include "l10n/l10n.h"

#include <QVariant>

namespace core {
namespace {

bool isPatternLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays "2024".
QString padded(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The pattern per language: Russian first, English second.
QString byLanguage(const char16_t* ru, const char16_t* en) {
  return QString::fromUtf16(l10n::isEnglish() ? en : ru);
}

QDateTime localNow(const platform::Clock& clock) {
  return LocalZone::current()->toLocal(clock.now());
}

}  // namespace

DateFormat::DateFormat(const QString& pattern, const QLocale& locale)
    : pattern_(pattern), locale_(locale) {
  qsizetype i = 0;
  const qsizetype n = pattern.size();
  // A null letter marks literal text. Neighbouring pieces are joined, so ", " becomes one field
  // instead of two.
  auto appendText = [this](const QString& text) {
    if (!fields_.isEmpty() && fields_.back().letter.isNull()) {
      fields_.back().text += text;
    } else {
      fields_.append(Field{QChar(), 0, text});
    }
  };
  while (i < n) {
    const QChar c = pattern[i];
    if (c == u'\'') {
      // Tested before a quoted section is opened, because a doubled quote out here means one quote
      // character, not an empty section.
      if (i + 1 < n && pattern[i + 1] == u'\'') {
        appendText(QStringLiteral("'"));
        i += 2;
        continue;
      }
      // Quoted text up to the closing quote; '' inside stands for one quote.
      QString text;
      ++i;
      // A quote that is never closed takes the rest of the pattern as literal text.
      while (i < n) {
        if (pattern[i] == u'\'') {
          if (i + 1 < n && pattern[i + 1] == u'\'') {
            text += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += pattern[i++];
      }
      appendText(text);
    } else if (isPatternLetter(c)) {
      // A run of one letter is one field and its length the width: "HH:mm" gives H of width 2, the
      // text ":" and m of width 2.
      qsizetype j = i;
      while (j < n && pattern[j] == c) ++j;
      fields_.append(Field{c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      appendText(QString(c));
      ++i;
    }
  }
}

QString DateFormat::format(const QDateTime& t) const {
  const QDate date = t.date();
  const QTime time = t.time();
  QString out;
  for (const Field& f : fields_) {
    if (f.letter.isNull()) {
      out += f.text;
      continue;
    }
    switch (f.letter.unicode()) {
      case u'd':
        out += padded(date.day(), f.width);
        break;
      case u'M':
      case u'L': {
        const bool standalone = f.letter == u'L';
        // Up to width 2 the month is a number and M and L give the same text; they differ only in
        // names.
        if (f.width <= 2) {
          out += padded(date.month(), f.width);
        } else {
          const auto type = f.width == 3   ? QLocale::ShortFormat
                            : f.width == 4 ? QLocale::LongFormat
                                           : QLocale::NarrowFormat;
          // Russian needs both forms: "октября" after a day number, "октябрь" standing alone.
          out += standalone ? locale_.standaloneMonthName(date.month(), type)
                            : locale_.monthName(date.month(), type);
        }
        break;
      }
      case u'E': {
        const auto type = f.width <= 3   ? QLocale::ShortFormat
                          : f.width == 4 ? QLocale::LongFormat
                                         : QLocale::NarrowFormat;
        out += locale_.dayName(date.dayOfWeek(), type);
        break;
      }
      case u'y':
        // Only width 2 cuts the century: 2005 gives "05" for yy but "2005" for y.
        out += f.width == 2 ? padded(date.year() % 100, 2) : padded(date.year(), f.width);
        break;
      case u'H':
        out += padded(time.hour(), f.width);
        break;
      case u'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, f.width);
        break;
      case u'm':
        out += padded(time.minute(), f.width);
        break;
      case u's':
        out += padded(time.second(), f.width);
        break;
      case u'a':
        out += time.hour() < 12 ? locale_.amText() : locale_.pmText();
        break;
      default:
        // Letters this formatter does not know stay as written.
        out += QString(f.width, f.letter);
        break;
    }
  }
  return out;
}

DateFormat dateFormat(const QString& pattern) {
  auto& cache = l10n::detail::dateFormatCache();
  // The key is the pattern without the language, so entries are valid only until the language
  // changes. An entry of another type counts as a miss and is overwritten below.
  if (auto it = cache.constFind(pattern);
      it != cache.constEnd() && it->metaType() == QMetaType::fromType<DateFormat>()) {
    return it->value<DateFormat>();
  }
  DateFormat made(pattern, QLocale(l10n::nameOf(l10n::appLanguage())));
  cache.insert(pattern, QVariant::fromValue(made));
  return made;
}

QString fmtTime(const QDateTime& t) { return dateFormat(QStringLiteral("HH:mm")).format(t); }

QString fmtDay(const QDateTime& t, const platform::Clock& clock) {
  const QDateTime now = localNow(clock);
  // The near days are tested before the year, so on 1 January the day before is "Вчера" and not a
  // date with last year's number.
  const int n = daysBetween(dateOnly(now), t);
  if (n == 0) return l10n::tr("Сегодня");
  if (n == 1) return l10n::tr("Завтра");
  if (n == -1) return l10n::tr("Вчера");
  if (t.date().year() == now.date().year()) {
    return dateFormat(byLanguage(u"d MMMM", u"MMMM d")).format(t);
  }
  return fmtLongDate(t);
}

QString fmtDateTime(const QDateTime& t, const platform::Clock& clock, bool allDay) {
  if (allDay) return fmtDay(t, clock);
  return fmtDay(t, clock) + QStringLiteral(", ") + fmtTime(t);
}

QString fmtLongDate(const QDateTime& t) {
  return dateFormat(byLanguage(u"d MMMM y", u"MMMM d, y")).format(t);
}

QString fmtShortDate(const QDateTime& t) {
  // Russian abbreviated months carry a point ("окт."); the short date drops it.
  return dateFormat(byLanguage(u"d MMM", u"MMM d")).format(t).remove(u'.');
}

QString fmtMonthYear(const QDateTime& t) {
  // Russian uses LLLL because no day number precedes the month, and its month names are lower
  // case, hence capitalize: "Октябрь 2024".
  return capitalize(dateFormat(byLanguage(u"LLLL y", u"MMMM y")).format(t));
}

QString fmtWeekdayDayMonth(const QDateTime& t) {
  return capitalize(dateFormat(byLanguage(u"EEEE, d MMMM", u"EEEE, MMMM d")).format(t));
}

QString fmtShortWeekday(const QDateTime& t) { return dateFormat(QStringLiteral("EE")).format(t); }

QString fmtShortMonth(int month) {
  // The language's own abbreviation ("февр.", "мая"), cut to three letters so
  // a column of months lines up.
  const QDateTime day(QDate(2000, month, 1), QTime(12, 0));
  // The pattern is MMM, not LLL, to get the form used after a day; "февр." loses its point and is
  // cut to "фев".
  return dateFormat(QStringLiteral("MMM")).format(day).remove(u'.').left(3);
}

QString fmtDuration(std::chrono::milliseconds d) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(d).count();
  const long long h = std::chrono::duration_cast<std::chrono::hours>(d).count();
  const long long m = ((minutes % 60) + 60) % 60;
  // Tested before the minutes, so a zero duration reads "0 мин" and not "0 ч". Seconds are
  // dropped: 89 minutes 59 seconds gives 1 hour 29 minutes.
  if (h == 0) return l10n::tr("{m} мин", {{"m", m}});
  if (m == 0) return l10n::tr("{h} ч", {{"h", h}});
  return l10n::tr("{h} ч {m} мин", {{"h", h}, {"m", m}});
}

QString capitalize(const QString& s) {
  if (s.isEmpty()) return s;
  return s.left(1).toUpper() + s.mid(1);
}

QDateTime dateOnly(const QDateTime& t) { return LocalZone::current()->startOfDay(t.date()); }

int daysBetween(const QDateTime& a, const QDateTime& b) {
  // Times of day do not count: from 23:59 to 00:01 the next day is 1.
  return static_cast<int>(a.date().daysTo(b.date()));
}

bool isSameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

QDateTime atLocal(QDate date, QTime time) {
  // Invalid input gives an invalid QDateTime without asking the zone.
  if (!date.isValid() || !time.isValid()) return {};
  return LocalZone::current()->at(date, time);
}

QDateTime addDays(const QDateTime& t, int n) {
  // Seconds are dropped. The wall-clock time is kept across a clock change, so one day on may be
  // 23 or 25 hours later.
  return atLocal(t.date().addDays(n), QTime(t.time().hour(), t.time().minute()));
}

QDateTime startOfWeek(const QDateTime& t) {
  // Built from the date's fields: stepping back in 24-hour spans would land on
  // 23:00 or 01:00 when the week holds a daylight-saving change.
  const QDate date = t.date();
  // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Monday moves by 0 days, a Thursday by
  // -3, a Sunday by -6.
  return LocalZone::current()->startOfDay(date.addDays(1 - date.dayOfWeek()));
}

QDateTime startOfMonth(const QDateTime& t) {
  const QDate date = t.date();
  return LocalZone::current()->startOfDay(QDate(date.year(), date.month(), 1));
}

}  // namespace core
