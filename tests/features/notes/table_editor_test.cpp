// The table editor and the size question, through the window's modal layer:
// the menus' limits, rows and columns that come and go, and the answers.
#include "features/notes/table_editor.h"
#include "notes_harness.h"
#include "widgets/metrics.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace features::notes {
namespace {

using core::MdAlign;
using core::MdTable;
using testing::NotesWindow;
using testing_support::start;

// Matches the translated text, so the argument must be the same key the menu uses. A missing entry
// is recorded as a failure before nullptr is returned.
QAction* entry(QMenu* menu, const char* text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == l10n::tr(text)) return action;
  }
  ADD_FAILURE() << "no entry " << text;
  return nullptr;
}

// A header row only, with the cells "1" to `columns`, so a cell's text tells its original place.
MdTable wide(int columns) {
  QStringList header;
  for (int i = 0; i < columns; ++i) header.append(QString::number(i + 1));
  return MdTable({header});
}

TEST(TableEditorTest, EdgeCasesOfThePage) {
  struct Case {
    const char* name;
    MdTable table;
    bool canDelete;
    // An empty act means the editor is checked as it opened. Otherwise act runs on the open
    // editor, events settle, and check sees the outcome.
    std::function<void(TableEditor&)> act;
    std::function<void(TableEditor&)> check;
  };
  const Case cases[] = {
      {"one by one: neither delete entry is enabled",
       MdTable({{QStringLiteral("a")}}),
       true,
       {},
       [](TableEditor& e) {
         // Deleting the only row or column would leave no table, so both entries are off while
         // inserting stays possible.
         EXPECT_FALSE(entry(e.columnMenu(0), "Удалить столбец")->isEnabled());
         EXPECT_FALSE(entry(e.rowMenu(0), "Удалить строку")->isEnabled());
         EXPECT_TRUE(entry(e.columnMenu(0), "Вставить столбец слева")->isEnabled());
       }},
      {"twenty columns: the button stops, the menu still inserts", wide(20), true,
       [](TableEditor& e) {
         // Twenty is the limit of the button alone; the menu's insert does not apply it and makes
         // the 21st column.
         EXPECT_FALSE(e.addColumnButton()->isEnabled());
         entry(e.columnMenu(19), "Вставить столбец справа")->trigger();
       },
       [](TableEditor& e) {
         EXPECT_EQ(e.columnCount(), 21);
         // Indexes start at 0: the old last column "20" stays at 19 and the empty one lands at 20.
         EXPECT_EQ(e.cell(0, 19)->text(), QStringLiteral("20"));
         EXPECT_EQ(e.cell(0, 20)->text(), QString());
         EXPECT_FALSE(e.addColumnButton()->isEnabled());
       }},
      {"deleting the first of two rows makes the other the header",
       MdTable({{QStringLiteral("h")}, {QStringLiteral("b")}}), true,
       [](TableEditor& e) { entry(e.rowMenu(0), "Удалить строку")->trigger(); },
       [](TableEditor& e) {
         ASSERT_EQ(e.rowCount(), 1);
         EXPECT_EQ(e.cell(0, 0)->text(), QStringLiteral("b"));
         EXPECT_EQ(e.cell(0, 0)->placeholderText(), l10n::tr("Заголовок"));
         EXPECT_FALSE(entry(e.rowMenu(0), "Удалить строку")->isEnabled());
       }},
      {"a new table shows no delete button",
       MdTable::empty(2, 2),
       false,
       {},
       [](TableEditor& e) { EXPECT_EQ(e.deleteButton(), nullptr); }},
      {"inserts, alignment and deletion keep the other cells where they were",
       MdTable({{QStringLiteral("a"), QStringLiteral("b")},
                {QStringLiteral("1"), QStringLiteral("2")}}),
       true,
       [](TableEditor& e) {
         // Traced on the columns: a, b becomes (empty), a, b, so b is at index 2 when it is
         // aligned, and deleting index 0 restores a, b. An empty row stays behind at index 1.
         // Fields belong to places and texts move between them, so the field at (1, 1) held "2" at
         // first and is empty at the end.
         QLineEdit* kept = e.cell(1, 1);
         entry(e.columnMenu(0), "Вставить столбец слева")->trigger();
         entry(e.rowMenu(0), "Вставить строку ниже")->trigger();
         entry(e.columnMenu(2), "По правому краю")->trigger();
         entry(e.columnMenu(0), "Удалить столбец")->trigger();
         EXPECT_EQ(e.cell(1, 1), kept);  // the field of that place stays
       },
       [](TableEditor& e) {
         // The alignment moved with its column from index 2 back to 1, in the table and in the
         // field that now holds "2".
         EXPECT_EQ(e.table(), MdTable({{QStringLiteral("a"), QStringLiteral("b")},
                                       {QString(), QString()},
                                       {QStringLiteral("1"), QStringLiteral("2")}},
                                      {MdAlign::none, MdAlign::right}));
         EXPECT_TRUE(e.cell(2, 1)->alignment() & Qt::AlignRight);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NotesWindow h;
    auto answer = start(editTable(h.window.get(), c.table, c.canDelete));
    h.settle();
    auto* editor = h.shown<TableEditor>("tableEditor");
    ASSERT_TRUE(editor);
    if (c.act) c.act(*editor);
    h.settle();
    editor = h.shown<TableEditor>("tableEditor");
    c.check(*editor);
  }
}

// The answer has two levels. An empty outer value means the user backed out; a value without a
// table means delete; a value with a table is the new content.
TEST(TableEditorTest, AnswersDoneDeleteOrNothing) {
  // The spaces in " Имя " are deliberate: a trimmed cell would make the unchanged table compare
  // unequal.
  const MdTable table({{QStringLiteral(" Имя "), QStringLiteral("Кол-во")},
                       {QStringLiteral("Яблоки"), QStringLiteral("2")}},
                      {MdAlign::left, MdAlign::center});
  {
    SCOPED_TRACE("Готово without changes gives the table back");
    NotesWindow h;
    auto answer = start(editTable(h.window.get(), table));
    h.settle();
    h.click(h.shown<TableEditor>("tableEditor")->doneButton());
    ASSERT_TRUE(answer->done && answer->value && *answer->value);
    EXPECT_EQ((*answer->value)->table, table);
  }
  {
    SCOPED_TRACE("typed texts come back as typed");
    NotesWindow h;
    auto answer = start(editTable(h.window.get(), table));
    h.settle();
    auto* editor = h.shown<TableEditor>("tableEditor");
    editor->cell(1, 1)->setText(QStringLiteral(" 3 "));
    h.click(editor->addRowButton());
    // The new row's first cell takes what is typed next.
    EXPECT_EQ(QApplication::focusWidget(), editor->cell(2, 0));
    // Typed into whatever has the focus, so the text reaches the new row only if adding it moved
    // the focus there.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pears"));
    h.click(editor->doneButton());
    ASSERT_TRUE(answer->value && *answer->value && (*answer->value)->table);
    // value() gives an empty default when the row or cell is absent, so a missing one fails the
    // comparison and does not crash.
    EXPECT_EQ((*answer->value)->table->rows().value(1).value(1), QStringLiteral(" 3 "));
    EXPECT_EQ((*answer->value)->table->rowCount(), 3);
    EXPECT_EQ((*answer->value)->table->rows().value(2).value(0), QStringLiteral("pears"));
  }
  {
    SCOPED_TRACE("the delete asks, then answers without a table");
    NotesWindow h;
    auto answer = start(editTable(h.window.get(), table));
    h.settle();
    h.click(h.shown<TableEditor>("tableEditor")->deleteButton());
    // The search is limited to the dialog, so a button of the same name elsewhere in the window
    // cannot be picked. The answer comes only after this confirmation.
    h.click(h.shown<QPushButton>("actionButton", h.shown("confirmDialog")));
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_FALSE((*answer->value)->table);
  }
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape answers nothing" : "the close button answers nothing");
    NotesWindow h;
    auto answer = start(editTable(h.window.get(), table));
    h.settle();
    auto* editor = h.shown<TableEditor>("tableEditor");
    if (escape) {
      // Pressed inside a cell, so the line edit must let the key through to the dialog. Unlike
      // click(), keyClick() does not settle the window.
      QTest::keyClick(editor->cell(0, 0), Qt::Key_Escape);
      h.settle();
    } else {
      h.click(h.shown<QToolButton>("closeButton", editor));
    }
    ASSERT_TRUE(answer->done);
    // Finished but empty, which the caller can tell apart from the delete's answer above.
    EXPECT_FALSE(*answer->value);
  }
}

// The cells share the editor's width on a narrow and a wide window, follow
// it when the window changes, and keep a readable width where many columns
// do not fit, the table scrolling sideways.
TEST(TableEditorTest, CellsShareTheEditorsWidth) {
  struct Case {
    int width;
    int columns;
    bool scrolls;
  };
  // Three columns on a narrow and a wide window, two where each gets much more room, and ten at
  // 420, which cannot keep the minimum width without scrolling.
  for (const Case c :
       {Case{420, 3, false}, Case{1600, 3, false}, Case{1600, 2, false}, Case{420, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns at " + std::to_string(c.width));
    NotesWindow h(QSize(c.width, 760));
    auto answer = start(editTable(h.window.get(), wide(c.columns)));
    h.settle();
    auto* editor = h.shown<TableEditor>("tableEditor");
    ASSERT_TRUE(editor);
    auto* scroll = editor->findChild<QScrollArea*>(QStringLiteral("tableScroll"));
    ASSERT_TRUE(scroll);
    const int cellWidth = editor->cell(0, 0)->width();
    for (int column = 1; column < c.columns; ++column) {
      // One pixel is allowed because a width rarely divides evenly among the columns.
      EXPECT_NEAR(editor->cell(0, column)->width(), cellWidth, 1);
    }
    EXPECT_GE(cellWidth, widgets::Metrics::of(editor).px(TableEditor::kMinCellWidth));
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum() > 0, c.scrolls);
    // In a scrolling table the last cell lies outside the viewport, so the checks on its right
    // edge do not apply.
    if (c.scrolls) continue;
    // Together with the rows' menus the cells take the page's width.
    const QWidget* last = editor->cell(0, c.columns - 1);
    // The last cell's right edge in the viewport's coordinates. It must lie beyond three quarters
    // of the width, with the rest left to the rows' menus, and not past the viewport's end.
    const int right = last->mapTo(scroll->viewport(), QPoint(last->width(), 0)).x();
    EXPECT_GT(right, scroll->viewport()->width() * 3 / 4);
    EXPECT_LE(right, scroll->viewport()->width());
    h.window->resize(c.width + 300, 760);
    h.settle();
    // Of 300 more pixels each of three columns should gain 100 and each of two 150; the 20 taken
    // off leaves slack, so gains above 80 and 130 pass.
    EXPECT_GT(editor->cell(0, 0)->width(), cellWidth + 300 / c.columns - 20);
  }
}

TEST(TableEditorTest, SizeQuestionLimits) {
  NotesWindow h;
  auto answer = start(askTableSize(h.window.get()));
  h.settle();
  auto* dialog = h.shown<TableSizeDialog>("tableSizeDialog");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->rows(), 3);
  EXPECT_EQ(dialog->columns(), 3);
  // More clicks than needed: 47 take the rows from 3 to 50 and 7 the columns from 3 to 10. The
  // rest fall on a disabled button, where click() has no effect.
  for (int i = 0; i < 60; ++i) dialog->moreRows()->click();
  for (int i = 0; i < 12; ++i) dialog->moreColumns()->click();
  EXPECT_EQ(dialog->rows(), 50);
  EXPECT_EQ(dialog->columns(), 10);
  EXPECT_FALSE(dialog->moreRows()->isEnabled());
  EXPECT_FALSE(dialog->moreColumns()->isEnabled());
  // Nine clicks go from 10 down to 1, and the remaining three must change nothing.
  for (int i = 0; i < 12; ++i) dialog->lessColumns()->click();
  EXPECT_EQ(dialog->columns(), 1);
  EXPECT_FALSE(dialog->lessColumns()->isEnabled());
  h.click(dialog->createButton());
  ASSERT_TRUE(answer->value && *answer->value);
  // The pair is rows first, then columns.
  EXPECT_EQ(**answer->value, std::make_pair(50, 1));

  // The same window asks again; Escape finishes the task with no size.
  auto cancelled = start(askTableSize(h.window.get()));
  h.settle();
  QTest::keyClick(h.shown<TableSizeDialog>("tableSizeDialog"), Qt::Key_Escape);
  h.settle();
  ASSERT_TRUE(cancelled->done);
  EXPECT_FALSE(*cancelled->value);
}

}  // namespace
}  // namespace features::notes
