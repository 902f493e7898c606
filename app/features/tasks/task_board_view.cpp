/*
 * Shows tasks as cards in a row of columns and turns drags, ticks and clicks into saved changes.
 * setData brings in the tasks, columns and facts; it sorts the tasks into buckets, and each column
 * hands its bucket to a list model whose delegate measures and paints the cards, reading a task's
 * facts when its row is first asked for. A drag reaches handleDrop from the list (with a slot) or
 * from the column around it (without one), then goes through move to decideBoardMove, and
 * applyMove saves the result. A tick joins the same path at move. Saving does not rearrange the
 * cards here: the next setData does.
 */
#include "features/tasks/task_board_view.h"

#include "features/tasks/level_controls.h"
#include "features/tasks/subtask_guard.h"
#include "features/tasks/task_editor.h"
#include "features/tasks/task_filter_state.h"
#include "features/tasks/task_list_rows.h"
#include "features/tasks/task_undo.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "state/derived_providers.h"
#include "state/repository_providers.h"
#include "state/root_providers.h"
#include "widgets/content_scroll_area.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"
#include "widgets/wrapped_text.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace features::tasks {

using models::BoardColumn;
using models::Task;
using models::TaskPtr;

namespace {

constexpr double kCardGap = 8;  // above each card: the slot's bar and its space
constexpr double kCardPadding = 12;
// Height of the row after the last card, which takes drops meant for the end of the column.
constexpr double kEndSlot = 40;
constexpr double kBoardIcon = 14;
constexpr int kCardTitleLines = 4;

// Builds the small items under a card's title. cardHeight and paintCard both call it with the same
// facts, so the measured and the painted rows agree; a condition that depended on hover or on the
// painter would break that. The two level icons appear from level 3 up and are left out for done
// tasks, so a done task with urgency 4 shows no bolt.
std::vector<MetaItem> cardWrap(const TaskFacts& f, const core::ColorScheme& scheme) {
  const Task& t = *f.task;
  const QColor outline = outlineColor(scheme);
  std::vector<MetaItem> items;
  if (!t.isDone && t.urgency >= 3) {
    items.push_back(
        {MetaItem::Kind::plain, QStringLiteral("bolt"), {}, levelColor(t.urgency, scheme)});
  }
  if (!t.isDone && t.importance >= 3) {
    items.push_back(
        {MetaItem::Kind::plain, QStringLiteral("flag"), {}, levelColor(t.importance, scheme)});
  }
  if (t.dueAt) {
    items.push_back({MetaItem::Kind::plain,
                     {},
                     f.dueText,
                     f.overdue ? widgets::roleColor(scheme.error) : outline});
  }
  if (f.subtasks.total > 0) {
    items.push_back({MetaItem::Kind::plain, QStringLiteral("checklist"),
                     QString::number(f.subtasks.done) + u'/' + QString::number(f.subtasks.total),
                     outline});
  }
  if (f.attachments > 0) {
    items.push_back({MetaItem::Kind::plain, QStringLiteral("attach_file"),
                     QString::number(f.attachments), outline});
  }
  if (f.assignee) items.push_back({MetaItem::Kind::plain, {}, *f.assignee, outline});
  if (f.awaiting) items.push_back({MetaItem::Kind::badge, {}, {}, outline});
  return items;
}

// Wraps the title to at most kCardTitleLines lines. An untitled task gets a placeholder here, so
// its card still has a title line to measure and paint.
QStringList cardTitleLines(const Task& task, const QFont& font, double width) {
  const QString text = task.title.isEmpty() ? l10n::tr("Без названия") : task.title;
  return widgets::wrappedText(text, font, width, kCardTitleLines);
}

}  // namespace

// ---- model ------------------------------------------------------------------------

void BoardCardModel::setRows(std::vector<BoardCardRow> rows, std::shared_ptr<FactsSource> facts) {
  // When the facts already read no longer hold, the old rows are reset before updateRows runs, so
  // a row that it keeps cannot carry stale facts or a stale height. The width -1 matches no real
  // width and forces sizeHint to measure again.
  const bool factsHold = facts_.renew(std::move(facts), true);
  if (!factsHold) {
    for (const BoardCardRow& r : this->rows()) {
      r.ready = false;
      r.cachedWidth = -1;
    }
  }
  // The end slot has no task to take an id from, so it needs a key of its own, one that no task id
  // may equal.
  static const QString endKey = QStringLiteral("\x01end");
  updateRows(
      std::move(rows),
      [](const BoardCardRow& r) -> const QString& { return r.endSlot ? endKey : r.task->id; },
      [](const BoardCardRow& a, const BoardCardRow& b) {
        // Compares the task pointers, not the fields: a task replaced by a new object counts as
        // changed, one altered in place would not.
        return a.endSlot == b.endSlot && a.task == b.task;
      });
  // Rows that compare equal above may still look different or be taller with the new facts. The
  // layout signals make the view ask for sizes and paint again even though the tasks themselves
  // are the same.
  if (!factsHold && rowCount() > 0) {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
  }
}

