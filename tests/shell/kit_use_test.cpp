// The kit under use through the real root view, with the demo's data: the
// mouse wheel scrolls forms without changing their values, dialogs size to
// their content within the window, and Enter takes a dialog's default
// action.
#include "demo_session.h"
#include "features/calendar/accounts/calendar_account_forms.h"
#include "features/calendar/accounts/calendar_settings_screen.h"
#include "features/notes/note_editor.h"
#include "features/projects/members_tab.h"
#include "features/tasks/board_columns_dialog.h"
#include "features/tasks/task_archive.h"
#include "layout_check.h"
#include "models/project.h"
#include "widgets/date_time_wheel.h"
#include "widgets/ui_helpers.h"
#include "widgets/wheel_guard.h"

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace shell::kit_use_test {

using shell::testing::Session;

// The topmost thing the user sees: the open dialog's card, else the page
// on top of the navigator, else the shell.
QWidget* front(Session& run) {
  // The dialog is looked up first because it lies over a page that is still on the navigator.
  // Searching under the page instead would find inputs the dialog covers, and a wheel sent to them
  // would land elsewhere.
  if (widgets::Route* route = widgets::ModalLayer::of(run.h->app.get())->top()) return route;
  if (QWidget* page = widgets::Navigator::of(&run.shell())->currentPage()) return page;
  return &run.shell();
}

// Null means either that no dialog is open or that the top route has no descendant named
// modalCard.
QWidget* cardOf(Session& run) {
  widgets::Route* route = widgets::ModalLayer::of(run.h->app.get())->top();
  return route ? route->findChild<QWidget*>(QStringLiteral("modalCard")) : nullptr;
}

// A wheel notch from the mouse at the widget's centre, delivered as the
// window system delivers it: to the widget under the pointer, and on to its
// parents while they ignore it. False when something else lies there.
bool wheelAt(QWidget* widget, int notches) {
  QWidget* window = widget->window();
  const QPoint inWindow = widget->mapTo(window, widget->rect().center());
  QWidget* target = window->childAt(inWindow);
  // childAt gives the deepest child under the point, which may be a part of the input, such as the
  // line edit inside a spin box; that still counts as hitting it. A point scrolled out of view or
  // covered by another widget gives false, and no event is sent.
  if (!target || (target != widget && !widget->isAncestorOf(target))) return false;
  const QPointF local = target->mapFrom(window, inWindow);
  // One notch is an angle delta of 120, and positive turns away from the user. So -1 gives -120
  // and scrolls a page down, while 2 gives 240 and scrolls it up.
  QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // QApplication hands an ignored wheel event on to the parents only when it is spontaneous.
  // Without this mark the event would stop at the target, and the page behind an input would not
  // scroll.
  QSpontaneKeyEvent::setSpontaneous(&event);
  qApp->notify(target, &event);
  // True says the event was delivered, not that a widget accepted it.
  return true;
}

// The search starts at the parent, so an input that is itself a scroll area is not taken for its
// own page. The nearest enclosing area wins; null means the widget does not lie in one.
QScrollArea* pageOf(QWidget* widget) {
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  }
  return nullptr;
}

// What a wheel turn must not change.
QString valueOf(QWidget* input) {
  // A combo box is compared by index, a spin box (date and time edits included) by the text it
  // shows, and a slider by its number. Other widgets give a null string.
  if (auto* box = qobject_cast<QComboBox*>(input)) return QString::number(box->currentIndex());
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(input)) return spin->text();
  if (auto* slider = qobject_cast<QAbstractSlider*>(input)) return QString::number(slider->value());
  return {};
}

// isVisibleTo(root) asks whether anything up to the root is hidden, not whether the widget is
// scrolled into view. Inputs below the fold are therefore listed too, and callers must bring each
// one into view before aiming the wheel at it.
std::vector<QWidget*> wheelInputs(QWidget* root) {
  std::vector<QWidget*> inputs;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (widgets::WheelGuard::takesWheel(w) && w->isVisibleTo(root) && w->isEnabled()) {
      inputs.push_back(w);
    }
  }
  return inputs;
}

// Laying out one widget can post layout requests for others, so a single flush may leave sizes
// that are still to change. Four rounds is a fixed number, not a check that the layout has
// settled.
void flushLayouts(Session& run) {
  for (int i = 0; i < 4; ++i) run.h->flush();
}

