// Safe text forms and the small shared views.

#include "kit_harness.h"
#include "layout_check.h"
#include "platform/async_value.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/color_picker.h"
#include "widgets/empty_state.h"
#include "widgets/icon_row.h"
#include "widgets/repeat_field.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/section_header.h"
#include "widgets/switch_box.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrap_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <stdexcept>

namespace kit_views_test {

using namespace widgets;

// Outside text must look the same in a label, on a button and in a tooltip, though each reads
// markup in its own way. The samples cover tags, a bare ampersand, a ready-made entity and a line
// break.
TEST(SafeTextTest, OutsideTextShowsAsWritten) {
  const QString samples[] = {
      QStringLiteral("<b>Маша</b>"),
      QStringLiteral("Tom & Jerry"),
      QStringLiteral("a &amp; b"),
      QStringLiteral("строка 1\nстрока 2 <i>"),
  };
  for (const QString& text : samples) {
    SCOPED_TRACE(text.toStdString());
    QLabel* label = plainLabel(text);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The label was made without a parent, so the test has to delete it.
    delete label;
    QPushButton button;
    setButtonText(&button, text);
    // A mnemonic "&" would vanish from the shown text.
    EXPECT_EQ(button.text().replace(QStringLiteral("&&"), QStringLiteral("&")), text);
    // The comparison above would also pass for an ampersand left single, because replacing "&&"
    // does not touch it. The count settles that: "Tom & Jerry" has one, so the button must hold
    // two, as "Tom && Jerry".
    EXPECT_EQ(button.text().count(QLatin1Char('&')), 2 * text.count(QLatin1Char('&')));
    const QString tip = tooltipSafe(text);
    // Qt guesses whether a tooltip is rich text. The safe form must always be taken as rich, with
    // its special characters escaped; a plain "<b>Маша</b>" would be guessed as markup and lose
    // its tags. Reading the HTML back must give the original, line break included.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), text);
  }
}

TEST(ColorPickerTest, MarksOnlyAPaletteColourAndKeepsNoChoice) {
  std::vector<std::int64_t> picked;
  ColorPicker picker(0xFF3F51B5, [&](std::int64_t c) { picked.push_back(c); });
  ASSERT_EQ(picker.swatches().size(), 11u);
  // The starting colour is not in the palette, so no swatch is marked, not even a nearest one.
  EXPECT_EQ(picker.selectedSwatch(), nullptr);
  picker.setSelected(0xFF43A047);
  EXPECT_EQ(picker.selectedSwatch(), picker.swatches()[3]);
  // A click reports the colour through the callback and leaves the mark where it was. The choice
  // belongs to the owner, who calls setSelected to move the mark: swatch 6 is clicked here while
  // swatch 3 stays marked.
  QTest::mouseClick(picker.swatches()[6], Qt::LeftButton);
  EXPECT_EQ(picked, std::vector<std::int64_t>{0xFFE53935});
  EXPECT_EQ(picker.selectedSwatch(), picker.swatches()[3]);
  // Wrapped into rows by the width given.
  EXPECT_EQ(picker.heightForWidth(2000), 36);
  // One row is 36 high, and the 11 swatches fit in it at a width of 2000. At a width of 100 they
  // need more than three rows.
  EXPECT_GT(picker.heightForWidth(100), 3 * 36);
  ColorDot dot(0xFF1E88E5, 10);
  const QImage image = dot.grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 5), QColor(0x1E, 0x88, 0xE5));
}

