// The screens as a user meets them: a double click that opens a sheet
// leaves it open with its first field focused, the time grid holds its
// texts at the largest scales, and the kit's looks (headers, sliders, menu
// buttons, lines, fonts) follow the theme and the desktop's scale, and every
// page's title bar places its back button alike, and the task list's rows
// follow the window's width.
#include "demo_session.h"
#include "features/auth/login_screen.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid/day_header.h"
#include "features/calendar/time_grid/header_chip.h"
#include "features/calendar/time_grid/hour_labels.h"
#include "features/calendar/time_grid/link_line.h"
#include "features/calendar/time_grid/single_day_header.h"
#include "features/calendar/time_grid/time_grid_column.h"
#include "features/notes/table_editor.h"
#include "features/tasks/task_archive.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/tasks_screen.h"
#include "layout_check.h"
#include "painted_text_check.h"
#include "state/calendar_view_state.h"
#include "widgets/divider.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/route.h"
#include "widgets/scheme_roles.h"
#include "widgets/section_header.h"
#include "widgets/theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace shell::screens_in_use_test {

using shell::testing::Session;

// A click as the window system delivers it (press and release at the
// window's point, with the event times given), so Qt itself tells a double
// click from two clicks.
void clickAt(QWidget* window, QPoint at, int time) {
  QWindow* handle = window->windowHandle();
  const QPointF global = handle->mapToGlobal(at);
  qt_handleMouseEvent(handle, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                      Qt::NoModifier, time);
  qt_handleMouseEvent(handle, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                      Qt::NoModifier, time + 1);
  QApplication::processEvents();
  QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, time + 2);
}

struct Opener {
  const char* name;
  // Where in the window the user double-clicks on the screen it shows.
  std::function<QPoint(Session&)> place;
};

QPoint inWindow(Session& run, QWidget* widget, QPoint local) {
  return widget->mapTo(run.h->app.get(), local);
}

const std::vector<Opener>& openers() {
  static const std::vector<Opener> all = {
      {"the time grid's empty slot",
       [](Session& run) {
         run.h->container->notifier(state::calendarModeProvider).set(state::CalendarMode::days);
         run.select(features::calendarSection);
         run.h->flush();
         std::vector<features::calendar::detail::DayColumn*> columns =
             run.visible<features::calendar::detail::DayColumn>();
         EXPECT_FALSE(columns.empty());
         if (columns.empty()) return QPoint();
         // Late in the evening: the demo's day holds nothing there.
         auto* column = columns.back();
         const QRect shown = column->visibleRegion().boundingRect();
         return inWindow(run, column, QPoint(column->width() / 2, shown.bottom() - 4));
       }},
      {"the tasks screen's floating button",
       [](Session& run) {
         run.select(features::tasksSection);
         auto* button = run.h->app->findChild<QPushButton*>(QStringLiteral("newTaskButton"));
         EXPECT_TRUE(button && button->isVisibleTo(run.h->app.get()));
         if (!button) return QPoint();
         return inWindow(run, button, button->rect().center());
       }},
  };
  return all;
}

TEST(DoubleClick, TheSecondClickLeavesTheOpenedSheetAndItsFocusAlone) {
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  for (const Opener& opener : openers()) {
    for (const QSize size : {QSize(1200, 800), QSize(420, 800)}) {
      SCOPED_TRACE(std::string(opener.name) + " at " + std::to_string(size.width()));
      Session run(state::Appearance{}, size);
      QApplication::setActiveWindow(run.h->app.get());
      const QPoint at = opener.place(run);
      widgets::ModalLayer* layer = widgets::ModalLayer::of(run.h->app.get());
      int time = QTest::lastMouseTimestamp + 10 * interval;
      clickAt(run.h->app.get(), at, time);
      // The sheet settles (the event times of the clicks are their own).
      run.h->advance(500);
      widgets::Route* opened = layer->top();
      ASSERT_NE(opened, nullptr);
      QWidget* first = QApplication::focusWidget();

      clickAt(run.h->app.get(), at, time + interval / 4);
      run.h->advance(500);
      EXPECT_EQ(layer->top(), opened);
      EXPECT_EQ(QApplication::focusWidget(), first);

      // A click of its own, later, reaches the sheet as usual.
      if (size.width() > 600) {
        clickAt(run.h->app.get(), QPoint(4, 4), time + 4 * interval);
        run.h->advance(500);
        EXPECT_EQ(layer->top(), nullptr);
      }
    }
  }
}

