// The board's pure decisions: drop positions, the move rules, and the
// matrix's accents and due texts.
#include "features/tasks/task_board_rules.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/tasks/subtask_guard.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace features::tasks::task_board_rules_test {
namespace {

using models::BoardColumn;
using models::Task;
using models::TaskPtr;

// The title repeats the id, and a column left out stays nullopt. The position tests use that, as
// boardDropPositions is given the column's tasks directly.
Task at(const char* id, double position, std::optional<QString> column = std::nullopt) {
  Task t;
  t.id = QString::fromLatin1(id);
  t.ownerId = QStringLiteral("u1");
  t.title = t.id;
  t.position = position;
  t.boardColumn = std::move(column);
  return t;
}

TaskPtr ptr(Task t) { return std::make_shared<const Task>(std::move(t)); }

TEST(BoardDropPositions, Table) {
  struct Case {
    const char* name;
    std::vector<Task> column;
    Task moved;
    const char* before;  // nullptr: the end slot
    bool manual;
    // Only tasks whose position changes are listed, so an empty map means that nothing has to be
    // saved.
    std::map<QString, double> expected;
  };
  // Between two cards in order the moved one takes the middle. Where there is no room, as between
  // 5 and 5, the column is renumbered in steps of one from its smallest position: a keeps 5, m
  // gets 6, b 7. The moved card's old position doesn't count unless it is already in the column:
  // with a at 9, b at 2 and m coming from 0, the numbering starts at 2.
  const Case cases[] = {
      {"between 3 and 4 takes the middle alone",
       {at("a", 3), at("b", 4)},
       at("m", 10),
       "b",
       true,
       {{"m", 3.5}}},
      {"two at 5 renumber the column",
       {at("a", 5), at("b", 5)},
       at("m", 10),
       "b",
       true,
       {{"m", 6}, {"b", 7}}},
      {"the end slot after 7 gives 8",
       {at("a", 6), at("b", 7)},
       at("m", 1),
       nullptr,
       true,
       {{"m", 8}}},
      {"before the first card is one less",
       {at("a", 6), at("b", 7)},
       at("m", 1),
       "a",
       true,
       {{"m", 5}}},
      {"an empty column keeps the position", {}, at("m", 42), nullptr, true, {}},
      {"back where it was changes nothing",
       {at("a", 1), at("m", 2), at("b", 3)},
       at("m", 2),
       "b",
       true,
       {}},
      {"out of order neighbours renumber",
       {at("a", 9), at("b", 2)},
       at("m", 0),
       "b",
       true,
       {{"a", 2}, {"m", 3}, {"b", 4}}},
      {"another sort renumbers from the smallest position",
       {at("a", 2), at("b", 9), at("c", 4)},
       at("c", 4),
       "a",
       false,
       {{"c", 2}, {"a", 3}, {"b", 4}}},
      {"another sort at the end",
       {at("a", 10), at("b", 11)},
       at("m", 0.5),
       nullptr,
       false,
       {{"m", 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TaskPtr> column;
    TaskPtr before;
    for (const Task& t : c.column) {
      column.push_back(ptr(t));
      // The slot is named by the very pointer that went into the column, and stays null for the
      // end slot.
      if (c.before && t.id == QLatin1String(c.before)) before = column.back();
    }
    EXPECT_EQ(boardDropPositions(column, c.moved, before, c.manual), c.expected);
  }
}

struct MoveCase {
  std::vector<BoardColumn> columns = models::defaultBoardColumns();
  BoardColumn column(const char* id) const {
    for (const BoardColumn& c : columns) {
      if (c.id == QLatin1String(id)) return c;
    }
    // ASSERT can't be used in a function that returns a value, so an unknown id is recorded as a
    // failure and an empty column is returned.
    ADD_FAILURE() << id;
    return {};
  }
  // Only the task, the target and its cards are filled in. Whatever else a test needs, such as
  // progress, positioned or personalBoard, it sets on the result; the rest keeps BoardDrop's
  // defaults.
  BoardDrop drop(Task task, const char* target, std::vector<Task> targetTasks = {}) const {
    BoardDrop d;
    d.task = std::move(task);
    d.target = column(target);
    for (Task& t : targetTasks) d.targetTasks.push_back(ptr(std::move(t)));
    return d;
  }
};

TEST(BoardMoveDecision, NothingOnItsOwnColumnOrSlot) {
  MoveCase m;
  const Task a = at("a", 1, QStringLiteral("todo"));
  EXPECT_FALSE(decideBoardMove(m.columns, m.drop(a, "todo", {a})).changed);
  // Dropped on the slot right after itself: the same place.
  BoardDrop slot = m.drop(a, "todo", {at("z", 0, "todo"), a, at("b", 2, "todo")});
  slot.positioned = true;
  // Index 2 is "b", the card just after "a", so "a" would land between z and b, where it already
  // is. Nothing may be saved, refused or switched.
  slot.before = slot.targetTasks[2];
  slot.manual = true;
  const BoardMove move = decideBoardMove(m.columns, slot);
  EXPECT_FALSE(move.changed);
  EXPECT_FALSE(move.refusal);
  EXPECT_FALSE(move.switchToManual);
}

TEST(BoardMoveDecision, OpenSubtasksKeepTheTaskOutOfTheDoneColumn) {
  MoveCase m;
  BoardDrop d = m.drop(at("p", 1, QStringLiteral("doing")), "done");
  // One of three subtasks is done, so the hint must speak of the 2 that are left.
  d.progress = SubtaskProgress{1, 3};
  const BoardMove move = decideBoardMove(m.columns, d);
  EXPECT_EQ(move.refusal, pendingSubtasksHint(2));
  EXPECT_EQ(*move.refusal, QStringLiteral("Сначала завершите подзадачи (осталось 2)"));
  EXPECT_FALSE(move.changed);
  // Done subtasks do not block.
  d.progress = SubtaskProgress{3, 3};
  EXPECT_TRUE(decideBoardMove(m.columns, d).changed->isDone);
}

TEST(BoardMoveDecision, DoneAndOpenColumnsCompleteAndReopen) {
  MoveCase m;
  Task done = at("d", 1, QStringLiteral("done"));
  done.isDone = true;
  done.requiresConfirmation = true;
  done.isConfirmed = true;
  // Reopening clears the confirmation along with the done mark; otherwise the task would count as
  // confirmed when it is next completed. The drop isn't positioned, so the position stays 1.
  const BoardMove reopen = decideBoardMove(m.columns, m.drop(done, "doing"));
  ASSERT_TRUE(reopen.changed);
  EXPECT_FALSE(reopen.changed->isDone);
  EXPECT_FALSE(reopen.changed->isConfirmed);
  EXPECT_EQ(reopen.changed->boardColumn, QStringLiteral("doing"));
  EXPECT_EQ(reopen.changed->position, 1);

  const BoardMove complete = decideBoardMove(m.columns, m.drop(*reopen.changed, "done"));
  ASSERT_TRUE(complete.changed);
  EXPECT_TRUE(complete.changed->isDone);
  EXPECT_EQ(complete.changed->boardColumn, QStringLiteral("done"));
  EXPECT_FALSE(complete.changed->isConfirmed);  // done again, to be confirmed again
}

TEST(BoardMoveDecision, AProjectTaskOnThePersonalBoardOnlyCompletesOrReopens) {
  MoveCase m;
  Task t = at("t", 1, QStringLiteral("todo"));
  t.projectId = QStringLiteral("p1");
  // The personal board doesn't own a project task's column. A move between open columns is
  // therefore refused, while a drop on the done column changes only isDone.
  const BoardMove sideways = decideBoardMove(m.columns, m.drop(t, "doing"));
  EXPECT_EQ(sideways.refusal, QStringLiteral("Колонку задачи проекта меняют на доске проекта"));
  EXPECT_FALSE(sideways.changed);

  const BoardMove done = decideBoardMove(m.columns, m.drop(t, "done"));
  ASSERT_TRUE(done.changed);
  EXPECT_TRUE(done.changed->isDone);
  EXPECT_EQ(done.changed->boardColumn, QStringLiteral("todo"));  // the project's own column

  // On the project's board the column is the board's to set.
  BoardDrop project = m.drop(t, "doing");
  project.personalBoard = false;
  EXPECT_EQ(decideBoardMove(m.columns, project).changed->boardColumn, QStringLiteral("doing"));
}

TEST(BoardMoveDecision, APositionedDropUnderAnotherSortRenumbersAndSwitchesToManual) {
  MoveCase m;
  const Task a = at("a", 3, QStringLiteral("todo"));
  const Task b = at("b", 2, QStringLiteral("todo"));  // shown first: the sort is not manual
  const Task c = at("c", 7, QStringLiteral("todo"));
  // The cards are in the order shown, not by position. Dropping c between b and a gives b, c, a,
  // numbered from the smallest position, 2: b keeps 2, c gets 3 and a 4. c comes back in changed,
  // and a, the only other card that moved, in renumbered.
  BoardDrop d = m.drop(c, "todo", {b, a, c});
  d.positioned = true;
  d.before = d.targetTasks[1];  // between b and a
  d.manual = false;
  const BoardMove move = decideBoardMove(m.columns, d);
  ASSERT_TRUE(move.changed);
  EXPECT_EQ(move.changed->position, 3);
  EXPECT_FALSE(move.changed->isDone);
  ASSERT_EQ(move.renumbered.size(), 1u);  // b stays at 2
  EXPECT_EQ(move.renumbered[0].id, QStringLiteral("a"));
  EXPECT_EQ(move.renumbered[0].position, 4);
  EXPECT_TRUE(move.switchToManual);

  d.manual = true;
  // The switch is asked for only when the board isn't in manual order yet.
  EXPECT_FALSE(decideBoardMove(m.columns, d).switchToManual);
}

TEST(MatrixRules, QuadrantAccents) {
  for (core::Brightness brightness : {core::Brightness::light, core::Brightness::dark}) {
    const core::ColorScheme scheme = core::appColorScheme(core::kBrandSeed, brightness);
    const bool dark = brightness == core::Brightness::dark;
    SCOPED_TRACE(dark);
    EXPECT_EQ(quadrantAccent(Quadrant::doNow, scheme), QColor::fromRgba(scheme.error));
    for (auto [q, hue] : {std::pair{Quadrant::plan, 135}, std::pair{Quadrant::delegate, 212}}) {
      const QColor c = quadrantAccent(q, scheme);
      // The tolerances leave room for rounding in the colour conversion. The hue is the same in
      // both themes; only saturation and lightness depend on dark.
      EXPECT_NEAR(c.hslHueF() * 360, hue, 0.5);
      EXPECT_NEAR(c.hslSaturationF(), dark ? 0.55 : 0.6, 0.01);
      EXPECT_NEAR(c.lightnessF(), dark ? 0.72 : 0.38, 0.01);
      EXPECT_EQ(c.alpha(), 255);
    }
    EXPECT_EQ(quadrantAccent(Quadrant::drop, scheme), QColor::fromRgba(scheme.onSurfaceVariant));
    core::ColorScheme bare = scheme;
    // A scheme with no onSurfaceVariant, here zero, falls back to onSurface, so the accent doesn't
    // turn out transparent.
    bare.onSurfaceVariant = 0;
    EXPECT_EQ(quadrantAccent(Quadrant::drop, bare), QColor::fromRgba(scheme.onSurface));
  }
}

TEST(MatrixRules, DueLabels) {
  const auto zone = core::LocalZone::current();
  const QDate today(2026, 3, 29);  // the night Europe's clocks go forward
  const QDateTime now = zone->at(today, QTime(9, 0));
  auto due = [](QDateTime when, bool allDay) {
    Task t = at("t", 0);
    // The due time is stored in UTC, so the label has to turn it back into local time before it
    // compares days or prints hours.
    t.dueAt = when.toUTC();
    t.dueAllDay = allDay;
    return t;
  };
  EXPECT_EQ(matrixDueLabel(at("t", 0), now), QStringLiteral("—"));
  EXPECT_EQ(matrixDueLabel(due(zone->at(today, QTime(18, 30)), false), now),
            QStringLiteral("18:30"));
  // An all-day task due today shows the word, not the 00:00 it is stored with.
  EXPECT_EQ(matrixDueLabel(due(zone->at(today, QTime(0, 0)), true), now),
            QStringLiteral("Сегодня"));
  EXPECT_EQ(matrixDueLabel(due(zone->at(today, QTime(23, 59)), false), now),
            QStringLiteral("23:59"));
  // Only 15.5 hours after now, yet it gets a date: the calendar day decides, not the time that is
  // left.
  const QDateTime tomorrow = zone->at(today.addDays(1), QTime(0, 30));
  EXPECT_EQ(matrixDueLabel(due(tomorrow, false), now), core::fmtShortDate(tomorrow));
  EXPECT_EQ(core::fmtShortDate(tomorrow), QStringLiteral("30 мар"));
  // Earlier today (already overdue) is still today's time.
  EXPECT_EQ(matrixDueLabel(due(zone->at(today, QTime(7, 5)), false), now), QStringLiteral("07:05"));
}

}  // namespace
}  // namespace features::tasks::task_board_rules_test
