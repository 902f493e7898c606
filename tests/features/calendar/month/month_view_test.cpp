// The month view over the demo data: rows of a month, what a cell shows at
// its size, paging by wheel, swipe and focus, drops on a cell, double taps,
// and the day agenda.
#include "features/calendar/month/month_view.h"

#include "../calendar_screen_harness.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "layout_check.h"
#include "painted_text_check.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <set>

namespace features::calendar::month_view_test {
namespace {

using detail::DayCell;
using detail::MonthGrid;
using testing::CalendarWindow;
using testing::local;

// A Saturday away from the demo's own data (its series fill the weekdays).
const QDate quiet(2026, 6, 13);

// The position is fixed and only the angle varies: negative is towards the user. There is no pixel
// delta, as with an ordinary mouse wheel.
void wheel(QWidget* target, int angle) {
  QWheelEvent event(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
}

TEST(MonthGrid, RowsOfAMonth) {
  struct Case {
    QDate month;
    int rows;
    QDate firstCell;
    QDate lastCell;
  };
  // The grid runs from the Monday on or before the first and ends outside the month. The days
  // after the month's last are 7, 6 and 12 in these cases: March 2026 touches six weeks, and the
  // sixth ends on 5 April, yet a seventh row follows.
  const Case cases[] = {
      // Starts on a Monday with 28 days: the fifth row is all March.
      {QDate(2021, 2, 1), 5, QDate(2021, 2, 1), QDate(2021, 3, 7)},
      // Ends on Monday the 31st: six rows, none wholly June.
      {QDate(2021, 5, 1), 6, QDate(2021, 4, 26), QDate(2021, 6, 6)},
      // Six weeks of its own and one of April.
      {QDate(2026, 3, 1), 7, QDate(2026, 2, 23), QDate(2026, 4, 12)},
  };
  CalendarWindow w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(MonthGrid::rowsOf(c.month), c.rows);
    auto* grid = w.show(new MonthGrid(w.container(), c.month), {700, 600});
    // The cells are checked to be there before front and back are read.
    ASSERT_EQ(grid->cells().size(), static_cast<size_t>(c.rows * 7));
    EXPECT_EQ(grid->cells().front().day(), c.firstCell);
    EXPECT_EQ(grid->cells().back().day(), c.lastCell);
    EXPECT_FALSE(grid->cells().back().inMonth());
    // Every turn shows a new grid in the same window, so the old one is removed first.
    delete grid;
  }
}

// The width decides between lines and dots, the height how many lines fit. What does not fit is
// counted in a last line, and where even the count has no room the cell falls back to dots.
TEST(MonthGrid, WhatACellShowsAtItsSize) {
  CalendarWindow w;
  const QDate day = quiet;
  for (int i = 0; i < 4; ++i) {
    w.addEvent(QStringLiteral("Встреча %1").arg(i), local(day, 9 + i), local(day, 10 + i));
  }
  const QDate three = day.addDays(1);
  for (int i = 0; i < 3; ++i) {
    w.addEvent(QStringLiteral("Звонок %1").arg(i), local(three, 9 + i), local(three, 10 + i));
  }
  // The field maxChips is the room for lines, whatever the day holds, while chips, hidden and dots
  // are what the cell makes of its events. A new case needs hidden to be the events without a line
  // only where the count is shown; with dots it is 0.
  struct Case {
    const char* name;
    QDate day;
    int cellWidth, cellHeight;
    bool lines;
    int maxChips, chips, hidden, dots;
  };
  // Four events with room for three lines show two, as the third line goes to the count of the
  // other two. Three events in the same room show all three. With room for one line the count
  // takes it, so no event has a line and all four are hidden.
  const Case cases[] = {
      {"71 wide: dots", day, 71, 105, false, 3, 0, 0, 4},
      {"72 wide: lines", three, 72, 105, true, 3, 3, 0, 0},
      {"four at 105: two and ещё 2", day, 72, 105, true, 3, 2, 2, 0},
      // Shorter than a line: the count alone where it fits, else dots.
      {"at 48: no line's room, ещё 4", day, 80, 48, true, 0, 0, 4, 0},
      {"at 46: not even ещё, dots", day, 80, 46, true, 0, 0, 0, 4},
      {"at 46, three: three dots", three, 80, 46, true, 0, 0, 0, 3},
      {"narrow and short: dots", day, 60, 40, false, 0, 0, 0, 4},
      {"at 49: one line's room, ещё 4", day, 80, 49, true, 1, 0, 4, 0},
      {"tall: six at most", day, 80, 400, true, 6, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int rows = MonthGrid::rowsOf(c.day);
    // The window is sized from the cell, so that the grid divides evenly: 72 wide gives 7 × 72 =
    // 504, and the height is the header plus the rows times the cell's height.
    auto* grid = w.show(new MonthGrid(w.container(), c.day),
                        {7 * c.cellWidth, int(MonthGrid::kHeaderHeight) + rows * c.cellHeight});
    const DayCell* cell = grid->cellFor(c.day);
    ASSERT_NE(cell, nullptr);
    // The thresholds differ by a single pixel, 71 against 72 and 48 against 49, so a cell of any
    // other size would make the expectations below meaningless.
    ASSERT_EQ(cell->size(), QSize(c.cellWidth, c.cellHeight));
    EXPECT_EQ(cell->showsLines(), c.lines);
    EXPECT_EQ(cell->maxChips(), c.maxChips);
    EXPECT_EQ(static_cast<int>(cell->chips().size()), c.chips);
    EXPECT_EQ(cell->hiddenCount(), c.hidden);
    EXPECT_EQ(cell->dotCount(), c.dots);
    delete grid;
  }
}

// At the largest scales today's mark stays a circle round its number, and a
// short cell's dots lie whole inside it.
TEST(MonthGrid, TodaysCircleAndTheDotsAtTheLargestScales) {
  // The metrics belong to the whole application and would carry over into later tests, so the old
  // ones are kept and put back at the end.
  const widgets::Metrics before = widgets::Metrics::application();
  widgets::Metrics::setApplication(widgets::Metrics(1.4, 1.6));
  {
    CalendarWindow w;
    const QDate today = testing::harnessToday();
    const QDate busy = quiet;
    for (int i = 0; i < 4; ++i) {
      w.addEvent(QStringLiteral("Встреча %1").arg(i), local(busy, 9 + i), local(busy, 10 + i));
    }
    // The two days stand for their months and also pick the check: today's cell is examined for
    // its circle, the busy Saturday for its dots.
    for (const QDate month : {today, busy}) {
      SCOPED_TRACE(month.toString(Qt::ISODate).toStdString());
      const int rows = MonthGrid::rowsOf(month);
      // Cells too narrow for lines and too short for dots under the number.
      auto* grid =
          w.show(new MonthGrid(w.container(), month),
                 {7 * 96,
                  widgets::Metrics::of(w.h.window.get()).px(MonthGrid::kHeaderHeight) + rows * 48});
      // The checks read the painted pixels, since the cell's own answers say what it means to show
      // but not whether the drawing is cut off.
      const QImage image = grid->grab().toImage();
      const DayCell* cell = grid->cellFor(month == busy ? busy : today);
      ASSERT_NE(cell, nullptr);
      const QRect box = cell->geometry();
      const core::ColorScheme& scheme = widgets::Theme::scheme(grid);
      // Gives the smallest rectangle round the pixels that pass the test, or an empty one if none
      // does. Stray pixels would widen it, so the tests passed in must be strict.
      const auto inked = [&](const QRect& area, auto&& test) {
        QRect found;
        for (int y = area.top(); y <= area.bottom(); ++y)
          for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y))) found |= QRect(x, y, 1, 1);
        return found;
      };
      if (month == today) {
        ASSERT_TRUE(cell->isToday());
        const QColor primary = widgets::roleColor(scheme.primary);
        // Only pixels of exactly the primary colour count, which leaves out the blended ones at
        // the edge. The two pixels of tolerance below allow for that.
        const QRect circle = inked(box, [&](const QColor& c) { return c == primary; });
        ASSERT_FALSE(circle.isEmpty());
        EXPECT_LE(std::abs(circle.width() - circle.height()), 2)
            << circle.width() << " by " << circle.height();
        // The same number can stand in a neighbouring month's cell, so a text is examined only if
        // it lies in today's cell as well.
        for (const auto& text : testing_layout::drawnTexts(grid, widgets::iconFontFamily())) {
          if (text.text != QString::number(today.day()) ||
              !box.contains(text.box.center().toPoint()))
            continue;
          EXPECT_FALSE(text.clipped);
          // The circle has to grow with the text: a number wider than its circle would stick out
          // at the sides.
          EXPECT_LE(text.box.width(), circle.width());
        }
      } else {
        ASSERT_EQ(cell->dotCount(), 4);
        // The dots are the event's colour: much more saturated than anything
        // else in a quiet cell.
        const QRect dots =
            inked(box, [](const QColor& c) { return c.hsvSaturation() > 120 && c.value() > 60; });
        ASSERT_FALSE(dots.isEmpty());
        EXPECT_LT(dots.bottom(), box.bottom()) << "cut at the cell's bottom";
        // The dots must show nearly their full scaled side, with 1.5 pixels allowed for soft
        // edges. A dot cut by the cell would be lower than that.
        const double side = widgets::Metrics::of(grid).scaled(6);
        EXPECT_GE(dots.height(), side - 1.5);
      }
      delete grid;
    }
  }
  // Put back only after the block has closed the window, so that it lives its whole life under one
  // set of metrics.
  widgets::Metrics::setApplication(before);
}