// The texts of one of the time grid's parts that leave their box: a line
// taller than its chip (or the part), or a label past its edges.
QStringList textsOutside(QWidget* part, const std::vector<QRectF>& boxes, bool sideways) {
  QStringList faults;
  for (const testing_layout::DrawnText& text :
       testing_layout::drawnTexts(part, widgets::iconFontFamily())) {
    if (text.icon) continue;
    const QPointF middle = text.box.center();
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const QRectF& b) {
      return b.contains(QPointF(b.center().x(), middle.y()));
    });
    const bool inside = box != boxes.end() && text.box.top() >= box->top() - 0.5 &&
                        text.box.bottom() <= box->bottom() + 0.5 &&
                        (!sideways || (text.box.left() >= box->left() - 0.5 &&
                                       text.box.right() <= box->right() + 0.5));
    if (!inside) {
      faults << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                    .arg(QString::fromLatin1(part->metaObject()->className()), text.text)
                    .arg(text.box.x())
                    .arg(text.box.y())
                    .arg(text.box.width())
                    .arg(text.box.height());
    }
  }
  return faults;
}

std::vector<QRectF> whole(const QWidget* part) { return {QRectF(part->rect())}; }

TEST(TimeGridText, TheGutterChipsAndDayNumbersHoldTheirTextAtTheLargestScales) {
  namespace cal = features::calendar::detail;
  const state::Appearance largest = shell::testing::with([](state::Appearance& a) {
    a.textScale = state::Appearance::kMaxTextScale;
    a.uiScale = state::Appearance::kMaxUiScale;
  });
  for (const int days : {1, 7}) {
    for (const bool live : {false, true}) {
      SCOPED_TRACE(std::to_string(days) + (live ? " days, scales changed while open" : " days"));
      Session run(live ? state::Appearance{} : largest, QSize(1600, 1000));
      run.h->container->notifier(state::calendarDaysProvider).set(days);
      run.h->container->notifier(state::calendarModeProvider).set(state::CalendarMode::days);
      run.select(features::calendarSection);
      if (live) run.change(largest);
      for (int i = 0; i < 3; ++i) run.h->flush();
      QStringList faults;
      int parts = 0;
      const auto check = [&](QWidget* part, const std::vector<QRectF>& boxes, bool sideways) {
        if (!part->isVisibleTo(run.h->app.get()) || part->size().isEmpty()) return;
        ++parts;
        faults << textsOutside(part, boxes, sideways);
      };
      for (auto* labels : run.visible<cal::HourLabels>()) check(labels, whole(labels), true);
      // A header's chips cut their titles at their own edge (checked below).
      for (auto* header : run.visible<cal::DayHeader>()) check(header, whole(header), false);
      for (auto* header : run.visible<cal::SingleDayHeader>()) check(header, whole(header), false);
      for (auto* chip : run.visible<cal::HeaderChip>()) check(chip, whole(chip), false);
      for (auto* line : run.visible<cal::LinkLine>()) check(line, whole(line), true);
      for (auto* rows : run.visible<cal::ChipRows>()) {
        std::vector<QRectF> chips;
        for (int i = 0; i < static_cast<int>(rows->looks().size()); ++i) {
          chips.push_back(rows->chipRect(i));
        }
        check(rows, chips, false);
      }
      EXPECT_GE(parts, 4);
      EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

      // Today's number stands on its mark, which is at least as wide.
      const QColor primary = widgets::roleColor(widgets::Theme::scheme(run.h->app.get()).primary);
      std::vector<QWidget*> headers;
      for (auto* h : run.visible<cal::DayHeader>()) headers.push_back(h);
      for (auto* h : run.visible<cal::SingleDayHeader>()) headers.push_back(h);
      const QColor surface = widgets::roleColor(widgets::Theme::scheme(run.h->app.get()).surface);
      int marks = 0;
      for (QWidget* header : headers) {
        const QString today = QString::number(run.h->clock->now().date().day());
        const QImage picture = header->grab().toImage();
        const double ratio = picture.devicePixelRatio();
        for (const testing_layout::DrawnText& text :
             testing_layout::drawnTexts(header, widgets::iconFontFamily())) {
          if (text.text != today) continue;
          const bool hasTodayMark = picture
                                        .pixelColor(QPoint(int((text.box.center().x()) * ratio),
                                                           int(text.box.top() * ratio + 2)))
                                        .rgb() == primary.rgb();
          if (!hasTodayMark) continue;
          ++marks;
          for (const double x : {text.box.left() + 1, text.box.right() - 1}) {
            const QColor edge =
                picture.pixelColor(QPoint(int(x * ratio), int(text.box.center().y() * ratio)));
            EXPECT_TRUE(edge.alpha() == 255 && edge.rgb() != surface.rgb())
                << "the mark ends inside the number at " << x;
          }
        }
      }
      EXPECT_EQ(marks, 1);
    }
  }
}