// The name is more than a label for failures: the wheel test compares it with "project editor" to
// know which form has no wheel inputs.
struct Form {
  const char* name;
  std::function<void(Session&)> open;
};

// Other tests pick entries by position: 0 to 2 are the editors walked with Tab, and 3 is the
// Yandex form used for dialog sizes and console messages. Add new forms after those. The list is
// built once, on the first call, and its lambdas hold no session.
const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      {"task editor", [](Session& run) { run.openTaskEditor(); }},
      {"event editor", [](Session& run) { run.openEventEditor(); }},
      {"project editor", [](Session& run) { run.openProjectEditor(); }},
      {"Yandex connection form",
       [](Session& run) {
         // The window and the form go in as arguments, not captures. A coroutine copies its
         // parameters into its frame, but the lambda object is a temporary that is gone after this
         // statement, while the task may stay suspended until the dialog closes.
         platform::spawn(
             [](QWidget* from, QWidget* form) -> QCoro::Task<> {
               auto showing = widgets::showEditor(from, form, 520);
               co_await std::move(showing);
             }(&run.shell(), new features::ConnectCalDavForm(*run.h->container,
                                                             models::CalendarProvider::yandex)),
             QStringLiteral("test.form"));
       }},
      {"calendar link form",
       [](Session& run) {
         platform::spawn(
             [](QWidget* from, QWidget* form) -> QCoro::Task<> {
               auto showing = widgets::showEditor(from, form, 520);
               co_await std::move(showing);
             }(&run.shell(), new features::ConnectIcsForm(*run.h->container, false)),
             QStringLiteral("test.form"));
       }},
      {"note editor", [](Session& run) { run.openNoteEditor(); }},
      {"appearance", [](Session& run) { run.openAppearancePage(); }},
  };
  return all;
}

// For each input the test notes the value, turns the wheel one notch down and then two up, and
// expects the same value after both. The page must take the downward turn wherever it has room to
// move.
TEST(WheelOverForms, AnUnfocusedInputPassesTheWheelToThePageAndKeepsItsValue) {
  int inputsSeen = 0;
  int pagesScrolled = 0;
  for (const QSize size : {QSize(1200, 800), QSize(420, 700)}) {
    for (const Form& form : forms()) {
      SCOPED_TRACE(::testing::Message() << form.name << " at " << size.width());
      // A fresh session for each form and size keeps an open dialog, a focus or a scroll position
      // from reaching the next case.
      Session run(state::Appearance{}, size);
      form.open(run);
      flushLayouts(run);
      QWidget* root = front(run);
      const std::vector<QWidget*> inputs = wheelInputs(root);
      // The project editor has none: it is here for the other tests.
      EXPECT_EQ(inputs.empty(), std::string(form.name) == "project editor");
      for (QWidget* input : inputs) {
        // wheelAt aims at the input's centre, so the centre has to be in view, or the point would
        // hit something else and the assertion below would fail.
        if (QScrollArea* page = pageOf(input)) page->ensureWidgetVisible(input, 0, 0);
        run.h->flush();
        const QString before = valueOf(input);
        QScrollArea* page = pageOf(input);
        // Read after ensureWidgetVisible, which may itself move the bar. With the bar already at
        // its maximum a downward notch cannot move it, so scrolling is expected only when there is
        // room below.
        const int scrollBefore = page ? page->verticalScrollBar()->value() : 0;
        const bool roomBelow = page && scrollBefore < page->verticalScrollBar()->maximum();
        ASSERT_TRUE(wheelAt(input, -1)) << input->objectName().toStdString();
        run.h->flush();
        EXPECT_EQ(valueOf(input), before) << input->objectName().toStdString();
        if (roomBelow) {
          EXPECT_GT(page->verticalScrollBar()->value(), scrollBefore)
              << input->objectName().toStdString();
          ++pagesScrolled;
        }
        // The upward turn covers what the downward one cannot show: a combo box on its last entry
        // keeps its index on a downward notch even if it takes the wheel. The result is tested,
        // not asserted, because the first notch may have scrolled the input away from where it can
        // be hit.
        if (wheelAt(input, 2)) {
          run.h->flush();
          EXPECT_EQ(valueOf(input), before) << input->objectName().toStdString();
        }
        // Combo boxes and spin boxes by default take focus from the wheel, after which the next
        // notch would change them.
        EXPECT_NE(QApplication::focusWidget(), input) << input->objectName().toStdString();
        ++inputsSeen;
      }
    }
  }
  // Without these totals the test would pass if the loops found no input or if no page had room to
  // scroll.
  EXPECT_GT(inputsSeen, 10);
  EXPECT_GT(pagesScrolled, 0);
}

