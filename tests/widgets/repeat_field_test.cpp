// The repeat field: the rule it is given decides what is selected, and a
// click passes the rule the caller should store.

#include "widgets/repeat_field.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace widgets;

namespace {

// Wednesday.
const QDateTime kAnchor(QDate(2026, 3, 11), QTime(10, 0));

// A button that exists but is hidden counts as missing, so the absent lists below hold both for
// parts never built and for parts merely hidden.
QAbstractButton* part(QWidget& field, const QString& name) {
  for (QAbstractButton* button : field.findChildren<QAbstractButton*>(name)) {
    if (button->isVisibleTo(&field)) return button;
  }
  return nullptr;
}

using Passed = std::optional<std::optional<QString>>;  // outer: was anything passed

// Turns the three outcomes into distinct texts, so that one comparison covers them and a failure
// prints readably: the callback did not run, it ran without a rule, or it ran with one.
QString show(const Passed& passed) {
  if (!passed) return QStringLiteral("(nothing passed)");
  return passed->value_or(QStringLiteral("(no rule)"));
}

}  // namespace

// Every case builds a fresh field whose callback only records the rule and never calls setRule.
// After the click the field must therefore still show the rule it was built with.
TEST(RepeatFieldTest, ShowsTheRuleAndPassesTheNextOne) {
  struct Case {
    std::optional<QString> rule;
    QStringList selected;
    QStringList unselected;
    QStringList absent;
    QString click;
    // Passed() expects that the callback does not run, while std::optional<QString>() fills the
    // outer optional and expects a call that carries no rule.
    Passed passed;
  };
  const QStringList kinds = {"kind_daily", "kind_weekdays", "kind_monthly", "kind_yearly"};
  // The anchor supplies the day a weekly rule leaves out: FREQ=WEEKLY selects weekday_3, and
  // adding weekday_5 passes BYDAY=WE,FR. Clicking the only selected day passes nothing, so a
  // weekly rule keeps at least one day. Rules with INTERVAL, COUNT or BYMONTHDAY leave all four
  // kinds unselected.
  const Case cases[] = {
      {std::nullopt,
       {"onceSegment"},
       {"repeatSegment"},
       kinds,
       "repeatSegment",
       QString("FREQ=DAILY")},
      {QString(""),
       {"onceSegment"},
       {},
       kinds + QStringList{"weekday_3"},
       "onceSegment",
       std::optional<QString>()},
      {QString("FREQ=WEEKLY"),
       {"repeatSegment", "kind_weekdays", "weekday_3"},
       {"onceSegment", "weekday_5"},
       {"customChip"},
       "weekday_5",
       QString("FREQ=WEEKLY;BYDAY=WE,FR")},
      {QString("FREQ=WEEKLY;BYDAY=MO"), {"weekday_1"}, {"weekday_3"}, {}, "weekday_1", Passed()},
      {QString("FREQ=WEEKLY;BYDAY=MO,FR"),
       {"weekday_1", "weekday_5"},
       {},
       {},
       "weekday_1",
       QString("FREQ=WEEKLY;BYDAY=FR")},
      {QString("FREQ=WEEKLY;BYDAY=MO,FR"),
       {"kind_weekdays"},
       {},
       {},
       "kind_weekdays",
       QString("FREQ=WEEKLY;BYDAY=WE")},
      {QString("FREQ=WEEKLY;INTERVAL=2"),
       {"repeatSegment"},
       kinds,
       {"weekday_3"},
       "kind_monthly",
       QString("FREQ=MONTHLY")},
      {QString("FREQ=DAILY;COUNT=5"),
       {"repeatSegment"},
       kinds,
       {},
       "onceSegment",
       std::optional<QString>()},
      {QString("FREQ=MONTHLY;BYMONTHDAY=15"),
       {"repeatSegment"},
       kinds,
       {},
       "kind_daily",
       QString("FREQ=DAILY")},
      {QString("FREQ=YEARLY"),
       {"kind_yearly"},
       {"kind_daily"},
       {"customChip", "weekday_1"},
       "kind_daily",
       QString("FREQ=DAILY")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule.value_or("(none)").toStdString());
    // Declared before the field because the callback writes to it by reference, and new for each
    // case so that an earlier click cannot leave a value behind.
    Passed passed;
    RepeatField field(c.rule, kAnchor, [&](std::optional<QString> rule) { passed = rule; });
    field.show();
    for (const QString& name : c.selected) {
      QAbstractButton* button = part(field, name);
      ASSERT_NE(button, nullptr) << name.toStdString();
      EXPECT_TRUE(button->isChecked()) << name.toStdString();
    }
    for (const QString& name : c.unselected) {
      QAbstractButton* button = part(field, name);
      // A missing button passes here too; a case that needs the part to be gone lists it under
      // absent.
      if (button) {
        EXPECT_FALSE(button->isChecked()) << name.toStdString();
      }
    }
    for (const QString& name : c.absent)
      EXPECT_EQ(part(field, name), nullptr) << name.toStdString();
    QAbstractButton* target = part(field, c.click);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_EQ(show(passed), show(c.passed));
    // The field shows the caller's rule, not its own guess.
    EXPECT_EQ(target->isChecked(), c.selected.contains(c.click));
  }
}

