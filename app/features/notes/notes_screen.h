#pragma once
// The notes section of the home shell: the choice of scope (all notes,
// personal ones, or one project's) over the grid of that scope, and the
// button for a new note where the user may write one.

#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/scope_chips.h"

#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;

namespace features::voice {
class VoiceFab;
}

namespace features::notes {

class NotesGrid;

class NotesScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit NotesScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  // Nothing: "Все"; the empty text: "Личные"; else a project id.
  const std::optional<QString>& scope() const { return scope_; }
  void setScope(std::optional<QString> scope);
  // The chips in order: "Все", "Личные", then one per project.
  const std::vector<QPushButton*>& chips() const { return chips_.buttons; }
  QPushButton* newNoteButton() const { return fab_; }
  // The voice button above it (hidden while the build's voice switch is off).
  voice::VoiceFab* voiceFab() const { return voiceFab_; }
  NotesGrid* grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildChips();
  void rebuildGrid();
  void refreshButton();
  void placeButton();
  std::optional<QString> projectId() const;

  platform::ProviderContainer& container_;
  std::optional<QString> scope_;
  widgets::ScopeChips chips_;
  QHBoxLayout* chipRow_;
  QWidget* body_;
  NotesGrid* grid_ = nullptr;
  QPushButton* fab_;
  voice::VoiceFab* voiceFab_;
  QWidget* fabColumn_;
  widgets::Jobs jobs_{this};
};

}  // namespace features::notes
