#pragma once
// The four simple repeat choices of the task and event editors (every day, on
// chosen weekdays, every month, every year), their conversion to and from rule
// text, and the one-line description of any rule. Texts are translated.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace core {

enum class RepeatKind { daily, weekdays, monthly, yearly };

struct RepeatChoice {
  RepeatKind kind = RepeatKind::daily;
  // Weekdays 1 (Monday) to 7 for `weekdays`, in the order they were added;
  // empty for the other kinds.
  std::vector<int> weekdays;

  static RepeatChoice daily() { return {RepeatKind::daily, {}}; }
  static RepeatChoice monthly() { return {RepeatKind::monthly, {}}; }
  static RepeatChoice yearly() { return {RepeatKind::yearly, {}}; }
  static RepeatChoice onWeekdays(std::vector<int> days);

  // Absent when the text does not parse or is more than a simple choice (an
  // interval, a count, an end, month days, months, positions or ordinals).
  static std::optional<RepeatChoice> of(const std::optional<QString>& rrule);

  // Monthly and yearly rules repeat on the day of the series start; an empty
  // weekday choice takes the weekday of `start` (its own calendar fields).
  QString toRRule(const QDateTime& start) const;

  friend bool operator==(const RepeatChoice&, const RepeatChoice&) = default;
};

QString describeRRule(const std::optional<QString>& rrule);

// "Пн" to "Вс" translated, Monday first: weekday w is at w - 1.
QStringList weekdayShortNames();

}  // namespace core
