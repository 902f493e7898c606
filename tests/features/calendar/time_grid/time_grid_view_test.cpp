// The time grid over the demo repository in virtual time: paging and the
// focused day, the strip of tasks without a time and the bar of undated
// tasks, the day column's clicks, long presses, lanes and current-time
// line, and drops checked on the repository's rows. Page animations run on
// a test animation driver. Pictures go to review/*.png beside the program.
#include "features/calendar/time_grid/time_grid_view.h"
#include "../../../widgets/support/hostile_text.h"

#include "../../../data/run_task.h"
#include "../../../widgets/kit_harness.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/all_day_chip.h"
#include "features/calendar/time_grid/day_header.h"
#include "features/calendar/time_grid/link_line.h"
#include "features/calendar/time_grid/no_time_cell.h"
#include "features/calendar/time_grid/single_day_header.h"
#include "features/calendar/time_grid/strip_label.h"
#include "features/calendar/time_grid/time_grid_column.h"
#include "features/calendar/time_grid/time_grid_pager.h"
#include "features/calendar/time_grid/tinted_drop_target.h"
#include "features/calendar/time_grid/undated_bars.h"
#include "l10n/l10n.h"
#include "layout_check.h"
#include "painted_text_check.h"
#include "state/calendar_view_state.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/press_tracker.h"
#include "widgets/safe_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAnimationDriver>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace features::calendar::time_grid_view_test {
namespace {

using detail::DayColumn;
using widgets::testing::KitHarness;

// Wall-clock time in the current local zone. The models want UTC, so task and event convert what
// this returns.
QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}

// The harness's clock: Tuesday 10 March 2026, 09:00 UTC.
const QDate tuesday(2026, 3, 10);

// A clock for Qt's animations that stands still until a test moves it. With it installed, an
// animation can be stopped at a chosen moment and looked at, and no test waits in real time.
class TestAnimationDriver final : public QAnimationDriver {
 public:
  void advanceBy(qint64 ms) {
    // The count goes up first, because advance makes the running animations read elapsed.
    elapsed_ += ms;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

 private:
  qint64 elapsed_ = 0;
};

// Without a due time dueAt stays empty, which makes the task undated. The all-day flag does not
// touch the time, so callers pass local midnight with it. The creation date is fixed, so that no
// row depends on when the test runs.
models::Task task(QString id, QString title, std::optional<QDateTime> due, bool allDay = false) {
  models::Task t;
  t.id = std::move(id);
  t.ownerId = data::demoUserId;
  t.title = std::move(title);
  if (due) t.dueAt = due->toUTC();
  t.dueAllDay = allDay;
  t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  return t;
}

// For an all-day event callers pass midnights in UTC, not local ones, with the end at the midnight
// after the last day. The title is made from the id, and the keyboard test finds its rows by
// exactly that text.
models::CalendarEvent event(QString id, QDateTime start, QDateTime end, bool allDay = false) {
  models::CalendarEvent e;
  e.id = id;
  e.uid = id + "@daybern";
  e.ownerId = data::demoUserId;
  e.calendarId = "cal-main";
  e.title = "Событие " + id;
  e.startsAt = start.toUTC();
  e.endsAt = end.toUTC();
  e.allDay = allDay;
  e.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  return e;
}

// A view of the given number of days in the harness's window, with animations under the test's
// control. Opened tasks and drags are recorded instead of run. The members' order matters: the
// harness is built first and destroyed last, since the view uses its container and its window.
struct Grid {
  // focus: the focused day when the view is made; tasks: table rows in
  // place of the repository's.
  // drags: what a drag does while it runs (nothing by default).
  explicit Grid(int days, QDate focus = tuesday,
                std::optional<std::vector<models::Task>> tasks = std::nullopt,
                CalendarDragRunner drags = {})
      : h({1100, 900}, overrides(std::move(tasks), std::move(drags))) {
    // Installed before the view exists, so that the first animation the view starts already runs
    // on the test's time.
    driver.install();
    // Set before the view is made, so the view opens on this day and does not page to it.
    h.container->notifier(state::focusedDayProvider).set(focus);
    view = new TimeGridView(*h.container, days, h.window.get());
    view->setGeometry(h.window->rect());
    view->show();
    settle();
  }
  ~Grid() {
    // Though the window is its parent, the view is deleted by hand, while the container and the
    // driver it works with are still there. The driver is then uninstalled before it is destroyed
    // as a member.
    delete view;
    driver.uninstall();
  }

  // A drag as it looked when it was started: the image's size, the point it is held by and what it
  // carries.
  struct SeenDrag {
    QSize imageSize;
    QPoint hotSpot;
    CalendarDragItem item;
  };
  // What the grid opened and dragged, for the grid made last.
  struct Seen {
    std::vector<QString> openedTasks;
    std::vector<SeenDrag> drags;
  };
  // One record for the whole program, because the callbacks that fill it are made before the
  // grid's own members exist. Making another Grid empties it, so read it before that.
  static Seen& seen() {
    static Seen s;
    return s;
  }

  // Static, because the constructor calls it for the harness, the first member, when nothing else
  // of the grid is built yet.
  static std::vector<platform::Override> overrides(std::optional<std::vector<models::Task>> tasks,
                                                   CalendarDragRunner during) {
    seen() = {};
    std::vector<platform::Override> out = {
        calendarDragRunnerProvider.overrideWithValue([during](QDrag& drag) {
          SeenDrag d;
          // The size is taken in device-independent pixels, so it can be compared with widget
          // rectangles on a screen of any ratio: an image of 200 by 40 at a ratio of 2 counts as
          // 100 by 20.
          d.imageSize = drag.pixmap().deviceIndependentSize().toSize();
          d.hotSpot = drag.hotSpot();
          if (auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData())) {
            d.item = data->item();
          }
          // Recorded before the test's own callback runs, so the drag is on record even if the
          // callback leaves early on a failed assertion. The drag is never executed, so control
          // comes straight back to the view.
          seen().drags.push_back(d);
          if (during) during(drag);
        }),
        taskEditorOpenerProvider.overrideWithValue([](QWidget*, platform::ProviderContainer&,
                                                      models::Task t,
                                                      bool) { return recordOpened(std::move(t)); }),
    };
    // These rows replace the provider's value for good. What is saved to the repository later does
    // not show in the view, so tests that look at a changed task leave the argument out. An empty
    // list is not the same as none: it takes the demo's tasks away.
    if (tasks) {
      data::Rows<models::Task> rows;
      for (models::Task& t : *tasks) rows.push_back(std::make_shared<const models::Task>(t));
      out.push_back(state::tasksProvider.overrideWithValue(
          platform::AsyncValue<data::TableRows<models::Task>>::data(rows)));
    }
    return out;
  }

  // The task comes in by value, so the coroutine owns it. It finishes without waiting for
  // anything, so a tap has been recorded as soon as the opener was called.
  static QCoro::Task<void> recordOpened(models::Task t) {
    seen().openedTasks.push_back(t.id);
    co_return;
  }

  void settle() {
    // Several turns, because what one turn handles may queue more work for the next. Neither the
    // harness's clock nor the animation driver moves here.
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  }
  void animate(qint64 ms = 400) {
    settle();  // the animation timer starts on a later turn
    // Steps of 16 ms, about a frame each, so the animation passes through its middle positions.
    // 400 ms is exactly 25 steps; 600 is rounded up to 38 steps, or 608 ms.
    for (qint64 t = 0; t < ms; t += 16) driver.advanceBy(16);
    settle();
  }
  QDate focused() { return h.container->read(state::focusedDayProvider); }
  void focus(QDate day) {
    h.container->notifier(state::focusedDayProvider).set(day);
    // Lets the view react but moves no animation on, so a test can catch the page just as it
    // starts to move.
    settle();
  }
  DayColumn* column(QDate day) {
    // Looks among the columns the view has at this moment, and gives null for a day that is not
    // one of them.
    for (DayColumn* c : view->columns()) {
      if (c->day() == day) return c;
    }
    return nullptr;
  }
  EventEditor* editor() {
    EventEditor* found = nullptr;
    // The editor may open some turns after the click, so this waits until it is found and visible.
    // Tests that expect no editor look for it directly, since waiting here would cost them the
    // whole limit.
    testing_support::pumpUntil(
        [&] {
          found = h.window->findChild<EventEditor*>();
          return found && found->isVisible();
        },
        2000);
    return found;
  }
  models::TaskPtr taskRow(const QString& id) {
    settle();
    // Reads the rows through the same provider as the view, not from the repository. A row is a
    // snapshot: after another change it has to be asked for again. An id that is not there gives
    // null.
    for (const auto& t : h.container->read(state::tasksProvider).valueOrEmpty()) {
      if (t->id == id) return t;
    }
    return nullptr;
  }
  std::shared_ptr<const models::CalendarEvent> eventRow(const QString& id) {
    settle();
    for (const auto& e : h.container->read(state::eventsProvider).valueOrEmpty()) {
      if (e->id == id) return e;
    }
    return nullptr;
  }
  // The view learns of the change on later turns, so a test calls settle after its last save and
  // before it looks.
  void save(models::Task t) { testing_support::run(h.repository->saveTask(std::move(t))); }
  void save(models::CalendarEvent e) {
    testing_support::run(h.repository->saveEvent(std::move(e)));
  }

  KitHarness h;
  TestAnimationDriver driver;
  TimeGridView* view = nullptr;
};

// y of a minute of the day in a column, at the default scale.
int yOf(int minutes) { return static_cast<int>(minutes / 60.0 * hourHeight); }

// ---- paging ----

