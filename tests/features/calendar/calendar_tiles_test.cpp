// The calendar's tiles of events and tasks and the drag source, in a window
// of the organiser with the table rows given: what each tile shows, who may
// tick a task, the subtask mark, the chip's tooltip, and what a drag would
// carry. Task chips are checked as the time grid paints them, in a list of
// chips. Pictures go to review/*.png beside the test program.
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "layout_check.h"

#include "../../data/run_task.h"
#include "../../widgets/kit_harness.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "data/demo_seed.h"
#include "features/calendar/task_chip_paint.h"
#include "features/tasks/item_kind_switch.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "refusing_repository.h"
#include "state/table_providers.h"
#include "support/printers.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

namespace features::calendar::calendar_tiles_test {
namespace {

using widgets::testing::KitHarness;
const QString me = data::demoUserId;
const QString velina = QStringLiteral("velina");

template <typename T>
data::Rows<T> rows(std::vector<T> items) {
  data::Rows<T> out;
  for (T& item : items) out.push_back(std::make_shared<const T>(std::move(item)));
  return out;
}

QDateTime local(QDate d, int h, int m = 0) {
  return core::LocalZone::current()->at(d, QTime(h, m));
}
// The harness's clock: 10 March 2026, 09:00 UTC.
QDate today() {
  return core::LocalZone::current()->dateOf(
      QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc()).toMSecsSinceEpoch());
}

models::Task task(QString id, QString title, std::optional<QDateTime> due, bool allDay = false,
                  std::optional<QString> project = std::nullopt) {
  models::Task t;
  t.id = std::move(id);
  t.ownerId = me;
  t.title = std::move(title);
  if (due) t.dueAt = due->toUTC();
  t.dueAllDay = allDay;
  t.projectId = std::move(project);
  t.urgency = 1;
  t.importance = 1;
  t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  return t;
}

std::shared_ptr<const models::CalendarEvent> event(QString title, QDateTime start, QDateTime end,
                                                   QString calendarId = "cal-main",
                                                   QString owner = me) {
  auto e = std::make_shared<models::CalendarEvent>();
  e->id = "e-" + title;
  e->uid = e->id + "@daybern";
  e->ownerId = std::move(owner);
  e->calendarId = std::move(calendarId);
  e->title = std::move(title);
  e->startsAt = start.toUTC();
  e->endsAt = end.toUTC();
  e->createdAt = start.toUTC();
  return e;
}

struct Opened {
  QString taskId;
  bool edit;
};

struct Drag {
  QSize imageSize;
  QPoint hotSpot;
  CalendarDragItem item;
  std::optional<double> fadedTo;
};

struct Calendar {
  explicit Calendar(std::vector<models::Task> tasks = {})
      : h({900, 700}, overrides(std::move(tasks), this)) {
    h.custom = repository;
    h.container->read(state::repositoryProvider);
  }

  static std::vector<platform::Override> overrides(std::vector<models::Task> tasks,
                                                   Calendar* self) {
    using Calendars = platform::AsyncValue<data::TableRows<models::CalendarInfo>>;
    using Projects = platform::AsyncValue<data::TableRows<models::Project>>;
    using Members = platform::AsyncValue<data::TableRows<models::ProjectMember>>;
    using Tasks = platform::AsyncValue<data::TableRows<models::Task>>;
    models::CalendarInfo main;
    main.id = "cal-main";
    main.ownerId = me;
    main.name = "Мой календарь";
    main.color = 0xFF1E88E5;
    main.isDefault = true;
    models::Project renovation;
    renovation.id = "prj-edit";
    renovation.name = "Ремонт";
    renovation.color = 0xFF2E7D32;
    models::Project neighbours;
    neighbours.id = "prj-view";
    neighbours.name = "Соседи <i>&</i> дом";
    neighbours.color = 0xFF8E24AA;
    return {
        state::calendarsProvider.overrideWithValue(
            Calendars::data(rows<models::CalendarInfo>({main}))),
        state::projectsProvider.overrideWithValue(
            Projects::data(rows<models::Project>({renovation, neighbours}))),
        state::membersProvider.overrideWithValue(Members::data(rows<models::ProjectMember>({
            {"prj-edit", me, models::ProjectRole::editor},
            {"prj-view", me, models::ProjectRole::viewer},
        }))),
        state::tasksProvider.overrideWithValue(Tasks::data(rows(std::move(tasks)))),
        taskEditorOpenerProvider.overrideWithValue(
            [self](QWidget*, platform::ProviderContainer&, models::Task t, bool edit) {
              return record(self, std::move(t), edit);
            }),
        calendarDragRunnerProvider.overrideWithValue([self](QDrag& drag) {
          Drag seen;
          seen.imageSize = drag.pixmap().deviceIndependentSize().toSize();
          seen.hotSpot = drag.hotSpot();
          if (auto* data = qobject_cast<CalendarItemMimeData*>(drag.mimeData()))
            seen.item = data->item();
          if (auto* source = qobject_cast<CalendarDraggable*>(drag.source())) {
            if (auto* fade =
                    qobject_cast<QGraphicsOpacityEffect*>(source->child()->graphicsEffect())) {
              seen.fadedTo = fade->opacity();
            }
          }
          self->drags.push_back(seen);
        }),
    };
  }
  static QCoro::Task<void> record(Calendar* self, models::Task t, bool edit) {
    self->opened.push_back({t.id, edit});
    co_return;
  }

