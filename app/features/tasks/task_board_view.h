#pragma once
// The board mode of the task list: root tasks as cards in columns, moved
// between columns and reordered by dragging. Columns are widgets (a board
// has a handful); the cards of each are a virtual list painted by a
// delegate. A drop is decided by decideBoardMove and applied here: the moved
// task first (with the undo offer), then the renumbered others one by one.

#include "features/tasks/task_board_rules.h"
#include "features/tasks/task_paint.h"
#include "platform/clock.h"
#include "widgets/jobs.h"
#include "widgets/row_list_model.h"

#include <QFrame>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace features::tasks {

class TaskBoardView;
class BoardColumnView;

struct BoardCardRow {
  models::TaskPtr task;
  bool endSlot = false;  // the 40-pixel space after the last card
  // Read when the card is first asked for (see BoardCardModel::row).
  mutable bool ready = false;
  mutable TaskFacts facts;
  mutable int cachedWidth = -1;
  mutable int cachedHeight = 0;
};

// New cards replace the old by task: a card of the same task keeps its facts
// and height while they hold.
class BoardCardModel final : public widgets::RowListModel<BoardCardRow> {
  Q_OBJECT

 public:
  using RowListModel::RowListModel;
  void setRows(std::vector<BoardCardRow> rows, std::shared_ptr<FactsSource> facts);
  // The card with its facts.
  const BoardCardRow& row(int i) const;

 protected:
  QVariant rowData(int i, int role) const override;

 private:
  HeldFacts facts_;
};

// Paints a card (and the slot's insertion bar above it).
class BoardCardDelegate final : public TaskItemDelegate {
  Q_OBJECT

 public:
  BoardCardDelegate(BoardColumnView* column, TaskItemList* list);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The bar is drawn whole even above a dragged card: it marks the drop.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // The card alone, width wide, for the picture that follows a drag.
  void paintCard(QPainter& p, const BoardCardRow& row, const QRectF& card, bool hover) const;
  double cardHeight(const BoardCardRow& row, double width) const;

 protected:
  QString taskIdAt(const QModelIndex& index) const override;
  void paintItem(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index,
                 bool hover) const override;

 private:
  BoardColumnView* column_;
};

class BoardColumnView final : public QFrame {
  Q_OBJECT

 public:
  BoardColumnView(TaskBoardView* board, models::BoardColumn column, QWidget* parent = nullptr);

  void setTasks(std::vector<models::TaskPtr> tasks, std::shared_ptr<FactsSource> facts,
                bool canAdd);
  const models::BoardColumn& column() const { return column_; }
  const std::vector<models::TaskPtr>& tasks() const { return tasks_; }
  TaskItemList* list() const { return list_; }
  BoardCardModel* model() const { return model_; }
  QToolButton* addButton() const { return add_; }
  // Hover state of a drag, as shown.
  bool highlighted() const { return highlighted_; }
  int barRow() const { return barRow_; }
  bool draggable(const models::Task& task) const;

  // The drop at a position of the list's viewport, or anywhere else in the
  // column (pos nothing): whether it is accepted; drop applies it.
  bool handleDrop(const QMimeData* mime, std::optional<QPoint> listPos, bool drop);
  void clearHover();
  // The column as the target of the drag that hovers it (no slot chosen).
  void hoverAsTarget() { setHover(true, -1); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void setHover(bool highlighted, int barRow);

  TaskBoardView* board_;
  models::BoardColumn column_;
  std::vector<models::TaskPtr> tasks_;
  QLabel* title_;
  QLabel* count_;
  QToolButton* add_;
  QWidget* addSpace_;
  QLabel* empty_;
  TaskItemList* list_;
  BoardCardModel* model_;
  BoardCardDelegate* delegate_;
  bool highlighted_ = false;
  int barRow_ = -1;
};

class TaskBoardView final : public QWidget {
  Q_OBJECT

 public:
  TaskBoardView(platform::ProviderContainer& container, std::optional<QString> projectId,
                bool showProject, QWidget* parent = nullptr);

  // The board's tasks in display order and its columns.
  void setData(std::vector<models::TaskPtr> tasks, std::vector<models::BoardColumn> columns,
               std::shared_ptr<FactsSource> facts);

  platform::ProviderContainer& container() const { return container_; }
  const std::optional<QString>& projectId() const { return projectId_; }
  bool showProject() const { return showProject_; }
  const std::vector<models::BoardColumn>& columns() const { return columns_; }
  int columnCount() const { return static_cast<int>(columnViews_.size()); }
  BoardColumnView* columnView(int i) const { return columnViews_[static_cast<size_t>(i)]; }
  models::TaskPtr taskById(const QString& id) const;

  // A drop on column (before: the slot's task, null for the end slot).
  void move(const models::BoardColumn& target, const std::vector<models::TaskPtr>& targetTasks,
            const models::TaskPtr& task, bool positioned, const models::TaskPtr& before);
  void addTo(const models::BoardColumn& column);
  void open(const models::TaskPtr& task);
  // Done or open again: Space on a card and its accessible toggle.
  void tick(const models::TaskPtr& task);

  // A dragged card over the board at pos (board coordinates), or gone
  // (nothing): near the left or right edge the board scrolls that way.
  void dragHover(std::optional<QPoint> pos);
  QScrollArea* scrollArea() const { return scroll_; }
  // Sideways wheel turns over widget scroll the board.
  void watchWheelOf(QWidget* widget);
  // Pixels per tick of the edge scroll, and the edge's width.
  static constexpr int kEdgeTickMs = 16;
  static constexpr double kEdgeWidth = 56;
  static constexpr double kEdgeStep = 14;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;

 private:
  void edgeTick();

  widgets::Job applyMove(BoardDrop drop);
  void placeColumns();
  double columnWidth() const;

  platform::ProviderContainer& container_;
  std::optional<QString> projectId_;
  bool showProject_;
  std::vector<models::BoardColumn> columns_;
  std::vector<BoardColumnView*> columnViews_;
  std::vector<models::TaskPtr> tasks_;
  // The tasks by id, made when first asked for after setData.
  mutable QHash<QString, models::TaskPtr> byId_;
  mutable bool byIdStale_ = true;
  QScrollArea* scroll_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  std::unique_ptr<platform::Timer> edgeTimer_;
  int edgeDirection_ = 0;          // -1 left, 1 right, 0 none
  std::optional<QPoint> hoverAt_;  // where a drag hovers, in the board's pixels
  widgets::Jobs jobs_{this};
};

}  // namespace features::tasks
