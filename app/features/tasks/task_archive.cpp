/*
 * Shows finished and deleted tasks on two tabs under one search field, and lets the user reopen,
 * restore or erase them. The done tab is computed from the live task list; the deleted tab from
 * deleted_, which load fetches from the repository and which stillDeleted filters against the live
 * list. Both rebuild functions turn tasks into ArchiveRow values with finished texts and rights,
 * which the model hands to the delegate; the delegate uses one layout function for painting and
 * for finding what was clicked. Actions run as jobs, change deleted_ only after the repository
 * call has succeeded, and then rebuild the rows.
 */
#include "features/tasks/task_archive.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/tasks/task_editor.h"
#include "l10n/l10n.h"
#include "models/task_tree.h"
#include "platform/async.h"
#include "platform/clock.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/async_view.h"
#include "widgets/busy_indicator.h"
#include "widgets/elided_label.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/max_width.h"
#include "widgets/metrics.h"
#include "widgets/navigator.h"
#include "widgets/painted_items.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"
#include "widgets/tooltip_access.h"
#include "widgets/ui_helpers.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextLayout>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <any>
#include <cmath>

namespace features::tasks {

using models::Task;
using models::TaskPtr;

namespace {
namespace archive {

// The cast comes first so that the whole product is computed in 64 bits.
constexpr qint64 kRetentionSeconds = qint64(kArchiveRetentionDays) * 24 * 3600;
// How far the wheel must turn past the top of the list to load it again
// (two notches).
constexpr int kPullDistance = 240;

// A ratio, not a fixed size: a 14-point font becomes 12, and larger text settings keep the same
// proportion.
QFont smallFont(QFont font) { return widgets::resizedFont(font, 12.0 / 14.0); }

QFont buttonFont(QFont font) {
  font.setWeight(QFont::Medium);
  return font;
}

// How many loaded tasks went into the archive together with the task: its
// subtasks at every depth that carry the same deletion time (a subtask
// deleted on its own earlier is a row of its own, and so is its subtree).
int deletedWith(const Task& task, const data::Rows<Task>& loaded) {
  return int(models::tasksUnder(task.id, loaded, [&](const Task& t) {
               return t.deletedAt == task.deletedAt;
             }).size());
}

// A null result covers both no id and an id outside the given list, so callers treat a parent that
// is not in the archive like no parent at all.
TaskPtr findIn(const data::Rows<Task>& tasks, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const auto& t : tasks) {
    if (t->id == *id) return t;
  }
  return nullptr;
}

// The archived ancestors a restore has to bring back first, top down: each
// one that did not go into the archive together with its own parent (those
// come back with that parent).
QCoro::Task<void> restoreWithAncestors(std::shared_ptr<data::TasksRepository> repository,
                                       data::Rows<Task> loaded, Task task) {
  std::vector<TaskPtr> chain;  // parent first, the top last
  // Starting with the task's own id ends the walk if the parent links form a loop: with A under B
  // and B under A, restoring A collects B and stops.
  QSet<QString> seen{task.id};
  // The walk ends at the first ancestor that is not in the loaded list, since there is nothing
  // above it that this list could restore.
  for (TaskPtr up = findIn(loaded, task.parentId); up && !seen.contains(up->id);
       up = findIn(loaded, up->parentId)) {
    seen.insert(up->id);
    chain.push_back(up);
  }
  // Runs from the top down. Say T and its child M were deleted together and P, under M, at another
  // time: T is restored, M is skipped because it returns with T, then P is restored, and last the
  // task under P.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const TaskPtr above = findIn(loaded, (*it)->parentId);
    if (above && above->deletedAt == (*it)->deletedAt) continue;
    QCoro::Task<void> restoring = repository->restoreTask((*it)->id);
    // Each restore finishes before the next one starts, so a parent is back before its child. An
    // exception leaves the function here, and the ancestors restored so far stay restored.
    co_await std::move(restoring);
  }
  QCoro::Task<void> restoring = repository->restoreTask(task.id);
  co_await std::move(restoring);
}

QCoro::Task<void> pushArchive(widgets::Navigator* navigator, QWidget* page) {
  // The page's result is of no use to the archive, so this wrapper waits for the push and drops
  // it.
  QCoro::Task<std::optional<std::any>> pushing = navigator->push(page);
  co_await std::move(pushing);
}

}  // namespace archive
}  // namespace

// ---- rules ----------------------------------------------------------------------------------

data::Rows<Task> archiveRoots(const data::Rows<Task>& tasks) {
  // One row stands for everything deleted in one go. A parent and child both deleted at 10:00 give
  // one row; a child deleted at 09:00 and its parent at 10:00 give two. A task whose parent is not
  // in the list is a root too.
  data::Rows<Task> roots;
  for (const auto& t : tasks) {
    const TaskPtr parent = archive::findIn(tasks, t->parentId);
    if (parent && parent->deletedAt == t->deletedAt) continue;
    roots.push_back(t);
  }
  return roots;
}

