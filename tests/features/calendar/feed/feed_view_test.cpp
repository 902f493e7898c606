// The feed: the items of a day with the free time between them, what a day
// shows, focus by dragging, re-anchoring, days built only in view, and the
// rows for the keyboard and assistive tools.
#include "features/calendar/feed/feed_view.h"

#include "../calendar_screen_harness.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "state/table_providers.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace features::calendar::feed_view_test {
namespace {

using testing::CalendarWindow;
using testing::local;

const QDate day(2026, 6, 13);  // a Saturday, away from the demo's own series

// Whether the task stands done in the tables.
bool isDone(CalendarWindow& w, const QString& id) {
  // An id that is not in the tables reads as not done, so a false result alone does not tell a
  // missing task from an open one.
  for (const auto& t : w.container().read(state::tasksProvider).valueOrEmpty()) {
    if (t->id == id) return t->isDone;
  }
  return false;
}

// A task editor that only notes which task it was asked to open.
platform::Override recordingTaskEditor(std::vector<QString>* opened) {
  // The pointer and the task are parameters rather than captures: a coroutine keeps its parameters
  // in its own frame, while captures stay in the lambda object and are gone once that object is
  // destroyed.
  const auto record = [](std::vector<QString>* out, models::Task t) -> QCoro::Task<void> {
    out->push_back(t.id);
    co_return;
  };
  // The override keeps the raw pointer, so the vector must outlive the window whose container it
  // is given to. Tests declare the vector first for that reason.
  return taskEditorOpenerProvider.overrideWithValue(
      [opened, record](QWidget*, platform::ProviderContainer&, models::Task t, bool) {
        return record(opened, std::move(t));
      });
}

// The title doubles as the id, which lets a test name its events by one string. The event holds
// its times in UTC while the occurrence keeps the local ones that the day's layout is checked
// against.
models::EventOccurrence occurrence(const QString& title, QDateTime start, QDateTime end,
                                   bool allDay = false) {
  auto e = std::make_shared<models::CalendarEvent>();
  e->id = title;
  e->title = title;
  e->allDay = allDay;
  e->startsAt = start.toUTC();
  e->endsAt = end.toUTC();
  return {e, start, end};
}

TEST(FeedDayItems, OrderAndFreeTime) {
  using std::chrono::minutes;
  // The vectors order and free run in parallel: free[i] is the gap before the item named in
  // order[i]. Only the length of order is checked, so a new case must give both the same length.
  struct Case {
    const char* name;
    std::vector<models::EventOccurrence> occurrences;
    std::vector<QString> order;
    std::vector<std::optional<minutes>> free;
  };
  const QDate y = day.addDays(-1);
  const QDate t = day.addDays(1);
  // The gap is counted from the latest end so far, not from the previous item. In the overlap case
  // a runs 9 to 12 and b 10 to 11, so c at 12:30 has 30 minutes before it, not the 90 since b. The
  // first two cases bracket the shortest gap that counts: 10 minutes is too little, 15 is enough.
  const Case cases[] = {
      {"10 minutes apart: no free time",
       {occurrence("a", local(day, 9), local(day, 10)),
        occurrence("b", local(day, 10, 10), local(day, 11))},
       {"a", "b"},
       {std::nullopt, std::nullopt}},
      {"15 minutes apart",
       {occurrence("a", local(day, 9), local(day, 10)),
        occurrence("b", local(day, 10, 15), local(day, 11))},
       {"a", "b"},
       {std::nullopt, minutes(15)}},
      {"an overlap gives none; after the longer one, 30 minutes",
       {occurrence("c", local(day, 12, 30), local(day, 13)),
        occurrence("b", local(day, 10), local(day, 11)),
        occurrence("a", local(day, 9), local(day, 12))},
       {"a", "b", "c"},
       {std::nullopt, std::nullopt, minutes(30)}},
      {"from the night before: counted from midnight",
       {occurrence("late", local(y, 22), local(day, 1)),
        occurrence("next", local(day, 2), local(day, 3))},
       {"late", "next"},
       {std::nullopt, minutes(60)}},
      {"a two-day event over the whole day first, without free time",
       {occurrence("morning", local(day, 9), local(day, 10)),
        occurrence("trip", local(y, 12), local(t, 12))},
       {"trip", "morning"},
       {std::nullopt, std::nullopt}},
      {"all-day first; equal starts by end",
       {occurrence("long", local(day, 9), local(day, 11)),
        occurrence("short", local(day, 9), local(day, 10)),
        occurrence("holiday", local(day, 0), local(t, 0), true)},
       {"holiday", "short", "long"},
       {std::nullopt, std::nullopt, std::nullopt}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = feedDayItems(c.occurrences, day);
    // Stops the case here when the counts differ, as the loop below indexes the expected vectors
    // by the position of the item.
    ASSERT_EQ(items.size(), c.order.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].occurrence.event->title, c.order[i]) << i;
      EXPECT_EQ(items[i].freeBefore, c.free[i]) << i;
    }
  }
}

