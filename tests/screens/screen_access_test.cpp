// The demo program's screens as a keyboard user and an assistive tool reach
// them: rows open on Enter, Space and the accessible press; task rows tick on
// Space and the accessible toggle and expose their done state; the painted
// grids (the month, the project cards, the days grid's header chips) have a
// named child per day, card and chip and a keyboard cursor; the view
// switches follow their accessible toggle; menu buttons open on "show
// menu"; Enter presses the focused button; rows and lists say what they
// show.
#include "screen_table.h"

#include "features/calendar/month/month_view.h"
#include "features/calendar/time_grid/day_header.h"
#include "features/projects/projects_screen.h"
#include "l10n/l10n.h"
#include "state/appearance_notifier.h"
#include "state/calendar_view_state.h"
#include "state/open_project.h"
#include "state/settings_providers.h"
#include "state/table_providers.h"
#include "widgets/message_host.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/painted_items.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Qt's platform layer, whose headers Qt keeps private: only what turns its
// accessibility on (the symbols are exported).
class QPlatformAccessibility {
 public:
  void setActive(bool active);
};
class QPlatformIntegration {
 public:
  QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
 public:
  static QPlatformIntegration* platform_integration;
};

namespace screen_access_test {

using shell::testing::UiHarness;

void settle(UiHarness& h) {
  for (int i = 0; i < 5; ++i) {
    h.flush();
    QApplication::processEvents();
  }
}

std::unique_ptr<UiHarness> window() {
  auto h = screens::demoWindow(screens::Look{});
  QApplication::setActiveWindow(h->app.get());
  settle(*h);
  return h;
}

QWidget* openScreen(UiHarness& h, const char* name) {
  for (const screens::Screen& screen : screens::screenTable()) {
    if (std::strcmp(screen.name, name) == 0) return screen.open(h);
  }
  return nullptr;
}

// How many routes and pages are open over the screen.
int openCount(UiHarness& h) {
  return widgets::ModalLayer::of(h.app.get())->count() + h.app->navigator()->depth();
}

// Closes what opened past `before`: the dialogs, else the last page.
void closeOpened(UiHarness& h, int before) {
  if (widgets::ModalLayer::of(h.app.get())->count() > 0) {
    widgets::ModalLayer::of(h.app.get())->dismissAll();
  } else if (h.app->navigator()->depth() > 0 && openCount(h) > before) {
    h.app->navigator()->pop();
  }
  settle(h);
}

struct Row {
  QAbstractItemView* view = nullptr;
  QModelIndex index;
  QString name;
};

// The shown views of that name, and their rows that are items (named and
// enabled); task rows only (a check state) when tasks.
std::vector<Row> rowsOf(QWidget* root, const char* viewName, bool tasks) {
  std::vector<Row> out;
  for (auto* view : root->findChildren<QAbstractItemView*>(QString::fromLatin1(viewName))) {
    if (!view->isVisible() || !view->model()) continue;
    for (int r = 0; r < view->model()->rowCount(); ++r) {
      const QModelIndex index = view->model()->index(r, 0);
      const QString name = index.data(Qt::AccessibleTextRole).toString();
      if (name.isEmpty() || !(index.flags() & Qt::ItemIsEnabled)) continue;
      if (tasks != index.data(Qt::CheckStateRole).isValid()) continue;
      out.push_back({view, index, name});
    }
  }
  return out;
}

// The accessible child of the view for the row.
QAccessibleInterface* rowInterface(const Row& row) {
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(row.view);
  for (int i = 0; view && i < view->childCount(); ++i) {
    QAccessibleInterface* child = view->child(i);
    if (child && child->text(QAccessible::Name) == row.name) return child;
  }
  return nullptr;
}

models::TaskPtr taskTitled(UiHarness& h, const QString& title) {
  models::TaskPtr found;
  for (const auto& task : h.container->read(state::tasksProvider).valueOrEmpty()) {
    if (task->title != title) continue;
    if (found) return nullptr;  // not one task
    found = task;
  }
  return found;
}

models::TaskPtr taskById(UiHarness& h, const QString& id) {
  for (const auto& task : h.container->read(state::tasksProvider).valueOrEmpty()) {
    if (task->id == id) return task;
  }
  return nullptr;
}

struct ListCase {
  const char* screen;
  const char* view;
  bool tasks;  // the rows are tasks (they tick on Space)
};

TEST(ScreenAccess, ListRowsOpenOnEnterSpaceAndPress) {
  const ListCase cases[] = {
      {"tasks_list", "taskRows", true},       {"tasks_board", "columnCards", true},
      {"tasks_matrix", "quadrantRows", true}, {"task_archive", "doneList", true},
      {"calendar_month", "dayAgenda", true},  {"notes", "notesCards", false},
  };
  auto h = window();
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    const int before = openCount(*h);
    enum class Way { enter, space, press };
    for (Way way : {Way::enter, Way::space, Way::press}) {
      // Space ticks a task; it opens a row without a done mark.
      if (way == Way::space && c.tasks) continue;
      SCOPED_TRACE(static_cast<int>(way));
      const std::vector<Row> rows = rowsOf(h->app.get(), c.view, c.tasks);
      ASSERT_FALSE(rows.empty());
      const Row& row = rows.front();
      row.view->setCurrentIndex(row.index);
      if (way == Way::press) {
        QAccessibleInterface* item = rowInterface(row);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->actionInterface(), nullptr);
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      } else {
        QTest::keyClick(row.view, way == Way::enter ? Qt::Key_Return : Qt::Key_Space);
      }
      settle(*h);
      EXPECT_GT(openCount(*h), before) << "nothing opened";
      closeOpened(*h, before);
    }
    screens::closeScreen(*h);
  }
}