TEST(WheelOverForms, AFocusedInputTakesTheWheel) {
  Session run(state::Appearance{});
  run.openTaskEditor();
  flushLayouts(run);
  QComboBox* box = nullptr;
  for (QWidget* w : wheelInputs(front(run))) {
    // Three entries are the least that give index 1 a neighbour on both sides. The loop does not
    // stop at a match, so the last suitable box is used.
    if (auto* b = qobject_cast<QComboBox*>(w); b && b->count() > 2) box = b;
  }
  ASSERT_NE(box, nullptr);
  if (QScrollArea* page = pageOf(box)) page->ensureWidgetVisible(box);
  box->setCurrentIndex(1);
  box->setFocus(Qt::TabFocusReason);
  run.h->flush();
  // A downward notch moves a combo box to its next entry, so index 1 becomes 2.
  ASSERT_TRUE(wheelAt(box, -1));
  run.h->flush();
  EXPECT_EQ(box->currentIndex(), 2);
}

// The dialog's card: inside the window, and either showing all of its
// content (nothing left to scroll) or at its limit of 90 % of the height.
void expectSizedToContent(Session& run, const char* what) {
  SCOPED_TRACE(what);
  flushLayouts(run);
  QWidget* card = cardOf(run);
  ASSERT_NE(card, nullptr);
  const QRect window = run.h->app->rect();
  // Mapped into the application widget's coordinates, the same ones its rect() uses, so the two
  // rectangles can be compared directly.
  const QRect placed(card->mapTo(run.h->app.get(), QPoint(0, 0)), card->size());
  EXPECT_TRUE(window.contains(placed))
      << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
  // A window 500 high gives a limit of 450, and a card of 449 still passes the check below, which
  // allows one pixel for rounding.
  const int limit = static_cast<int>(window.height() * 0.9);
  for (QScrollArea* area : card->findChildren<QScrollArea*>()) {
    if (!area->isVisibleTo(card) || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
      continue;
    }
    // The bar's maximum is the height of content that does not fit in the viewport. Anything above
    // zero is acceptable only once the card can grow no further.
    if (area->verticalScrollBar()->maximum() > 0) {
      EXPECT_GE(card->height(), limit - 1) << area->objectName().toStdString();
    }
  }
  for (QWidget* w : card->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(card)) continue;
    // QRect::right() is x + width - 1, so in a card 520 wide a widget flush with the edge ends at
    // 519. The check lets it reach 521.
    const QRect inCard(w->mapTo(card, QPoint(0, 0)), w->size());
    EXPECT_LE(inCard.right(), card->width() + 1) << w->objectName().toStdString();
  }
}

TEST(DialogSize, ADialogGrowsWithItsContentUpToTheWindow) {
  struct Case {
    const char* name;
    QSize size;
    std::function<void(Session&)> open;
  };
  const auto openColumns = [](Session& run) {
    platform::spawn(
        [](QWidget* from) -> QCoro::Task<> {
          auto editing = features::tasks::editBoardColumns(from, models::defaultBoardColumns());
          co_await std::move(editing);
        }(&run.shell()),
        QStringLiteral("test.columns"));
    // The card has to be on screen before its button can be looked up.
    flushLayouts(run);
    auto* add = cardOf(run)->findChild<QPushButton*>(QStringLiteral("addColumn"));
    ASSERT_NE(add, nullptr);
    for (int i = 0; i < 4; ++i) {
      add->click();
      // Flushing after each click makes the open card take in one added column at a time, as it
      // would for a user.
      flushLayouts(run);
    }
  };
  const auto openInvite = [](Session& run) {
    const auto projects = run.h->container->read(state::projectsProvider).valueOrEmpty();
    ASSERT_FALSE(projects.empty());
    platform::spawn(
        features::projects::showInviteDialog(&run.shell(), *run.h->container, projects.front()->id),
        QStringLiteral("test.invite"));
  };
  // The same columns are tried in two heights: the card may grow to 900 in the first window but
  // only to 450 in the second.
  const Case cases[] = {
      {"board columns, four added", QSize(1200, 1000), openColumns},
      {"board columns in a low window", QSize(1200, 500), openColumns},
      {"Yandex connection form", QSize(1200, 1000), forms()[3].open},
      {"project editor", QSize(1200, 1000), [](Session& run) { run.openProjectEditor(); }},
      {"task editor", QSize(1200, 1000), [](Session& run) { run.openTaskEditor(); }},
      {"invitation at 420", QSize(420, 800), openInvite},
      {"invitation at 1200", QSize(1200, 800), openInvite},
  };
  for (const Case& c : cases) {
    Session run(state::Appearance{}, c.size);
    // The openers may return before the dialog is laid out; expectSizedToContent flushes before it
    // measures.
    c.open(run);
    expectSizedToContent(run, c.name);
    EXPECT_TRUE(testing_layout::layoutSound(cardOf(run))) << c.name;
  }
}

