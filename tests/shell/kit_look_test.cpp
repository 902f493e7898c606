// The look of every screen through the real root view, with the demo's data:
// a change of the appearance reaches the screens that are open at once,
// full-screen editors hide what lies under them, controls keep visible
// outlines in the dark theme, selected choices are filled, nothing is cut
// at the largest scales, and the desktop's text size counts.
#include "core/color_scheme.h"
#include "data/memory_repository.h"
#include "demo_session.h"
#include "features/account/nickname_dialog.h"
#include "features/calendar/accounts/calendar_account_forms.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/calendar/calendar_screen.h"
#include "features/calendar/editor/event_editor.h"
#include "features/common/settings_rows.h"
#include "features/home/home_navigation.h"
#include "features/home/home_sections.h"
#include "features/home/home_shell.h"
#include "features/projects/projects_screen.h"
#include "features/settings/appearance_screen.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/task_archive.h"
#include "features/tasks/task_editor.h"
#include "layout_check.h"
#include "platform/async.h"
#include "state/appearance.h"
#include "state/table_providers.h"
#include "ui_harness.h"
#include "widgets/backdrop.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace shell::kit_look_test {

using shell::testing::UiHarness;
using state::Appearance;

using shell::testing::Session;
using shell::testing::with;

double luminance(const QColor& c) { return widgets::relativeLuminance(c.rgba()); }
// WCAG contrast ratio. The lighter luminance goes on top whatever the order of the arguments, so
// the result runs from 1 for equal colours to 21 for black on white (1.05 / 0.05). The tests below
// ask for 3.0 on this scale.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Sum of the differences of red, green and blue, from 0 to 765; alpha does not count. The cyan
// (00BCD4) and the pink (FF4081) used below are 255 + 124 + 83 = 462 apart. The tolerances in the
// tests (6, 9, 24, 60, 120) are all on this scale.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// The most different pixel from background inside rect.
QColor strongest(const QImage& image, const QRect& rect, const QColor& background) {
  // Starting from the background itself means that an even area, or an empty rect, gives the
  // background back, which callers then see as distance 0 or contrast 1. The rect must lie inside
  // the image, since pixelColor gives an invalid colour outside it.
  QColor best = background;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (distance(c, background) > distance(best, background)) best = c;
    }
  }
  return best;
}

int differingPixels(const QImage& a, const QImage& b) {
  // Pictures of different sizes cannot be compared pixel by pixel, so the whole of the first one
  // counts as different.
  if (a.size() != b.size()) return a.width() * a.height();
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      // A pixel may be off by 6 in total, for example 2 in each channel, and still count as the
      // same; 7 counts as different.
      if (distance(a.pixelColor(x, y), b.pixelColor(x, y)) > 6) ++count;
    }
  }
  return count;
}

// What each step shows: the sections whose look follows the appearance
// through and through (the task list, the notes grid, the projects), opened
// with the appearance page and the task editor on top while the change
// happens.
std::vector<std::pair<QString, QImage>> tour(Session& run, const std::function<void()>& change) {
  // Both are opened before the change runs, so that it meets live widgets on top of the shell. A
  // caller that wants only the reference pictures passes an empty change and still goes through
  // the same steps, so that both tours end in the same state.
  run.openAppearancePage();
  run.openTaskEditor();
  change();
  // Dialogs and pages are held apart, the ones by the modal layer and the others by the navigator,
  // so both have to be emptied. Anything left open would cover the sections in the pictures.
  run.closeDialogs();
  widgets::Navigator::of(&run.shell())->clear();
  run.h->flush();
  std::vector<std::pair<QString, QImage>> shots;
  for (const int section :
       {features::tasksSection, features::notesSection, features::projectsSection}) {
    run.select(section);
    shots.emplace_back(QStringLiteral("section%1").arg(section), run.grab());
  }
  return shots;
}

