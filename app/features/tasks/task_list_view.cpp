/*
 * Shows the tasks of one project, the personal ones or the user's own as a list, a board or a
 * matrix, under a shared toolbar. Everything meets in refresh(): it reads the tasks, the filter
 * and the chosen view from the providers, has tree_ build the task tree, feeds the page in view
 * and then sets the toolbar to match. Clicks write to the filter, the settings or the repository,
 * and the providers bound in the constructor bring the change back to refresh(). The widgets exist
 * only after buildContent(), so refresh() does nothing before that, and while the view is hidden
 * in a visible window it puts its work off until showEvent().
 */
#include "features/tasks/task_list_view.h"

#include "features/tasks/board_columns_dialog.h"
#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_board_view.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_filter_state.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_matrix_view.h"
#include "features/tasks/task_undo.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/repository_providers.h"
#include "state/settings_notifier.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/button_access.h"
#include "widgets/check_state.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace features::tasks {

using models::Task;
using models::TaskPtr;
using state::TaskView;

namespace {

// In unscaled units: buildContent() passes it through Metrics::px.
constexpr double kMaxWidth = 900;

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // A minimum width of zero lets the layout squeeze the label below its text; QLabel's own hint
  // would keep the toolbar at least as wide as the sort name.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  // Draws the text itself and cuts it to the current width on each paint, so text() stays whole.
  // QLabel's own alignment, text format and pixmap handling play no part here.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
               widgets::elidedText(fontMetrics(), text(), Qt::ElideRight, contentsRect().width()));
  }
};

// A tool button with a dot badge in its corner while "dot" is set.
class DotButton final : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // The badge hangs on a dynamic property, and setting one does not repaint a widget, so whoever
  // changes "dot" must call update() as refreshToolbar() does.
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    if (!property("dot").toBool()) return;
    QPainter p(this);
    const double d = widgets::Metrics::of(this).scaled(7);
    // With a button 36 wide and d at 7 the point is (27, 6.5): the offsets from the right and top
    // edges stay fixed while the dot scales.
    paintDot(p, QPointF(width() - d - 2, d / 2 + 3), d,
             widgets::schemeColor(this, &core::ColorScheme::error));
  }
};