// Returns the row with its facts filled in, reading them on first use, so cards that nobody
// measures or paints cost nothing. Code that uses row.facts has to come through here, because
// rows() may still hold unread ones. The end slot keeps empty facts, and so does a card while
// there is no source.
const BoardCardRow& BoardCardModel::row(int i) const {
  const BoardCardRow& r = rows()[static_cast<size_t>(i)];
  if (!r.ready && !r.endSlot && facts_.source()) {
    r.facts = facts_.read(r.task);
    r.ready = true;
  }
  return r;
}

QVariant BoardCardModel::rowData(int i, int role) const {
  const BoardCardRow& r = row(i);
  if (r.endSlot) return {};
  return taskRowData(r.facts, role);
}

// ---- delegate -----------------------------------------------------------------------

BoardCardDelegate::BoardCardDelegate(BoardColumnView* column, TaskItemList* list)
    : TaskItemDelegate(list), column_(column) {}

// Height of the card alone, without the gap above it. It adds up the same parts in the same order
// as paintCard: padding, project line, title, items. A change to one must be made in the other, or
// cards get cut or leave a hole. At a scale of 1, a width of 260 leaves 260 - 2 * 12 = 236 for the
// text.
double BoardCardDelegate::cardHeight(const BoardCardRow& row, double width) const {
  const widgets::Metrics m = widgets::Metrics::of(list_);
  const ListFonts fonts = listFonts(list_);
  const TaskFacts& f = row.facts;
  const double inner = std::max(m.scaled(40), width - 2 * m.scaled(kCardPadding));
  double h = 2 * m.scaled(kCardPadding);
  const QFontMetricsF meta(fonts.meta);
  if (f.project && column_->property("showProject").toBool()) h += meta.height() + m.scaled(6);
  h += widgets::wrappedHeight(static_cast<int>(cardTitleLines(*f.task, fonts.title, inner).size()),
                              fonts.title);
  std::vector<MetaItem> wrap = cardWrap(f, widgets::Theme::scheme(list_));
  if (!wrap.empty()) {
    // The origin is left empty since just the returned height matters here; paintCard lays the
    // same items out again at their real place.
    h += m.scaled(6) + layoutWrap(wrap, {}, inner, m.scaled(8), m.scaled(4), fonts.meta,
                                  m.scaled(kBoardIcon), fonts.meta);
  }
  return h;
}

QSize BoardCardDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const BoardCardRow& row = column_->model()->row(index.row());
  const widgets::Metrics m = widgets::Metrics::of(list_);
  (void)option;
  const int width = viewportWidth(list_);
  if (row.endSlot) return {width, m.px(kEndSlot)};
  // The height is kept with the width it was measured for, so a resized list measures again while
  // repeated calls at the same width do not wrap the title anew.
  if (row.cachedWidth != width) {
    // The height is rounded up so that a fraction of a pixel does not cut the card. A list
    // narrower than 120 is measured as if it were 120 wide: at 90 the text wraps for 120, yet the
    // cache remembers 90, the width it will be compared with.
    row.cachedHeight =
        static_cast<int>(std::ceil(m.scaled(kCardGap) + cardHeight(row, std::max(width, 120))));
    row.cachedWidth = width;
  }
  return {width, row.cachedHeight};
}