// The settings' section headers after each change of the look: in the new
// primary colour at the new title size, as a fresh start shows them.
TEST(SettingsHeaders, EveryChangeOfTheLookReachesTheHeaders) {
  using state::Appearance;
  using state::ThemeMode;
  const Appearance changes[] = {
      shell::testing::with([](Appearance& a) { a.themeMode = ThemeMode::dark; }),
      shell::testing::with([](Appearance& a) { a.seed = 0xFF00897B; }),
      shell::testing::with([](Appearance& a) {
        a.themeMode = ThemeMode::dark;
        a.seed = 0xFFE53935;
      }),
      shell::testing::with([](Appearance& a) { a.textScale = Appearance::kMaxTextScale; }),
      shell::testing::with([](Appearance& a) { a.uiScale = Appearance::kMaxUiScale; }),
      shell::testing::with([](Appearance& a) { a.themeMode = ThemeMode::light; }),
  };
  const auto headers = [](Session& run) {
    std::vector<std::pair<QColor, int>> looks;
    for (auto* header : run.visible<widgets::SectionHeader>()) {
      QLabel* title = header->titleLabel();
      looks.emplace_back(title->palette().color(QPalette::WindowText),
                         QFontInfo(title->font()).pixelSize());
    }
    return looks;
  };
  const auto open = [](Session& run, bool onAppearancePage) {
    if (onAppearancePage) {
      run.openAppearancePage();
    } else {
      run.select(features::settingsSection);
    }
  };
  for (const bool onAppearancePage : {false, true}) {
    for (const Appearance& change : changes) {
      SCOPED_TRACE(change.toJson().dump() + (onAppearancePage ? " on the appearance page" : ""));
      // One window at a time: the theme is the application's.
      std::vector<std::pair<QColor, int>> wanted;
      {
        Session fresh(change, QSize(1200, 800));
        open(fresh, onAppearancePage);
        wanted = headers(fresh);
      }
      Session run(Appearance{}, QSize(1200, 800));
      open(run, onAppearancePage);
      run.change(change);
      for (int i = 0; i < 3; ++i) run.h->flush();
      const auto looks = headers(run);
      ASSERT_FALSE(looks.empty());
      const QColor primary = widgets::roleColor(widgets::Theme::scheme(run.h->app.get()).primary);
      ASSERT_EQ(looks.size(), wanted.size());
      for (std::size_t i = 0; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].first.rgb(), primary.rgb()) << i;
        EXPECT_EQ(looks[i].first.rgb(), wanted[i].first.rgb()) << i;
        EXPECT_EQ(looks[i].second, wanted[i].second) << i;
      }
    }
  }
}

