#include "features/notes/notes_screen.h"

#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "l10n/l10n.h"
#include "platform/async.h"

#include <QLineEdit>
#include <QScrollArea>

namespace features::notes {

namespace {

void clearBackground(QScrollArea* area) {
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  if (QWidget* inner = area->widget()) inner->setAutoFillBackground(false);
}

common::ScopeScreen::Parts notesParts() {
  return {.objectName = QStringLiteral("notesScreen"),
          .title = l10n::tr("Заметки"),
          .addName = QStringLiteral("newNoteButton"),
          .addText = l10n::tr("Заметка"),
          .addIcon = QStringLiteral("note_add"),
          .addTip = l10n::tr("Новая заметка"),
          .voiceName = QStringLiteral("notes-voice-fab"),
          .voiceKind = models::VoiceKind::note,
          .clearStrip = clearBackground,
          .barEnd = nullptr};
}

}  // namespace

NotesScreen::NotesScreen(platform::ProviderContainer& container, QWidget* parent)
    : ScopeScreen(container, notesParts(), parent) {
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
  grid_->searchField()->setText(query);
  showBody(grid_);
}

}  // namespace features::notes