TEST(TimeGridPaging, PagesAndTheFocusedDay) {
  {
    SCOPED_TRACE("7 days on a Thursday start on its Monday");
    // 12 March 2026 is a Thursday, so the week shown runs from Monday the 9th to Sunday the 15th.
    Grid g(7, QDate(2026, 3, 12));
    EXPECT_EQ(g.view->firstVisibleDay(), QDate(2026, 3, 9));
    EXPECT_EQ(g.view->columns().size(), 7u);
    EXPECT_EQ(g.view->objectName(), "timeGrid");
    EXPECT_EQ(g.view->days(), 7);
  }
  {
    SCOPED_TRACE("3 days start on the focused day");
    Grid g(3, QDate(2026, 3, 11));
    EXPECT_EQ(g.view->firstVisibleDay(), QDate(2026, 3, 11));
  }
  {
    SCOPED_TRACE("two days past the last visible day re-anchors at once");
    Grid g(3, QDate(2026, 3, 11));  // 11, 12, 13
    // The 15th would fall on the next page, 14 to 16, but only as its second day. With three days
    // the focused day comes first, so the pager starts over from the 15th with its page number
    // back at the first.
    g.focus(QDate(2026, 3, 15));
    EXPECT_FALSE(g.view->columnsPager()->isAnimating());
    EXPECT_EQ(g.view->firstVisibleDay(), QDate(2026, 3, 15));
    EXPECT_EQ(g.view->base(), QDate(2026, 3, 15));
    EXPECT_EQ(g.view->columnsPager()->page(), TimeGridView::kFirstPage);
    EXPECT_EQ(g.view->columns().front()->day(), QDate(2026, 3, 15));
    EXPECT_EQ(g.focused(), QDate(2026, 3, 15));
  }
  {
    SCOPED_TRACE("exactly 3 days on animates one page");
    Grid g(3, QDate(2026, 3, 11));
    // The 14th is 11 + 3, the first day of the next page, so plain paging reaches it.
    g.focus(QDate(2026, 3, 14));
    EXPECT_TRUE(g.view->columnsPager()->isAnimating());
    g.animate();
    EXPECT_EQ(g.view->columnsPager()->page(), TimeGridView::kFirstPage + 1);
    EXPECT_EQ(g.view->firstVisibleDay(), QDate(2026, 3, 14));
    // Headers, strip and columns are three pagers that have to stand at the same position, or a
    // day's header would sit above another day's column.
    EXPECT_EQ(g.view->headersPager()->position(), g.view->columnsPager()->position());
    EXPECT_EQ(g.view->stripPager()->position(), g.view->columnsPager()->position());
    EXPECT_EQ(g.focused(), QDate(2026, 3, 14));
  }
  {
    SCOPED_TRACE("a day within the page changes nothing");
    Grid g(3, QDate(2026, 3, 11));
    // The 13th is the last of the three days on show, so the focus moves and the page stays.
    g.focus(QDate(2026, 3, 13));
    EXPECT_FALSE(g.view->columnsPager()->isAnimating());
    EXPECT_EQ(g.view->firstVisibleDay(), QDate(2026, 3, 11));
  }
}

// The drag starts on an empty spot at 12:05, where a plain click would open a new event. It
// therefore also checks that a sideways move takes the press away from the column.
TEST(TimeGridPaging, ASwipeInAWeekFocusesTheNextMonday) {
  Grid g(7, QDate(2026, 3, 12));
  DayColumn* column = g.view->columns()[3];
  const int width = g.view->columnsPager()->width();
  const QPoint start(column->width() / 2, yOf(12 * 60 + 5));
  const QPoint global = column->mapToGlobal(start);
  const double scrollBefore = g.view->hours()->verticalScrollBar()->value();
  QTest::mousePress(column, Qt::LeftButton, {}, start);
  // The column moves with the page: each step is aimed at a global point.
  for (int dx = 20; dx <= width / 3; dx += 20) {
    QTest::mouseMove(column, column->mapFromGlobal(global - QPoint(dx, 0)));
  }
  // At the release the page is less than half way over, and it must still go on to the next one
  // and not fall back.
  EXPECT_LT(g.view->columnsPager()->position(), TimeGridView::kFirstPage + 0.5);
  EXPECT_GT(g.view->columnsPager()->position(), TimeGridView::kFirstPage + 0.2);
  QTest::mouseRelease(column, Qt::LeftButton, {},
                      column->mapFromGlobal(global - QPoint(width / 3, 0)));
  g.animate();
  EXPECT_EQ(g.view->columnsPager()->page(), TimeGridView::kFirstPage + 1);
  // The week began on the 9th, so the next Monday is the 16th, although the focus was on a
  // Thursday.
  EXPECT_EQ(g.focused(), QDate(2026, 3, 16));
  EXPECT_EQ(g.view->hours()->verticalScrollBar()->value(), scrollBefore);
  // A swipe opens no editor.
  EXPECT_EQ(g.h.window->findChild<EventEditor*>(), nullptr);
}

// A day chosen while the pages move is the page they end on, whichever
// page the moving grid shows at that moment; Shift with the wheel pages.
TEST(TimeGridPaging, ADayChosenWhileThePagesMoveIsWhereTheyEnd) {
  const QDate thursday(2026, 3, 12);
  // To the pager under the columns: a wheel event made by hand reaches only
  // the widget it is sent to.
  const auto wheel = [](QWidget* on, QPoint delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(on->width() / 2.0, on->height() / 2.0);
    // The angle delta carries the notches, 120 units each, negative for a turn towards the user.
    // The pixel delta stays empty and there is no scroll phase, as with a plain mouse wheel.
    QWheelEvent event(at, on->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(on, &event);
  };
  struct Case {
    const char* what;
    qint64 after;  // ms into the page animation
    QDate chosen;
  };
  // The grid starts on the week of 9 to 15 March and the wheel sends it to that of 16 to 22.
  // Thursday the 12th and Tuesday the 10th lie on the page being left, and the 25th lies a page
  // beyond the target. 60 and 200 ms fall on either side of the middle.
  const Case cases[] = {
      {"back to the first page, early", 60, thursday},
      {"back to the first page, past half way", 200, thursday},
      {"today pressed past half way", 200, tuesday},
      {"a day two pages on", 200, QDate(2026, 3, 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Grid g(7, thursday);
    QWidget* pager = g.view->columnsPager();
    const double scroll = g.view->hours()->verticalScrollBar()->value();
    wheel(pager, QPoint(0, -120), Qt::ShiftModifier);  // one page on
    g.settle();
    ASSERT_TRUE(g.view->columnsPager()->isAnimating());
    // With Shift the same wheel turn pages, so the hours underneath must not have scrolled.
    EXPECT_EQ(g.view->hours()->verticalScrollBar()->value(), scroll);
    for (qint64 t = 0; t < c.after; t += 20) g.driver.advanceBy(20);
    g.focus(c.chosen);
    g.animate();
    EXPECT_EQ(g.focused(), c.chosen);
    // Asks for the visible range and not for a page number, because a day can be reached by paging
    // or by starting the pager over from another base.
    const QDate first = g.view->firstVisibleDay();
    EXPECT_TRUE(c.chosen >= first && c.chosen < first.addDays(7))
        << first.toString(Qt::ISODate).toStdString();
  }
  {
    SCOPED_TRACE("two notches with Shift: two pages, the last one focused");
    Grid g(7, thursday);
    QWidget* pager = g.view->columnsPager();
    // No turn of the event loop comes between the notches, so the second arrives before the first
    // has moved anything. It must count from the page being headed for: 9, then 16, then 23 March.
    wheel(pager, QPoint(0, -120), Qt::ShiftModifier);
    wheel(pager, QPoint(0, -120), Qt::ShiftModifier);
    g.animate(600);
    EXPECT_EQ(g.view->columnsPager()->page(), TimeGridView::kFirstPage + 2);
    EXPECT_EQ(g.focused(), QDate(2026, 3, 23));
  }
}

TEST(TimeGridPaging, TheHoursStartAtHalfPastSeven) {
  Grid g(3);
  // Half past seven at 56 pixels to the hour: 7.5 * 56 = 420.
  EXPECT_EQ(g.view->hours()->verticalScrollBar()->value(), 420);
  // The rows line up with the columns.
  EXPECT_EQ(g.view->headersPager()->width(), g.view->columnsPager()->width());
  EXPECT_EQ(g.view->stripPager()->width(), g.view->columnsPager()->width());
}

// ---- the column ----

TEST(TimeGridColumn, AClickOnEmptySpaceOpensANewEventAtTheHalfHour) {
  Grid g(3);  // Tuesday, Wednesday, Thursday
  const QDate wednesday(2026, 3, 11);
  DayColumn* column = g.column(wednesday);
  ASSERT_NE(column, nullptr);
  // yOf cuts 10:40 to pixel 597, which is about 639.6 minutes. The click goes back to the half
  // hour, 630.
  QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(column->width() / 2, yOf(10 * 60 + 40)));
  EventEditor* editor = g.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isNew());
  EXPECT_EQ(editor->start(), local(wednesday, 10, 30));
  EXPECT_EQ(editor->end(), local(wednesday, 11, 30));
  // Tuesday had the focus; the click moves it to the day that was clicked.
  EXPECT_EQ(g.focused(), wednesday);
  EXPECT_EQ(column->newEventMinute(), std::nullopt);
}

// The two runs are the same up to the release: in the second, a press of the right button while
// the left is held gives the new event up.
TEST(TimeGridColumn, ALongPressPreviewsInQuarterHoursAndCreatesOnRelease) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "released");
    Grid g(3);
    const QDate wednesday(2026, 3, 11);
    DayColumn* column = g.column(wednesday);
    const int x = column->width() / 2;
    QTest::mousePress(column, Qt::LeftButton, {}, QPoint(x, yOf(10 * 60 + 40)));
    // One millisecond short of a long press, to show that the preview does not come early.
    g.h.advance(widgets::kLongPressMs - 1);
    EXPECT_EQ(column->newEventMinute(), std::nullopt);
    g.h.advance(1);
    // The press at 10:40 goes back to the quarter it is in, 10:30. The move below, at 11:10, goes
    // back to 11:00, and the editor then starts at that last quarter.
    EXPECT_EQ(column->newEventMinute(), 10 * 60 + 30);
    QTest::mouseMove(column, QPoint(x, yOf(11 * 60 + 10)));
    EXPECT_EQ(column->newEventMinute(), 11 * 60);
    if (cancel) QTest::mousePress(column, Qt::RightButton, {}, QPoint(x, yOf(11 * 60 + 10)));
    QTest::mouseRelease(column, Qt::LeftButton, {}, QPoint(x, yOf(11 * 60 + 10)));
    EXPECT_EQ(column->newEventMinute(), std::nullopt);
    if (cancel) {
      g.settle();
      // The left button was released as well, and that release must not count as a click after the
      // long press was given up.
      EXPECT_EQ(g.h.window->findChild<EventEditor*>(), nullptr);
      continue;
    }
    EventEditor* editor = g.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->start(), local(wednesday, 11, 0));
    // The release was the long press's: no second editor for a click.
    EXPECT_EQ(g.h.window->findChildren<EventEditor*>().size(), 1);
  }
}