// A date after a word of the sentence: "Сегодня", "Вчера" and "Завтра"
// begin with a capital only on their own.
QString dateInSentence(const QDateTime& local, const platform::Clock& clock) {
  QString text = core::fmtDateTime(local, clock);
  for (const QString& word : {l10n::tr("Сегодня"), l10n::tr("Вчера"), l10n::tr("Завтра")}) {
    if (text.startsWith(word)) {
      // Only the leading word is lowered; the rest of the date text stays as fmtDateTime made it,
      // and the loop stops at the first match.
      text.replace(0, word.size(), word.toLower());
      break;
    }
  }
  return text;
}

QString purgeHint(const QDateTime& deletedAt, const QDateTime& now) {
  // Whole hours left, with the rest of the hour cut off. A time already past gives zero or a
  // negative number and ends in the "today" text below.
  const qint64 hours = now.secsTo(deletedAt.addSecs(archive::kRetentionSeconds)) / 3600;
  if (hours > 23) {
    // Rounds up to full days: 49 hours give 49 / 24 = 2.04, so 3 days, while 24 hours give 1. At
    // 23 hours and 59 minutes the count is 23 and the day text is no longer used.
    const auto days = static_cast<long long>(std::ceil(double(hours) / 24.0));
    return l10n::tr("Удалится через {n}", {{"n", l10n::plural(days)}});
  }
  return l10n::tr("Удалится сегодня");
}

bool archiveMatches(const Task& task, const QString& query) {
  // Callers pass the raw text of the search field; trimming here makes a query of spaces match
  // everything, like an empty one.
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return true;
  return task.title.toLower().contains(q) || task.notes.toLower().contains(q);
}

QCoro::Task<void> openTaskArchive(QWidget* parent, platform::ProviderContainer& container,
                                  std::optional<QString> projectId, bool personalOnly) {
  widgets::Navigator* navigator = widgets::Navigator::of(parent);
  // The page is created only once there is a navigator to take it, because it is built without a
  // parent.
  if (!navigator) co_return;
  auto* page = new TaskArchiveScreen(container, std::move(projectId), personalOnly);
  QCoro::Task<void> pushing = archive::pushArchive(navigator, page);
  co_await std::move(pushing);
}

// ---- model and delegate ---------------------------------------------------------------------

QVariant ArchiveModel::rowData(int i, int role) const {
  // There is no range check here, so i must be a valid row; code that starts from an index goes
  // through rowAt instead.
  const ArchiveRow& row = rows()[static_cast<std::size_t>(i)];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return row.task->title;
  // Names and titles are other users' text: never read as markup.
  if (role == Qt::ToolTipRole) return widgets::tooltipSafe(ArchiveDelegate::subLine(row));
  // The same line as the tooltip, but without the markup protection, because it is read out as
  // plain text.
  if (role == Qt::AccessibleDescriptionRole) return ArchiveDelegate::subLine(row);
  // A done task is ticked; a deleted one has no done mark.
  if (role == Qt::CheckStateRole && !row.deleted) return Qt::Checked;
  return {};
}

// The pointer leads into the model's own rows and is good only until the next setRows. Code that
// waits or triggers a rebuild must copy what it needs first.
const ArchiveRow* ArchiveModel::rowAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return nullptr;
  return &rows()[std::size_t(index.row())];
}

QString ArchiveDelegate::subLine(const ArchiveRow& row) {
  // The status always comes first, so it is the part that survives when paint shortens the line.
  // Project and parent are added only when the row has them.
  QStringList parts{row.status};
  if (row.project) parts.push_back(row.project->name);
  if (row.parent) parts.push_back(l10n::tr("подзадача «{title}»", {{"title", row.parent->title}}));
  return parts.join(QStringLiteral(" · "));
}

ArchiveDelegate::Layout ArchiveDelegate::layoutOf(const ArchiveRow& row, const QRect& rect,
                                                  const QFont& font) {
  // Places everything from the right edge inwards. In an editable deleted row 400 wide with a
  // restore button of 80, the delete box spans 352 to 392, restore 268 to 348, and the text from
  // 56 is left 264 − 8 − 56 = 200.
  Layout l;
  const QRectF r(rect);
  const double cy = r.center().y();
  l.icon = QRectF(r.left() + 16, cy - 12, 24, 24);
  double right = r.right() - 8;
  // Without the right to edit both button boxes stay empty, and an empty box is neither painted
  // nor hit, so this one test switches the buttons off everywhere.
  if (row.canEdit) {
    if (row.deleted) {
      l.deleteForever = QRectF(right - 40, cy - 20, 40, 40);
      right -= 44;
    }
    const QFontMetricsF fm(archive::buttonFont(font));
    // Measured with the font paint uses for the button; the 24 leaves 12 on each side of the word.
    const double w = fm.horizontalAdvance(l10n::tr("Вернуть")) + 24;
    l.restore = QRectF(right - w, cy - 18, w, 36);
    right -= w + 4;
  }
  const QFontMetricsF fm(font);
  const QFontMetricsF small(archive::smallFont(font));
  const double left = r.left() + 56;
  // In a very narrow list the space left could turn negative; the floor keeps a usable width for
  // the line break and the shortening.
  const double width = std::max(20.0, right - 8 - left);
  l.title = QRectF(left, r.top() + 10, width, 2 * fm.lineSpacing());
  l.sub = QRectF(left, l.title.bottom() + 2, width, small.lineSpacing());
  return l;
}