// The appearance page's sliders in the dark: the track on either side of the
// handle and the handle itself stand out from the card behind them.
TEST(SlidersInTheDark, TrackAndHandleKeepThreeToOneWithTheSurface) {
  for (const qint64 seed : {state::Appearance::kDefaultSeed, qint64(0xFF00897B)}) {
    Session run(shell::testing::with([&](state::Appearance& a) {
                  a.themeMode = state::ThemeMode::dark;
                  a.seed = seed;
                }),
                QSize(1200, 800));
    run.openAppearancePage();
    std::vector<QSlider*> sliders = run.visible<QSlider>();
    ASSERT_FALSE(sliders.empty());
    for (QSlider* slider : sliders) {
      // Half way, so there is track on both sides of the handle.
      slider->setValue((slider->minimum() + slider->maximum()) / 2);
      run.h->flush();
      QStyleOptionSlider option;
      option.initFrom(slider);
      option.orientation = slider->orientation();
      option.minimum = slider->minimum();
      option.maximum = slider->maximum();
      option.sliderPosition = slider->sliderPosition();
      option.sliderValue = slider->value();
      const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, slider);
      const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderGroove, slider);
      // Two pixels of the card above the slider come with the picture.
      const QPoint origin = slider->mapTo(run.h->app.get(), QPoint(0, -2));
      const QImage picture =
          run.h->app->grab(QRect(origin, slider->size() + QSize(0, 2))).toImage();
      const double ratio = picture.devicePixelRatio();
      const auto at = [&](QPoint p) {
        return picture.pixel(int(p.x() * ratio), int((p.y() + 2) * ratio));
      };
      const int y = handle.center().y();
      const QRgb behind = at(QPoint(slider->width() / 4, -2));
      const struct {
        const char* part;
        QPoint point;
      } parts[] = {
          {"the track before the handle", QPoint((groove.left() + handle.left()) / 2, y)},
          {"the track after the handle", QPoint((handle.right() + groove.right()) / 2, y)},
          {"the handle", handle.center()},
      };
      for (const auto& part : parts) {
        EXPECT_GE(testing_layout::contrastRatio(at(part.point), behind), 3.0)
            << part.part << " of " << slider->objectName().toStdString() << ": "
            << QColor(at(part.point)).name().toStdString() << " on "
            << QColor(behind).name().toStdString();
      }
    }
  }
}

// The task editor's bar ends with the bin in both modes; the due row's icon
// stands where and as large as the icons of the rows under it; the personal
// choice of the project drop-down starts its name where the projects start
// theirs.
TEST(TaskEditorBar, TheBinEndsTheBarAndRowsLineUpWithTheirIcons) {
  Session run(state::Appearance{}, QSize(1200, 800));
  run.select(features::tasksSection);
  const auto tasks = run.h->container->read(state::tasksProvider).valueOrEmpty();
  const auto personal = std::find_if(tasks.begin(), tasks.end(), [](const auto& t) {
    return !t->projectId && !t->parentId && t->ownerId == QStringLiteral("demo-user");
  });
  ASSERT_NE(personal, tasks.end());
  for (const bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "editing" : "viewing");
    run.openTaskEditor(edit, (*personal)->title);
    run.h->flush();
    QWidget* card = widgets::ModalLayer::of(run.h->app.get())->top();
    ASSERT_NE(card, nullptr);
    auto* bar = card->findChild<QWidget*>(QStringLiteral("taskAppBar"));
    auto* bin = card->findChild<QWidget*>(QStringLiteral("deleteButton"));
    ASSERT_TRUE(bar && bin && bin->isVisibleTo(card));
    for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == bin || !control->isVisibleTo(card)) continue;
      EXPECT_LT(control->geometry().right(), bin->geometry().left())
          << control->objectName().toStdString();
    }
    if (edit) {
      auto* due = card->findChild<QWidget*>(QStringLiteral("dueRow"));
      auto* allDay = card->findChild<QWidget*>(QStringLiteral("allDaySwitch"));
      ASSERT_TRUE(due && allDay);
      const auto iconBefore = [&](QWidget* control) -> QWidget* {
        for (QLabel* label : card->findChildren<QLabel*>()) {
          if (label->pixmap().isNull() || !label->isVisibleTo(card)) continue;
          const QRect r(label->mapTo(card, QPoint()), label->size());
          const QRect c(control->mapTo(card, QPoint()), control->size());
          if (r.right() < c.left() && r.bottom() >= c.top() && r.top() <= c.bottom()) return label;
        }
        return nullptr;
      };
      QWidget* dueIcon = iconBefore(due);
      QWidget* allDayIcon = iconBefore(allDay);
      ASSERT_TRUE(dueIcon && allDayIcon) << "the due row has no icon of its own";
      EXPECT_EQ(dueIcon->size(), allDayIcon->size());
      EXPECT_EQ(dueIcon->mapTo(card, QPoint()).x(), allDayIcon->mapTo(card, QPoint()).x());
      // "Личная задача" and the projects' names start at one place in the
      // project drop-down.
      auto* projects = card->findChild<QComboBox*>(QStringLiteral("projectBox"));
      ASSERT_TRUE(projects && projects->count() >= 2);
      EXPECT_EQ(projects->itemText(0), QStringLiteral("Личная задача"));
      const QSize room = projects->itemIcon(1).actualSize(projects->iconSize());
      EXPECT_EQ(projects->itemIcon(0).actualSize(projects->iconSize()), room);
    }
    run.closeDialogs();
  }
}

