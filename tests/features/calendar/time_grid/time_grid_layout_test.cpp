// The time grid's boxes, columns and cascade, their geometry, and positions
// turned into minutes; a clock-change day; a generated check that boxes
// sharing a column never overlap.
#include "features/calendar/time_grid/time_grid_layout.h"

#include "core/local_zone.h"
#include "support/printers.h"
#include "support/scoped_local_zone.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

#include <memory>

namespace features::calendar::time_grid_layout_test {
namespace {

const QDate day(2026, 3, 10);

// Goes through the current local zone on each call, so the same date and hour give another instant
// once a test has put a different zone in place.
QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}

// The event holds its times in UTC while the occurrence keeps them as passed in. Tests that never
// look at the id share the default one.
models::EventOccurrence occurrence(QDateTime start, QDateTime end, QString id = "e") {
  auto event = std::make_shared<models::CalendarEvent>();
  event->id = std::move(id);
  event->startsAt = start.toUTC();
  event->endsAt = end.toUTC();
  return {event, start, end};
}

models::TaskPtr task(QDateTime due) {
  auto t = std::make_shared<models::Task>();
  t->id = "t";
  t->dueAt = due.toUTC();
  return t;
}

// The scale is 56 pixels to the hour, so 60 minutes come to 56 and 20 minutes to about 18.67.
double px(int minutes) { return minutesToPixels(minutes); }

// What a case expects of one placed box: top and bottom in pixels, then its column, the number of
// columns in its group and its cascade indent.
struct Box {
  double top, bottom;
  int column, columns, indent;
};

// Minutes of the day: start and end of each event.
struct Span {
  int from, to;
};

// Ids are the positions in the list, from "0". Minutes are added to the day's midnight as elapsed
// seconds, so a span may also run past 1440 into the next day.
std::vector<models::EventOccurrence> events(std::initializer_list<Span> spans) {
  std::vector<models::EventOccurrence> out;
  int n = 0;
  for (const Span& s : spans) {
    out.push_back(occurrence(local(day, 0).addSecs(s.from * 60), local(day, 0).addSecs(s.to * 60),
                             QString::number(n++)));
  }
  return out;
}

TEST(TimeGridLayout, ColumnsAndCascadeOfTheCasesThatMatter) {
  struct Case {
    const char* name;
    std::vector<models::EventOccurrence> events;
    bool cascade;
    std::vector<Box> boxes;  // in sorted order
  };
  // In the first case the third event starts at 600, just as the first one ends, so it takes
  // column 0 again. The second event, 570 to 630, touches both and holds the three in one group,
  // which is why all of them count two columns.
  const Case cases[] = {
      {"a group of three: the third starts before the group ends",
       events({{540, 600}, {570, 630}, {600, 660}}),
       false,
       {{px(540), px(600), 0, 2, 0}, {px(570), px(630), 1, 2, 0}, {px(600), px(660), 0, 2, 0}}},
      {"touching boxes are two groups, each full width",
       events({{540, 600}, {600, 660}}),
       false,
       {{px(540), px(600), 0, 1, 0}, {px(600), px(660), 0, 1, 0}}},
      {"same start: the longer first, in column 0",
       events({{540, 600}, {540, 660}}),
       false,
       {{px(540), px(660), 0, 2, 0}, {px(540), px(600), 1, 2, 0}}},
      {"a zero-length event is 20 minutes tall",
       events({{720, 720}}),
       false,
       {{px(720), px(720) + 18.666666666666668, 0, 1, 0}}},
      {"cascade: a later event inside a longer one is indented",
       events({{540, 720}, {600, 660}}),
       true,
       {{px(540), px(720), 0, 1, 0}, {px(600), px(660), 0, 1, 1}}},
      {"cascade: 18.7 pixels apart, side by side",
       events({{540, 600}, {560, 600}}),
       true,
       {{px(540), px(600), 0, 2, 0}, {px(560), px(600), 1, 2, 0}}},
      {"cascade: the first ended, a new cluster without indent",
       events({{540, 560}, {565, 600}}),
       true,
       {{px(540), px(560), 0, 1, 0}, {px(565), px(600), 0, 1, 0}}},
      {"cascade: one step past the deepest cluster overlapped",
       events({{480, 720}, {540, 700}, {600, 650}}),
       true,
       {{px(480), px(720), 0, 1, 0}, {px(540), px(700), 0, 1, 1}, {px(600), px(650), 0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two paths start differently: layoutCascade works on boxes that placeDay has already cut
    // and sorted, while layoutDay takes the raw events.
    const auto placed =
        c.cascade ? layoutCascade(placeDay(c.events, {}, day)) : layoutDay(c.events, {}, day);
    // A wrong count has to stop the test here, since the loop indexes the expected boxes by the
    // placed ones.
    ASSERT_EQ(placed.size(), c.boxes.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_DOUBLE_EQ(placed[i].top, c.boxes[i].top);
      EXPECT_DOUBLE_EQ(placed[i].bottom, c.boxes[i].bottom);
      EXPECT_EQ(placed[i].column, c.boxes[i].column);
      EXPECT_EQ(placed[i].columns, c.boxes[i].columns);
      EXPECT_EQ(placed[i].indent, c.boxes[i].indent);
    }
  }
}

// The late task is passed before the nine o'clock one and comes out last, which shows that boxes
// are ordered by their top and not by input.
TEST(TimeGridLayout, EventsAreCutAtTheDayTasksAtItsEndAndTiesKeepTheirOrder) {
  const auto yesterday = occurrence(local(day.addDays(-1), 22), local(day, 1), "across");
  const auto tonight = occurrence(local(day, 23), local(day.addDays(1), 2), "night");
  const auto late = task(local(day, 23, 50));
  const auto nine = task(local(day, 9));
  const auto a = occurrence(local(day, 9), local(day, 10), "a");
  const auto b = occurrence(local(day, 9), local(day, 10), "b");
  const auto boxes = placeDay({yesterday, tonight, a, b}, {late, nine}, day);
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].occurrence->event->id, "across");
  // The event began at 22:00 the day before, so only its hour after midnight is left: 0 to 60
  // minutes, or 56 pixels.
  EXPECT_DOUBLE_EQ(boxes[0].top, 0);
  EXPECT_DOUBLE_EQ(boxes[0].bottom, px(60));
  // Equal tops and heights keep their order: events first, then tasks.
  EXPECT_EQ(boxes[1].occurrence->event->id, "a");
  EXPECT_EQ(boxes[2].occurrence->event->id, "b");
  EXPECT_EQ(boxes[3].task, nine);
  // A task has no length of its own and is drawn 36 minutes tall: 36 / 60 * 56 = 33.6 pixels.
  EXPECT_DOUBLE_EQ(boxes[3].bottom, px(540) + 33.6);
  EXPECT_EQ(boxes[4].occurrence->event->id, "night");
  // The event runs on to 02:00, but its box stops at midnight, 24 * 56 = 1344 pixels down.
  EXPECT_DOUBLE_EQ(boxes[4].bottom, dayColumnHeight);
  EXPECT_EQ(boxes[5].task, late);
  EXPECT_DOUBLE_EQ(boxes[5].bottom, dayColumnHeight);  // 10 minutes, not 36
}

TEST(TimeGridLayout, AClockChangeDayEndsOffTheGrid) {
  // Has to be in place before the first call of local, which reads the current zone.
  ScopedLocalZone berlin("Europe/Berlin");
  struct Case {
    QDate day;
    double end;
    int fourOClockMinutes;  // elapsed at local 04:00
  };
  // In March the clock skips an hour, so the day has 23 hours, 23 * 56 = 1288 pixels, and 04:00
  // comes 180 minutes after midnight. In October an hour repeats: 25 * 56 = 1400 pixels, and 04:00
  // comes after 300 minutes.
  const Case cases[] = {{QDate(2026, 3, 29), 1288, 180}, {QDate(2026, 10, 25), 1400, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day.toString().toStdString());
    const auto boxes = placeDay({occurrence(local(c.day, 4), local(c.day.addDays(1), 0))},
                                {task(local(c.day, 23, 50))}, c.day);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[0].top, px(c.fourOClockMinutes));
    EXPECT_DOUBLE_EQ(boxes[0].bottom, c.end);
    // The task at 23:50 is cut at the real end of the day, ten minutes on, and not at the 1344
    // pixels of an ordinary one.
    EXPECT_DOUBLE_EQ(boxes[1].bottom, c.end);
    // A minute turns back into the time by the same exact span.
    EXPECT_EQ(timeOfMinutes(c.day, c.fourOClockMinutes), local(c.day, 4));
  }
}

TEST(TimeGridLayout, BoxesSharingAColumnNeverOverlap) {
  // The fixed seed makes each run draw the same 200 rounds, so a failure that names its round can
  // be repeated.
  QRandomGenerator random(29);
  for (int round = 0; round < 200; ++round) {
    std::vector<models::EventOccurrence> items;
    const int n = 1 + static_cast<int>(random.bounded(40));
    for (int i = 0; i < n; ++i) {
      // Starts cover 0 to 1439 and lengths 0 to 239 minutes, so zero-length events and events that
      // cross midnight both turn up among the drawn ones.
      const int from = static_cast<int>(random.bounded(1440));
      const int length = static_cast<int>(random.bounded(240));
      items.push_back(occurrence(local(day, 0).addSecs(from * 60),
                                 local(day, 0).addSecs((from + length) * 60)));
    }
    const auto boxes = layoutDay(items, {}, day);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      ASSERT_LT(boxes[i].column, boxes[i].columns);
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (boxes[i].column != boxes[j].column) continue;
        // Both comparisons are strict: a box that ends at 560 and one that starts at 560 only
        // touch, and may share a column.
        const bool overlap = boxes[i].top < boxes[j].bottom && boxes[j].top < boxes[i].bottom;
        ASSERT_FALSE(overlap) << "round " << round << ": boxes " << i << " and " << j;
        // Overlapping boxes are in one group and share its width.
      }
      // A second pass over the pairs, because the loop above skips those in different columns, and
      // it is the overlapping boxes in different columns that must agree on the number of columns.
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (boxes[i].top < boxes[j].bottom && boxes[j].top < boxes[i].bottom) {
          ASSERT_EQ(boxes[i].columns, boxes[j].columns);
        }
      }
    }
  }
}

