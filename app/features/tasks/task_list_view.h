#pragma once
// The tasks of one scope in the view the user chose (a list, a board or the
// priority matrix), under the toolbar the three share: view switch, sort,
// grouping by day, board columns and level filters. The tasks screen and the
// project screen embed it. The filter, the view and the grouping are shared
// with every other task list; the collapsed subtrees and the filter panel
// belong to this view.

#include "features/tasks/task_board_rules.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_rules.h"
#include "features/tasks/task_tree.h"
#include "platform/providers.h"
#include "state/settings_providers.h"
#include "widgets/jobs.h"

#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QStackedWidget;

namespace widgets {
class AsyncViewBase;
class EmptyState;
}  // namespace widgets

namespace features::tasks {

class LevelFilter;
class TaskBoardView;
class TaskItemList;
class TaskListDelegate;
class TaskListModel;
class TaskMatrixView;

// A task is in scope when it belongs to the project; without one, when it is
// personal (personalOnly) or mine (every task while the user is unknown).
TaskScope taskScope(const std::optional<QString>& projectId, bool personalOnly,
                    const std::optional<QString>& userId);

class TaskListView final : public QWidget {
  Q_OBJECT

 public:
  TaskListView(platform::ProviderContainer& container, std::optional<QString> projectId,
               bool personalOnly, bool showProject, QWidget* parent = nullptr);
  ~TaskListView() override;

  const std::optional<QString>& projectId() const { return projectId_; }
  bool personalOnly() const { return personalOnly_; }
  bool showProject() const { return showProject_; }

  // The parts, for tests and the screen.
  widgets::AsyncViewBase* async() const { return async_; }
  state::TaskView view() const { return view_; }
  QToolButton* viewButton(state::TaskView view) const;
  QLabel* sortLabel() const { return sortLabel_; }
  QToolButton* groupButton() const { return group_; }
  QToolButton* columnsButton() const { return columns_; }
  QToolButton* sortButton() const { return sort_; }
  QToolButton* filterButton() const { return filter_; }
  QWidget* filterPanel() const { return panel_; }
  LevelFilter* urgencyFilter() const { return urgencyFilter_; }
  LevelFilter* importanceFilter() const { return importanceFilter_; }
  QToolButton* resetButton() const { return reset_; }
  TaskItemList* list() const { return list_; }
  TaskListModel* listModel() const { return model_; }
  TaskListDelegate* listDelegate() const { return delegate_; }
  widgets::EmptyState* emptyState() const { return empty_; }
  TaskBoardView* board() const { return board_; }
  TaskMatrixView* matrix() const { return matrix_; }
  const QSet<QString>& collapsed() const { return collapsedIds_; }

  // Builds again from the current values (each source's change does it);
  // while the window shows but this view does not (another section, another
  // page), only when it shows again.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildContent();
  void buildToolbar(QWidget* bar);
  void refreshToolbar(const TaskFilter& filter, const Board* board);
  void setView(state::TaskView view);
  void clickRow(int row, const QPoint& pos);
  void toggleCollapsed(const QString& id);
  void editColumns();

  platform::ProviderContainer& container_;
  std::optional<QString> projectId_;
  bool personalOnly_;
  bool showProject_;
  QSet<QString> collapsedIds_;
  // The tree of the list, board and matrix, followed change by change.
  TaskTreeKeeper tree_;
  // The list's rows: the keeper's update they were built for (0: none),
  // and from what else.
  quint64 rowsAt_ = 0;
  ListRowsInput rowsInput_;
  bool panelOpen_ = false;
  bool ready_ = false;
  bool stale_ = false;      // a refresh put off while hidden
  bool refreshed_ = false;  // the first one is never put off: it builds what shows first
  state::TaskView view_ = state::TaskView::list;

  widgets::AsyncViewBase* async_ = nullptr;
  QWidget* content_ = nullptr;
  QToolButton* viewButtons_[3] = {};
  QLabel* sortLabel_ = nullptr;
  QToolButton* group_ = nullptr;
  QToolButton* columns_ = nullptr;
  QToolButton* sort_ = nullptr;
  QToolButton* filter_ = nullptr;
  QWidget* panel_ = nullptr;
  LevelFilter* urgencyFilter_ = nullptr;
  LevelFilter* importanceFilter_ = nullptr;
  QToolButton* reset_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* listPage_ = nullptr;
  TaskItemList* list_ = nullptr;
  TaskListModel* model_ = nullptr;
  TaskListDelegate* delegate_ = nullptr;
  widgets::EmptyState* empty_ = nullptr;
  TaskBoardView* board_ = nullptr;
  TaskMatrixView* matrix_ = nullptr;
  widgets::Jobs jobs_{this};
};

}  // namespace features::tasks
