/*
 * Checks when a completed repeating task opens again and which due time it gets. The early tests
 * call nextTaskDue with a rule, a due time and a current time. The later ones hand
 * rollRecurringTask the previous and the newly saved state of a task, built by repeating and done,
 * and look at the returned copy. The current time is always an argument, so results do not depend
 * on the day of the run.
 */
#include "core/recurrence/task_recurrence.h"

#include "support/printers.h"

#include <gtest/gtest.h>

using core::nextTaskDue;
using core::rollRecurringTask;
using models::Task;

namespace {

QDateTime local(int y, int m, int d, int h = 0, int mi = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, mi), Qt::LocalTime);
}

const QString kOwner = QStringLiteral("owner");
const QString kAssignee = QStringLiteral("assignee");

// Due on 10 May at 09:00 with a reminder an hour earlier, both held in UTC. With the current time
// of 12 May at noon used below, the next daily occurrence is 13 May at 09:00. The confirmation
// fields are filled in so that a test can tell whether rolling touches them.
Task repeating() {
  Task t;
  t.id = QStringLiteral("t1");
  t.ownerId = kOwner;
  t.rrule = QStringLiteral("FREQ=DAILY");
  t.dueAt = local(2024, 5, 10, 9).toUTC();
  t.remindAt = local(2024, 5, 10, 8).toUTC();
  t.boardColumn = QStringLiteral("col");
  t.confirmedBy = kOwner;
  t.confirmedAt = local(2024, 5, 1).toUTC();
  return t;
}

// Works on its own copy, so the task passed in can still serve as the previous state.
Task done(Task t, bool confirmed = false) {
  t.isDone = true;
  t.doneAt = local(2024, 5, 12, 11).toUTC();
  t.isConfirmed = confirmed;
  return t;
}

}  // namespace

TEST(NextTaskDue, TimedAndAllDay) {
  // Due a week ago at 09:00, completed at noon today: tomorrow at 09:00.
  EXPECT_EQ(nextTaskDue(QStringLiteral("FREQ=DAILY"), local(2024, 5, 3, 9), false,
                        local(2024, 5, 10, 12)),
            local(2024, 5, 11, 9));
  // Completed before it was due: the occurrence after the due time.
  EXPECT_EQ(nextTaskDue(QStringLiteral("FREQ=WEEKLY"), local(2024, 5, 17, 9), false,
                        local(2024, 5, 10, 12)),
            local(2024, 5, 24, 9));
  // An unreadable rule and an absent one both give no next due time.
  EXPECT_FALSE(nextTaskDue(QStringLiteral("FREQ=HOURLY"), local(2024, 5, 3, 9), false,
                           local(2024, 5, 10, 12)));
  EXPECT_FALSE(nextTaskDue(std::nullopt, local(2024, 5, 3, 9), false, local(2024, 5, 10, 12)));

  // An all-day task due today, stored as today's UTC midnight: never today
  // again, and its next instant is a UTC midnight again.
  const QDateTime due(QDate(2024, 5, 10), QTime(0, 0), Qt::UTC);
  const QDateTime now = local(2024, 5, 10, 12);
  const auto next = nextTaskDue(QStringLiteral("FREQ=DAILY"), due, true, now);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->date(), QDate(2024, 5, 11));
  // Reading the result's own hour and minute as local time must name the same instant.
  EXPECT_EQ(*next, local(2024, 5, 11, next->time().hour(), next->time().minute()));
  EXPECT_EQ(next->toUTC().time(), QTime(0, 0));
  if (qgetenv("TZ") == "Europe/Moscow") {
    // Moscow is three hours ahead of UTC, so a UTC midnight shows as 03:00 there.
    EXPECT_EQ(*next, local(2024, 5, 11, 3));
  }
}

TEST(NextTaskDue, KeepsWallClockAcrossDaylightSaving) {
  // The start is a Friday, and the first Friday after 2 April is the 5th. It stays at 10:00 even
  // where the clocks changed in between.
  const auto next = nextTaskDue(QStringLiteral("FREQ=WEEKLY"), local(2024, 3, 1, 10), false,
                                local(2024, 4, 2, 12));
  EXPECT_EQ(next, local(2024, 4, 5, 10));
  // An all-day task stored at local midnight stays on local midnights.
  EXPECT_EQ(
      nextTaskDue(QStringLiteral("FREQ=DAILY"), local(2024, 3, 1), true, local(2024, 4, 2, 8)),
      local(2024, 4, 3));
}