TEST(TimeGridColumn, TextsBreakBetweenWordsAndLongWordsAreCut) {
  // Widths are measured from the same font that is passed to wrappedLines, so the cases hold
  // whichever font the machine offers.
  QFont font = QApplication::font();
  font.setPixelSize(14);
  const QFontMetricsF fm(font);
  const QString ellipsis(QChar(0x2026));
  const double callWidth = fm.horizontalAdvance(QStringLiteral("Звонок юристу"));
  const double wordWidth = fm.horizontalAdvance(QStringLiteral("юристу"));
  struct Case {
    const char* name;
    QString text;
    double width;
    QStringList lines;  // exact; a line ending in "…" is checked by its start
  };
  // In the last case the width fits four letters, and the ellipsis needs part of it. How many
  // letters remain depends on the font, so only the first letter and the ellipsis are asked for.
  const Case cases[] = {
      {"one line when it fits",
       QStringLiteral("Звонок юристу"),
       callWidth + 2,
       {QStringLiteral("Звонок юристу")}},
      {"two lines at the space",
       QStringLiteral("Звонок юристу"),
       wordWidth + 2,
       {QStringLiteral("Звонок"), QStringLiteral("юристу")}},
      {"a long word is cut, not split",
       QStringLiteral("Планёрка"),
       fm.horizontalAdvance(QStringLiteral("План")),
       {QStringLiteral("П") + ellipsis}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList lines = detail::wrappedLines(c.text, font, c.width, 2);
    ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(u'|').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
      EXPECT_LE(fm.horizontalAdvance(lines[i]), c.width + 0.5) << lines[i].toStdString();
      if (c.lines[i].endsWith(ellipsis)) {
        EXPECT_TRUE(lines[i].endsWith(ellipsis)) << lines[i].toStdString();
        // Without its last character, the ellipsis, the expected line is the start that the real
        // one must have.
        EXPECT_TRUE(lines[i].startsWith(c.lines[i].chopped(1))) << lines[i].toStdString();
      } else {
        EXPECT_EQ(lines[i], c.lines[i]);
      }
    }
  }
  {
    SCOPED_TRACE("no line starts inside a word");
    const QString text = QStringLiteral("Звонок юристу по договору аренды");
    // Steps of 7 pixels from 30 to 198 pass through many places where the text can break, without
    // listing them.
    for (double width = 30; width < 200; width += 7) {
      for (const QString& line : detail::wrappedLines(text, font, width, 2)) {
        QString start = line;
        if (start.endsWith(ellipsis)) start.chop(1);
        // A very narrow line may be nothing but the ellipsis and then has no start to check.
        if (start.isEmpty()) continue;
        // Finds the first match in the text. That is the right place here, because each word
        // begins with a letter that does not occur before it, so even a single letter left of a
        // word is found at the word's start.
        const qsizetype at = text.indexOf(start);
        ASSERT_GE(at, 0) << line.toStdString() << " at " << width;
        EXPECT_TRUE(at == 0 || text[at - 1] == u' ') << line.toStdString() << " at " << width;
      }
    }
  }
}

TEST(TimeGridColumn, ATapOnABlockOpensItsOccurrence) {
  Grid g(3);
  const QDate thursday(2026, 3, 12);
  DayColumn* column = g.column(thursday);
  // The demo's presentation, 15:00-17:00.
  const auto found =
      std::find_if(column->boxes().begin(), column->boxes().end(), [](const Placed& b) {
        return b.occurrence && b.occurrence->event->title == "Презентация проекта";
      });
  ASSERT_NE(found, column->boxes().end());
  const Placed& box = *found;
  const QRectF r = column->boxRect(box);
  // 15:00 is 840 pixels down, and the block begins one pixel lower, below its gap.
  EXPECT_EQ(r.top(), yOf(15 * 60) + 1);
  // Only the first two lines are compared, since further lines may follow them in a block of this
  // height.
  EXPECT_EQ(column->blockLines(box).mid(0, 2),
            QStringList({box.occurrence->event->title, "15:00–17:00"}));
  QTest::mouseClick(column, Qt::LeftButton, {}, r.center().toPoint());
  EventEditor* editor = g.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isNew());
  EXPECT_EQ(editor->working().id, box.occurrence->event->id);
}

TEST(TimeGridColumn, SixLongEventsGiveFourLanesInTheOneDayGrid) {
  const QDate day(2026, 4, 18);  // a Saturday: none of the demo's series
  Grid g(1, day);
  for (int i = 0; i < 6; ++i) {
    // Each event begins the day before, at 8:00 to 13:00, and ends the day after, so all of them
    // cover this day from end to end. long-0 begins first and is the one expected in the first
    // lane.
    models::CalendarEvent e =
        event(QString("long-%1").arg(i), local(day.addDays(-1), 8 + i), local(day.addDays(1), 9));
    if (i == 0) e.title = "<b>Отпуск</b> & море";
    g.save(e);
  }
  // Six zero-length events at 10:00 side by side: 20-minute blocks, narrow.
  for (int i = 0; i < 6; ++i) {
    g.save(event(QString("short-%1").arg(i), local(day, 10), local(day, 10)));
  }
  g.settle();
  DayColumn* column = g.column(day);
  ASSERT_NE(column, nullptr);
  // Six events cover the day, but there are at most four lanes. They take 4 * 18 = 72 pixels and 4
  // more around them, 76 in all.
  EXPECT_EQ(column->laneCount(), 4);
  EXPECT_EQ(column->lanesWidth(), 76);
  // Just the short events are boxes; those that cover the day live in the lanes. The boxes begin
  // after the lanes and their gap: 76 + 1 = 77.
  ASSERT_EQ(column->boxes().size(), 6u);
  EXPECT_EQ(column->boxRect(column->boxes().front()).left(), 77);
  EXPECT_EQ(column->laneRect(0), QRectF(2, 0, 18, dayColumnHeight));
  EXPECT_EQ(column->laneRect(3).left(), 2 + 3 * 18);
  const Placed& box = column->boxes().front();
  EXPECT_LT(column->boxRect(box).width(), DayColumn::kWideBlock);
  // Below the width of a wide block the time is left out and the title stands alone.
  EXPECT_EQ(column->blockLines(box), QStringList{box.occurrence->event->title});

  // The lane's tooltip shows someone else's title as written; a tap opens it.
  const QPoint lane = column->laneRect(0).center().toPoint();
  QHelpEvent help(QEvent::ToolTip, lane, column->mapToGlobal(lane));
  QCoreApplication::sendEvent(column, &help);
  const auto shown = testing_hostile::shownToolTip(QToolTip::text());
  // The title holds markup characters on purpose: the tooltip must show them as letters and not
  // turn the word bold. The empty resource list shows that displaying it asked for nothing from
  // outside.
  EXPECT_EQ(shown.text, "<b>Отпуск</b> & море");
  EXPECT_TRUE(shown.resources.isEmpty());
  QToolTip::hideText();
  QTest::mouseClick(column, Qt::LeftButton, {}, lane);
  EventEditor* editor = g.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->working().id, "long-0");
}

TEST(TimeGridColumn, ThirtyEventsAtOneHourAreEachDrawnOrCounted) {
  const QDate day(2026, 4, 18);  // a Saturday: none of the demo's series
  // The two widths and three modes give columns from a few dozen pixels to nearly the whole
  // window, so the runs cover both crowded columns and one with room to spare.
  for (const int width : {420, 1200}) {
    for (const int days : {7, 3, 1}) {
      SCOPED_TRACE(::testing::Message() << width << " px, " << days << " days");
      Grid g(days, day);
      g.h.window->resize(width, 900);
      g.view->setGeometry(g.h.window->rect());
      for (int i = 0; i < 30; ++i) {
        g.save(event(QString("crowd-%1").arg(i), local(day, 10), local(day, 11)));
      }
      g.settle();
      DayColumn* column = g.column(day);
      ASSERT_NE(column, nullptr);
      const std::vector<Placed>& boxes = column->boxes();
      ASSERT_EQ(boxes.size(), 30u);
      // One counter for each event, raised when it is drawn and when a chip counts it. Exactly 30
      // ones at the end mean that none was lost and none was both drawn and counted.
      std::vector<int> seen(boxes.size(), 0);
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].hidden) continue;
        ++seen[i];
        // A drawn box keeps the least width, less its gap of a pixel on each side; what would be
        // narrower goes into the chip.
        EXPECT_GE(column->boxRect(boxes[i]).width(), minBoxWidth - 2) << i;
      }
      for (const MoreChip& chip : column->moreChips()) {
        const QRectF r = column->moreRect(chip);
        EXPECT_GT(r.width(), 0);
        EXPECT_TRUE(QRectF(column->rect()).contains(r));
        for (std::size_t i : chip.hidden) ++seen[i];
      }
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 30);
      // Where there is room for all thirty there is no chip, and nothing below applies.
      if (column->moreChips().empty()) continue;

      // The chip is an item of its own, and a tap opens the day's list.
      const MoreChip& chip = column->moreChips().front();
      bool named = false;
      for (int i = 0; i < column->paintedCount(); ++i) {
        // The expected name goes through the same translation as the view's, so the check does not
        // depend on the language set.
        named = named || column->paintedItem(i).name ==
                             l10n::tr("ещё {n}", {{"n", static_cast<qint64>(chip.hidden.size())}});
      }
      EXPECT_TRUE(named);
      QTest::mouseClick(column, Qt::LeftButton, {}, column->moreRect(chip).center().toPoint());
      DayAgenda* list = nullptr;
      // The list opens on a later turn. It is looked for anew on each try, first the dialog by its
      // object name and then the agenda inside it.
      testing_support::pumpUntil(
          [&] {
            auto* dialog = g.h.window->findChild<QWidget*>("dayListDialog");
            list = dialog ? dialog->findChild<DayAgenda*>() : nullptr;
            return list && list->isVisible();
          },
          2000);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->day(), day);
      EXPECT_EQ(list->eventRows().size(), 30u);
      // Closed before the grid goes out of scope at the end of this run.
      widgets::ModalLayer::of(g.h.window.get())->dismissAll();
      g.settle();
    }
  }
}