TEST(FeedDay, WhatADayShows) {
  CalendarWindow w;
  // This event ends at 10:00 and the next starts at 10:15, which gives the single text of 15 free
  // minutes expected below.
  w.addEvent("Встреча", local(day, 9), local(day, 10));
  w.addEvent("Обед", local(day, 10, 15), local(day, 11));
  w.addTask("Отчёт", local(day, 18));
  w.addTask("Сделано", local(day, 19), false, true);
  detail::FeedDay busy(w.container(), day);
  EXPECT_FALSE(busy.isEmpty());
  EXPECT_TRUE(busy.hasDivider());
  EXPECT_EQ(busy.rowText(), "Суббота, 13 июня");
  EXPECT_EQ(busy.freeTimeTexts(), QStringList{"свободно 15 мин"});
  ASSERT_EQ(busy.events().size(), 2u);
  EXPECT_EQ(busy.events()[1].title, "Обед");
  EXPECT_TRUE(busy.events()[1].dense);
  ASSERT_EQ(busy.tasks().size(), 1u);  // done ones are left out
  EXPECT_EQ(busy.tasks()[0].task->title, "Отчёт");
  EXPECT_EQ(busy.tasks()[0].timeWidth, detail::FeedDay::kTaskTimeWidth);
  // Indented after the circle, one below the other, with no widget each.
  EXPECT_GE(busy.eventRect(0).left(), 16 + 56);
  EXPECT_LT(busy.eventRect(0).bottom(), busy.eventRect(1).top());
  EXPECT_LT(busy.eventRect(1).bottom(), busy.taskRect(0).top());
  EXPECT_LT(busy.taskRect(0).bottom(), busy.heightFor(600));
  EXPECT_TRUE(busy.findChildren<QWidget*>().empty());
  // A day in the middle of a month carries no heading; 1 July further down does.
  EXPECT_TRUE(busy.monthHeading().isEmpty());

  detail::FeedDay empty(w.container(), day.addDays(1));
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.hasDivider());
  // Both heights are asked for the same width of 600, so the difference comes from the content of
  // the days alone.
  EXPECT_LT(empty.heightFor(600), busy.heightFor(600));

  detail::FeedDay first(w.container(), QDate(2026, 7, 1));
  EXPECT_EQ(first.monthHeading(), "Июль 2026");

  detail::FeedDay today(w.container(), testing::harnessToday());
  EXPECT_TRUE(today.isToday());
  EXPECT_TRUE(today.rowText().endsWith(" · сегодня"));
}

struct Feed {
  // The focus is set before the view is built, so the view starts out anchored on that day and its
  // generation is still 0 when a test begins.
  explicit Feed(QDate focused) : w({900, 700}) {
    w.focus(focused);
    view = w.show(new FeedView(w.container()));
  }
  // A drag of the list by the user, dy pixels up (later days), in steps.
  void drag(int dy) {
    QWidget* target = view;
    const QPoint from(450, 600);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    const int step = 20;
    int done = 0;
    while (done < dy) {
      done = std::min(dy, done + step);
      QTest::mouseMove(target, from - QPoint(0, done));
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, from - QPoint(0, dy));
    w.settle();
  }
  CalendarWindow w;
  FeedView* view = nullptr;
};