// Paints a card into the given rectangle, which excludes the gap above it. The list and the drag
// picture share this, so it relies on nothing but the row, the rectangle and the hover flag, and
// puts the painter back as it found it.
void BoardCardDelegate::paintCard(QPainter& p, const BoardCardRow& row, const QRectF& card,
                                  bool hover) const {
  const core::ColorScheme& scheme = widgets::Theme::scheme(list_);
  const widgets::Metrics m = widgets::Metrics::of(list_);
  const ListFonts fonts = listFonts(list_);
  const TaskFacts& f = row.facts;
  const Task& t = *f.task;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QPainterPath path;
  path.addRoundedRect(card, m.scaled(12), m.scaled(12));
  QColor fill = widgets::roleColor(scheme.surfaceContainerLowest);
  // The tint is mixed into fill itself, because the project's text colour below is chosen against
  // the background that is really painted.
  if (hover) fill = widgets::tintOver(widgets::roleColor(scheme.onSurface), 0.04, fill);
  p.fillPath(path, fill);
  p.setPen(QPen(widgets::roleColor(scheme.outlineVariant, 0.6), 1));
  p.drawPath(path);
  const double pad = m.scaled(kCardPadding);
  const double inner = card.width() - 2 * pad;
  double y = card.top() + pad;
  const QFontMetricsF meta(fonts.meta);
  if (f.project && column_->property("showProject").toBool()) {
    const QColor color = widgets::itemColor(f.project->color);
    paintDot(p, QPointF(card.left() + pad + m.scaled(4), y + meta.height() / 2), m.scaled(8),
             color);
    p.setFont(fonts.meta);
    p.setPen(projectTextColor(f.project->color, fill.rgba()));
    const double x = card.left() + pad + m.scaled(12);
    p.drawText(QRectF(x, y, card.right() - pad - x, meta.height()), Qt::AlignVCenter,
               widgets::elidedText(meta, f.project->name, Qt::ElideRight, card.right() - pad - x));
    y += meta.height() + m.scaled(6);
  }
  QFont titleFont = fonts.title;
  titleFont.setStrikeOut(f.struck);
  p.setFont(titleFont);
  p.setPen(f.struck ? outlineColor(scheme) : widgets::roleColor(scheme.onSurface));
  const QStringList lines = cardTitleLines(t, titleFont, inner);
  widgets::paintWrapped(p, QPointF(card.left() + pad, y), lines);
  y += widgets::wrappedHeight(static_cast<int>(lines.size()), titleFont);
  std::vector<MetaItem> wrap = cardWrap(f, scheme);
  if (!wrap.empty()) {
    y += m.scaled(6);
    // The returned height is not needed now; the call is made to place the items, since paintMeta
    // receives no origin and relies on the positions set here.
    layoutWrap(wrap, QPointF(card.left() + pad, y), inner, m.scaled(8), m.scaled(4), fonts.meta,
               m.scaled(kBoardIcon), fonts.meta);
    paintMeta(p, wrap, fonts.meta, m.scaled(kBoardIcon), fonts.meta, scheme);
  }
  p.restore();
}

void BoardCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // The insertion bar sits in the gap at the top of the row: it takes 3 of the 8 units above the
  // card, so the card painted afterwards does not cover it. It marks the place before this row. On
  // the end slot the bar is all that shows, and a barRow of -1 matches no row.
  if (column_->barRow() == index.row()) {
    const core::ColorScheme& scheme = widgets::Theme::scheme(list_);
    const widgets::Metrics m = widgets::Metrics::of(list_);
    QPainterPath bar;
    bar.addRoundedRect(
        QRectF(option.rect.left(), option.rect.top(), option.rect.width(), m.scaled(3)),
        m.scaled(2), m.scaled(2));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(bar, widgets::roleColor(scheme.primary));
    painter->restore();
  }
  TaskItemDelegate::paint(painter, option, index);
}

// An empty id stands for the end slot, which has no task to dereference.
QString BoardCardDelegate::taskIdAt(const QModelIndex& index) const {
  const BoardCardRow& row = column_->model()->row(index.row());
  return row.endSlot ? QString() : row.task->id;
}

void BoardCardDelegate::paintItem(QPainter& p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index, bool hover) const {
  const BoardCardRow& row = column_->model()->row(index.row());
  if (row.endSlot) return;
  const widgets::Metrics m = widgets::Metrics::of(list_);
  // The row's rectangle includes the gap, so the card starts kCardGap lower, matching what
  // sizeHint added.
  paintCard(p, row, QRectF(option.rect).adjusted(0, m.scaled(kCardGap), 0, 0), hover);
}

// ---- a column -------------------------------------------------------------------------

