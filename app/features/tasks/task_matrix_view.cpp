/*
 * Shows the open tasks of a scope in four quadrants and lets the user tick, open, add and drag
 * them. TaskMatrixView::setData sorts the tasks into buckets of facts and hands one bucket to each
 * quadrant, whose model holds the rows and whose delegate measures and paints them. The delegate
 * reads the clock time and the project switch back from its quadrant, so those must be in place
 * before the rows are. Clicks, keys and drops reach the quadrant through callbacks set on its
 * list, and it turns them into editor or repository jobs. Saving does not touch the rows here:
 * they change with the next setData.
 */
#include "features/tasks/task_matrix_view.h"

#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_undo.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrapped_text.h"

#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace features::tasks {

using models::Task;
using models::TaskPtr;

namespace {

// Sizes before scaling, shared by the measuring and the painting code. At scale 1 the least row
// height is 22 + 2 * 8 = 38.
constexpr double kRowPadding = 8;
constexpr double kCheckBoxWidth = 28;
constexpr double kCheckBoxHeight = 22;
constexpr double kMatrixLineHeight = 1.25;
constexpr int kMatrixTitleLines = 2;

bool isDark(const core::ColorScheme& scheme) { return scheme.brightness == core::Brightness::dark; }

QFont matrixTitleFont(const QWidget* view) { return listFonts(view).title; }

}  // namespace

// ---- model ------------------------------------------------------------------------

QVariant MatrixRowModel::rowData(int i, int role) const {
  // The index is not checked here, so i must be a row the model holds.
  return taskRowData(rows()[static_cast<size_t>(i)], role);
}

// ---- delegate -----------------------------------------------------------------------

MatrixRowDelegate::MatrixRowDelegate(QuadrantView* quadrant, TaskItemList* list)
    : TaskItemDelegate(list), quadrant_(quadrant) {}

// Both paintRow and QuadrantView::clicked take the box from here, so the area that reacts to a
// click is the one that is drawn.
QRectF MatrixRowDelegate::checkRect(const QRectF& rect) const {
  const widgets::Metrics m = widgets::Metrics::of(list_);
  return {rect.left() + m.scaled(4), rect.top() + m.scaled(kRowPadding), m.scaled(kCheckBoxWidth),
          m.scaled(kCheckBoxHeight)};
}

// The fixed parts are 4 + 28 + 4 up to the title, a gap of 6 before the due label and 8 at the
// right edge. At scale 1 a row 300 wide with a due label of 60 leaves 300 - 50 - 60 = 190. A row
// too narrow for these gives 0, not a negative width.
double MatrixRowDelegate::titleWidth(double rowWidth, double dueWidth) const {
  const widgets::Metrics m = widgets::Metrics::of(list_);
  return std::max(0.0, rowWidth - m.scaled(4 + kCheckBoxWidth + 4 + 6 + 8) - dueWidth);
}

// Measuring and painting both wrap through this method, so they agree on the number of lines. An
// untitled task is wrapped as its placeholder text.
QStringList MatrixRowDelegate::titleLines(const models::Task& task, double width) const {
  const QString text = task.title.isEmpty() ? l10n::tr("Без названия") : task.title;
  return widgets::wrappedText(text, matrixTitleFont(list_), width, kMatrixTitleLines);
}

// Has to add up the same parts that paintRow draws, or rows would be cut off or gape. At scale 1,
// with a title line spacing of 16, two lines take 16 * 1.25 * 2 = 40, and the padding makes 56. A
// project line with a height of 12 adds 12 + 2 for 70.
double MatrixRowDelegate::rowHeight(const TaskFacts& f, double width) const {
  const widgets::Metrics m = widgets::Metrics::of(list_);
  const ListFonts fonts = listFonts(list_);
  const QFontMetricsF title(matrixTitleFont(list_));
  const QFontMetricsF small(fonts.meta);
  const QString due = matrixDueLabel(*f.task, quadrant_->now());
  const QStringList lines = titleLines(*f.task, titleWidth(width, small.horizontalAdvance(due)));
  // Even if wrapping yields no lines, the height of one is kept.
  double h =
      title.lineSpacing() * kMatrixLineHeight * std::max<int>(1, static_cast<int>(lines.size()));
  if (quadrant_->showProject() && f.project) h += small.height() + m.scaled(2);
  // A single short title line can be lower than the check box, so the box sets the minimum.
  return std::max(h, m.scaled(kCheckBoxHeight)) + 2 * m.scaled(kRowPadding);
}

