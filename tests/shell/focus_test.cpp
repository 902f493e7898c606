// Keyboard focus through the real root view, over the demo's data: every Tab
// stop of the main screens shows that it has focus (a container that shows
// nothing takes no stop), Tab follows the screen, and an editor gives the
// focus back to the row it was opened from.
#include "demo_session.h"
#include "features/home/home_sections.h"
#include "features/tasks/task_list_view.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace shell::focus_test {

using shell::testing::Session;
using shell::testing::UiHarness;
using state::Appearance;

std::string nameOf(const QWidget* w) {
  return std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "' '" +
         w->accessibleName().toStdString() + "'";
}

struct Walk {
  std::vector<QWidget*> stops;
  std::vector<std::string> faults;
};

bool takesTab(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Tab from the focus of now (from the window's start without one) round the
// window, at most limit stops: each stop must look different while it has
// focus than without it.
Walk walkTabs(QWidget* window, const std::function<void()>& flush, int limit = 160) {
  Walk walk;
  QApplication::setActiveWindow(window);
  flush();
  if (!QApplication::focusWidget()) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
      if (takesTab(w)) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
    }
    flush();
  }
  QWidget* const first = QApplication::focusWidget();
  if (!first) {
    walk.faults.push_back("nothing takes focus");
    return walk;
  }
  QWidget* current = first;
  // The focus the program gave shows no ring: the first stop is taken again
  // as Tab would take it.
  first->clearFocus();
  first->setFocus(Qt::TabFocusReason);
  flush();
  for (int i = 0; i < limit; ++i) {
    walk.stops.push_back(current);
    const QImage focused = current->grab().toImage();
    current->clearFocus();
    flush();
    if (current->grab().toImage() == focused) walk.faults.push_back("no ring: " + nameOf(current));
    current->setFocus(Qt::TabFocusReason);
    flush();
    QTest::keyClick(current, Qt::Key_Tab);
    flush();
    QWidget* next = QApplication::focusWidget();
    if (!next || next == first) break;
    if (next == current) {
      walk.faults.push_back("Tab stays in " + nameOf(current));
      break;
    }
    current = next;
  }
  return walk;
}

std::string listOf(const Walk& walk) {
  std::string out;
  for (const QWidget* w : walk.stops) out += "\n  " + nameOf(w);
  return out;
}

void expectNoFaults(const Walk& walk) {
  EXPECT_FALSE(walk.stops.empty());
  for (const std::string& fault : walk.faults) ADD_FAILURE() << fault;
}

TEST(FocusStops, EveryStopShowsItsFocus) {
  {
    SCOPED_TRACE("sign-in");
    UiHarness h;
    h.advance(1000);  // the phone field, once the service answered
    expectNoFaults(walkTabs(h.app.get(), [&] { h.flush(); }));
  }
  struct Screen {
    const char* name;
    std::function<void(Session&)> open;
  };
  const Screen screens[] = {
      {"calendar", [](Session& r) { r.select(features::calendarSection); }},
      {"tasks", [](Session& r) { r.select(features::tasksSection); }},
      {"notes", [](Session& r) { r.select(features::notesSection); }},
      {"projects", [](Session& r) { r.select(features::projectsSection); }},
      {"settings", [](Session& r) { r.select(features::settingsSection); }},
      {"project", [](Session& r) { r.openFirstProject(); }},
      {"task editor", [](Session& r) { r.openTaskEditor(); }},
  };
  for (const QSize size : {QSize(1200, 800), QSize(400, 800)}) {
    for (const Screen& screen : screens) {
      SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(size.width()));
      Session run(Appearance{}, size);
      screen.open(run);
      run.h->flush();
      expectNoFaults(walkTabs(run.h->app.get(), [&] { run.h->flush(); }));
    }
  }
}

// Where a stop comes in the walk; -1 when Tab never reaches it.
int stopOf(const Walk& walk, const QWidget* w) {
  const auto it = std::find(walk.stops.begin(), walk.stops.end(), w);
  return it == walk.stops.end() ? -1 : static_cast<int>(it - walk.stops.begin());
}