// The board's columns dialog keeps its top edge and its add button in place
// while the user adds columns, and gives the focus back to the button that
// opened it.
TEST(BoardColumnsDialog, KeepsItsTopEdgeAndGivesTheFocusBack) {
  Session run(state::Appearance{}, QSize(1200, 900));
  QApplication::setActiveWindow(run.h->app.get());
  run.h->setSetting(QStringLiteral("tasks.view"), models::Json("board"));
  run.select(features::tasksSection);
  auto screen = run.visible<features::tasks::TasksScreen>();
  ASSERT_EQ(screen.size(), 1u);
  QToolButton* opener = screen.front()->listView()->columnsButton();
  ASSERT_TRUE(opener && opener->isVisibleTo(run.h->app.get()));
  int time = QTest::lastMouseTimestamp + 10'000;
  QApplication::setActiveWindow(run.h->app.get());
  clickAt(run.h->app.get(), inWindow(run, opener, opener->rect().center()), time);
  run.h->flush();
  widgets::Route* route = widgets::ModalLayer::of(run.h->app.get())->top();
  ASSERT_NE(route, nullptr);
  auto* card = route->findChild<QWidget*>(QStringLiteral("modalCard"));
  auto* add = card->findChild<QPushButton*>(QStringLiteral("addColumn"));
  ASSERT_TRUE(card && add);
  const int top = card->y();
  const QPoint button = add->mapTo(run.h->app.get(), QPoint(0, 0));
  for (int i = 0; i < 3; ++i) {
    time += 2000;
    clickAt(run.h->app.get(), inWindow(run, add, add->rect().center()), time);
    for (int turn = 0; turn < 4; ++turn) run.h->flush();
    EXPECT_EQ(card->y(), top) << "after " << i + 1 << " added";
    EXPECT_EQ(add->mapTo(run.h->app.get(), QPoint(0, 0)), button) << "after " << i + 1;
  }
  widgets::dismiss(card->findChild<QWidget*>());
  run.h->advance(500);
  EXPECT_EQ(QApplication::focusWidget(), opener);
}