TEST(TimeGridColumn, BlocksPaintTheSameFromTheirKeptPictures) {
  // A column renders with its blocks' pictures kept between frames; a
  // painter that scales its two axes apart gets every block painted anew.
  const auto render = [](QWidget* column, bool kept) {
    QImage image(column->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A scale of 1 and 1 + 1e-9 counts as unequal, so the kept pictures are not used. Over a
    // column 1344 pixels high the difference is about a millionth of a pixel, so the drawing
    // itself does not shift.
    if (!kept) painter.scale(1, 1 + 1e-9);
    column->render(&painter);
    return image;
  };
  const QDate day(2026, 4, 18);  // a Saturday: none of the demo's series
  for (const int days : {7, 1}) {
    SCOPED_TRACE(::testing::Message() << days << " days");
    Grid g(days, day);
    // Side by side, within one another (raised in the one-day grid), short
    // and long, with a place.
    g.save(event("a", local(day, 9), local(day, 12)));
    models::CalendarEvent inner = event("b", local(day, 10, 10), local(day, 11, 5));
    inner.location = "Переговорная на третьем этаже";
    g.save(inner);
    for (int i = 0; i < 4; ++i) {
      // The four start 7 minutes apart, from 14:00 to 14:21, and end at 15:20, 16:20, 17:20 and
      // 18:20, so they overlap with different heights.
      g.save(event(QString("c-%1").arg(i), local(day, 14, 7 * i), local(day, 15 + i, 20)));
    }
    g.settle();
    DayColumn* column = g.column(day);
    ASSERT_NE(column, nullptr);
    // The direct picture comes first as the measure. The next render makes the kept pictures, and
    // the one after that draws from them.
    const QImage direct = render(column, false);
    const QImage first = render(column, true);
    const QImage again = render(column, true);
    EXPECT_EQ(first, again) << "a kept picture is the one made";
    // The largest difference of any colour channel over the whole image. The background is opaque
    // white, so alpha need not be compared.
    int worst = 0;
    for (int y = 0; y < direct.height(); ++y) {
      for (int x = 0; x < direct.width(); ++x) {
        const QRgb a = direct.pixel(x, y);
        const QRgb b = first.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    }
    EXPECT_LE(worst, 2) << "only rounding tells a kept picture from the block painted anew";
  }
}

TEST(TimeGridColumn, TheCurrentTimeLineIsOnTodayAndMovesWithTheTick) {
  Grid g(3);  // today first
  DayColumn* today = g.column(tuesday);
  DayColumn* tomorrow = g.column(tuesday.addDays(1));
  const auto zone = core::LocalZone::current();
  const auto minutesNow = [&] {
    // Minutes elapsed since local midnight, counted between instants and cut to whole minutes.
    // Read from the harness's clock, so it does not change while the test runs.
    return (g.h.clock->now().toMSecsSinceEpoch() - zone->toMs(tuesday, QTime(0, 0))) / 60000;
  };
  ASSERT_TRUE(today->nowLine());
  // The line lies one pixel above the exact position of the minute.
  EXPECT_DOUBLE_EQ(*today->nowLine(), minutesNow() / 60.0 * hourHeight - 1);
  EXPECT_EQ(tomorrow->nowLine(), std::nullopt);
  const double before = *today->nowLine();
  g.h.advance(TimeGridView::kTickMs);
  g.settle();
  // One tick is a minute, and a minute is 56 / 60, or about 0.93 pixels.
  EXPECT_DOUBLE_EQ(*today->nowLine(), before + hourHeight / 60);
  // The tick repaints; the same columns stay.
  EXPECT_EQ(g.column(tuesday), today);
}

// ---- drops ----

std::optional<models::EventOccurrence> presentation(DayColumn* column) {
  // Gives the demo's event by its title, or nothing if the column does not show it. The callers
  // dereference the result, so they pass Thursday's column, where it stands from 15:00 to 17:00.
  for (const Placed& b : column->boxes()) {
    if (b.occurrence && b.occurrence->event->title == "Презентация проекта") return b.occurrence;
  }
  return std::nullopt;
}

// A synthetic drag of the item over target, its image's top-left corner at
// topLeft (target coordinates); returns whether the target took it.
struct Dropper {
  // The events below hold only a pointer to this data, so it belongs to the dropper and lives as
  // long as the synthetic drag.
  CalendarItemMimeData mime;
  explicit Dropper(CalendarDragItem item, QPoint hotSpot = {10, 6})
      : mime(std::move(item), hotSpot) {}
  bool hover(QWidget* target, QPoint topLeft) {
    // An event reports the cursor, but a column places a block by the image's top edge. With the
    // hot spot at (10, 6), a corner at (4, 789) is sent as (14, 795).
    const QPoint at = topLeft + mime.hotSpot();
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    // A target that refuses the enter gets no move, as in a real drag.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    return move.isAccepted();
  }
  // Kept apart from hover, so that a test can look at the preview or send a leave in between. It
  // also drops where the hover was refused, to see that the drop is refused too.
  bool drop(QWidget* target, QPoint topLeft) {
    const QPoint at = topLeft + mime.hotSpot();
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
};

TEST(TimeGridDrops, ABlockHoveringAtFourteenOhFiveLandsAtFourteen) {
  Grid g(3);
  const QDate thursday(2026, 3, 12);
  DayColumn* column = g.column(thursday);
  const models::EventOccurrence occurrence = *presentation(column);
  const QString id = occurrence.event->id;
  Dropper d(CalendarDragItem{nullptr, occurrence});
  const int x = 4;
  // Rounded up, so the corner is not above 14:05: 788.67 becomes 789, which is about 845.4
  // minutes. The nearest quarter is 840, or 14:00.
  const int y = static_cast<int>(std::ceil((14 * 60 + 5) / 60.0 * hourHeight));
  ASSERT_TRUE(d.hover(column, {x, y}));
  EXPECT_EQ(column->dropMinute(), 14 * 60);
  // A leave has to clear the preview, or it would stay behind in a column that the drag has left.
  // The hover is then repeated before the drop.
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(column, &leave);
  EXPECT_EQ(column->dropMinute(), std::nullopt);
  ASSERT_TRUE(d.hover(column, {x, y}));
  EXPECT_TRUE(d.drop(column, {x, y}));
  EXPECT_EQ(column->dropMinute(), std::nullopt);
  const auto moved = g.eventRow(id);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->startsAt, local(thursday, 14).toUTC());
  // Only the start was chosen by the drop. The event keeps its two hours and so ends at 16:00.
  EXPECT_EQ(moved->endsAt, local(thursday, 16).toUTC());
}

TEST(TimeGridDrops, ADraggedTaskBoxLeavesNoNewEventPreview) {
  // The drag runs longer than a long press; it ends on a day header or is
  // cancelled, and either way its release never reaches the column.
  const QDate wednesday(2026, 3, 11);
  for (const bool onHeader : {true, false}) {
    SCOPED_TRACE(onHeader ? "dropped on a day header" : "cancelled");
    // The callback is handed to the grid's constructor and needs the grid itself, so it goes
    // through a pointer that is set right after. No drag starts before that.
    Grid* grid = nullptr;
    int drags = 0;
    const auto during = [&](QDrag& drag) {
      ++drags;
      // Time passes while the drag is on. If the press were still waiting to become a long one,
      // the preview would come up here.
      grid->h.advance(widgets::kLongPressMs * 3);
      if (!onHeader) return;
      auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData());
      ASSERT_NE(data, nullptr);
      Dropper d(data->item());
      // The last of three headers from Wednesday is Friday's, so the drop lands outside the column
      // where the drag began.
      QWidget* header = grid->view->headers().back();
      const QPoint at(header->width() / 2, header->height() - 8);
      ASSERT_TRUE(d.hover(header, at));
      EXPECT_TRUE(d.drop(header, at));
    };
    Grid g(3, wednesday, std::vector<models::Task>{task("t-call", "Звонок", local(wednesday, 10))},
           during);
    grid = &g;
    DayColumn* column = g.column(wednesday);
    const std::optional<QRectF> chip = column->taskRect("t-call");
    ASSERT_TRUE(chip);
    const QPoint from = chip->center().toPoint();
    QTest::mousePress(column, Qt::LeftButton, {}, from);
    // 40 pixels is beyond the drag distance, so the drag starts and ends inside this call, with
    // the callback run. No release follows, because a real drag takes it for itself.
    QTest::mouseMove(column, from + QPoint(0, 40));
    ASSERT_EQ(drags, 1);
    g.settle();
    // All columns are checked, as a preview could also be left in one that the drag only passed
    // over.
    for (DayColumn* c : g.view->columns()) {
      EXPECT_EQ(c->newEventMinute(), std::nullopt) << c->day().toString(Qt::ISODate).toStdString();
      EXPECT_EQ(c->dropMinute(), std::nullopt) << c->day().toString(Qt::ISODate).toStdString();
    }
    // Later time shows no preview either.
    g.h.advance(widgets::kLongPressMs * 3);
    EXPECT_EQ(column->newEventMinute(), std::nullopt);
  }
}

// The pressed task leaves its column: the column keeps the focus the press
// gave it, but its ring may not move on to a task the user never touched.
TEST(TimeGridDrops, AfterADragNoRingLandsOnAnUntouchedItem) {
  const QDate day(2026, 4, 15);  // far from the demo's days
  const QDate next = day.addDays(1);
  Grid* grid = nullptr;
  const auto during = [&](QDrag& drag) {
    auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData());
    ASSERT_NE(data, nullptr);
    DayColumn* target = grid->column(next);
    ASSERT_NE(target, nullptr);
    Dropper d(data->item());
    ASSERT_TRUE(d.hover(target, {4, yOf(15 * 60)}));
    EXPECT_TRUE(d.drop(target, {4, yOf(15 * 60)}));
  };
  // The repository's own rows are used here, so that the drop really moves the task out of the
  // source column and the view has to cope with a missing item.
  Grid g(3, day, std::nullopt, during);
  grid = &g;
  g.save(task("t-call", "Звонок", local(day, 10)));
  g.save(task("t-lunch", "Обед", local(day, 12)));
  g.settle();
  DayColumn* source = g.column(day);
  ASSERT_NE(source, nullptr);
  const std::optional<QRectF> chip = source->taskRect("t-call");
  ASSERT_TRUE(chip);
  const QPoint from = chip->center().toPoint();
  QTest::mousePress(source, Qt::LeftButton, {}, from);
  QTest::mouseMove(source, from + QPoint(0, 40));
  QTest::mouseRelease(source, Qt::LeftButton, {}, from + QPoint(0, 40));
  g.settle();
  // A precondition: the task has moved to the next day at 15:00. If it were still in its column,
  // the check of the ring would prove nothing.
  ASSERT_EQ(g.taskRow("t-call")->dueAt, local(next, 15).toUTC());
  // The other task must still be there, since it is the one that the ring could wrongly land on.
  ASSERT_TRUE(source->taskRect("t-lunch"));
  for (DayColumn* column : g.view->columns()) {
    // Only a column with the focus and a chosen item shows a ring. No ring at all is fine too; one
    // on anything but the moved task is not.
    if (!column->hasFocus() || column->focusedItem() < 0) continue;
    EXPECT_EQ(column->paintedItem(column->focusedItem()).name, "Звонок")
        << column->day().toString(Qt::ISODate).toStdString();
  }
}

