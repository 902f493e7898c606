/*
 * Fills the shared scope screen with notes: it supplies the texts and buttons, opens the editor
 * for a new note, and builds a fresh grid for the chosen scope.
 */
#include "features/notes/notes_screen.h"

#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "l10n/l10n.h"
#include "platform/async.h"

#include <QLineEdit>

namespace features::notes {

namespace {

common::ScopeScreen::Parts notesParts() {
  return {.objectName = QStringLiteral("notesScreen"),
          .title = l10n::tr("Заметки"),
          .add = {QStringLiteral("newNoteButton"), l10n::tr("Заметка"), QStringLiteral("note_add"),
                  l10n::tr("Новая заметка")},
          .voice = {QStringLiteral("notes-voice-fab"), models::VoiceKind::note}};
}

}  // namespace

NotesScreen::NotesScreen(platform::ProviderContainer& container, QWidget* parent)
    : ScopeScreen(container, notesParts(), parent) {
  // Called here because virtual calls made while the base is being constructed would not reach
  // this class.
  start();
}

void NotesScreen::addNew() {
  jobs_.run(QStringLiteral("notes.new"),
            openNoteEditor(this, container(), newNote(container(), projectId())));
}

void NotesScreen::rebuildBody() {
  // The search stays as typed across scopes.
  const QString query = grid_ ? grid_->searchField()->text() : QString();
  delete grid_;
  grid_ = new NotesGrid(container(), projectId(), personalOnly(), allScopes());
  // Setting the text fires textChanged, so the new grid's model takes the query too.
  grid_->searchField()->setText(query);
  showBody(grid_);
}

}  // namespace features::notes