// Emoji have a font: the application font ends with the colour emoji one.
TEST(EmojiFont, AnEmojiTheTextFontLacksIsDrawnFromTheColourEmojiFont) {
  Session run(state::Appearance{}, QSize(800, 600));
  if (!QFontDatabase::families().contains(widgets::kEmojiFamily))
    GTEST_SKIP() << "the colour emoji font is not installed (scripts/setup installs it)";
  QTextLayout layout(QString::fromUcs4(U"\U0001F389"), QApplication::font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  EXPECT_EQ(runs.front().rawFont().familyName(), widgets::kEmojiFamily);
}

// A desktop font named by an alias ("Sans Serif") is no family the matcher
// takes from a list: the text must still be set in the family it stands for,
// not in the emoji font, whose spaces are wide and whose digits are its own.
TEST(EmojiFont, SpacesAndDigitsAreNotTakenFromTheEmojiFont) {
  if (!QFontDatabase::families().contains(widgets::kEmojiFamily))
    GTEST_SKIP() << "the colour emoji font is not installed";
  const QFont desktop = QApplication::font();
  QApplication::setFont(QFont(QStringLiteral("Sans Serif")));
  Session run(state::Appearance{}, QSize(800, 600));
  const QFont font = QApplication::font();
  EXPECT_NE(QFontInfo(font).family().toStdString(), widgets::kEmojiFamily.toStdString());
  QTextLayout layout(QStringLiteral("+7 916 123"), font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& glyphs : layout.glyphRuns())
    EXPECT_NE(glyphs.rawFont().familyName().toStdString(), widgets::kEmojiFamily.toStdString());
  QApplication::setFont(desktop);
}

// The text font's own emoji outlines give way to the colour ones, while
// digits, '#', '*' and plain text stay the text font's.
TEST(EmojiFont, EmojiTheTextFontAlsoDrawsAreDrawnInColour) {
  if (!QFontDatabase::families().contains(widgets::kEmojiFamily))
    GTEST_SKIP() << "the colour emoji font is not installed";
  Session run(state::Appearance{}, QSize(800, 600));
  const QFont font = QApplication::font();
  const auto familiesOf = [&](const QString& text, int from, int length) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::set<std::string> families;
    for (const QGlyphRun& glyphs : layout.glyphRuns(from, length))
      families.insert(glyphs.rawFont().familyName().toStdString());
    return families;
  };
  const std::set<std::string> colour = {widgets::kEmojiFamily.toStdString()};
  for (const QString& emoji :
       {QStringLiteral("😀"), QStringLiteral("😊"), QStringLiteral("❤️")}) {
    SCOPED_TRACE(emoji.toStdString());
    // The emoji itself; a variation selector after it draws nothing.
    const int length = emoji.front().isHighSurrogate() ? 2 : 1;
    EXPECT_EQ(familiesOf(QStringLiteral("a ") + emoji + QStringLiteral(" b"), 2, length), colour);
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont big = font;
    big.setPixelSize(32);
    painter.setFont(big);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, emoji);
    painter.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).hsvSaturation() > 128) ++coloured;
    EXPECT_GT(coloured, 50) << "drawn as an outline";
  }
  const QString text = QStringLiteral("0123456789 # * Ab");
  const std::set<std::string> families = familiesOf(text, 0, static_cast<int>(text.size()));
  ASSERT_EQ(families.size(), 1u);
  EXPECT_NE(*families.begin(), widgets::kEmojiFamily.toStdString());
  EXPECT_EQ(*families.begin(), QFontInfo(font).family().toStdString());
}

