#pragma once
// A Markdown table edited as a grid of cells instead of its pipe syntax, and
// the size question asked before a new table. The answer says what to do
// with the table; putting it back into the note is the caller's work.

#include "core/markdown/markdown_model.h"
#include "widgets/dialog_box.h"
#include "widgets/jobs.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace features::notes {

// With a table: replace the table with it; without: delete the table.
struct TableEditResult {
  std::optional<core::MdTable> table;
};

class TableEditor final : public QWidget {
  Q_OBJECT

 public:
  // Cells share the editor's width; below this each keeps its width and
  // the table scrolls sideways.
  static constexpr int kMinCellWidth = 96;
  // "Столбец" adds no column beyond this; the column menus' inserts may.
  static constexpr int kMaxAppendedColumns = 20;

  explicit TableEditor(core::MdTable table, bool canDelete = true, QWidget* parent = nullptr);

  int rowCount() const { return int(cells_.size()); }
  int columnCount() const { return cells_.empty() ? 0 : int(cells_.front().size()); }
  QLineEdit* cell(int row, int column) const { return cells_[row][column]; }
  QMenu* columnMenu(int column) const { return columnMenus_[column]; }
  QMenu* rowMenu(int row) const { return rowMenus_[row]; }
  QPushButton* addRowButton() const { return addRow_; }
  QPushButton* addColumnButton() const { return addColumn_; }
  QPushButton* doneButton() const { return done_; }
  QToolButton* deleteButton() const { return delete_; }
  // The table as typed now.
  core::MdTable table() const;

 private:
  widgets::Job askDelete();
  void insertColumn(int at);
  void removeColumn(int at);
  void insertRow(int at);
  void removeRow(int at);
  void setAlign(int column, core::MdAlign align);
  QStringList emptyRow() const;
  void rebuild();
  QList<QStringList> texts() const;

  QList<QStringList> rows_;  // the model between rebuilds
  QList<core::MdAlign> aligns_;
  std::vector<std::vector<QLineEdit*>> cells_;
  std::vector<QMenu*> columnMenus_;
  std::vector<QMenu*> rowMenus_;
  std::vector<QToolButton*> menuButtons_;
  QWidget* grid_;
  QGridLayout* gridLayout_;
  QPushButton* addRow_;
  QPushButton* addColumn_;
  QPushButton* done_;
  QToolButton* delete_ = nullptr;
  widgets::Jobs jobs_{this};
};

// The size question: rows (with the header) and columns, both from 3.
class TableSizeDialog final : public widgets::DialogBox {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 50;
  static constexpr int kMaxColumns = 10;

  explicit TableSizeDialog(QWidget* parent = nullptr);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  QPushButton* lessRows() const { return buttons_[0]; }
  QPushButton* moreRows() const { return buttons_[1]; }
  QPushButton* lessColumns() const { return buttons_[2]; }
  QPushButton* moreColumns() const { return buttons_[3]; }
  QPushButton* createButton() const { return create_; }

 private:
  void refresh();
  int rows_ = 3;
  int columns_ = 3;
  QPushButton* buttons_[4] = {};
  QLabel* rowsLabel_ = nullptr;
  QLabel* columnsLabel_ = nullptr;
  QPushButton* create_ = nullptr;
};

// The editor as a full-screen dialog page; nothing when it was closed any
// other way than "Готово" or the delete.
QCoro::Task<std::optional<TableEditResult>> editTable(QWidget* parent, core::MdTable table,
                                                      bool canDelete = true);
// Rows and columns, or nothing when cancelled or dismissed.
QCoro::Task<std::optional<std::pair<int, int>>> askTableSize(QWidget* parent);

}  // namespace features::notes