// The height is measured for a width of at least 120, so a very narrow viewport does not give
// absurdly tall rows, while the returned width stays the real one. Rounding up keeps a fractional
// height from clipping the row.
QSize MatrixRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  (void)option;
  const int width = viewportWidth(list_);
  const TaskFacts& f = quadrant_->model()->rows()[static_cast<size_t>(index.row())];
  return {width, static_cast<int>(std::ceil(rowHeight(f, std::max(width, 120))))};
}

// Draws a row at any rectangle, which lets the drag picture reuse it. Its width should be the one
// rowHeight was given, since the title wraps again here.
void MatrixRowDelegate::paintRow(QPainter& p, const TaskFacts& f, const QRectF& rect,
                                 bool last) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme(list_);
  const widgets::Metrics m = widgets::Metrics::of(list_);
  const ListFonts fonts = listFonts(list_);
  const Task& t = *f.task;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = checkRect(rect);
  // A task held back by open subtasks gets the pending mark in place of the check box; tick
  // answers a click there with a hint instead of a change.
  if (f.pending) {
    paintPendingMark(p, box, *f.pending, m.scaled(18), false, scheme, fonts.meta);
  } else {
    const double side = m.scaled(18);
    paintCheck(p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
               t.isDone, f.canEdit, false, scheme);
  }
  const QFontMetricsF small(fonts.meta);
  const QString due = matrixDueLabel(t, quadrant_->now());
  // Measured with the same font and text as in rowHeight, so the title gets the same width and
  // wraps the same way.
  const double dueWidth = small.horizontalAdvance(due);
  const double right = rect.right() - m.scaled(8);
  p.setFont(fonts.meta);
  p.setPen(f.overdue ? widgets::roleColor(scheme.error) : outlineColor(scheme));
  p.drawText(QRectF(right - dueWidth, box.top(), dueWidth, box.height()),
             Qt::AlignVCenter | Qt::AlignRight, due);
  const double x = box.right() + m.scaled(4);
  const double textWidth = titleWidth(rect.width(), dueWidth);
  const QFont titleFont = matrixTitleFont(list_);
  const QFontMetricsF title(titleFont);
  const double line = title.lineSpacing() * kMatrixLineHeight;
  p.setFont(titleFont);
  p.setPen(widgets::roleColor(scheme.onSurface));
  // Half of the extra line spacing, which the project line below subtracts again. With lines of 20
  // and a font height of 16 this is 2.
  const double y0 = rect.top() + m.scaled(kRowPadding) + (line - title.height()) / 2;
  {
    const QStringList lines = titleLines(t, textWidth);
    widgets::paintWrapped(p, QPointF(x, rect.top() + m.scaled(kRowPadding)), lines, line);
    const double y = y0 + line * std::max<int>(1, static_cast<int>(lines.size()));
    if (quadrant_->showProject() && f.project) {
      // The half spacing in y0 cancels out, so the project line starts 2 scaled units under the
      // last title line, just where rowHeight reserves it.
      const double py = y + m.scaled(2) - (line - title.height()) / 2;
      const QColor color = widgets::itemColor(f.project->color);
      paintDot(p, QPointF(x + m.scaled(3), py + small.height() / 2), m.scaled(6), color);
      p.setFont(fonts.meta);
      p.setPen(projectTextColor(f.project->color, scheme.surface));
      p.drawText(
          QRectF(x + m.scaled(10), py, textWidth - m.scaled(10), small.height()),
          Qt::AlignVCenter | Qt::AlignLeft,
          widgets::elidedText(small, f.project->name, Qt::ElideRight, textWidth - m.scaled(10)));
    }
  }
  // The divider lies inside the row's own bottom pixel, so it needs no extra height. The last row
  // and the drag picture go without it.
  if (!last) {
    p.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1),
               widgets::roleColor(scheme.outlineVariant, 0.35));
  }
  p.restore();
}