TEST(TimeGridLayout, WhatDoesNotFitSideBySideIsCountedInAChip) {
  // n events of the same hour, and apart from them, later, m more of another.
  const auto crowd = [](int n, int from, int to) {
    // Events with the same hour all overlap, so one crowd makes one group. The starting minute is
    // part of the id, which keeps the ids of two crowds apart.
    std::vector<models::EventOccurrence> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(occurrence(local(day, 0).addSecs(from * 60), local(day, 0).addSecs(to * 60),
                               QString::number(from) + "-" + QString::number(i)));
    }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<models::EventOccurrence> events;
    double width;
    bool cascade;
    int shown;                // boxes drawn
    std::vector<int> counts;  // the chips' counts, top to bottom
  };
  // The two hours do not meet, so they form two groups, and each is capped on its own: one box
  // shown and seven counted in both.
  std::vector<models::EventOccurrence> twoHours = crowd(8, 540, 600);
  for (auto& o : crowd(8, 840, 900)) twoHours.push_back(o);
  // The widths sit around 24 pixels a box: 144 / 6 and 720 / 30 are both exactly 24, so nothing is
  // hidden. At 160 pixels, five boxes and the chip make six slots of about 26.7, while a seventh
  // would bring them down to 22.9.
  const Case cases[] = {
      {"a week's day at 420 px: one box and the chip", crowd(30, 600, 660), 52, false, 1, {29}},
      {"a week's day at 1200 px: five boxes and the chip",
       crowd(30, 600, 660),
       160,
       false,
       5,
       {25}},
      {"room for all: no chip", crowd(30, 600, 660), 720, false, 30, {}},
      {"as many as fit: no chip", crowd(6, 600, 660), 144, false, 6, {}},
      {"narrower than one box: the chip alone", crowd(3, 600, 660), 20, false, 0, {3}},
      {"two crowded hours, a chip each", twoHours, 52, false, 2, {7, 7}},
      {"the one-day grid at 420 px", crowd(30, 600, 660), 368, true, 14, {16}},
      {"the one-day grid at 1200 px", crowd(30, 600, 660), 1148, true, 30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Not const, because capping marks the boxes that are left out as hidden, and the checks below
    // read that mark.
    std::vector<Placed> boxes =
        c.cascade ? layoutCascade(placeDay(c.events, {}, day)) : layoutDay(c.events, {}, day);
    const std::vector<MoreChip> chips =
        c.cascade ? capCascade(boxes, c.width, 0, 0) : capColumns(boxes, c.width);
    std::vector<int> seen(boxes.size(), 0);
    int shown = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].hidden) continue;
      ++shown;
      ++seen[i];
      const QRectF r = c.cascade ? cascadeBoxGeometry(boxes[i], c.width, 0, 0)
                                 : columnBoxGeometry(boxes[i], c.width);
      // The two pixels are the gap, one on each side, that the geometry takes off a slot.
      EXPECT_GE(r.width(), minBoxWidth - 2) << i;
    }
    std::vector<int> counts;
    for (const MoreChip& chip : chips) {
      counts.push_back(static_cast<int>(chip.hidden.size()));
      // A chip refers to its boxes by their index in the list that was capped, so that list must
      // not be reordered between capping and reading the chips.
      for (std::size_t i : chip.hidden) {
        EXPECT_TRUE(boxes[i].hidden);
        ++seen[i];
        // The chip lies where the boxes it counts begin.
        EXPECT_LE(chip.slot.top, boxes[i].top);
        EXPECT_GT(chip.slot.bottom, boxes[i].top);
      }
      const QRectF r = c.cascade ? cascadeBoxGeometry(chip.slot, c.width, 0, 0)
                                 : columnBoxGeometry(chip.slot, c.width);
      // A chip may be narrower than a box has to be: in the 20-pixel case it stands alone in the
      // whole width, so only a positive width is asked of it.
      EXPECT_GT(r.width(), 0);
      EXPECT_LE(r.right(), c.width);
    }
    EXPECT_EQ(shown, c.shown);
    // Comparing the whole list also checks the order of the chips and that there are no extra
    // ones.
    EXPECT_EQ(counts, c.counts);
    // Every event is drawn or counted, and only once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(boxes.size()));
  }
}

