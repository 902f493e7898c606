// The date-time wheel as a user drives it: keys and mouse wheels move the
// wheels, the buttons and a tap outside answer.

#include "widgets/date_time_wheel.h"
#include "../data/run_task.h"
#include "kit_harness.h"
#include "widgets/modal_layer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

namespace date_time_wheel_test {

using namespace widgets;
using widgets::testing::KitHarness;

namespace {

using Pick = std::optional<WheelPick>;

// What a test holds of an open dialog: the outcome its task fills in and a borrowed pointer to its
// route, which must not be used once the dialog has closed.
struct Opened {
  std::shared_ptr<testing_support::Outcome<Pick>> outcome;
  Route* route = nullptr;

  // Looks the wheel up by object name and gives null when there is none, which the tests use to
  // check that a part was left out.
  ScrollWheel* wheel(const char* name) const {
    return route->findChild<ScrollWheel*>(QString::fromLatin1(name));
  }
  QPushButton* button(const char* name) const {
    return route->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Runs the event loop until the task is done, then unwraps the result. An empty Pick means
  // closed without an answer, a Pick without a value means cleared, and a Pick with a value is the
  // chosen time. If the wait fails, the expectation reports it and an unset outcome reads as an
  // empty Pick.
  Pick answer() {
    EXPECT_TRUE(testing_support::pumpUntil([this] { return outcome->done; }));
    return outcome->value.value_or(Pick{});
  }
};

// The route is read straight after the task starts, so this relies on the dialog being pushed
// before the task first suspends.
Opened open(KitHarness& h, QDateTime initial, bool allowClear = false, bool withTime = true) {
  Opened opened;
  opened.outcome = testing_support::start(showDateTimeWheel(
      h.window.get(), std::move(initial), QStringLiteral("Срок"), allowClear, withTime));
  opened.route = ModalLayer::of(h.window.get())->top();
  return opened;
}

// Moves a wheel by steps rows: arrow keys, or notches of the mouse wheel.
void move(ScrollWheel* wheel, int steps, bool mouseWheel) {
  // One event carries the whole distance: a notch is 120 units and a negative delta moves to later
  // rows, so 2 steps send -240 and -10 steps send 1200.
  if (mouseWheel) {
    const QPointF at(wheel->width() / 2.0, wheel->height() / 2.0);
    QWheelEvent event(at, wheel->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(wheel, &event);
    return;
  }
  // The keyboard has no such distance, so each row takes a key press of its own.
  for (int i = 0; i < std::abs(steps); ++i)
    QTest::keyClick(wheel, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

// No zone is given, so Qt takes the process's local time, the same kind of time the expected picks
// are compared in.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min));
}

}  // namespace

TEST(DateTimeWheelTest, WheelsPickTheDayTheCalendarHas) {
  struct Step {
    const char* wheel;
    int rows;
  };
  struct Case {
    const char* name;
    QDateTime initial;
    std::vector<Step> steps;
    // The row may differ from the day answered: after 30 April moves one row on, the wheel rests
    // on row 30, the faded 31st, while the answer is still the 30th.
    int dayItemAfter;  // the day wheel's row (0 = the 1st) after the steps
    QDateTime expected;
  };
  // A day cut to a shorter month is not restored. 31 January 2024 moved to February becomes the
  // 29th (row 28), and 2023 then cuts it to the 28th (row 27). 29 February 1988 opens as 28
  // February 1990 and stays on the 28th in 1992, a leap year. Looping wheels do not carry either:
  // 23:59 with one hour and two minutes more gives 00:01, and ten rows back from the 10th lands on
  // the 31st of the same month.
  const Case cases[] = {
      {"1985 opens at 1990", local(1985, 5, 10, 10, 20), {}, 9, local(1990, 5, 10, 10, 20)},
      {"2150 opens at 2100", local(2150, 7, 3, 8, 5), {}, 2, local(2100, 7, 3, 8, 5)},
      {"31 January to February 2024, then 2023",
       local(2024, 1, 31, 12),
       {{"monthWheel", 1}, {"yearWheel", -1}},
       27,
       local(2023, 2, 28, 12)},
      {"31 January to February 2024 stops at 29",
       local(2024, 1, 31, 12),
       {{"monthWheel", 1}},
       28,
       local(2024, 2, 29, 12)},
      {"faded 31 April gives 30 April",
       local(2026, 4, 30, 9),
       {{"dayWheel", 1}},
       30,
       local(2026, 4, 30, 9)},
      {"2100 has no 29 February", local(2100, 2, 28), {{"dayWheel", 1}}, 28, local(2100, 2, 28)},
      {"2000 has one", local(2000, 2, 28), {{"dayWheel", 1}}, 28, local(2000, 2, 29)},
      // The month's end when the year moves into the wheel's range at opening.
      {"29 February 1988 opens at 28 February 1990",
       local(1988, 2, 29, 7),
       {},
       27,
       local(1990, 2, 28, 7)},
      {"29 February 2104 opens at 28 February 2100",
       local(2104, 2, 29, 7),
       {},
       27,
       local(2100, 2, 28, 7)},
      {"29 February 1988, then to 1992",
       local(1988, 2, 29),
       {{"yearWheel", 2}},
       27,
       local(1992, 2, 28)},
      {"29 February 2096 stays", local(2096, 2, 29), {}, 28, local(2096, 2, 29)},
      {"31 March to April", local(2026, 3, 31), {{"monthWheel", 1}}, 29, local(2026, 4, 30)},
      {"31 December to November",
       local(2026, 12, 31),
       {{"monthWheel", -1}},
       29,
       local(2026, 11, 30)},
      {"31 December to January loops",
       local(2026, 12, 31),
       {{"monthWheel", 1}},
       30,
       local(2026, 1, 31)},
      {"hours and minutes loop",
       local(2026, 3, 10, 23, 59),
       {{"hourWheel", 1}, {"minuteWheel", 2}, {"dayWheel", -10}},
       30,
       local(2026, 3, 31, 0, 1)},
  };
  // Both ways of moving must give the same row and the same answer, with a fresh window and dialog
  // for each case.
  for (bool mouseWheel : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mouseWheel ? " (mouse wheel)" : " (keys)"));
      KitHarness h;
      Opened dialog = open(h, c.initial.addSecs(17));  // seconds are dropped
      ASSERT_NE(dialog.route, nullptr);
      for (const Step& step : c.steps) move(dialog.wheel(step.wheel), step.rows, mouseWheel);
      // The row is checked before Done is pressed, while the wheel surely still exists.
      EXPECT_EQ(dialog.wheel("dayWheel")->item(), c.dayItemAfter);
      QTest::mouseClick(dialog.button("doneButton"), Qt::LeftButton);
      const Pick pick = dialog.answer();
      // Both levels are tested before the value is read: an answer was given, and it holds a time.
      ASSERT_TRUE(pick && pick->value);
      EXPECT_EQ(*pick->value, c.expected) << pick->value->toString().toStdString();
    }
  }
}

TEST(DateTimeWheelTest, FadedDaysAreThoseBeyondTheMonth) {
  KitHarness h;
  Opened dialog = open(h, local(2026, 4, 5));
  ScrollWheel* day = dialog.wheel("dayWheel");
  // Rows count from 0, so in April row 29 is the 30th, a real day, and row 30 is the 31st, which
  // April lacks.
  EXPECT_FALSE(day->isFaded(29));
  EXPECT_TRUE(day->isFaded(30));
  // The day wheel itself is not touched: moving the month alone must bring the 31st back.
  QTest::keyClick(dialog.wheel("monthWheel"), Qt::Key_Up);  // March
  EXPECT_FALSE(day->isFaded(30));
}

TEST(DateTimeWheelTest, AnswersAsTheDialogCloses) {
  enum class Act { escape, outside, cancel, clear, doneWithoutTime };
  // The last two flags part closing without an answer from an answer that holds no date: only
  // clear gives answered without hasValue.
  struct Case {
    Act act;
    bool allowClear;
    bool withTime;
    bool answered;
    bool hasValue;
  };
  const Case cases[] = {
      {Act::escape, true, true, false, false},          {Act::outside, true, true, false, false},
      {Act::cancel, false, true, false, false},         {Act::clear, true, true, true, false},
      {Act::doneWithoutTime, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.act));
    KitHarness h;
    Opened dialog = open(h, local(2026, 6, 15, 14, 45), c.allowClear, c.withTime);
    // The optional parts must be missing from the dialog, not merely hidden, since the lookup
    // would find a hidden child too.
    EXPECT_EQ(dialog.button("clearButton") != nullptr, c.allowClear);
    EXPECT_EQ(dialog.wheel("hourWheel") != nullptr, c.withTime);
    switch (c.act) {
      case Act::escape:
        QTest::keyClick(dialog.wheel("dayWheel"), Qt::Key_Escape);
        break;
      case Act::outside:
        // A point two pixels in from the route's corner, away from the dialog's own panel.
        QTest::mouseClick(dialog.route, Qt::LeftButton, {}, QPoint(2, 2));
        break;
      case Act::cancel:
        QTest::mouseClick(dialog.button("cancelButton"), Qt::LeftButton);
        break;
      case Act::clear:
        QTest::mouseClick(dialog.button("clearButton"), Qt::LeftButton);
        break;
      case Act::doneWithoutTime:
        QTest::mouseClick(dialog.button("doneButton"), Qt::LeftButton);
        break;
    }
    const Pick pick = dialog.answer();
    EXPECT_EQ(pick.has_value(), c.answered);
    if (pick) {
      EXPECT_EQ(pick->value.has_value(), c.hasValue);
    }
    if (pick && pick->value) {
      // The dialog opened at 14:45 without time wheels, so the answer falls back to midnight of
      // the same day.
      EXPECT_EQ(*pick->value, local(2026, 6, 15));
    }
  }
}