TEST(LiveAppearance, EveryChangeReachesOpenScreensAsAFreshStartShowsThem) {
  const Appearance plain;
  struct Case {
    const char* name;
    Appearance before, after;
  };
  // The last case goes the other way, from set values back to the defaults: it fails when a screen
  // takes up a new colour but does not drop an old one.
  const Case cases[] = {
      {"dark", plain, with([](Appearance& a) { a.themeMode = state::ThemeMode::dark; })},
      {"seed", plain, with([](Appearance& a) { a.seed = 0xFF00897B; })},
      {"reset of the colours", with([](Appearance& a) {
         a.themeMode = state::ThemeMode::dark;
         a.seed = 0xFF00897B;
       }),
       plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<QString, QImage>> changed;
    {
      // This session ends with its block, before the fresh one starts, because both use the same
      // application-wide theme and font. The pictures are plain images and outlive the session.
      Session run(c.before);
      changed = tour(run, [&] { run.change(c.after); });
    }
    Session fresh(c.after);
    const auto expected = tour(fresh, [] {});
    // The loop below uses one index for both lists, so a difference in length has to end the test
    // here.
    ASSERT_EQ(changed.size(), expected.size());
    for (std::size_t i = 0; i < changed.size(); ++i) {
      const int differing = differingPixels(changed[i].second, expected[i].second);
      // Not one pixel may differ: the tolerance lies in differingPixels, for each pixel, and not
      // in the count.
      EXPECT_EQ(differing, 0) << changed[i].first.toStdString();
      if (differing > 0) {
        // Both pictures beside each other for whoever reads the failure.
        const QString name = QDir::temp().filePath(
            QStringLiteral("live-%1-%2").arg(QString::fromLatin1(c.name), changed[i].first));
        changed[i].second.save(name + QStringLiteral("-changed.png"));
        expected[i].second.save(name + QStringLiteral("-fresh.png"));
        ADD_FAILURE() << "pictures: " << name.toStdString() << "-{changed,fresh}.png";
      }
    }
  }
}

// The widget's rectangle in the window's coordinates, for looking up pixels in a picture of the
// whole window. The window must be an ancestor of the widget, as mapTo requires.
QRect rectIn(const QWidget* w, const QWidget* window) {
  return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The bytes of an encoded JPEG file in one flat colour, as a session takes its background
// pictures. The encoding is lossy, so the colour that comes back may be slightly off; the test
// that looks for it allows a distance of 24.
QByteArray jpegOf(QColor color) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "jpeg", 95);
  return bytes;
}

TEST(OpaqueEditors, AFullScreenEditorHidesTheScreenUnderItWhateverTheBackground) {
  const QColor cyan(0x00, 0xBC, 0xD4);  // in no palette the editors show
  const QColor pink(0xFF, 0x40, 0x81);
  struct Editor {
    const char* name;
    int section;
    const char* area;
    std::function<void(Session&)> open;
  };
  const Editor editors[] = {
      {"task", features::tasksSection, "tasks", [](Session& r) { r.openTaskEditor(); }},
      {"event", features::calendarSection, "calendar", [](Session& r) { r.openEventEditor(); }},
      {"project", features::projectsSection, "projects", [](Session& r) { r.openProjectEditor(); }},
  };
  for (const Editor& editor : editors) {
    // The two rounds also differ in where the background is set: the colour on the whole app, the
    // picture on the editor's own area.
    for (const bool picture : {false, true}) {
      SCOPED_TRACE(std::string(editor.name) + (picture ? " over a picture" : " over a colour"));
      Appearance a;
      std::map<QString, QByteArray> pictures;
      const QColor under = picture ? pink : cyan;
      if (picture) {
        a.backgrounds[editor.area] = {.kind = state::BackgroundKind::image, .veil = 0};
        pictures[editor.area] = jpegOf(pink);
      } else {
        a.backgrounds["app"] = {
            .kind = state::BackgroundKind::color, .color1 = cyan.rgba(), .veil = 0};
      }
      Session run(a, QSize(420, 800), pictures);
      run.select(editor.section);
      editor.open(run);
      QWidget* card = run.h->app->findChild<QWidget*>(QStringLiteral("modalCard"));
      ASSERT_NE(card, nullptr);
      // The count below takes in the whole window, so it says something about the editor only when
      // the card covers all of it. The session is 420 wide for that.
      ASSERT_EQ(card->size(), run.h->app->size());  // full screen
      const QImage shown = run.grab();
      int through = 0;
      // Every second pixel in both directions is enough, a quarter of them all: a background that
      // shows through covers an area, not a single pixel.
      for (int y = 0; y < shown.height(); y += 2) {
        for (int x = 0; x < shown.width(); x += 2) {
          if (distance(shown.pixelColor(x, y), under) < 24) ++through;
        }
      }
      EXPECT_EQ(through, 0);
    }
  }
}

// The screens that hold controls of each kind.
struct Screen {
  const char* name;
  std::function<void(Session&)> open;
};

// Each entry opens its screen in a session that has just started, so the entries do not depend on
// one another or on their order. Pages and editors select the section they belong to first where
// it matters what lies under them.
std::vector<Screen> screens() {
  return {
      {"calendar", [](Session& r) { r.select(features::calendarSection); }},
      {"tasks", [](Session& r) { r.select(features::tasksSection); }},
      {"notes", [](Session& r) { r.select(features::notesSection); }},
      {"projects", [](Session& r) { r.select(features::projectsSection); }},
      {"settings", [](Session& r) { r.select(features::settingsSection); }},
      {"appearance", [](Session& r) { r.openAppearancePage(); }},
      {"calendars",
       [](Session& r) {
         r.select(features::settingsSection);
         r.push(new features::CalendarSettingsScreen(*r.h->container));
       }},
      {"task editor",
       [](Session& r) {
         r.select(features::tasksSection);
         r.openTaskEditor();
       }},
      {"event editor",
       [](Session& r) {
         r.select(features::calendarSection);
         r.openEventEditor();
       }},
  };
}

