// Our expansion against libical's iterator over generated rules: the
// occurrence sets must be identical, in UTC and in local wall-clock time.
#include "core/recurrence/rrule.h"

#include "rule_corpus.h"
#include "support/printers.h"

#include <gtest/gtest.h>

extern "C" {
#include <libical/ical.h>
}

namespace {

// libical's occurrences of the rule inside [from, to), as wall-clock fields.
std::vector<QDateTime> libicalOccurrences(const corpus::Rule& rule, bool utc, const QDateTime& from,
                                          const QDateTime& to) {
  struct icalrecurrencetype recur = icalrecurrencetype_from_string(rule.text.toUtf8().constData());
  struct icaltimetype start = icaltime_null_time();
  start.year = rule.startDay.year();
  start.month = rule.startDay.month();
  start.day = rule.startDay.day();
  start.hour = rule.startTime.hour();
  start.minute = rule.startTime.minute();
  start.second = 0;
  // Without a zone the start is a floating time, and libical then steps through wall-clock fields,
  // which is what the local pass compares.
  if (utc) start.zone = icaltimezone_get_utc_timezone();
  icalrecur_iterator* it = icalrecur_iterator_new(recur, start);
  std::vector<QDateTime> out;
  // A rule may have no end; the loop normally stops at the window's end, and the guard bounds it
  // otherwise.
  for (int guard = 0; it && guard < 100000; ++guard) {
    const struct icaltimetype t = icalrecur_iterator_next(it);
    // The null time marks the end of the rule.
    if (icaltime_is_null_time(t)) break;
    const QDateTime at(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second),
                       utc ? Qt::UTC : Qt::LocalTime);
    // Starts come in ascending order, so the first at or after the window's end finishes the walk;
    // those before the window are stepped over, since the walk has to run from the rule's start.
    if (at >= to) break;
    if (at >= from) out.push_back(at);
  }
  // The iterator belongs to this function, so the breaks above lead here instead of returning.
  if (it) icalrecur_iterator_free(it);
  return out;
}

void crossCheck(bool utc) {
  const auto rules = corpus::generate(2000, utc ? 7 : 11, QDate(2015, 1, 1), 3650, utc);
  const QDateTime from(QDate(2020, 1, 1), QTime(0, 0), utc ? Qt::UTC : Qt::LocalTime);
  const QDateTime to(QDate(2026, 1, 1), QTime(0, 0), utc ? Qt::UTC : Qt::LocalTime);
  // Two empty lists also compare equal, so rules with occurrences in the window are counted; of
  // 2000 rules, more than 666 must have some.
  int nonEmpty = 0;
  for (const auto& rule : rules) {
    const auto parsed = core::RRule::tryParse(rule.text);
    ASSERT_TRUE(parsed) << rule.text.toStdString();
    const QDateTime start(rule.startDay, rule.startTime, utc ? Qt::UTC : Qt::LocalTime);
    const auto ours = parsed->occurrenceList(start, from, to);
    const auto theirs = libicalOccurrences(rule, utc, from, to);
    ASSERT_EQ(ours, theirs) << rule.text.toStdString() << " from "
                            << start.toString(Qt::ISODate).toStdString();
    if (!ours.empty()) ++nonEmpty;
  }
  // The corpus must actually reach the window.
  EXPECT_GT(nonEmpty, int(rules.size()) / 3);
}

}  // namespace

TEST(LibicalCrossCheck, UtcSeries) { crossCheck(true); }
TEST(LibicalCrossCheck, LocalSeries) { crossCheck(false); }