TEST(ScreenAccess, TaskRowsTickOnSpaceAndToggleAndShowTheirState) {
  const ListCase cases[] = {
      {"tasks_list", "taskRows", true},       {"tasks_board", "columnCards", true},
      {"tasks_matrix", "quadrantRows", true}, {"calendar_month", "dayAgenda", true},
      {"task_archive", "doneList", true},
  };
  auto h = window();
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    // The archive lists done tasks only.
    const bool archive = std::strcmp(c.screen, "task_archive") == 0;
    for (bool bySpace : {true, false}) {
      SCOPED_TRACE(bySpace ? "space" : "toggle");
      // A row of a task the user may tick, named by its own title: an open
      // one where there is one (its tick offers the undo).
      std::optional<Row> picked;
      models::TaskPtr task;
      for (bool anyState : {false, true}) {
        for (const Row& row : rowsOf(h->app.get(), c.view, true)) {
          if (picked) break;
          QAccessibleInterface* item = rowInterface(row);
          const models::TaskPtr each = taskTitled(*h, row.name);
          if (!each || !item || !item->actionInterface()) continue;
          if (!anyState && each->isDone != archive) continue;
          if (!item->actionInterface()->actionNames().contains(
                  QAccessibleActionInterface::toggleAction())) {
            continue;
          }
          // The row says what it is: ticked or not, and more than its title.
          EXPECT_TRUE(item->state().checkable);
          EXPECT_EQ(bool(item->state().checked), each->isDone) << row.name.toStdString();
          if (each->dueAt || each->projectId) {
            EXPECT_FALSE(item->text(QAccessible::Description).isEmpty()) << row.name.toStdString();
          }
          picked = row;
          task = each;
        }
      }
      ASSERT_TRUE(picked.has_value()) << "no row to tick";
      const bool wasDone = task->isDone;
      const QPointer<widgets::MessageHost> host = widgets::MessageHost::of(picked->view);
      ASSERT_NE(host, nullptr);
      host->hideMessage();
      picked->view->setCurrentIndex(picked->index);
      const QPointer<QAbstractItemView> view = picked->view;
      if (bySpace) {
        QApplication::setActiveWindow(h->app.get());
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(picked->index);
        QTest::keyClick(view, Qt::Key_Space);
      } else {
        rowInterface(*picked)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
      }
      settle(*h);
      const models::TaskPtr after = taskById(*h, task->id);
      ASSERT_NE(after, nullptr);
      EXPECT_EQ(after->isDone, !wasDone);
      ASSERT_NE(host, nullptr);
      // The archive says the task is back in work; elsewhere a tick can be
      // undone.
      if (archive || !wasDone) {
        EXPECT_TRUE(host->isShowing());
      }
      if (!archive && !wasDone) {
        EXPECT_TRUE(host->hasUndo());
      }
      if (bySpace) {
        // The keyboard stays in the list, on a row: the next key goes on
        // from there, not from the top.
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->hasFocus());
        const QModelIndex current = view->currentIndex();
        EXPECT_TRUE(current.isValid());
        EXPECT_FALSE(current.data(Qt::AccessibleTextRole).toString().isEmpty());
      }
    }
    screens::closeScreen(*h);
  }
}

