/*
 * Supplies the tasks content for the ScopeScreen base. tasksParts() gives the base its texts,
 * object names and tasksMenu as the builder of the bar's end widget; the constructor then picks
 * the archive action out of that built menu and calls start(). The overrides provide the body and
 * the add action, and both user actions run through jobs_ with the scope read at the moment they
 * are triggered.
 */
#include "features/tasks/tasks_screen.h"

#include "features/tasks/task_archive.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_list_view.h"
#include "features/tasks/task_paint.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QMenu>
#include <QToolButton>

namespace features::tasks {

namespace {

// The bar's menu; its first entry is the archive.
QWidget* tasksMenu(QWidget* screen) {
  auto* menuButton = new QToolButton;
  menuButton->setObjectName(QStringLiteral("tasksMenu"));
  menuButton->setAccessibleName(l10n::tr("Ещё"));
  menuButton->setAutoRaise(true);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menuButton->setIcon(widgets::icon(QStringLiteral("more_vert"),
                                    widgets::roleColor(widgets::Theme::scheme(screen).onSurface)));
  widgets::setStyleProperty(menuButton, widgets::kVariantProperty, QStringLiteral("icon"));
  // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent to
  // free it.
  auto* menu = new QMenu(menuButton);
  QAction* archive = menu->addAction(
      widgets::icon(QStringLiteral("inventory_2"),
                    widgets::roleColor(widgets::Theme::scheme(screen).onSurfaceVariant)),
      l10n::tr("Архив задач"));
  archive->setData(QStringLiteral("archive"));
  menuButton->setMenu(menu);
  return menuButton;
}

common::ScopeScreen::Parts tasksParts() {
  return {.objectName = QStringLiteral("tasksScreen"),
          .title = l10n::tr("Задачи"),
          .add = {QStringLiteral("newTaskButton"), l10n::tr("Задача"), QStringLiteral("add_task"),
                  l10n::tr("Новая задача")},
          .voice = {QStringLiteral("tasks-voice-fab"), models::VoiceKind::task},
          .barEnd = tasksMenu};
}

}  // namespace

TasksScreen::TasksScreen(platform::ProviderContainer& container, QWidget* parent)
    : ScopeScreen(container, tasksParts(), parent) {
  // The cast and front() rely on tasksMenu(): it must return a QToolButton whose first entry is
  // the archive.
  archiveAction_ = static_cast<QToolButton*>(barEnd())->menu()->actions().front();
  connect(archiveAction_, &QAction::triggered, this, [this] {
    jobs_.run(QStringLiteral("tasks.archive"),
              openTaskArchive(this, this->container(), projectId(), personalOnly()));
  });
  start();
}

void TasksScreen::addNew() {
  jobs_.run(QStringLiteral("tasks.new"),
            openTaskEditor(this, container(), newTask(container(), projectId()), true));
}

// TaskListView gets its scope at construction, so a new scope needs a new view. Pointers taken
// earlier from listView() do not survive this call; on the first call list_ is null and the delete
// does nothing.
void TasksScreen::rebuildBody() {
  delete list_;
  list_ = new TaskListView(container(), projectId(), personalOnly(), allScopes());
  showBody(list_);
}

}  // namespace features::tasks