TEST(TimeGridDrops, TheStripAndTheUndatedBarTakeOnlyTheirTasks) {
  const QDate thursday(2026, 3, 12);
  Grid g(3);
  models::Task timed = task("timed", "Со временем", local(tuesday, 18));
  models::Task reminded = task("reminded", "С напоминанием", local(tuesday, 16));
  // The reminder lies 15 minutes before the due time but is stored as an instant of its own, which
  // is what lets it outlive the date further down.
  reminded.remindAt = local(tuesday, 15, 45).toUTC();
  models::Task undated = task("undated", "Без срока", std::nullopt);
  for (const models::Task& t : {timed, reminded, undated}) g.save(t);
  g.settle();
  auto* cell = [&]() -> detail::NoTimeCell* {
    for (auto* c : g.view->noTimeCells()) {
      if (c->day() == thursday) return c;
    }
    return nullptr;
  }();
  ASSERT_NE(cell, nullptr);
  detail::UndatedBars* bar = g.view->undatedBars();
  ASSERT_TRUE(bar->isVisible());

  {
    SCOPED_TRACE("a timed task on a no-time cell becomes all-day");
    Dropper d(CalendarDragItem{g.taskRow("timed"), std::nullopt});
    ASSERT_TRUE(d.hover(cell, {2, 2}));
    // The tint shows while an accepted drag is over the cell. It must go with the drop, as no
    // leave follows one.
    EXPECT_TRUE(static_cast<detail::TintedDropTarget*>(cell)->isTinted());
    EXPECT_TRUE(d.drop(cell, {2, 2}));
    EXPECT_FALSE(static_cast<detail::TintedDropTarget*>(cell)->isTinted());
    const auto row = g.taskRow("timed");
    EXPECT_TRUE(row->dueAllDay);
    // The date is compared in the local zone, because the stored instant of a local midnight can
    // fall on another date in UTC.
    EXPECT_EQ(core::LocalZone::current()->dateOf(row->dueAt->toMSecsSinceEpoch()), thursday);
  }
  {
    SCOPED_TRACE("an event on a no-time cell is refused");
    const models::EventOccurrence occurrence = *presentation(g.column(thursday));
    Dropper d(CalendarDragItem{nullptr, occurrence});
    EXPECT_FALSE(d.hover(cell, {2, 2}));
    EXPECT_FALSE(static_cast<detail::TintedDropTarget*>(cell)->isTinted());
    // Sent although the hover was refused: the cell must not rely on the hover alone to keep
    // events out.
    EXPECT_FALSE(d.drop(cell, {2, 2}));
    EXPECT_EQ(g.eventRow(occurrence.event->id)->startsAt, occurrence.event->startsAt);
  }
  {
    SCOPED_TRACE("an undated task on the undated bar is refused");
    Dropper d(CalendarDragItem{g.taskRow("undated"), std::nullopt});
    // The task already has no date, so the bar has nothing to change and does not take it.
    EXPECT_FALSE(d.hover(bar, {2, 2}));
    EXPECT_FALSE(d.drop(bar, {2, 2}));
  }
  {
    SCOPED_TRACE("a dated task there loses its date and keeps its reminder");
    Dropper d(CalendarDragItem{g.taskRow("reminded"), std::nullopt});
    ASSERT_TRUE(d.hover(bar, {2, 2}));
    EXPECT_TRUE(d.drop(bar, {2, 2}));
    const auto row = g.taskRow("reminded");
    // The due time is removed altogether, not just turned into an all-day one, while the reminder
    // keeps its instant.
    EXPECT_FALSE(row->dueAt.has_value());
    EXPECT_EQ(row->remindAt, local(tuesday, 15, 45).toUTC());
  }
}

// ---- the strip and the undated bar ----

TEST(TimeGridStrip, RowsLinesAndTheirToggles) {
  const QDate day(2026, 4, 15);  // far from the demo's days
  {
    SCOPED_TRACE("no tasks leave one 24-pixel row");
    Grid g(3, day, std::vector<models::Task>{});
    EXPECT_EQ(g.view->stripRows(), 1);
    // Even without tasks the strip keeps one row: 20 pixels and 4 around it.
    EXPECT_EQ(g.view->stripPager()->height(), 24);
    EXPECT_FALSE(g.view->undatedBars()->isVisible());
    EXPECT_FALSE(g.view->stripOverflows());
  }
  {
    SCOPED_TRACE("five no-time tasks");
    std::vector<models::Task> tasks;
    for (int i = 0; i < 5; ++i) {
      tasks.push_back(
          task(QString("n%1").arg(i), QString("Задача %1").arg(i), local(day, 0), true));
    }
    Grid g(3, day, tasks);
    detail::NoTimeCell* cell = g.view->noTimeCells().front();
    // Folded, a cell has three rows: two tasks and the line that counts the other three.
    EXPECT_EQ(cell->shownTasks().size(), 2u);
    ASSERT_NE(cell->moreLine(), nullptr);
    EXPECT_EQ(cell->moreLine()->text(), "ещё 3");
    EXPECT_EQ(g.view->stripRows(), 3);
    EXPECT_TRUE(g.view->stripOverflows());
    cell->moreLine()->click();
    g.settle();
    EXPECT_TRUE(g.view->stripExpanded());
    EXPECT_EQ(g.view->stripRows(), 5);
    // Unfolded, all five tasks have a row and the line is gone: 5 * 20 + 4 = 104 pixels.
    EXPECT_EQ(g.view->stripPager()->height(), 5 * 20 + 4);
    // The cell is asked for again after the change instead of relying on the earlier pointer.
    cell = g.view->noTimeCells().front();
    EXPECT_EQ(cell->shownTasks().size(), 5u);
    EXPECT_EQ(cell->moreLine(), nullptr);
    // The line went away with the unfolding, so the label beside the strip is the way to fold it.
    QTest::mouseClick(g.view->stripLabel(), Qt::LeftButton);
    g.settle();
    EXPECT_FALSE(g.view->stripExpanded());
    EXPECT_EQ(g.view->stripRows(), 3);
  }
  {
    SCOPED_TRACE("four undated tasks");
    std::vector<models::Task> tasks;
    for (int i = 0; i < 4; ++i) {
      models::Task t = task(QString("u%1").arg(i), QString("Без срока %1").arg(i), std::nullopt);
      // Undated tasks have no time to sort by, so the position gives them their order.
      t.position = i;
      tasks.push_back(t);
    }
    Grid g(7, day, tasks);
    detail::UndatedBars* bar = g.view->undatedBars();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->shownTasks().size(), 2u);
    ASSERT_NE(bar->line(), nullptr);
    EXPECT_EQ(bar->line()->text(), "ещё 2 без срока");
    // Two tasks and the line under them make three rows of 20 pixels, and 3 more around them.
    EXPECT_EQ(bar->height(), 3 * 20 + 3);
    // The dragged image is one day wide.
    EXPECT_NEAR(bar->imageWidth(), bar->width() / 7.0 - 4, 0.01);
    EXPECT_EQ(bar->shownTasks().front()->id, "u0");
    bar->line()->click();
    g.settle();
    EXPECT_TRUE(g.view->undatedExpanded());
    EXPECT_EQ(bar->shownTasks().size(), 4u);
    EXPECT_EQ(bar->line()->text(), "Свернуть");
    // Unlike the strip, the bar keeps its line when unfolded, as the way back: four tasks and the
    // line make five rows.
    EXPECT_EQ(bar->height(), 5 * 20 + 3);
    bar->line()->click();
    g.settle();
    EXPECT_EQ(bar->shownTasks().size(), 2u);
  }
}

TEST(TimeGridHeaders, AllDayChipsOfADay) {
  const QDate day(2026, 4, 15);
  for (const int days : {3, 1}) {
    SCOPED_TRACE(days);
    Grid g(days, day);
    for (int i = 0; i < 3; ++i) {
      g.save(event(QString("all-%1").arg(i), QDateTime(day, QTime(0, 0), QTimeZone::utc()),
                   QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()), true));
    }
    g.settle();
    if (days == 3) {
      auto* header = qobject_cast<detail::DayHeader*>(g.view->headers().front());
      ASSERT_NE(header, nullptr);
      // The narrow header of a day shows one of the three chips and counts the rest as "+2"; the
      // one-day header has the room to list all three.
      EXPECT_EQ(header->chips().size(), 1u);
      EXPECT_EQ(header->moreText(), "+2");
    } else {
      auto* header = qobject_cast<detail::SingleDayHeader*>(g.view->headers().front());
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->occurrences().size(), 3u);
      EXPECT_EQ(header->timeTextOf(0), "Весь день");
      // Its tap does not focus the day.
      g.focus(day.addDays(0));
      QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 4, 20));
      EXPECT_EQ(g.focused(), day);
    }
  }
}