// The base delegate compares this id with the list's dragged one to fade the row being dragged.
QString MatrixRowDelegate::taskIdAt(const QModelIndex& index) const {
  return quadrant_->model()->rows()[static_cast<size_t>(index.row())].task->id;
}

// The hover flag comes from the base delegate, which leaves it off for the row being dragged. The
// wash goes down first so that the text stays on top.
void MatrixRowDelegate::paintItem(QPainter& p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index, bool hover) const {
  const auto& rows = quadrant_->model()->rows();
  if (hover)
    p.fillRect(option.rect, widgets::roleColor(widgets::Theme::scheme(list_).onSurface, 0.04));
  paintRow(p, rows[static_cast<size_t>(index.row())], option.rect,
           index.row() + 1 == static_cast<int>(rows.size()));
}

// ---- header -----------------------------------------------------------------------------

QuadrantHeader::QuadrantHeader(Quadrant quadrant, QWidget* parent)
    : QWidget(parent), quadrant_(quadrant) {
  // The plus starts hidden and appears when setState is told that the user may add tasks. Until
  // then the header has no colours or count either.
  setObjectName(QStringLiteral("quadrantHeader"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  setFixedHeight(m.px(52));
  add_ = new QToolButton(this);
  add_->setObjectName(QStringLiteral("quadrantAdd"));
  add_->setAutoRaise(true);
  widgets::setToolTipText(add_, l10n::tr("Задача в «{name}»", {{"name", labelOf(quadrant)}}));
  add_->hide();
}

QString QuadrantHeader::titleText() const { return labelOf(quadrant_); }

// The second word is lowered because it stands inside the line: an important, urgent quadrant with
// three tasks reads "Важно · срочно · 3".
QString QuadrantHeader::lineText() const {
  const QString importance = isImportant(quadrant_) ? l10n::tr("Важно") : l10n::tr("Не важно");
  const QString urgency = isUrgent(quadrant_) ? l10n::tr("Срочно") : l10n::tr("Не срочно");
  return importance + QStringLiteral(" · ") + urgency.toLower() + QStringLiteral(" · ") +
         QString::number(count_);
}

// The icon and its size are set before placeButton, which measures the button with them. The icon
// is made anew because it carries the accent colour.
void QuadrantHeader::setState(int count, QColor accent, QColor background, bool canAdd) {
  count_ = count;
  accent_ = accent;
  background_ = background;
  add_->setVisible(canAdd);
  const widgets::Metrics m = widgets::Metrics::of(this);
  add_->setIcon(widgets::icon(QStringLiteral("add"), accent_));
  add_->setIconSize(QSize(m.px(18), m.px(18)));
  placeButton();
  update();
}

// The button lies outside any layout, so it has to be placed again when the header's width or the
// button's size changes.
void QuadrantHeader::placeButton() {
  add_->adjustSize();
  add_->move(width() - add_->width() - widgets::Metrics::of(this).px(8),
             (height() - add_->height()) / 2);
}

void QuadrantHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButton();
}

void QuadrantHeader::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const ListFonts fonts = listFonts(this);
  QPainter p(this);
  p.fillRect(rect(), background_);
  // The button's room is kept free on both sides, so the centred text stays in the middle of the
  // header. With a button 30 wide and a margin of 8, each side loses 38 besides its own 8.
  // isHidden asks about the button's own flag, not whether its parents are on screen.
  const int addWidth = add_->isHidden() ? 0 : add_->width() + m.px(8);
  const QRectF area = QRectF(rect()).adjusted(m.scaled(8) + addWidth, m.scaled(6),
                                              -m.scaled(8) - addWidth, -m.scaled(6));
  QFont title = fonts.header;
  title.setWeight(QFont::DemiBold);
  const QFontMetricsF tm(title);
  const QFontMetricsF sm(fonts.meta);
  // The two lines are centred as one block, with the gap between them counted in.
  const double total = tm.height() + m.scaled(2) + sm.height();
  const double top = area.center().y() - total / 2;
  p.setFont(title);
  p.setPen(accent_);
  p.drawText(QRectF(area.left(), top, area.width(), tm.height()), Qt::AlignCenter,
             widgets::elidedText(tm, titleText(), Qt::ElideRight, area.width()));
  p.setFont(fonts.meta);
  p.setPen(widgets::roleColor(scheme.onSurfaceVariant));
  p.drawText(QRectF(area.left(), top + tm.height() + m.scaled(2), area.width(), sm.height()),
             Qt::AlignCenter, widgets::elidedText(sm, lineText(), Qt::ElideRight, area.width()));
}