TEST(AsyncViewTest, ShowsLoadingErrorOrData) {
  using Value = platform::AsyncValue<QString>;
  int builds = 0;
  // The builder receives the widget now shown, or something that is not a QLabel when there is
  // none to reuse. Returning the same widget keeps it in place; returning a new one makes that the
  // data view.
  AsyncView<QString> view([&](const QString& text, QWidget* current) -> QWidget* {
    ++builds;
    if (auto* label = qobject_cast<QLabel*>(current)) {
      setPlainText(label, text);
      return label;
    }
    return plainLabel(text);
  });
  EXPECT_EQ(view.showing(), AsyncViewBase::Showing::loading);
  const auto failure = std::make_exception_ptr(std::runtime_error("нет сети"));
  // An error without earlier data shows the error view, with the exception's what() text as its
  // body. The builder is not called for it.
  view.setValue(Value::error(failure));
  EXPECT_EQ(view.showing(), AsyncViewBase::Showing::error);
  EXPECT_EQ(view.errorView()->title(), QStringLiteral("Не удалось загрузить данные"));
  EXPECT_EQ(view.errorView()->body(), QStringLiteral("нет сети"));
  EXPECT_EQ(view.errorView()->icon(), QStringLiteral("cloud_off"));
  view.setValue(Value::data(QStringLiteral("раз")));
  QWidget* first = view.dataView();
  view.setValue(Value::data(QStringLiteral("два")));
  EXPECT_EQ(view.dataView(), first);  // updated in place
  EXPECT_EQ(qobject_cast<QLabel*>(first)->text(), QStringLiteral("два"));
  // The latest data stays through a later failure of the same source.
  view.setValue(Value::error(failure, QStringLiteral("два")));
  EXPECT_EQ(view.showing(), AsyncViewBase::Showing::data);
  // The three builds are "раз", "два" and the error that carries "два". The first error had no
  // data and added none.
  EXPECT_EQ(builds, 3);
}

TEST(AsyncViewTest, FollowsAStreamProvider) {
  widgets::testing::KitHarness h;
  AsyncView<data::TableRows<models::Task>> view(
      [](const data::TableRows<models::Task>& tasks, QWidget*) -> QWidget* {
        return plainLabel(QString::number(tasks.size()));
      });
  view.watch(*h.container, state::tasksProvider);
  // The provider's rows arrive through queued work, so the view has data to show after the flush.
  h.flush();
  ASSERT_EQ(view.showing(), AsyncViewBase::Showing::data);
  // The demo repository starts with its seed tasks.
  EXPECT_NE(qobject_cast<QLabel*>(view.dataView())->text(), QStringLiteral("0"));
}

TEST(SmallViewsTest, EmptyStateSectionHeaderAndBrandTitle) {
  auto* action = new QPushButton(QStringLiteral("Создать"));
  // The action is created without a parent. The view must adopt it, since nothing else here would
  // delete it. The title is full of tags to show that it is kept as written.
  EmptyState empty(QStringLiteral("task_alt"), QStringLiteral("<b>Нет задач</b>"), {}, action);
  EXPECT_EQ(empty.title(), QStringLiteral("<b>Нет задач</b>"));
  EXPECT_EQ(empty.body(), QString());
  EXPECT_EQ(empty.action(), action);
  EXPECT_EQ(action->parentWidget(), &empty);

  SectionHeader byDefault(QStringLiteral("Сегодня"));
  // Without a colour of its own the header's title takes the palette's highlight; a given colour
  // replaces it, as in the red header below.
  EXPECT_EQ(byDefault.titleLabel()->palette().color(QPalette::WindowText),
            byDefault.palette().color(QPalette::Highlight));
  SectionHeader red(QStringLiteral("Просрочено"), new QPushButton(QStringLiteral("Все")),
                    QColor(0xE5, 0x39, 0x35));
  EXPECT_EQ(red.titleLabel()->palette().color(QPalette::WindowText), QColor(0xE5, 0x39, 0x35));
  EXPECT_EQ(red.trailing()->parentWidget(), &red);

  QFont font;
  // The spacing starts at 2, so the zero below shows that brandTitle resets it and does not merely
  // leave a default alone.
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  const QFont brand = brandTitle(font);
  EXPECT_EQ(brand.weight(), QFont::Bold);
  EXPECT_EQ(brand.letterSpacing(), 0);
}

