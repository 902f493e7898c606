// Faults seen while looking at the demo's screens as a user does, each
// through the real root view over the demo's data.

#include "demo_session.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/common/settings_rows.h"
#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "features/projects/project_chat_view.h"
#include "features/projects/projects_screen.h"
#include "features/settings/settings_tiles.h"
#include "features/tasks/task_archive.h"
#include "features/tasks/task_paint.h"
#include "layout_check.h"
#include "widgets/backdrop.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell::screens_look_test {

using shell::testing::Session;
using shell::testing::with;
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

// Whether every pixel of the window's picture inside area is the same.
bool uniform(const QImage& image, const QRect& area) {
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixel(x, y) != image.pixel(inside.topLeft())) return false;
    }
  }
  return true;
}

QRect inWindow(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Opens the demo's first project on its chat tab.
void openChat(Session& run) {
  const auto projects = run.h->container->read(state::projectsProvider).valueOrEmpty();
  ASSERT_FALSE(projects.empty());
  features::projects::openProject(&run.shell(), *run.h->container, projects.front()->id);
  run.h->flush();
  for (QTabBar* bar : run.visible<QTabBar>()) {
    if (bar->objectName() == QLatin1String("projectTabs")) bar->setCurrentIndex(3);
  }
  run.h->flush();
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
      // A list's bar, made apart from the list in the same window; both as
      // the window shows them (the bars' tracks are see-through, so a
      // column's card behind its bar darkens it a shade, a black frame far
      // more).
      QScrollBar plain(Qt::Vertical, run.h->app.get());
      plain.setRange(bar->minimum(), bar->maximum());
      plain.setPageStep(bar->pageStep());
      plain.setValue(bar->value());
      plain.setGeometry(QRect(QPoint(0, 0), bar->size()));
      plain.show();
      const QImage picture = run.grab();
      const double expected = darkest(picture.copy(plain.geometry()));
      EXPECT_GE(darkest(picture.copy(inWindow(bar, run.h->app.get()))) + 0.1, expected)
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
  // The calendar's mode button, which a narrow window shows in place of the
  // segments.
  run.h->app->resize(420, 800);
  run.select(features::calendarSection);
  check("the calendar");
  // An outside account's card, with its menu of actions.
  models::CalendarAccount account;
  account.id = QStringLiteral("account-1");
  account.username = QStringLiteral("demo@example.org");
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new features::calendar_detail::AccountCard(*run.h->container, account, {}));
  column->addStretch(1);
  run.push(page);
  check("an outside account");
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

// The settings section shows its backdrop as the tasks section does: under
// its title and tabs, and under the lists of every tab and of the pages it
// opens, light and dark; its texts keep their contrast over it.
TEST(SettingsLook, TheSectionsBackgroundShowsUnderItsLists) {
  // Swatches of the background screen that suit each theme, without a veil.
  struct Case {
    const char* what;
    const char* area;
    state::ThemeMode theme;
    QRgb color;
  };
  const Case cases[] = {
      {"the section's own, light", "settings", state::ThemeMode::light, 0xFFE0F7FA},
      {"the section's own, dark", "settings", state::ThemeMode::dark, 0xFF263238},
      {"the program's, light", "app", state::ThemeMode::light, 0xFFFFF3E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session run(with([&](Appearance& a) {
                  a.themeMode = c.theme;
                  a.backgrounds[QString::fromLatin1(c.area)] = state::BackgroundStyle{
                      .kind = state::BackgroundKind::color, .color1 = c.color, .veil = 0};
                }),
                QSize(1200, 800));
    run.select(features::settingsSection);
    QWidget* app = run.h->app.get();
    const auto below = [&](const char* name) {
      // A point under the list's last row: nothing but the backdrop there.
      auto* list = app->findChild<QWidget*>(QString::fromLatin1(name));
      EXPECT_NE(list, nullptr) << name;
      if (!list) return QRgb(0);
      const QRect r = inWindow(list, app);
      return run.grab().pixel(r.left() + r.width() / 2, r.bottom() - 4);
    };
    EXPECT_EQ(QColor(below("generalTab")).name(), QColor(c.color).name());
    auto* tabs = app->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(3);
    run.h->flush();
    EXPECT_EQ(QColor(below("accountTab")).name(), QColor(c.color).name());
    auto* screen = app->findChild<QWidget*>(QStringLiteral("settingsScreen"));
    ASSERT_NE(screen, nullptr);
    // With the backdrop it lies on: the texts are read over what it paints.
    testing_layout::expectSound(screen->parentWidget(), QString::fromLatin1(c.what));
    if (QLatin1String(c.area) == QLatin1String("app")) {
      // The pages the section opens lie over the program's backdrop.
      run.openAppearancePage();
      auto page = run.visible<features::AppearanceScreen>();
      ASSERT_EQ(page.size(), 1u);
      const QRect r = inWindow(page.front(), app);
      EXPECT_EQ(QColor(run.grab().pixel(r.left() + r.width() / 2, r.bottom() - 4)).name(),
                QColor(c.color).name());
    }
  }
}

// The note's scope drop-down is one of the editors' drop-downs: the same
// box and font as the event editor's, in a row of its own across the page.
TEST(NotesLook, TheScopeDropDownIsLikeTheEditorsDropDowns) {
  for (const int width : {420, 1600}) {
    SCOPED_TRACE(width);
    Session run(Appearance{}, QSize(width, 900));
    run.openEventEditor();
    auto* event = run.h->app->findChild<QComboBox*>(QStringLiteral("projectBox"));
    ASSERT_NE(event, nullptr);
    const int height = event->height();
    const QFont font = event->font();
    run.closeDialogs();
    run.openNoteEditor();
    run.h->flush();
    QComboBox* scope = nullptr;
    for (QComboBox* box : run.visible<QComboBox>()) {
      if (box->objectName() == QLatin1String("noteProject")) scope = box;
    }
    ASSERT_NE(scope, nullptr);
    auto* header = run.h->app->findChild<QWidget*>(QStringLiteral("noteHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(scope->height(), height);
    EXPECT_EQ(scope->font(), font);
    const QRect box = inWindow(scope, run.h->app.get());
    EXPECT_GE(box.right(), inWindow(header, run.h->app.get()).right() - 1) << "not across the row";
    EXPECT_TRUE(testing_layout::layoutSound(run.h->app.get()));
  }
}

// The task list, the chat and the day agenda scroll with the theme's thin
// bar: no arrows, and nothing drawn while there is nothing to scroll, also
// where the bar keeps its room for the rows' width.
TEST(ListsLook, ListsShowAThinBarOnlyWhileTheyScroll) {
  struct Case {
    const char* list;
    int section;
  };
  for (const Case c : {Case{"taskRows", features::tasksSection}, Case{"chatList", -1},
                       Case{"dayAgenda", features::calendarSection}}) {
    bool idle = false;
    bool scrolling = false;
    for (const QSize size : {QSize(1600, 2400), QSize(420, 820), QSize(420, 420)}) {
      SCOPED_TRACE(QStringLiteral("%1 at %2 × %3")
                       .arg(QLatin1String(c.list))
                       .arg(size.width())
                       .arg(size.height())
                       .toStdString());
      Session run(Appearance{}, size);
      if (c.section < 0) {
        const auto projects = run.h->container->read(state::projectsProvider).valueOrEmpty();
        ASSERT_FALSE(projects.empty());
        for (int i = 0; i < 12; ++i) {
          platform::spawn(run.demo->sendChatMessage(projects.front()->id,
                                                    QStringLiteral("Сообщение %1").arg(i), {}),
                          QStringLiteral("test.chat"));
        }
        run.h->flush();
        openChat(run);
      } else {
        run.select(c.section);
      }
      auto* list = run.h->app->findChild<QAbstractItemView*>(QLatin1String(c.list));
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(list->isVisibleTo(run.h->app.get()));
      QScrollBar* bar = list->verticalScrollBar();
      QStyleOptionSlider option;
      option.initFrom(bar);
      option.orientation = Qt::Vertical;
      option.minimum = bar->minimum();
      option.maximum = std::max(bar->maximum(), 1);
      option.pageStep = bar->pageStep();
      for (const QStyle::SubControl arrow :
           {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        EXPECT_TRUE(
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
      }
      EXPECT_LE(bar->sizeHint().width(), widgets::Metrics::of(bar).px(12));
      if (!bar->isVisibleTo(run.h->app.get())) {
        EXPECT_EQ(bar->maximum(), 0);
        idle = true;
        continue;
      }
      const QImage picture = run.grab();
      const QRect area = inWindow(bar, run.h->app.get());
      if (bar->maximum() == 0) {
        idle = true;
        EXPECT_TRUE(uniform(picture, area)) << "a bar drawn with nothing to scroll";
      } else {
        scrolling = true;
        EXPECT_FALSE(uniform(picture, area)) << "no handle while the list scrolls";
      }
    }
    EXPECT_TRUE(idle) << c.list << " never stood still";
    EXPECT_TRUE(scrolling) << c.list << " never scrolled";
  }
}

// The archive's two tabs head its list, as wide as the list, not across
// the whole window.
TEST(ArchiveLook, TheTabsAreAsWideAsTheList) {
  for (const int width : {420, 1280, 1600}) {
    SCOPED_TRACE(width);
    Session run(Appearance{}, QSize(width, 800));
    run.select(features::tasksSection);
    platform::spawn(features::tasks::openTaskArchive(&run.shell(), *run.h->container, std::nullopt),
                    QStringLiteral("test.archive"));
    run.h->flush();
    auto screens = run.visible<features::tasks::TaskArchiveScreen>();
    ASSERT_EQ(screens.size(), 1u);
    const QWidget* window = run.h->app.get();
    const QRect tabs = inWindow(screens.front()->tabs(), window);
    const QRect search = inWindow(screens.front()->searchField(), window);
    const int margin = widgets::Metrics::of(window).px(16);
    EXPECT_LE(tabs.width(), search.width() + 2 * margin);
    EXPECT_GE(tabs.left(), search.left() - margin);
    EXPECT_LE(tabs.right(), search.right() + margin);
    EXPECT_TRUE(testing_layout::layoutSound(run.h->app.get()));
  }
}

// A mention suggestion keeps room between the avatar and its text, and
// around its two lines.
TEST(ChatLook, AMentionSuggestionHasRoomAroundItsText) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Session run(with([&](Appearance& a) {
                  a.themeMode = dark ? state::ThemeMode::dark : state::ThemeMode::light;
                }),
                QSize(420, 820));
    openChat(run);
    auto views = run.visible<features::projects::ProjectChatView>();
    ASSERT_EQ(views.size(), 1u);
    QTest::keyClicks(views.front()->composer(), QStringLiteral("@v"));
    run.h->flush();
    QListWidget* list = views.front()->suggestions();
    ASSERT_TRUE(list->isVisibleTo(run.h->app.get()));
    ASSERT_GE(list->count(), 1);
    const widgets::Metrics m = widgets::Metrics::of(list);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QImage picture = list->viewport()->grab().toImage();
    const QRgb background = picture.pixel(row.left() + 1, row.top() + 1);
    const auto inked = [&](int x, int y) {
      const QColor a(picture.pixel(x, y));
      const QColor b(background);
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                 std::abs(a.blue() - b.blue()) >
             60;
    };
    const auto columnInked = [&](int x) {
      for (int y = row.top(); y <= row.bottom(); ++y) {
        if (inked(x, y)) return true;
      }
      return false;
    };
    int x = row.left();
    while (x <= row.right() && !columnInked(x)) ++x;  // to the avatar
    while (x <= row.right() && columnInked(x)) ++x;   // past it
    const int avatarEnd = x;
    while (x <= row.right() && !columnInked(x)) ++x;  // to the text
    ASSERT_LE(x, row.right()) << "no text beside the avatar";
    EXPECT_GE(x - avatarEnd, m.px(12)) << "text against the avatar";
    // The text's ink keeps a row's room above and below.
    int top = row.bottom();
    int bottom = row.top();
    for (int y = row.top(); y <= row.bottom(); ++y) {
      for (int tx = x; tx <= row.right(); ++tx) {
        if (!inked(tx, y)) continue;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_GE(top - row.top(), m.px(8));
    EXPECT_GE(row.bottom() - bottom, m.px(8));
    EXPECT_TRUE(testing_layout::layoutSound(run.h->app.get()));
  }
}

}  // namespace shell::screens_look_test