// An angle of -120 is one notch towards the user. The events are delivered at once but nothing is
// settled here, so the caller settles before it looks at the focus.
void wheelDown(FeedView* view, int notches) {
  for (int i = 0; i < notches; ++i) {
    QWheelEvent wheel(QPointF(450, 300), view->mapToGlobal(QPointF(450, 300)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
  }
}

TEST(FeedView, TheFocusFollowsTheFirstDayInViewIntoAnotherMonth) {
  Feed f(QDate(2026, 6, 3));
  EXPECT_EQ(f.view->anchor(), QDate(2026, 6, 3));
  // A few days down: still June.
  f.drag(200);
  // The day on top has changed but the focus has not: scrolling within one month leaves the
  // focused day alone.
  EXPECT_GT(f.view->topDay(), QDate(2026, 6, 3));
  EXPECT_EQ(f.w.focused(), QDate(2026, 6, 3));
  EXPECT_EQ(f.view->generation(), 0);
  // Dragged past the end of June: the first day in view, and the list stays
  // where it is.
  while (f.view->topDay().month() == 6) f.drag(300);
  const double offset = f.view->offset();
  // The day on top when the month changed; the drag went on within July.
  EXPECT_EQ(f.w.focused().month(), 7);
  EXPECT_LE(f.w.focused(), f.view->topDay());
  EXPECT_EQ(f.view->generation(), 0);
  EXPECT_EQ(f.view->anchor(), QDate(2026, 6, 3));
  // The wheel moves it on just the same.
  while (f.view->topDay().month() == 7) wheelDown(f.view, 1);
  f.w.settle();
  EXPECT_EQ(f.w.focused(), f.view->topDay());
  EXPECT_EQ(f.w.focused().month(), 8);
  // The focus came from the view's own scrolling, so it must not re-anchor the list; a
  // re-anchoring would raise the generation and throw the offset back to 0.
  EXPECT_EQ(f.view->generation(), 0);
  EXPECT_GT(f.view->offset(), offset);
}

TEST(FeedView, ATapOnARowOpensItsEditorAndTheCheckTicks) {
  std::vector<QString> opened;
  CalendarWindow w({900, 700}, {recordingTaskEditor(&opened)});
  w.addEvent("Встреча", local(day, 9), local(day, 10));
  const models::Task task = w.addTask("Отчёт", local(day, 18));
  w.focus(day);
  auto* view = w.show(new FeedView(w.container()));
  // The pointer serves until the data changes. A change rebuilds the days in view, so the day is
  // looked up again after the task is ticked.
  detail::FeedDay* shown = view->shownDay(day);
  ASSERT_NE(shown, nullptr);
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->taskRect(0).center());
  w.settle();
  EXPECT_EQ(opened, std::vector<QString>{task.id});
  // The check has its own rectangle, and a click in it must not also count as a tap on the row:
  // the opened list stays at one entry.
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->doneRect(0).center());
  w.settle();
  EXPECT_TRUE(isDone(w, task.id));
  EXPECT_EQ(opened.size(), 1u);
  // The done task leaves the day; the event opens its editor.
  shown = view->shownDay(day);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->tasks().empty());
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->eventRect(0).center());
  EventEditor* editor = nullptr;
  // The editor may appear some turns of the event loop after the click, so the loop is run until
  // one exists and is visible. The pointer is set from inside the condition.
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    editor = w.h.window->findChild<EventEditor*>();
    return editor && editor->isVisible();
  }));
}

TEST(FeedView, TheKeyboardWalksTheRowsFromDayToDayAndEachRowHasItsAccessibleName) {
  std::vector<QString> opened;
  CalendarWindow w({900, 700}, {recordingTaskEditor(&opened)});
  w.addEvent("Встреча", local(day, 9), local(day, 10));
  const models::Task task = w.addTask("Отчёт", local(day, 18));
  // A row four days on guarantees that there is somewhere to go when the keyboard leaves this day.
  w.addTask("Звонок", local(day.addDays(4), 11));
  w.focus(day);
  auto* view = w.show(new FeedView(w.container()));
  detail::FeedDay* shown = view->shownDay(day);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->paintedCount(), 2);

  // Each row is a child of the day's accessible interface.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shown);
  ASSERT_NE(iface, nullptr);
  // The order here is that of the painted items, events before tasks, and so also that of the
  // accessible children. Of the two only the task can be checked.
  const struct {
    QString name;
    QRect rect;
    bool checkable;
  } rows[] = {{"Встреча", shown->eventRect(0), false}, {"Отчёт", shown->taskRect(0), true}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* row = iface->child(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Name), rows[i].name);
    // Accessible rectangles are in screen coordinates, so the corner is mapped while the size
    // stays as it is.
    EXPECT_EQ(row->rect(), QRect(shown->mapToGlobal(rows[i].rect.topLeft()), rows[i].rect.size()));
    EXPECT_EQ(row->state().checkable, rows[i].checkable);
    EXPECT_EQ(iface->indexOfChild(row), i);
  }
  EXPECT_TRUE(iface->child(1)->text(QAccessible::Description).contains("18:00"));

  // Tab reaches the day's first row; Down moves to the next.
  w.h.window->activateWindow();
  // Without an active window the application has no focus widget, and the Tab loop below could not
  // tell when it has arrived.
  QApplication::setActiveWindow(w.h.window.get());
  w.h.window->setFocus(Qt::OtherFocusReason);
  // The limit of 100 ends the loop if Tab does not reach the day; the assertion after it then
  // reports that. While nothing has the focus the key goes to the window itself.
  for (int i = 0; i < 100 && QApplication::focusWidget() != shown; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.h.window.get(),
                    Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), shown);
  EXPECT_EQ(shown->focusedItem(), 0);
  EXPECT_TRUE(iface->child(0)->state().focused);
  QTest::keyClick(shown, Qt::Key_Down);
  EXPECT_EQ(shown->focusedItem(), 1);
  QTest::keyClick(shown, Qt::Key_Return);
  w.settle();
  EXPECT_EQ(opened, std::vector<QString>{task.id});

  // Past the last row, the next day with rows, in view.
  QTest::keyClick(shown, Qt::Key_Down);
  auto* next = qobject_cast<detail::FeedDay*>(QApplication::focusWidget());
  ASSERT_NE(next, nullptr);
  EXPECT_GT(next->day(), day);
  // The demo data may put rows on a day in between, so the exact day is left open; the call on the
  // fourth day is the furthest it can be.
  EXPECT_LE(next->day(), day.addDays(4));
  EXPECT_EQ(next->focusedItem(), 0);
  // The row's rectangle is relative to its day; adding the day's position makes it comparable with
  // the viewport.
  const QRect r = next->paintedItem(0).rect.translated(next->pos());
  EXPECT_TRUE(view->viewport()->rect().contains(r));
  // And back.
  QTest::keyClick(next, Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), view->shownDay(day));
  // Going up enters the earlier day at its last row, index 1, just as going down entered the later
  // one at its first.
  EXPECT_EQ(view->shownDay(day)->focusedItem(), 1);

  // Space ticks the task as a tap on its check does; the rebuilt day keeps
  // the keyboard's focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  w.settle();
  EXPECT_TRUE(isDone(w, task.id));
  EXPECT_EQ(opened.size(), 1u);
  shown = view->shownDay(day);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), shown);
  // The ticked task was at index 1 and has left the day, so the only row remaining is the event at
  // 0 and the cursor falls back to it.
  EXPECT_EQ(shown->focusedItem(), 0);
}