BoardColumnView::BoardColumnView(TaskBoardView* board, BoardColumn column, QWidget* parent)
    : QFrame(parent), board_(board), column_(std::move(column)) {
  setObjectName(QStringLiteral("boardColumn_") + column_.id);
  setAcceptDrops(true);
  // The delegate reads this property both when measuring and when painting. It is taken from the
  // board once, when the column is made.
  setProperty("showProject", board_->showProject());
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 0);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(4, 0, 0, 0);
  header->setSpacing(6);
  if (column_.done) {
    auto* icon = new QLabel;
    icon->setPixmap(widgets::iconPixmap(QStringLiteral("check_circle"),
                                        widgets::roleColor(scheme.primary), 18,
                                        devicePixelRatioF()));
    header->addWidget(icon);
  }
  title_ = widgets::plainLabel(column_.label());
  title_->setObjectName(QStringLiteral("columnTitle"));
  widgets::setTextRole(title_, widgets::TextRole::titleSmall);
  // Ignored keeps a long title from asking for its full width, so the counter and the button stay
  // inside the fixed column width.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(title_, 1);
  count_ = widgets::plainLabel(QStringLiteral("0"));
  count_->setObjectName(QStringLiteral("columnCount"));
  widgets::setStyleProperty(count_, "muted", true);
  header->addWidget(count_);
  add_ = new QToolButton;
  add_->setObjectName(QStringLiteral("columnAdd"));
  add_->setAutoRaise(true);
  add_->setIcon(widgets::icon(QStringLiteral("add"), widgets::roleColor(scheme.onSurfaceVariant)));
  widgets::setToolTipText(add_, l10n::tr("Задача в колонку «{name}»", {{"name", column_.label()}}));
  connect(add_, &QToolButton::clicked, this, [this] { board_->addTo(column_); });
  header->addWidget(add_);
  // Takes the place of the add button at the end of the header while that is hidden; setTasks
  // shows one or the other.
  addSpace_ = new QWidget;
  addSpace_->setFixedWidth(12);
  header->addWidget(addSpace_);
  auto* headerBox = new QWidget;
  headerBox->setMinimumHeight(40);
  headerBox->setLayout(header);
  layout->addWidget(headerBox);

  empty_ = widgets::plainLabel(l10n::tr("Перетащите сюда задачу"));
  empty_->setObjectName(QStringLiteral("columnEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  widgets::setStyleProperty(empty_, "muted", true);
  layout->addWidget(empty_, 1);

  // A column shows a dozen cards: the rest are laid out on later turns.
  list_ = sectionTaskList(QStringLiteral("columnCards"), 24);
  list_->setAccessibleName(column_.label());
  model_ = new BoardCardModel(list_);
  delegate_ = new BoardCardDelegate(this, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->dragOpacity = 0.9;
  // The end slot and cards the user may not edit give an empty id. handleDrop asks draggable
  // again, so this is not the sole check.
  list_->dragIdOf = [this](const QModelIndex& index) {
    const BoardCardRow& row = model_->row(index.row());
    if (row.endSlot || !draggable(*row.task)) return QString();
    return row.task->id;
  };
  // The picture has a fixed width of 260 units whatever the column's width, so its height is
  // computed afresh instead of taken from the row's cache. It must be asked for a card: the end
  // slot has no facts to measure.
  list_->dragPixmapOf = [this](const QModelIndex& index) {
    const BoardCardRow& row = model_->row(index.row());
    const widgets::Metrics m = widgets::Metrics::of(this);
    const double width = m.scaled(260);
    const double height = delegate_->cardHeight(row, width);
    return dragPicture(this, QSizeF(width, height), [&](QPainter& p, const QRectF& rect) {
      // Inside the picture by half the outline, so no corner of it is cut.
      delegate_->paintCard(p, row, rect.adjusted(0.5, 0.5, -0.5, -0.5), false);
    });
  };
  list_->onClick = [this](const QModelIndex& index, const QPoint&) {
    const BoardCardRow& row = model_->row(index.row());
    if (!row.endSlot) board_->open(row.task);
  };
  list_->onActivate = [this](const QModelIndex& index) {
    const BoardCardRow& row = model_->row(index.row());
    if (!row.endSlot) board_->open(row.task);
  };
  list_->onToggle = [this](const QModelIndex& index) {
    const BoardCardRow& row = model_->row(index.row());
    if (!row.endSlot) board_->tick(row.task);
  };
  list_->toggleNameOf = [this](const QModelIndex& index) {
    const BoardCardRow& row = model_->row(index.row());
    return row.endSlot ? QString() : taskToggleName(row.facts);
  };
  // The board needs the pointer in its own coordinates to scroll at the edges, while handleDrop
  // needs it in the viewport's for indexAt, hence the mapping for the first call alone. A drop
  // passes nullopt to the board, which stops the scrolling.
  list_->dropHandler = [this](const QMimeData* mime, const QPoint& pos, bool drop) {
    board_->dragHover(drop ? std::nullopt
                           : std::make_optional(list_->viewport()->mapTo(board_, pos)));
    return handleDrop(mime, pos, drop);
  };
  list_->onDragLeave = [this] {
    board_->dragHover(std::nullopt);
    clearHover();
  };
  // The wheel event goes to the list's viewport first, so the board has to watch it there to catch
  // sideways scrolling over the cards.
  board_->watchWheelOf(list_->viewport());
  layout->addWidget(list_, 1);
}

// Reads the right at the moment of the call, so a right lost while the card is being dragged is
// noticed at the drop.
bool BoardColumnView::draggable(const Task& task) const {
  return board_->container().read(state::canEditProjectProvider(task.projectId));
}

// Shows the column's cards in the order given. Three tasks make four rows, the last being the end
// slot, while the counter says 3. With no tasks there are no rows: the list is hidden and the hint
// takes its place, so drops there reach the column's own event handlers instead of the list.
void BoardColumnView::setTasks(std::vector<TaskPtr> tasks, std::shared_ptr<FactsSource> facts,
                               bool canAdd) {
  std::vector<BoardCardRow> rows;
  rows.reserve(tasks.size() + 1);
  for (const TaskPtr& t : tasks) {
    BoardCardRow row;
    row.task = t;
    rows.push_back(std::move(row));
  }
  tasks_ = std::move(tasks);
  count_->setText(QString::number(tasks_.size()));
  add_->setVisible(canAdd);
  addSpace_->setVisible(!canAdd);
  empty_->setVisible(tasks_.empty());
  list_->setVisible(!tasks_.empty());
  if (!tasks_.empty()) {
    BoardCardRow end;
    end.endSlot = true;
    rows.push_back(std::move(end));
  }
  // The position is taken before the rows change and put back after, so a refresh does not make
  // the column jump. If the column got shorter, the scroll bar limits the value to its new range.
  const int scroll = list_->verticalScrollBar()->value();
  model_->setRows(std::move(rows), std::move(facts));
  list_->verticalScrollBar()->setValue(scroll);
}

// Answers both a hover and a drop, so the highlight shown is for the same target the drop would
// use. listPos is in the list viewport's coordinates and is nullopt when the pointer is over the
// rest of the column. Returns false, with the highlight cleared, for data without a task id, a
// task this board does not hold, or one the user may not edit.
bool BoardColumnView::handleDrop(const QMimeData* mime, std::optional<QPoint> listPos, bool drop) {
  const std::optional<QString> id = taskIdOf(mime);
  const TaskPtr task = id ? board_->taskById(*id) : nullptr;
  if (!task || !draggable(*task)) {
    clearHover();
    return false;
  }
  bool positioned = false;
  TaskPtr before;
  int bar = -1;
  // A done column takes no slots: the drop counts for the whole column and no bar is shown.
  if (listPos && !column_.done) {
    const QModelIndex index = list_->indexAt(*listPos);
    // With cards A, B, C and C being dragged, pointing at A gives before = A and the bar on row 0;
    // the end slot gives a null before and the bar on row 3. Over C itself positioned stays false,
    // and the column is highlighted without a bar.
    if (index.isValid()) {
      const BoardCardRow& row = model_->row(index.row());
      if (row.endSlot) {
        positioned = true;
        bar = index.row();
      } else if (row.task->id != task->id) {
        // A card's own slot refuses it; the drop then falls to the column.
        positioned = true;
        before = row.task;
        bar = index.row();
      }
    }
  }
  if (!drop) {
    setHover(true, bar);
    return true;
  }
  clearHover();
  board_->move(column_, tasks_, task, positioned, before);
  return true;
}

// Drag moves arrive in a stream, so an unchanged state returns before any repaint. The column
// paints the highlight and the list's viewport paints the bar, which is why both are updated.
void BoardColumnView::setHover(bool highlighted, int barRow) {
  if (highlighted == highlighted_ && barRow == barRow_) return;
  highlighted_ = highlighted;
  barRow_ = barRow;
  update();
  list_->viewport()->update();
}

void BoardColumnView::clearHover() { setHover(false, -1); }

void BoardColumnView::paintEvent(QPaintEvent*) {
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const double r = widgets::Metrics::of(this).scaled(14);
  path.addRoundedRect(QRectF(rect()), r, r);
  p.fillPath(path, highlighted_ ? widgets::roleColor(scheme.primaryContainer)
                                : widgets::roleColor(scheme.surfaceContainerHigh, 0.85));
  if (highlighted_) {
    // The container alone is too close to the column's own surface: the
    // target also takes an outline in the primary colour.
    const double stroke = widgets::Metrics::of(this).scaled(2);
    p.setPen(QPen(widgets::roleColor(scheme.primary), stroke));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half its width to stay inside the
    // widget. At a scale of 1 the stroke is 2, the inset 1 and the radius 14 - 1 = 13, which keeps
    // it parallel to the filled edge.
    const double inset = stroke / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
  }
}

// Qt sends the following moves to a widget that accepted the enter event, so the enter gets the
// same answer as a move.
void BoardColumnView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

// Serves the header, the margins and the empty column, where there is no card to point at; hence
// no list position and no slot.
void BoardColumnView::dragMoveEvent(QDragMoveEvent* event) {
  board_->dragHover(mapTo(board_, event->position().toPoint()));
  answerDrop(event, handleDrop(event->mimeData(), std::nullopt, false));
}

void BoardColumnView::dragLeaveEvent(QDragLeaveEvent* event) {
  board_->dragHover(std::nullopt);
  clearHover();
  event->accept();
}

void BoardColumnView::dropEvent(QDropEvent* event) {
  // No leave event follows a drop, so the scrolling at the edges has to be stopped here.
  board_->dragHover(std::nullopt);
  answerDrop(event, handleDrop(event->mimeData(), std::nullopt, true));
}

// ---- the board ------------------------------------------------------------------------

TaskBoardView::TaskBoardView(platform::ProviderContainer& container,
                             std::optional<QString> projectId, bool showProject, QWidget* parent)
    : QWidget(parent),
      container_(container),
      projectId_(std::move(projectId)),
      showProject_(showProject) {
  setObjectName(QStringLiteral("taskBoard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row_ = new QWidget;
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(12, 8, 12, 88);
  rowLayout_->setSpacing(10);
  // The stretch stays the last item and keeps the columns to the left; setData inserts in front of
  // it.
  rowLayout_->addStretch(1);
  scroll_->setWidget(row_);
  widgets::makeTransparent(scroll_);
  layout->addWidget(scroll_);
  // Cards dragged towards a column off screen take the board along.
  setAcceptDrops(true);
  // Drives the scrolling during a drag. It stays idle until dragHover finds the pointer near an
  // edge.
  edgeTimer_ = container_.read(state::timerFactoryProvider)->periodic();
  edgeTimer_->setCallback([this] { edgeTick(); });
  watchWheelOf(scroll_->viewport());
}

void TaskBoardView::watchWheelOf(QWidget* widget) { widget->installEventFilter(this); }

bool TaskBoardView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
  // The columns scroll up and down; sideways (a horizontal wheel, or the
  // wheel with Shift held) moves the board.
  auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint angle = wheel->angleDelta();
  const QPoint pixels = wheel->pixelDelta();
  int delta = 0;  // pixels, positive towards the left
  if (std::abs(angle.x()) > std::abs(angle.y())) {
    // Exact pixels are preferred when the device gives them. Otherwise a wheel notch of 120 moves
    // three steps of px(20): where that is 20 pixels, 120 * 3 * 20 / 120 = 60.
    delta = pixels.x() != 0 ? pixels.x() : angle.x() * 3 * widgets::Metrics::of(this).px(20) / 120;
  } else if ((wheel->modifiers() & Qt::ShiftModifier) && angle.y() != 0) {
    delta = pixels.y() != 0 ? pixels.y() : angle.y() * 3 * widgets::Metrics::of(this).px(20) / 120;
  } else {
    // An ordinary vertical wheel passes through to the watched widget, so the column under the
    // pointer scrolls.
    return QWidget::eventFilter(watched, event);
  }
  QScrollBar* bar = scroll_->horizontalScrollBar();
  // A positive delta means left, hence the minus: a delta of -60 takes the bar from 100 to 160.
  // Returning true below keeps the event from also scrolling the column.
  bar->setValue(bar->value() - delta);
  wheel->accept();
  return true;
}

// Takes the pointer in board coordinates, or nullopt when the drag leaves or ends, and starts or
// stops the scrolling. If the edge were 50 in a viewport of 800, x = 30 would give -1, x = 760
// would give 1 and anything between 50 and 750 would give 0. Where both zones overlap in a very
// narrow viewport, the right one wins.
void TaskBoardView::dragHover(std::optional<QPoint> pos) {
  hoverAt_ = pos;
  int direction = 0;
  if (pos) {
    const QWidget* viewport = scroll_->viewport();
    const int x = viewport->mapFrom(this, *pos).x();
    const int edge = widgets::Metrics::of(this).px(kEdgeWidth);
    if (x < edge) direction = -1;
    if (x > viewport->width() - edge) direction = 1;
  }
  // The position is stored before this return, so edgeTick sees the latest one. The timer is left
  // alone while the direction holds; starting it again on every move would keep putting off the
  // next tick.
  if (direction == edgeDirection_) return;
  edgeDirection_ = direction;
  if (direction == 0) {
    edgeTimer_->stop();
  } else {
    edgeTimer_->start(kEdgeTickMs);
  }
}

void TaskBoardView::edgeTick() {
  QScrollBar* bar = scroll_->horizontalScrollBar();
  const int before = bar->value();
  bar->setValue(before + edgeDirection_ * widgets::Metrics::of(this).px(kEdgeStep));
  // The scroll bar limits the value, so an unchanged one means the end is reached. Setting the
  // direction to 0 along with stopping the timer keeps the two in step for the next dragHover.
  if (bar->value() == before) {
    // At the end: nothing more to show that way.
    edgeDirection_ = 0;
    edgeTimer_->stop();
    return;
  }
  // The columns moved under the still pointer: the target is the column
  // under it now (the next move of the pointer picks the slot again).
  bool targeted = false;
  // The timer has no drag data to check. A highlighted column shows that handleDrop accepted the
  // task, and that answer depends on the task rather than the column, so it holds for the column
  // now under the pointer too. With none highlighted, none is lit.
  for (BoardColumnView* view : columnViews_) targeted = targeted || view->highlighted();
  if (!targeted || !hoverAt_) return;
  for (BoardColumnView* view : columnViews_) {
    const bool under = view->isVisible() && view->rect().contains(view->mapFrom(this, *hoverAt_));
    if (under) {
      view->hoverAsTarget();
    } else {
      view->clearHover();
    }
  }
}

void TaskBoardView::dragEnterEvent(QDragEnterEvent* event) {
  // Between the columns: only to scroll at the edges, never a drop.
  if (taskIdOf(event->mimeData())) {
    // Accepting the enter makes Qt send the moves, which the scrolling needs; dragMoveEvent then
    // refuses them as drop places.
    event->accept();
    dragHover(event->position().toPoint());
  } else {
    event->ignore();
  }
}

void TaskBoardView::dragMoveEvent(QDragMoveEvent* event) {
  dragHover(event->position().toPoint());
  event->setDropAction(Qt::IgnoreAction);
  event->ignore();
}

void TaskBoardView::dragLeaveEvent(QDragLeaveEvent* event) {
  // Passing from the gap into a column leaves the board as well; the column's enter event then
  // reports the position again.
  dragHover(std::nullopt);
  event->accept();
}

// Finds a task by id through an index built on the first lookup after setData, so refreshes
// without a drag do not pay for it. An unknown id gives a null pointer, which handleDrop takes as
// a refusal.
TaskPtr TaskBoardView::taskById(const QString& id) const {
  if (byIdStale_) {
    byId_.clear();
    for (const TaskPtr& t : tasks_) byId_.insert(t->id, t);
    byIdStale_ = false;
  }
  return byId_.value(id);
}

// Refreshes the board; facts must not be null. The column views are rebuilt when the columns
// differ or there are none yet. Otherwise they are kept, and with them their scroll positions and
// a highlight in progress.
void TaskBoardView::setData(std::vector<TaskPtr> tasks, std::vector<BoardColumn> columns,
                            std::shared_ptr<FactsSource> facts) {
  if (columns != columns_ || columnViews_.empty()) {
    // deleteLater lets a view that is still handling an event finish first. Hiding takes the old
    // views out of the row at once, so old and new columns are not seen side by side.
    for (BoardColumnView* view : columnViews_) view->deleteLater();
    for (BoardColumnView* view : columnViews_) view->hide();
    columnViews_.clear();
    columns_ = std::move(columns);
    for (const BoardColumn& column : columns_) {
      auto* view = new BoardColumnView(this, column, row_);
      // The index count() - 1 is just before the stretch: with the stretch alone it is 0, and
      // later columns follow in order.
      rowLayout_->insertWidget(rowLayout_->count() - 1, view);
      columnViews_.push_back(view);
    }
    placeColumns();
  }
  const bool canAdd = facts->canEdit(projectId_);
  // One bucket per column in the same order, so buckets[i] belongs to columnViews_[i]. This has to
  // happen before tasks is moved into tasks_ below.
  auto buckets = bucketByColumn(tasks, columns_);
  for (size_t i = 0; i < columnViews_.size(); ++i) {
    columnViews_[i]->setTasks(std::move(buckets[i]), facts, canAdd);
  }
  tasks_ = std::move(tasks);
  byIdStale_ = true;
}

// Goes by the window's width, not the board's. From 600 units up a column is 300 wide; below that
// it takes 82% of the window, so a window of 400 gives 328 and leaves 72 for the neighbouring
// column.
double TaskBoardView::columnWidth() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const double windowWidth = m.logicalWidth(window()->width());
  return windowWidth >= 600 ? m.scaled(300) : 0.82 * m.scaled(windowWidth);
}

void TaskBoardView::placeColumns() {
  const int width = static_cast<int>(columnWidth());
  for (BoardColumnView* view : columnViews_) view->setFixedWidth(width);
}

void TaskBoardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The width follows the window, so it is worked out again whenever the board is resized.
  placeColumns();
}

void TaskBoardView::open(const TaskPtr& task) {
  jobs_.run(QStringLiteral("tasks.board.open"), openTaskEditor(this, container_, *task));
}

void TaskBoardView::tick(const TaskPtr& task) {
  // A tick moves the card to the first column of the other kind, as a drop
  // there would.
  for (BoardColumnView* view : columnViews_) {
    // Takes the first column whose done flag differs from the task's: an open task goes to the
    // first done column, a done one to the first open column. It is passed without a slot. If the
    // board has no column of the other kind, the tick does nothing.
    if (view->column().done == task->isDone) continue;
    move(view->column(), view->tasks(), task, false, nullptr);
    return;
  }
}

void TaskBoardView::addTo(const BoardColumn& column) {
  Task task = newTask(container_, projectId_);
  // The task starts out belonging to the column it was added from, so adding in a done column
  // gives a task that is already done.
  task.boardColumn = column.id;
  task.isDone = column.done;
  jobs_.run(QStringLiteral("tasks.board.add"),
            openTaskEditor(this, container_, std::move(task), true));
}

void TaskBoardView::move(const BoardColumn& target, const std::vector<TaskPtr>& targetTasks,
                         const TaskPtr& task, bool positioned, const TaskPtr& before) {
  // Everything the decision needs is copied into drop. target and targetTasks refer to members of
  // a column view, which setData may replace while the job is still waiting for a save.
  BoardDrop drop;
  drop.task = *task;
  drop.target = target;
  drop.targetTasks = targetTasks;
  drop.positioned = positioned;
  drop.before = before;
  drop.manual = container_.read(taskFilterProvider).sort == TaskSort::manual;
  drop.personalBoard = !projectId_;
  const SubtaskProgressMap& progress = container_.read(subtaskProgressProvider);
  // A task missing from the map leaves progress empty, which is different from a count of zero.
  if (const auto it = progress.constFind(task->id); it != progress.constEnd()) drop.progress = *it;
  jobs_.run(QStringLiteral("tasks.board.move"), applyMove(std::move(drop)));
}

// Decides the move, then saves in order: the moved task, its renumbered neighbours, the shared
// sort. drop is taken by value so that it lives in the coroutine across the waits.
widgets::Job TaskBoardView::applyMove(BoardDrop drop) {
  const BoardMove move = decideBoardMove(columns_, drop);
  if (move.refusal) {
    widgets::showMessage(this, *move.refusal);
    co_return;
  }
  // A drop that changes nothing ends here, before any save, and leaves the sort as it was.
  if (!move.changed) co_return;
  platform::ProviderContainer* container = &container_;
  std::shared_ptr<data::TasksRepository> repository =
      container->read(state::tasksRepositoryProvider);
  QCoro::Task<bool> saving = saveTaskWithUndo(this, repository, drop.task, *move.changed);
  const bool saved = co_await std::move(saving);
  // If the moved task was not saved, its neighbours keep their positions and the sort is not
  // switched.
  if (!saved) co_return;
  for (const Task& other : move.renumbered) {
    // Cards in one column may belong to different projects. Those the user may not edit are passed
    // over and keep their old position, while the rest are still renumbered.
    if (!container->read(state::canEditProjectProvider(other.projectId))) continue;
    // The action holds its own copies of the repository pointer and the task, so it does not
    // depend on the loop variable.
    widgets::Action action = [repository, other] { return repository->saveTask(other); };
    QCoro::Task<bool> renumbering = widgets::runAction(this, action);
    const bool ok = co_await std::move(renumbering);
    // The first failure stops the rest: positions saved so far remain, and the sort is not
    // switched.
    if (!ok) co_return;
  }
  // Switched last, once the new positions are saved, so that the manual order has them to go by.
  if (move.switchToManual) {
    TaskFilterNotifier& filter = container->notifier(taskFilterProvider);
    filter.update(filter.state().copyWith({.sort = TaskSort::manual}));
    widgets::showMessage(this,
                         l10n::tr("Сортировка: вручную — порядок задач меняется перетаскиванием"));
  }
}

}  // namespace features::tasks