// Runs the wheel dialog and keeps its answer.
QCoro::Task<> pickInto(QWidget* from, std::shared_ptr<std::optional<widgets::WheelPick>> out) {
  // The test that reads the answer counts from this date: one step down from the 12th must give
  // the 13th.
  auto picking = widgets::showDateTimeWheel(from, QDateTime(QDate(2026, 3, 12), QTime(10, 30)),
                                            QStringLiteral("Срок"));
  *out = co_await std::move(picking);
}

// The coroutine's copy of the shared pointer keeps the slot alive for as long as either side needs
// it. The outer optional stays empty until the dialog has answered, which is how the caller tells
// an unfinished dialog from a finished one.
QCoro::Task<> columnsInto(QWidget* from,
                          std::shared_ptr<std::optional<std::vector<models::BoardColumn>>> out) {
  auto editing = features::tasks::editBoardColumns(from, models::defaultBoardColumns());
  *out = co_await std::move(editing);
}

TEST(DialogKeys, EnterTakesTheDefaultAction) {
  {
    Session run(state::Appearance{});
    auto picked = std::make_shared<std::optional<widgets::WheelPick>>();
    platform::spawn(pickInto(&run.shell(), picked), QStringLiteral("test.wheel"));
    flushLayouts(run);
    // Nothing is clicked first: the dialog must put focus on the day wheel by itself, so that the
    // keys work at once.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QStringLiteral("dayWheel"));
    QTest::keyClick(focus, Qt::Key_Down);
    QTest::keyClick(focus, Qt::Key_Return);
    run.h->flush();
    // Two levels are checked: the outer optional shows that the dialog ended and the coroutine
    // stored its answer, the inner one that the answer holds a date.
    ASSERT_TRUE(picked->has_value());
    ASSERT_TRUE((*picked)->value.has_value());
    EXPECT_EQ((*picked)->value->date(), QDate(2026, 3, 13));
  }
  {
    Session run(state::Appearance{});
    auto saved = std::make_shared<std::optional<std::vector<models::BoardColumn>>>();
    platform::spawn(columnsInto(&run.shell(), saved), QStringLiteral("test.columns"));
    flushLayouts(run);
    // findChild returns the first field of that name, which has to belong to the first column for
    // the check on front() to hold.
    auto* field = cardOf(run)->findChild<QLineEdit*>(QStringLiteral("columnName"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    field->insert(QStringLiteral("Очередь"));
    // The keypad's Enter is a different key code from Return, which the first block presses, so
    // the two blocks together cover both.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    run.h->flush();
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ((**saved).front().name, QStringLiteral("Очередь"));
  }
}

// Every menu of a screen, opened at the window's right and bottom edges,
// lies inside the window.
TEST(Menus, AMenuOpenedAtTheWindowsEdgeStaysInsideIt) {
  Session run(state::Appearance{}, QSize(420, 700));
  // popup() takes global coordinates and a menu's geometry() is global too, so the window's
  // rectangle is mapped to the screen before either is compared with it.
  const QRect window(run.h->app->mapToGlobal(QPoint(0, 0)), run.h->app->size());
  int menus = 0;
  for (const int section : {features::tasksSection, features::notesSection}) {
    run.select(section);
    for (auto* button : run.h->app->findChildren<QToolButton*>()) {
      QMenu* menu = button->menu();
      if (!menu || !button->isVisibleTo(run.h->app.get())) continue;
      SCOPED_TRACE(button->objectName().toStdString());
      // Subtracting (4, -40) moves the first point 4 pixels left and 40 down from the top right
      // corner, where a menu lacks room to the right. The second point leaves it no room below
      // either.
      for (const QPoint corner : {window.topRight() - QPoint(4, -40), window.bottomRight()}) {
        // popup() returns at once, where exec() would block until the menu closed.
        menu->popup(corner);
        run.h->flush();
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(window.contains(menu->geometry()))
            << menu->geometry().x() << "," << menu->geometry().y() << " "
            << menu->geometry().width() << "x" << menu->geometry().height();
        menu->hide();
        ++menus;
      }
    }
  }
  EXPECT_GT(menus, 0);
}

namespace {
// A Qt message handler is a plain function and cannot capture, so the list reaches it through this
// pointer. It does not own the list, and while it is null messages are dropped.
QStringList* warnings = nullptr;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (warnings) warnings->append(message);
}
}  // namespace

// Screens that make a font larger or smaller than the theme's say nothing on
// the console, at any scale.
TEST(Console, ScreensResizeFontsWithoutComplaint) {
  QStringList seen;
  // Set before the handler is installed, so the first message already has somewhere to go.
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  {
    // The session ends with the inner block, while the handler is still installed, so messages
    // from closing the screens are collected as well.
    Session run(state::Appearance{});
    // The scales change in a running session, so fonts already in use have to be resized.
    run.change(shell::testing::with([](state::Appearance& a) {
      a.uiScale = 1.4;
      a.textScale = 1.25;
    }));
    run.push(new features::CalendarSettingsScreen(*run.h->container));
    forms()[3].open(run);
    flushLayouts(run);
    // The picture is discarded; taking it makes the widgets paint, which brings out messages from
    // fonts set while painting.
    run.grab();
    run.closeDialogs();
    widgets::Navigator::of(&run.shell())->clear();
    platform::spawn(features::tasks::openTaskArchive(&run.shell(), *run.h->container, std::nullopt),
                    QStringLiteral("test.archive"));
    flushLayouts(run);
    run.grab();
  }
  // Both are undone before the list goes out of scope, or a later message would be appended to a
  // dead object.
  qInstallMessageHandler(previous);
  warnings = nullptr;
  // Only messages about point size, as QFont words them, fail the test; others are shown just as
  // context.
  EXPECT_FALSE(seen.join(QStringLiteral("\n")).contains(QStringLiteral("Point size")))
      << seen.join(QStringLiteral("\n")).toStdString();
}

// The code field is centred and takes focus when it shows: its hint stays
// until the first digit.
TEST(Hints, TheCodeFieldKeepsItsHintWhenItTakesFocusOnArrival) {
  shell::testing::UiHarness h;
  h.advance(500);
  auto* phone = h.app->findChild<QLineEdit*>(QStringLiteral("phoneField"));
  ASSERT_NE(phone, nullptr);
  phone->setFocus();
  phone->setText(QStringLiteral("+7 999 123 45 67"));
  QTest::keyClick(phone, Qt::Key_Return);
  h.advance(500);
  auto* code = h.app->findChild<QLineEdit*>(QStringLiteral("codeField"));
  ASSERT_NE(code, nullptr);
  ASSERT_TRUE(code->isVisible());
  ASSERT_TRUE(code->hasFocus());
  // Counts the pixels that stand out from the field's background by more than 40 of 255 steps of
  // lightness. The background is sampled near the left edge at mid-height, which must be free of
  // text.
  const auto inkOf = [&] {
    const QImage shot = code->grab().toImage();
    const QColor background = shot.pixelColor(4, shot.height() / 2);
    int ink = 0;
    // Left of the centre, where the cursor is not.
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; ++y) {
      // In a field 320 wide this covers x from 40 to 143. The 16 pixels left out before the centre
      // also hold the left half of a single centred digit, so after the first key any ink found
      // here would be the hint's.
      for (int x = shot.width() / 8; x < shot.width() / 2 - 16; ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.lightness() - background.lightness()) > 40) ++ink;
      }
    }
    return ink;
  };
  EXPECT_GT(inkOf(), 10);
  QTest::keyClick(code, Qt::Key_1);
  EXPECT_EQ(inkOf(), 0);
}