// "Без времени" drawn whole, inside its label.
void expectStripLabelWhole(detail::StripLabel* label, const QString& icons) {
  // Looks at the texts the label really draws, since a size hint alone would not show a cut
  // letter. The half pixel below allows for fractional font metrics.
  const auto texts = testing_layout::drawnTexts(label, icons);
  ASSERT_FALSE(texts.empty());
  for (const auto& text : texts) {
    EXPECT_FALSE(text.clipped) << text.text.toStdString();
    EXPECT_LE(text.box.bottom(), label->height() + 0.5) << text.text.toStdString();
  }
}

// At the largest scales the three days' header holds its two all-day chips
// whole, above the line under it, and "Без времени" (two lines there) lies
// whole beside the strip, which is as tall as it needs.
TEST(TimeGridHeaders, TwoChipsAndTheStripsLabelFitAtTheLargestScales) {
  // The metrics belong to the whole application, so they are kept here and put back at the end;
  // otherwise the tests after this one would run at its scale.
  const widgets::Metrics before = widgets::Metrics::application();
  const QString icons = widgets::iconFontFamily();
  const QDate day(2026, 4, 15);
  for (const widgets::Metrics& metrics : {widgets::Metrics(), widgets::Metrics(1.4, 1.6)}) {
    SCOPED_TRACE(metrics.uiScale());
    // Set before the grid is made, so that the view is built at this scale from the start.
    widgets::Metrics::setApplication(metrics);
    Grid g(3, day);
    for (int i = 0; i < 2; ++i) {
      g.save(event(QString("all-%1").arg(i), QDateTime(day, QTime(0, 0), QTimeZone::utc()),
                   QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()), true));
    }
    g.settle();
    auto* header = qobject_cast<detail::DayHeader*>(g.view->headers().front());
    ASSERT_NE(header, nullptr);
    // Both chips have to be there as widgets, with none moved into a count, before it means
    // anything that they fit.
    ASSERT_EQ(header->chips().size(), 2u);
    for (const QWidget* chip : header->chips()) {
      EXPECT_TRUE(header->rect().contains(chip->geometry()))
          << chip->geometry().bottom() << " in " << header->height();
    }
    for (const auto& text : testing_layout::drawnTexts(header, icons)) {
      EXPECT_LE(text.box.bottom(), header->height() + 0.5) << text.text.toStdString();
    }
    expectStripLabelWhole(g.view->stripLabel(), icons);
  }
  widgets::Metrics::setApplication(before);
}

// Seven days on a narrow window at the largest scales: each day's number
// stays inside its own column, apart from its neighbours', instead of
// running into them as one long figure.
TEST(TimeGridHeaders, SevenNarrowDaysKeepTheirNumbersApart) {
  const widgets::Metrics before = widgets::Metrics::application();
  const QString icons = widgets::iconFontFamily();
  for (const widgets::Metrics& metrics : {widgets::Metrics(), widgets::Metrics(1.4, 1.6)}) {
    SCOPED_TRACE(metrics.uiScale());
    widgets::Metrics::setApplication(metrics);
    Grid g(7);
    g.view->setGeometry(0, 0, 420, 900);
    g.settle();
    ASSERT_EQ(g.view->headers().size(), 7u);
    // The gap grows with the scale, as the text does, so the demand is the same at both.
    const double gap = metrics.scaled(2);
    for (QWidget* header : g.view->headers()) {
      int numbers = 0;
      for (const auto& text : testing_layout::drawnTexts(header, icons)) {
        bool digits = false;
        // Picks out the day's number: a text that is not wholly digits, such as a weekday's name,
        // does not convert and is passed over.
        text.text.toInt(&digits);
        if (!digits) continue;
        ++numbers;
        EXPECT_GE(text.box.left(), gap - 0.5) << text.text.toStdString();
        EXPECT_LE(text.box.right(), header->width() - gap + 0.5) << text.text.toStdString();
      }
      // Exactly one number for each header. Without this a header that draws none would pass the
      // two checks above.
      EXPECT_EQ(numbers, 1);
    }
  }
  widgets::Metrics::setApplication(before);
}

// A short view at the largest scales (the days mode of a 1600×1000 window at
// twice the size): the header and the strip keep to their share of the
// height, the hours get the rest, and what does not fit is counted, never
// cut through. A day of three all-day events and five tasks without a time,
// one of two long titles and three tasks, in the three and seven days.
TEST(TimeGridHeaders, AShortViewCountsWhatItsHeaderAndStripCannotHold) {
  const widgets::Metrics before = widgets::Metrics::application();
  const QString icons = widgets::iconFontFamily();
  const QDate day(2026, 4, 15);
  widgets::Metrics::setApplication(widgets::Metrics(1.4, 1.6));
  for (const int days : {3, 7}) {
    SCOPED_TRACE(days);
    std::vector<models::Task> tasks;
    for (int i = 0; i < 5; ++i) {
      tasks.push_back(
          task(QString("a%1").arg(i), QString("Задача %1").arg(i), local(day, 0), true));
    }
    for (int i = 0; i < 3; ++i) {
      tasks.push_back(
          task(QString("b%1").arg(i), QString("Дело %1").arg(i), local(day.addDays(1), 0), true));
    }
    // The tasks come in as fixed rows, which keeps the demo's own out of the counts. The events
    // below go through the repository.
    Grid g(days, day, tasks);
    for (int i = 0; i < 3; ++i) {
      g.save(event(QString("all-%1").arg(i), QDateTime(day, QTime(0, 0), QTimeZone::utc()),
                   QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()), true));
    }
    for (int i = 0; i < 2; ++i) {
      models::CalendarEvent e =
          event(QString("long-%1").arg(i), QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()),
                QDateTime(day.addDays(2), QTime(0, 0), QTimeZone::utc()), true);
      e.title = "Конференция разработчиков настольных программ";
      g.save(e);
    }
    // Set after the rows are in, so the view has to fit content it already shows into the smaller
    // height.
    g.view->setGeometry(0, 0, 800, 307);  // what such a window gives the view
    g.settle();
    // All that stands above the hours: the headers, the strip and the bar of undated tasks.
    const int top = g.view->headersPager()->height() + g.view->stripPager()->height() +
                    g.view->undatedBars()->height();
    // Within the share, or as low as they go: one row of chips, one row.
    EXPECT_TRUE(top <= TimeGridView::kTopShare * g.view->height() ||
                (g.view->headerChipRows() == 1 && g.view->stripRows() == 1))
        << top;
    // Nothing squeezed below the height it was given.
    EXPECT_EQ(g.view->headersPager()->height(), g.view->headersPager()->minimumHeight());
    EXPECT_EQ(g.view->stripPager()->height(), g.view->stripPager()->minimumHeight());
    EXPECT_GE(g.view->hours()->height(), g.view->height() - top - 2);

    for (QWidget* widget : g.view->headers()) {
      auto* header = qobject_cast<detail::DayHeader*>(widget);
      ASSERT_NE(header, nullptr);
      EXPECT_EQ(header->height(), g.view->headersPager()->height());
      const int count = header->day() == day ? 3 : header->day() == day.addDays(1) ? 2 : 0;
      const QString more = header->moreText();
      // The text has the form "+2", so from its second character on it is the number. Chips shown
      // and chips counted together must give the day's events, here 3, 2 or 0.
      EXPECT_EQ(
          static_cast<int>(header->chips().size()) + (more.isEmpty() ? 0 : more.mid(1).toInt()),
          count);
      for (const QWidget* chip : header->chips()) {
        EXPECT_TRUE(header->rect().contains(chip->geometry())) << chip->geometry().bottom();
      }
      for (const auto& text : testing_layout::drawnTexts(header, icons)) {
        EXPECT_FALSE(text.clipped) << text.text.toStdString();
        EXPECT_LE(text.box.bottom(), header->height() + 0.5) << text.text.toStdString();
        EXPECT_LE(text.box.right(), header->width() + 0.5) << text.text.toStdString();
      }
    }
    for (detail::NoTimeCell* cell : g.view->noTimeCells()) {
      const int count = cell->day() == day ? 5 : cell->day() == day.addDays(1) ? 3 : 0;
      // The line reads like "ещё 3", and its number begins after four characters. No line means
      // that nothing is hidden.
      const int hidden = cell->moreLine() ? cell->moreLine()->text().mid(4).toInt() : 0;
      EXPECT_EQ(static_cast<int>(cell->shownTasks().size()) + hidden, count);
      if (cell->moreLine()) {
        EXPECT_TRUE(cell->rect().contains(cell->moreLine()->geometry()));
      }
      // chipRect is in the coordinates of the rows' widget, so each rectangle is moved by that
      // widget's place before it is compared with the cell.
      const QRect rows = cell->chipRows()->geometry();
      for (int i = 0; i < static_cast<int>(cell->shownTasks().size()); ++i) {
        EXPECT_TRUE(cell->rect().contains(
            cell->chipRows()->chipRect(i).translated(rows.topLeft()).toAlignedRect()));
      }
      for (const auto& text : testing_layout::drawnTexts(cell, icons)) {
        EXPECT_FALSE(text.clipped) << text.text.toStdString();
      }
    }
    expectStripLabelWhole(g.view->stripLabel(), icons);
  }
  widgets::Metrics::setApplication(before);
}

// ---- a busy day: chips painted, not made ----

// Widgets that stand for one task each, under root.
int taskWidgets(QWidget* root) {
  // Painted chips are not widgets, so a result of 0 is what the tests of busy days look for.
  return static_cast<int>(root->findChildren<CalendarDraggable*>().size());
}

// A press, a move past the drag distance and a release at `at` in w.
void dragFrom(QWidget* w, QPoint at) {
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  // Four pixels past the distance at which a press becomes a drag, whatever the platform has set.
  // The move is sideways, so the hot spot's height is easy to check.
  const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 0);
  QTest::mouseMove(w, to);
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

