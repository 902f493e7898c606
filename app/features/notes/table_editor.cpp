/*
 * Edits a Markdown table as a grid of text fields, and asks for the size of a new one. While the
 * editor is open the fields hold the current text; rows_ is a copy used for changes of shape. Such
 * a change first reads the fields back into rows_, alters rows_ and, for columns, aligns_, and
 * then calls rebuild, which fits the fields and menus to them. Skipping the first step would lose
 * what was typed since the last rebuild. Both dialogs are awaited as coroutines and answer through
 * closeWith.
 */
#include "features/notes/table_editor.h"

#include "l10n/l10n.h"
#include "platform/async.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/route.h"
#include "widgets/safe_text.h"
#include "widgets/text_limits.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::notes {

using core::MdAlign;
using core::MdTable;

namespace {

// The button shows no text, so the tooltip doubles as its accessible name. It is made without a
// parent; the layout it is added to supplies one.
QToolButton* tableIconButton(const QString& icon, const QString& tooltip, QWidget* context) {
  auto* button = new QToolButton;
  const widgets::Metrics m = widgets::Metrics::of(context);
  button->setIcon(
      widgets::icon(icon, widgets::schemeColor(context, &core::ColorScheme::onSurface)));
  button->setIconSize(QSize(m.px(20), m.px(20)));
  button->setAutoRaise(true);
  widgets::setStyleProperty(button, widgets::kVariantProperty, QStringLiteral("icon"));
  widgets::setToolTipText(button, tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

// An unset alignment looks like left in a field, yet aligns_ keeps the two apart, so opening and
// closing the editor does not turn one into the other.
Qt::Alignment alignmentOf(MdAlign align) {
  switch (align) {
    case MdAlign::center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case MdAlign::right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case MdAlign::left:
    case MdAlign::none:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Qt reads an ampersand in an action's text as a shortcut mark, hence the escaping helper.
QAction* addMenuEntry(QMenu* menu, const QString& text, bool enabled = true) {
  QAction* action = menu->addAction(widgets::mnemonicSafe(text));
  action->setEnabled(enabled);
  return action;
}

}  // namespace

// ---- TableEditor -------------------------------------------------------------------

TableEditor::TableEditor(MdTable table, bool canDelete, QWidget* parent)
    : QWidget(parent), rows_(table.rows()), aligns_(table.aligns()) {
  setObjectName(QStringLiteral("tableEditor"));
  // The rest of the class counts on at least one row: rebuild takes the number of columns from the
  // first. The alignments are then padded to that width, so that each column has one to index.
  if (rows_.isEmpty()) rows_ = MdTable::empty(1, 1).rows();
  while (aligns_.size() < rows_.front().size()) aligns_.append(MdAlign::none);
  const widgets::Metrics m = widgets::Metrics::of(this);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("tableAppBar"));
  widgets::setStyleProperty(bar, "surface", QStringLiteral("appBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(m.px(4), m.px(8), m.px(12), m.px(8));
  barRow->setSpacing(m.px(4));
  QToolButton* close = tableIconButton(QStringLiteral("close"), l10n::tr("Закрыть"), this);
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QToolButton::clicked, this, [this] { widgets::dismiss(this); });
  barRow->addWidget(close);
  QLabel* title = widgets::plainLabel(l10n::tr("Таблица"));
  title->setObjectName(QStringLiteral("sheetTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  barRow->addWidget(title, 1);
  if (canDelete) {
    delete_ = tableIconButton(QStringLiteral("delete"), l10n::tr("Удалить таблицу"), this);
    delete_->setObjectName(QStringLiteral("deleteTableButton"));
    connect(delete_, &QToolButton::clicked, this,
            [this] { jobs_.run(QStringLiteral("notes.table.delete"), askDelete()); });
    barRow->addWidget(delete_);
  }
  done_ = new QPushButton;
  done_->setObjectName(QStringLiteral("doneButton"));
  widgets::setButtonText(done_, l10n::tr("Готово"));
  widgets::setVariant(done_, widgets::ButtonVariant::text);
  // The table is read from the fields at the moment of the click, so no separate commit of the
  // last edited cell is needed.
  connect(done_, &QPushButton::clicked, this,
          [this] { widgets::closeWith(this, TableEditResult{this->table()}); });
  barRow->addWidget(done_);
  outer->addWidget(bar);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("tableScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the width of the scroll area, so the cells stretch on a wide screen;
  // when their minimum widths no longer fit, the area scrolls.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(m.px(16), m.px(8), m.px(16), m.px(16));
  column->setSpacing(m.px(8));
  QLabel* hint = widgets::plainLabel(l10n::tr("Первая строка — заголовок таблицы"));
  hint->setObjectName(QStringLiteral("tableHint"));
  widgets::setTextRole(hint, widgets::TextRole::bodySmall);
  widgets::setStyleProperty(hint, "muted", true);
  column->addWidget(hint);
  grid_ = new QWidget;
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setHorizontalSpacing(m.px(6));
  gridLayout_->setVerticalSpacing(m.px(6));
  column->addWidget(grid_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(m.px(8));
  const QColor primary = widgets::schemeColor(this, &core::ColorScheme::primary);
  addRow_ = new QPushButton;
  addRow_->setObjectName(QStringLiteral("addRowButton"));
  widgets::setButtonText(addRow_, l10n::tr("Строка"));
  addRow_->setIcon(widgets::icon(QStringLiteral("add"), primary));
  widgets::setVariant(addRow_, widgets::ButtonVariant::text);
  connect(addRow_, &QPushButton::clicked, this, [this] {
    // Appends below the last row. The new row's fields exist once insertRow returns, which is why
    // the focus is moved after it.
    insertRow(rowCount());
    // Typing goes on in the new row, not into the button (where Space would
    // add another).
    cell(rowCount() - 1, 0)->setFocus(Qt::OtherFocusReason);
  });
  addColumn_ = new QPushButton;
  addColumn_->setObjectName(QStringLiteral("addColumnButton"));
  widgets::setButtonText(addColumn_, l10n::tr("Столбец"));
  addColumn_->setIcon(widgets::icon(QStringLiteral("add"), primary));
  widgets::setVariant(addColumn_, widgets::ButtonVariant::text);
  connect(addColumn_, &QPushButton::clicked, this, [this] { insertColumn(columnCount()); });
  buttons->addWidget(addRow_);
  buttons->addWidget(addColumn_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  // Creates the first fields from rows_; until this call texts() would return no rows.
  rebuild();
}

// Text comes from the fields and alignment from aligns_, which setAlign keeps current without a
// rebuild.
MdTable TableEditor::table() const { return MdTable(texts(), aligns_); }

// Reads the fields by position, so the result has the shape of the last rebuild.
QList<QStringList> TableEditor::texts() const {
  QList<QStringList> out;
  out.reserve(qsizetype(cells_.size()));
  for (const auto& row : cells_) {
    QStringList line;
    for (const QLineEdit* field : row) line.append(field->text());
    out.append(line);
  }
  return out;
}

// As wide as the present table, because rebuild reads a text for each column of each row.
QStringList TableEditor::emptyRow() const {
  QStringList row;
  for (int i = 0; i < columnCount(); ++i) row.append(QString());
  return row;
}

// Takes positions from 0 up to the column count, which appends. Texts and alignments shift
// together: at 1, the row a, b becomes a, empty, b, and left, right becomes left, none, right.
void TableEditor::insertColumn(int at) {
  rows_ = texts();
  for (QStringList& row : rows_) row.insert(at, QString());
  aligns_.insert(at, MdAlign::none);
  rebuild();
}

void TableEditor::removeColumn(int at) {
  // The last column stays, as a table without columns would leave nothing to edit; rebuild
  // disables the menu entry in the same case.
  if (columnCount() <= 1) return;
  rows_ = texts();
  for (QStringList& row : rows_) row.removeAt(at);
  aligns_.removeAt(at);
  rebuild();
}

// Inserting at 0 makes the new blank row the header, since the header is whichever row stands
// first, and the old header becomes an ordinary row.
void TableEditor::insertRow(int at) {
  rows_ = texts();
  rows_.insert(at, emptyRow());
  rebuild();
}

void TableEditor::removeRow(int at) {
  // Keeps the first row that rebuild depends on. Removing row 0 of a longer table turns the next
  // row into the header.
  if (rowCount() <= 1) return;
  rows_ = texts();
  rows_.removeAt(at);
  rebuild();
}

// The shape does not change, so the column's fields are updated in place and the cursor and typed
// text stay untouched.
void TableEditor::setAlign(int column, MdAlign align) {
  aligns_[column] = align;
  for (const auto& row : cells_) row[column]->setAlignment(alignmentOf(align));
}

// Fits the fields to rows_ and aligns_: surplus fields go, missing ones are made, texts are
// written, and the menus are built anew. It needs rows_ to hold at least one row, with all rows of
// equal width.
void TableEditor::rebuild() {
  // Fields stay where they are by position: the field at (row, column) keeps
  // being that cell's field and only takes the new text.
  const widgets::Metrics m = widgets::Metrics::of(this);
  while (QLayoutItem* item = gridLayout_->takeAt(0)) delete item;
  // Just the layout's items were deleted above, not the widgets in them; the fields remain
  // children of grid_ and are placed again below.
  const int rowsWanted = int(rows_.size());
  const int columnsWanted = int(rows_.front().size());
  // Surplus fields are taken from the end whichever column was removed. Removing the first of a,
  // b, c deletes the third field, and the first two take the texts b and c.
  for (auto& row : cells_) {
    while (int(row.size()) > columnsWanted) {
      delete row.back();
      row.pop_back();
    }
  }
  while (int(cells_.size()) > rowsWanted) {
    for (QLineEdit* field : cells_.back()) delete field;
    cells_.pop_back();
  }
  // Shrinking is done by now, with the fields deleted; this adds empty rows, which the loop fills
  // with fields.
  cells_.resize(rowsWanted);
  for (int r = 0; r < rowsWanted; ++r) {
    auto& row = cells_[r];
    while (int(row.size()) < columnsWanted) {
      auto* field = new QLineEdit(grid_);
      field->setObjectName(QStringLiteral("tableCell"));
      widgets::limitLength(field, widgets::text_limits::cell);
      field->setMinimumWidth(m.px(kMinCellWidth));
      field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      row.push_back(field);
    }
    for (int c = 0; c < columnsWanted; ++c) {
      QLineEdit* field = row[c];
      // Setting a text moves the cursor to the end and clears the field's undo history, so a field
      // that already holds the right text is left alone.
      if (field->text() != rows_[r][c]) field->setText(rows_[r][c]);
      field->setAlignment(alignmentOf(aligns_[c]));
      // Worked out for each field on each pass, because a field can become or stop being part of
      // the header when rows are inserted or removed above.
      const bool header = r == 0;
      QFont font = field->font();
      font.setWeight(header ? QFont::DemiBold : QFont::Normal);
      field->setFont(font);
      field->setPlaceholderText(header ? l10n::tr("Заголовок") : QString());
      widgets::setStyleProperty(field, "filled", header);
      // Layout row 0 belongs to the column menus, so cells start one lower. In a table of 2 rows
      // and 3 columns the cells take layout rows 1 and 2, columns 0 to 2, and the row menus stand
      // in column 3.
      gridLayout_->addWidget(field, r + 1, c);
    }
  }

  // A menu may be running the action that led here: the buttons and their
  // menus go on a later turn.
  for (QToolButton* button : menuButtons_) {
    // Hidden at once, since the deferred deletion would otherwise leave the old buttons visible
    // under the new ones for a while.
    button->hide();
    button->deleteLater();
  }
  // Emptied together, as the menus are children of the buttons and go with them.
  menuButtons_.clear();
  columnMenus_.clear();
  rowMenus_.clear();
  const bool oneColumn = columnsWanted <= 1;
  for (int c = 0; c < columnsWanted; ++c) {
    QToolButton* button =
        tableIconButton(QStringLiteral("more_horiz"),
                        l10n::tr("Столбец {n}", {{"n", QString::number(c + 1)}}), this);
    button->setObjectName(QStringLiteral("columnMenuButton"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    // Each handler captures its column number by value. The number stays right because any change
    // of shape ends in a rebuild, which replaces the menus.
    connect(addMenuEntry(menu, l10n::tr("Вставить столбец слева")), &QAction::triggered, this,
            [this, c] { insertColumn(c); });
    // One past this column, which for the last one means appending.
    connect(addMenuEntry(menu, l10n::tr("Вставить столбец справа")), &QAction::triggered, this,
            [this, c] { insertColumn(c + 1); });
    connect(addMenuEntry(menu, l10n::tr("Удалить столбец"), !oneColumn), &QAction::triggered, this,
            [this, c] { removeColumn(c); });
    menu->addSeparator();
    connect(addMenuEntry(menu, l10n::tr("По левому краю")), &QAction::triggered, this,
            [this, c] { setAlign(c, MdAlign::left); });
    connect(addMenuEntry(menu, l10n::tr("По центру")), &QAction::triggered, this,
            [this, c] { setAlign(c, MdAlign::center); });
    connect(addMenuEntry(menu, l10n::tr("По правому краю")), &QAction::triggered, this,
            [this, c] { setAlign(c, MdAlign::right); });
    button->setMenu(menu);
    gridLayout_->addWidget(button, 0, c, Qt::AlignHCenter);
    menuButtons_.push_back(button);
    columnMenus_.push_back(menu);
  }
  const bool oneRow = rowsWanted <= 1;
  for (int r = 0; r < rowsWanted; ++r) {
    QToolButton* button = tableIconButton(QStringLiteral("more_vert"), l10n::tr("Строка"), this);
    button->setObjectName(QStringLiteral("rowMenuButton"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    connect(addMenuEntry(menu, l10n::tr("Вставить строку выше")), &QAction::triggered, this,
            [this, r] { insertRow(r); });
    connect(addMenuEntry(menu, l10n::tr("Вставить строку ниже")), &QAction::triggered, this,
            [this, r] { insertRow(r + 1); });
    connect(addMenuEntry(menu, l10n::tr("Удалить строку"), !oneRow), &QAction::triggered, this,
            [this, r] { removeRow(r); });
    button->setMenu(menu);
    // The first column after the cells, so it moves when the number of columns changes.
    gridLayout_->addWidget(button, r + 1, columnsWanted);
    menuButtons_.push_back(button);
    rowMenus_.push_back(menu);
  }
  // The columns of cells share the width; the rows' menus keep theirs.
  for (int c = 0; c < gridLayout_->columnCount(); ++c) {
    // A grid layout keeps its columns after their items are gone, so the leftovers need their
    // stretch reset. Going from 3 columns to 2 leaves layout columns 0 to 3: 0 and 1 get 1, while
    // the menus' column 2 and the unused 3 get 0.
    gridLayout_->setColumnStretch(c, c < columnsWanted ? 1 : 0);
  }
  addColumn_->setEnabled(columnsWanted < kMaxAppendedColumns);
  grid_->adjustSize();
}

// Asks first and closes the editor on a yes; on a no the coroutine ends and the editor stays open
// with its text.
widgets::Job TableEditor::askDelete() {
  QCoro::Task<bool> asking = widgets::confirm(this, l10n::tr("Удалить таблицу?"));
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  // A result without a table tells the caller to delete it, which sets it apart from the table
  // that the done button returns.
  widgets::closeWith(this, TableEditResult{std::nullopt});
}

// Opens the editor over the full screen and waits for its answer. The returned optional is a
// different one from the optional inside the result, whose emptiness means deletion, so a caller
// has to test both.
QCoro::Task<std::optional<TableEditResult>> editTable(QWidget* parent, MdTable table,
                                                      bool canDelete) {
  auto* editor = new TableEditor(std::move(table), canDelete);
  widgets::ModalOptions options;
  options.placement = widgets::ModalPlacement::fullScreen;
  options.owner = parent;
  QCoro::Task<std::optional<TableEditResult>> answer =
      widgets::ModalLayer::of(parent)->openAs<TableEditResult>(editor, options);
  co_return co_await std::move(answer);
}

// ---- TableSizeDialog ---------------------------------------------------------------

TableSizeDialog::TableSizeDialog(QWidget* parent)
    : widgets::DialogBox(l10n::tr("Новая таблица"), parent) {
  setObjectName(QStringLiteral("tableSizeDialog"));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  const QColor onSurface = widgets::schemeColor(this, &core::ColorScheme::onSurface);
  // Builds one line with a number between a minus and a plus button. It fills the label pointer
  // passed by reference and stores the buttons at index and index + 1, so rows use slots 0 and 1
  // and columns 2 and 3.
  auto stepper = [&](const QString& label, int index, QLabel*& number, int* value, int max) {
    auto* line = new QHBoxLayout;
    line->addWidget(widgets::plainLabel(label), 1);
    auto* less = new QPushButton;
    less->setIcon(widgets::icon(QStringLiteral("remove"), onSurface));
    widgets::setVariant(less, widgets::ButtonVariant::text);
    widgets::setToolTipText(less, l10n::tr("Меньше"));
    less->setAccessibleName(l10n::tr("Меньше"));
    auto* more = new QPushButton;
    more->setIcon(widgets::icon(QStringLiteral("add"), onSurface));
    widgets::setVariant(more, widgets::ButtonVariant::text);
    widgets::setToolTipText(more, l10n::tr("Больше"));
    more->setAccessibleName(l10n::tr("Больше"));
    number = widgets::plainLabel(QString());
    number->setAlignment(Qt::AlignCenter);
    number->setMinimumWidth(widgets::Metrics::of(this).px(32));
    // The handlers outlive this helper's call, so they copy the pointer and the limit; the pointer
    // leads to a member of the dialog, which stays valid as long as they do.
    connect(less, &QPushButton::clicked, this, [this, value] {
      *value = std::max(1, *value - 1);
      refresh();
    });
    connect(more, &QPushButton::clicked, this, [this, value, max] {
      *value = std::min(max, *value + 1);
      refresh();
    });
    line->addWidget(less);
    line->addWidget(number);
    line->addWidget(more);
    buttons_[index] = less;
    buttons_[index + 1] = more;
    column->addLayout(line);
  };
  stepper(l10n::tr("Строк (с заголовком)"), 0, rowsLabel_, &rows_, kMaxRows);
  stepper(l10n::tr("Столбцов"), 2, columnsLabel_, &columns_, kMaxColumns);
  addContent(content);
  QPushButton* cancel = addButton(l10n::tr("Отмена"), widgets::ButtonVariant::text);
  connect(cancel, &QPushButton::clicked, this, [this] { widgets::dismiss(this); });
  create_ = addButton(l10n::tr("Создать"), widgets::ButtonVariant::filled);
  // Reads the members at the click, rows first and then columns, the order in which callers get
  // the pair.
  connect(create_, &QPushButton::clicked, this,
          [this] { widgets::closeWith(this, std::pair<int, int>(rows_, columns_)); });
  // Runs after both steppers have set their labels and buttons, and shows the starting numbers.
  refresh();
}

// Disables a button when its number stands at its limit: at 1 row the minus is off, at kMaxRows
// the plus is. The clicks clamp to the same bounds.
void TableSizeDialog::refresh() {
  rowsLabel_->setText(QString::number(rows_));
  columnsLabel_->setText(QString::number(columns_));
  buttons_[0]->setEnabled(rows_ > 1);
  buttons_[1]->setEnabled(rows_ < kMaxRows);
  buttons_[2]->setEnabled(columns_ > 1);
  buttons_[3]->setEnabled(columns_ < kMaxColumns);
}

// The first number of the answer includes the header row, as the dialog's label says, so 3 means a
// header and two rows below it.
QCoro::Task<std::optional<std::pair<int, int>>> askTableSize(QWidget* parent) {
  widgets::ModalOptions options;
  options.owner = parent;
  options.maxWidth = 400;
  QCoro::Task<std::optional<std::pair<int, int>>> answer =
      widgets::ModalLayer::of(parent)->openAs<std::pair<int, int>>(new TableSizeDialog, options);
  co_return co_await std::move(answer);
}

}  // namespace features::notes
