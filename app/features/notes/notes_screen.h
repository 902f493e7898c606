#pragma once
// The notes section of the home shell: the choice of scope (all notes,
// personal ones, or one project's) over the grid of that scope, and the
// button for a new note where the user may write one.

#include "features/common/scope_screen.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QWidget>

class QPushButton;

namespace features::notes {

class NotesGrid;

class NotesScreen final : public common::ScopeScreen {
  Q_OBJECT

 public:
  explicit NotesScreen(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QPushButton* newNoteButton() const { return addButton(); }
  NotesGrid* grid() const { return grid_; }

 private:
  void rebuildBody() override;
  void addNew() override;

  NotesGrid* grid_ = nullptr;
};

}  // namespace features::notes
