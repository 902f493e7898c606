// The texts the painted lists draw, over the demo's data (and a task and a
// note with a word longer than a row) at the largest scales, narrow and wide,
// in both languages, started there or moved there while open: each lies
// inside its row, under no icon and over no other text, is cut by no clip
// (where the list does not clip by design), and the texts that must be whole
// (the calendar's times) are never shortened.
#include "demo_session.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/feed/feed_view.h"
#include "features/calendar/month/month_view.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/time_grid_column.h"
#include "features/home/home_sections.h"
#include "features/projects/project_screen.h"
#include "features/projects/projects_screen.h"
#include "features/tasks/task_archive.h"
#include "painted_text_check.h"
#include "platform/async.h"
#include "state/appearance.h"
#include "state/calendar_view_state.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/painted_items.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QScrollBar>

#include <functional>
#include <string>

namespace shell::painted_text_test {

using shell::testing::Session;
using shell::testing::with;
using state::Appearance;
using state::CalendarMode;

void calendarIn(Session& run, CalendarMode mode) {
  run.select(features::calendarSection);
  run.h->container->notifier(state::calendarModeProvider).set(mode);
  run.h->flush();
}

void tasksAs(Session& run, const char* view) {
  if (view) run.h->setSetting(QStringLiteral("tasks.view"), models::Json(view));
  run.select(features::tasksSection);
}

void projectTab(Session& run, int tab) {
  run.openFirstProject();
  auto* project = run.h->app->findChild<features::projects::ProjectScreen*>();
  ASSERT_NE(project, nullptr);
  project->setCurrentTab(tab);
  run.h->flush();
}

// A task and a note of the user's with a word longer than any row is wide,
// in a title longer than the lines a row gives it: due today, urgent and
// important, so every task view and the calendar show the task.
void addLongTexts(Session& run) {
  const QString word = QStringLiteral("Электрощитпереподключениезаземление");
  models::Task task;
  task.id = QStringLiteral("long-task");
  task.ownerId = QStringLiteral("demo-user");
  task.title = word + QStringLiteral(
                          " и проверить проводку во всех комнатах, на балконе и в "
                          "прихожей до приезда мастера");
  task.dueAt = run.h->clock->now().addSecs(6 * 3600);
  task.urgency = 3;
  task.importance = 3;
  task.position = -1;
  task.createdAt = run.h->clock->now();
  platform::spawn(run.demo->saveTask(task), QStringLiteral("test.task"));
  models::Note note;
  note.id = QStringLiteral("long-note");
  note.ownerId = QStringLiteral("demo-user");
  note.title = word;
  note.body = word + QStringLiteral(" ") + word;
  note.isPinned = true;
  platform::spawn(run.demo->saveNote(note), QStringLiteral("test.note"));
}

template <typename T>
bool shown(const T* w, const QWidget* window) {
  return w->isVisibleTo(window) && !w->size().isEmpty();
}

// Every painted list in view: the item views with their rows, and the
// calendar's painted views with their items.
std::vector<testing_layout::PaintedList> paintedLists(Session& run, bool clipsByDesign) {
  QWidget* window = run.h->app.get();
  QStringList whole;
  for (const auto* agenda : run.h->app->findChildren<features::calendar::DayAgenda*>()) {
    for (const auto& look : agenda->eventRows()) whole << look.time;
    for (const auto& look : agenda->taskRows()) whole << look.time;
  }
  for (const auto* day : run.h->app->findChildren<features::calendar::detail::FeedDay*>()) {
    for (const auto& look : day->events()) whole << look.time;
    for (const auto& look : day->tasks()) whole << look.time;
  }
  std::vector<testing_layout::PaintedList> lists;
  for (QAbstractItemView* view : run.h->app->findChildren<QAbstractItemView*>()) {
    if (!shown(view, window) || !view->model()) continue;
    testing_layout::PaintedList list{view->viewport(), {}, whole, clipsByDesign};
    for (int row = 0; row < view->model()->rowCount(); ++row) {
      const QRect rect = view->visualRect(view->model()->index(row, 0));
      if (rect.intersects(view->viewport()->rect())) list.rows.push_back(rect);
    }
    if (!list.rows.empty()) lists.push_back(std::move(list));
  }
  // The month's cells: the day number clear of the task mark, inside its
  // cell (the event lines are cut at their edge by design, as the time
  // grid's chips are).
  for (auto* grid : run.h->app->findChildren<features::calendar::detail::MonthGrid*>()) {
    if (!shown(grid, window)) continue;
    testing_layout::PaintedList list{grid, {}, whole, true, true};
    for (const auto& cell : grid->cells()) list.rows.push_back(cell.geometry());
    lists.push_back(std::move(list));
  }
  for (QWidget* view : run.h->app->findChildren<QWidget*>()) {
    auto* items = dynamic_cast<widgets::PaintedItems*>(view);
    if (!items || !shown(view, window)) continue;
    // The month's cells are checked above, with the month's own rules.
    if (qobject_cast<features::calendar::detail::MonthGrid*>(view)) continue;
    // Chip rows scroll inside their box once they outgrow it.
    const auto* chips = qobject_cast<features::calendar::detail::ChipRows*>(view);
    const bool rowsInView = !chips || chips->scrollBar()->isHidden();
    testing_layout::PaintedList list{view, {}, whole, clipsByDesign, rowsInView};
    for (int i = 0; i < items->paintedCount(); ++i) list.rows.push_back(items->paintedItem(i).rect);
    lists.push_back(std::move(list));
  }
  return lists;
}

TEST(PaintedLists, NoTextIsCutHiddenOrOutsideItsRowAtTheLargestScales) {
  const Appearance largest = with([](Appearance& a) {
    a.textScale = Appearance::kMaxTextScale;
    a.uiScale = Appearance::kMaxUiScale;
  });
  struct List {
    const char* name;
    std::function<void(Session&)> open;
    // The time grid's chips cut their title at the chip's edge.
    bool clipsByDesign = false;
  };
  const List table[] = {
      {"month and day agenda", [](Session& r) { calendarIn(r, CalendarMode::month); }},
      {"feed", [](Session& r) { calendarIn(r, CalendarMode::feed); }},
      {"time grid", [](Session& r) { calendarIn(r, CalendarMode::days); }, true},
      {"task list", [](Session& r) { tasksAs(r, nullptr); }},
      {"board", [](Session& r) { tasksAs(r, "board"); }},
      {"matrix", [](Session& r) { tasksAs(r, "matrix"); }},
      {"archive",
       [](Session& r) {
         r.select(features::tasksSection);
         r.push(new features::tasks::TaskArchiveScreen(*r.h->container, std::nullopt, false));
       }},
      {"notes", [](Session& r) { r.select(features::notesSection); }},
      {"chat", [](Session& r) { projectTab(r, features::projects::ProjectScreen::chatTab); }},
      {"members", [](Session& r) { projectTab(r, features::projects::ProjectScreen::membersTab); }},
  };
  const QString icons = widgets::iconFontFamily();
  ASSERT_FALSE(icons.isEmpty());
  for (const bool english : {false, true}) {
    for (const int width : {420, 1600}) {
      for (const List& entry : table) {
        // Started at the largest scales, and moved there with the list open.
        for (const bool live : {false, true}) {
          SCOPED_TRACE(std::string(entry.name) + " at " + std::to_string(width) +
                       (english ? " in English" : " in Russian") +
                       (live ? ", scales changed while open" : ""));
          Session run(live ? Appearance{} : largest, QSize(width, 1000));
          if (english) run.h->setSetting(QStringLiteral("app.language"), "en");
          addLongTexts(run);
          run.h->flush();
          entry.open(run);
          if (live) run.change(largest);
          for (int i = 0; i < 3; ++i) run.h->flush();
          const auto lists = paintedLists(run, entry.clipsByDesign);
          EXPECT_FALSE(lists.empty());
          for (const testing_layout::PaintedList& list : lists) {
            EXPECT_TRUE(testing_layout::paintedTextSound(list, icons))
                << list.view->metaObject()->className() << " "
                << list.view->parentWidget()->objectName().toStdString();
          }
        }
      }
    }
  }
}

// The time grid's tiles at the interface scales between 1.25 and 2, in the
// grids of one, three and seven days: each line of a tile is shown whole or
// not at all, and where a tile has no room for its next line the last one
// shown ends in "…".
TEST(TimeGridTiles, ShowWholeLinesAndAnEllipsisWhereTheNextHasNoRoom) {
  const QString icons = widgets::iconFontFamily();
  const QChar ellipsis(0x2026);
  int cutShort = 0;  // tiles that had to leave a line out
  for (const double scale : {1.25, 1.5, 2.0}) {
    for (const int days : {1, 3, 7}) {
      SCOPED_TRACE(std::to_string(scale) + " with " + std::to_string(days) + " days");
      Session run(with([scale](Appearance& a) { a.uiScale = scale; }), QSize(1600, 1000));
      run.h->container->notifier(state::calendarDaysProvider).set(days);
      calendarIn(run, CalendarMode::days);
      for (int i = 0; i < 3; ++i) run.h->flush();
      int columns = 0;
      for (auto* column : run.h->app->findChildren<features::calendar::detail::DayColumn*>()) {
        if (!shown(column, run.h->app.get())) continue;
        ++columns;
        const auto texts = testing_layout::drawnTexts(column, icons);
        for (const auto& box : column->boxes()) {
          if (!box.occurrence) continue;
          const QRectF tile = column->boxRect(box);
          std::vector<const testing_layout::DrawnText*> inside;
          for (const auto& t : texts) {
            if (!t.icon && tile.contains(t.box.center())) inside.push_back(&t);
          }
          for (const auto* t : inside) {
            EXPECT_FALSE(t->clipped) << "cut: " << t->text.toStdString();
            EXPECT_LE(t->box.bottom(), tile.bottom() + 0.5) << t->text.toStdString();
          }
          // The tile's lines: the title, the time (one short line), the
          // place. A tile that shows its title but not its time has left a
          // line out.
          QString said;
          for (const auto* t : inside) said += t->text;
          const QStringList full = column->blockLines(box);
          if (!inside.empty() && full.size() > 1 && !said.contains(full[1])) {
            ++cutShort;
            EXPECT_TRUE(inside.back()->text.endsWith(ellipsis))
                << "no ellipsis after " << inside.back()->text.toStdString();
          }
        }
      }
      EXPECT_GT(columns, 0);
    }
  }
  // The table reaches tiles too short for all they hold.
  EXPECT_GT(cutShort, 0);
}

// The calendar's task chips at the interface scales from 1 to 2 in a week:
// a title longer than its chip ends in "…" inside the chip, as an event's
// tile does, instead of being cut through its letters at the edge.
TEST(TimeGridTaskChips, ATitleLongerThanItsChipEndsInAnEllipsis) {
  const QString icons = widgets::iconFontFamily();
  const QChar ellipsis(0x2026);
  for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE("interface scale " + std::to_string(scale));
    Session run(with([scale](Appearance& a) { a.uiScale = scale; }), QSize(1600, 1000));
    addLongTexts(run);
    run.h->container->notifier(state::calendarDaysProvider).set(7);
    calendarIn(run, CalendarMode::days);
    for (int i = 0; i < 3; ++i) run.h->flush();
    int shortened = 0;
    for (auto* column : run.h->app->findChildren<features::calendar::detail::DayColumn*>()) {
      if (!shown(column, run.h->app.get())) continue;
      const auto texts = testing_layout::drawnTexts(column, icons);
      for (const auto& box : column->boxes()) {
        if (!box.task || box.hidden) continue;
        const QRectF chip = column->boxRect(box);
        for (const auto& t : texts) {
          if (t.icon || !chip.contains(t.box.center())) continue;
          EXPECT_FALSE(t.clipped) << "cut: " << t.text.toStdString();
          EXPECT_LE(t.box.right(), chip.right() + 0.5) << t.text.toStdString();
          if (box.task->id == QLatin1String("long-task") && t.text.endsWith(ellipsis)) {
            ++shortened;
          }
        }
      }
    }
    // The long task's chip is narrower than its title at every scale.
    EXPECT_GT(shortened, 0);
  }
}

}  // namespace shell::painted_text_test