// The strongest contrast against the background just outside rect, inside
// its band of width band along the edge (the control's boundary).
double boundaryContrast(const QImage& image, const QRect& rect, int band) {
  // The background is read two pixels left of the rect at half its height, so the control needs
  // that much plain room beside it inside the image.
  const QColor background = image.pixelColor(rect.left() - 2, rect.center().y());
  double best = 1;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      // The band is exactly band pixels wide on each side. For columns 10 to 29 and a band of 3 it
      // takes 10 to 12 and 27 to 29. What is drawn further in, such as a check mark, does not
      // count.
      const bool edge = x < rect.left() + band || x > rect.right() - band ||
                        y < rect.top() + band || y > rect.bottom() - band;
      if (edge) best = std::max(best, contrast(image.pixelColor(x, y), background));
    }
  }
  return best;
}

TEST(DarkTheme, ControlsKeepAVisibleBoundary) {
  const Appearance dark = with([](Appearance& a) { a.themeMode = state::ThemeMode::dark; });
  // Counted over all screens and checked at the end, so that the test cannot pass because no check
  // box or badge was found.
  int checks = 0, badges = 0;
  for (const Screen& screen : screens()) {
    SCOPED_TRACE(screen.name);
    Session run(dark);
    screen.open(run);
    const QImage shown = run.grab();
    QWidget* window = run.h->app.get();
    for (QCheckBox* box : run.visible<QCheckBox>()) {
      QStyleOptionButton option;
      // Fills in the state, the rectangle and the direction of this box; without them the style
      // could not work out where the indicator goes. The style answers in the box's coordinates,
      // hence the move into the window's below.
      option.initFrom(box);
      const QRect indicator =
          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
      const QRect inWindow = indicator.translated(box->mapTo(window, QPoint(0, 0)));
      EXPECT_GE(boundaryContrast(shown, inWindow, 3), 3.0) << box->text().toStdString();
      ++checks;
    }
    for (auto* badge : run.visible<features::ProviderIcon>()) {
      const QRect r = rectIn(badge, window);
      // The circle is taken as the square of the shorter side at the top left corner: a badge of
      // 40 by 24 gives a circle 24 wide. The right and lower remainder of a badge that is not
      // square is left out.
      const int side = std::min(r.width(), r.height());
      const QRect circle(r.left(), r.top(), side, side);
      // Along the middle row: the circle's rim against what lies around it.
      const QColor outside = shown.pixelColor(circle.left() - 2, circle.center().y());
      double rim = 1;
      // Three columns are searched and the strongest one kept, because the outermost pixels of a
      // circle are blended with what lies behind them.
      for (int x = circle.left(); x < circle.left() + 3; ++x) {
        rim = std::max(rim, contrast(shown.pixelColor(x, circle.center().y()), outside));
      }
      EXPECT_GE(rim, 3.0) << "provider badge";
      ++badges;
    }
    for (QToolButton* button : run.visible<QToolButton>()) {
      // A disabled button is faint on purpose, and one without an icon has nothing to measure
      // here.
      if (button->icon().isNull() || !button->isEnabled()) continue;
      const QRect r = rectIn(button, window);
      const QColor background = shown.pixelColor(r.left() + 1, r.top() + 1);
      // Two pixels on each side are left out, so that the icon itself has to reach the contrast
      // and an outline of the button cannot stand in for it.
      EXPECT_GE(contrast(strongest(shown, r.adjusted(2, 2, -2, -2), background), background), 3.0)
          << button->objectName().toStdString();
    }
  }
  EXPECT_GT(checks, 3);
  EXPECT_GT(badges, 3);
}

// The fill just inside the top edge, and the label (the colour farthest from
// the fill in the middle rows).
struct StateColors {
  QColor fill, label;
};
// Takes a picture of the window and a rectangle in its coordinates. For a button of 80 by 32 at
// (10, 20) the fill is read at (49, 23), above the text, and the label is searched in columns 14
// to 85 and rows 27 to 42, the middle half of the height, clear of the outline.
StateColors colorsOf(const QImage& shown, const QRect& r) {
  const QColor fill = shown.pixelColor(r.center().x(), r.top() + 3);
  const QRect middle(r.left() + 4, r.center().y() - r.height() / 4, r.width() - 8, r.height() / 2);
  return {fill, strongest(shown, middle, fill)};
}

