#pragma once
// The tasks every list shows: a deleted task hides its whole subtree
// (models::liveTasks). The task table's stream passes its lists through one
// LiveTaskFilter, which follows a publish by its changes: while no task is
// hidden the list passes as it is, and a change that neither deletes, brings
// back nor moves a task changes only its own slot. Anything else is worked
// out over the whole table again.

#include "data/table_rows.h"
#include "models/task.h"

#include <QSet>
#include <QString>

namespace data {

class LiveTaskFilter {
 public:
  TableRows<models::Task> operator()(const TableRows<models::Task>& tasks);

 private:
  TableRows<models::Task> whole(const TableRows<models::Task>& tasks);
  // Whether a change may hide or show other tasks than its own.
  bool reshapes(const RowChange<models::Task>& change) const;

  TableRows<models::Task> lastIn_;
  TableRows<models::Task> lastOut_;
  QSet<QString> hidden_;  // ids of the tasks left out: deleted ones and their subtrees
};

}  // namespace data
