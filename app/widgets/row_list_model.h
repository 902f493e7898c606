#pragma once
// A flat list model over a vector of rows that is replaced whole: what a
// virtual list painted by a delegate needs. A subclass answers the roles of
// one row; the index checks and the reset live here once. A template cannot
// carry Q_OBJECT, so a subclass that is cast with qobject_cast declares it.

#include <QAbstractListModel>

#include <utility>
#include <vector>

namespace widgets {

template <typename Row>
class RowListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Views reset: rows are rebuilt whole, so no finer change is known.
  void setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    return rowData(index.row(), role);
  }

 protected:
  // The answer for row i, which is in range.
  virtual QVariant rowData(int i, int role) const = 0;

 private:
  std::vector<Row> rows_;
};

}  // namespace widgets