ArchiveDelegate::Part ArchiveDelegate::partAt(const ArchiveRow& row, const QRect& rect,
                                              const QFont& font, QPoint pos) {
  // Takes the rectangles from the function paint uses, so a click lands on what is drawn. Anything
  // outside the two buttons, the icon included, counts as the row itself.
  const Layout l = layoutOf(row, rect, font);
  if (l.deleteForever.contains(pos)) return Part::deleteForever;
  if (l.restore.contains(pos)) return Part::restore;
  return Part::none;
}

QSize ArchiveDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetricsF fm(option.font);
  const QFontMetricsF small(archive::smallFont(option.font));
  // Adds up the layout: 10 above, two title lines, 2 between, the small line and 10 below. The
  // row's content plays no part, which is what lets makeList declare uniform item sizes.
  return {200, int(std::ceil(20 + 2 * fm.lineSpacing() + 2 + small.lineSpacing()))};
}

void ArchiveDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  const auto* model = qobject_cast<const ArchiveModel*>(index.model());
  // The view must show an ArchiveModel directly; with another model, a proxy for instance, the
  // cast gives null and nothing is painted.
  const ArchiveRow* row = model ? model->rowAt(index) : nullptr;
  if (!row) return;
  const QWidget* w = option.widget;
  const core::ColorScheme& scheme = widgets::Theme::scheme(w);
  const Layout l = layoutOf(*row, option.rect, option.font);
  // The view uses the same painter for other rows, so the hint, fonts and pens set below must be
  // undone at the end.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_MouseOver) {
    p->fillRect(option.rect, widgets::roleColor(scheme.onSurface, 0.04));
  }
  const QColor iconColor =
      row->project ? widgets::itemColor(row->project->color) : widgets::roleColor(scheme.outline);
  widgets::paintIcon(
      *p, l.icon, row->deleted ? QStringLiteral("delete") : QStringLiteral("task_alt"), iconColor);

  // The title on at most two lines, the second one shortened.
  p->setFont(option.font);
  p->setPen(widgets::roleColor(scheme.onSurface));
  const QFontMetricsF fm(option.font);
  const QString title = row->task->title;
  // The layout is used only to learn where the first line breaks at a word; the text itself is
  // drawn with drawText below, where it can be shortened.
  QTextLayout text(title, option.font);
  text.beginLayout();
  QTextLine first = text.createLine();
  // If no line could be made, the whole title counts as the first line and the second stays empty.
  int firstLength = int(title.size());
  if (first.isValid()) {
    first.setLineWidth(l.title.width());
    firstLength = first.textLength();
  }
  text.endLayout();
  const QString head = title.left(firstLength);
  // For a title that breaks after its third word, rest holds everything from the fourth word on,
  // and is shortened if it does not fit the second line.
  const QString rest = title.mid(firstLength).trimmed();
  double y = l.title.top();
  p->drawText(QRectF(l.title.left(), y, l.title.width(), fm.lineSpacing()),
              Qt::AlignLeft | Qt::AlignVCenter,
              widgets::elidedText(fm, head.trimmed(), Qt::ElideRight, l.title.width()));
  // y moves only past lines that were drawn, so a one-line title has the small line right under
  // it, while the row keeps its two-line height.
  y += fm.lineSpacing();
  if (!rest.isEmpty()) {
    p->drawText(QRectF(l.title.left(), y, l.title.width(), fm.lineSpacing()),
                Qt::AlignLeft | Qt::AlignVCenter,
                widgets::elidedText(fm, rest, Qt::ElideRight, l.title.width()));
    y += fm.lineSpacing();
  }
  const QFont small = archive::smallFont(option.font);
  p->setFont(small);
  p->setPen(widgets::roleColor(scheme.onSurfaceVariant));
  const QFontMetricsF sm(small);
  // After a two-line title y + 2 is exactly l.sub.top(); after a one-line title it is one line
  // higher.
  p->drawText(QRectF(l.sub.left(), y + 2, l.sub.width(), sm.lineSpacing()),
              Qt::AlignLeft | Qt::AlignVCenter,
              widgets::elidedText(sm, subLine(*row), Qt::ElideRight, l.sub.width()));

  // The box is empty when the user may not edit the row.
  if (!l.restore.isEmpty()) {
    p->setFont(archive::buttonFont(option.font));
    p->setPen(widgets::roleColor(scheme.primary));
    p->drawText(l.restore, Qt::AlignCenter, l10n::tr("Вернуть"));
  }
  if (!l.deleteForever.isEmpty()) {
    // The box of 40 is the click target; taking 8 off each side leaves an icon of 24.
    widgets::paintIcon(*p, l.deleteForever.adjusted(8, 8, -8, -8), QStringLiteral("delete_forever"),
                       widgets::roleColor(scheme.onSurfaceVariant));
  }
  p->restore();
}