TEST(ScreenAccess, PaintedGridsNameEachDayAndCardAndTakeTheKeyboard) {
  auto h = window();
  struct GridCase {
    const char* screen;
    std::function<QWidget*(QWidget*)> grid;
  };
  const GridCase cases[] = {
      {"calendar_month",
       [](QWidget* root) -> QWidget* {
         for (auto* grid : root->findChildren<features::calendar::detail::MonthGrid*>()) {
           if (grid->isVisible()) return grid;
         }
         return nullptr;
       }},
      {"projects",
       [](QWidget* root) -> QWidget* {
         return root->findChild<features::projects::ProjectGrid*>();
       }},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    QWidget* grid = c.grid(h->app.get());
    ASSERT_NE(grid, nullptr);
    auto* items = dynamic_cast<widgets::PaintedItems*>(grid);
    ASSERT_NE(items, nullptr);
    ASSERT_GT(items->paintedCount(), 0);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
    ASSERT_GE(iface->childCount(), items->paintedCount());
    for (int i = 0; i < items->paintedCount(); ++i) {
      QAccessibleInterface* child = iface->child(i);
      ASSERT_NE(child, nullptr);
      EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << i;
      EXPECT_FALSE(child->text(QAccessible::Description).isEmpty()) << i;
    }
    EXPECT_TRUE(grid->focusPolicy() & Qt::TabFocus);
    QApplication::setActiveWindow(h->app.get());
    grid->setFocus(Qt::TabFocusReason);
    settle(*h);
    ASSERT_TRUE(grid->hasFocus());
    const int start = items->focusedItem();
    ASSERT_GE(start, 0);
    // The next item, or the one before at the end; the only one stays.
    const int target = start + 1 < items->paintedCount() ? start + 1 : std::max(0, start - 1);
    if (target != start) QTest::keyClick(grid, target > start ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(items->focusedItem(), target);
    const QString name = iface->child(target)->text(QAccessible::Name);
    QTest::keyClick(grid, Qt::Key_Return);
    settle(*h);
    if (std::strcmp(c.screen, "projects") == 0) {
      const auto open = h->container->read(state::openProjectProvider);
      ASSERT_TRUE(open.has_value());
      const auto projects = h->container->read(state::projectsProvider).valueOrEmpty();
      const auto it = std::find_if(projects.begin(), projects.end(),
                                   [&](const auto& p) { return p->id == *open; });
      ASSERT_NE(it, projects.end());
      EXPECT_EQ((*it)->name, name);
    } else {
      const auto* month = static_cast<features::calendar::detail::MonthGrid*>(grid);
      const QDate day = h->container->read(state::focusedDayProvider);
      EXPECT_EQ(month->cellFor(day), &month->cells()[static_cast<std::size_t>(target)]);
    }
    screens::closeScreen(*h);
  }
}

TEST(ScreenAccess, DayHeaderChipsAreNamedItemsThatOpenByKeyAndPress) {
  auto h = window();
  ASSERT_NE(openScreen(*h, "calendar_days"), nullptr);
  features::calendar::detail::DayHeader* header = nullptr;
  for (auto* each : h->app->findChildren<features::calendar::detail::DayHeader*>()) {
    if (each->isVisible() && each->chips().size() == 2) header = each;
  }
  ASSERT_NE(header, nullptr) << "no day with an all-day and a multi-day chip";
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(header);
  EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
  ASSERT_GE(iface->childCount(), 2);
  QStringList names;
  for (int i = 0; i < 2; ++i) {
    QAccessibleInterface* chip = iface->child(i);
    names << chip->text(QAccessible::Name);
    EXPECT_FALSE(chip->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(
        chip->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  }
  EXPECT_TRUE(names.contains(QStringLiteral("Дежурство по офису")))
      << names.join(u',').toStdString();
  // The event over three days says its dates.
  const int dacha = int(names.indexOf(QStringLiteral("Дача")));
  ASSERT_GE(dacha, 0) << names.join(u',').toStdString();
  EXPECT_TRUE(iface->child(dacha)->text(QAccessible::Description).contains(u'\u2013'));

  // A Tab stop whose arrows go from chip to chip, and Enter opens one.
  EXPECT_TRUE(header->focusPolicy() & Qt::TabFocus);
  QApplication::setActiveWindow(h->app.get());
  header->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(header->hasFocus());
  EXPECT_EQ(header->focusedItem(), 0);
  QTest::keyClick(header, Qt::Key_Down);
  EXPECT_EQ(header->focusedItem(), 1);
  const auto editorTitle = [&] {
    for (auto* editor : h->app->findChildren<QWidget*>(QStringLiteral("eventEditor"))) {
      auto* title = editor->findChild<QLineEdit*>(QStringLiteral("titleField"));
      if (editor->isVisible() && title) return title->text();
    }
    return QString();
  };
  const int before = openCount(*h);
  QTest::keyClick(header, Qt::Key_Return);
  settle(*h);
  EXPECT_GT(openCount(*h), before);
  EXPECT_EQ(editorTitle(), names[1]);
  closeOpened(*h, before);
  // And so does the accessible press.
  iface->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle(*h);
  EXPECT_GT(openCount(*h), before);
  EXPECT_EQ(editorTitle(), names[0]);
  closeOpened(*h, before);
}

TEST(ScreenAccess, ViewSwitchesFollowTheirAccessibleToggle) {
  auto h = window();
  struct SwitchCase {
    const char* screen;
    std::function<QAbstractButton*(QWidget*)> segment;  // of another view than the shown one
    std::function<bool(UiHarness&)> switched;
  };
  const SwitchCase cases[] = {
      {"calendar_days",
       [](QWidget* root) -> QAbstractButton* {
         for (auto* b : root->findChildren<QAbstractButton*>(QStringLiteral("modeSegment"))) {
           if (b->isVisible() && b->property("mode").toString() == QLatin1String("feed")) return b;
         }
         return nullptr;
       },
       [](UiHarness& h) {
         return h.container->read(state::calendarModeProvider) == state::CalendarMode::feed;
       }},
      {"tasks_matrix",
       [](QWidget* root) {
         return root->findChild<QAbstractButton*>(QStringLiteral("view_view_list"));
       },
       [](UiHarness& h) {
         return h.container->read(state::taskViewProvider) == state::TaskView::list;
       }},
      // The settings' segmented choices: the language, the theme.
      {"settings",
       [](QWidget* root) -> QAbstractButton* {
         auto* tile = root->findChild<QWidget*>(QStringLiteral("languageTile"));
         const auto segments = tile
                                   ? tile->findChildren<QAbstractButton*>(QStringLiteral("segment"))
                                   : QList<QAbstractButton*>();
         return segments.size() == 2 ? segments[1] : nullptr;
       },
       [](UiHarness& h) {
         return h.container->read(state::languageProvider) == l10n::AppLanguage::en;
       }},
      {"appearance",
       [](QWidget* root) -> QAbstractButton* {
         auto* choice = root->findChild<QWidget*>(QStringLiteral("themeChoice"));
         const auto segments =
             choice ? choice->findChildren<QAbstractButton*>(QStringLiteral("segment"))
                    : QList<QAbstractButton*>();
         return segments.size() == 3 ? segments[2] : nullptr;
       },
       [](UiHarness& h) {
         return h.container->read(state::appearanceProvider).themeMode == state::ThemeMode::dark;
       }},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    QAbstractButton* segment = c.segment(h->app.get());
    ASSERT_NE(segment, nullptr);
    ASSERT_FALSE(c.switched(*h));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(segment);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    settle(*h);
    EXPECT_TRUE(c.switched(*h));
    screens::closeScreen(*h);
  }
}

// The entries of the menu that opens while `act` runs (its own loop, which
// this leaves at once); `inMenu` may trigger one. Empty when none opened.
QStringList menuOpenedBy(const std::function<void()>& act,
                         const std::function<void(QMenu*)>& inMenu = {}) {
  QStringList entries;
  bool opened = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || opened) return;
    opened = true;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) {
        entries << (action->text().isEmpty() ? action->objectName() : action->text());
      }
    }
    if (inMenu) inMenu(menu);
    menu->close();
  });
  watch.start();
  act();
  for (int i = 0; i < 20 && !opened; ++i) QApplication::processEvents();
  return entries;
}

