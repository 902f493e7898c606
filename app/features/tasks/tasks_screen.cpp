#include "features/tasks/tasks_screen.h"

#include "features/tasks/task_archive.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_paint.h"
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
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::tasks {

TasksScreen::TasksScreen(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("tasksScreen"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(16, 8, 16, 0);
  auto* title = widgets::plainLabel(l10n::tr("Задачи"));
  title->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title, widgets::TextRole::titleLarge);
  barRow->addWidget(title, 1);
  auto* menuButton = new QToolButton;
  menuButton->setObjectName(QStringLiteral("tasksMenu"));
  menuButton->setAccessibleName(l10n::tr("Ещё"));
  menuButton->setAutoRaise(true);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menuButton->setIcon(widgets::icon(QStringLiteral("more_vert"),
                                    widgets::roleColor(widgets::Theme::scheme(this).onSurface)));
  widgets::setStyleProperty(menuButton, widgets::kVariantProperty, QStringLiteral("icon"));
  auto* menu = new QMenu(menuButton);
  archiveAction_ = menu->addAction(
      widgets::icon(QStringLiteral("inventory_2"),
                    widgets::roleColor(widgets::Theme::scheme(this).onSurfaceVariant)),
      l10n::tr("Архив задач"));
  archiveAction_->setData(QStringLiteral("archive"));
  connect(archiveAction_, &QAction::triggered, this, [this] {
    jobs_.run(QStringLiteral("tasks.archive"),
              openTaskArchive(this, container_, projectId(), scope_ && scope_->isEmpty()));
  });
  menuButton->setMenu(menu);
  barRow->addWidget(menuButton);
  layout->addWidget(bar);

  auto* chipsArea = new widgets::ChipStrip;
  chipRow_ = chipsArea->row();
  makeTransparent(chipsArea);
  layout->addWidget(chipsArea);

  body_ = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_, 1);

  fab_ = new QPushButton;
  fab_->setObjectName(QStringLiteral("newTaskButton"));
  widgets::setButtonText(fab_, l10n::tr("Задача"));
  widgets::setVariant(fab_, widgets::ButtonVariant::filled);
  fab_->setIcon(widgets::icon(QStringLiteral("add_task"),
                              widgets::roleColor(widgets::Theme::scheme(this).onPrimary)));
  fab_->setIconSize(QSize(m.px(22), m.px(22)));
  fab_->setMinimumSize(m.px(112), m.px(56));
  widgets::setToolTipText(fab_, l10n::tr("Новая задача"));
  fab_->setAccessibleName(l10n::tr("Новая задача"));
  connect(fab_, &QPushButton::clicked, this, [this] {
    jobs_.run(QStringLiteral("tasks.new"),
              openTaskEditor(this, container_, newTask(container_, projectId()), true));
  });
  voiceFab_ =
      new voice::VoiceFab(container_, QStringLiteral("tasks-voice-fab"), models::VoiceKind::task);
  fabColumn_ = voice::withVoiceFab(fab_, voiceFab_);
  fabColumn_->setParent(this);

  platform::bind(this, container_, state::projectsProvider, [this](const auto&) {
    // A project that is gone (deleted, or the user left) takes its scope along.
    if (scope_ && !scope_->isEmpty() &&
        !container_.read(state::projectsByIdProvider).contains(*scope_)) {
      scope_.reset();
      if (list_) rebuildList();
    }
    rebuildChips();
    refreshButton();
  });
  platform::bind(this, container_, state::membersProvider,
                 [this](const auto&) { refreshButton(); });
  rebuildList();
}

std::optional<QString> TasksScreen::projectId() const {
  if (scope_ && !scope_->isEmpty()) return scope_;
  return std::nullopt;
}

void TasksScreen::setScope(std::optional<QString> scope) {
  const bool changed = scope != scope_;
  scope_ = std::move(scope);
  chips_.check(scope_);
  if (changed) rebuildList();
  refreshButton();
}

void TasksScreen::rebuildChips() {
  chips_.rebuild(chipRow_, container_, this, scope_,
                 [this](std::optional<QString> scope) { setScope(std::move(scope)); });
}

void TasksScreen::rebuildList() {
  delete list_;
  list_ = new TaskListView(container_, projectId(), scope_ && scope_->isEmpty(), !scope_);
  body_->layout()->addWidget(list_);
  fabColumn_->raise();
}

void TasksScreen::refreshButton() {
  // Without the main button the voice button goes too.
  const bool canAdd = container_.read(state::canEditProjectProvider(projectId()));
  fab_->setVisible(canAdd);
  fabColumn_->setVisible(canAdd);
  voiceFab_->setProjectId(projectId());
  fabColumn_->raise();
  placeButton();
}

void TasksScreen::placeButton() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  fabColumn_->adjustSize();
  const QSize size = fabColumn_->sizeHint();
  fabColumn_->resize(size);
  fabColumn_->move(width() - size.width() - m.px(16), height() - size.height() - m.px(16));
}

void TasksScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

}  // namespace features::tasks