// At a fractional desktop scale every line of the grid is as thick as the
// others, on whole device pixels.
TEST(MonthGrid, GridLinesAreEquallyThickAtAFractionalScale) {
  CalendarWindow w;
  const int rows = MonthGrid::rowsOf(quiet);
  // Lines that fall on whole and on half device pixels in turn.
  const int cellHeight = 91;
  // At 1.5 a column of 101 is 151.5 device pixels wide and a row of 91 is 136.5 high. Odd lines
  // therefore land on half pixels and even ones on whole pixels, counted from the grid's first
  // column and row, where plain rounding could make them differ.
  const int cellWidth = 101;
  auto* grid = w.show(new MonthGrid(w.container(), quiet),
                      {7 * cellWidth, int(MonthGrid::kHeaderHeight) + rows * cellHeight});
  const double ratio = 1.5;
  // The image has 1.5 times the grid's size and carries the ratio, so the grid paints itself as on
  // a display of that scale, whatever the scale of the machine running the test.
  QImage image((QSizeF(grid->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, so the surface colour is laid down before the grid is
  // painted over it.
  image.fill(widgets::roleColor(widgets::Theme::scheme(grid).surface));
  grid->render(&image);
  // Adds up the differences of the three channels; up to 6 in all counts as the same colour, so
  // slight shifts of shade are not taken for a line.
  const auto differs = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) >
           6;
  };
  // Down the left part of Saturday's cells (empty in the demo's data).
  const int x = static_cast<int>((5 * cellWidth + 12) * ratio);
  // Holds the distinct thicknesses found. A set with one entry means that the lines are all alike,
  // without fixing how many device pixels that is.
  std::set<int> across;
  for (int r = 1; r < rows; ++r) {
    const double line = MonthGrid::kHeaderHeight + r * cellHeight;
    // The colour 8 units below the line serves as the background, taken anew for each row, since
    // the cells need not share one colour.
    const QColor below = image.pixelColor(x, static_cast<int>((line + 8) * ratio));
    int thick = 0;
    // Looks 3 units to either side of where the line should be, about nine device pixels in all,
    // and counts those that stand out from the background.
    for (int y = static_cast<int>((line - 3) * ratio); y < static_cast<int>((line + 3) * ratio);
         ++y)
      thick += differs(image.pixelColor(x, y), below) ? 1 : 0;
    EXPECT_GE(thick, 1) << "row " << r;
    across.insert(thick);
  }
  EXPECT_EQ(across.size(), 1u) << "rows' lines of different thickness";
  // Across the columns, in the lower half of the second row.
  const int y = static_cast<int>((MonthGrid::kHeaderHeight + 1.7 * cellHeight) * ratio);
  // The same measurement turned by a quarter: here the background is sampled to the right of each
  // line.
  std::set<int> down;
  for (int c = 1; c < 7; ++c) {
    const double line = c * cellWidth;
    const QColor beside = image.pixelColor(static_cast<int>((line + 8) * ratio), y);
    int thick = 0;
    for (int x2 = static_cast<int>((line - 3) * ratio); x2 < static_cast<int>((line + 3) * ratio);
         ++x2)
      thick += differs(image.pixelColor(x2, y), beside) ? 1 : 0;
    EXPECT_GE(thick, 1) << "column " << c;
    down.insert(thick);
  }
  EXPECT_EQ(down.size(), 1u) << "columns' lines of different thickness";
  delete grid;
}

// The texts of the lines, their order, their filling and the mark for tasks, each in a cell of 100
// by 140 so that three lines fit.
TEST(MonthGrid, ChipsAndTheTaskMark) {
  CalendarWindow w;
  const QDate day = quiet;
  w.addEvent("Отпуск", local(day, 0), local(day.addDays(1), 0), std::nullopt, true);
  // From 20:00 to 21:00 on the next day is 25 hours. It is not marked all-day, yet it has to look
  // like such an event.
  w.addEvent("Ночная смена", local(day, 20), local(day.addDays(1), 21));
  // The title contains markup on purpose: it must come out letter for letter, tags and ampersand
  // included.
  w.addEvent("<b>Обед</b> & кофе", local(day, 13), local(day, 14));
  w.addTask("Сдать отчёт", local(day, 18));
  w.addTask("Готово", local(day.addDays(1), 18), false, true);
  // Overdue at the harness's now.
  const QDate today = testing::harnessToday();
  // One minute past midnight, so that the task is still of today but its time has gone by.
  w.addTask("Просрочено", local(today, 0).addSecs(60));
  auto* grid = w.show(new MonthGrid(w.container(), day), {7 * 100, 28 + 6 * 140});
  const DayCell* cell = grid->cellFor(day);
  ASSERT_EQ(cell->chips().size(), 3u);
  // The all-day event comes first. The long night shift is drawn filled like it but is placed by
  // its start, after the 13:00 event.
  EXPECT_TRUE(cell->chips()[0].isSolid());
  EXPECT_EQ(cell->chips()[0].text(), "Отпуск");
  EXPECT_FALSE(cell->chips()[1].isSolid());  // 13:00 starts before the night shift
  EXPECT_EQ(cell->chips()[1].text(), "13:00 <b>Обед</b> & кофе");
  EXPECT_TRUE(cell->chips()[2].isSolid());  // 25 hours: all-day-like
  EXPECT_TRUE(cell->hasTaskMark());
  // The Saturday lies in June while the harness's today is in March, so its open task is not yet
  // due.
  EXPECT_FALSE(cell->taskMarkOverdue());
  // A done task leaves the cell's mark.
  EXPECT_FALSE(grid->cellFor(day.addDays(1))->hasTaskMark());
  delete grid;

  auto* current = w.show(new MonthGrid(w.container(), today), {700, 600});
  EXPECT_TRUE(current->cellFor(today)->isToday());
  EXPECT_TRUE(current->cellFor(today)->hasTaskMark());
  EXPECT_TRUE(current->cellFor(today)->taskMarkOverdue());
}

TEST(MonthView, PagingFocusesTodayOrTheFirstAndTheAgendaFollows) {
  CalendarWindow w;
  auto* view = w.show(new MonthView(w.container()));
  const QDate today = testing::harnessToday();
  // Page numbers count months from the base page, which is the month of the harness's today: 1200
  // is March 2026, 1188 is twelve months earlier, and 1210 is January 2027. Page 0 is thus 1200
  // months, or a hundred years, before.
  EXPECT_EQ(view->currentPage(), MonthView::kBasePage);
  EXPECT_EQ(view->monthFor(1201), QDate(2026, 4, 1));
  EXPECT_EQ(view->monthFor(1188), QDate(2025, 3, 1));
  EXPECT_EQ(view->pageFor(QDate(2027, 1, 1)), 1210);
  EXPECT_EQ(view->monthFor(0), QDate(1926, 3, 1));

  view->animateToPage(1201);
  w.animate();
  EXPECT_EQ(view->currentPage(), 1201);
  // Today is not in April, so paging there focuses the first. Going back to March below focuses
  // today instead, not 1 March.
  EXPECT_EQ(w.focused(), QDate(2026, 4, 1));
  EXPECT_EQ(view->agenda()->day(), QDate(2026, 4, 1));
  EXPECT_EQ(view->currentGrid()->month(), QDate(2026, 4, 1));
  view->animateToPage(1200);
  w.animate();
  EXPECT_EQ(w.focused(), today);

  // A focus elsewhere pages there.
  w.focus(QDate(2026, 11, 17));
  // The focus sets off the paging by itself, without a call to the view. The page arrives only
  // once the animation has run.
  EXPECT_TRUE(view->isAnimating());
  w.animate();
  EXPECT_EQ(view->currentPage(), 1208);
  // Here the paging follows the focus. If arriving at the page picked a day as it does after a
  // swipe, the 17th would be replaced by the first.
  EXPECT_EQ(w.focused(), QDate(2026, 11, 17));  // the page's month is the focused one
  EXPECT_TRUE(view->currentGrid()->cellFor(QDate(2026, 11, 17))->isFocused());
}

// Enter on a day of the next or the last month pages there; the keyboard
// goes on in the month shown, on that day.
TEST(MonthView, EnterOnAnotherMonthsDayKeepsTheKeyboardOnTheGrid) {
  CalendarWindow w;
  auto* view = w.show(new MonthView(w.container()));
  // A widget reports the focus only in the active window, so this comes before the checks of
  // hasFocus.
  QApplication::setActiveWindow(w.h.window.get());
  // The turns build on each other: the first goes from March to April by way of 12 April, March's
  // last cell, and the second starts on April and goes back through its first cell.
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "next month" : "last month");
    MonthGrid* grid = view->currentGrid();
    grid->setFocus(Qt::TabFocusReason);
    w.settle();
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, forward ? Qt::Key_End : Qt::Key_Home);
    const DayCell& edge = grid->cells()[static_cast<std::size_t>(grid->focusedItem())];
    ASSERT_FALSE(edge.inMonth());
    // The day is copied before the key is sent, because edge refers into the old grid, which the
    // view may drop once the page has changed.
    const QDate day = edge.day();
    QTest::keyClick(grid, Qt::Key_Return);
    w.animate();
    // The old pointer is only compared from here on, not followed.
    ASSERT_NE(view->currentGrid(), grid);
    MonthGrid* shown = view->currentGrid();
    EXPECT_TRUE(shown->hasFocus());
    // The cursor's index is negative when there is none, so it is checked before it is used to
    // look up a cell.
    ASSERT_GE(shown->focusedItem(), 0);
    EXPECT_EQ(shown->cells()[static_cast<std::size_t>(shown->focusedItem())].day(), day);
  }
}