// The selected one is the stronger: filled with the primary colour, 3:1 to
// the fill of the others.
TEST(SelectedStates, ChoicesFillTheSelectedOneWithThePrimaryColour) {
  // Hides the function of the same name inside this test. The ratio is the same, but rgb() takes
  // each colour as opaque whatever its alpha.
  const auto contrast = [](const QColor& a, const QColor& b) {
    const double la = widgets::relativeLuminance(a.rgb()), lb = widgets::relativeLuminance(b.rgb());
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  struct Choice {
    const char* screen;
    std::function<void(Session&)> open;
    std::function<std::vector<QAbstractButton*>(Session&)> buttons;
  };
  const auto named = [](const char* name) {
    // Returns a finder to be run later on an open session. It keeps the bare pointer to the name,
    // so the name has to be a string literal or live as long as the finder.
    return [name](Session& r) {
      std::vector<QAbstractButton*> found;
      for (QAbstractButton* b : r.visible<QAbstractButton>()) {
        if (b->objectName() == QLatin1String(name)) found.push_back(b);
      }
      return found;
    };
  };
  // For a choice of two whose buttons have different object names. The finder mixes the buttons of
  // all such pairs on the screen into one list.
  const auto both = [](const char* a, const char* b) {
    return [a, b](Session& r) {
      std::vector<QAbstractButton*> found;
      for (QAbstractButton* button : r.visible<QAbstractButton>()) {
        if (button->objectName() == QLatin1String(a) || button->objectName() == QLatin1String(b)) {
          found.push_back(button);
        }
      }
      return found;
    };
  };
  const auto editor = [](Session& r) {
    r.select(features::tasksSection);
    r.openTaskEditor();
  };
  const Choice choices[] = {
      {"tasks scope", [](Session& r) { r.select(features::tasksSection); }, named("scopeChip")},
      {"notes scope", [](Session& r) { r.select(features::notesSection); }, named("scopeChip")},
      {"calendar mode", [](Session& r) { r.select(features::calendarSection); },
       named("modeSegment")},
      {"theme", [](Session& r) { r.openAppearancePage(); }, named("segment")},
      {"language", [](Session& r) { r.select(features::settingsSection); }, named("segment")},
      {"levels", editor, both("levelNo", "levelYes")},
      {"view and edit", editor, both("viewSegment", "editSegment")},
      {"repeat", editor, both("onceSegment", "repeatSegment")},
  };
  for (const auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    const Appearance appearance = with([mode](Appearance& a) { a.themeMode = mode; });
    for (const Choice& choice : choices) {
      SCOPED_TRACE(std::string(choice.screen) +
                   (mode == state::ThemeMode::dark ? " dark" : " light"));
      Session run(appearance);
      choice.open(run);
      const QImage shown = run.grab();
      // Read after the session has started and the screen is open, so that these are the colours
      // of the appearance under test and not of the session before it.
      const core::ColorScheme& s = widgets::Theme::scheme();
      const std::vector<QAbstractButton*> buttons = choice.buttons(run);
      int selected = 0, others = 0;
      std::vector<QColor> onFills, offFills;
      for (QAbstractButton* button : buttons) {
        const StateColors colors = colorsOf(shown, rectIn(button, run.h->app.get()));
        const bool on = button->isChecked();
        const QColor container = QColor::fromRgba(s.primary);
        SCOPED_TRACE(button->text().toStdString() + (on ? " selected" : ""));
        if (on) {
          ++selected;
          onFills.push_back(colors.fill);
          // A fill is an even area and has to match almost exactly. The label may be 60 off,
          // because the edges of letters are smoothed and thin strokes may nowhere reach the full
          // colour.
          EXPECT_LE(distance(colors.fill, container), 9);
          EXPECT_LE(distance(colors.label, QColor::fromRgba(s.onPrimary)), 60);
        } else {
          ++others;
          offFills.push_back(colors.fill);
          EXPECT_GT(distance(colors.fill, container), 9);
          EXPECT_LE(distance(colors.label, QColor::fromRgba(s.onSurface)), 60);
        }
      }
      // Every selected fill is held against every other fill of the same screen, also across
      // separate groups of choices, since they all share the two states.
      for (const QColor& on : onFills) {
        for (const QColor& off : offFills) {
          EXPECT_GE(contrast(on, off), 3.0)
              << on.name().toStdString() << " beside " << off.name().toStdString();
        }
      }
      // An empty list of buttons fails here rather than passing unseen. Each group has one
      // selected button and at least one other, so the others are never fewer: two pairs of levels
      // give 2 and 2.
      EXPECT_GE(selected, 1);
      EXPECT_GE(others, selected);
    }
  }
}

// A label or button of the kit's choices (scope chips, segments) and the
// navigation rail whose text does not fit its rectangle, unless elided.
std::vector<QString> cutTexts(Session& run) {
  std::vector<QString> cut;
  for (QAbstractButton* button : run.visible<QAbstractButton>()) {
    if (button->text().isEmpty()) continue;
    if (auto* nav = qobject_cast<features::NavButton*>(button)) {
      // Only the rail is checked here. The bar of a narrow window lets the selected name run wider
      // than its button, and has a test of its own below.
      if (nav->parentWidget()->objectName() != QLatin1String("navigationRail")) continue;
      // The rail paints its labels in a font of its own rather than in the button's, so the width
      // is measured with that font and not taken from the size hint.
      const QFont font = widgets::Metrics::of(nav).font(12, nav->font(), QFont::DemiBold);
      if (nav->showsLabel() && QFontMetrics(font).horizontalAdvance(nav->text()) > nav->width()) {
        cut.push_back(QStringLiteral("navigation ") + nav->text());
      }
      continue;
    }
    if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)) continue;
    const QString name = button->objectName();
    if (name != QLatin1String("scopeChip") && name != QLatin1String("segment") &&
        name != QLatin1String("modeSegment")) {
      continue;
    }
    const QSize hint = button->sizeHint();
    // One pixel of rounding is allowed: with a hint of 80 a width of 79 passes and 78 is reported.
    if (button->width() + 1 < hint.width() || button->height() + 1 < hint.height()) {
      cut.push_back(QStringLiteral("button ") + button->text());
    }
  }
  return cut;
}