TEST(FeedView, AFocusFromElsewhereReanchors) {
  Feed f(QDate(2026, 6, 3));
  // 4800 pixels are meant to carry the list out of June, so that the focus has moved by scrolling
  // before it is set from outside. The next line makes sure of it.
  f.drag(40 * 120);
  ASSERT_NE(f.w.focused(), QDate(2026, 6, 3));
  const QDate today = testing::harnessToday();
  f.w.focus(today);
  EXPECT_EQ(f.view->anchor(), today);
  // The generation counts re-anchorings. A focus the list did not cause raises it by one, starts
  // the list anew at that day and clears the offset.
  EXPECT_EQ(f.view->generation(), 1);
  EXPECT_EQ(f.view->offset(), 0);
  const auto shown = f.view->shownDays();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front()->day(), today);
  EXPECT_EQ(shown.front()->y(), 0);
}

TEST(FeedView, OnlyDaysInViewAreBuiltAtMost820Wide) {
  Feed f(day);
  const auto shown = f.view->shownDays();
  ASSERT_FALSE(shown.empty());
  EXPECT_LT(shown.size(), 20u);
  EXPECT_EQ(shown.front()->day(), day);
  for (auto* d : shown) {
    // The window is 900 wide and a day at most 820, so the remaining 80 are split into 40 on each
    // side.
    EXPECT_EQ(d->width(), 820);
    EXPECT_EQ(d->x(), 40);
  }
  // Days follow each other without gaps.
  for (size_t i = 1; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i]->day(), shown[i - 1]->day().addDays(1));
    // The bottom of a QRect is its last row of pixels, so the next day starts one below it.
    EXPECT_EQ(shown[i]->y(), shown[i - 1]->geometry().bottom() + 1);
  }
  // Upwards the days before the anchor come in.
  f.view->scrollBy(-300);
  EXPECT_LT(f.view->shownDays().front()->day(), day);
  // The anchor day stood at 0; scrolling up by 300 pushes it down by the same amount.
  EXPECT_EQ(f.view->shownDay(day)->y(), 300);
  // A change of the data rebuilds the days in view.
  f.w.addEvent("Новое", local(day, 9), local(day, 10));
  ASSERT_NE(f.view->shownDay(day), nullptr);
  EXPECT_EQ(f.view->shownDay(day)->events().size(), 1u);
  // The rebuilt day must come back at the same place, or the list would jump under the user
  // whenever the data changes.
  EXPECT_EQ(f.view->shownDay(day)->y(), 300);
}

}  // namespace
}  // namespace features::calendar::feed_view_test