// The arrows go on past the grid's edge into the next or the last month, as
// a swipe does; Tab into the grid comes to the focused day wherever the
// cursor was left.
TEST(MonthView, ArrowsGoOnIntoTheNextAndTheLastMonthAndTabComesToTheFocusedDay) {
  CalendarWindow w;
  auto* view = w.show(new MonthView(w.container()));
  QApplication::setActiveWindow(w.h.window.get());
  MonthGrid* grid = view->currentGrid();
  // Needs a grid with a cursor: a negative index would turn into a huge one in the cast.
  const auto cursorDay = [](MonthGrid* g) {
    return g->cells()[static_cast<std::size_t>(g->focusedItem())].day();
  };
  grid->setFocus(Qt::TabFocusReason);
  w.settle();
  ASSERT_TRUE(grid->hasFocus());
  EXPECT_EQ(cursorDay(grid), w.focused());
  QTest::keyClick(grid, Qt::Key_Home);
  // Moving the cursor does not move the focused day, so the two now differ. That makes the return
  // by Tab below a real test.
  ASSERT_NE(cursorDay(grid), w.focused());
  grid->clearFocus();
  grid->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(cursorDay(grid), w.focused());

  // The field days is how far the second key goes from the edge: a week for up and down, a day for
  // left and right, negative for backwards.
  struct Edge {
    Qt::Key toEdge, past;
    int days;
  };
  // The cases run in one window, each from the month the last one reached: two steps forward, then
  // two back. The first goes from March's last cell, 12 April, down a week to 19 April, and so
  // shows April.
  for (const Edge& e : {Edge{Qt::Key_End, Qt::Key_Down, 7}, Edge{Qt::Key_End, Qt::Key_Right, 1},
                        Edge{Qt::Key_Home, Qt::Key_Up, -7}, Edge{Qt::Key_Home, Qt::Key_Left, -1}}) {
    SCOPED_TRACE(e.days);
    MonthGrid* from = view->currentGrid();
    QTest::keyClick(from, e.toEdge);
    const QDate edge = cursorDay(from);
    QTest::keyClick(from, e.past);
    w.animate();
    MonthGrid* shown = view->currentGrid();
    ASSERT_NE(shown, from);
    // The page follows the day the cursor lands on, not the edge cell it left.
    EXPECT_EQ(shown->month(), QDate(edge.addDays(e.days).year(), edge.addDays(e.days).month(), 1));
    EXPECT_TRUE(shown->hasFocus());
    ASSERT_GE(shown->focusedItem(), 0);
    EXPECT_EQ(cursorDay(shown), edge.addDays(e.days));
  }
}