// Every tab bar, in both themes: the selected tab's name and icon are in
// the primary colour over a primary indicator along its bottom edge; the
// other tabs are muted, with nothing drawn along theirs.
TEST(SelectedStates, TheSelectedTabIsPrimaryOverAnIndicator) {
  struct Bar {
    const char* screen;
    std::function<void(Session&)> open;
    const char* name;
  };
  const Bar bars[] = {
      {"settings", [](Session& r) { r.select(features::settingsSection); }, nullptr},
      {"a project", [](Session& r) { r.openFirstProject(); }, "projectTabs"},
      {"archive",
       [](Session& r) {
         r.select(features::tasksSection);
         // Started without waiting for its result, because the test has to go on while the archive
         // is open. The flush after it lets the archive come up before its tab bar is looked for.
         platform::spawn(
             features::tasks::openTaskArchive(&r.shell(), *r.h->container, std::nullopt),
             QStringLiteral("test.archive"));
         r.h->flush();
       },
       "archiveTabs"},
  };
  for (const auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    for (const Bar& each : bars) {
      SCOPED_TRACE(std::string(each.screen) +
                   (mode == state::ThemeMode::dark ? " dark" : " light"));
      Session run(with([mode](Appearance& a) { a.themeMode = mode; }));
      each.open(run);
      QTabBar* bar = nullptr;
      for (QTabBar* found : run.visible<QTabBar>()) {
        // Without a name any visible tab bar will do. The loop does not stop at a match, so the
        // last one found is used.
        if (!each.name || found->objectName() == QLatin1String(each.name)) bar = found;
      }
      ASSERT_NE(bar, nullptr);
      // A picture of the bar alone, so that tabRect, which is in the bar's coordinates, can be
      // used on it without mapping.
      const QImage shown = bar->grab().toImage();
      const core::ColorScheme& s = widgets::Theme::scheme();
      const QColor primary = QColor::fromRgba(s.primary);
      for (int i = 0; i < bar->count(); ++i) {
        const bool on = i == bar->currentIndex();
        SCOPED_TRACE(std::to_string(i) + (on ? " selected" : ""));
        const QRect tab = bar->tabRect(i);
        const QColor surface = shown.pixelColor(tab.left() + 2, tab.top() + 2);
        // The middle half of the height keeps the indicator out of the search for the ink. In a
        // tab 48 high the ink is searched in rows 12 to 35 and the edge is read in row 46, the
        // last but one.
        const QRect middle = tab.adjusted(4, tab.height() / 4, -4, -tab.height() / 4);
        const QColor ink = strongest(shown, middle, surface);
        const QColor edge = shown.pixelColor(tab.center().x(), tab.bottom() - 1);
        if (on) {
          EXPECT_LE(distance(ink, primary), 60);
          EXPECT_LE(distance(edge, primary), 9);
          EXPECT_GE(contrast(ink, surface), 3.0);
        } else {
          EXPECT_LE(distance(ink, QColor::fromRgba(s.onSurfaceVariant)), 60);
          // Deliberately far stricter than "not equal": a faint trace of the indicator under
          // another tab fails too.
          EXPECT_GT(distance(edge, primary), 60);
        }
      }
    }
  }
}

TEST(LargestScales, ChoicesAndTheRailCutNoLabel) {
  const Appearance largest = with([](Appearance& a) {
    a.textScale = Appearance::kMaxTextScale;
    a.uiScale = Appearance::kMaxUiScale;
  });
  // 1000 pixels at 140 % lay out as a medium window, with the rail.
  for (const int width : {420, 1000}) {
    for (const Screen& screen : screens()) {
      SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(width));
      Session run(largest, QSize(width, 900));
      screen.open(run);
      run.h->flush();
      // Each text that is cut becomes a failure of its own, so one run names them all.
      for (const QString& text : cutTexts(run)) ADD_FAILURE() << text.toStdString();
    }
  }
}