// The shown button of that object name.
QAbstractButton* shownButton(QWidget* root, const char* name) {
  for (auto* button : root->findChildren<QAbstractButton*>(QString::fromLatin1(name))) {
    if (button->isVisible()) return button;
  }
  return nullptr;
}

void showChat(UiHarness& h) {
  auto* tabs = h.app->findChild<QTabBar*>(QStringLiteral("projectTabs"));
  if (tabs) tabs->setCurrentIndex(3);
  settle(h);
}

TEST(ScreenAccess, MenuButtonsOpenTheirMenuOnTheAccessibleShowMenu) {
  struct MenuCase {
    const char* screen;
    int width;
    const char* button;
    const char* entry;  // one of the menu's entries
  };
  const MenuCase cases[] = {
      {"tasks_list", 1280, "tasksMenu", "Архив задач"},
      {"tasks_list", 1280, "sortMenu", "Вручную"},
      {"calendar_days", 1280, "dayCountButton", "1 день"},
      {"calendar_month", 400, "modeMenuButton", "Лента"},
      {"notes", 1280, "notesMore", "Экспортировать все"},
      {"note", 1280, "moreButton", "Экспорт"},
      {"project", 1280, "projectMenu", "Изменить"},
      {"project", 1280, "chatAttach", "Фото"},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.button);
    auto h = screens::demoWindow(screens::Look{.width = c.width});
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    if (std::strcmp(c.button, "chatAttach") == 0) showChat(*h);
    QAbstractButton* button = shownButton(h->app.get(), c.button);
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_TRUE(iface->state().hasPopup);
    for (const QString& action : {QAccessibleActionInterface::showMenuAction(),
                                  QAccessibleActionInterface::pressAction()}) {
      SCOPED_TRACE(action.toStdString());
      ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action));
      const QStringList entries = menuOpenedBy([&] { iface->actionInterface()->doAction(action); });
      const QString entry = QString::fromUtf8(c.entry);
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
        return e.startsWith(entry);
      })) << entries.join(u',').toStdString();
    }
  }
  // The task archive is reached that way.
  auto h = screens::demoWindow(screens::Look{});
  ASSERT_NE(openScreen(*h, "tasks_list"), nullptr);
  QAccessibleInterface* menu =
      QAccessible::queryAccessibleInterface(shownButton(h->app.get(), "tasksMenu"));
  menuOpenedBy(
      [&] { menu->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction()); },
      [](QMenu* opened) {
        for (QAction* action : opened->actions()) {
          if (action->data().toString() == QLatin1String("archive")) action->trigger();
        }
      });
  settle(*h);
  EXPECT_NE(h->app->findChild<QWidget*>(QStringLiteral("taskArchive")), nullptr);
}

TEST(ScreenAccess, EnterPressesTheFocusedButtonAndADialogsDefault) {
  struct EnterCase {
    const char* screen;
    std::function<QWidget*(UiHarness&)> focus;  // what takes the focus
    std::function<bool(UiHarness&, int before)> done;
  };
  const auto opened = [](UiHarness& h, int before) { return openCount(h) > before; };
  const auto closed = [](UiHarness& h, int before) { return openCount(h) < before; };
  const EnterCase cases[] = {
      // The floating "+" opens a new task.
      {"tasks_list", [](UiHarness& h) { return shownButton(h.app.get(), "newTaskButton"); },
       opened},
      // The sheet's "Сохранить" saves and closes it.
      {"event_editor", [](UiHarness& h) { return shownButton(h.app.get(), "saveButton"); }, closed},
      // A chat message's menu: "Копировать текст" copies.
      {"project",
       [](UiHarness& h) -> QWidget* {
         showChat(h);
         auto* list = h.app->findChild<QAbstractItemView*>(QStringLiteral("chatList"));
         if (!list) return nullptr;
         // Enter on a message opens its menu.
         QApplication::setActiveWindow(h.app.get());
         list->setFocus(Qt::TabFocusReason);
         list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
         QTest::keyClick(list, Qt::Key_Return);
         settle(h);
         return shownButton(h.app.get(), "chatMenu_0");
       },
       [](UiHarness& h, int) {
         const auto* host = widgets::MessageHost::of(h.app.get());
         return host && host->text() == QStringLiteral("Текст скопирован");
       }},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.screen);
    auto h = window();
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    QWidget* target = c.focus(*h);
    ASSERT_NE(target, nullptr);
    const int before = openCount(*h);
    QApplication::setActiveWindow(h->app.get());
    target->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, Qt::Key_Return);
    settle(*h);
    EXPECT_TRUE(c.done(*h, before));
    screens::closeScreen(*h);
  }
  // A dialog without a focused button: Enter presses its default one.
  auto h = window();
  ASSERT_NE(openScreen(*h, "calendar_month"), nullptr);
  auto* title = h->app->findChild<QAbstractButton*>(QStringLiteral("calendarTitle"));
  ASSERT_NE(title, nullptr);
  title->click();
  settle(*h);
  auto* wheel = h->app->findChild<QWidget*>(QStringLiteral("dayWheel"));
  ASSERT_NE(wheel, nullptr);
  const int before = openCount(*h);
  QApplication::setActiveWindow(h->app.get());
  wheel->setFocus(Qt::TabFocusReason);
  QTest::keyClick(wheel, Qt::Key_Return);
  settle(*h);
  EXPECT_LT(openCount(*h), before);
}