TEST(MonthView, WheelBurstsMoveOneMonth) {
  // The time apartMs passes after every notch, the last one included, and pages is the distance
  // from the starting page.
  struct Case {
    const char* name;
    std::vector<int> angles;
    qint64 apartMs;
    int pages;
  };
  // The pause is counted from the latest notch, not from the first: five notches 300 ms apart take
  // 1.2 seconds yet move one month, while a single pause of 400 ms lets the next notch count
  // again.
  const Case cases[] = {
      {"two notches 100 ms apart: one month", {-120, -120}, 100, 1},
      {"two notches 400 ms apart: two months", {-120, -120}, 400, 2},
      {"towards the user goes forward, away goes back", {120}, 400, -1},
      {"a delta below 1 is no step", {0}, 400, 0},
      {"a burst that keeps going stays one month", {-120, -120, -120, -120, -120}, 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so that no burst or page from the case before carries over.
    CalendarWindow w;
    auto* view = w.show(new MonthView(w.container()));
    for (int angle : c.angles) {
      wheel(view->pager(), angle);
      w.settle();
      // The driver and the harness are moved on by the same time, so that neither lags behind the
      // other between two notches.
      w.driver.advanceBy(c.apartMs);
      w.h.advance(c.apartMs);
    }
    w.animate();
    EXPECT_EQ(view->currentPage(), MonthView::kBasePage + c.pages);
  }
}

// Distance alone does not page. The same 150 pixels do so in 100 ms, which is 1500 pixels a
// second, but not in a whole second.
TEST(MonthView, AFastHorizontalSwipeChangesTheMonth) {
  struct Case {
    const char* name;
    int dx;
    qint64 ms;
    int pages;
  };
  const Case cases[] = {
      {"leftward fast: next month", -150, 100, 1},
      {"rightward fast: previous month", 150, 100, -1},
      {"slow: nothing", -150, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarWindow w;
    auto* view = w.show(new MonthView(w.container()));
    const QDate focused = w.focused();
    MonthGrid* grid = view->currentGrid();
    // A cell in the middle of March leaves room for the swipe to either side within the grid.
    const QPoint from = grid->cellFor(QDate(2026, 3, 18))->geometry().center();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
      // The time moves before the mouse does, so each step of 30 pixels takes its share: 20 ms in
      // the fast cases, 200 ms in the slow one.
      w.h.advance(c.ms / steps);
      QTest::mouseMove(grid, from + QPoint(c.dx * i / steps, 0));
    }
    QTest::mouseRelease(grid, Qt::LeftButton, {}, from + QPoint(c.dx, 0));
    w.animate();
    EXPECT_EQ(view->currentPage(), MonthView::kBasePage + c.pages);
    if (c.pages == 0) {
      // A slow drag that ends on another cell must not focus a day, neither the one pressed nor
      // the one released on.
      EXPECT_EQ(w.focused(), focused);  // no tap either
    }
  }
}

TEST(MonthView, AMouseSwipeOfOneQuickMovePagesTheMonth) {
  // A mouse gives few moves: the press, one move, a short hold, the release.
  struct Case {
    const char* name;
    qint64 holdMs;
    int pages;
  };
  // The whole gesture counts, hold included. With 60 ms it is 150 pixels in 90 ms, some 1700 a
  // second; with 400 ms it is 430 ms and about 350 a second, though the move itself was equally
  // quick.
  const Case cases[] = {
      {"released 60 ms after the move: 150 px in 90 ms", 60, 1},
      {"held 400 ms before the release: no swipe", 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarWindow w;
    auto* view = w.show(new MonthView(w.container()));
    MonthGrid* grid = view->currentGrid();
    const QPoint from = grid->cellFor(QDate(2026, 3, 18))->geometry().center();
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    w.h.advance(30);
    QTest::mouseMove(grid, from + QPoint(-150, 0));
    w.h.advance(c.holdMs);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, from + QPoint(-150, 0));
    w.animate();
    EXPECT_EQ(view->currentPage(), MonthView::kBasePage + c.pages);
  }
}

TEST(MonthView, ATapFocusesADoubleTapCreatesAtNine) {
  CalendarWindow w;
  auto* view = w.show(new MonthView(w.container()));
  MonthGrid* grid = view->currentGrid();
  const QPoint at = grid->cellFor(QDate(2026, 3, 24))->geometry().center();
  QTest::mouseClick(grid, Qt::LeftButton, {}, at);
  w.settle();
  // The single tap must have its effect on its own, before the double tap is tried at the same
  // spot.
  EXPECT_EQ(w.focused(), QDate(2026, 3, 24));
  EXPECT_EQ(view->agenda()->day(), QDate(2026, 3, 24));
  EXPECT_EQ(view->agenda()->titleText(), "Вторник, 24 марта");
  QTest::mouseDClick(grid, Qt::LeftButton, {}, at);
  EventEditor* editor = nullptr;
  // The editor may open some turns of the event loop later, so it is awaited rather than looked up
  // at once.
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    editor = w.h.window->findChild<EventEditor*>();
    return editor && editor->isVisible();
  }));
  EXPECT_TRUE(editor->isNew());
  // A month cell gives a day but no hour, so the new event starts at nine on the day that was
  // tapped.
  EXPECT_EQ(editor->start(), local(QDate(2026, 3, 24), 9));
}