// ---- the page -------------------------------------------------------------------------------

TaskArchiveScreen::TaskArchiveScreen(platform::ProviderContainer& container,
                                     std::optional<QString> projectId, bool personalOnly,
                                     QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      personalOnly_(personalOnly) {
  setObjectName(QStringLiteral("taskArchive"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("surface", QStringLiteral("appBar"));
  auto* barRow = new QHBoxLayout(bar);
  widgets::setTitleBarSpacing(barRow, this);
  QToolButton* back = widgets::backButton(l10n::tr("Назад"), this);
  connect(back, &QToolButton::clicked, this, [this] {
    if (widgets::Navigator* navigator = widgets::Navigator::of(this)) navigator->pop();
  });
  barRow->addWidget(back);
  // Left empty here; refreshTitle fills it at the end of the constructor and again when the
  // projects change.
  title_ = widgets::plainLabel(QString());
  title_->setObjectName(QStringLiteral("screenTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleLarge);
  barRow->addWidget(title_, 1);
  outer->addWidget(bar);

  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("archiveTabs"));
  tabs_->setExpanding(true);
  tabs_->setDrawBase(false);
  // The order of the tabs must match the order in which the pages are added to pages_, because the
  // tab's index is used directly as the page's index.
  tabs_->addTab(l10n::tr("Выполненные"));
  tabs_->addTab(l10n::tr("Удалённые"));

  // The tabs head the list they switch, as wide as it is in a wide window.
  auto* column = new QWidget;
  auto* stacked = new QVBoxLayout(column);
  stacked->setContentsMargins(0, 0, 0, 0);
  stacked->setSpacing(0);
  stacked->addWidget(tabs_);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 12, 16, 0);
  body->setSpacing(8);
  stacked->addLayout(body, 1);
  // Created before the pages, since both rebuild functions read its text.
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("archiveSearch"));
  search_->setPlaceholderText(l10n::tr("Поиск в архиве"));
  search_->setAccessibleName(l10n::tr("Поиск в архиве"));
  widgets::nameFieldAction(
      search_->addAction(
          widgets::icon(QStringLiteral("search"),
                        widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant)),
          QLineEdit::LeadingPosition),
      l10n::tr("Поиск"));
  auto* clear = search_->addAction(
      widgets::icon(QStringLiteral("close"),
                    widgets::schemeColor(this, &core::ColorScheme::onSurfaceVariant)),
      QLineEdit::TrailingPosition);
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setToolTip(l10n::tr("Очистить"));
  widgets::nameFieldAction(clear, l10n::tr("Очистить"));
  clear->setVisible(false);
  connect(clear, &QAction::triggered, search_, &QLineEdit::clear);
  connect(search_, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
    clear->setVisible(!text.isEmpty());
    // Both tabs are filtered at once, although only one is visible, so switching tabs needs no
    // rebuild.
    rebuildDone();
    rebuildDeleted();
  });
  body->addWidget(search_);
  pages_ = new QStackedWidget;
  pages_->addWidget(buildDonePage());
  pages_->addWidget(buildDeletedPage());
  body->addWidget(pages_, 1);
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  outer->addWidget(new widgets::MaxWidth(column, 900), 1);

  auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
  // F5 works wherever the focus is within this page, and not while it is in another part of the
  // window.
  reload->setContext(Qt::WidgetWithChildrenShortcut);
  connect(reload, &QShortcut::activated, this, [this] { load(); });

  // The bindings report later changes only; the first fill is done in order at the end of the
  // constructor, once the widgets exist.
  const platform::ListenOptions later{.fireImmediately = false};
  // The new value is ignored because the rebuild functions read the container themselves. A change
  // of projects, members or user can alter names, rights and the scope, so both tabs are redone.
  const auto again = [this](const auto&) {
    refreshTitle();
    rebuildDone();
    rebuildDeleted();
  };
  platform::bind(this, container_, state::projectsByIdProvider, again, later);
  platform::bind(this, container_, state::membersProvider, again, later);
  platform::bind(this, container_, state::userIdProvider, again, later);
  // A deleted task can come back while the page is open ("Отменить" of the
  // undo message stays over it): its row leaves the deleted tab.
  platform::bind(
      this, container_, state::tasksProvider, [this](const auto&) { rebuildDeleted(); }, later);
  refreshTitle();
  // The done tab needs no rebuild call of its own here: the view's builder calls rebuildDone when
  // it has data.
  doneView_->watch(container_, state::tasksProvider);
  // Nothing has been fetched yet, so this shows the busy page until the load started next has an
  // answer.
  rebuildDeleted();
  load();
}

TaskArchiveScreen::~TaskArchiveScreen() = default;

