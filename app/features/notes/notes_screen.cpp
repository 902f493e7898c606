#include "features/notes/notes_screen.h"

#include "features/notes/note_editor.h"
#include "features/notes/notes_grid.h"
#include "features/voice/voice_fab.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/scope_chips.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::notes {

namespace {

void clearBackground(QScrollArea* area) {
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  if (QWidget* inner = area->widget()) inner->setAutoFillBackground(false);
}

}  // namespace

NotesScreen::NotesScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("notesScreen"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 8, 16, 0);
  auto* title = widgets::plainLabel(l10n::tr("Заметки"));
  title->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  barRow->addWidget(title, 1);
  layout->addWidget(bar);

  auto* chipsArea = new widgets::ChipStrip;
  chipRow_ = chipsArea->row();
  clearBackground(chipsArea);
  layout->addWidget(chipsArea);

  body_ = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_, 1);

  fab_ = new QPushButton;
  fab_->setObjectName(QStringLiteral("newNoteButton"));
  widgets::setButtonText(fab_, l10n::tr("Заметка"));
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setIcon(widgets::icon(QStringLiteral("note_add"),
                              widgets::roleColor(widgets::Theme::scheme(this).onPrimary)));
  fab_->setIconSize(QSize(m.px(22), m.px(22)));
  fab_->setMinimumSize(m.px(112), m.px(56));
  widgets::setToolTipText(fab_, l10n::tr("Новая заметка"));
  fab_->setAccessibleName(l10n::tr("Новая заметка"));
  connect(fab_, &QPushButton::clicked, this, [this] {
    jobs_.run(QStringLiteral("notes.new"),
              openNoteEditor(this, container_, newNote(container_, projectId())));
  });
  voiceFab_ =
      new voice::VoiceFab(container_, QStringLiteral("notes-voice-fab"), models::VoiceKind::note);
  fabColumn_ = voice::withVoiceFab(fab_, voiceFab_);
  fabColumn_->setParent(this);

  platform::bind(this, container_, state::projectsProvider, [this](const auto&) {
    // A project that is gone (deleted, or the user left) takes its scope along.
    if (scope_ && !scope_->isEmpty() &&
        !container_.read(state::projectsByIdProvider).contains(*scope_)) {
      scope_.reset();
      if (grid_) rebuildGrid();
    }
    rebuildChips();
    refreshButton();
  });
  platform::bind(this, container_, state::membersProvider,
                 [this](const auto&) { refreshButton(); });
  rebuildGrid();
}

std::optional<QString> NotesScreen::projectId() const {
  if (scope_ && !scope_->isEmpty()) return scope_;
  return std::nullopt;
}

void NotesScreen::setScope(std::optional<QString> scope) {
  const bool changed = scope != scope_;
  scope_ = std::move(scope);
  chips_.check(scope_);
  if (changed) rebuildGrid();
  refreshButton();
}

void NotesScreen::rebuildChips() {
  chips_.rebuild(chipRow_, container_, this, scope_,
                 [this](std::optional<QString> scope) { setScope(std::move(scope)); });
}

void NotesScreen::rebuildGrid() {
  // The search stays as typed across scopes.
  const QString query = grid_ ? grid_->searchField()->text() : QString();
  delete grid_;
  grid_ = new NotesGrid(container_, projectId(), scope_ && scope_->isEmpty(), !scope_);
  grid_->searchField()->setText(query);
  body_->layout()->addWidget(grid_);
  fabColumn_->raise();
}

void NotesScreen::refreshButton() {
  // A new note only where the user may write one.
  const bool canAdd = container_.read(state::canEditProjectProvider(projectId()));
  fab_->setVisible(canAdd);
  fabColumn_->setVisible(canAdd);
  voiceFab_->setProjectId(projectId());
  fabColumn_->raise();
  placeButton();
}

void NotesScreen::placeButton() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  fabColumn_->adjustSize();
  const QSize size = fabColumn_->sizeHint();
  fabColumn_->resize(size);
  fabColumn_->move(width() - size.width() - m.px(16), height() - size.height() - m.px(16));
}

void NotesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

}  // namespace features::notes