TEST(TimeGridBusyDay, AColumnPaintsItsTaskChipsAndEachOneWorks) {
  const QDate day(2026, 4, 15);  // far from the demo's days
  Grid g(3, day);
  // 36 tasks, one every 40 minutes: each box is the column's width.
  for (int i = 0; i < 36; ++i) {
    // Boxes are 36 minutes tall and 40 apart, so none overlap, and 36 * 40 = 1440 fills the day.
    // The ids are padded to two digits.
    g.save(task(QString("t%1").arg(i, 2, 10, QLatin1Char('0')), QString("Задача %1").arg(i),
                local(day, 0).addSecs(i * 40 * 60)));
  }
  // Stands at 23:20 together with t35, whose time is 35 * 40 = 1400 minutes. Having been saved
  // later, it comes after t35 in the order.
  models::Task marked = task("t99", "<b>Купить</b> & покрасить", local(day, 23, 20));
  g.save(marked);
  g.settle();
  DayColumn* column = g.column(day);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(taskWidgets(column), 0);
  // Every task has its chip, in the day's order.
  QStringList order;
  for (const Placed& box : column->boxes()) {
    if (box.task) order << box.task->id;
  }
  ASSERT_EQ(order.size(), 37);
  EXPECT_EQ(order.front(), "t00");
  EXPECT_EQ(order[35], "t35");
  const std::optional<QRectF> r5 = column->taskRect("t05");
  ASSERT_TRUE(r5);
  // Five steps of 40 minutes make 200 minutes, about 186.67 pixels, and the chip begins one pixel
  // below that.
  EXPECT_NEAR(r5->top(), minutesToPixels(5 * 40) + 1, 0.01);
  ASSERT_NE(column->taskLook("t05"), nullptr);
  EXPECT_TRUE(column->taskLook("t05")->editable);

  // A tap beside the done mark opens the task; one on the mark ticks it.
  QTest::mouseClick(column, Qt::LeftButton, {}, r5->center().toPoint());
  g.settle();
  EXPECT_EQ(Grid::seen().openedTasks, std::vector<QString>{"t05"});
  // A tap that fell through the chip to the empty column would have opened a new event at that
  // time.
  EXPECT_EQ(g.h.window->findChild<EventEditor*>(), nullptr);
  const QRectF mark6 = chip::toggleRect(column, *column->taskRect("t06"));
  QTest::mouseClick(column, Qt::LeftButton, {}, mark6.center().toPoint());
  // The task is ticked in the stored row, not just drawn so, and the next check shows that the
  // same tap did not open it as well.
  EXPECT_TRUE(g.taskRow("t06")->isDone);
  EXPECT_EQ(Grid::seen().openedTasks.size(), 1u);

  // A drag carries the task at the chip's size, held where it was grabbed.
  const QRect r7 = column->taskRect("t07")->toAlignedRect();
  // Held away from the corner, so that a hot spot wrongly left at (0, 0) or at the middle would
  // show.
  const QPoint grab = r7.topLeft() + QPoint(r7.width() / 2, 10);
  dragFrom(column, grab);
  ASSERT_EQ(Grid::seen().drags.size(), 1u);
  const Grid::SeenDrag& drag = Grid::seen().drags[0];
  ASSERT_TRUE(drag.item.task);
  EXPECT_EQ(drag.item.task->id, "t07");
  EXPECT_EQ(drag.imageSize, r7.size());
  EXPECT_EQ(drag.hotSpot, grab - r7.topLeft());
  EXPECT_EQ(Grid::seen().openedTasks.size(), 1u);  // a drag is no tap

  // The tooltip shows someone else's text as written.
  const QPoint tip = column->taskRect("t99")->center().toPoint();
  QHelpEvent help(QEvent::ToolTip, tip, column->mapToGlobal(tip));
  QCoreApplication::sendEvent(column, &help);
  // The expected text goes through the same helper as the view's, so what is checked is that the
  // title reaches the tooltip escaped and not raw.
  EXPECT_EQ(QToolTip::text(), widgets::tooltipSafe("<b>Купить</b> & покрасить"));
  QToolTip::hideText();
}

TEST(TimeGridBusyDay, TheExpandedStripAndUndatedBarPaintEveryTask) {
  const QDate day(2026, 4, 15);
  std::vector<models::Task> tasks;
  for (int i = 0; i < 30; ++i) {
    // Padded ids, so that n09 and n10 can be told apart at a glance and the last one is n29.
    tasks.push_back(task(QString("n%1").arg(i, 2, 10, QLatin1Char('0')),
                         QString("Весь день %1").arg(i), local(day, 0), true));
  }
  for (int i = 0; i < 12; ++i) {
    models::Task t = task(QString("u%1").arg(i, 2, 10, QLatin1Char('0')),
                          QString("Без срока %1").arg(i), std::nullopt);
    t.position = i;
    tasks.push_back(t);
  }
  Grid g(7, day, tasks);
  detail::NoTimeCell* cell = nullptr;
  for (auto* c : g.view->noTimeCells()) {
    if (c->day() == day) cell = c;
  }
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->moreLine(), nullptr);
  cell->moreLine()->click();
  g.settle();
  // Searched for again once the strip is unfolded, so that the checks below use the cell now on
  // show.
  for (auto* c : g.view->noTimeCells()) {
    if (c->day() == day) cell = c;
  }
  detail::UndatedBars* bar = g.view->undatedBars();
  bar->line()->click();
  g.settle();
  EXPECT_EQ(taskWidgets(g.view), 0);

  {
    SCOPED_TRACE("the strip's cell");
    const std::vector<models::TaskPtr> shown = cell->shownTasks();
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown.front()->id, "n00");
    EXPECT_EQ(shown.back()->id, "n29");
    detail::ChipRows* rows = cell->chipRows();
    // Eight rows show; the rest scroll inside the cell.
    ASSERT_FALSE(rows->scrollBar()->isHidden());
    // The last row can only be clicked once it is scrolled in. chipRect follows the scroll
    // position, and rowAt must lead back from the same place to the same row.
    rows->scrollBar()->setValue(rows->scrollBar()->maximum());
    const QRectF last = rows->chipRect(29);
    EXPECT_LE(last.bottom(), rows->height());
    EXPECT_EQ(rows->rowAt(last.center()), 29);
    QTest::mouseClick(rows, Qt::LeftButton, {},
                      QPoint(int(last.right()) - 4, int(last.center().y())));
    g.settle();
    EXPECT_EQ(Grid::seen().openedTasks, std::vector<QString>{"n29"});
    const QPoint grab(int(last.left()) + 30, int(last.top()) + 5);
    dragFrom(rows, grab);
    ASSERT_EQ(Grid::seen().drags.size(), 1u);
    EXPECT_EQ(Grid::seen().drags[0].item.task->id, "n29");
    // The image is the chip itself here, so it is held at the grabbed point, 30 pixels in and 5
    // down. The bar below does it differently.
    EXPECT_EQ(Grid::seen().drags[0].hotSpot, grab - last.topLeft().toPoint());
  }
  {
    SCOPED_TRACE("the undated bar");
    const std::vector<models::TaskPtr> shown = bar->shownTasks();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front()->id, "u00");
    EXPECT_EQ(bar->line()->text(), "Свернуть");
    detail::ChipRows* rows = bar->chipRows();
    const QRectF first = rows->chipRect(0);
    dragFrom(rows, first.center().toPoint());
    // The record runs on through the whole test: the strip's drag was the first and this is the
    // second.
    ASSERT_EQ(Grid::seen().drags.size(), 2u);
    const Grid::SeenDrag& drag = Grid::seen().drags[1];
    EXPECT_EQ(drag.item.task->id, "u00");
    // One day wide, held at its middle.
    const int width = static_cast<int>(std::lround(bar->imageWidth()));
    EXPECT_EQ(drag.imageSize, QSize(width, int(first.height())));
    // A bar chip is a week wide and its image one day, so the grabbed point could lie outside the
    // image. It is held at its middle instead.
    EXPECT_EQ(drag.hotSpot, QPoint(width / 2, int(first.height()) / 2));
  }
}

TEST(TimeGridHeaders, TheOneDayHeaderPaintsItsChipsAndEachOneWorks) {
  const QDate day(2026, 4, 15);
  Grid g(1, day);
  for (int i = 0; i < 20; ++i) {
    g.save(event(QString("all-%1").arg(i, 2, 10, QLatin1Char('0')),
                 QDateTime(day, QTime(0, 0), QTimeZone::utc()),
                 QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()), true));
  }
  g.settle();
  auto* header = qobject_cast<detail::SingleDayHeader*>(g.view->headers().front());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->occurrences().size(), 20u);
  // Neither a chip widget nor a draggable is made for any of the twenty events, so the steps below
  // can only work through the painted chips.
  EXPECT_TRUE(header->findChildren<detail::AllDayChip*>().isEmpty());
  EXPECT_TRUE(header->findChildren<CalendarDraggable*>().isEmpty());

  // The wheel scrolls the chips sideways.
  const QPoint inLine = header->chipRect(0).center();
  // Two notches down, 240 units, move the line by 120 pixels.
  QWheelEvent wheel(inLine, header->mapToGlobal(inLine), {}, QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(header, &wheel);
  EXPECT_EQ(header->scrollOffset(), 120);
  const int shown = header->chipAt(inLine);
  // The same point now lies on a later chip. If it were still the first, the steps below would not
  // show that hits take the scrolling into account.
  ASSERT_GT(shown, 0);

  const QString id = header->occurrences()[std::size_t(shown)].event->id;
  // Read after the scrolling, so it is where the chip is drawn now.
  const QRect r = header->chipRect(shown);
  const QPoint grab = r.topLeft() + QPoint(8, 10);
  dragFrom(header, grab);
  ASSERT_EQ(Grid::seen().drags.size(), 1u);
  const Grid::SeenDrag& drag = Grid::seen().drags[0];
  ASSERT_TRUE(drag.item.occurrence);
  EXPECT_EQ(drag.item.occurrence->event->id, id);
  EXPECT_EQ(drag.imageSize, r.size());
  EXPECT_EQ(drag.hotSpot, QPoint(8, 10));

  // A click right after the drag must still open the event, so no state of the drag may be left in
  // the header.
  QTest::mouseClick(header, Qt::LeftButton, {}, r.center());
  EventEditor* editor = g.editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->working().id, id);
}