// Both tabs share this set-up; the callbacks tell the two kinds of row apart by row->deleted, not
// by the list they come from.
TaskItemList* TaskArchiveScreen::makeList(ArchiveModel* model) {
  auto* list = new TaskItemList;
  list->setModel(model);
  list->setItemDelegate(new ArchiveDelegate(list));
  // Holds only as long as ArchiveDelegate::sizeHint ignores the index.
  list->setUniformItemSizes(true);
  list->setMouseTracking(true);
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->dragIdOf = [](const QModelIndex&) { return QString(); };
  list->onClick = [this, list, model](const QModelIndex& index, const QPoint& pos) {
    if (const ArchiveRow* row = model->rowAt(index)) onRowClick(*row, list->visualRect(index), pos);
  };
  // Activating a row opens the editor for a done task only, as a click beside the buttons does in
  // onRowClick.
  list->onActivate = [this, model](const QModelIndex& index) {
    const ArchiveRow* row = model->rowAt(index);
    if (row && !row->deleted) {
      jobs_.run(QStringLiteral("tasks.archive.open"),
                openTaskEditor(this, container_, *row->task, false));
    }
  };
  // Unticking a done task returns it to work.
  list->onToggle = [this, model](const QModelIndex& index) {
    const ArchiveRow* row = model->rowAt(index);
    if (row && !row->deleted) {
      jobs_.run(QStringLiteral("tasks.archive.reopen"), returnToWork(*row->task));
    }
  };
  list->toggleNameOf = [model](const QModelIndex& index) {
    const ArchiveRow* row = model->rowAt(index);
    // Only a done row that the user may edit gets a name for its toggle, in line with the restore
    // button, which needs the same right.
    return row && !row->deleted && row->canEdit ? widgets::doneToggleName(true) : QString();
  };
  list->toolTipOf = [list, model](const QModelIndex& index, const QPoint& pos) {
    const ArchiveRow* row = model->rowAt(index);
    if (!row) return QString();
    // The delete button is an icon without a word, so it gets a tooltip of its own; the restore
    // button carries its text.
    if (ArchiveDelegate::partAt(*row, list->visualRect(index), list->font(), pos) ==
        ArchiveDelegate::Part::deleteForever) {
      return l10n::tr("Удалить навсегда");
    }
    return QString();
  };
  return list;
}

QWidget* TaskArchiveScreen::buildDonePage() {
  doneModel_ = new ArchiveModel(this);
  // The stack, the list and the empty message must exist before the view's builder runs, because
  // rebuildDone chooses between them.
  doneStack_ = new QStackedWidget;
  doneList_ = makeList(doneModel_);
  doneList_->setObjectName(QStringLiteral("doneList"));
  doneList_->setAccessibleName(l10n::tr("Выполненные"));
  doneStack_->addWidget(doneList_);
  doneEmpty_ =
      new widgets::EmptyState(QStringLiteral("task_alt"), l10n::tr("Выполненных задач нет"));
  doneEmpty_->setObjectName(QStringLiteral("doneEmpty"));
  doneStack_->addWidget(doneEmpty_);
  doneView_ =
      new widgets::AsyncView<data::TableRows<Task>>([this](const data::TableRows<Task>&, QWidget*) {
        rebuildDone();
        // The builder hands back the same stack each time, so the list widget lives on through
        // updates and only its rows are replaced.
        return doneStack_;
      });
  doneView_->setObjectName(QStringLiteral("donePage"));
  return doneView_;
}

QWidget* TaskArchiveScreen::buildDeletedPage() {
  deletedModel_ = new ArchiveModel(this);
  // Holds four pages, busy, error, list and empty message, of which rebuildDeleted picks one.
  deletedStack_ = new QStackedWidget;
  deletedStack_->setObjectName(QStringLiteral("deletedPage"));
  deletedLoading_ = new QWidget;
  auto* centre = new QVBoxLayout(deletedLoading_);
  centre->addWidget(new widgets::BusyIndicator, 0, Qt::AlignCenter);
  deletedStack_->addWidget(deletedLoading_);
  auto* retry = new QPushButton;
  retry->setObjectName(QStringLiteral("retryButton"));
  widgets::setButtonText(retry, l10n::tr("Повторить"));
  widgets::setVariant(retry, widgets::ButtonVariant::tonal);
  connect(retry, &QPushButton::clicked, this, [this] { load(); });
  deletedError_ =
      new widgets::EmptyState(QStringLiteral("cloud_off"),
                              l10n::tr("Не удалось загрузить удалённые задачи"), QString(), retry);
  deletedError_->setObjectName(QStringLiteral("deletedError"));
  deletedStack_->addWidget(deletedError_);
  deletedList_ = makeList(deletedModel_);
  deletedList_->setObjectName(QStringLiteral("deletedList"));
  deletedList_->setAccessibleName(l10n::tr("Удалённые"));
  // Wheel events over a list arrive at its viewport, so the filter has to sit there and not on the
  // list.
  deletedList_->viewport()->installEventFilter(this);
  deletedStack_->addWidget(deletedList_);
  deletedEmpty_ =
      new widgets::EmptyState(QStringLiteral("delete"), l10n::tr("Удалённых задач нет"));
  deletedEmpty_->setObjectName(QStringLiteral("deletedEmpty"));
  // With no rows there is no list to turn the wheel over, so pulling to reload must work on the
  // empty message too.
  deletedEmpty_->installEventFilter(this);
  deletedStack_->addWidget(deletedEmpty_);
  // Real scrolling starts the pull afresh; only turning that goes on while the list rests at its
  // top adds up.
  connect(deletedList_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { pull_ = 0; });
  return deletedStack_;
}

