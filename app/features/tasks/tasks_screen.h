#pragma once
// The tasks section of the home shell: the choice of scope (all of mine,
// personal ones, or one project), the task list of that scope and the
// button for a new task where the user may add one.

#include "features/common/scope_screen.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QWidget>

class QAction;
class QPushButton;

namespace features::tasks {

class TaskListView;

class TasksScreen final : public common::ScopeScreen {
  Q_OBJECT

 public:
  explicit TasksScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QPushButton* newTaskButton() const { return addButton(); }
  TaskListView* listView() const { return list_; }
  // The menu's "Архив задач" entry.
  QAction* archiveAction() const { return archiveAction_; }

 private:
  void rebuildBody() override;
  void addNew() override;

  TaskListView* list_ = nullptr;
  QAction* archiveAction_ = nullptr;
};

}  // namespace features::tasks
