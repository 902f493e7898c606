#pragma once
// The list mode of the task list as one flat, virtual list: a row per day
// section, per visible task of the tree (depth first, collapsed subtrees
// left out), the done section's header and the space at the end. A model
// holds the rows, a delegate paints them and knows where their controls
// are, so ten thousand tasks cost ten thousand small structs, not widgets.

#include "core/color_scheme.h"
#include "features/tasks/task_paint.h"
#include "features/tasks/task_rules.h"
#include "widgets/row_list_model.h"

#include <QFont>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

namespace features::tasks {

struct TaskListRow {
  enum class Kind { section, task, doneHeader, tail };
  Kind kind = Kind::task;
  QString key;         // a task's id; for the other kinds their own name
  QString text;        // section: "{title} · {n}"; done header: "Выполнено ({n})"
  bool error = false;  // section: the overdue one
  bool shown = false;  // done header: the done rows follow
  // Task rows:
  models::TaskPtr task;
  int depth = 0;
  bool hasChildren = false;
  bool collapsed = false;
  int doneChildren = 0;
  int childCount = 0;
  // Filled in by the model when the row is first asked for, so a long list
  // formats only the rows that are shown.
  mutable bool ready = false;
  mutable TaskFacts facts;
  mutable std::vector<MetaItem> meta;
  mutable int cachedWidth = -1;
  mutable int cachedHeight = 0;
};

struct ListRowsInput {
  const TaskTree* tree = nullptr;
  bool groupByDay = false;
  bool showDone = false;
  bool showProject = false;
  QSet<QString> collapsed;
  QDateTime now;
};

// The rows in display order, their facts not yet read.
std::vector<TaskListRow> buildListRows(const ListRowsInput& input);
// Reads a task row's facts and meta line (meta colours from scheme).
void completeRow(const TaskListRow& row, FactsSource& facts, const core::ColorScheme& scheme,
                 bool showProject);

// Whether two rows of one key show the same, facts aside.
bool sameRow(const TaskListRow& a, const TaskListRow& b);

class TaskListModel;
class TaskTreeKeeper;
// Brings the model's rows, buildListRows of the keeper's tree before its last
// update under the same input otherwise, to buildListRows(input) of the tree
// now (input.tree), building again only the trees the followed changes are
// in: moved, removed, inserted and changed rows as updateRows would tell
// them. False, with the model as it was, where the keeper built the tree
// whole or the rows are grouped by day, or the done section comes or goes.
bool followListRows(TaskListModel& model, const ListRowsInput& input, const TaskTreeKeeper& keeper);

// rows() gives the rows as built; a task row's facts only once row() gave it.
// New rows replace the old by key: a row that shows the same keeps its facts
// and height while they hold (the same tables, no time they turn on passed).
class TaskListModel final : public widgets::RowListModel<TaskListRow> {
  Q_OBJECT

 public:
  using RowListModel::RowListModel;

  void setRows(std::vector<TaskListRow> rows, std::shared_ptr<FactsSource> facts = nullptr,
               core::ColorScheme scheme = {}, bool showProject = false);
  // setRows in two steps, for rows that follow the changes: the facts
  // source first, true when what the rows read holds; then the rows.
  bool renewFacts(std::shared_ptr<FactsSource> facts, core::ColorScheme scheme, bool showProject);
  void takeRows(std::vector<TaskListRow> rows, bool factsHold);
  const TaskListRow& row(int i) const;

 protected:
  QVariant rowData(int i, int role) const override;

 private:
  HeldFacts facts_;
  core::ColorScheme scheme_;
  bool showProject_ = false;
};

// Where the parts of a task row are, for painting and for clicks.
struct TaskRowGeometry {
  QRectF toggle;
  QRectF check;  // the check box or the pending mark
  QRectF urgency;
  QRectF importance;
  QRectF title;
  QStringList titleLines;      // a task's title as it is drawn
  std::vector<MetaItem> meta;  // placed
  QRectF button;               // done header: "Скрыть" / "Показать"
  int height = 0;
};

struct ListFonts {
  QFont title;
  QFont meta;
  QFont header;
  QFont button;
};
ListFonts listFonts(const QWidget* view);

class TaskListDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TaskListDelegate(TaskListModel* model, QWidget* view);

  TaskRowGeometry geometry(const TaskListRow& row, const QRect& rect) const;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  TaskListModel* model_;
  QWidget* view_;
};

}  // namespace features::tasks