// The accessible child of the view whose name starts with that text.
QAccessibleInterface* itemNamed(QAbstractItemView* view, const QString& name) {
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
  for (int i = 0; list && i < list->childCount(); ++i) {
    QAccessibleInterface* child = list->child(i);
    if (child && child->text(QAccessible::Name).startsWith(name)) return child;
  }
  return nullptr;
}

std::vector<QAbstractItemView*> shownViews(QWidget* root, const char* name) {
  std::vector<QAbstractItemView*> out;
  for (auto* view : root->findChildren<QAbstractItemView*>(QString::fromLatin1(name))) {
    if (view->isVisible()) out.push_back(view);
  }
  return out;
}

TEST(ScreenAccess, RowsSayWhatTheirPaintedFormShows) {
  struct RowCase {
    const char* screen;
    const char* view;
    const char* title;
    std::vector<const char*> says;  // parts of the description
  };
  const RowCase cases[] = {
      {"tasks_list", "taskRows", "Подготовить отчёт", {"Срочно", "Важно", "Подзадачи: 1 из 2"}},
      {"tasks_list",
       "taskRows",
       "Покрасить стены в спальне",
       {"Исполнитель: Велина", "ждёт подтверждения"}},
      {"tasks_board", "columnCards", "Купить краску", {"Срочно", "Подзадачи: 1 из 2"}},
      {"tasks_matrix", "quadrantRows", "Подготовить отчёт", {"Срочно", "Важно"}},
  };
  auto h = window();
  for (const RowCase& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " " + c.title);
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    QAccessibleInterface* item = nullptr;
    QStringList names;
    for (QAbstractItemView* view : shownViews(h->app.get(), c.view)) {
      // Each list is named (a column, a quadrant), and told apart.
      const QString name = QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name);
      EXPECT_FALSE(name.isEmpty());
      names << name;
      if (!item) item = itemNamed(view, QString::fromUtf8(c.title));
    }
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size())
        << names.join(u',').toStdString();
    ASSERT_NE(item, nullptr);
    const QString description = item->text(QAccessible::Description);
    for (const char* part : c.says) {
      EXPECT_TRUE(description.contains(QString::fromUtf8(part)))
          << part << " not in " << description.toStdString();
    }
    screens::closeScreen(*h);
  }

  // "Подтвердить" is an action of the row that shows it.
  ASSERT_NE(openScreen(*h, "tasks_list"), nullptr);
  const models::TaskPtr walls = taskTitled(*h, QStringLiteral("Покрасить стены в спальне"));
  ASSERT_NE(walls, nullptr);
  ASSERT_FALSE(walls->isConfirmed);
  QAccessibleInterface* awaiting = itemNamed(shownViews(h->app.get(), "taskRows").front(),
                                             QStringLiteral("Покрасить стены в спальне"));
  ASSERT_NE(awaiting, nullptr);
  ASSERT_TRUE(awaiting->actionInterface()->actionNames().contains(QStringLiteral("Подтвердить")));
  awaiting->actionInterface()->doAction(QStringLiteral("Подтвердить"));
  settle(*h);
  EXPECT_TRUE(taskById(*h, walls->id)->isConfirmed);
  screens::closeScreen(*h);

  // The chat: each message says who wrote it and when, the first of a day
  // the day; no message is a toggle, and the empty row above them is no item.
  ASSERT_NE(openScreen(*h, "project"), nullptr);
  showChat(*h);
  auto* chat = h->app->findChild<QAbstractItemView*>(QStringLiteral("chatList"));
  ASSERT_NE(chat, nullptr);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(chat);
  EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
  ASSERT_EQ(list->childCount(), 3);
  const QStringList authors{QStringLiteral("Велина"), QStringLiteral("Вы"),
                            QStringLiteral("Велина")};
  static const QRegularExpression time(QStringLiteral("\\b\\d{1,2}:\\d{2}\\b"));
  for (int i = 0; i < list->childCount(); ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* row = list->child(i);
    const QString description = row->text(QAccessible::Description);
    EXPECT_FALSE(row->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(description.contains(authors[i])) << description.toStdString();
    EXPECT_TRUE(time.match(description).hasMatch()) << description.toStdString();
    EXPECT_FALSE(
        row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  }
  const QString first = list->child(0)->text(QAccessible::Description);
  const QString second = list->child(1)->text(QAccessible::Description);
  EXPECT_GT(first.count(u'·'), second.count(u'·'))
      << "the day is told once: " << first.toStdString();
  EXPECT_TRUE(
      list->child(2)->text(QAccessible::Description).contains(QStringLiteral("Упоминает вас")));
}

// The names of what the focus and alert events since the last clear were
// about.
std::vector<QString>& focusEvents() {
  static std::vector<QString> events;
  return events;
}
std::vector<QString>& alertEvents() {
  static std::vector<QString> events;
  return events;
}

void recordEvent(QAccessibleEvent* event) {
  const bool alert = event->type() == QAccessible::Alert;
  if (event->type() != QAccessible::Focus && !alert) return;
  QAccessibleInterface* iface = event->accessibleInterface();
  (alert ? alertEvents() : focusEvents())
      .push_back(iface ? iface->text(QAccessible::Name) : QString());
}

// Assistive tools listen meanwhile, as a screen reader on the desktop's bus
// does: the widgets send their events (Qt sends none while no platform
// bridge says a tool listens, and the test platform has no bridge).
struct Listening {
  Listening() {
    focusEvents().clear();
    alertEvents().clear();
    QAccessible::installUpdateHandler(&recordEvent);
    setListening(true);
  }
  ~Listening() {
    setListening(false);
    QAccessible::installUpdateHandler(nullptr);
  }
  static void setListening(bool on) {
    QGuiApplicationPrivate::platform_integration->accessibility()->setActive(on);
  }
};

TEST(ScreenAccess, FocusStaysOnTheControlUsedAndEveryMoveOfTheCursorIsAnnounced) {
  // A tick on the board or the matrix moves the cursor to the next card,
  // and a reader hears of it.
  int moved = 0;
  for (const ListCase& c :
       {ListCase{"tasks_board", "columnCards", true},
        ListCase{"tasks_matrix", "quadrantRows", true}, ListCase{"tasks_list", "taskRows", true}}) {
    SCOPED_TRACE(c.screen);
    auto h = window();
    ASSERT_NE(openScreen(*h, c.screen), nullptr);
    std::optional<Row> picked;
    for (const Row& row : rowsOf(h->app.get(), c.view, true)) {
      const models::TaskPtr task = taskTitled(*h, row.name);
      if (!picked && task && !task->isDone && row.index.row() + 1 < row.view->model()->rowCount()) {
        picked = row;
      }
    }
    ASSERT_TRUE(picked.has_value());
    const QPointer<QAbstractItemView> view = picked->view;
    QApplication::setActiveWindow(h->app.get());
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(picked->index);
    settle(*h);
    Listening listening;
    ASSERT_TRUE(QAccessible::isActive());
    QTest::keyClick(view, Qt::Key_Space);
    settle(*h);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasFocus());
    const QString now = view->currentIndex().data(Qt::AccessibleTextRole).toString();
    ASSERT_FALSE(now.isEmpty());
    // A card that stays where it was keeps the cursor.
    if (now == picked->name) continue;
    ++moved;
    ASSERT_FALSE(focusEvents().empty()) << "no focus event";
    EXPECT_EQ(focusEvents().back(), now);
  }
  EXPECT_GT(moved, 0) << "no tick moved the cursor";

  // A change of language: the focus stays on the control used, now in the
  // new language, and the side menu's cursor is on the section shown; the
  // floating message's buttons take the new names.
  auto h = window();
  ASSERT_NE(openScreen(*h, "settings"), nullptr);
  widgets::MessageHost* host = widgets::MessageHost::of(h->app.get());
  ASSERT_NE(host, nullptr);
  host->showUndo(widgets::MessageHost::TextSource([] { return l10n::tr("Задача выполнена"); }),
                 []() -> QCoro::Task<void> { co_return; });
  const auto accessibleName = [&](const char* name) {
    auto* button = host->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return button ? QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name)
                  : QString();
  };
  EXPECT_EQ(accessibleName("messageAction"), QStringLiteral("Отменить"));
  EXPECT_EQ(accessibleName("messageClose"), QStringLiteral("Закрыть"));
  Listening listening;
  auto* tile = h->app->findChild<QWidget*>(QStringLiteral("languageTile"));
  ASSERT_NE(tile, nullptr);
  const QList<QAbstractButton*> segments =
      tile->findChildren<QAbstractButton*>(QStringLiteral("segment"));
  ASSERT_EQ(segments.size(), 2);
  QApplication::setActiveWindow(h->app.get());
  segments[1]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(segments[1], Qt::Key_Space);
  settle(*h);
  ASSERT_EQ(h->container->read(state::languageProvider), l10n::AppLanguage::en);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->isVisible());
  auto* newTile = h->app->findChild<QWidget*>(QStringLiteral("languageTile"));
  ASSERT_NE(newTile, nullptr);
  EXPECT_TRUE(newTile->isAncestorOf(focused))
      << focused->metaObject()->className() << " " << focused->objectName().toStdString();
  EXPECT_EQ(focused, newTile->findChildren<QAbstractButton*>(QStringLiteral("segment")).value(1));
  auto* menu = h->app->findChild<QAbstractItemView*>(QStringLiteral("sideMenuList"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->currentIndex().data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Settings"));
  ASSERT_TRUE(host->isShowing());
  EXPECT_EQ(accessibleName("messageAction"), QStringLiteral("Undo"));
  EXPECT_EQ(accessibleName("messageClose"), QStringLiteral("Close"));
}

TEST(ScreenAccess, AFieldsErrorIsItsDescriptionAndIsAnnounced) {
  auto h = window();
  ASSERT_NE(openScreen(*h, "projects"), nullptr);
  QAbstractButton* join = shownButton(h->app.get(), "joinByCode");
  ASSERT_NE(join, nullptr);
  join->click();
  settle(*h);
  auto* field = h->app->findChild<QLineEdit*>(QStringLiteral("promptField"));
  ASSERT_NE(field, nullptr);
  QApplication::setActiveWindow(h->app.get());
  field->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(field, QStringLiteral("WRONG"));
  // The demo refuses every code.
  const QString error = QStringLiteral("В демо-режиме коды приглашений не работают");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Listening listening;
    QTest::keyClick(field, Qt::Key_Return);
    settle(*h);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), error);
    auto* line = h->app->findChild<QWidget*>(QStringLiteral("promptError"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    QAccessibleInterface* said = QAccessible::queryAccessibleInterface(line);
    EXPECT_EQ(said->role(), QAccessible::AlertMessage);
    // Said again when the same code fails again.
    EXPECT_EQ(alertEvents(), std::vector<QString>{error});
  }
}