TEST(MonthView, ADropOnAnotherMonthsCellMovesAndPagesThere) {
  CalendarWindow w;
  const QDate day(2026, 3, 21);  // a Saturday
  const models::CalendarEvent moved = w.addEvent("Перенос", local(day, 15, 30), local(day, 16, 30));
  auto* view = w.show(new MonthView(w.container()));
  MonthGrid* grid = view->currentGrid();
  const DayCell* from = grid->cellFor(day);
  ASSERT_EQ(from->chips().size(), 1u);
  const QDate target(2026, 4, 4);  // in March's last rows
  const DayCell* cell = grid->cellFor(target);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->inMonth());

  // The hover follows the drag from cell to cell.
  CalendarItemMimeData mime(CalendarDragItem{nullptr, from->chips().front().occurrence()},
                            QPoint());
  const QPoint inFrom = from->geometry().topLeft() + QPoint(10, 10);
  const QPoint inTarget = cell->geometry().topLeft() + QPoint(10, 10);
  QDragEnterEvent enter(inFrom, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // The drag events are sent to the grid by hand, in the order a real drag would bring them, since
  // a real one would run its own loop and need a moving pointer.
  QCoreApplication::sendEvent(grid, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(from->isHovered());
  QDragMoveEvent over(inTarget, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid, &over);
  EXPECT_TRUE(over.isAccepted());
  // The cell left behind must lose its highlight when the next one gains it, or a drag would leave
  // a trail.
  EXPECT_FALSE(from->isHovered());
  EXPECT_TRUE(cell->isHovered());
  QDropEvent drop(QPointF(inTarget), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid, &drop);
  w.settle();
  w.animate();
  EXPECT_EQ(w.focused(), target);
  EXPECT_EQ(view->currentPage(), 1201);
  const auto events = w.container().read(state::eventsProvider).valueOrEmpty();
  auto it =
      std::find_if(events.begin(), events.end(), [&](const auto& e) { return e->id == moved.id; });
  ASSERT_NE(it, events.end());
  // The event keeps its wall-clock time and its length. The expected values are built from the
  // local time on the new day, so they hold even if the zone's offset differs between the two
  // dates.
  EXPECT_EQ((*it)->startsAt, local(target, 15, 30).toUTC());
  EXPECT_EQ((*it)->endsAt, local(target, 16, 30).toUTC());
  // The agenda has followed the focus to the target day, and the moved event is there.
  ASSERT_EQ(view->agenda()->eventRows().size(), 1u);
  EXPECT_EQ(view->agenda()->eventRows()[0].title, "Перенос");

  // Text from elsewhere is no calendar item.
  QMimeData text;
  text.setText("Перенос");
  // The page has changed, so the grid and its cells are fetched anew before anything is sent to
  // April.
  grid = view->currentGrid();
  const QPoint april = grid->cellFor(QDate(2026, 4, 20))->geometry().center();
  QDragEnterEvent other(april, Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(grid, &other);
  EXPECT_FALSE(other.isAccepted());
}

TEST(MonthView, ALineIsADragSourceOfItsOccurrence) {
  // What the drag looked like at the moment it ran. The faded line is noted here because the grid
  // forgets it as soon as the drag is over.
  struct Seen {
    QString eventId;
    QSize image;
    QPoint hotSpot;
    std::optional<std::pair<QDate, int>> faded;
  };
  auto seen = std::make_shared<std::vector<Seen>>();
  // The runner stands in for the real drag, which would block until a drop. It is called while the
  // grid still counts as dragging, so the grid can be asked for the line it fades.
  CalendarWindow w({1280, 1000}, {calendarDragRunnerProvider.overrideWithValue([seen](QDrag& drag) {
                     Seen s;
                     if (auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData())) {
                       s.eventId = data->item().occurrence->event->id;
                     }
                     // The size is taken in device-independent units, so it can be compared with
                     // the line's rectangle at any display scale.
                     s.image = drag.pixmap().deviceIndependentSize().toSize();
                     s.hotSpot = drag.hotSpot();
                     if (auto* grid = qobject_cast<MonthGrid*>(drag.source())) {
                       s.faded = grid->draggedChip();
                     }
                     seen->push_back(s);
                   })});
  const QDate day(2026, 3, 21);
  w.addEvent("Первое", local(day, 9), local(day, 10));
  const models::CalendarEvent second = w.addEvent("Второе", local(day, 11), local(day, 12));
  auto* view = w.show(new MonthView(w.container()));
  MonthGrid* grid = view->currentGrid();
  const DayCell* cell = grid->cellFor(day);
  ASSERT_EQ(cell->chips().size(), 2u);
  const QRect line = cell->chipRect(1);
  // The press is 20 right and 5 down from the line's corner. The same offset must come back as the
  // hot spot, or the picture would jump under the pointer.
  const QPoint grab = line.topLeft() + QPoint(20, 5);
  QTest::mousePress(grid, Qt::LeftButton, {}, grab);
  // Short of the drag distance: nothing yet.
  QTest::mouseMove(grid, grab + QPoint(1, 0));
  EXPECT_TRUE(seen->empty());
  // Four pixels past the system's drag distance, whatever that is set to on the machine.
  const QPoint away = grab + QPoint(0, QApplication::startDragDistance() + 4);
  QTest::mouseMove(grid, away);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, away);
  w.settle();
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->front().eventId, second.id);
  EXPECT_EQ(seen->front().image, line.size());
  EXPECT_EQ(seen->front().hotSpot, QPoint(20, 5));
  // The day and the index of the line: the second line of the day is index 1.
  EXPECT_EQ(seen->front().faded, std::optional(std::pair(day, 1)));
  EXPECT_FALSE(grid->draggedChip());  // shown in full again
  EXPECT_NE(w.focused(), day);        // a drag is no tap

  // Off the lines a press and a move stay a tap.
  const QPoint number = cell->geometry().topLeft() + QPoint(cell->size().width() / 2, 10);
  QTest::mousePress(grid, Qt::LeftButton, {}, number);
  QTest::mouseMove(grid, number + QPoint(0, QApplication::startDragDistance() + 4));
  QTest::mouseRelease(grid, Qt::LeftButton, {},
                      number + QPoint(0, QApplication::startDragDistance() + 4));
  w.settle();
  // The same vertical move from the day's number starts no drag, as there is no line under the
  // press, and still counts as a tap.
  EXPECT_EQ(seen->size(), 1u);
  EXPECT_EQ(w.focused(), day);
}