// The callback is deliberately not null: without one every button is disabled, and the chip's own
// state would prove nothing.
TEST(RepeatFieldTest, ACustomRuleIsShownInWordsAndCannotBeChosen) {
  RepeatField field(QString("FREQ=WEEKLY;INTERVAL=2"), kAnchor, [](std::optional<QString>) {});
  field.show();
  QAbstractButton* chip = part(field, "customChip");
  ASSERT_NE(chip, nullptr);
  EXPECT_FALSE(chip->isEnabled());
  EXPECT_EQ(chip->text(), "Как в календаре: Каждую неделю (каждые 2)");
}

TEST(RepeatFieldTest, WithoutACallbackNothingReacts) {
  RepeatField field(QString("FREQ=WEEKLY;BYDAY=MO"), kAnchor, nullptr, QString("Подсказка"));
  field.show();
  const auto buttons = field.findChildren<QAbstractButton*>();
  // Without this, a field with no buttons would pass the loop below unchecked.
  ASSERT_FALSE(buttons.isEmpty());
  for (QAbstractButton* button : buttons) EXPECT_FALSE(button->isEnabled());
  QTest::mouseClick(part(field, "weekday_1"), Qt::LeftButton);
  EXPECT_TRUE(part(field, "weekday_1")->isChecked());
  EXPECT_NE(field.findChild<QWidget*>("repeatHint"), nullptr);
}

TEST(RepeatFieldTest, TheCallerRebuildsTheFieldFromItsCallback) {
  std::unique_ptr<RepeatField> field;
  // The lambda holds a reference to the pointer, which is still null while the constructor runs;
  // it is only followed once a click calls back.
  field = std::make_unique<RepeatField>(
      std::nullopt, kAnchor, [&](std::optional<QString> rule) { field->setRule(rule, kAnchor); });
  field->show();
  QTest::mouseClick(part(*field, "repeatSegment"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(part(*field, "kind_daily"), nullptr);
  EXPECT_TRUE(part(*field, "kind_daily")->isChecked());
  QTest::mouseClick(part(*field, "kind_weekdays"), Qt::LeftButton);
  // Lets queued work from the rebuild run first. Parts are then looked up again by name, since a
  // pointer taken before the click may belong to a replaced button.
  QApplication::processEvents();
  EXPECT_EQ(field->rule(), "FREQ=WEEKLY;BYDAY=WE");
  EXPECT_TRUE(part(*field, "weekday_3")->isChecked());
}

// A choice rebuilds the field's parts; the focus stays on the part chosen
// (its new button of the same name), not on whatever follows the field.
TEST(RepeatFieldTest, AChoiceKeepsTheFocusOnTheChosenPart) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  RepeatField* field = nullptr;
  // The layout hands the field to the window, which deletes it; the lambda reads the pointer only
  // after the assignment.
  field = new RepeatField(std::nullopt, kAnchor,
                          [&](std::optional<QString> rule) { field->setRule(rule, kAnchor); });
  column->addWidget(field);
  auto* after = new QPushButton(QStringLiteral("Дальше"));
  column->addWidget(after);
  window.show();
  // QApplication::focusWidget() answers for the active window only, so the window is activated
  // before any focus is set.
  QApplication::setActiveWindow(&window);
  // The order matters: kind_weekdays exists only once repeatSegment has set a rule, and
  // onceSegment then takes the rule away again.
  for (const char* name : {"repeatSegment", "kind_weekdays", "onceSegment"}) {
    SCOPED_TRACE(name);
    QAbstractButton* button = part(*field, name);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), QString::fromLatin1(name));
    EXPECT_TRUE(field->isAncestorOf(focus));
  }
}