widgets::EmptyState* TaskArchiveScreen::deletedEmpty() const {
  // Gives the message now on show, be it the error or the empty one, and null while the list or
  // the busy page is up.
  QWidget* current = deletedStack_->currentWidget();
  if (current == deletedError_) return deletedError_;
  if (current == deletedEmpty_) return deletedEmpty_;
  return nullptr;
}

widgets::EmptyState* TaskArchiveScreen::doneEmpty() const {
  // The stack's current page alone is not enough: it may be the empty message while the view
  // around it shows something other than data.
  return doneStack_->currentWidget() == doneEmpty_ &&
                 doneView_->showing() == widgets::AsyncViewBase::Showing::data
             ? doneEmpty_
             : nullptr;
}

bool TaskArchiveScreen::isLoadingDeleted() const {
  return deletedStack_->currentWidget() == deletedLoading_;
}

std::shared_ptr<data::TasksRepository> TaskArchiveScreen::repository() const {
  return container_.read(state::tasksRepositoryProvider);
}

bool TaskArchiveScreen::inScope(const Task& task) const {
  // A project given to the page decides alone; personalOnly_ counts only without one, and the
  // user's own tasks are the last choice.
  if (projectId_) return task.projectId == projectId_;
  if (personalOnly_) return !task.projectId;
  const auto& user = container_.read(state::userIdProvider).value();
  if (user && *user) return task.isMineFor(**user);
  // While no user is known nothing is left out; the binding to userIdProvider rebuilds both tabs
  // when one arrives.
  return true;
}

void TaskArchiveScreen::refreshTitle() {
  // A project missing from the map gives null, and the title falls back to the general one until
  // the binding brings the project.
  const auto project =
      projectId_ ? container_.read(state::projectsByIdProvider).value(*projectId_) : nullptr;
  widgets::setPlainText(title_, project ? l10n::tr("Архив: {project}", {{"project", project->name}})
                                        : l10n::tr("Архив задач"));
}

void TaskArchiveScreen::rebuildDone() {
  // Without its model the tab has not been built yet, and there is nothing to fill.
  if (!doneModel_) return;
  const data::Rows<Task> tasks = container_.read(state::tasksProvider).valueOrEmpty();
  const QString query = search_->text();
  const platform::Clock& clock = *container_.read(state::clockProvider);
  const auto zone = core::LocalZone::current();
  FactsSource facts(container_);
  data::Rows<Task> done;
  for (const auto& t : tasks) {
    if (t->isDone && inScope(*t) && archiveMatches(*t, query)) done.push_back(t);
  }
  // Stands in for a missing completion time, which puts such tasks after those with a date.
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
  // Newest first. The stable sort keeps tasks with equal times, or with none, in the order of the
  // task list, so rows do not jump between rebuilds.
  std::stable_sort(done.begin(), done.end(), [&](const TaskPtr& a, const TaskPtr& b) {
    return a->doneAt.value_or(epoch) > b->doneAt.value_or(epoch);
  });
  std::vector<ArchiveRow> rows;
  rows.reserve(done.size());
  for (const auto& t : done) {
    ArchiveRow row;
    row.task = t;
    // Searched in the full list and not in the filtered one, so a subtask names its parent even
    // when the parent does not match the query.
    row.parent = archive::findIn(tasks, t->parentId);
    row.status = t->doneAt ? l10n::tr("Выполнена {date}",
                                      {{"date", dateInSentence(zone->toLocal(*t->doneAt), clock)}})
                           : l10n::tr("Выполнена");
    // Decides whether layoutOf gives the row its buttons.
    row.canEdit = facts.canEdit(t->projectId);
    row.project = facts.projectOf(t->projectId);
    rows.push_back(std::move(row));
  }
  // Read before the rows are moved into the model, as their content is not to be relied on
  // afterwards.
  const bool empty = rows.empty();
  doneModel_->setRows(std::move(rows));
  // An empty tab means different things with and without a query, so the text is set on each
  // rebuild.
  doneEmpty_->setTexts(
      query.trimmed().isEmpty() ? l10n::tr("Выполненных задач нет") : l10n::tr("Ничего не найдено"),
      QString());
  doneStack_->setCurrentWidget(empty ? static_cast<QWidget*>(doneEmpty_) : doneList_);
}

