// confirm, promptText and showEditor as the user answers them; the modal
// layer's focus and lifetime rules; the navigator's stack.

#include "../data/run_task.h"
#include "kit_harness.h"
#include "widgets/modal_layer.h"
#include "widgets/navigator.h"
#include "widgets/ui_helpers.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

QString describe(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// The guillemets keep an empty answer, «», apart from no answer, none, and make a trailing blank
// visible in the comparison.
QString describe(const std::optional<QString>& value) {
  return value ? QStringLiteral("«%1»").arg(*value) : QStringLiteral("none");
}
QString describe(const std::optional<int>& value) {
  return value ? QString::number(*value) : QStringLiteral("none");
}

// A started dialog: whether it answered, and its answer in words.
struct Opened {
  std::function<bool()> done;
  std::function<QString()> answer;
};

// Hides the answer's type, so that one table can hold dialogs answering bool, text or int. Both
// closures hold the same outcome, so they follow the task as it moves on; "?" stands for a task
// without a value. The describe overloads have to be declared above this template, as
// argument-dependent lookup would not find them for bool or optional<int>.
template <typename T>
Opened track(QCoro::Task<T> task) {
  auto outcome = testing_support::start(std::move(task));
  return {[outcome] { return outcome->done; },
          [outcome] { return outcome->value ? describe(*outcome->value) : QString("?"); }};
}

// An editor that wants more room than any window gives.
class TallEditor final : public QWidget {
 public:
  TallEditor() {
    auto* done = new QPushButton(QStringLiteral("Готово"), this);
    done->setObjectName(QStringLiteral("editorDone"));
    connect(done, &QPushButton::clicked, this, [this] { closeWith(this, 42); });
  }
  // The height of 2000 is cut by the 600-high windows of the cases. At a window width of 1000 the
  // 900 would fit, so the card's 640 there comes from the limit passed to showEditorAs.
  QSize sizeHint() const override { return {900, 2000}; }
};

enum class Act {
  escape,
  outsideTap,
  enter,
  enterOnAction,
  typeAndEnter,
  clearAndAction,
  cancel,
  editorDone
};

// QApplication::focusWidget() is null while no window of the application has the focus. The
// route's own focusWidget() still names the child that would get it, so keys reach the dialog in
// that case too.
QWidget* focused(Route* route) {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus : route->focusWidget();
}

void perform(Act act, Route* route) {
  switch (act) {
    case Act::escape:
      QTest::keyClick(focused(route), Qt::Key_Escape);
      break;
    case Act::outsideTap:
      // The point is in the route's coordinates, near its corner. The editor's card at width 1000
      // starts at (180, 30) and the sheet at (80, 400), so the press lands on the route and not on
      // the content.
      QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
      break;
    case Act::enter:
      // Enter goes to whatever the dialog focused by itself, so the answer depends on where the
      // focus starts: the destructive confirm gives "false", the plain one "true".
      QTest::keyClick(focused(route), Qt::Key_Return);
      break;
    case Act::enterOnAction: {
      auto* action = route->findChild<QPushButton*>(QStringLiteral("actionButton"));
      // The focus is moved by hand because in the destructive dialog Enter would otherwise answer
      // "false".
      action->setFocus(Qt::TabFocusReason);
      QTest::keyClick(action, Qt::Key_Return);
      break;
    }
    case Act::typeAndEnter:
      // The keys go in at the cursor the prompt set. "Старое" followed by " 2 " has to give
      // «Старое 2 », which holds only if the initial text is not selected, the cursor is at its
      // end and the answer is not trimmed.
      QTest::keyClicks(focused(route), QStringLiteral(" 2 "));
      QTest::keyClick(focused(route), Qt::Key_Return);
      break;
    case Act::clearAndAction:
      // Confirming an emptied field has to answer the empty text, not the "none" that cancel
      // gives.
      route->findChild<QLineEdit*>(QStringLiteral("promptField"))->clear();
      QTest::mouseClick(route->findChild<QPushButton*>(QStringLiteral("actionButton")),
                        Qt::LeftButton);
      break;
    case Act::cancel:
      QTest::mouseClick(route->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                        Qt::LeftButton);
      break;
    case Act::editorDone:
      QTest::mouseClick(route->findChild<QPushButton*>(QStringLiteral("editorDone")),
                        Qt::LeftButton);
      break;
  }
}

}  // namespace