// In a column narrower than their texts on one line, the controls of the
// editors' rows keep their whole text: they wrap or stack and grow in
// height, and none stands out of the column.
TEST(NarrowControlsTest, KeepTheirWholeTextInsideANarrowColumn) {
  QWidget page;
  page.resize(400, 900);
  auto* column = new QWidget(&page);
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* switchBox = new SwitchBox(QStringLiteral("Задача с подтверждением автора"));
  auto* button = new WrapButton(QStringLiteral("Срок: 11 марта 2026, 18:00"));
  auto* repeat = new RepeatField(QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE"),
                                 QDateTime(QDate(2026, 3, 11), QTime(10, 0)), [](auto) {});
  auto* box = new QComboBox;
  box->addItem(QStringLiteral("В календаре"));
  auto* icon = new QLabel;
  icon->setFixedSize(40, 24);
  auto* row = new IconRow(icon, box);
  // The list's type is spelled out because the four pointers have different classes, and a bare
  // braced list could not settle on one.
  for (QWidget* control : std::initializer_list<QWidget*>{switchBox, button, repeat, row})
    rows->addWidget(control);
  rows->addStretch(1);
  const int narrow = 150;
  // These four are preconditions: on one line each control wants more than 150 pixels. Were one
  // narrower, the checks below would pass without any wrapping having taken place.
  ASSERT_LT(narrow, switchBox->sizeHint().width());
  ASSERT_LT(narrow, button->sizeHint().width());
  ASSERT_LT(narrow, repeat->sizeHint().width());
  ASSERT_LT(narrow, row->sizeHint().width());
  // The column is in no layout of the page, so setGeometry gives it exactly this width, whatever
  // its contents would like. Showing the page and processing events then lets the rows' layout run
  // before sizes are read.
  column->setGeometry(0, 0, narrow, 900);
  page.show();
  QApplication::processEvents();
  EXPECT_TRUE(testing_layout::layoutSound(column));
  // linesAt gives the text with a line feed at each break for that width, so one line feed means
  // at least two lines. The button's text() stays unbroken, as checked further down.
  EXPECT_GT(button->linesAt(button->width()).count(QLatin1Char('\n')), 0);
  EXPECT_GE(button->height(), button->heightForWidth(button->width()));
  EXPECT_GE(switchBox->height(), switchBox->heightForWidth(switchBox->width()));
  // The size hint is the one-line height, so at 150 pixels the switch has to ask for more than
  // that.
  EXPECT_GT(switchBox->heightForWidth(narrow), switchBox->sizeHint().height());
  // Too narrow for the icon beside the drop-down: the icon steps aside.
  EXPECT_FALSE(icon->isVisible());
  EXPECT_EQ(button->text(), QStringLiteral("Срок: 11 марта 2026, 18:00"));

  // Wide again, each is back on one line, the icon beside its drop-down.
  column->setGeometry(0, 0, 400, 900);
  QApplication::processEvents();
  EXPECT_TRUE(testing_layout::layoutSound(column));
  EXPECT_EQ(button->linesAt(button->width()), button->text());
  EXPECT_TRUE(icon->isVisible());
}

// A screen reader running makes a view's interface as soon as the view has
// its model; the rows' actions and states still reach it.
TEST(RowActionsTest, ReplaceAStockInterfaceMadeBefore) {
  QListView view;
  QStandardItemModel model;
  for (const char* name : {"Календарь", "Задачи"}) model.appendRow(new QStandardItem(name));
  view.setModel(&model);
  // Qt keeps the interface it makes for an object and hands out the same one on later queries.
  // Asking now puts a stock interface in that store, which setRowActions must replace; otherwise
  // the next query would return one without the actions.
  QAccessibleInterface* stock = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(stock, nullptr);
  int opened = -1;
  // The selected callback answers for row 1 although nothing was selected in the view itself, so
  // the state read below can come from the callback alone.
  setRowActions(&view, {.open = [&](const QModelIndex& i) { opened = i.row(); },
                        .selected = [](const QModelIndex& i) { return i.row() == 1; }});
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(iface, nullptr);
  // The model has two rows and a list view has no headers, so children and rows share their
  // numbers: child 1 is "Задачи".
  ASSERT_EQ(iface->childCount(), 2);
  QAccessibleInterface* current = iface->child(1);
  EXPECT_EQ(current->text(QAccessible::Name), QStringLiteral("Задачи"));
  EXPECT_TRUE(current->state().selected);
  EXPECT_FALSE(iface->child(0)->state().selected);
  QAccessibleActionInterface* actions = current->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // Pressing through the accessibility interface must reach the open callback with the index of
  // that row; opened began at -1, which is no row.
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(opened, 1);
}

}  // namespace kit_views_test