TEST(DayAgenda, ListsEventsAndTasksDoneOnesToo) {
  CalendarWindow w;
  const QDate day = quiet;
  w.addTask("Только сделанная", local(day, 10), false, true);
  auto* agenda = w.show(new DayAgenda(w.container(), day), {360, 500});
  // The day has no events, but a task is enough to hide the notice, even one that is done.
  EXPECT_FALSE(agenda->showsNoEvents());
  EXPECT_TRUE(agenda->showsTaskHeading());
  ASSERT_EQ(agenda->taskRows().size(), 1u);
  EXPECT_TRUE(agenda->taskRows()[0].struck);
  EXPECT_TRUE(agenda->eventRows().empty());

  // The same agenda moves on to an empty day: the notice appears, the task heading goes, and the
  // event added next makes the notice go again.
  agenda->setDay(day.addDays(1));
  EXPECT_TRUE(agenda->showsNoEvents());
  EXPECT_FALSE(agenda->showsTaskHeading());
  w.addEvent("Встреча", local(day.addDays(1), 10), local(day.addDays(1), 11));
  EXPECT_FALSE(agenda->showsNoEvents());
  ASSERT_EQ(agenda->eventRows().size(), 1u);
  EXPECT_EQ(agenda->eventRows()[0].title, "Встреча");
}

using Kind = DayAgenda::RowKind;

// Reduces the rows to their kinds, so that the whole order can be compared at once.
std::vector<Kind> kindsOf(const DayAgenda* agenda) {
  std::vector<Kind> out;
  for (const auto& row : agenda->rows()) out.push_back(row.kind);
  return out;
}

TEST(DayAgenda, RowsInOrderPaintedWithoutAWidgetEach) {
  CalendarWindow w({1280, 800});
  const QDate day = quiet;
  w.focus(day);
  // Added before the earlier event, so the order checked below has to come from the start times
  // and not from the order of adding.
  w.addEvent("Второе", local(day, 11), local(day, 12));
  w.addEvent("", local(day, 9), local(day, 10));
  w.addTask("Отчёт", local(day, 18));
  w.addTask("Сделано", local(day, 19), false, true);
  auto* view = w.show(new MonthView(w.container()));
  DayAgenda* agenda = view->agenda();
  EXPECT_EQ(agenda->titleText(), "Суббота, 13 июня");
  // The title and the room at the end are rows too. Positions in rows() and in the model are
  // therefore not those of eventRows() and taskRows(): the first event is row 1.
  EXPECT_EQ(kindsOf(agenda),
            (std::vector<Kind>{Kind::title, Kind::event, Kind::event, Kind::heading, Kind::task,
                               Kind::task, Kind::room}));
  const auto events = agenda->eventRows();
  // An event without a title still needs a name to be seen and read out, so a placeholder stands
  // in its place.
  EXPECT_EQ(events[0].title, "Без названия");
  EXPECT_EQ(events[1].title, "Второе");
  EXPECT_FALSE(events[0].time.isEmpty());
  const auto tasks = agenda->taskRows();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].task->title, "Отчёт");
  EXPECT_FALSE(tasks[0].struck);
  EXPECT_TRUE(tasks[1].struck);
  EXPECT_EQ(tasks[0].time, "18:00");
  EXPECT_EQ(tasks[0].timeWidth, DayAgenda::kTaskTimeWidth);
  // Drawn top to bottom, inside the list's width, with room left at the end.
  EXPECT_LT(agenda->eventRect(0).bottom(), agenda->eventRect(1).top());
  EXPECT_LT(agenda->eventRect(1).bottom(), agenda->taskRect(0).top());
  EXPECT_LT(agenda->taskRect(0).bottom(), agenda->taskRect(1).top());
  // The last task must leave over 80 pixels below it inside the viewport.
  EXPECT_GT(agenda->viewport()->rect().bottom() - agenda->taskRect(1).bottom(), 80);
  EXPECT_TRUE(agenda->viewport()->rect().contains(agenda->taskRect(1)));
  // Rows are announced with their texts.
  const QModelIndex first = agenda->model()->index(1, 0);
  EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Без названия");
  // One more row adds no widget.
  const auto widgets = agenda->findChildren<QWidget*>().size();
  EXPECT_TRUE(agenda->findChildren<EventTile*>().empty());
  EXPECT_TRUE(agenda->findChildren<CalendarTaskTile*>().empty());
  EXPECT_TRUE(agenda->findChildren<CalendarDraggable*>().empty());
  w.addTask("Ещё одна", local(day, 20));
  EXPECT_EQ(agenda->taskRows().size(), 3u);
  EXPECT_EQ(agenda->findChildren<QWidget*>().size(), widgets);
  EXPECT_TRUE(testing_layout::layoutSound(view));
}

// A window whose task editor and drag runner only take notes in this object. The overrides hold
// its address, so it must stay where it was built.
struct AgendaWindow {
  AgendaWindow()
      : w({900, 700}, {taskEditorOpenerProvider.overrideWithValue(
                           [this](QWidget*, platform::ProviderContainer&, models::Task t, bool) {
                             return record(this, std::move(t));
                           }),
                       calendarDragRunnerProvider.overrideWithValue([this](QDrag& drag) {
                         Seen s;
                         if (auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData())) {
                           s.item = data->item();
                         }
                         s.image = drag.pixmap().deviceIndependentSize().toSize();
                         s.hotSpot = drag.hotSpot();
                         if (auto* agenda = qobject_cast<DayAgenda*>(drag.source())) {
                           s.faded = agenda->draggingRow();
                         }
                         seen.push_back(s);
                       })}) {}
  // Static and with the object as a parameter, so that the coroutine's frame holds the pointer
  // itself and does not depend on the lambda that started it.
  static QCoro::Task<void> record(AgendaWindow* self, models::Task t) {
    self->opened.push_back(t.id);
    co_return;
  }
  // Reads the task anew from the tables, as a pointer held from before shows its old state. The
  // result is null for an unknown id, and the tests use it only with ids they have just added.
  models::TaskPtr stored(const QString& id) {
    for (const auto& t : w.container().read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return t;
    }
    return nullptr;
  }
  // The row faded is -1 unless the drag came from an agenda, so a wrong source shows up as a wrong
  // row.
  struct Seen {
    CalendarDragItem item;
    QSize image;
    QPoint hotSpot;
    int faded = -1;
  };
  std::vector<QString> opened;
  std::vector<Seen> seen;
  // Declared last, so that the lists above exist before the window can write to them and are still
  // there while it is being destroyed.
  CalendarWindow w;
};