// Dresses a button made by the caller, so that a DotButton can pass through too, and returns the
// same pointer. Colours and sizes come from context because the button has no parent yet. The
// tooltip doubles as the accessible name, since the icon alone has no text to read out.
QToolButton* toolButton(QToolButton* button, const QString& icon, const QString& tooltip,
                        const QWidget* context) {
  button->setAutoRaise(true);
  button->setIcon(
      widgets::icon(icon, widgets::roleColor(widgets::Theme::scheme(context).onSurfaceVariant)));
  const widgets::Metrics m = widgets::Metrics::of(context);
  button->setIconSize(QSize(m.px(20), m.px(20)));
  widgets::setToolTipText(button, tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

// The list is the default and is stored as no value at all; only the board and the matrix write a
// name under the key.
void setViewSetting(platform::ProviderContainer& container, TaskView view) {
  std::optional<models::Json> value;
  if (view == TaskView::board) value = models::Json("board");
  if (view == TaskView::matrix) value = models::Json("matrix");
  container.notifier(state::settingsProvider).set(QStringLiteral("tasks.view"), std::move(value));
}

// Saves without an undo step. The task is taken by value: the coroutine may still be waiting when
// the row it came from has been replaced. The container is used only before the first wait, the
// repository being held by a shared pointer after that.
QCoro::Task<void> saveQuietly(QPointer<QWidget> context, platform::ProviderContainer* container,
                              Task task) {
  if (!context) co_return;
  std::shared_ptr<data::TasksRepository> repository =
      container->read(state::tasksRepositoryProvider);
  // The action holds its own copies of the repository pointer and the task, so it depends on
  // neither the row nor the container.
  widgets::Action action = [repository, task] { return repository->saveTask(task); };
  QCoro::Task<bool> saving = widgets::runAction(context, action);
  co_await std::move(saving);
}

// As saveQuietly(), but both states of the task go along, the one before the change being what an
// undo needs.
QCoro::Task<void> saveWithUndo(QPointer<QWidget> context, platform::ProviderContainer* container,
                               Task before, Task after) {
  if (!context) co_return;
  std::shared_ptr<data::TasksRepository> repository =
      container->read(state::tasksRepositoryProvider);
  QCoro::Task<bool> saving = saveTaskWithUndo(context, repository, before, after);
  co_await std::move(saving);
}

}  // namespace

// The first condition that fits wins: a project shuts out the other two, personalOnly shuts out
// the user. With project "p1" and personalOnly set, the scope is still the tasks of "p1". With no
// project, no personalOnly and no user, each task passes. The lambdas capture copies because they
// outlive the arguments.
TaskScope taskScope(const std::optional<QString>& projectId, bool personalOnly,
                    const std::optional<QString>& userId) {
  if (projectId) {
    const QString id = *projectId;
    return [id](const Task& t) { return t.projectId == id; };
  }
  if (personalOnly) return [](const Task& t) { return !t.projectId; };
  if (!userId) return [](const Task&) { return true; };
  const QString user = *userId;
  return [user](const Task& t) { return t.isMineFor(user); };
}

// Sets up the bindings and leaves the widgets to the AsyncView, whose builder calls buildContent()
// when it has no current widget.
TaskListView::TaskListView(platform::ProviderContainer& container, std::optional<QString> projectId,
                           bool personalOnly, bool showProject, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      personalOnly_(personalOnly),
      showProject_(showProject) {
  setObjectName(QStringLiteral("taskListView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* async = new widgets::AsyncView<data::TableRows<Task>>(
      [this](const data::TableRows<Task>&, QWidget* current) {
        // Reusing the current widget keeps the scroll position and the pages already made when new
        // data comes. The data argument goes unused, as refresh() reads tasksProvider itself.
        QWidget* content = current ? current : buildContent();
        refresh();
        return content;
      });
  async_ = async;
  layout->addWidget(async);

  // No immediate call: there is no content to refresh yet, and the builder above does the first
  // refresh.
  const platform::ListenOptions later{.fireImmediately = false};
  // A generic lambda, since the providers below hand over values of different types.
  const auto again = [this](const auto&) { refresh(); };
  platform::bind(this, container_, taskFilterProvider, again, later);
  platform::bind(this, container_, state::taskViewProvider, again, later);
  platform::bind(this, container_, state::groupTasksByDayProvider, again, later);
  platform::bind(this, container_, state::personalBoardProvider, again, later);
  platform::bind(this, container_, subtaskProgressProvider, again, later);
  bindFactSources(this, container_, [this] { refresh(); });
  if (widgets::Theme* theme = widgets::Theme::current()) {
    // The rows keep meta lines with colours taken from the scheme, so a new theme needs a refresh
    // and not just a repaint.
    connect(theme, &widgets::Theme::changed, this, [this] { refresh(); });
  }
  async->watch(container_, state::tasksProvider);
}

TaskListView::~TaskListView() = default;

// The buttons are put in place by buildToolbar(), so ask for one only after the content is built.
QToolButton* TaskListView::viewButton(TaskView view) const {
  return viewButtons_[static_cast<int>(view)];
}

// Builds the toolbar and the list page; the board and the matrix join the stack in refresh() when
// first chosen. Setting content_ is also what lets refresh() past its first check.
QWidget* TaskListView::buildContent() {
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("taskToolbar"));
  bar->setMaximumWidth(widgets::Metrics::of(this).px(kMaxWidth));
  buildToolbar(bar);
  auto* barRow = new QHBoxLayout;
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->addStretch(1);
  // The large stretch gives the bar nearly all the width until it reaches its maximum; then the
  // two side stretches share the rest and centre it. At scale 1 in a 1200 wide view the bar gets
  // 900 and each side 150.
  barRow->addWidget(bar, 1000);
  barRow->addStretch(1);
  column->addLayout(barRow);

  stack_ = new QStackedWidget;
  listPage_ = new QWidget;
  auto* listLayout = new QVBoxLayout(listPage_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  list_ = new TaskItemList;
  list_->setObjectName(QStringLiteral("taskRows"));
  list_->setAccessibleName(l10n::tr("Задачи"));
  // Rows are laid out 80 at a time with the event loop running in between, so a long list does not
  // block the window.
  list_->setLayoutMode(QListView::Batched);
  list_->setBatchSize(80);
  // Always there, so its coming and going never re-wraps the rows; its
  // handle shows only when the rows scroll.
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  model_ = new TaskListModel(list_);
  delegate_ = new TaskListDelegate(model_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  // The handlers below fetch their row through model_->row(), not rows(): a task row's facts,
  // which they read, are filled in only by that call.
  list_->onClick = [this](const QModelIndex& index, const QPoint& pos) {
    clickRow(index.row(), pos);
  };
  list_->onActivate = [this](const QModelIndex& index) {
    const TaskListRow& row = model_->row(index.row());
    if (row.kind == TaskListRow::Kind::task) {
      jobs_.run(QStringLiteral("tasks.list.open"),
                openTaskEditor(this, container_, *row.facts.task));
    } else if (row.kind == TaskListRow::Kind::doneHeader) {
      TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
      // No refresh here: the binding to taskFilterProvider brings the new rows.
      filter.update(filter.state().copyWith({.showDone = !filter.state().showDone}));
    }
  };
  // Shared by assistive tools and, through clickRow(), by the mouse. Pending subtasks are looked
  // at first, so such a task shows the hint and is not saved, even for someone who may edit it. A
  // task that is neither pending nor editable ignores the toggle.
  list_->onToggle = [this](const QModelIndex& index) {
    const TaskListRow& row = model_->row(index.row());
    if (row.kind != TaskListRow::Kind::task) return;
    const TaskFacts& f = row.facts;
    if (f.pending) {
      widgets::showMessage(this, pendingSubtasksHint(f.pending->open()));
    } else if (f.canEdit) {
      const Task& t = *f.task;
      jobs_.run(
          QStringLiteral("tasks.list.done"),
          saveWithUndo(QPointer<QWidget>(this), &container_, t, t.copyWith({.isDone = !t.isDone})));
    }
  };
  // An empty name for the rows that have nothing to tick: sections, the done header and the tail.
  list_->toggleNameOf = [this](const QModelIndex& index) {
    const TaskListRow& row = model_->row(index.row());
    return row.kind == TaskListRow::Kind::task ? taskToggleName(row.facts) : QString();
  };
  // "Подтвердить" on a row, as its painted link does.
  list_->moreActionsOf = [this](const QModelIndex& index) {
    const TaskListRow& row = model_->row(index.row());
    return row.kind == TaskListRow::Kind::task && row.facts.canConfirm
               ? QStringList{l10n::tr("Подтвердить")}
               : QStringList();
  };
  // The name of the action is ignored because moreActionsOf offers just one. canConfirm is asked
  // again, as the row may have changed between the offer and the choice.
  list_->onMoreAction = [this](const QModelIndex& index, const QString&) {
    const TaskListRow& row = model_->row(index.row());
    if (row.kind != TaskListRow::Kind::task || !row.facts.canConfirm) return;
    jobs_.run(QStringLiteral("tasks.list.confirm"),
              saveQuietly(QPointer<QWidget>(this), &container_,
                          row.facts.task->copyWith({.isConfirmed = true})));
  };
  // Finds the part under the pointer with the same geometry and rectangle as clickRow(), so a tip
  // describes what a click there would hit. A done task gives no tip for its level marks, just as
  // clickRow() does not change them.
  list_->toolTipOf = [this](const QModelIndex& index, const QPoint& pos) -> QString {
    const TaskListRow& row = model_->row(index.row());
    if (row.kind != TaskListRow::Kind::task) return {};
    const TaskRowGeometry g = delegate_->geometry(row, list_->visualRect(index));
    const Task& t = *row.facts.task;
    if (row.hasChildren && g.toggle.contains(pos)) {
      return row.collapsed ? l10n::tr("Показать подзадачи") : l10n::tr("Скрыть подзадачи");
    }
    if (row.facts.pending && g.check.contains(pos)) {
      return pendingSubtasksHint(row.facts.pending->open());
    }
    // Levels of 3 and up count as urgent or important: 3 and 4 read "Срочно", 2 reads "Не срочно".
    if (!t.isDone && g.urgency.contains(pos)) {
      return t.urgency >= 3 ? l10n::tr("Срочно") : l10n::tr("Не срочно");
    }
    if (!t.isDone && g.importance.contains(pos)) {
      return t.importance >= 3 ? l10n::tr("Важно") : l10n::tr("Не важно");
    }
    return {};
  };
  listLayout->addWidget(list_);
  // Shares the page with the list; refresh() shows exactly one of the two and sets the texts anew.
  empty_ = new widgets::EmptyState(QStringLiteral("task_alt"), l10n::tr("Задач пока нет"),
                                   l10n::tr("Нажмите «Задача» внизу, чтобы добавить первую"));
  empty_->setObjectName(QStringLiteral("tasksEmpty"));
  listLayout->addWidget(empty_, 1);
  stack_->addWidget(listPage_);
  column->addWidget(stack_, 1);
  return content_;
}

// Makes the controls for all three views once. Their state and visibility are left to
// refreshToolbar(), which runs at the end of a full refresh.
void TaskListView::buildToolbar(QWidget* bar) {
  auto* outer = new QVBoxLayout(bar);
  outer->setContentsMargins(12, 4, 12, 4);
  outer->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  const struct {
    TaskView view;
    const char* icon;
    const char* tooltip;
  } views[] = {{TaskView::list, "view_list", "Список"},
               {TaskView::board, "view_week", "Доска"},
               {TaskView::matrix, "grid_view", "Матрица Эйзенхауэра"}};
  auto* segments = new QWidget;
  segments->setObjectName(QStringLiteral("viewSwitch"));
  widgets::keepArrowsInGroup(segments);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  for (const auto& v : views) {
    auto* button =
        toolButton(new QToolButton, QString::fromLatin1(v.icon), l10n::tr(v.tooltip), this);
    button->setCheckable(true);
    // The icon name is part of the object name, so the list's button is "view_view_list".
    button->setObjectName(QStringLiteral("view_") + QString::fromLatin1(v.icon));
    const TaskView view = v.view;
    // On toggled, not clicked: an assistive tool's toggle switches the view
    // too. The current segment stays selected.
    connect(button, &QToolButton::toggled, this, [this, button, view](bool on) {
      // The comparison with view_ ends the loop: when refreshToolbar() checks the board's button,
      // view_ is already the board and nothing more is set. The list's button, unchecked at the
      // same time, no longer matches view_ and stays off. A click that unchecks the current
      // segment does match, and is undone.
      if (on && view != view_) {
        setView(view);
      } else if (!on && view == view_) {
        button->setChecked(true);
      }
    });
    // Indexed by the enum's value. refreshToolbar() walks the indices 0 to 2, so the three views
    // must keep those values.
    viewButtons_[static_cast<int>(view)] = button;
    segmentRow->addWidget(button);
  }
  row->addWidget(segments);
  row->addSpacing(8);
  sortLabel_ = new ElidedLabel;
  sortLabel_->setObjectName(QStringLiteral("sortLabel"));
  sortLabel_->setTextFormat(Qt::PlainText);
  widgets::setStyleProperty(sortLabel_, "muted", true);
  sortLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(sortLabel_, 1);

  group_ = toolButton(new QToolButton, QStringLiteral("view_day"), l10n::tr("Группировать по дням"),
                      this);
  group_->setObjectName(QStringLiteral("groupByDay"));
  widgets::actOnCheck(
      group_,
      [this](bool on) {
        // Off is stored as no value, not as false, in the same way as the list view in
        // setViewSetting().
        container_.notifier(state::settingsProvider)
            .set(QStringLiteral("tasks.groupByDay"),
                 on ? std::optional<models::Json>(models::Json(true)) : std::nullopt);
      },
      [this] { return container_.read(state::groupTasksByDayProvider); });
  row->addWidget(group_);

  columns_ =
      toolButton(new QToolButton, QStringLiteral("view_column"), l10n::tr("Колонки доски"), this);
  columns_->setObjectName(QStringLiteral("boardColumns"));
  connect(columns_, &QToolButton::clicked, this, [this] { editColumns(); });
  row->addWidget(columns_);

  sort_ = toolButton(new QToolButton, QStringLiteral("sort"), l10n::tr("Сортировка"), this);
  sort_->setObjectName(QStringLiteral("sortMenu"));
  sort_->setPopupMode(QToolButton::InstantPopup);
  sort_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  auto* menu = new QMenu(sort_);
  // An action group is exclusive by default, so choosing one order unchecks the one before.
  auto* group = new QActionGroup(menu);
  for (TaskSort sort : allTaskSorts) {
    QAction* action = menu->addAction(QString());
    widgets::setActionText(action, labelOf(sort));
    action->setCheckable(true);
    // refreshToolbar() finds the current order by this number.
    action->setData(static_cast<int>(sort));
    group->addAction(action);
    // On triggered, not toggled: setChecked() in refreshToolbar() emits only toggled, so showing
    // the current order does not write the filter again.
    connect(action, &QAction::triggered, this, [this, sort] {
      TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
      filter.update(filter.state().copyWith({.sort = sort}));
    });
  }
  sort_->setMenu(menu);
  row->addWidget(sort_);

  filter_ = toolButton(new DotButton, QStringLiteral("filter_list"),
                       l10n::tr("Фильтры срочности и важности"), this);
  filter_->setObjectName(QStringLiteral("levelFilters"));
  // Checked while the panel shows: with a filter set it stays open.
  widgets::actOnCheck(
      filter_,
      [this](bool on) {
        // The open panel is this view's own state, in no provider, so nothing else would call
        // refresh().
        panelOpen_ = on;
        refresh();
      },
      [this] { return panelOpen_ || container_.read(taskFilterProvider).isFiltered(); });
  row->addWidget(filter_);
  outer->addLayout(row);

  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("filterPanel"));
  auto* flow = new widgets::FlowLayout(panel_, 16, 8);
  flow->setContentsMargins(0, 0, 0, 4);
  // Starts with an empty selection; refreshToolbar() puts in the one from the filter. The callback
  // replaces the urgency alone and leaves the rest of the filter as it is.
  urgencyFilter_ =
      new LevelFilter(l10n::tr("Срочность"), QStringLiteral("bolt"), l10n::tr("Срочные"),
                      l10n::tr("Не срочные"), {}, [this](LevelSet set) {
                        TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
                        filter.update(filter.state().copyWith({.urgency = std::move(set)}));
                      });
  importanceFilter_ =
      new LevelFilter(l10n::tr("Важность"), QStringLiteral("outlined_flag"), l10n::tr("Важные"),
                      l10n::tr("Не важные"), {}, [this](LevelSet set) {
                        TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
                        filter.update(filter.state().copyWith({.importance = std::move(set)}));
                      });
  flow->addWidget(urgencyFilter_);
  flow->addWidget(importanceFilter_);
  reset_ = toolButton(new QToolButton, QStringLiteral("clear"), l10n::tr("Сбросить"), this);
  reset_->setObjectName(QStringLiteral("resetFilters"));
  reset_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  widgets::setButtonText(reset_, l10n::tr("Сбросить"));
  connect(reset_, &QToolButton::clicked, this, [this] {
    TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
    // Clears the two level filters and keeps the sort order and the choice to show done tasks.
    filter.update(filter.state().copyWith({.urgency = LevelSet{}, .importance = LevelSet{}}));
  });
  flow->addWidget(reset_);
  outer->addWidget(panel_);
}

// Brings the controls in line with view_, the filter and panelOpen_, so refresh() must set view_
// first. board is null outside the board view, which hides the columns button there.
void TaskListView::refreshToolbar(const TaskFilter& filter, const Board* board) {
  for (int i = 0; i < 3; ++i) viewButtons_[i]->setChecked(i == static_cast<int>(view_));
  sortLabel_->setText(l10n::tr("Сортировка: {sort}", {{"sort", labelOf(filter.sort).toLower()}}));
  sortLabel_->update();
  const bool grouping = container_.read(state::groupTasksByDayProvider);
  group_->setVisible(view_ == TaskView::list);
  widgets::setShownChecked(group_, grouping);
  widgets::setToolTipText(
      group_, grouping ? l10n::tr("Не группировать по дням") : l10n::tr("Группировать по дням"));
  columns_->setVisible(view_ == TaskView::board && board && board->canEdit);
  for (QAction* action : sort_->menu()->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(filter.sort));
  }
  const bool filtered = filter.isFiltered();
  filter_->setProperty("dot", filtered);
  widgets::setShownChecked(filter_, panelOpen_ || filtered);
  filter_->update();
  // A set filter forces the panel open whatever panelOpen_ says, so the filter in effect and its
  // reset button stay in sight.
  panel_->setVisible(panelOpen_ || filtered);
  urgencyFilter_->setSelected(filter.urgency);
  importanceFilter_->setSelected(filter.importance);
  reset_->setVisible(filtered);
}

// Safe to call at any moment after construction in the sense that it starts from the providers'
// present values and takes nothing from the caller.
void TaskListView::refresh() {
  if (!content_) return;
  // A poll of a heavy user's tasks must not rebuild the lists of sections
  // nobody looks at.
  if (refreshed_ && !isVisible() && window()->isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  refreshed_ = true;
  const auto& value = container_.read(state::tasksProvider);
  // While there is no value, the rows and the toolbar keep what they last showed.
  if (!value.hasValue()) return;
  // Held: reading the providers below may replace the provider's value.
  const data::TableRows<Task> tasks = *value.value();
  const TaskFilter filter = container_.read(taskFilterProvider);
  view_ = container_.read(state::taskViewProvider);
  // Shared, because the list model holds on to the facts source after this call to fill in rows as
  // they are shown.
  auto facts = std::make_shared<FactsSource>(container_);
  const TaskScope scope = taskScope(projectId_, personalOnly_, facts->userId());
  // Spells out all that the scope is built from, so a change of scope changes the key: project
  // "p1", not personal only, user "u7" gives "p1|0|u7".
  const QString scopeKey = projectId_.value_or(QString()) + QLatin1Char('|') +
                           QLatin1Char(personalOnly_ ? '1' : '0') + QLatin1Char('|') +
                           facts->userId().value_or(QString());
  const TaskTree& tree = tree_.update(tasks, filter, scope, scopeKey);
  std::optional<Board> board;
  switch (view_) {
    case TaskView::list: {
      stack_->setCurrentWidget(listPage_);
      const bool none = tree.active.empty() && tree.done.empty();
      empty_->setVisible(none);
      list_->setVisible(!none);
      if (none) {
        if (filter.isFiltered()) {
          empty_->setTexts(l10n::tr("Нет задач с такими фильтрами"), {});
        } else {
          empty_->setTexts(l10n::tr("Задач пока нет"),
                           l10n::tr("Нажмите «Задача» внизу, чтобы добавить первую"));
        }
        // Leaves without touching rowsAt_. If that was 5 and this is update 6, the next refresh is
        // update 7, 5 + 1 does not match, and the rows are built whole instead of following rows
        // that are gone.
        model_->setRows({});
        break;
      }
      ListRowsInput input;
      input.tree = &tree;
      input.groupByDay = container_.read(state::groupTasksByDayProvider);
      input.showDone = filter.showDone;
      input.showProject = showProject_;
      input.collapsed = collapsedIds_;
      input.now = facts->now();
      // Kept and put back below, since changing the rows can move the scroll position.
      const int scroll = list_->verticalScrollBar()->value();
      // Must come before the rows change: the result decides both whether the changes can be
      // followed and whether takeRows() may keep the facts of old rows.
      const bool factsHold = model_->renewFacts(facts, widgets::Theme::scheme(this), showProject_);
      // A poll's few changes rebuild only the rows of their trees.
      const bool follows =
          factsHold && rowsAt_ + 1 == tree_.updates() &&
          rowsInput_.groupByDay == input.groupByDay && rowsInput_.showDone == input.showDone &&
          rowsInput_.showProject == input.showProject && rowsInput_.collapsed == input.collapsed;
      // Following works only from the rows of the update just before, under the same grouping,
      // done, project and collapse settings. Rows from update 6 can follow update 7; after
      // refreshes spent on the board they are too far behind and are built whole. followListRows()
      // leaves the model as it was when it returns false, so the full build starts from a sound
      // state.
      if (!follows || !followListRows(*model_, input, tree_)) {
        model_->takeRows(buildListRows(input), factsHold);
      }
      rowsAt_ = tree_.updates();
      rowsInput_ = std::move(input);
      // The tree pointer is good for this refresh only, and the comparison above does not need it.
      rowsInput_.tree = nullptr;
      list_->verticalScrollBar()->setValue(scroll);
      break;
    }
    case TaskView::board:
      board = boardFor(container_, projectId_);
      if (!board_) {
        // Made when first shown: most lists never leave the list view.
        board_ = new TaskBoardView(container_, projectId_, showProject_);
        stack_->addWidget(board_);
      }
      stack_->setCurrentWidget(board_);
      board_->setData(boardTasks(tree), board->columns, facts);
      break;
    case TaskView::matrix:
      // Made when first shown, like the board.
      if (!matrix_) {
        matrix_ = new TaskMatrixView(container_, projectId_, showProject_);
        stack_->addWidget(matrix_);
      }
      stack_->setCurrentWidget(matrix_);
      matrix_->setData(boardTasks(tree), *facts);
      break;
  }
  refreshToolbar(filter, board ? &*board : nullptr);
}

// Qt marks a widget visible before sending it the show event, so refresh() gets past its hidden
// check here.
void TaskListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) refresh();
}

// view_ is not set here; refresh() reads it back from taskViewProvider, which keeps the setting
// the one source for the view.
void TaskListView::setView(TaskView view) {
  setViewSetting(container_, view);
  // A click on the current segment keeps it selected.
  refresh();
}

// The set lives in this view and is not saved. A change to it makes the input differ from
// rowsInput_, so refresh() builds all rows again.
void TaskListView::toggleCollapsed(const QString& id) {
  if (collapsedIds_.contains(id)) {
    collapsedIds_.remove(id);
  } else {
    collapsedIds_.insert(id);
  }
  refresh();
}

// Tests the parts of the row in order, the first hit wins, and a click on none of them opens the
// editor. The row is copied, not referenced: toggleCollapsed() refreshes at once and may replace
// the model's rows while the task's id is still in use.
void TaskListView::clickRow(int index, const QPoint& pos) {
  const TaskListRow row = model_->row(index);
  const TaskRowGeometry g = delegate_->geometry(row, list_->visualRect(model_->index(index)));
  // With the mouse only the button shows or hides the done tasks; onActivate does it for the
  // header as a whole.
  if (row.kind == TaskListRow::Kind::doneHeader) {
    if (g.button.contains(pos)) {
      TaskFilterNotifier& filter = container_.notifier(taskFilterProvider);
      filter.update(filter.state().copyWith({.showDone = !filter.state().showDone}));
    }
    return;
  }
  if (row.kind != TaskListRow::Kind::task) return;
  const TaskFacts& f = row.facts;
  const Task& t = *f.task;
  const QPointer<QWidget> self(this);
  if (row.hasChildren && g.toggle.contains(pos)) {
    toggleCollapsed(t.id);
    return;
  }
  if (g.check.contains(pos)) {
    // Goes through the list's handler, so the mouse obeys the same rules on pending subtasks and
    // editing as other ways to toggle.
    list_->onToggle(model_->index(index));
    return;
  }
  if (!t.isDone && (g.urgency.contains(pos) || g.importance.contains(pos))) {
    // Without the right to edit, a click on a level mark does nothing; it does not fall through to
    // the editor.
    if (!f.canEdit) return;
    Task changed = t;
    // Refers to the chosen field of the copy, so the line below changes that one alone. The level
    // flips between two values: 4 or 3 becomes 1, 2 or 1 becomes 3.
    int64_t& level = g.urgency.contains(pos) ? changed.urgency : changed.importance;
    level = level >= 3 ? 1 : 3;
    jobs_.run(QStringLiteral("tasks.list.level"), saveQuietly(self, &container_, changed));
    return;
  }
  // Takes the items from the geometry, where they have been placed, rather than from the row's own
  // meta.
  for (const MetaItem& item : g.meta) {
    if (item.kind == MetaItem::Kind::confirm && item.rect.contains(pos)) {
      jobs_.run(QStringLiteral("tasks.list.confirm"),
                saveQuietly(self, &container_, t.copyWith({.isConfirmed = true})));
      return;
    }
  }
  jobs_.run(QStringLiteral("tasks.list.open"), openTaskEditor(this, container_, t));
}

// Asks for the board anew and checks canEdit again, as the button shows the state of the last
// refresh.
void TaskListView::editColumns() {
  const Board board = boardFor(container_, projectId_);
  if (!board.canEdit) return;
  // A click leaves the focus where it was; the dialog gives it back to the
  // button that opened it.
  if (columns_ && columns_->isVisible()) columns_->setFocus(Qt::OtherFocusReason);
  jobs_.run(QStringLiteral("tasks.board.columns"), [this, board]() -> widgets::Job {
    QCoro::Task<std::optional<std::vector<models::BoardColumn>>> editing =
        editBoardColumns(this, board.columns);
    std::optional<std::vector<models::BoardColumn>> columns = co_await std::move(editing);
    // No value ends the job without saving. An empty vector is still a value and would go on to be
    // saved.
    if (!columns) co_return;
    auto save = board.onSave;
    std::vector<models::BoardColumn> chosen = std::move(*columns);
    // Holds copies of the save function and the chosen columns, so it does not lean on the
    // coroutine's locals.
    widgets::Action action = [save, chosen] { return save(chosen); };
    QCoro::Task<bool> saving = widgets::runAction(this, action);
    co_await std::move(saving);
  });
}

}  // namespace features::tasks