// Tab walks an editor from the top down, a line at a time from the left.
TEST(DialogKeys, TabFollowsTheVisualOrder) {
  for (const Form& form : {forms()[0], forms()[1], forms()[2]}) {
    SCOPED_TRACE(form.name);
    Session run(state::Appearance{}, QSize(1200, 1000));
    form.open(run);
    flushLayouts(run);
    QWidget* route = front(run);
    std::vector<QWidget*> visited;
    bool closed = false;
    // The walk ends when focus returns to the first widget or a text box keeps the Tab; 80 steps
    // bound it if neither happens.
    for (int i = 0; i < 80; ++i) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      if (!visited.empty() && focus == visited.front()) {
        closed = true;  // round again
        break;
      }
      visited.push_back(focus);
      QTest::keyClick(focus, Qt::Key_Tab);
      run.h->flush();
      if (QApplication::focusWidget() == focus) break;  // a text box keeps Tab
    }
    ASSERT_GT(visited.size(), 3u);
    // Controls in one row can differ in height, so a move up counts only when it exceeds 20 scaled
    // units.
    const int halfRow = widgets::Metrics::of(route).px(20);
    int upward = 0;
    QStringList jumps;
    // With the first widget added again, the jump back to the top is counted too. A walk that
    // starts mid-page still makes one such jump: down to the last field, up to the first, then
    // down to the start.
    if (closed) visited.push_back(visited.front());  // the round closes where it began
    for (std::size_t i = 1; i < visited.size(); ++i) {
      // Where each lies now: the page may have scrolled to show it.
      const auto middle = [&](QWidget* w) {
        // Middles are compared, since a tall field and a short button on one line have different
        // tops.
        return w->mapTo(route, QPoint(0, w->height() / 2)).y();
      };
      const auto left = [&](QWidget* w) { return w->mapTo(route, QPoint(0, 0)).x(); };
      QWidget* a = visited[i - 1];
      QWidget* b = visited[i];
      // Back up the page only once, from the last to the first; on one line
      // never back to the left.
      if (middle(b) < middle(a) - halfRow) {
        ++upward;
        jumps << a->objectName() + QStringLiteral(" → ") + b->objectName();
      }
      EXPECT_FALSE(std::abs(middle(b) - middle(a)) <= 2 && left(b) < left(a))
          << a->objectName().toStdString() << " (" << a->metaObject()->className() << ") then "
          << b->objectName().toStdString() << " (" << b->metaObject()->className() << ")";
    }
    EXPECT_LE(upward, 1) << jumps.join(QStringLiteral(", ")).toStdString();
  }
}