// The first shown widget of that name (a name ending in "_": of that start).
template <typename T = QWidget>
T* shownNamed(Session& run, const char* name) {
  const QString wanted = QString::fromLatin1(name);
  for (T* w : run.visible<T>()) {
    if (wanted.endsWith(QLatin1Char('_')) ? w->objectName().startsWith(wanted)
                                          : w->objectName() == wanted) {
      return w;
    }
  }
  return nullptr;
}

TEST(TabOrder, FollowsTheScreen) {
  struct Case {
    const char* name;
    std::function<void(Session&)> open;
    const char* before;  // a stop above or left of...
    const char* content;
    const char* after;  // ...one below or right of the content
  };
  const Case cases[] = {
      {"task list", [](Session& r) { r.select(features::tasksSection); }, "taskToolbar", "taskRows",
       "newTaskButton"},
      {"board",
       [](Session& r) {
         r.h->setSetting(QStringLiteral("tasks.view"), models::Json("board"));
         r.select(features::tasksSection);
       },
       "taskToolbar", "boardColumn_", "newTaskButton"},
      {"notes", [](Session& r) { r.select(features::notesSection); }, "notesSearch", "notesCards",
       "newNoteButton"},
      {"projects", [](Session& r) { r.select(features::projectsSection); }, nullptr, "projectGrid",
       "newProjectButton"},
      {"calendar", [](Session& r) { r.select(features::calendarSection); }, "calendarTitle",
       "dayAgenda", "newEventButton"},
      {"settings", [](Session& r) { r.select(features::settingsSection); }, "nameRow",
       "languageTile", "appearanceRow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session run(Appearance{});
    c.open(run);
    QWidget* window = run.h->app.get();
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    const Walk walk = walkTabs(window, [&] { run.h->flush(); });
    SCOPED_TRACE(listOf(walk));
    // The stop of a named widget, or of the first stop inside it.
    const auto at = [&](const char* name) {
      QWidget* named = shownNamed(run, name);
      if (!named) return -2;
      for (std::size_t i = 0; i < walk.stops.size(); ++i) {
        if (walk.stops[i] == named || named->isAncestorOf(walk.stops[i])) return int(i);
      }
      return -1;
    };
    const int content = at(c.content);
    ASSERT_GE(content, 0) << c.content;
    if (c.before) {
      const int before = at(c.before);
      ASSERT_GE(before, 0) << c.before;
      EXPECT_LT(before, content) << c.before << " after " << c.content;
    }
    const int after = at(c.after);
    ASSERT_GE(after, 0) << c.after;
    EXPECT_GT(after, content) << c.after << " before " << c.content;
  }
}

TEST(FocusReturn, AnEditorGivesTheFocusBackToTheRowItWasOpenedFrom) {
  for (const QSize size : {QSize(1200, 800), QSize(400, 800)}) {
    SCOPED_TRACE(size.width());
    Session run(Appearance{}, size);
    run.select(features::tasksSection);
    QApplication::setActiveWindow(run.h->app.get());
    auto* rows = shownNamed<QAbstractItemView>(run, "taskRows");
    ASSERT_NE(rows, nullptr);
    rows->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    const QModelIndex opened = rows->currentIndex();
    ASSERT_TRUE(opened.isValid());
    QTest::keyClick(rows, Qt::Key_Return);
    run.h->flush();
    widgets::ModalLayer* layer = widgets::ModalLayer::of(run.h->app.get());
    ASSERT_EQ(layer->count(), 1);
    EXPECT_NE(QApplication::focusWidget(), rows);
    QTest::keyClick(layer->top(), Qt::Key_Escape);
    run.h->advance(500);
    ASSERT_EQ(layer->count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), rows);
    EXPECT_EQ(rows->currentIndex().row(), opened.row());
  }
}

TEST(FocusReturn, APageGivesTheFocusBackToTheRowItWasOpenedFrom) {
  Session run(Appearance{});
  run.select(features::settingsSection);
  QApplication::setActiveWindow(run.h->app.get());
  QWidget* row = shownNamed(run, "appearanceRow");
  ASSERT_NE(row, nullptr);
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Space);
  run.h->flush();
  widgets::Navigator* navigator = widgets::Navigator::of(&run.shell());
  ASSERT_EQ(navigator->depth(), 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  run.h->flush();
  ASSERT_EQ(navigator->depth(), 0);
  EXPECT_EQ(QApplication::focusWidget(), row);
}

}  // namespace shell::focus_test