TEST(DayAgenda, ATapOrEnterOpensTheEditorAndTheCheckTicks) {
  AgendaWindow a;
  const QDate day = quiet;
  a.w.addEvent("Встреча", local(day, 9), local(day, 10));
  const models::Task task = a.w.addTask("Отчёт", local(day, 18));
  auto* agenda = a.w.show(new DayAgenda(a.w.container(), day), {360, 500});
  // The list paints its rows in the viewport and gives their rectangles in its coordinates, so
  // clicks go there and not to the agenda itself.
  QWidget* viewport = agenda->viewport();

  QTest::mouseClick(viewport, Qt::LeftButton, {}, agenda->taskRect(0).center());
  a.w.settle();
  EXPECT_EQ(a.opened, std::vector<QString>{task.id});
  EXPECT_FALSE(a.stored(task.id)->isDone);

  QTest::mouseClick(viewport, Qt::LeftButton, {}, agenda->doneRect(0).center());
  a.w.settle();
  EXPECT_TRUE(a.stored(task.id)->isDone);
  EXPECT_EQ(a.opened.size(), 1u);  // the check opens nothing
  // The done task stays in the agenda, struck through, whereas the feed leaves it out.
  EXPECT_TRUE(agenda->taskRows()[0].struck);

  // The keyboard passes over the heading: down to the event, down to the task.
  agenda->setCurrentIndex(QModelIndex());
  // With no current row the first Down starts from the top. The rows are title, event, heading and
  // task, so two presses reach the task only if title and heading are skipped.
  agenda->setFocus();
  QTest::keyClick(agenda, Qt::Key_Down);
  QTest::keyClick(agenda, Qt::Key_Down);
  EXPECT_EQ(agenda->rows()[agenda->currentIndex().row()].kind, Kind::task);
  QTest::keyClick(agenda, Qt::Key_Return);
  a.w.settle();
  EXPECT_EQ(a.opened.size(), 2u);
  // The task was ticked by the click before, so Space takes the tick away again: it toggles rather
  // than sets.
  QTest::keyClick(agenda, Qt::Key_Space);
  a.w.settle();
  EXPECT_FALSE(a.stored(task.id)->isDone);

  QTest::mouseClick(viewport, Qt::LeftButton, {}, agenda->eventRect(0).center());
  EventEditor* editor = nullptr;
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    editor = a.w.h.window->findChild<EventEditor*>();
    return editor && editor->isVisible();
  }));
  // A tap on an event opens that event, unlike the double tap on a month cell, which starts a new
  // one.
  EXPECT_FALSE(editor->isNew());
}

TEST(DayAgenda, RowsAreDragSourcesOfTheirItems) {
  AgendaWindow a;
  const QDate day = quiet;
  const models::CalendarEvent event = a.w.addEvent("Встреча", local(day, 9), local(day, 10));
  const models::Task task = a.w.addTask("Отчёт", local(day, 18));
  auto* agenda = a.w.show(new DayAgenda(a.w.container(), day), {360, 500});
  QWidget* viewport = agenda->viewport();
  // One whole drag of a row, from a grab 30 right and 6 down of its corner. It expects that
  // nothing has been noted yet, so the notes are cleared between two uses.
  const auto drag = [&](QRect row) {
    const QPoint grab = row.topLeft() + QPoint(30, 6);
    QTest::mousePress(viewport, Qt::LeftButton, {}, grab);
    QTest::mouseMove(viewport, grab + QPoint(1, 0));  // short of the distance
    EXPECT_TRUE(a.seen.empty());
    const QPoint away = grab + QPoint(0, QApplication::startDragDistance() + 4);
    QTest::mouseMove(viewport, away);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, away);
    a.w.settle();
  };

  drag(agenda->eventRect(0));
  ASSERT_EQ(a.seen.size(), 1u);
  ASSERT_TRUE(a.seen[0].item.occurrence.has_value());
  EXPECT_EQ(a.seen[0].item.occurrence->event->id, event.id);
  // Just one of the two parts is filled: an event gives an occurrence and no task, and the task
  // dragged below gives the reverse.
  EXPECT_EQ(a.seen[0].item.task, nullptr);
  EXPECT_EQ(a.seen[0].image, agenda->eventRect(0).size());
  EXPECT_EQ(a.seen[0].hotSpot, QPoint(30, 6));
  // The number is a row of the list, where the title is 0 and the first event 1.
  EXPECT_EQ(a.seen[0].faded, 1);  // the row in place, faded while it runs
  EXPECT_EQ(agenda->draggingRow(), -1);

  a.seen.clear();
  drag(agenda->taskRect(0));
  ASSERT_EQ(a.seen.size(), 1u);
  ASSERT_NE(a.seen[0].item.task, nullptr);
  EXPECT_EQ(a.seen[0].item.task->id, task.id);
  EXPECT_FALSE(a.seen[0].item.occurrence.has_value());
  EXPECT_TRUE(a.opened.empty());  // a drag is no tap
}

TEST(DayAgenda, KeepsItsPlaceWhenTheDataChanges) {
  CalendarWindow w;
  const QDate day = quiet;
  // Twelve tasks from 8:00 to 19:00 are more than the 240 pixels of height can show, so the list
  // has to scroll.
  for (int i = 0; i < 12; ++i) w.addTask(QStringLiteral("Задача %1").arg(i), local(day, 8 + i));
  auto* agenda = w.show(new DayAgenda(w.container(), day), {360, 240});
  QScrollBar* bar = agenda->verticalScrollBar();
  // A scroll bar clamps what it is given, so without this room the value 150 would not be reached
  // and the later comparisons would say nothing.
  ASSERT_GT(bar->maximum(), 150);
  bar->setValue(150);
  // At 21:00 it comes after the other tasks, so the rows above the scrolled place stay as they
  // were.
  w.addTask("Новая", local(day, 21));
  EXPECT_EQ(agenda->taskRows().size(), 13u);
  EXPECT_EQ(bar->value(), 150);
  // The tables change but this day does not; the list must not jump for that either.
  w.addEvent("Другой день", local(day.addDays(1), 9), local(day.addDays(1), 10));
  EXPECT_EQ(bar->value(), 150);
  // Another day starts at the top.
  agenda->setDay(day.addDays(-1));
  EXPECT_EQ(bar->value(), 0);
}