// ---- the keyboard and assistive tools ----

// Tab from the window's first focus until list has the focus; false when
// the chain goes round without reaching it.
bool tabTo(QWidget* window, QWidget* list) {
  // Key presses go to the focused widget, and there is none unless the window is active. Starting
  // from the window itself makes the way to the list the same for each case.
  window->activateWindow();
  QApplication::setActiveWindow(window);
  window->setFocus(Qt::OtherFocusReason);
  // Bounded, so that a list outside the tab chain makes the test fail and not hang.
  for (int i = 0; i < 200; ++i) {
    if (QApplication::focusWidget() == list) return true;
    QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(from, Qt::Key_Tab);
  }
  return false;
}

// Sent to the widget that has the focus at that moment, so a key that moves the focus away is
// noticed by the checks after the next one.
void key(int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); }

// Whether the list shows the rectangle (its pixels) at least in part.
bool inView(QWidget* list, QRect r) { return list->visibleRegion().intersects(r); }

// One course for four lists that paint their rows. Each case says how to fill the grid, where the
// list is, what its rows are called and where they are drawn; the loop then goes through the
// accessible rows, Tab, the arrows, Enter and Space.
TEST(TimeGridKeyboard, EachPaintedListTakesTabMovesByArrowsOpensByEnterAndNamesItsRows) {
  const QDate day(2026, 4, 15);  // far from the demo's days
  const QDate saturday(2026, 4, 18);
  struct Case {
    const char* name;
    int days;
    QDate on;  // the focused day
    std::function<void(Grid&)> fill;
    std::function<widgets::PaintedItems*(Grid&)> list;
    QStringList names;  // the rows in order
    // Where the view draws row i, by its own account.
    std::function<QRect(Grid&, widgets::PaintedItems*, int)> rect;
    int firstTask;  // the rows from here on are tasks
    bool tasks;     // Enter opens a task (else an event), Space ticks it
    // Table rows in place of the repository's (a tick is then not seen).
    std::optional<std::vector<models::Task>> rows;
  };
  std::vector<models::Task> undated;
  for (int i = 0; i < 3; ++i) {
    models::Task t = task(QString("u%1").arg(i), QString("Без срока %1").arg(i), std::nullopt);
    // The bar sorts by position, so this fixes the order of the names expected below.
    t.position = i;
    undated.push_back(t);
  }
  const auto cellOf = [day](Grid& g) -> detail::NoTimeCell* {
    for (auto* c : g.view->noTimeCells()) {
      if (c->day() == day) return c;
    }
    return nullptr;
  };
  const auto chipRect = [](Grid&, widgets::PaintedItems* list, int i) {
    return static_cast<detail::ChipRows*>(list)->chipRect(i).toAlignedRect();
  };
  const Case cases[] = {
      // A Saturday: the demo's series are on weekdays.
      {"a day column: its block, then its chips top to bottom",
       3,
       saturday,
       [saturday](Grid& g) {
         g.save(event("e1", local(saturday, 8), local(saturday, 8, 30)));
         g.save(task("k0", "Звонок", local(saturday, 9)));
         g.save(task("k1", "Отчёт", local(saturday, 10)));
         // At 22:00, pixel 1232, it lies outside the view that starts at 420. The End key then has
         // to scroll to bring the row in, which the other lists do not need.
         g.save(task("k2", "Счёт", local(saturday, 22)));  // below the hours in view
       },
       [saturday](Grid& g) -> widgets::PaintedItems* { return g.column(saturday); },
       {"Событие e1", "Звонок", "Отчёт", "Счёт"},
       [](Grid& g, widgets::PaintedItems* list, int i) {
         auto* column = static_cast<DayColumn*>(list);
         if (i == 0) {
           for (const Placed& box : column->boxes()) {
             if (box.occurrence) return column->boxRect(box).toAlignedRect();
           }
         }
         (void)g;
         // Row 0 is the event and has returned above, so the first entry is just a filler that
         // keeps the ids in step with the rows.
         return column->taskRect(QStringList{"", "k0", "k1", "k2"}[i])->toAlignedRect();
       },
       1,
       true,
       std::nullopt},
      {"the strip's cell",
       3,
       day,
       [day](Grid& g) {
         for (int i = 0; i < 3; ++i) {
           g.save(task(QString("n%1").arg(i), QString("Весь день %1").arg(i), local(day, 0), true));
         }
       },
       [cellOf](Grid& g) -> widgets::PaintedItems* { return cellOf(g)->chipRows(); },
       {"Весь день 0", "Весь день 1", "Весь день 2"},
       chipRect,
       0,
       true,
       std::nullopt},
      // The demo has undated tasks of its own.
      {"the undated bar",
       7,
       day,
       [](Grid&) {},
       [](Grid& g) -> widgets::PaintedItems* { return g.view->undatedBars()->chipRows(); },
       {"Без срока 0", "Без срока 1", "Без срока 2"},
       chipRect,
       0,
       true,
       undated},
      {"the one-day header",
       1,
       day,
       [day](Grid& g) {
         for (int i = 0; i < 3; ++i) {
           g.save(event(QString("all-%1").arg(i), QDateTime(day, QTime(0, 0), QTimeZone::utc()),
                        QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()), true));
         }
       },
       [](Grid& g) -> widgets::PaintedItems* {
         return qobject_cast<detail::SingleDayHeader*>(g.view->headers().front());
       },
       {"Событие all-0", "Событие all-1", "Событие all-2"},
       [](Grid&, widgets::PaintedItems* list, int i) {
         return static_cast<detail::SingleDayHeader*>(list)->chipRect(i);
       },
       3,
       false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g(c.days, c.on, c.rows);
    c.fill(g);
    g.settle();
    widgets::PaintedItems* list = c.list(g);
    ASSERT_NE(list, nullptr);
    QWidget* widget = list->paintedView();
    QStringList shown;
    for (int i = 0; i < list->paintedCount(); ++i) shown << list->paintedItem(i).name;
    // An exact match also keeps out rows that the demo might have added, which would shift all the
    // indexes below.
    ASSERT_EQ(shown, c.names);

    // Each row is a child of the list's accessible interface.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(iface, nullptr);
    // At least as many children as rows, since the interface may list others after them. The rows
    // themselves must come first, at their own index.
    ASSERT_GE(iface->childCount(), c.names.size());
    for (int i = 0; i < c.names.size(); ++i) {
      SCOPED_TRACE(i);
      QAccessibleInterface* row = iface->child(i);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->text(QAccessible::Name), c.names[i]);
      const QRect r = c.rect(g, list, i);
      // Accessible rectangles are in screen coordinates, so the row's place in the list is mapped
      // before the two are compared.
      EXPECT_EQ(row->rect(), QRect(widget->mapToGlobal(r.topLeft()), r.size()));
      EXPECT_EQ(row->parent(), iface);
      EXPECT_EQ(iface->indexOfChild(row), i);
      // Tasks can be ticked and events cannot. For the one-day header the first task is 3, past
      // its three rows, so none of them is checkable.
      EXPECT_EQ(row->state().checkable, i >= c.firstTask);
      EXPECT_TRUE(row->actionInterface()->actionNames().contains(
          QAccessibleActionInterface::pressAction()));
    }

    // Tab reaches the list, on a row in view; the arrows move the row.
    ASSERT_TRUE(tabTo(g.h.window.get(), widget));
    ASSERT_GE(list->focusedItem(), 0);
    EXPECT_TRUE(inView(widget, c.rect(g, list, list->focusedItem())));
    key(Qt::Key_Home);
    EXPECT_EQ(list->focusedItem(), 0);
    EXPECT_TRUE(iface->child(0)->state().focused);
    key(Qt::Key_Down);
    EXPECT_EQ(list->focusedItem(), 1);
    key(Qt::Key_End);
    EXPECT_EQ(list->focusedItem(), c.names.size() - 1);
    // The last row is brought into view.
    EXPECT_TRUE(inView(widget, c.rect(g, list, list->focusedItem())));
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    // Up twice and down once leave the second row from the end: with three rows 2, 1, 0, then 1.
    // The checks after Enter rely on it.
    ASSERT_EQ(list->focusedItem(), c.names.size() - 3);
    key(Qt::Key_Down);
    ASSERT_EQ(list->focusedItem(), c.names.size() - 2);

    // Enter opens the row as a tap does.
    key(Qt::Key_Return);
    g.settle();
    if (c.tasks) {
      ASSERT_EQ(Grid::seen().openedTasks.size(), 1u);
      const QString id = Grid::seen().openedTasks[0];
      // Goes from the id that was opened back to its title and compares it with the focused row's
      // name, so Enter opened that row and no other.
      EXPECT_EQ(iface->child(list->focusedItem())->text(QAccessible::Name), g.taskRow(id)->title);
      // Space ticks it as a tap on its done mark does.
      if (!c.rows) {
        // Skipped where the rows are fixed, because a tick saved to the repository would not come
        // back into the view.
        EXPECT_FALSE(g.taskRow(id)->isDone);
        key(Qt::Key_Space);
        EXPECT_TRUE(g.taskRow(id)->isDone);
        EXPECT_EQ(Grid::seen().openedTasks.size(), 1u);
      }
    } else {
      EventEditor* editor = g.editor();
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->working().title, c.names[c.names.size() - 2]);
    }
  }
}

// ---- as drawn ----

TEST(TimeGridOnScreen, AWeekAndADayOfTheDemoAreSound) {
  // The widest and the narrowest mode on the harness's own Tuesday, with the demo's data as it
  // comes and nothing added.
  for (const int days : {7, 1}) {
    Grid g(days);
    testing_layout::expectSound(g.view, QStringLiteral("%1 days").arg(days));
  }
}

}  // namespace
}  // namespace features::calendar::time_grid_view_test