// Every section, each settings tab, the appearance page and the editors (the
// task editor editing and viewing a personal and a project task, the event
// and project editors) at the largest text and interface scales, narrow and
// wide, in both languages: every text fits its rectangle (or is cut with an
// ellipsis where it is meant to be), nothing lies outside its parent, and no
// editor's form is wider than its window.
TEST(LargestScales, EveryScreenCutsNoTextAndKeepsEveryChildInside) {
  const Appearance largest = with([](Appearance& a) {
    a.textScale = Appearance::kMaxTextScale;
    a.uiScale = Appearance::kMaxUiScale;
  });
  const auto section = [](int index) { return [index](Session& r) { r.select(index); }; };
  const auto settingsTab = [](int tab) {
    return [tab](Session& r) {
      r.select(features::settingsSection);
      auto* settings = r.h->app->findChild<features::SettingsScreen*>();
      // A fatal assertion only returns from the function it stands in, here the opener, which
      // therefore has to return void. The test goes on to its checks with the failure already
      // noted.
      ASSERT_NE(settings, nullptr);
      settings->tabs()->setCurrentIndex(tab);
      r.h->flush();
    };
  };
  // A row of a settings tab tapped, as the user opens its dialog or page.
  const auto tapRow = [settingsTab](int tab, const char* row) {
    // Everything is captured by value: the opener is stored in the table and runs long after
    // tapRow has returned.
    return [settingsTab, tab, row](Session& r) {
      settingsTab(tab)(r);
      auto* found = r.h->app->findChild<QAbstractButton*>(QLatin1String(row));
      ASSERT_NE(found, nullptr) << row;
      // The row is clicked by way of the button itself, so its tab has to be selected first, as
      // above, for the dialog to open in the state in which a user would see it.
      found->click();
      r.h->flush();
    };
  };
  const auto taskEditor = [](bool edit, QString title) {
    return [edit, title](Session& r) {
      r.select(features::tasksSection);
      r.openTaskEditor(edit, title);
    };
  };
  const Screen table[] = {
      {"calendar", section(features::calendarSection)},
      {"tasks", section(features::tasksSection)},
      {"notes", section(features::notesSection)},
      {"projects", section(features::projectsSection)},
      {"a project", [](Session& r) { r.openFirstProject(); }},
      {"settings: general", settingsTab(0)},
      {"settings: calendar", settingsTab(1)},
      {"settings: notifications", settingsTab(2)},
      {"settings: account", settingsTab(3)},
      {"appearance", [](Session& r) { r.openAppearancePage(); }},
      {"task editor", taskEditor(true, {})},
      {"task editor viewing", taskEditor(false, {})},
      // A project task done by its assignee, awaiting its author: the
      // people, the confirmation card and the files.
      {"task editor on a project task",
       taskEditor(true, QStringLiteral("Покрасить стены в спальне"))},
      {"task editor viewing a project task",
       taskEditor(false, QStringLiteral("Покрасить стены в спальне"))},
      {"event editor",
       [](Session& r) {
         r.select(features::calendarSection);
         r.openEventEditor();
       }},
      {"project editor",
       [](Session& r) {
         r.select(features::projectsSection);
         r.openProjectEditor();
       }},
      {"name prompt", tapRow(0, "nameRow")},
      {"nickname dialog", tapRow(0, "nicknameRow")},
      {"nickname offer",
       [](Session& r) {
         // Spawned rather than awaited: the checks have to run while the dialog is still open.
         platform::spawn(features::showNicknameDialog(&r.shell(), true),
                         QStringLiteral("test.nickname"));
         r.h->flush();
       }},
      {"sign-out confirmation", tapRow(3, "signOutRow")},
      {"about", tapRow(3, "aboutRow")},
      {"about, earlier versions open",
       [tapRow](Session& r) {
         tapRow(3, "aboutRow")(r);
         r.h->app->findChild<QAbstractButton*>(QStringLiteral("earlierVersionsTile"))->click();
         r.h->flush();
       }},
  };
  // Each screen of the table runs eight times, each time in a new session: two languages, two
  // widths, and started at the largest scales or moved there.
  for (const bool english : {false, true}) {
    for (const int width : {420, 1600}) {
      for (const Screen& screen : table) {
        // Started at the largest scales, and moved there with the screen open.
        for (const bool live : {false, true}) {
          SCOPED_TRACE(std::string(screen.name) + " at " + std::to_string(width) +
                       (english ? " in English" : " in Russian") +
                       (live ? ", scales changed while open" : ""));
          Session run(live ? Appearance{} : largest, QSize(width, 900));
          // Set and flushed before the screen is opened, so that the screen is built in that
          // language from the start.
          if (english) run.h->setSetting(QStringLiteral("app.language"), "en");
          run.h->flush();
          screen.open(run);
          if (live) run.change(largest);
          // Several rounds, because laying out at a new scale can post further layout events, and
          // the check needs the final geometry.
          for (int i = 0; i < 3; ++i) run.h->flush();
          // A dialog is checked on its own: what lies under its scrim is
          // hidden on purpose.
          QWidget* shown = run.h->app.get();
          // The top of the layer is null when no dialog is open, and the whole window is checked
          // then.
          if (widgets::Route* dialog = widgets::ModalLayer::of(shown)->top()) shown = dialog;
          EXPECT_TRUE(testing_layout::layoutSound(shown));
          // An editor's title goes under its buttons rather than being cut.
          for (const QLabel* title : shown->findChildren<QLabel*>()) {
            const QString name = title->objectName();
            if (name != QLatin1String("sheetTitle") && name != QLatin1String("editorTitle")) {
              continue;
            }
            // U+2026 is the ellipsis: a title that ends in it was shortened to fit.
            EXPECT_FALSE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
          }
        }
      }
    }
  }
}