// A poll that renames and ticks tasks the agenda shows: each row shows its
// task as it is now, and the list stays where it was scrolled, with the
// keyboard on the same row.
TEST(DayAgenda, ChangedTasksShowInTheirRowsInPlace) {
  CalendarWindow w;
  const QDate day = quiet;
  std::vector<models::Task> tasks;
  for (int i = 0; i < 12; ++i) {
    // The returned tasks are kept, so that changed copies can be saved under the same ids.
    tasks.push_back(w.addTask(QStringLiteral("Задача %1").arg(i), local(day, 8 + i)));
  }
  auto* agenda = w.show(new DayAgenda(w.container(), day), {360, 240});
  QScrollBar* bar = agenda->verticalScrollBar();
  bar->setValue(150);
  agenda->setFocus();
  const QModelIndex current = agenda->model()->index(8, 0);
  agenda->setCurrentIndex(current);
  models::Task renamed = tasks[3];
  renamed.title = QStringLiteral("Другое название");
  // Saved straight to the repository and not through the agenda, so the change reaches the list
  // from outside, as one from a poll would.
  testing_support::run(w.h.repository->saveTask(renamed));
  models::Task ticked = tasks[5];
  ticked.isDone = true;
  testing_support::run(w.h.repository->saveTask(ticked));
  w.settle();
  const std::vector<TaskRowLook> rows = agenda->taskRows();
  // Still twelve: a save under a known id changes the row and adds none. The ticked task also
  // keeps its position, as the indexes below are those of the original order.
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[3].task->title, "Другое название");
  EXPECT_TRUE(rows[5].struck);
  EXPECT_FALSE(rows[4].struck);
  EXPECT_EQ(bar->value(), 150);
  EXPECT_EQ(agenda->currentIndex().row(), 8);
}

// An agenda in a section the user left is not rebuilt for every change;
// shown again, it shows every change made meanwhile, where it was scrolled.
TEST(DayAgenda, AHiddenAgendaCatchesUpWhenShown) {
  CalendarWindow w;
  const QDate day = quiet;
  for (int i = 0; i < 12; ++i) w.addTask(QStringLiteral("Задача %1").arg(i), local(day, 8 + i));
  auto* agenda = w.show(new DayAgenda(w.container(), day), {360, 240});
  QScrollBar* bar = agenda->verticalScrollBar();
  bar->setValue(150);
  agenda->hide();
  w.addTask("Новая", local(day, 21));
  w.addEvent("Встреча", local(day, 9), local(day, 10));
  // The old count is expected here. The agenda still holds the rows from before it was hidden, so
  // what it reports in this state may be out of date.
  EXPECT_EQ(agenda->taskRows().size(), 12u);  // not rebuilt while hidden
  agenda->show();
  w.settle();
  // One rebuild on showing brings in both changes, the task and the event.
  EXPECT_EQ(agenda->taskRows().size(), 13u);
  ASSERT_EQ(agenda->eventRows().size(), 1u);
  EXPECT_EQ(agenda->eventRows()[0].title, "Встреча");
  // The place is kept although the event's row has come in above the tasks.
  EXPECT_EQ(bar->value(), 150);
}

TEST(MonthView, TheAgendaBesideOnExpandedWindowsAndBelowElsewhere) {
  struct Case {
    QSize size;
    QRect agenda;
    int pagerHeight;
  };
  // Below the grid the agenda starts one pixel after the pager, so 406 puts it at 407 and leaves
  // 293 of 700. At a height of 1000 the share would be 580 and is cut to 520; at 400 it would be
  // 232 and is raised to 300. At 360 the agenda's 88 come first: 360 - 88 - 1 = 271. At 280 that
  // would leave 191, so the grid holds 238 and the agenda gets 41.
  const Case cases[] = {
      {{1280, 800}, {1280 - 360, 0, 360, 800}, 800},
      {{900, 700}, {0, 407, 900, 293}, 406},   // 0.58 × 700
      {{900, 1000}, {0, 521, 900, 479}, 520},  // at most 520
      {{500, 400}, {0, 301, 500, 99}, 300},    // at least 300
      {{500, 360}, {0, 272, 500, 88}, 271},    // the floating button's room below
      {{500, 330}, {0, 242, 500, 88}, 241},    // the rows' dots beside their numbers
      {{500, 280}, {0, 239, 500, 41}, 238},    // but the seven rows keep their numbers' room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width());
    CalendarWindow w(c.size);
    auto* view = w.show(new MonthView(w.container()));
    // The agenda is compared by its whole rectangle, which also tells whether it stands beside the
    // pager or under it.
    EXPECT_EQ(view->agenda()->geometry(), c.agenda);
    EXPECT_EQ(view->pager()->height(), c.pagerHeight);
  }
}

// At the largest interface scale the agenda under the grid keeps the room
// of the screen's floating button, which would otherwise lie over the last
// row.
TEST(MonthView, TheAgendaKeepsTheFloatingButtonsRoomAtTheLargestScale) {
  // The application's metrics are shared by the tests that follow, so they are kept here and
  // restored once the window in the block is gone.
  const widgets::Metrics before = widgets::Metrics::application();
  widgets::Metrics::setApplication(widgets::Metrics(1.4, 1.0));
  {
    CalendarWindow w({800, 520});
    auto* view = w.show(new MonthView(w.container()));
    const widgets::Metrics m = widgets::Metrics::of(view);
    // The room is scaled like the rest, so the limit is taken from the view's own metrics and not
    // from the bare constant.
    EXPECT_GE(view->agenda()->height(), m.px(DayAgenda::kBottomRoom));
    // The agenda reaches the last pixel of the view, so its height is counted from the bottom
    // edge, where the button lies.
    EXPECT_EQ(view->agenda()->geometry().bottom(), view->height() - 1);
    // The agenda's room must not come wholly at the grid's cost: the pager stays taller than its
    // header and the number strips of six rows together.
    EXPECT_GT(view->pager()->height(), m.px(MonthGrid::kHeaderHeight) + 6 * m.px(DayCell::kTop));
  }
  widgets::Metrics::setApplication(before);
}

}  // namespace
}  // namespace features::calendar::month_view_test