TEST(DateTimeWheelTest, AMouseDragMovesAndSnapsToWholeRows) {
  KitHarness h;
  Opened dialog = open(h, local(2026, 6, 15, 14, 45));
  ScrollWheel* minute = dialog.wheel("minuteWheel");
  // The wheel shows three rows, so a third of its height is one row.
  const int row = minute->height() / 3;
  const QPoint start(minute->width() / 2, minute->height() / 2);
  QTest::mousePress(minute, Qt::LeftButton, {}, start);
  // The event is built by hand to say that the left button is still held during the move. Dragging
  // up by 2.2 rows goes forward from 45, and letting go snaps to the nearest whole row, 47.
  QMouseEvent drag(QEvent::MouseMove, QPointF(start.x(), start.y() - 2.2 * row),
                   minute->mapToGlobal(QPointF(start.x(), start.y() - 2.2 * row)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(minute, &drag);
  QTest::mouseRelease(minute, Qt::LeftButton, {}, QPoint(start.x(), start.y() - 2.2 * row));
  EXPECT_EQ(minute->item(), 47);
  QTest::mouseClick(dialog.button("doneButton"), Qt::LeftButton);
  const Pick pick = dialog.answer();
  ASSERT_TRUE(pick && pick->value);
  EXPECT_EQ(pick->value->time(), QTime(14, 47));
}

// A picked wall-clock time that the clock skips still gives a real instant.
TEST(DateTimeWheelTest, ATimeInADaylightSavingGapIsStillValid) {
  KitHarness h;
  // In Central European time the clock jumps from 02:00 to 03:00 on this date. The dialog
  // therefore opens at 01:30, which exists, and the hour wheel alone moves it into the gap.
  Opened dialog = open(h, local(2024, 3, 31, 1, 30));
  QTest::keyClick(dialog.wheel("hourWheel"), Qt::Key_Down);  // 02:30
  QTest::mouseClick(dialog.button("doneButton"), Qt::LeftButton);
  const Pick pick = dialog.answer();
  ASSERT_TRUE(pick && pick->value);
  EXPECT_TRUE(pick->value->isValid());
  EXPECT_EQ(pick->value->date(), QDate(2024, 3, 31));
  // The exact time depends on the zone the test runs in: in Berlin the skipped 02:30 becomes
  // 03:00, the first moment after the gap, not 03:30.
  if (qgetenv("TZ") == "Europe/Berlin") {
    EXPECT_EQ(pick->value->time(), QTime(3, 0));
  } else {
    EXPECT_EQ(pick->value->time(), QTime(2, 30));
  }
}

// An assistive tool reads each wheel as a named spin box with the row's
// label as its text, and sets it by its actions or its value; the dialog
// answers what the tool set.
TEST(DateTimeWheelTest, EachWheelIsANamedSpinBoxThatAnAssistiveToolReadsAndSets) {
  KitHarness h;
  Opened dialog = open(h, local(2026, 1, 31, 9, 5));
  struct Wheel {
    const char* object;
    const char* name;
    QString text;
    // The values are those a person would read, with days and months counted from 1, unlike the
    // rows of item(): the 31st is value 31 but row 30.
    int value, min, max;
  };
  const Wheel wheels[] = {
      {"dayWheel", "День", QStringLiteral("31"), 31, 1, 31},
      {"monthWheel", "Месяц", QStringLiteral("янв"), 1, 1, 12},
      {"yearWheel", "Год", QStringLiteral("2026"), 2026, 1990, 2100},
      {"hourWheel", "Часы", QStringLiteral("09"), 9, 0, 23},
      {"minuteWheel", "Минуты", QStringLiteral("05"), 5, 0, 59},
  };
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.object);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(dialog.wheel(w.object));
    // These stop the test before a missing interface is dereferenced. The interfaces belong to
    // Qt's accessibility cache, so the test does not delete them.
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::SpinBox);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(w.name));
    EXPECT_EQ(iface->text(QAccessible::Value), w.text);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), w.value);
    EXPECT_EQ(value->minimumValue().toInt(), w.min);
    EXPECT_EQ(value->maximumValue().toInt(), w.max);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
  }
  // From here on the wheels are moved only through the accessibility interfaces, with no key or
  // mouse event until Done.
  const auto act = [&](const char* wheel, const QString& action) {
    QAccessible::queryAccessibleInterface(dialog.wheel(wheel))->actionInterface()->doAction(action);
  };
  const auto set = [&](const char* wheel, int to) {
    QAccessible::queryAccessibleInterface(dialog.wheel(wheel))
        ->valueInterface()
        ->setCurrentValue(to);
  };
  // The looping day wheel goes round: one on from the 31st is the 1st.
  act("dayWheel", QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(dialog.wheel("dayWheel"))->text(QAccessible::Value),
      QStringLiteral("1"));
  // Back to the 31st, so that the change to February below has a day to cut.
  act("dayWheel", QAccessibleActionInterface::decreaseAction());
  // The year wheel stops at its ends.
  set("yearWheel", 2200);
  // A value beyond the range is clamped, not refused: 2200 leaves the wheel at 2100.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.wheel("yearWheel"))
                ->valueInterface()
                ->currentValue()
                .toInt(),
            2100);
  set("yearWheel", 2024);
  set("monthWheel", 2);  // 31 February 2024: the day becomes the 29th
  set("hourWheel", 23);
  // One minute down from 05 gives 04.
  act("minuteWheel", QAccessibleActionInterface::decreaseAction());
  QTest::mouseClick(dialog.button("doneButton"), Qt::LeftButton);
  const Pick pick = dialog.answer();
  ASSERT_TRUE(pick && pick->value);
  // The year was set before the month on purpose of the result: in 2024 February cuts the 31st to
  // the 29th, whereas in 2100, where the wheel stood, it would have cut it to the 28th.
  EXPECT_EQ(*pick->value, local(2024, 2, 29, 23, 4));
}

}  // namespace date_time_wheel_test