  // Shows a tile in the window at the given size.
  template <typename W>
  W* place(W* widget, QSize size) {
    widget->setParent(h.window.get());
    widget->setGeometry(QRect(QPoint(20, 20), size));
    widget->show();
    settle();
    return widget;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QString message() {
    settle();
    return h.host->text();
  }

  std::shared_ptr<testing::RefusingRepository> repository =
      std::make_shared<testing::RefusingRepository>(std::make_shared<data::MemoryRepository>());
  std::vector<Opened> opened;
  std::vector<Drag> drags;
  KitHarness h;
};

TEST(EventTile, LinesUnderTheTitle) {
  const QDate d = today();
  struct Case {
    const char* name;
    QString title, location, calendarId;
    std::optional<QString> project;
    QString shownTitle, subtitle;
  };
  const Case cases[] = {
      {"a known calendar alone", "Обед", "", "cal-main", {}, "Обед", "Мой календарь"},
      {"the project instead of the calendar", "Обед", "", "cal-main", "prj-edit", "Обед", "Ремонт"},
      {"the place first",
       "Обед",
       "Кафе «Ромашка»",
       "cal-main",
       {},
       "Обед",
       "Кафе «Ромашка» · Мой календарь"},
      {"an unknown calendar", "Обед", "", "cal-gone", {}, "Обед", ""},
      {"no title", "", "", "cal-main", {}, "Без названия", "Мой календарь"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calendar cal;
    auto e = std::const_pointer_cast<models::CalendarEvent>(
        event(c.title, local(d, 10), local(d, 11, 30), c.calendarId));
    e->location = c.location;
    e->projectId = c.project;
    auto* tile = cal.place(new EventTile(*cal.h.container, {e, local(d, 10), local(d, 11, 30)}, d),
                           {420, 56});
    EXPECT_EQ(tile->titleText(), c.shownTitle);
    EXPECT_EQ(tile->subtitleText(), c.subtitle);
    EXPECT_EQ(tile->timeText(), QString("10:00") + QChar(0x2013) + "11:30");
    const QRgb color = c.project                    ? 0xFF2E7D32
                       : c.calendarId == "cal-main" ? 0xFF1E88E5
                                                    : QRgb(defaultEventColor);
    EXPECT_EQ(tile->color(), QColor::fromRgba(color));
    EXPECT_FALSE(tile->showsRepeat());
    EXPECT_FALSE(tile->showsBell());
  }
}

TEST(EventTile, MarksAndATapOpenTheSheetOnTheSeries) {
  Calendar cal;
  const QDate d = today();
  auto series = std::const_pointer_cast<models::CalendarEvent>(
      event("Планёрка", local(d.addDays(-14), 10), local(d.addDays(-14), 11)));
  series->rrule = "FREQ=WEEKLY";
  series->reminderMinutes = 15;
  auto* tile = cal.place(
      new EventTile(*cal.h.container, {series, local(d, 10), local(d, 11)}, d, true), {420, 40});
  EXPECT_TRUE(tile->showsRepeat());
  EXPECT_TRUE(tile->showsBell());
  EXPECT_EQ(tile->color(), QColor(0xFF1E88E5));
  EXPECT_LT(
      tile->sizeHint().height(),
      EventTile(*cal.h.container, {series, local(d, 10), local(d, 11)}, d).sizeHint().height());
  QTest::mouseClick(tile, Qt::LeftButton);
  EventEditor* editor = nullptr;
  ASSERT_TRUE(testing_support::pumpUntil([&] {
    editor = cal.h.window->findChild<EventEditor*>();
    return editor && editor->isVisible();
  }));
  EXPECT_EQ(editor->working().id, series->id);
  EXPECT_EQ(editor->start(), local(d.addDays(-14), 10));
}

TEST(TaskChip, WhatTheFirstLineShows) {
  const QDate d = today();
  struct Case {
    const char* name;
    models::Task task;
    bool showTime;
    int width;
    QString text;
    bool struck;
  };
  models::Task awaiting = task("c", "Смета", local(d, 14));
  awaiting.isDone = true;
  awaiting.requiresConfirmation = true;
  models::Task done = task("d", "Смета", local(d, 14));
  done.isDone = true;
  const Case cases[] = {
      {"90 wide: no time", task("t", "Звонок", local(d, 14)), true, 90, "Звонок", false},
      {"91 wide: the time first", task("t", "Звонок", local(d, 14)), true, 91, "14:00 Звонок",
       false},
      {"91 wide, all-day: the title alone", task("t", "Звонок", local(d, 0), true), true, 91,
       "Звонок", false},
      {"without showTime", task("t", "Звонок", local(d, 14)), false, 200, "Звонок", false},
      {"done", done, false, 120, "Смета", true},
      {"done, waiting for the author", awaiting, false, 120, "Смета", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChipLook look;
    look.task = std::make_shared<const models::Task>(c.task);
    EXPECT_EQ(chip::titleText(look, c.showTime, c.width), c.text);
    EXPECT_EQ(showsAsDone(c.task), c.struck);
  }
}

QStringList tooltipLines(const QString& tooltip) {
  QTextDocument doc;
  doc.setHtml(tooltip);
  return doc.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]")));
}

// The look of a task's chip as the time grid's providers give it: on its
// day, or on today where it is carried over.
ChipLook lookOf(Calendar& cal, const QString& id, std::optional<QDate> day) {
  std::vector<ChipLook> looks;
  if (day) {
    for (const QDate d : {*day, today()}) {
      const TimeGridDayChips chips = cal.h.container->read(timeGridDayChipsProvider(d));
      looks.insert(looks.end(), chips.timed.begin(), chips.timed.end());
      looks.insert(looks.end(), chips.noTime.begin(), chips.noTime.end());
    }
  } else {
    looks = cal.h.container->read(timeGridUndatedChipsProvider);
  }
  for (const ChipLook& look : looks) {
    if (look.task && look.task->id == id) return look;
  }
  ADD_FAILURE() << "no chip of " << id.toStdString();
  return {};
}

// A list of painted chips in the window, with the looks given.
detail::ChipRows* chipRows(Calendar& cal, std::vector<ChipLook> looks, QSize size) {
  auto* rows = cal.place(new detail::ChipRows(*cal.h.container), size);
  rows->setLooks(std::move(looks));
  cal.settle();
  return rows;
}

QString tooltipOf(detail::ChipRows* rows, int row) {
  const QPoint at = rows->chipRect(row).center().toPoint();
  QHelpEvent help(QEvent::ToolTip, at, rows->mapToGlobal(at));
  QCoreApplication::sendEvent(rows, &help);
  const QString text = QToolTip::text();
  QToolTip::hideText();
  return text;
}

TEST(TaskChip, TooltipShowsTheCharactersAsWritten) {
  const QDate d = today();
  const QDateTime yesterday = local(d.addDays(-1), 10);
  Calendar cal({task("u", "<b>Купить</b> & покрасить", std::nullopt, false, QString("prj-view")),
                task("l", "Отчёт", yesterday), task("a", "Отчёт", local(d.addDays(-1), 0), true)});
  const ChipLook undated = lookOf(cal, "u", std::nullopt);
  const ChipLook late = lookOf(cal, "l", d.addDays(-1));
  const ChipLook lateAllDay = lookOf(cal, "a", d.addDays(-1));
  ASSERT_TRUE(undated.task && late.task && lateAllDay.task);
  auto* rows = chipRows(cal, {undated, late, lateAllDay}, {140, 80});
  EXPECT_EQ(tooltipLines(tooltipOf(rows, 0)), (QStringList{"<b>Купить</b> & покрасить", "Без срока",
                                                           "Проект «Соседи <i>&</i> дом»"}));
  ASSERT_TRUE(undated.projectName);
  EXPECT_EQ(*undated.projectName, "Соседи <i>&</i> дом");
  // The project's mark, in 9.5, under the title where the chip is tall
  // enough; a chip of one line leaves it to the tooltip.
  EXPECT_TRUE(chip::showsProjectMark(rows, QRectF(0, 0, 140, 44), undated));
  EXPECT_FALSE(chip::showsProjectMark(rows, rows->chipRect(0), undated));
  EXPECT_DOUBLE_EQ(chip::kProjectMarkSize, 9.5);

  EXPECT_TRUE(late.task->isOverdue(cal.h.container->read(state::clockProvider)->now()));
  EXPECT_EQ(tooltipLines(tooltipOf(rows, 1)), (QStringList{"Отчёт", "Просрочено: Вчера, 10:00"}));
  EXPECT_FALSE(late.projectName);
  EXPECT_FALSE(chip::showsProjectMark(rows, QRectF(0, 0, 140, 44), late));
  EXPECT_EQ(tooltipLines(tooltipOf(rows, 2)), (QStringList{"Отчёт", "Просрочено: Вчера"}));
}

TEST(TaskDone, WhoMayTickAndWhatATickStores) {
  const QDate d = today();
  models::Task parent = task("p", "Покраска", local(d, 15));
  models::Task child = task("s", "Купить валик", std::nullopt);
  child.parentId = "p";
  models::Task viewers = task("v", "Полить цветы", local(d, 16), false, "prj-view");
  models::Task mine = task("m", "Позвонить", local(d, 17), false, "prj-edit");
  models::Task doneOne = task("o", "Сдать отчёт", local(d, 18));
  doneOne.isDone = true;
  struct Case {
    const char* name;
    models::Task task;
    bool pending, editable;
    std::optional<bool> saved;  // the isDone a tap stores
  };
  const Case cases[] = {
      {"open subtasks: the mark", parent, true, false, {}},
      {"a viewer's task: inert", viewers, false, false, {}},
      {"an editor's project task", mine, false, true, true},
      {"a done task is opened again", doneOne, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool chipForm : {true, false}) {
      SCOPED_TRACE(chipForm ? "chip" : "tile");
      Calendar cal({parent, child, viewers, mine, doneOne});
      if (chipForm) {
        // The painted chip: its done mark is a spot of the chip, and its
        // toggle an action of the chip's accessible item.
        const ChipLook look = lookOf(cal, c.task.id, d);
        auto* rows = chipRows(cal, {look}, {140, 40});
        ASSERT_EQ(look.pending.has_value(), c.pending);
        EXPECT_EQ(look.editable && !c.pending, c.editable);
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(rows)->child(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->state().checked, c.task.isDone);
        QAccessibleActionInterface* actions = item->actionInterface();
        ASSERT_NE(actions, nullptr);
        const bool toggles =
            actions->actionNames().contains(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(toggles, c.editable);
        if (c.editable) {
          EXPECT_EQ(actions->localizedActionName(QAccessibleActionInterface::toggleAction()),
                    c.task.isDone ? "Снять отметку «выполнено»" : "Отметить выполненной");
        }
        const QRectF mark = chip::toggleRect(rows, rows->chipRect(0));
        QTest::mouseClick(rows, Qt::LeftButton, {}, mark.center().toPoint());
        if (c.pending) {
          EXPECT_EQ(cal.message(), "Сначала завершите подзадачи (осталось 1)");
        }
        // It shows what the providers hold until the view gives it a new look.
        EXPECT_EQ(item->state().checked, c.task.isDone);
      } else {
        auto* tile = cal.place(new CalendarTaskTile(*cal.h.container, c.task, 56), {420, 48});
        tasks::SubtasksPendingMark* mark = tile->pendingMark();
        RoundCheck* check = tile->check();
        ASSERT_EQ(mark != nullptr, c.pending);
        ASSERT_EQ(check != nullptr, !c.pending);
        if (mark) {
          QTest::mouseClick(mark, Qt::LeftButton);
          EXPECT_EQ(cal.message(), "Сначала завершите подзадачи (осталось 1)");
        } else {
          EXPECT_EQ(check->isEnabled(), c.editable);
          EXPECT_EQ(check->isChecked(), c.task.isDone);
          QTest::mouseClick(check, Qt::LeftButton);
          // It shows what the providers hold until the view gives it a new task.
          EXPECT_EQ(check->isChecked(), c.task.isDone);
        }
      }
      cal.settle();
      ASSERT_EQ(cal.repository->savedTasks.size(), c.saved ? 1u : 0u);
      if (c.saved) {
        EXPECT_EQ(cal.repository->savedTasks[0].isDone, *c.saved);
        EXPECT_EQ(cal.repository->savedTasks[0].id, c.task.id);
        if (*c.saved) {
          EXPECT_EQ(cal.message(), "Задача выполнена");
        }
      }
    }
  }
}

TEST(CalendarTaskTile, TimeColumnAndTap) {
  const QDate d = today();
  struct Case {
    const char* name;
    models::Task task;
    QString time;
    bool overdue;
  };
  const Case cases[] = {
      {"carried over", task("c", "Отчёт", local(d.addDays(-2), 10)),
       core::fmtShortDate(local(d.addDays(-2), 10)), true},
      {"all-day", task("a", "Отчёт", local(d, 0), true), "Задача", false},
      {"timed, later today", task("t", "Отчёт", local(d, 23, 30)), "23:30", false},
      {"timed, earlier today", task("t", "Отчёт", local(d, 0, 30)), "00:30", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calendar cal;
    auto* tile = cal.place(new CalendarTaskTile(*cal.h.container, c.task, 56), {420, 48});
    EXPECT_EQ(tile->timeText(), c.time);
    EXPECT_EQ(tile->isOverdue(), c.overdue);
    EXPECT_FALSE(tile->projectMark());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(300, 20));
    cal.settle();
    ASSERT_EQ(cal.opened.size(), 1u);
    EXPECT_EQ(cal.opened[0].taskId, c.task.id);
    EXPECT_FALSE(cal.opened[0].edit);
  }
  Calendar cal;
  auto* tile =
      cal.place(new CalendarTaskTile(*cal.h.container,
                                     task("p", "Плитка", local(d, 12), false, "prj-edit"), 56),
                {420, 56});
  ASSERT_TRUE(tile->projectMark());
  EXPECT_EQ(tile->projectMark()->name(), "Ремонт");
  EXPECT_EQ(tile->projectMark()->color(), 0xFF2E7D32);
}

TEST(CalendarDraggable, WhatADragWouldCarry) {
  const QDate d = today();
  struct Case {
    const char* name;
    CalendarDragItem item;
    std::optional<double> feedbackWidth;
    bool draggable;
    QSize image;
    QPoint hotSpot;
  };
  const models::Task personal = task("t", "Звонок", local(d, 14));
  const auto own = event("Обед", local(d, 13), local(d, 14));
  const auto theirs = event("Чужое", local(d, 13), local(d, 14), "cal-velina", velina);
  const QPoint grab(60, 24);  // clear of the done mark
  const Case cases[] = {
      {"a task with a feedback width: held at the centre",
       {std::make_shared<models::Task>(personal), {}},
       150,
       true,
       {150, 40},
       {75, 20}},
      {"a task without one: held where it was grabbed",
       {std::make_shared<models::Task>(personal), {}},
       {},
       true,
       {120, 40},
       grab},
      {"an own event",
       {nullptr, models::EventOccurrence{own, local(d, 13), local(d, 14)}},
       100,
       true,
       {100, 40},
       {50, 20}},
      {"a viewer's task",
       {std::make_shared<models::Task>(task("v", "Цветы", local(d, 9), false, "prj-view")), {}},
       150,
       false,
       {},
       {}},
      {"another user's personal event",
       {nullptr, models::EventOccurrence{theirs, local(d, 13), local(d, 14)}},
       {},
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Calendar cal;
    QWidget* tile =
        c.item.task
            ? static_cast<QWidget*>(new CalendarTaskTile(*cal.h.container, *c.item.task, 56))
            : new EventTile(*cal.h.container, *c.item.occurrence, d, true);
    // Any tile fills the source, as the time grid's boxes did.
    tile->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* source = cal.place(new CalendarDraggable(*cal.h.container, c.item, tile, c.feedbackWidth),
                             {120, 40});
    EXPECT_EQ(source->isDraggable(), c.draggable);
    QTest::mousePress(tile, Qt::LeftButton, {}, grab);
    // Short of the drag distance: nothing yet.
    QTest::mouseMove(tile, grab + QPoint(1, 0));
    EXPECT_TRUE(cal.drags.empty());
    QTest::mouseMove(tile, grab + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(tile, Qt::LeftButton, {},
                        grab + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_EQ(cal.drags.size(), c.draggable ? 1u : 0u);
    EXPECT_FALSE(tile->graphicsEffect());  // shown in full again
    if (!c.draggable) {
      continue;
    }
    const Drag& drag = cal.drags[0];
    EXPECT_EQ(drag.imageSize, c.image);
    EXPECT_EQ(drag.hotSpot, c.hotSpot);
    EXPECT_EQ(drag.fadedTo, CalendarDraggable::kFadedOpacity);
    EXPECT_EQ(drag.item.task != nullptr, c.item.task != nullptr);
    if (c.item.task) {
      EXPECT_EQ(drag.item.task->id, c.item.task->id);
    } else {
      EXPECT_EQ(drag.item.occurrence->event->id, c.item.occurrence->event->id);
    }
    EXPECT_TRUE(cal.opened.empty());  // a drag is no tap
  }
}

TEST(CalendarDraggable, DropTargetsReadTheItemAndTheImageCorner) {
  const models::Task t = task("t", "Звонок", std::nullopt);
  CalendarItemMimeData ours({std::make_shared<models::Task>(t), {}}, QPoint(75, 20));
  EXPECT_TRUE(ours.hasFormat(kCalendarItemMime));
  QDropEvent drop(QPointF(100, 50), Qt::MoveAction, &ours, Qt::LeftButton, Qt::NoModifier);
  const std::optional<CalendarDrop> read = calendarDropOf(&drop);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->item.task);
  EXPECT_EQ(read->item.task->id, "t");
  EXPECT_EQ(read->imageTopLeft, QPointF(25, 30));

  QMimeData text;
  text.setText("t");
  QDropEvent other(QPointF(100, 50), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(calendarDropOf(&other));
}

// Event tiles, task tiles and chips of every kind, narrow and wide.
TEST(CalendarTiles, EveryKindOfTileIsSoundNarrowAndWideInBothThemes) {
  EXPECT_TRUE(widgets::hasIconGlyph("folder_shared"));
  EXPECT_TRUE(widgets::hasIconGlyph("event"));
  EXPECT_TRUE(widgets::hasIconGlyph("task_alt"));
  EXPECT_TRUE(widgets::hasIconGlyph("radio_button_unchecked"));
  EXPECT_TRUE(widgets::hasIconGlyph("wb_sunny"));
  const QDate d = today();
  for (auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    widgets::Theme theme;
    theme.setAnimationsEnabled(false);
    widgets::Theme::Settings settings;
    settings.mode = mode;
    theme.apply(settings);
    models::Task parent =
        task("p", "Покраска стен в гостиной и коридоре", local(d, 15), false, "prj-edit");
    models::Task child = task("s", "Купить валик", std::nullopt);
    child.parentId = "p";
    models::Task done = task("o", "Сдать отчёт", local(d, 18));
    done.isDone = true;
    models::Task late = task("l", "Оплатить счёт", local(d.addDays(-1), 10));
    models::Task viewers = task("v", "Полить цветы", local(d, 16), false, "prj-view");
    for (int width : {360, 720}) {
      Calendar cal({parent, child, done, late, viewers});
      QWidget panel;
      panel.setAutoFillBackground(true);
      panel.resize(width, 560);
      auto* column = new QVBoxLayout(&panel);
      auto series = std::const_pointer_cast<models::CalendarEvent>(
          event("Планёрка", local(d, 10), local(d, 10, 30)));
      series->rrule = "FREQ=WEEKLY";
      series->reminderMinutes = 15;
      series->location = "Переговорная 3";
      column->addWidget(
          new EventTile(*cal.h.container, {series, local(d, 10), local(d, 10, 30)}, d));
      column->addWidget(new EventTile(
          *cal.h.container,
          {event("", local(d, 0), local(d.addDays(1), 0)), local(d, 0), local(d.addDays(1), 0)}, d,
          true));
      for (const auto& t : {parent, done, late, viewers}) {
        column->addWidget(new CalendarTaskTile(*cal.h.container, t, 56));
      }
      // The chips as the time grid paints them.
      auto* chips = new detail::ChipRows(*cal.h.container);
      chips->setLooks({lookOf(cal, "p", d), lookOf(cal, "o", d), lookOf(cal, "l", d.addDays(-1)),
                       lookOf(cal, "v", d)});
      chips->setFixedSize(150, chips->contentHeight());
      column->addWidget(chips);
      column->addWidget(new tasks::ItemKindSwitch(true, {}));
      column->addStretch();
      panel.show();
      cal.settle();
      testing_layout::expectSound(&panel,
                                  QString("calendar_tiles_%1_%2")
                                      .arg(mode == state::ThemeMode::dark ? "dark" : "light")
                                      .arg(width < 600 ? "narrow" : "wide"));
    }
  }
}

}  // namespace
}  // namespace features::calendar::calendar_tiles_test