// A line of the kit lies on whole device pixels, equally thick wherever it
// lies, at the fractional scales of a desktop.
TEST(DeviceLines, ADividerCoversWholeDevicePixelsAtFractionalScales) {
  Session run(state::Appearance{}, QSize(800, 600));
  widgets::Divider divider(Qt::Horizontal);
  divider.resize(40, 1);
  for (const double ratio : {1.25, 1.5, 1.75}) {
    std::map<int, int> thickness;  // rows covered, by offset
    for (int offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE(std::to_string(ratio) + " at " + std::to_string(offset));
      QImage image(QSize(40, 10) * ratio, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(ratio);
      image.fill(Qt::transparent);
      divider.render(&image, QPoint(0, offset), QRegion(), QWidget::DrawChildren);
      int rows = 0;
      for (int y = 0; y < image.height(); ++y) {
        const int alpha = qAlpha(image.pixel(10, y));
        if (alpha == 0) continue;
        ++rows;
        EXPECT_EQ(alpha, 255) << "row " << y << " is partly covered";
      }
      thickness[offset] = rows;
    }
    for (const auto& [offset, rows] : thickness) {
      EXPECT_EQ(rows, thickness.begin()->second) << ratio << " at " << offset;
    }
  }
}

// The sign-in screen's Yandex mark stands 8 pixels from its text.
TEST(SignInBadge, TheYandexMarkStandsClearOfItsText) {
  shell::testing::UiHarness h;
  features::LoginScreen* login = h.app->loginScreen();
  ASSERT_NE(login, nullptr);
  QPushButton* button = login->yandexButton();
  const QImage picture = button->grab().toImage();
  const double ratio = picture.devicePixelRatio();
  const int y = int(button->height() / 2 * ratio);
  const QColor background = picture.pixelColor(int(2 * ratio), y);
  int markRight = -1;
  int textLeft = -1;
  // The middle band of the button: its outline runs along the top and bottom.
  const int first = picture.height() / 4;
  const int last = picture.height() * 3 / 4;
  const auto reddish = [](const QColor& c) {
    return c.saturation() > 60 && (c.hue() < 40 || c.hue() > 330);
  };
  for (int x = 0; x < picture.width(); ++x) {
    // The mark's red, then the first pixel of text after it.
    for (int row = first; row < last; ++row) {
      const QColor c = picture.pixelColor(x, row);
      if (c.red() > 200 && c.green() < 120 && c.blue() < 100) markRight = x;
    }
    if (markRight >= 0 && x > markRight && textLeft < 0) {
      for (int row = first; row < last; ++row) {
        const QColor c = picture.pixelColor(x, row);
        if (!reddish(c) && std::abs(c.lightness() - background.lightness()) > 80) {
          textLeft = x;
          break;
        }
      }
    }
  }
  ASSERT_GE(markRight, 0);
  ASSERT_GT(textLeft, markRight);
  const widgets::Metrics m = widgets::Metrics::of(button);
  EXPECT_GE((textLeft - markRight - 1) / ratio, m.px(8) - 1);
}

// Buttons that open a menu draw no stock corner arrow, whatever they show:
// the table editor's "•••" and "⋮", and the calendar's "7 дней", whose own
// chevron follows its text inside the button.
TEST(MenuButtons, NoStockArrowAndTheDayCountsChevronClearOfItsText) {
  Session run(state::Appearance{}, QSize(1280, 800));
  const auto sameWithoutMenu = [&](const char* where) {
    SCOPED_TRACE(where);
    int buttons = 0;
    for (QToolButton* button : run.visible<QToolButton>()) {
      QMenu* menu = button->menu();
      if (!menu || button->popupMode() == QToolButton::MenuButtonPopup) continue;
      ++buttons;
      const QImage with = button->grab().toImage();
      button->setMenu(nullptr);
      const QImage without = button->grab().toImage();
      button->setMenu(menu);
      EXPECT_TRUE(with == without) << button->objectName().toStdString();
    }
    EXPECT_GT(buttons, 0);
  };
  run.h->container->notifier(state::calendarModeProvider).set(state::CalendarMode::days);
  run.select(features::calendarSection);
  sameWithoutMenu("the calendar");
  auto* days = run.h->app->findChild<QToolButton*>(QStringLiteral("dayCountButton"));
  ASSERT_TRUE(days && days->isVisibleTo(run.h->app.get()));
  // The text and the chevron side by side within the outline.
  const QFontMetrics fm(days->font());
  EXPECT_GE(days->width(), fm.horizontalAdvance(days->text()) + days->iconSize().width());

  platform::spawn(
      [](QWidget* from) -> QCoro::Task<> {
        auto editing = features::notes::editTable(
            from, core::MdTable({{QStringLiteral("a"), QStringLiteral("b")}}));
        co_await std::move(editing);
      }(&run.shell()),
      QStringLiteral("test.table"));
  run.h->flush();
  sameWithoutMenu("the table editor");
}

// Every page with a back button, at the default and the largest scales:
// the button stands where the note editor's does, its ring inside its own
// padding, and the title follows at the same gap.
TEST(TitleBars, TheBackButtonStandsAlikeOnEveryPage) {
  struct Page {
    const char* name;
    std::function<void(Session&)> open;
  };
  const Page pages[] = {
      {"note editor", [](Session& r) { r.openNoteEditor(); }},
      {"appearance", [](Session& r) { r.openAppearancePage(); }},
      {"archive",
       [](Session& r) {
         r.select(features::tasksSection);
         platform::spawn(
             features::tasks::openTaskArchive(&r.shell(), *r.h->container, std::nullopt),
             QStringLiteral("test.archive"));
       }},
      {"calendars",
       [](Session& r) {
         r.select(features::settingsSection);
         r.push(new features::CalendarSettingsScreen(*r.h->container));
       }},
      {"project", [](Session& r) { r.openFirstProject(); }},
  };
  const state::Appearance largest = shell::testing::with([](state::Appearance& a) {
    a.textScale = state::Appearance::kMaxTextScale;
    a.uiScale = state::Appearance::kMaxUiScale;
  });
  for (const state::Appearance& look : {state::Appearance{}, largest}) {
    for (const Page& page : pages) {
      SCOPED_TRACE(std::string(page.name) + (look.uiScale > 1 ? " largest" : ""));
      Session run(look, QSize(1200, 800));
      page.open(run);
      run.h->flush();
      QToolButton* back = nullptr;
      for (QToolButton* found : run.visible<QToolButton>()) {
        if (found->objectName() == QLatin1String("backButton")) back = found;
      }
      ASSERT_NE(back, nullptr);
      const widgets::Metrics m = widgets::Metrics::of(back);
      QWidget* bar = back->parentWidget();
      // The page's own edge: where its bar begins.
      EXPECT_EQ(back->x(), m.px(4));
      // The icon stands in the button's padding, which holds the ring.
      EXPECT_GE(back->width() - back->iconSize().width(), 2 * m.px(8) - 1);
      EXPECT_EQ(back->iconSize(), QSize(m.px(22), m.px(22)));
      QWidget* next = nullptr;
      for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == back || !w->isVisibleTo(bar) || w->x() <= back->x()) continue;
        if (!next || w->x() < next->x()) next = w;
      }
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->x() - (back->geometry().right() + 1), m.px(4));
      EXPECT_LE(std::abs(back->geometry().center().y() - next->geometry().center().y()), 1);
    }
  }
}