void TaskArchiveScreen::rebuildDeleted() {
  if (!deletedModel_) return;
  // Error and busy pages appear only before the first successful load. Once there is a list it
  // stays in view, even if a later load fails and sets loadError_.
  if (!deleted_) {
    if (loadError_) {
      deletedError_->setTexts(l10n::tr("Не удалось загрузить удалённые задачи"), *loadError_);
      deletedStack_->setCurrentWidget(deletedError_);
    } else {
      deletedStack_->setCurrentWidget(deletedLoading_);
    }
    return;
  }
  // Leaves out tasks that are live again, so a restore made elsewhere shows without a new fetch.
  const data::Rows<Task> loaded = stillDeleted();
  const QString query = search_->text();
  const platform::Clock& clock = *container_.read(state::clockProvider);
  const auto zone = core::LocalZone::current();
  FactsSource facts(container_);
  std::vector<ArchiveRow> rows;
  // Roots are worked out over the whole list before scope and search apply. The search therefore
  // tests the row's own task, not the subtasks it stands for.
  for (const auto& t : archiveRoots(loaded)) {
    if (!inScope(*t) || !archiveMatches(*t, query)) continue;
    ArchiveRow row;
    row.task = t;
    row.deleted = true;
    row.parent = archive::findIn(loaded, t->parentId);
    // Shown in the status below and passed on to the question asked before erasing.
    row.subtasks = archive::deletedWith(*t, loaded);
    QStringList status;
    if (t->deletedAt) {
      const QDateTime local = zone->toLocal(*t->deletedAt);
      status.push_back(l10n::tr("Удалена {date}", {{"date", dateInSentence(local, clock)}}));
      // Both times are converted to the local zone, the deletion time being the one already used
      // for the date text.
      status.push_back(purgeHint(local, zone->toLocal(clock.now())));
    }
    if (row.subtasks > 0) {
      status.push_back(l10n::tr("подзадач: {n}", {{"n", QString::number(row.subtasks)}}));
    }
    row.status = status.join(QStringLiteral(" · "));
    row.canEdit = facts.canEdit(t->projectId);
    row.project = facts.projectOf(t->projectId);
    rows.push_back(std::move(row));
  }
  const bool empty = rows.empty();
  deletedModel_->setRows(std::move(rows));
  if (query.trimmed().isEmpty()) {
    deletedEmpty_->setTexts(l10n::tr("Удалённых задач нет"),
                            l10n::tr("Удалённые задачи хранятся здесь {n} дней",
                                     {{"n", QString::number(kArchiveRetentionDays)}}));
  } else {
    // The retention text would mislead when tasks exist but the query hides them.
    deletedEmpty_->setTexts(l10n::tr("Ничего не найдено"), QString());
  }
  deletedStack_->setCurrentWidget(empty ? static_cast<QWidget*>(deletedEmpty_) : deletedList_);
}

void TaskArchiveScreen::onRowClick(const ArchiveRow& row, const QRect& rect, QPoint pos) {
  // The row lies in the model and can be replaced by a rebuild while an action waits, so the
  // action gets its own copy of the task.
  const Task task = *row.task;
  switch (ArchiveDelegate::partAt(row, rect, font(), pos)) {
    case ArchiveDelegate::Part::restore:
      // One button serves both tabs: a deleted task is restored in the repository, a done one is
      // saved as not done.
      if (row.deleted) {
        restore(task);
      } else {
        jobs_.run(QStringLiteral("tasks.archive.reopen"), returnToWork(task));
      }
      return;
    case ArchiveDelegate::Part::deleteForever:
      deleteForever(task, row.subtasks);
      return;
    case ArchiveDelegate::Part::none:
      // Deleted rows open nothing.
      if (!row.deleted) {
        jobs_.run(QStringLiteral("tasks.archive.open"),
                  openTaskEditor(this, container_, task, false));
      }
      return;
  }
}

bool TaskArchiveScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      (watched == deletedList_->viewport() || watched == deletedEmpty_)) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QScrollBar* bar = deletedList_->verticalScrollBar();
    // The empty message cannot scroll and so counts as always at the top.
    const bool atTop = watched == deletedEmpty_ || bar->value() == bar->minimum();
    const int delta = wheel->angleDelta().y();
    // A usual wheel notch reports 120, so two notches upwards at the top reach 240 and load once;
    // pull_ then starts again from 0 and the next load needs another 240.
    if (atTop && delta > 0) {
      // Pulling past the top loads the list again.
      pull_ += delta;
      if (pull_ >= archive::kPullDistance) {
        pull_ = 0;
        load();
      }
    } else {
      // Turning down, or up while the list still has room to scroll, breaks the pull.
      pull_ = 0;
    }
  }
  // The event is passed on in either case, so the list scrolls as usual.
  return QWidget::eventFilter(watched, event);
}

// ---- actions --------------------------------------------------------------------------------

QCoro::Task<void> TaskArchiveScreen::load() {
  return jobs_.run(QStringLiteral("tasks.archive.load"), loading());
}

widgets::Job TaskArchiveScreen::loading() {
  // Loads can overlap, for instance when F5 is pressed twice. The first holds 1 and the second 2,
  // so whichever way they finish, the first finds loadSerial_ at 2 and leaves its answer unused.
  const int serial = ++loadSerial_;
  // The local shared pointer keeps the repository alive while the fetch is awaited.
  auto repository = this->repository();
  QCoro::Task<data::Rows<Task>> fetching = repository->fetchDeletedTasks();
  try {
    data::Rows<Task> rows = co_await std::move(fetching);
    // Must stand between the wait and the assignment, or an old answer could replace a newer one.
    if (serial != loadSerial_) co_return;
    deleted_ = std::move(rows);
    loadError_.reset();
  } catch (...) {
    const QString error = widgets::errorText(std::current_exception());
    if (serial != loadSerial_) co_return;
    // A failed reload keeps the list as it was.
    loadError_ = error;
  }
  // Reached after success and failure alike; rebuildDeleted picks the page from deleted_ and
  // loadError_.
  rebuildDeleted();
}