TEST(RollRecurringTask, CompletedTaskComesBackAtItsNextOccurrence) {
  const Task before = repeating();
  const Task rolled = rollRecurringTask(&before, done(before), kOwner, local(2024, 5, 12, 12));
  EXPECT_FALSE(rolled.isDone);
  EXPECT_FALSE(rolled.isConfirmed);
  EXPECT_FALSE(rolled.doneAt);
  EXPECT_EQ(rolled.dueAt, local(2024, 5, 13, 9));
  // The comparison above looks at instants only, so storage in UTC is checked separately.
  EXPECT_EQ(rolled.dueAt->timeSpec(), Qt::UTC);
  // The reminder keeps its distance of one hour to the due time.
  EXPECT_EQ(rolled.remindAt, local(2024, 5, 13, 8));
  EXPECT_FALSE(rolled.boardColumn);
  // Only the confirmed flag is reset; who confirmed and when stay on the task.
  EXPECT_EQ(rolled.confirmedBy, kOwner);
  EXPECT_EQ(rolled.confirmedAt, before.confirmedAt);
  EXPECT_EQ(rolled.rrule, before.rrule);

  // Without a reminder there is no distance to keep, so none is made up.
  Task noReminder = repeating();
  noReminder.remindAt.reset();
  EXPECT_FALSE(
      rollRecurringTask(nullptr, done(noReminder), kOwner, local(2024, 5, 12, 12)).remindAt);
}

TEST(RollRecurringTask, ConditionTable) {
  // State before the save: none means no earlier version, closed means done and confirmed where
  // that is required, and awaiting means done but not yet confirmed.
  enum Prev { none, open, closed, awaiting };
  struct Case {
    const char* name;
    Prev previous;
    bool requiresConfirmation;
    bool confirmed;
    QString user;
    bool rolls;
  } cases[] = {
      {"new task saved done", none, false, false, kOwner, true},
      {"completed by someone else", open, false, false, kAssignee, true},
      {"saved again while done", closed, false, false, kOwner, false},
      {"assignee completes, needs confirmation", open, true, false, kAssignee, false},
      {"owner confirms", awaiting, true, true, kOwner, true},
      {"owner completes own task needing confirmation", open, true, false, kOwner, true},
      {"owner saves while awaiting, unconfirmed", awaiting, true, false, kOwner, false},
      {"confirmed and saved again", closed, true, true, kOwner, false},
  };
  // A task rolls once, on the save that finishes it. If confirmation is required, that is the
  // owner's confirmation or the owner completing an open task. Saving a finished or still
  // unconfirmed task again must not move the due time.
  for (const auto& c : cases) {
    Task base = repeating();
    base.requiresConfirmation = c.requiresConfirmation;
    Task previous = base;
    if (c.previous == closed) previous = done(base, c.requiresConfirmation);
    if (c.previous == awaiting) previous = done(base, false);
    const Task saved = done(base, c.confirmed);
    const Task result = rollRecurringTask(c.previous == none ? nullptr : &previous, saved, c.user,
                                          local(2024, 5, 12, 12));
    EXPECT_EQ(!result.isDone, c.rolls) << c.name;
    EXPECT_EQ(result.dueAt, c.rolls ? local(2024, 5, 13, 9) : saved.dueAt) << c.name;
  }
}

TEST(RollRecurringTask, LeavesOtherTasksAlone) {
  const QDateTime now = local(2024, 5, 12, 12);
  Task deleted = done(repeating());
  deleted.deletedAt = now;
  Task noRule = done(repeating());
  noRule.rrule = QString();
  Task noDue = done(repeating());
  noDue.dueAt.reset();
  Task ended = done(repeating());
  // The rule ends the day before the current time, so no occurrence is left and the task stays
  // done.
  ended.rrule = QStringLiteral("FREQ=DAILY;UNTIL=20240511");
  Task unreadable = done(repeating());
  unreadable.rrule = QStringLiteral("FREQ=HOURLY");
  // The last entry is not done, which covers saving an open task.
  for (const Task& t : {deleted, noRule, noDue, ended, unreadable, repeating()}) {
    const Task result = rollRecurringTask(nullptr, t, kOwner, now);
    EXPECT_EQ(result.isDone, t.isDone);
    EXPECT_EQ(result.dueAt, t.dueAt);
    EXPECT_EQ(result.boardColumn, t.boardColumn);
  }
}