TEST(DialogsTest, AnswerAsTheUserChooses) {
  using Open = std::function<Opened(QWidget*)>;
  // Each opener builds its dialog when called, so a case gets a fresh one on its own screen. This
  // one passes no options and so also pins the defaults, the action text "Удалить" and the
  // "destructive" variant.
  const Open destructive = [](QWidget* s) { return track(confirm(s, QStringLiteral("Удалить?"))); };
  const Open plain = [](QWidget* s) {
    ConfirmOptions options{.action = QStringLiteral("Выйти"), .destructive = false};
    return track(confirm(s, QStringLiteral("Выйти?"), options));
  };
  const Open prompt = [](QWidget* s) {
    PromptOptions options{.initial = QStringLiteral("Старое")};
    return track(
        promptText(s, QStringLiteral("Название"), QStringLiteral("Переименовать"), options));
  };
  const Open editor = [](QWidget* s) { return track(showEditorAs<int>(s, new TallEditor, 640)); };
  const Open sheet = [](QWidget* s) {
    auto* content = new QWidget;
    content->setFixedHeight(200);
    // In the 800 by 600 window the sheet's 640 leaves (800 - 640) / 2 = 80 at the left, and its
    // height of 200 puts the top at 600 - 200 = 400, hence QRect(80, 400, 640, 200).
    ModalOptions options{.placement = ModalPlacement::bottomSheet, .maxWidth = 640};
    return track(ModalLayer::of(s)->openAs<int>(content, options));
  };
  struct Case {
    const char* name;
    Open open;
    Act act;
    QString answer;
    int windowWidth = 800;
    QString actionText = {};  // checked when given
    QString actionVariant = {};
    QRect card = {};  // checked when given
  };
  // The editor's cards pin the switch between page and dialog: 599 wide fills the window, 600
  // already leaves margins, 600 - 2 * 24 = 552 by 600 - 2 * 30 = 540. At 1000 the width stops at
  // 640 and the card is centred, (1000 - 640) / 2 = 180.
  const Case cases[] = {
      {"confirm: Escape", destructive, Act::escape, "false", 800, "Удалить", "destructive"},
      {"confirm: outside tap", destructive, Act::outsideTap, "false"},
      {"confirm: Enter starts on cancel", destructive, Act::enter, "false"},
      {"confirm: Enter on the action", destructive, Act::enterOnAction, "true"},
      {"confirm: not destructive, Enter", plain, Act::enter, "true", 800, "Выйти", "filled"},
      {"confirm: cancel", plain, Act::cancel, "false"},
      {"prompt: Enter keeps the trailing blank", prompt, Act::typeAndEnter, "«Старое 2 »", 800,
       "Сохранить", "filled"},
      {"prompt: Escape", prompt, Act::escape, "none"},
      {"prompt: outside tap", prompt, Act::outsideTap, "none"},
      {"prompt: emptied field and the action", prompt, Act::clearAndAction, "«»"},
      {"prompt: cancel", prompt, Act::cancel, "none"},
      {"editor at 599: full-screen page",
       editor,
       Act::editorDone,
       "42",
       599,
       {},
       {},
       QRect(0, 0, 599, 600)},
      {"editor at 600: dialog", editor, Act::escape, "none", 600, {}, {}, QRect(24, 30, 552, 540)},
      {"editor at 1000: at most 640 wide",
       editor,
       Act::outsideTap,
       "none",
       1000,
       {},
       {},
       QRect(180, 30, 640, 540)},
      {"sheet: on the bottom edge, outside tap",
       sheet,
       Act::outsideTap,
       "none",
       800,
       {},
       {},
       QRect(80, 400, 640, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitHarness h(QSize(c.windowWidth, 600));
    auto* screen = new QWidget(h.window.get());
    Opened opened = c.open(screen);
    h.flush();
    Route* route = ModalLayer::of(screen)->top();
    ASSERT_NE(route, nullptr);
    // The dialog must still be open here, so that the answer read later is the result of the act
    // and not of opening.
    EXPECT_FALSE(opened.done());
    if (!c.actionText.isEmpty()) {
      auto* action = route->findChild<QPushButton*>(QStringLiteral("actionButton"));
      EXPECT_EQ(action->text(), c.actionText);
      EXPECT_EQ(action->property("variant").toString(), c.actionVariant);
    }
    if (!c.card.isNull()) {
      EXPECT_EQ(route->findChild<QFrame*>(QStringLiteral("modalCard"))->geometry(), c.card);
    }
    perform(c.act, route);
    h.flush();
    // From here on the route pointer is left alone, as the answer closes the route; the layer's
    // count shows that it has gone.
    ASSERT_TRUE(opened.done());
    EXPECT_EQ(opened.answer().toStdString(), c.answer.toStdString());
    EXPECT_EQ(ModalLayer::of(screen)->count(), 0);
  }
}

TEST(ModalLayerTest, KeepsFocusInsideAndGivesItBack) {
  KitHarness h;
  auto* field = new QLineEdit(h.window.get());
  // A child added to a window that is already visible stays hidden until shown, and a hidden
  // widget cannot hold the focus that the assertion below requires.
  field->show();
  field->setFocus();
  h.flush();
  ASSERT_EQ(QApplication::focusWidget(), field);
  Opened opened = track(confirm(field, QStringLiteral("Удалить?")));
  h.flush();
  Route* route = ModalLayer::of(field)->top();
  // Repeated Tabs have to stay among the route's own widgets and not walk on to the field behind;
  // the index in the message tells at which step the focus left.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget())) << i;
  }
  // Focus moved behind the dialog by code comes back inside.
  field->setFocus();
  // There is no flush before this check, so the focus has to be back inside as soon as setFocus
  // returns.
  EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  h.flush();
  EXPECT_TRUE(opened.done());
  // The field had the focus before the dialog opened, so closing has to return it there.
  EXPECT_EQ(QApplication::focusWidget(), field);
}

// Three routes are stacked under two contexts: the confirm belongs to owner, the prompt and the
// fixed route to screen. Deleting owner may end only its own route, even though that one lies
// below the other two.
TEST(ModalLayerTest, RoutesWithoutAUserAnswerNothing) {
  KitHarness h;
  auto* owner = new QWidget(h.window.get());
  Opened ownerGone = track(confirm(owner, QStringLiteral("Удалить?")));
  auto* screen = new QWidget(h.window.get());
  Opened first = track(promptText(screen, QStringLiteral("Имя"), QStringLiteral("Имя")));
  ModalOptions fixed;
  fixed.dismissible = false;
  auto* content = new QWidget;
  Opened kept = track(ModalLayer::of(screen)->openAs<int>(content, fixed));
  h.flush();
  delete owner;
  h.flush();
  EXPECT_TRUE(ownerGone.done());
  // confirm answers a plain bool and has no "none", so a route that ends without a user counts as
  // a refusal.
  EXPECT_EQ(ownerGone.answer(), "false");
  // Escape and a tap outside leave a route that forbids them.
  Route* top = ModalLayer::of(screen)->top();
  QTest::keyClick(content, Qt::Key_Escape);
  QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(3, 3));
  h.flush();
  EXPECT_FALSE(kept.done());
  // The two left are the prompt and the fixed route; the owner's confirm no longer counts.
  EXPECT_EQ(ModalLayer::of(screen)->count(), 2);
  // dismissAll() also closes the route whose options forbid dismissal: that flag holds back the
  // user's gestures, not the code.
  ModalLayer::of(screen)->dismissAll();
  h.flush();
  EXPECT_EQ(first.answer(), "none");
  EXPECT_EQ(kept.answer(), "none");
  EXPECT_EQ(ModalLayer::of(screen)->count(), 0);
}

