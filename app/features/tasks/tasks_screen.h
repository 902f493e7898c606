#pragma once
// The tasks section of the home shell: the choice of scope (all of mine,
// personal ones, or one project), the task list of that scope and the
// button for a new task where the user may add one.

#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/scope_chips.h"

#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QHBoxLayout;
class QPushButton;

namespace features::voice {
class VoiceFab;
}

namespace features::tasks {

class TaskListView;

class TasksScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit TasksScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  // Nothing: "Все"; the empty text: "Личные"; else a project id.
  const std::optional<QString>& scope() const { return scope_; }
  void setScope(std::optional<QString> scope);
  // The chips in order: "Все", "Личные", then one per project.
  const std::vector<QPushButton*>& chips() const { return chips_.buttons; }
  QPushButton* newTaskButton() const { return fab_; }
  // The voice button above it (hidden while the build's voice switch is off).
  voice::VoiceFab* voiceFab() const { return voiceFab_; }
  TaskListView* listView() const { return list_; }
  // The menu's "Архив задач" entry.
  QAction* archiveAction() const { return archiveAction_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildChips();
  void rebuildList();
  void refreshButton();
  void placeButton();
  std::optional<QString> projectId() const;

  platform::ProviderContainer& container_;
  std::optional<QString> scope_;
  widgets::ScopeChips chips_;
  QHBoxLayout* chipRow_;
  QWidget* body_;
  TaskListView* list_ = nullptr;
  QPushButton* fab_;
  QAction* archiveAction_ = nullptr;
  voice::VoiceFab* voiceFab_;
  QWidget* fabColumn_;
  widgets::Jobs jobs_{this};
};

}  // namespace features::tasks