// The task list's rows are reached with Tab, and Enter opens the focused
// row's task.
TEST(ListKeys, TabReachesTheRowsAndEnterOpensTheFocusedOne) {
  Session run(state::Appearance{});
  run.select(features::tasksSection);
  auto* rows = run.h->app->findChild<QAbstractItemView*>(QStringLiteral("taskRows"));
  ASSERT_NE(rows, nullptr);
  run.h->app->activateWindow();
  // Focus starts at the root, so the rows must be reached through the window's own Tab order.
  run.h->app->setFocus();
  bool reached = false;
  for (int i = 0; i < 80 && !reached; ++i) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : run.h->app.get(), Qt::Key_Tab);
    run.h->flush();
    reached = QApplication::focusWidget() == rows;
  }
  ASSERT_TRUE(reached);
  // Gaining focus must also give the list a current row, from which the arrow keys start.
  ASSERT_TRUE(rows->currentIndex().isValid());
  // Down to a task's row, past any heading.
  for (int i = 0; i < 3; ++i) QTest::keyClick(rows, Qt::Key_Down);
  QTest::keyClick(rows, Qt::Key_Return);
  run.h->flush();
  widgets::Route* route = widgets::ModalLayer::of(run.h->app.get())->top();
  ASSERT_NE(route, nullptr);
  EXPECT_NE(route->findChild<QWidget*>(QStringLiteral("taskEditor")), nullptr);
  // The task opens as a dialog over the list, so the section underneath stays selected.
  EXPECT_EQ(run.shell().currentIndex(), features::tasksSection);
}

}  // namespace shell::kit_use_test