double luminance(QRgb rgb) {
  const auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// How many pixels of the control changed by 3:1 or more between the two
// pictures of it; with a band, only of the pixels that many from its edge
// (from the first, up to the second).
int stronglyChanged(const QImage& before, const QImage& after,
                    std::pair<int, int> band = {0, 1 << 20}) {
  int count = 0;
  const int height = std::min(before.height(), after.height());
  const int width = std::min(before.width(), after.width());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int fromEdge = std::min({x, y, width - 1 - x, height - 1 - y});
      if (fromEdge < band.first || fromEdge >= band.second) continue;
      const double a = luminance(before.pixel(x, y)) + 0.05;
      const double b = luminance(after.pixel(x, y)) + 0.05;
      if (std::max(a, b) / std::min(a, b) >= 3.0) ++count;
    }
  }
  return count;
}

TEST(ScreenAccess, TheFocusRingShowsForTheKeyboardOnlyAndStandsOut) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    auto h = screens::demoWindow(screens::Look{.dark = dark});
    QApplication::setActiveWindow(h->app.get());
    ASSERT_NE(openScreen(*h, "event_editor"), nullptr);
    QWidget* combo = nullptr;
    for (auto* each : h->app->findChildren<QComboBox*>()) {
      if (each->isVisible()) combo = each;
    }
    // A filled button, an icon button, a drop-down and a selected segment.
    QWidget* save = shownButton(h->app.get(), "saveButton");
    QAbstractButton* segment = shownButton(h->app.get(), "repeatSegment");
    ASSERT_TRUE(segment && segment->isChecked());
    for (QWidget* control :
         std::vector<QWidget*>{save, shownButton(h->app.get(), "closeButton"), combo, segment}) {
      ASSERT_NE(control, nullptr);
      SCOPED_TRACE(control->objectName().toStdString());
      const auto picture = [&] {
        settle(*h);
        return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
      };
      control->clearFocus();
      const QImage unfocused = picture();
      control->setFocus(Qt::MouseFocusReason);
      ASSERT_TRUE(control->hasFocus());
      // A drop-down's line shows where the focus is, as a text field's does;
      // a button shows nothing for the mouse's focus.
      if (control != combo) {
        EXPECT_EQ(picture(), unfocused) << "a ring for the mouse's focus";
      }
      control->clearFocus();
      control->setFocus(Qt::TabFocusReason);
      const QImage ring = picture();
      const int perimeter = 2 * (unfocused.width() + unfocused.height());
      EXPECT_GE(stronglyChanged(unfocused, ring), perimeter) << "no ring of 3:1";
      // On a fill the ring stands just inside the edge, between fill and
      // fill: at the edge one of the fill and the page would be close to it.
      if (control == save || control == segment) {
        EXPECT_GE(stronglyChanged(unfocused, ring, {2, 6}), perimeter) << "no ring inside the edge";
      }
    }
    screens::closeScreen(*h);
  }
}

