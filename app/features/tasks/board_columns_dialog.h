#pragma once
// The dialog in which the user renames, marks, moves, adds and deletes the
// columns of a board, or goes back to the default columns. It works on a
// copy and stores nothing: the caller saves what it returns.

#include "models/project.h"
#include "widgets/dialog_box.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace features::tasks {

class BoardColumnsEditor final : public widgets::DialogBox {
  Q_OBJECT

 public:
  explicit BoardColumnsEditor(std::vector<models::BoardColumn> columns, QWidget* parent = nullptr);

  int count() const { return static_cast<int>(columns_.size()); }
  QLineEdit* field(int i) const { return rows_[static_cast<size_t>(i)].field; }
  QCheckBox* doneBox(int i) const { return rows_[static_cast<size_t>(i)].done; }
  QToolButton* leftButton(int i) const { return rows_[static_cast<size_t>(i)].left; }
  QToolButton* deleteButton(int i) const { return rows_[static_cast<size_t>(i)].remove; }
  QPushButton* addColumnButton() const { return add_; }
  QPushButton* defaultsButton() const { return defaults_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  const std::vector<models::BoardColumn>& columns() const { return columns_; }

  // The columns as the fields say, or nothing (with the message shown) when
  // they lack an open or a done column.
  std::optional<std::vector<models::BoardColumn>> result() const;

 private:
  struct Row {
    QWidget* widget = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox* done = nullptr;
    QToolButton* left = nullptr;
    QToolButton* remove = nullptr;
  };
  void rebuild();
  void takeTexts();

  std::vector<models::BoardColumn> columns_;
  std::vector<QString> texts_;
  QHash<QString, QString> shownLabels_;  // the label each column opened with
  std::vector<Row> rows_;
  QVBoxLayout* rowsLayout_;
  QPushButton* add_;
  QPushButton* defaults_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// The new columns, or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<std::vector<models::BoardColumn>>> editBoardColumns(
    QWidget* context, std::vector<models::BoardColumn> columns);

}  // namespace features::tasks
