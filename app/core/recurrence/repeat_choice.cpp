/*
 * Converts between the editors' simple repeat choices and rule text, and words a rule as one
 * translated line. Both readings start from RRule::tryParse, so text it refuses gives no choice
 * and reads as not repeating. A choice turned into text and read back may come out changed, since
 * an empty weekday list is filled from the series start on the way.
 */
#include "core/recurrence/repeat_choice.h"

#include "core/recurrence/rrule.h"
#include "l10n/l10n.h"

#include <algorithm>

namespace core {

// Keeps the first of each repeated day: {3, 1, 3} becomes {3, 1}. Equality compares the lists in
// order, so that differs from {1, 3}.
RepeatChoice RepeatChoice::onWeekdays(std::vector<int> days) {
  std::vector<int> unique;
  for (int d : days) {
    if (std::find(unique.begin(), unique.end(), d) == unique.end()) unique.push_back(d);
  }
  return {RepeatKind::weekdays, std::move(unique)};
}

std::optional<RepeatChoice> RepeatChoice::of(const std::optional<QString>& rrule) {
  const auto rule = RRule::tryParse(rrule);
  if (!rule) return std::nullopt;
  const bool anyOrdinal = std::any_of(rule->byDay.begin(), rule->byDay.end(),
                                      [](const ByDay& d) { return d.n.has_value(); });
  if (rule->interval != 1 || rule->count || rule->until || !rule->byMonthDay.empty() ||
      !rule->byMonth.empty() || !rule->bySetPos.empty() || anyOrdinal) {
    return std::nullopt;
  }
  // FREQ=DAILY;BYDAY=MO parses, but no simple kind can hold its day filter.
  if (!rule->byDay.empty() && rule->freq != Freq::weekly) return std::nullopt;
  switch (rule->freq) {
    case Freq::daily:
      return daily();
    case Freq::monthly:
      return monthly();
    case Freq::yearly:
      return yearly();
    // Without BYDAY the list stays empty, which toRRule later reads as the weekday of the start.
    case Freq::weekly: {
      std::vector<int> days;
      for (const ByDay& d : rule->byDay) days.push_back(d.weekday);
      return onWeekdays(std::move(days));
    }
  }
  return std::nullopt;
}

QString RepeatChoice::toRRule(const QDateTime& start) const {
  switch (kind) {
    case RepeatKind::daily:
      return RRule::build(Freq::daily);
    case RepeatKind::monthly:
      return RRule::build(Freq::monthly);
    case RepeatKind::yearly:
      return RRule::build(Freq::yearly);
    case RepeatKind::weekdays:
      return RRule::build(Freq::weekly,
                          weekdays.empty() ? std::vector<int>{start.date().dayOfWeek()} : weekdays);
  }
  return RRule::build(Freq::daily);
}

QString describeRRule(const std::optional<QString>& rrule) {
  const auto rule = RRule::tryParse(rrule);
  if (!rule) return l10n::tr("Не повторяется");
  const QString suffix =
      rule->interval == 1 ? QString() : l10n::tr(" (каждые {n})", {{"n", rule->interval}});

  std::vector<int> plain;
  for (const ByDay& d : rule->byDay) {
    if (!d.n && std::find(plain.begin(), plain.end(), d.weekday) == plain.end()) {
      plain.push_back(d.weekday);
    }
  }
  std::sort(plain.begin(), plain.end());
  // Entries with an ordinal were left out of plain, so the sizes differ and such a rule gets the
  // general weekly wording below.
  if (rule->freq == Freq::weekly && !plain.empty() && plain.size() == rule->byDay.size()) {
    // With INTERVAL=2 the suffix still follows, so all seven days do not read as a plain daily
    // rule.
    if (plain.size() == 7) return l10n::tr("Каждый день") + suffix;
    const QStringList names = weekdayShortNames();
    QStringList days;
    for (int d : plain) days << names[d - 1];
    return l10n::tr("По дням недели: {days}", {{"days", days.join(QStringLiteral(", "))}}) + suffix;
  }
  switch (rule->freq) {
    case Freq::daily:
      return l10n::tr("Каждый день") + suffix;
    case Freq::weekly:
      return l10n::tr("Каждую неделю") + suffix;
    case Freq::monthly:
      return l10n::tr("Каждый месяц") + suffix;
    case Freq::yearly:
      return l10n::tr("Каждый год") + suffix;
  }
  return l10n::tr("Не повторяется");
}

QStringList weekdayShortNames() {
  return {l10n::tr("Пн"), l10n::tr("Вт"), l10n::tr("Ср"), l10n::tr("Чт"),
          l10n::tr("Пт"), l10n::tr("Сб"), l10n::tr("Вс")};
}

}  // namespace core