// Tab goes round an editor's every stop, its bar's × and bin too, in both
// its modes.
TEST(ScreenAccess, TabGoesRoundTheEditorsEveryStop) {
  for (const char* screen : {"task_editor", "event_editor"}) {
    SCOPED_TRACE(screen);
    auto h = window();
    ASSERT_NE(openScreen(*h, screen), nullptr);
    for (bool editing : {false, true}) {
      SCOPED_TRACE(editing ? "editing" : "viewing");
      if (editing) {
        if (QAbstractButton* edit = shownButton(h->app.get(), "editSegment")) edit->click();
        settle(*h);
      }
      QAbstractButton* close = shownButton(h->app.get(), "closeButton");
      ASSERT_NE(close, nullptr);
      QApplication::setActiveWindow(h->app.get());
      close->setFocus(Qt::TabFocusReason);
      QStringList seen;
      for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        if (at == close) break;
        seen << at->objectName();
      }
      EXPECT_EQ(QApplication::focusWidget(), close) << seen.join(u',').toStdString();
      if (QAbstractButton* bin = shownButton(h->app.get(), "deleteButton")) {
        EXPECT_TRUE(seen.contains(bin->objectName())) << seen.join(u',').toStdString();
      }
    }
    screens::closeScreen(*h);
  }
}

// The arrows stay in the view switch: past "Матрица" they stop, they do not
// go on to the grouping toggle.
TEST(ScreenAccess, ArrowsStayInARowOfSegments) {
  auto h = window();
  ASSERT_NE(openScreen(*h, "tasks_list"), nullptr);
  QAbstractButton* matrix = shownButton(h->app.get(), "view_grid_view");
  QAbstractButton* board = shownButton(h->app.get(), "view_view_week");
  QAbstractButton* list = shownButton(h->app.get(), "view_view_list");
  ASSERT_TRUE(matrix && board && list);
  QApplication::setActiveWindow(h->app.get());
  matrix->setFocus(Qt::TabFocusReason);
  QTest::keyClick(matrix, Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget(), matrix);
  QTest::keyClick(matrix, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), board);
  QTest::keyClick(board, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), list);
}