TEST(NavigatorTest, PushAnswersAndTheBackGesturesPop) {
  enum class Back { escape, altLeft, mouseBack, closeWith, clear };
  for (Back back : {Back::escape, Back::altLeft, Back::mouseBack, Back::closeWith, Back::clear}) {
    KitHarness h;
    auto* root = new QWidget;
    auto* navigator = new Navigator(root, h.window.get());
    navigator->resize(h.window->size());
    navigator->show();
    // Both pages are line edits, so Escape, Alt+Left and the mouse's back button have to work even
    // when sent to a widget that handles keys and clicks itself.
    auto* below = new QLineEdit;
    Opened lower = track(navigator->pushAs<QString>(below));
    auto* page = new QLineEdit;
    Opened upper = track(navigator->pushAs<QString>(page));
    h.flush();
    EXPECT_EQ(Navigator::of(page), navigator);
    // The root is not counted: two pushed pages make a depth of 2, and a cleared navigator has
    // depth 0 with the root as its current page.
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentPage(), page);
    switch (back) {
      case Back::escape:
        QTest::keyClick(page, Qt::Key_Escape);
        break;
      case Back::altLeft:
        QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
        break;
      case Back::mouseBack:
        QTest::mouseClick(page, Qt::BackButton);
        break;
      case Back::closeWith:
        closeWith(page, QStringLiteral("выбрано"));
        break;
      case Back::clear:
        navigator->clear();
        break;
    }
    h.flush();
    ASSERT_TRUE(upper.done());
    EXPECT_EQ(upper.answer(), back == Back::closeWith ? "«выбрано»" : "none");
    // Going back ends only the upper page and leaves the lower one waiting for its answer; clear()
    // is the one way here that ends both.
    EXPECT_EQ(lower.done(), back == Back::clear);
    EXPECT_EQ(navigator->currentPage(), back == Back::clear ? root : below);
    EXPECT_EQ(navigator->depth(), back == Back::clear ? 0 : 1);
  }
}