// The window narrowed from wide to narrow as a user drags its edge, a step
// at a time: every row of the task list ends as tall as its text needs at
// the list's last width, and the list as long as its rows.
TEST(TaskListWidth, RowsFollowTheWidthAsTheWindowNarrows) {
  Session run(shell::testing::with([](state::Appearance& a) {
                a.textScale = state::Appearance::kMaxTextScale;
                a.uiScale = state::Appearance::kMaxUiScale;
              }),
              QSize(1200, 800));
  run.select(features::tasksSection);
  auto* list = run.h->app->findChild<QListView*>(QStringLiteral("taskRows"));
  ASSERT_TRUE(list && list->isVisibleTo(run.h->app.get()));
  for (int width = 1200; width >= 420; width -= 10) {
    run.h->app->resize(width, 800);
    QApplication::processEvents();
  }
  run.h->flush();
  int wrongRows = 0;
  int total = 0;
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.initFrom(list);
    const int wanted = list->itemDelegate()->sizeHint(option, index).height();
    if (list->visualRect(index).height() != wanted) ++wrongRows;
    total += wanted;
  }
  EXPECT_GT(list->model()->rowCount(), 3);
  EXPECT_EQ(wrongRows, 0);
  EXPECT_LE(std::abs(list->verticalScrollBar()->maximum() + list->viewport()->height() - total),
            list->spacing() * list->model()->rowCount() + 2);
}

}  // namespace shell::screens_in_use_test
