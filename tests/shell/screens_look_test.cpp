// Faults seen while looking at the demo's screens as a user does, each
// through the real root view over the demo's data.

#include "demo_session.h"
#include "features/notes/notes_grid.h"
#include "features/projects/projects_screen.h"
#include "features/settings/settings_rows.h"
#include "features/settings/settings_tiles.h"
#include "features/tasks/task_paint.h"
#include "layout_check.h"
#include "widgets/backdrop.h"
#include "widgets/metrics.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

namespace shell::screens_look_test {

using shell::testing::Session;
using state::Appearance;

double darkest(const QImage& image) {
  double low = 1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      low = std::min(low, widgets::relativeLuminance(image.pixel(x, y)));
    }
  }
  return low;
}

// The notes grid fills its first row from the top, whatever the width and
// whether the cards need a scroll bar or not.
TEST(NotesLook, TheFirstRowOfCardsStandsAtTheTopOfTheGrid) {
  struct Case {
    int width;
    int extraNotes;
  };
  for (const Case c :
       {Case{420, 0}, Case{420, 4}, Case{1600, 0}, Case{1600, 2}, Case{1600, 3}, Case{1600, 8}}) {
    SCOPED_TRACE(
        QStringLiteral("%1 px, %2 more notes").arg(c.width).arg(c.extraNotes).toStdString());
    Session run(Appearance{}, QSize(c.width, 820));
    for (int i = 0; i < c.extraNotes; ++i) {
      models::Note note;
      note.id = QStringLiteral("extra-%1").arg(i);
      note.ownerId = QStringLiteral("demo-user");
      note.title = QStringLiteral("Заметка %1").arg(i);
      platform::spawn(run.demo->saveNote(note), QStringLiteral("test.note"));
    }
    run.select(features::notesSection);
    run.h->flush();
    auto grids = run.visible<features::notes::NotesGrid>();
    ASSERT_EQ(grids.size(), 1u);
    features::notes::NotesCardList* list = grids.front()->list();
    list->doItemsLayout();
    const int count = list->model()->rowCount();
    ASSERT_GE(count, 2);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    EXPECT_LE(first.top(), widgets::Metrics::of(list).px(features::notes::NoteCardDelegate::kGap));
    const int inFirstRow = std::min(count, list->columns());
    for (int i = 1; i < inFirstRow; ++i) {
      EXPECT_EQ(list->visualRect(list->model()->index(i, 0)).top(), first.top())
          << "card " << i << " of a row of " << list->columns();
    }
    EXPECT_TRUE(testing_layout::layoutSound(run.h->app.get()));
  }
}

// A board column and a matrix quadrant scroll their cards with the same bar
// as every other list, not with a box drawn in black around it.
TEST(TasksLook, ColumnAndQuadrantScrollBarsLookLikeEveryOtherBar) {
  for (const char* view : {"board", "matrix"}) {
    SCOPED_TRACE(view);
    Session run(Appearance{}, QSize(420, 560));
    run.h->setSetting(QStringLiteral("tasks.view"), models::Json(view));
    run.select(features::tasksSection);
    int bars = 0;
    for (features::tasks::TaskItemList* list : run.visible<features::tasks::TaskItemList>()) {
      QScrollBar* bar = list->verticalScrollBar();
      if (!bar->isVisible()) continue;
      ++bars;
      // The same bar, made apart from the list in the same window.
      QScrollBar plain(Qt::Vertical, run.h->app.get());
      plain.setRange(bar->minimum(), bar->maximum());
      plain.setPageStep(bar->pageStep());
      plain.setValue(bar->value());
      plain.setGeometry(QRect(QPoint(0, 0), bar->size()));
      const double expected = darkest(plain.grab().toImage());
      EXPECT_GE(darkest(bar->grab().toImage()) + 0.02, expected)
          << list->objectName().toStdString();
    }
    EXPECT_GT(bars, 0) << "no list of the view scrolls";
  }
}

// An icon button that opens a menu is its icon alone, as on every screen:
// no stock arrow squeezed into its corner.
TEST(MenuButtonsLook, AnIconButtonWithAMenuDrawsNoArrow) {
  Session run(Appearance{}, QSize(1280, 800));
  const auto check = [&](const char* where) {
    SCOPED_TRACE(where);
    int buttons = 0;
    for (QToolButton* button : run.visible<QToolButton>()) {
      QMenu* menu = button->menu();
      if (!menu || button->popupMode() != QToolButton::InstantPopup ||
          button->toolButtonStyle() != Qt::ToolButtonIconOnly) {
        continue;
      }
      ++buttons;
      const QImage with = button->grab().toImage();
      button->setMenu(nullptr);
      const QImage without = button->grab().toImage();
      button->setMenu(menu);
      EXPECT_TRUE(with == without) << button->objectName().toStdString();
    }
    EXPECT_GT(buttons, 0);
  };
  run.select(features::tasksSection);
  check("tasks");
  run.select(features::notesSection);
  check("notes");
  const auto projects = run.h->container->read(state::projectsProvider).valueOrEmpty();
  ASSERT_FALSE(projects.empty());
  features::projects::openProject(&run.shell(), *run.h->container, projects.front()->id);
  run.h->flush();
  auto tabs = run.visible<QTabBar>();
  ASSERT_FALSE(tabs.empty());
  for (QTabBar* bar : tabs) {
    if (bar->objectName() == QLatin1String("projectTabs")) bar->setCurrentIndex(3);
  }
  run.h->flush();
  check("a project's chat");
}

// The language's two segments stand side by side whenever the row has room
// for them, also after the window was narrower for a while.
TEST(SettingsLook, TheLanguageChoiceGoesBackToOneRowWhenThereIsRoom) {
  Session run(Appearance{}, QSize(1600, 900));
  run.select(features::settingsSection);
  auto tiles = run.visible<features::detail::LanguageTile>();
  ASSERT_EQ(tiles.size(), 1u);
  features::SegmentedChoice* choice = tiles.front()->choice();
  for (const int width : {1600, 420, 200, 420, 1600}) {
    SCOPED_TRACE(width);
    run.h->app->resize(width, 900);
    run.h->flush();
    const int row = choice->buttons().front()->sizeHint().width() +
                    choice->buttons().back()->sizeHint().width();
    const bool room = tiles.front()->width() > 2 * row;
    if (width == 200) continue;  // too narrow for a row: stacked is right
    ASSERT_TRUE(room);
    EXPECT_FALSE(choice->stacked());
    EXPECT_EQ(choice->buttons().front()->y(), choice->buttons().back()->y());
  }
}

}  // namespace shell::screens_look_test
