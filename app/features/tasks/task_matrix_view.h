#pragma once
// The priority matrix of the task list: the open root tasks of the scope in
// the four quadrants, urgent and important at the top left, the headers
// meeting in the middle. Dragging a task into another quadrant sets both of
// its levels; a quadrant's plus creates a task with its levels. Each
// quadrant's rows are a virtual list painted by a delegate.

#include "features/tasks/task_board_rules.h"
#include "features/tasks/task_paint.h"
#include "widgets/jobs.h"
#include "widgets/row_list_model.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace features::tasks {

class QuadrantView;

class MatrixRowModel final : public widgets::RowListModel<TaskFacts> {
  Q_OBJECT

 public:
  using RowListModel::RowListModel;

 protected:
  QVariant rowData(int i, int role) const override;
};

class MatrixRowDelegate final : public TaskItemDelegate {
  Q_OBJECT

 public:
  MatrixRowDelegate(QuadrantView* quadrant, TaskItemList* list);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paintRow(QPainter& p, const TaskFacts& facts, const QRectF& rect, bool last) const;
  double rowHeight(const TaskFacts& facts, double width) const;
  // The check box of a row at rect.
  QRectF checkRect(const QRectF& rect) const;

 protected:
  QString taskIdAt(const QModelIndex& index) const override;
  void paintItem(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index,
                 bool hover) const override;

 private:
  // The title's room beside the check box and the due label, and its lines.
  double titleWidth(double rowWidth, double dueWidth) const;
  QStringList titleLines(const models::Task& task, double width) const;

  QuadrantView* quadrant_;
};

// The header of a quadrant: its title over "Важно · срочно · n", and the
// plus when the user may add tasks.
class QuadrantHeader final : public QWidget {
  Q_OBJECT

 public:
  QuadrantHeader(Quadrant quadrant, QWidget* parent = nullptr);
  void setState(int count, QColor accent, QColor background, bool canAdd);
  QString titleText() const;
  QString lineText() const;
  QToolButton* addButton() const { return add_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButton();
  Quadrant quadrant_;
  int count_ = 0;
  QColor accent_;
  QColor background_;
  QToolButton* add_;
};

class QuadrantView final : public QWidget {
  Q_OBJECT

 public:
  QuadrantView(platform::ProviderContainer& container, Quadrant quadrant,
               std::optional<QString> projectId, bool showProject, bool headerAtBottom,
               QWidget* parent = nullptr);

  void setTasks(std::vector<TaskFacts> tasks, bool canAdd);
  Quadrant quadrant() const { return quadrant_; }
  bool showProject() const { return showProject_; }
  QuadrantHeader* header() const { return header_; }
  TaskItemList* list() const { return list_; }
  MatrixRowModel* model() const { return model_; }
  bool highlighted() const { return highlighted_; }
  QDateTime now() const { return now_; }

  // Whether the payload is accepted; drop applies it.
  bool handleDrop(const QMimeData* mime, bool drop);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void setHighlighted(bool on);
  void refreshColors();
  void clicked(const QModelIndex& index, const QPoint& pos);
  // Done or open again, with undo (the check box's tap, Space).
  void tick(int row);
  QCoro::Task<void> drop(models::Task task);

  platform::ProviderContainer& container_;
  Quadrant quadrant_;
  std::optional<QString> projectId_;
  bool showProject_;
  bool canAdd_ = false;
  QuadrantHeader* header_;
  QLabel* empty_;
  TaskItemList* list_;
  MatrixRowModel* model_;
  MatrixRowDelegate* delegate_;
  QHash<QString, models::TaskPtr> byId_;  // every task of the matrix, for drops
  bool highlighted_ = false;
  QDateTime now_;

  friend class TaskMatrixView;
  widgets::Jobs jobs_{this};
};

class TaskMatrixView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSideMargin = 12;
  TaskMatrixView(platform::ProviderContainer& container, std::optional<QString> projectId,
                 bool showProject, QWidget* parent = nullptr);

  // The scope's tasks as boardTasks gives them; done ones are left out.
  void setData(const std::vector<models::TaskPtr>& tasks, FactsSource& facts);
  QuadrantView* quadrant(Quadrant q) const { return quadrants_[static_cast<int>(q)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QuadrantView* quadrants_[4] = {};
};

}  // namespace features::tasks