// The settings tabs in a narrow window at the largest scales: the selected
// tab shows its whole name and the others their icons (their names as
// tooltips); wide, every tab shows its name. Where the bar still scrolls, its
// arrows are the theme's, on the bar's surface.
TEST(SettingsTabs, NamesStayWholeAndTheArrowsFollowTheTheme) {
  // In the order of the tab indexes, and in Russian, since these sessions set no language.
  const QString names[] = {QStringLiteral("Общие"), QStringLiteral("Календарь"),
                           QStringLiteral("Уведомления"), QStringLiteral("Аккаунт")};
  // Whether the bar scrolls depends on its width and fonts, so the arrows are counted over all
  // rounds; the check at the end makes sure that their colours were looked at at least once.
  int arrowsSeen = 0;
  for (const auto mode : {state::ThemeMode::light, state::ThemeMode::dark}) {
    for (const int width : {420, 1600}) {
      SCOPED_TRACE(std::to_string(width) + (mode == state::ThemeMode::dark ? " dark" : " light"));
      Session run(with([mode](Appearance& a) {
                    a.textScale = Appearance::kMaxTextScale;
                    a.uiScale = Appearance::kMaxUiScale;
                    a.themeMode = mode;
                  }),
                  QSize(width, 900));
      run.select(features::settingsSection);
      auto* settings = run.h->app->findChild<features::SettingsScreen*>();
      ASSERT_NE(settings, nullptr);
      QTabBar* bar = settings->tabs()->tabBar();
      for (int current = 0; current < 4; ++current) {
        SCOPED_TRACE(names[current].toStdString());
        settings->tabs()->setCurrentIndex(current);
        run.h->flush();
        for (int i = 0; i < 4; ++i) {
          // The || binds before the ?:, so this reads as "wide, or the selected tab". At 420 with
          // tab 1 selected only tab 1 has a text and the other three are empty; at 1600 all four
          // have theirs.
          EXPECT_EQ(bar->tabText(i), width > 420 || i == current ? names[i] : QString()) << i;
          EXPECT_EQ(bar->tabToolTip(i), widgets::readableToolTip(names[i])) << i;
        }
        // The selected name is drawn whole, inside the part of the bar the
        // arrows leave free.
        const QRect tab = bar->tabRect(current);
        EXPECT_GE(tab.width(),
                  bar->iconSize().width() + bar->fontMetrics().horizontalAdvance(names[current]));
        // The room ends where the leftmost visible arrow begins, or at the bar's right edge
        // without arrows. In a bar 400 wide with arrows at 368 and 384 it is 368, and the selected
        // tab must end there at the latest.
        int free = bar->width();
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
          if (arrow->isVisible()) free = std::min(free, arrow->x());
        }
        // Negative when the bar is scrolled so far that the start of the selected tab has left it.
        EXPECT_GE(tab.left(), 0);
        EXPECT_LE(tab.right(), free);
        const QImage shown = bar->grab().toImage();
        const core::ColorScheme& scheme = widgets::Theme::scheme(bar);
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
          if (!arrow->isVisible()) continue;
          ++arrowsSeen;
          const QRect r = arrow->geometry();
          const QColor surface = QColor::fromRgba(scheme.surface);
          EXPECT_LE(distance(shown.pixelColor(r.left() + 1, r.top() + 1), surface), 9);
          const QColor ink = strongest(shown, r.adjusted(1, 1, -1, -1), surface);
          // At either end one arrow has nowhere to go: it is drawn disabled,
          // the on-surface colour at 38 % over the surface.
          const QColor onSurface = QColor::fromRgba(scheme.onSurface);
          // One channel of the disabled colour: black (0) over white (255) gives 0 × 0.38 + 255 ×
          // 0.62 = 158.1, rounded to 158.
          const auto over = [&](int a, int b) { return int(std::lround(a * 0.38 + b * 0.62)); };
          const QColor expected = arrow->isEnabled()
                                      ? QColor::fromRgba(scheme.onSurfaceVariant)
                                      : QColor(over(onSurface.red(), surface.red()),
                                               over(onSurface.green(), surface.green()),
                                               over(onSurface.blue(), surface.blue()));
          EXPECT_LE(distance(ink, expected), 60) << (arrow->isEnabled() ? "enabled" : "disabled");
        }
      }
    }
  }
  EXPECT_GT(arrowsSeen, 0);
}