// A view that scrolls with nothing inside to take Tab (the days grid of a
// day without events, a page of text) is a stop of its own: the keys scroll
// it, and it shows the ring while it has the focus. Over every screen, and
// the days grid of an empty day.
int checkScrollingAreas(UiHarness& h) {
  int found = 0;
  for (auto* area : h.app->findChildren<QScrollArea*>()) {
    QWidget* content = area->widget();
    if (!area->isVisible() || !content || area->verticalScrollBar()->maximum() == 0) continue;
    const auto inside = content->findChildren<QWidget*>();
    if (std::any_of(inside.begin(), inside.end(), [](const QWidget* w) {
          return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
        })) {
      continue;
    }
    SCOPED_TRACE(area->objectName().toStdString());
    ++found;
    EXPECT_TRUE(area->focusPolicy() & Qt::TabFocus) << "no Tab stop";
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    settle(h);
    const QImage before = area->grab().toImage();
    area->setFocus(Qt::TabFocusReason);
    settle(h);
    EXPECT_TRUE(area->hasFocus());
    EXPECT_NE(area->grab().toImage(), before) << "no ring";
    QTest::keyClick(area, Qt::Key_PageDown);
    const int page = bar->value();
    EXPECT_GT(page, 0);
    QTest::keyClick(area, Qt::Key_Down);
    EXPECT_GT(bar->value(), page);
    QTest::keyClick(area, Qt::Key_Up);
    QTest::keyClick(area, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    area->clearFocus();
    settle(h);
  }
  return found;
}

TEST(ScreenAccess, WhatScrollsWithoutAControlScrollsByKeys) {
  for (int width : {400, 1280}) {
    auto h = screens::demoWindow(screens::Look{.width = width});
    QApplication::setActiveWindow(h->app.get());
    for (const screens::Screen& screen : screens::screenTable()) {
      if (std::string_view(screen.name) == "sign_in") continue;
      SCOPED_TRACE(std::string(screen.name) + " " + std::to_string(width));
      ASSERT_NE(screen.open(*h), nullptr);
      settle(*h);
      checkScrollingAreas(*h);
      screens::closeScreen(*h);
    }
  }
  auto h = window();
  // A Saturday far ahead, alone: none of the demo's events falls on it.
  h->container->notifier(state::calendarDaysProvider).set(1);
  h->container->notifier(state::focusedDayProvider).set(QDate(2031, 7, 19));
  ASSERT_NE(openScreen(*h, "calendar_days"), nullptr);
  settle(*h);
  EXPECT_EQ(checkScrollingAreas(*h), 1);
}

// What a listener can act on.
bool interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::List:
      return true;
    default:
      return false;
  }
}

bool looksLikeMarkup(const QString& text) {
  return text.contains(QLatin1String("<p")) || text.contains(QLatin1String("</"));
}

// Where an interface sits, for the failure message.
QString pathOf(QAccessibleInterface* iface) {
  QStringList parts;
  for (QAccessibleInterface* at = iface; at; at = at->parent()) {
    QObject* object = at->object();
    parts.prepend(object ? QString::fromLatin1(object->metaObject()->className()) +
                               QLatin1Char('#') + object->objectName()
                         : QStringLiteral("item"));
    if (object && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) break;
  }
  return parts.join(QLatin1String(" > "));
}

// Every shown control under root without a name, and every text with markup.
void collectFaults(QAccessibleInterface* iface, QStringList& faults, int depth = 0) {
  if (!iface || !iface->isValid() || depth > 60) return;
  const QAccessible::State state = iface->state();
  if (state.invisible) return;
  const QString name = iface->text(QAccessible::Name).trimmed();
  const QString description = iface->text(QAccessible::Description);
  if (interactive(iface->role()) && name.isEmpty() && !state.disabled) {
    faults << QStringLiteral("unnamed %1: %2").arg(int(iface->role())).arg(pathOf(iface));
  }
  // A colour is named in words, not by its code.
  static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
  if (hex.match(name).hasMatch()) {
    faults << QStringLiteral("colour code %1: %2").arg(name, pathOf(iface));
  }
  if (looksLikeMarkup(name) || looksLikeMarkup(description)) {
    faults << QStringLiteral("markup \"%1\": %2").arg(description, pathOf(iface));
  }
  for (int i = 0; i < iface->childCount(); ++i) collectFaults(iface->child(i), faults, depth + 1);
}

TEST(ScreenAccess, EveryScreenNamesItsControlsInPlainTextInBothLanguages) {
  for (bool english : {false, true}) {
    for (int width : {400, 1280}) {
      auto h = screens::demoWindow(screens::Look{.english = english, .width = width});
      for (const screens::Screen& screen : screens::screenTable()) {
        const QString what =
            QLatin1String(screen.name) + (english ? " en " : " ru ") + QString::number(width);
        SCOPED_TRACE(what.toStdString());
        QWidget* shown = screen.open(*h);
        ASSERT_NE(shown, nullptr);
        QStringList faults;
        collectFaults(QAccessible::queryAccessibleInterface(h->app.get()), faults);
        faults.removeDuplicates();
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        screens::closeScreen(*h);
      }
    }
  }
}

TEST(ScreenAccess, WindowSheetsAndSectionsReadAsSuch) {
  for (int width : {400, 1280}) {
    SCOPED_TRACE(width);
    auto h = screens::demoWindow(screens::Look{.width = width});
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(h->app.get());
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Daybern"));
    // The current section, on the bar, the rail or the side menu.
    ASSERT_NE(openScreen(*h, "notes"), nullptr);
    QStringList selected;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
      if (!iface || iface->state().invisible) return;
      if (iface->state().selected) selected << iface->text(QAccessible::Name);
      for (int i = 0; i < iface->childCount(); ++i) walk(iface->child(i));
    };
    walk(window);
    EXPECT_TRUE(selected.contains(QStringLiteral("Заметки"))) << selected.join(u',').toStdString();
    screens::closeScreen(*h);
    for (const char* sheet : {"event_editor", "task_editor", "nickname_dialog"}) {
      SCOPED_TRACE(sheet);
      QWidget* route = openScreen(*h, sheet);
      ASSERT_NE(route, nullptr);
      QWidget* card = route->findChild<QWidget*>(QStringLiteral("modalCard"));
      ASSERT_NE(card, nullptr);
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
      EXPECT_EQ(iface->role(), QAccessible::Dialog);
      EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
      screens::closeScreen(*h);
    }
  }
}

}  // namespace screen_access_test
