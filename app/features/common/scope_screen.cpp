/*
 * Builds a section screen from a title bar, a strip of scope chips and a body, with the add and
 * voice buttons floating over the corner. The chosen scope is the shared state: a chip's click
 * reaches setScope, which re-marks the chips, rebuilds the body if the scope changed and refreshes
 * the buttons. Changes in projects or members lead to the same refresh. The body is first built by
 * start, which is called after construction.
 */
#include "features/common/scope_screen.h"

#include "features/common/voice_fab.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/table_providers.h"
#include "widgets/content_scroll_area.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::common {

ScopeScreen::ScopeScreen(platform::ProviderContainer& container, Parts parts, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(parts.objectName);
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 8, 16, 0);
  auto* title = widgets::plainLabel(parts.title);
  title->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  barRow->addWidget(title, 1);
  if (parts.barEnd) {
    barEnd_ = parts.barEnd(this);
    barRow->addWidget(barEnd_);
  }
  layout->addWidget(bar);

  auto* chipsArea = new ChipStrip;
  chipRow_ = chipsArea->row();
  // The chips sit on the screen's own background.
  widgets::makeTransparent(chipsArea);
  layout->addWidget(chipsArea);

  body_ = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_, 1);

  fab_ = new QPushButton;
  fab_->setObjectName(parts.add.name);
  widgets::setButtonText(fab_, parts.add.text);
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setIcon(
      widgets::icon(parts.add.icon, widgets::roleColor(widgets::Theme::scheme(this).onPrimary)));
  fab_->setIconSize(QSize(m.px(22), m.px(22)));
  fab_->setMinimumSize(m.px(112), m.px(56));
  widgets::setToolTipText(fab_, parts.add.tip);
  fab_->setAccessibleName(parts.add.tip);
  connect(fab_, &QPushButton::clicked, this, [this] { addNew(); });
  voiceFab_ = new VoiceFab(container_, parts.voice.name, parts.voice.kind);
  fabColumn_ = withVoiceFab(fab_, voiceFab_);
  // The column is a child of the screen but in no layout, so it can overlap the body; placeButton
  // has to set its size and position.
  fabColumn_->setParent(this);

  platform::bind(this, container_, state::projectsProvider, [this](const auto&) {
    // A project that is gone (deleted, or the user left) takes its scope along.
    if (scope_ && !scope_->isEmpty() &&
        !container_.read(state::projectsByIdProvider).contains(*scope_)) {
      // Cleared before rebuildChips reads it, so the chip for no scope becomes the checked one. An
      // empty scope names no project and is left alone.
      scope_.reset();
      if (started_) rebuildBody();
    }
    rebuildChips();
    refreshButton();
  });
  platform::bind(this, container_, state::membersProvider,
                 [this](const auto&) { refreshButton(); });
}

// Until this is called, the loss of the chosen project clears the scope without rebuilding the
// body.
void ScopeScreen::start() {
  started_ = true;
  rebuildBody();
}

// No scope and the empty scope both give nullopt here; code that must tell them apart has to look
// at scope_ itself.
std::optional<QString> ScopeScreen::projectId() const {
  if (scope_ && !scope_->isEmpty()) return scope_;
  return std::nullopt;
}

void ScopeScreen::setScope(std::optional<QString> scope) {
  const bool changed = scope != scope_;
  // Stored before rebuildBody and refreshButton run, since projectId reads it. The chips are
  // marked even when the scope is unchanged.
  scope_ = std::move(scope);
  chips_.check(scope_);
  if (changed) rebuildBody();
  refreshButton();
}

void ScopeScreen::rebuildChips() {
  chips_.rebuild(chipRow_, container_, this, scope_,
                 [this](std::optional<QString> scope) { setScope(std::move(scope)); });
}

// This only appends: an earlier body stays in the layout until it is removed or deleted elsewhere.
void ScopeScreen::showBody(QWidget* body) {
  body_->layout()->addWidget(body);
  fabColumn_->raise();
}

void ScopeScreen::refreshButton() {
  // A new item only where the user may add one; without the main button the
  // voice button goes too.
  const bool canAdd = container_.read(state::canEditProjectProvider(projectId()));
  fab_->setVisible(canAdd);
  fabColumn_->setVisible(canAdd);
  voiceFab_->setProjectId(projectId());
  fabColumn_->raise();
  // Placed last, because showing or hiding the buttons can change the size the column asks for.
  placeButton();
}

// Keeps the column px(16) from the right and bottom edges: at scale 1, a column 112 wide on a
// screen 800 wide gets x = 800 - 112 - 16 = 672.
void ScopeScreen::placeButton() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  fabColumn_->adjustSize();
  const QSize size = fabColumn_->sizeHint();
  fabColumn_->resize(size);
  fabColumn_->move(width() - size.width() - m.px(16), height() - size.height() - m.px(16));
}

void ScopeScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

}  // namespace features::common