// The bar of a narrow window names only the selected destination: at the
// largest scales that name runs wider than its button, and is drawn whole.
TEST(NavigationBar, TheSelectedNameStaysWholeAtTheLargestScales) {
  Session run(with([](Appearance& a) {
                a.textScale = Appearance::kMaxTextScale;
                a.uiScale = Appearance::kMaxUiScale;
              }),
              QSize(420, 900));
  auto* bar = run.h->app->findChild<features::NavStrip*>(QStringLiteral("navigationBar"));
  ASSERT_NE(bar, nullptr);
  for (int section = 0; section < features::kHomeSectionCount; ++section) {
    run.select(section);
    // The buttons are taken by their place among the bar's children, so this relies on their being
    // created in the order of the sections.
    auto* button = bar->findChildren<features::NavButton*>()[section];
    SCOPED_TRACE(button->text().toStdString());
    const QImage shown = bar->grab().toImage();
    const QColor surface = QColor::fromRgba(widgets::Theme::scheme(bar).surfaceContainer);
    // labelLine is in the button's coordinates. Adding the button's position gives the bar's,
    // which holds only while the button is a direct child of the bar.
    const QRectF line = button->labelLine().translated(button->pos());
    // Both start beyond the opposite end. If no ink is found they stay there, and the width last -
    // first + 1 comes out negative and fails the check below.
    int first = shown.width(), last = -1;
    for (int y = int(line.top()); y < int(line.bottom()) && y < shown.height(); ++y) {
      // The whole width of the bar is searched and not just the button's, because the name may
      // reach over its neighbours.
      for (int x = 0; x < shown.width(); ++x) {
        if (distance(shown.pixelColor(x, y), surface) > 120) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
    }
    const int needed = QFontMetrics(button->labelFont()).horizontalAdvance(button->text());
    // A tenth is allowed for the space around the outer letters and for smoothed edges, which stay
    // under the threshold of 120: a name 100 wide needs at least 90 columns of ink.
    EXPECT_GE(last - first + 1, needed * 9 / 10);
    EXPECT_GE(first, 0);
    EXPECT_LT(last, bar->width());
  }
}

// Round and square buttons keep their shape under the theme, whose least
// button height (a style sheet's, which wins over a size set in code) made
// the calendar's new-event button a pill and its day counts tall ovals.
TEST(RoundButtons, KeepTheirShapeAtAnyScale) {
  for (const bool largest : {false, true}) {
    SCOPED_TRACE(largest ? "largest scales" : "usual scales");
    Session run(with([&](Appearance& a) {
                  if (!largest) return;
                  a.textScale = Appearance::kMaxTextScale;
                  a.uiScale = Appearance::kMaxUiScale;
                }),
                QSize(420, 900));
    run.select(features::calendarSection);
    auto* calendar = run.h->app->findChild<features::calendar::CalendarScreen*>();
    ASSERT_NE(calendar, nullptr);
    const widgets::Metrics m = widgets::Metrics::of(calendar);
    ASSERT_TRUE(calendar->newEventButton()->isVisible());
    EXPECT_EQ(calendar->newEventButton()->size(), QSize(m.px(56), m.px(56)));
    ASSERT_EQ(calendar->dayCountChoices().size(), 7u);
    for (QAbstractButton* count : calendar->dayCountChoices()) {
      // A style sheet takes effect on a widget when it is polished, which otherwise happens only
      // when it is first shown. Without this a size could be read from before the theme's rules
      // apply.
      count->ensurePolished();
      EXPECT_EQ(count->size(), QSize(m.px(32), m.px(32))) << count->text().toStdString();
      // The hint is checked as well as the size, because a layout goes by the hint and would
      // stretch the button later.
      EXPECT_EQ(count->sizeHint().height(), m.px(32)) << count->text().toStdString();
    }
  }
}

TEST(DesktopTextSize, TheDesktopsFontSizeMultipliesTheTextScale) {
  Session run(with([](Appearance& a) { a.textScale = 1.2; }));
  run.select(features::tasksSection);
  // The family is kept, so that only the size differs between the cases.
  const QString family = QApplication::font().family();
  struct Case {
    double points;
    double factor;
    int bodyPx;
  };
  // The factor is the size in points divided by 9: 9.9 gives 1.1 and 12 gives 4/3. The body text
  // comes out as 18.48, 22.4 and 16.8, rounded to 18, 22 and 17. The last case goes back to 9
  // points after 12, which fails if the factors pile up instead of being worked out anew.
  const Case cases[] = {{9.9, 1.1, 18}, {12, 4.0 / 3, 22}, {9, 1.0, 17}};  // 14 × factor × 1.2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    QFont font(family);
    font.setPointSizeF(c.points);
    // Stands for a change of the desktop's font while the program runs. The flush after it lets
    // the program react before anything is read.
    QApplication::setFont(font);
    run.h->flush();
    EXPECT_NEAR(widgets::Metrics::application().fontFactor(), c.factor * 1.2, 1e-9);
    // A font set in points has a pixel size of -1, so this also shows that the program has put its
    // own scaled font in place of the one just set.
    EXPECT_EQ(QApplication::font().pixelSize(), c.bodyPx);
    QLabel* title = run.h->app->findChild<QLabel*>(QStringLiteral("screenTitle"));
    ASSERT_NE(title, nullptr);
    // A label that was already on screen has to follow too, not only the application's font.
    EXPECT_EQ(title->font().pixelSize(), widgets::Metrics::application().fontPx(22));
  }
}

}  // namespace shell::kit_look_test
