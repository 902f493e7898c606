#pragma once
// A flat list model over a vector of rows: what a virtual list painted by a
// delegate needs. A subclass answers the roles of one row; the index checks
// live here once. A template cannot carry Q_OBJECT, so a subclass that is
// cast with qobject_cast declares it.
//
// New rows arrive whole (the screen rebuilds them from the tables), and
// updateRows tells the views only the difference, by each row's key: rows
// removed, inserted and moved, and rows whose content changed. A view so
// keeps its selection, current row and scroll position with their rows, a
// row that did not change keeps what it cached (its height, its facts), and
// a list of thousands pays for what changed rather than for a reset.

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace widgets {

template <typename Row>
class RowListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows whole: views reset and lose their place.
  void setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }

  // Replaces the rows by `next`, telling views the difference: keyOf(row)
  // names a row (keys are unique within a list; a list that repeats one is
  // taken whole), same(held, next) says whether two rows of one key look the
  // same. A held row that looks the same stays as it is, with what it cached;
  // one that does not is replaced and announced as changed.
  template <typename KeyOf, typename Same>
  void updateRows(std::vector<Row> next, const KeyOf& keyOf, const Same& same) {
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row&>>;
    const int m = static_cast<int>(next.size());
    if (rows_.empty()) {
      // Nothing held, nothing to match: every row is new.
      if (m == 0) return;
      beginInsertRows({}, 0, m - 1);
      rows_ = std::move(next);
      endInsertRows();
      return;
    }
    int lo = 0;
    int oldEnd = static_cast<int>(rows_.size());
    int newEnd = m;
    while (lo < oldEnd && lo < newEnd && keyOf(rows_[lo]) == keyOf(next[lo])) ++lo;
    while (oldEnd > lo && newEnd > lo && keyOf(rows_[oldEnd - 1]) == keyOf(next[newEnd - 1])) {
      --oldEnd;
      --newEnd;
    }
    std::vector<bool> inserted;
    if (lo < oldEnd || lo < newEnd) {
      if (!reshape<Key>(next, lo, oldEnd, newEnd, keyOf, inserted)) {
        setRows(std::move(next));
        return;
      }
    }
    // The keys are next's now, in next's order: what is left are changes.
    int run = -1;
    for (int i = 0; i <= m; ++i) {
      const bool fresh = !inserted.empty() && i < m && inserted[static_cast<std::size_t>(i)];
      const auto at = static_cast<std::size_t>(i);
      const bool changed = i < m && !fresh && !same(rows_[at], next[at]);
      if (changed) {
        rows_[at] = std::move(next[at]);
        if (run < 0) run = i;
      } else if (run >= 0) {
        emit dataChanged(index(run), index(i - 1));
        run = -1;
      }
    }
  }

  // For a caller that knows the difference itself: rows [first, last]
  // removed, rows inserted before row `at`, rows moved, row i replaced
  // (announced as changed).
  void removeRowRange(int first, int last) {
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
  }
  void insertRowRange(int at, std::vector<Row> rows) {
    if (rows.empty()) return;
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
  }
  // Rows [first, last] moved before row `to` (as numbered before the move),
  // which lies outside them.
  void moveRowRange(int first, int last, int to) {
    if (to >= first && to <= last + 1) return;
    beginMoveRows({}, first, last, {}, to);
    if (to < first) {
      std::rotate(rows_.begin() + to, rows_.begin() + first, rows_.begin() + last + 1);
    } else {
      std::rotate(rows_.begin() + first, rows_.begin() + last + 1, rows_.begin() + to);
    }
    endMoveRows();
  }
  void replaceRow(int i, Row row) {
    rows_[static_cast<std::size_t>(i)] = std::move(row);
    emit dataChanged(index(i), index(i));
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
  // Brings rows_[lo, oldEnd) to next's keys of [lo, newEnd): removals, one
  // reordering of the rows kept, insertions (marked in `inserted`). False
  // when a key repeats, before anything changed.
  template <typename Key, typename KeyOf>
  bool reshape(std::vector<Row>& next, int lo, int oldEnd, int newEnd, const KeyOf& keyOf,
               std::vector<bool>& inserted) {
    QHash<Key, int> wanted;  // next's keys in the window, with their rows
    wanted.reserve(newEnd - lo);
    for (int j = lo; j < newEnd; ++j) wanted.insert(keyOf(next[static_cast<std::size_t>(j)]), j);
    QSet<Key> held;
    held.reserve(oldEnd - lo);
    for (int i = lo; i < oldEnd; ++i) held.insert(keyOf(rows_[static_cast<std::size_t>(i)]));
    if (wanted.size() != newEnd - lo || held.size() != oldEnd - lo) return false;

    // Removed, the last first, a run at a time.
    for (int i = oldEnd - 1; i >= lo; --i) {
      if (wanted.contains(keyOf(rows_[static_cast<std::size_t>(i)]))) continue;
      const int last = i;
      while (i > lo && !wanted.contains(keyOf(rows_[static_cast<std::size_t>(i - 1)]))) --i;
      beginRemoveRows({}, i, last);
      rows_.erase(rows_.begin() + i, rows_.begin() + last + 1);
      endRemoveRows();
      oldEnd -= last - i + 1;
    }

    // The rows kept, into next's order at once where it differs.
    std::vector<int> target;
    target.reserve(static_cast<std::size_t>(oldEnd - lo));
    for (int i = lo; i < oldEnd; ++i)
      target.push_back(wanted.value(keyOf(rows_[static_cast<std::size_t>(i)])));
    if (!std::is_sorted(target.begin(), target.end())) {
      emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
      std::vector<int> order(target.size());
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(), [&](int a, int b) { return target[a] < target[b]; });
      std::vector<int> placeOf(order.size());
      for (std::size_t r = 0; r < order.size(); ++r) placeOf[order[r]] = lo + static_cast<int>(r);
      const QModelIndexList from = persistentIndexList();
      QModelIndexList to;
      to.reserve(from.size());
      for (const QModelIndex& index : from) {
        const int row = index.row();
        to.push_back(row >= lo && row < oldEnd ? this->index(placeOf[row - lo]) : index);
      }
      std::vector<Row> moved;
      moved.reserve(order.size());
      for (int k : order) moved.push_back(std::move(rows_[static_cast<std::size_t>(lo + k)]));
      std::move(moved.begin(), moved.end(), rows_.begin() + lo);
      changePersistentIndexList(from, to);
      emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // Inserted, a run at a time, in order: every row before a run is in its
    // place already.
    for (int j = lo; j < newEnd; ++j) {
      if (held.contains(keyOf(next[static_cast<std::size_t>(j)]))) continue;
      int last = j;
      while (last + 1 < newEnd && !held.contains(keyOf(next[static_cast<std::size_t>(last + 1)])))
        ++last;
      beginInsertRows({}, j, last);
      rows_.insert(rows_.begin() + j, std::make_move_iterator(next.begin() + j),
                   std::make_move_iterator(next.begin() + last + 1));
      endInsertRows();
      if (inserted.empty()) inserted.resize(next.size());
      for (int k = j; k <= last; ++k) inserted[static_cast<std::size_t>(k)] = true;
      j = last;
    }
    return true;
  }

  std::vector<Row> rows_;
};

}  // namespace widgets