TEST(TimeGridLayout, GeometryOfBothGrids) {
  // A box from 100 to 150 px; the expected rectangles are worked out by hand.
  const auto at = [](int column, int columns, int indent) {
    // Fills in just the fields that the geometry reads; the box carries neither an event nor a
    // task.
    Placed box;
    box.top = 100;
    box.bottom = 150;
    box.column = column;
    box.columns = columns;
    box.indent = indent;
    return box;
  };
  // Side by side: half of 200 each, a pixel of gap all round.
  EXPECT_EQ(columnBoxGeometry(at(0, 2, 0), 200), QRectF(1, 101, 98, 48));
  // The second of two columns starts at 200 / 2 = 100; one pixel comes off each side, which gives
  // 101 and a width of 98.
  EXPECT_EQ(columnBoxGeometry(at(1, 2, 0), 200), QRectF(101, 101, 98, 48));
  EXPECT_EQ(columnBoxGeometry(at(2, 3, 0), 300), QRectF(201, 101, 98, 48));

  struct Case {
    const char* what;
    Placed box;
    double width, lanes;
    int maxIndent;
    QRectF expected;
  };
  // In the cascade, 4 pixels stay free at the right edge: 100 - 4 = 96, less the gap of a pixel on
  // each side, gives the 94 of the unindented box. Lanes move the left edge as well: with 40
  // pixels of them the box starts at 41 and is 200 - 40 - 4 - 2 = 154 wide.
  const Case cases[] = {
      // The step is capped at 32: 22 + 32 = 54 px in, then (200 - 54 - 4) / 2 = 71 per column.
      {"capped step, second column", at(1, 2, 1), 200, 22, 2, QRectF(126, 101, 69, 48)},
      {"capped step, first column", at(0, 2, 1), 200, 22, 2, QRectF(55, 101, 69, 48)},
      // 0.45 * 100 / 2 = 22.5 per step, two steps: 45 px in, 100 - 45 - 4 = 51 wide.
      {"step of 0.45 of the width", at(0, 1, 2), 100, 0, 2, QRectF(46, 101, 49, 48)},
      {"an unindented box beside indented ones", at(0, 1, 0), 100, 0, 2, QRectF(1, 101, 94, 48)},
      {"no cascade, no lanes", at(0, 1, 0), 200, 0, 0, QRectF(1, 101, 194, 48)},
      {"no cascade, two lanes", at(0, 1, 0), 200, 40, 0, QRectF(41, 101, 154, 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cascadeBoxGeometry(c.box, c.width, c.lanes, c.maxIndent), c.expected);
  }
}

TEST(TimeGridLayout, PositionsToMinutes) {
  // The inverse of what is tested. It takes fractions and values outside the day, so a case can
  // name a pointer above the column as -10 minutes.
  const auto y = [](double minutes) { return minutes / 60 * hourHeight; };
  struct Case {
    double minutes;
    int drop, press, click;
  };
  // A drop goes to the nearest quarter, a press back to the quarter it is in and a click back to
  // the half hour. At 1435 the nearest quarter would be 1440, past the last start allowed, so the
  // drop stays at 1425. At -10 a click rounds down to -30 and not towards zero.
  const Case cases[] = {
      {607, 600, 600, 600},      // 7 past: the hour
      {608, 615, 600, 600},      // 8 past: the quarter
      {614, 615, 600, 600},      // a press 14 past: the hour
      {629, 630, 615, 600},      // a click 29 past: the hour
      {631, 630, 630, 630},      // 31 past: the half hour
      {1435, 1425, 1425, 1410},  // 23:55: drops and presses clamp, clicks do not
      {-10, 0, 0, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(dropMinutes(y(c.minutes)), c.drop);
    EXPECT_EQ(pressMinutes(y(c.minutes)), c.press);
    EXPECT_EQ(clickMinutes(y(c.minutes)), c.click);
  }
  // 567 px is exactly 607.5 minutes: a half rounds away from zero.
  EXPECT_EQ(dropMinutes(567), 615);
  // The same position is a half for the drop and plainly inside the quarter for the press, so the
  // two differ by 15 minutes.
  EXPECT_EQ(pressMinutes(567), 600);
}

}  // namespace
}  // namespace features::calendar::time_grid_layout_test