// ---- quadrant ---------------------------------------------------------------------------

QuadrantView::QuadrantView(platform::ProviderContainer& container, Quadrant quadrant,
                           std::optional<QString> projectId, bool showProject, bool headerAtBottom,
                           QWidget* parent)
    : QWidget(parent),
      container_(container),
      quadrant_(quadrant),
      projectId_(std::move(projectId)),
      showProject_(showProject) {
  setObjectName(QStringLiteral("quadrant%1").arg(static_cast<int>(quadrant)));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new QuadrantHeader(quadrant);
  // The new task takes the quadrant's levels before the editor opens, so the user sees them there
  // and can still change them.
  connect(header_->addButton(), &QToolButton::clicked, this, [this] {
    Task task = moveToQuadrant(newTask(container_, projectId_), quadrant_);
    jobs_.run(QStringLiteral("tasks.matrix.add"),
              openTaskEditor(this, container_, std::move(task), true));
  });
  empty_ = widgets::plainLabel(l10n::tr("Перетащите сюда задачу"));
  empty_->setObjectName(QStringLiteral("quadrantEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  widgets::setStyleProperty(empty_, "muted", true);
  list_ = sectionTaskList(QStringLiteral("quadrantRows"), 60);
  list_->setAccessibleName(labelOf(quadrant));
  model_ = new MatrixRowModel(list_);
  delegate_ = new MatrixRowDelegate(this, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->dragOpacity = 0.95;
  // An empty id tells the list that the row can't be dragged. The list also uses the id to find
  // the current row after a reset, so read-only rows are found again by position.
  list_->dragIdOf = [this](const QModelIndex& index) {
    const TaskFacts& f = model_->rows()[static_cast<size_t>(index.row())];
    return f.canEdit ? f.task->id : QString();
  };
  // The picture has a fixed width of its own, so its height is measured for that width and not
  // taken from the row in the list.
  list_->dragPixmapOf = [this](const QModelIndex& index) {
    const TaskFacts& f = model_->rows()[static_cast<size_t>(index.row())];
    const core::ColorScheme& scheme = widgets::Theme::scheme(this);
    const widgets::Metrics m = widgets::Metrics::of(this);
    const double width = m.scaled(240);
    const double height = delegate_->rowHeight(f, width);
    return dragPicture(this, QSizeF(width, height), [&](QPainter& p, const QRectF& rect) {
      p.setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(rect, m.scaled(6), m.scaled(6));
      p.fillPath(path, widgets::roleColor(scheme.surfaceContainerHigh));
      p.setPen(QPen(widgets::roleColor(scheme.shadow, 0.25), 1));
      p.drawPath(path);
      // Passing true for last leaves the divider out of the picture.
      delegate_->paintRow(p, f, rect, true);
    });
  };
  // The lambdas read the row by index when they run, so they see the rows as they are at that
  // moment.
  list_->onClick = [this](const QModelIndex& index, const QPoint& pos) { clicked(index, pos); };
  list_->onActivate = [this](const QModelIndex& index) {
    const TaskFacts& f = model_->rows()[static_cast<size_t>(index.row())];
    jobs_.run(QStringLiteral("tasks.matrix.open"), openTaskEditor(this, container_, *f.task));
  };
  list_->onToggle = [this](const QModelIndex& index) { tick(index.row()); };
  list_->toggleNameOf = [this](const QModelIndex& index) {
    return taskToggleName(model_->rows()[static_cast<size_t>(index.row())]);
  };
  // Drags over the list arrive here, those over the header or the empty label at the quadrant's
  // own drag events. Both end in handleDrop.
  list_->dropHandler = [this](const QMimeData* mime, const QPoint&, bool drop) {
    return handleDrop(mime, drop);
  };
  list_->onDragLeave = [this] { setHighlighted(false); };
  // The upper quadrants are built with the header at the bottom and the lower ones with it on top,
  // which makes the headers meet in the middle.
  if (!headerAtBottom) layout->addWidget(header_);
  layout->addWidget(empty_, 1);
  layout->addWidget(list_, 1);
  if (headerAtBottom) layout->addWidget(header_);
  refreshColors();
}

// Reads model_ and header_, so the constructor calls it last. It also passes on the row count and
// canAdd_, which is why setTasks ends with it.
void QuadrantView::refreshColors() {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QColor accent = quadrantAccent(quadrant_, scheme);
  const QColor background =
      widgets::tintOver(accent, isDark(scheme) ? 0.16 : 0.09, widgets::roleColor(scheme.surface));
  header_->setState(static_cast<int>(model_->rows().size()), accent, background, canAdd_);
  update();
}

void QuadrantView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The accent and the background are computed colours kept by the header, so a theme change does
  // not reach them by itself.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    refreshColors();
  }
}

// The label and the list take turns: one of them shows at a time. Emptiness has to be asked before
// the vector is moved into the model.
void QuadrantView::setTasks(std::vector<TaskFacts> tasks, bool canAdd) {
  canAdd_ = canAdd;
  empty_->setVisible(tasks.empty());
  list_->setVisible(!tasks.empty());
  // Read before the rows are replaced and set again after, so an update does not throw the user
  // back to the top. The scroll bar limits the value to its new range.
  const int scroll = list_->verticalScrollBar()->value();
  model_->setRows(std::move(tasks));
  list_->verticalScrollBar()->setValue(scroll);
  refreshColors();
}

void QuadrantView::clicked(const QModelIndex& index, const QPoint& pos) {
  const TaskFacts f = model_->rows()[static_cast<size_t>(index.row())];
  // Both the rectangle and pos are in the viewport's coordinates, so they can be compared
  // directly.
  const QRectF box = delegate_->checkRect(list_->visualRect(index));
  if (box.contains(pos)) {
    tick(index.row());
    return;
  }
  jobs_.run(QStringLiteral("tasks.matrix.open"), openTaskEditor(this, container_, *f.task));
}

// Reached from a click on the box and from the list's toggle action. The pending test comes before
// the right to edit, so a blocked task explains itself even to a reader.
void QuadrantView::tick(int row) {
  const TaskFacts f = model_->rows()[static_cast<size_t>(row)];
  if (f.pending) {
    widgets::showMessage(this, pendingSubtasksHint(f.pending->open()));
    return;
  }
  if (!f.canEdit) return;
  // The state before the change goes along with the new one, since undo needs it.
  const Task before = *f.task;
  std::shared_ptr<data::TasksRepository> repository =
      container_.read(state::tasksRepositoryProvider);
  jobs_.run(
      QStringLiteral("tasks.matrix.done"),
      saveTaskWithUndo(this, repository, before, before.copyWith({.isDone = !before.isDone})));
}

// Answers drag moves and the drop with the same test, so what was highlighted is what gets
// accepted. The id must belong to a task of this matrix, the task must lie in another quadrant,
// and the user must have the right to edit its project. An unknown id gives a null task and is
// refused.
bool QuadrantView::handleDrop(const QMimeData* mime, bool dropIt) {
  const std::optional<QString> id = taskIdOf(mime);
  const TaskPtr task = id ? byId_.value(*id) : nullptr;
  const bool accepts = task && quadrantOf(*task) != quadrant_ &&
                       container_.read(state::canEditProjectProvider(task->projectId));
  // A refusal and a finished drop both clear the highlight; just an acceptable hover sets it.
  setHighlighted(accepts && !dropIt);
  if (!accepts) return false;
  if (dropIt) jobs_.run(QStringLiteral("tasks.matrix.drop"), drop(*task));
  return true;
}

// The task is taken by value because the coroutine can be suspended after the caller's copy is
// gone. The action likewise holds its own repository pointer and task.
QCoro::Task<void> QuadrantView::drop(Task task) {
  const Task moved = moveToQuadrant(task, quadrant_);
  std::shared_ptr<data::TasksRepository> repository =
      container_.read(state::tasksRepositoryProvider);
  widgets::Action action = [repository, moved] { return repository->saveTask(moved); };
  QCoro::Task<bool> saving = widgets::runAction(this, action);
  co_await std::move(saving);
}

void QuadrantView::setHighlighted(bool on) {
  // Drag moves come in quick succession, and this spares a repaint when nothing changed.
  if (on == highlighted_) return;
  highlighted_ = on;
  update();
}

// The wash lies under the children. It shows through the list, which paints no background, while
// the header covers it with its own.
void QuadrantView::paintEvent(QPaintEvent*) {
  if (!highlighted_) return;
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  QColor accent = quadrantAccent(quadrant_, scheme);
  accent.setAlphaF(isDark(scheme) ? 0.14 : 0.08);
  p.fillRect(rect(), accent);
}

// Entering gets the same answer as moving, since Qt sends the moves that follow to a widget that
// accepted the enter.
void QuadrantView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void QuadrantView::dragMoveEvent(QDragMoveEvent* event) {
  answerDrop(event, handleDrop(event->mimeData(), false));
}

void QuadrantView::dragLeaveEvent(QDragLeaveEvent* event) {
  setHighlighted(false);
  event->accept();
}

void QuadrantView::dropEvent(QDropEvent* event) {
  answerDrop(event, handleDrop(event->mimeData(), true));
}

// ---- the matrix ---------------------------------------------------------------------------

TaskMatrixView::TaskMatrixView(platform::ProviderContainer& container,
                               std::optional<QString> projectId, bool showProject, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("taskMatrix"));
  auto* grid = new QGridLayout(this);
  // The outer quadrants keep off the window's edges as the board's columns do.
  grid->setContentsMargins(kSideMargin, 4, kSideMargin, 84);
  // This one pixel between the columns is where paintEvent draws the vertical line.
  grid->setHorizontalSpacing(1);
  grid->setVerticalSpacing(0);
  // doNow and delegate go to the left column, doNow and plan to the top row. The array is indexed
  // by the enum's value, as quadrant() reads it.
  for (Quadrant q : allQuadrants) {
    const bool top = q == Quadrant::doNow || q == Quadrant::plan;
    auto* view = new QuadrantView(container, q, projectId, showProject, top);
    quadrants_[static_cast<int>(q)] = view;
    grid->addWidget(view, top ? 0 : 1, q == Quadrant::doNow || q == Quadrant::delegate ? 0 : 1);
  }
  // Equal stretches keep the quadrants the same size however many tasks they hold.
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

void TaskMatrixView::setData(const std::vector<TaskPtr>& tasks, FactsSource& facts) {
  std::vector<TaskFacts> buckets[4];
  QHash<QString, TaskPtr> byId;
  for (const TaskPtr& t : tasks) {
    // Entered before done tasks are skipped, so handleDrop can look those up as well. Within a
    // bucket the tasks keep their incoming order.
    byId.insert(t->id, t);
    if (t->isDone) continue;
    buckets[static_cast<int>(quadrantOf(*t))].push_back(facts.factsOf(t));
  }
  for (Quadrant q : allQuadrants) {
    QuadrantView* view = quadrant(q);
    // The lookup table and the time go in before the rows, because measuring and painting the rows
    // already asks for now(). The hash is implicitly shared, so four assignments do not copy its
    // contents.
    view->byId_ = byId;
    view->now_ = facts.now();
    view->setTasks(std::move(buckets[static_cast<int>(q)]), facts.canEdit(view->projectId_));
  }
}

void TaskMatrixView::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  const QuadrantView* left = quadrant(Quadrant::doNow);
  // QRect::right() is the last column inside, so one more is the gap. A quadrant at x 12 and 300
  // wide ends at 311, and the line stands at 312. Its height leaves out the grid's margins of 4
  // above and 84 below.
  const int x = left->geometry().right() + 1;
  p.fillRect(QRect(x, contentsRect().top() + 4, 1, height() - 88),
             widgets::roleColor(scheme.outlineVariant, 0.5));
}

}  // namespace features::tasks