QCoro::Task<void> TaskArchiveScreen::returnToWork(Task task) {
  auto repository = this->repository();
  // Changes the coroutine's own copy, so the row on show stays as it is. The row goes when the
  // task list changes and doneView_ rebuilds the tab.
  task.isDone = false;
  // Captures by value, so the action does not depend on this function's locals.
  widgets::Action action = [repository, task] { return repository->saveTask(task); };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Задача снова в работе"));
  co_await std::move(running);
}

QSet<QString> TaskArchiveScreen::liveTaskIds() const {
  QSet<QString> ids;
  for (const auto& t : container_.read(state::tasksProvider).valueOrEmpty()) {
    // The task list may hold tasks that carry a deletion time, and those do not count as live.
    if (!t->deletedAt) ids.insert(t->id);
  }
  return ids;
}

// Filters a copy and leaves deleted_ alone, so a task that is live now and then deleted again
// shows up once more without a fetch.
data::Rows<Task> TaskArchiveScreen::stillDeleted() const {
  data::Rows<Task> rows;
  if (!deleted_) return rows;
  const QSet<QString> live = liveTaskIds();
  rows.reserve(deleted_->size());
  for (const auto& t : *deleted_) {
    if (!live.contains(t->id)) rows.push_back(t);
  }
  return rows;
}

QCoro::Task<void> TaskArchiveScreen::restore(Task task) {
  return jobs_.run(QStringLiteral("tasks.archive.restore"), restoring(std::move(task)));
}

widgets::Job TaskArchiveScreen::restoring(Task task) {
  if (liveTaskIds().contains(task.id)) {
    // Already back (restored elsewhere): the service has nothing to restore.
    if (deleted_) std::erase_if(*deleted_, [&](const TaskPtr& t) { return t->id == task.id; });
    // Removing the task from deleted_ and rebuilding brings the tab up to date without a
    // repository call.
    rebuildDeleted();
    co_return;
  }
  auto repository = this->repository();
  // A copy taken before the wait, as deleted_ may be replaced by a load meanwhile. Live tasks are
  // already out of it, so the walk up the ancestors stops at a parent that needs no restoring.
  const data::Rows<Task> loaded = stillDeleted();
  widgets::Action action = [repository, loaded, task] {
    return archive::restoreWithAncestors(repository, loaded, task);
  };
  QCoro::Task<bool> running = widgets::runAction(this, action, l10n::tr("Задача возвращена"));
  const bool ok = co_await std::move(running);
  if (ok && deleted_) {
    // The restored task leaves the list at once, without waiting for the load that follows.
    std::erase_if(*deleted_, [&](const TaskPtr& t) { return t->id == task.id; });
    rebuildDeleted();
  }
  // Runs after a failure too, since some ancestors may have been restored before the error; the
  // fetched list then shows what is really still deleted.
  QCoro::Task<void> reloading = load();
  co_await std::move(reloading);
}

QCoro::Task<void> TaskArchiveScreen::deleteForever(Task task, int subtasks) {
  return jobs_.run(QStringLiteral("tasks.archive.erase"), erasing(std::move(task), subtasks));
}

widgets::Job TaskArchiveScreen::erasing(Task task, int subtasks) {
  widgets::ConfirmOptions options;
  // The number of subtasks that go with the task is named only when there are any.
  options.message = subtasks < 1 ? l10n::tr("Задачу нельзя будет вернуть.")
                                 : l10n::tr("Задачу и её подзадачи ({n}) нельзя будет вернуть.",
                                            {{"n", QString::number(subtasks)}});
  options.action = l10n::tr("Удалить навсегда");
  options.destructive = true;
  QCoro::Task<bool> asking =
      widgets::confirm(this, l10n::tr("Удалить навсегда?"), std::move(options));
  const bool yes = co_await std::move(asking);
  // A refusal ends the job before the repository is touched.
  if (!yes) co_return;
  auto repository = this->repository();
  const QString id = task.id;
  widgets::Action action = [repository, id] { return repository->deleteTaskForever(id); };
  QCoro::Task<bool> running = widgets::runAction(this, action);
  const bool ok = co_await std::move(running);
  // After a failure the rows stay as they were.
  if (!ok || !deleted_) co_return;
  // The whole loaded subtree goes, not only the direct children.
  const QSet<QString> gone = models::subtreeIds(id, *deleted_);
  // The ids in gone are collected before this line, because the subtree can no longer be followed
  // once its members are removed from deleted_.
  std::erase_if(*deleted_, [&](const TaskPtr& t) { return gone.contains(t->id); });
  rebuildDeleted();
}

}  // namespace features::tasks
