/*
 * Shows one day as a scrolling list whose rows it paints and hit-tests itself: events first, then
 * the tasks due, between plain lines of text. A rebuild reads the day's items and turns them into
 * rows_, and the model and the delegate only pass questions about a row back to the view. What a
 * row shows and how tall it is are worked out on demand and cached, so whatever changes the rows,
 * their data or the fonts must drop the matching cache. Row numbers kept between events (hovered,
 * pressed, dragged) hold only until the next model reset. At the end, openDayList puts the same
 * view into a dialog.
 */
#include "features/calendar/day_agenda.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/editor/event_editor.h"
#include "features/calendar/event_tile.h"
#include "features/tasks/subtask_guard.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"
#include "widgets/dialog_box.h"
#include "widgets/elided_label.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/painted_items.h"
#include "widgets/row_actions.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace features::calendar {

// ---- the model and the delegate ---------------------------------------------

class DayAgenda::Model final : public QAbstractListModel {
 public:
  explicit Model(DayAgenda* owner) : QAbstractListModel(owner), owner_(owner) {}

  // The list is flat: a valid parent is a row, and rows have no children. Without that check the
  // model would report the whole list again under each row.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(owner_->rows_.size());
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Only the items take the keyboard's focus; the lines between them are
    // passed over.
    return owner_->isItem(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // Painting does not go through here, since the delegate asks the view directly. These roles give
  // the texts, descriptions and done states to accessibility and to other readers of the model.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int row = index.row();
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return owner_->rowText(row);
    if (role == Qt::AccessibleDescriptionRole) return owner_->rowDescription(row);
    if (role == Qt::CheckStateRole && owner_->rows_[row].kind == RowKind::task) {
      return owner_->rows_[row].task->isDone ? Qt::Checked : Qt::Unchecked;
    }
    return {};
  }

  // The change must run between the two calls: the view drops its indexes and layout at the reset,
  // so it never reads rows_ half filled. Changing the number or order of rows outside of this
  // would leave the view with wrong rows.
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }

 private:
  DayAgenda* owner_;
};

// Hands the whole row rectangle to the view and ignores the option's state, so hover, focus and
// the faded look come from the view's own fields.
class DayAgenda::Delegate final : public QAbstractItemDelegate {
 public:
  explicit Delegate(DayAgenda* owner) : QAbstractItemDelegate(owner), owner_(owner) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    owner_->paintRow(*painter, option.rect, index.row());
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // The full width of the viewport leaves nothing to scroll sideways. The height must agree with
    // contentRect, which cuts the same gaps off again.
    return {owner_->viewport()->width(), owner_->rowHeight(index.row())};
  }

 private:
  DayAgenda* owner_;
};

// ---- DayAgenda ------------------------------------------------------------------

DayAgenda::DayAgenda(platform::ProviderContainer& container, QDate day, bool inDialog,
                     QWidget* parent)
    : QListView(parent), container_(container), day_(day), inDialog_(inDialog) {
  setObjectName(QStringLiteral("dayAgenda"));
  setAccessibleName(core::fmtWeekdayDayMonth(core::atLocal(day_, QTime(0, 0))));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // There is no selection, only a current index: it is the keyboard's row and gets the focus
  // frame.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setDragEnabled(false);  // our own drag: the view's would move model rows
  setMouseTracking(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  model_ = new Model(this);
  delegate_ = new Delegate(this);
  setModel(model_);
  setItemDelegate(delegate_);
  // Row actions reach the same activate and toggleDone as the mouse and the keys. An empty toggle
  // name stands for a row that cannot be toggled: an event, a task the user may not edit, or one
  // with open subtasks.
  widgets::setRowActions(this,
                         {.open = [this](const QModelIndex& index) { activate(index.row()); },
                          .toggle = [this](const QModelIndex& index) { toggleDone(index.row()); },
                          .toggleName =
                              [this](const QModelIndex& index) {
                                const int row = index.row();
                                if (!isItem(row) || rows_[row].kind != RowKind::task)
                                  return QString();
                                const TaskRowLook& look = taskLook(row);
                                return look.editable && !look.pending
                                           ? widgets::doneToggleName(look.task->isDone)
                                           : QString();
                              }});
  // The first callback reads everything again, the second only what concerns tasks, which is much
  // cheaper on a long list. Both first ask putOff, so a hidden list just notes that it is out of
  // date.
  bindCalendarData(
      this, container_,
      [this] {
        if (!putOff()) rebuild(true);
      },
      [this] {
        if (!putOff()) tasksChanged();
      });
  // Fills the list at once, without putOff, so contentHeight has rows to add up before the view is
  // ever shown.
  rebuild(false);
}

DayAgenda::~DayAgenda() = default;

void DayAgenda::setDay(QDate day) {
  if (day == day_) return;
  day_ = day;
  setAccessibleName(core::fmtWeekdayDayMonth(core::atLocal(day_, QTime(0, 0))));
  // Two days can hold equal items, for example none at all, and the rebuild would then keep its
  // rows. Clearing built_ forces the full path, and without keepScroll the new day starts at the
  // top.
  built_ = false;
  rebuild(false);
}

QString DayAgenda::titleText() const {
  // In a dialog there is no title row, so rowOf gives -1 and the text is empty.
  const int row = rowOf(RowKind::title, 0);
  return row < 0 ? QString() : rowText(row);
}

// Adds up the row heights instead of asking the view's layout, so it also works before the list is
// shown.
int DayAgenda::contentHeight() const {
  int height = 0;
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) height += rowHeight(row);
  return height;
}

bool DayAgenda::showsNoEvents() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const Row& r) { return r.kind == RowKind::none; });
}

bool DayAgenda::showsTaskHeading() const {
  return std::any_of(rows_.begin(), rows_.end(),
                     [](const Row& r) { return r.kind == RowKind::heading; });
}

// Accepts any number, -1 included, so callers pass the row of an invalid index straight in. Most
// other row functions index rows_ unchecked and need a valid row.
bool DayAgenda::isItem(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  return rows_[row].kind == RowKind::event || rows_[row].kind == RowKind::task;
}

QString DayAgenda::rowText(int row) const {
  switch (rows_[row].kind) {
    case RowKind::title:
      return core::fmtWeekdayDayMonth(core::atLocal(day_, QTime(0, 0)));
    case RowKind::none:
      return l10n::tr("Нет событий");
    case RowKind::heading:
      return l10n::tr("Задачи со сроком");
    case RowKind::event:
      return eventLook(row).title;
    case RowKind::task:
      return rows_[row].task->title;
    case RowKind::room:
      break;
  }
  return {};
}

// Joins what is known with a dot: a task at 14:30 in the project Work reads "14:30 · Work", and
// one without a known project just "14:30". Lines that are not items give an empty text.
QString DayAgenda::rowDescription(int row) const {
  QStringList parts;
  if (rows_[row].kind == RowKind::event) {
    const EventRowLook& look = eventLook(row);
    parts << look.time;
    if (!look.subtitle.isEmpty()) parts << look.subtitle;
  } else if (rows_[row].kind == RowKind::task) {
    const TaskRowLook& look = taskLook(row);
    if (!look.time.isEmpty()) parts << look.time;
    if (look.projectName) parts << *look.projectName;
  }
  return parts.join(QStringLiteral(" · "));
}

// Finds the i-th row of a kind, counted from 0, or -1. With the rows title, event, event, heading,
// task, the call for event and 1 gives row 2.
int DayAgenda::rowOf(RowKind kind, int i) const {
  int seen = 0;
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].kind != kind) continue;
    if (seen++ == i) return static_cast<int>(row);
  }
  return -1;
}

std::vector<EventRowLook> DayAgenda::eventRows() const {
  std::vector<EventRowLook> out;
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].kind == RowKind::event) out.push_back(eventLook(static_cast<int>(row)));
  }
  return out;
}

std::vector<TaskRowLook> DayAgenda::taskRows() const {
  std::vector<TaskRowLook> out;
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].kind == RowKind::task) out.push_back(taskLook(static_cast<int>(row)));
  }
  return out;
}

// In viewport coordinates, so the result moves with scrolling. It is the part inside the margins,
// the same rectangle paintRow draws into.
QRect DayAgenda::itemRect(int row) const {
  if (row < 0) return {};
  return contentRect(row, visualRect(model_->index(row)));
}

QRect DayAgenda::eventRect(int i) const { return itemRect(rowOf(RowKind::event, i)); }
QRect DayAgenda::taskRect(int i) const { return itemRect(rowOf(RowKind::task, i)); }

QRect DayAgenda::doneRect(int i) const {
  const int row = rowOf(RowKind::task, i);
  if (row < 0) return {};
  // Uses the same taskRowParts call as the hit test on release and the tooltip, so all three agree
  // on where the done control is.
  return taskRowParts(itemRect(row), widgets::Metrics::of(this), font(), taskLook(row)).done;
}

// Filled on first use, so rows that nobody asks about cost nothing. The row must be an event, as
// its occurrence is read unchecked. The reference holds only until the caches are cleared or
// refilled by a refresh.
const EventRowLook& DayAgenda::eventLook(int row) const {
  std::optional<EventRowLook>& look = eventLooks_[row];
  if (!look) look = eventRowLook(container_, *rows_[row].occurrence, day_, false);
  return *look;
}

// The same cache for task rows, with the same limit on how long the reference may be kept.
const TaskRowLook& DayAgenda::taskLook(int row) const {
  std::optional<TaskRowLook>& look = taskLooks_[row];
  if (!look) look = source().lookOf(rows_[row].task, kTaskTimeWidth);
  return *look;
}

// One source serves all task rows until a refresh drops it. It holds what it has read, so keeping
// it across a refresh would show old names, colours and rights.
TaskRowSource& DayAgenda::source() const {
  if (!source_) source_ = std::make_unique<TaskRowSource>(container_);
  return *source_;
}

// Rows of one kind share a few heights, so fonts are measured once per layout and not once per
// row. The values depend on font and scale, which is why each layout starts by dropping them.
const DayAgenda::Heights& DayAgenda::heights() const {
  if (heights_) return *heights_;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFont base = font();
  Heights h;
  h.gap = m.px(6);
  // Each height is the space above, the content and the gap below. At scale 1 with a text 20
  // pixels high the title row takes 12 + 20 + 6 = 38, and contentRect cuts it back to those 20.
  h.title = m.px(12) + QFontMetrics(m.font(widgets::TextRole::titleMedium, base)).height() + h.gap;
  h.none = QFontMetrics(m.font(widgets::TextRole::body, base)).height() + h.gap;
  h.heading = m.px(6) + QFontMetrics(m.font(widgets::TextRole::titleSmall, base)).height() + h.gap;
  h.event = eventRowHeight(m, base, false, false) + h.gap;
  h.eventWithLine = eventRowHeight(m, base, true, false) + h.gap;
  h.task = taskRowHeight(m, base, false) + h.gap;
  h.taskWithProject = taskRowHeight(m, base, true) + h.gap;
  // The row above already ends in a gap, so that gap is taken off and the two together make up
  // kBottomRoom. At least one pixel stays, so the row never gets an empty or negative height.
  h.room = std::max(1, m.px(kBottomRoom) - h.gap);
  heights_ = h;
  return *heights_;
}

int DayAgenda::rowHeight(int row) const {
  const Heights& h = heights();
  switch (rows_[row].kind) {
    case RowKind::title:
      return h.title;
    case RowKind::none:
      return h.none;
    case RowKind::heading:
      return h.heading;
    case RowKind::event:
      return eventLook(row).subtitle.isEmpty() ? h.event : h.eventWithLine;
    case RowKind::task:
      // Asks only whether there is a project, not for the whole look, so laying out thousands of
      // tasks does not build a look for each one.
      return source().hasProject(*rows_[row].task) ? h.taskWithProject : h.task;
    case RowKind::room:
      return h.room;
  }
  return h.gap;
}

// The reverse of heights(): takes off the side margins, the gap at the bottom and the extra space
// above a title or heading. At scale 1 a row 400 wide leaves 368 for the content. A change to one
// of the two functions needs the same change in the other.
QRect DayAgenda::contentRect(int row, const QRect& rowRect) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QRect r = rowRect.adjusted(m.px(16), 0, -m.px(16), -heights().gap);
  if (rows_[row].kind == RowKind::title) r.setTop(r.top() + m.px(12));
  if (rows_[row].kind == RowKind::heading) r.setTop(r.top() + m.px(6));
  return r;
}

// Draws the content alone, without hover, focus frame or fading, because dragRow also uses it for
// the dragged image.
void DayAgenda::paintContent(QPainter& painter, const QRect& content, int row) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const QFont base = font();
  const auto label = [&](widgets::TextRole role, QRgb color) {
    const QFont f = m.font(role, base);
    painter.setFont(f);
    painter.setPen(widgets::roleColor(color));
    // Plain text, elided: one line as the label showed it.
    painter.drawText(
        content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        widgets::elidedText(QFontMetrics(f), rowText(row), Qt::ElideRight, content.width()));
  };
  switch (rows_[row].kind) {
    case RowKind::title:
      label(widgets::TextRole::titleMedium, s.onSurface);
      break;
    case RowKind::none:
      label(widgets::TextRole::body, s.onSurfaceVariant);
      break;
    case RowKind::heading:
      label(widgets::TextRole::titleSmall, s.primary);
      break;
    case RowKind::event:
      paintEventRow(painter, content, eventLook(row), m, s, base);
      break;
    case RowKind::task:
      paintTaskRow(painter, content, taskLook(row), m, s, base);
      break;
    case RowKind::room:
      break;
  }
}

void DayAgenda::paintRow(QPainter& painter, const QRect& rowRect, int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const QRect content = contentRect(row, rowRect);
  // The render hint, pen, brush and opacity set below must not carry over to the next row, which
  // is drawn with the same painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (isItem(row)) {
    const widgets::Metrics m = widgets::Metrics::of(this);
    const core::ColorScheme& s = widgets::Theme::scheme(this);
    const double radius = m.scaled(8);
    // No hover is drawn while a row is being dragged.
    if (row == hovered_ && dragging_ < 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(widgets::roleColor(s.onSurface, 0.06));
      painter.drawRoundedRect(QRectF(content), radius, radius);
    }
    if (hasFocus() && currentIndex().row() == row) {
      painter.setPen(QPen(widgets::roleColor(s.primary), 1));
      painter.setBrush(Qt::NoBrush);
      // Moved in by half a pixel so that the one pixel line falls on whole pixels and stays inside
      // the content.
      painter.drawRoundedRect(QRectF(content).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // The item in place is faded while its image is dragged.
    if (row == dragging_) painter.setOpacity(CalendarDraggable::kFadedOpacity);
  }
  paintContent(painter, content, row);
  painter.restore();
}

// Reads everything afresh. The progress map, the index of days and today are kept as they were
// read, so tasksChanged can later tell whether anything differs.
void DayAgenda::rebuild(bool keepScroll) {
  shownProgressMap_ = container_.read(tasks::subtaskProgressProvider);
  readDays_ = container_.read(calendarTaskDaysProvider);
  readToday_ = todayOf(container_);
  DayItems items = dayItemsOf(container_, day_, true);
  std::vector<std::optional<tasks::SubtaskProgress>> progress = progressOf(items.tasks);
  rebuild(keepScroll, std::move(items), std::move(progress), false);
}

void DayAgenda::rebuild(bool keepScroll, DayItems items,
                        std::vector<std::optional<tasks::SubtaskProgress>> progress,
                        bool tasksOnly) {
  // Taken before anything changes, as the reset and the new layout move the scroll bar.
  const int scrolled = keepScroll && verticalScrollBar() ? verticalScrollBar()->value() : 0;
  // Colours, names and rights are read again either way.
  source_.reset();
  heights_.reset();
  // built_ is false at the start and after setDay, so the rows are then made anew even for equal
  // items.
  const bool sameOccurrences = built_ && sameItems(items.occurrences, shown_.occurrences);
  const bool same = sameOccurrences && items.tasks == shown_.tasks;
  shownProgress_ = std::move(progress);
  if (same) {
    // The rows stand, and with them the hovered, pressed and current row; only the looks are read
    // again when next asked for.
    std::fill(eventLooks_.begin(), eventLooks_.end(), std::nullopt);
    std::fill(taskLooks_.begin(), taskLooks_.end(), std::nullopt);
  } else {
    built_ = true;
    // These are row numbers, and after the reset they could point at other items. A press that was
    // held during the rebuild therefore ends without a tap.
    hovered_ = -1;
    pressedRow_ = -1;
    // The keyboard's row: the same task after a tick, else the row now in its place.
    const int keptRow = hasFocus() && currentIndex().isValid() ? currentIndex().row() : -1;
    const models::TaskPtr keptTask = keptRow >= 0 && keptRow < static_cast<int>(rows_.size())
                                         ? rows_[static_cast<std::size_t>(keptRow)].task
                                         : nullptr;
    // A change of tasks alone keeps what the event rows read (their times
    // and names), which come before the tasks.
    std::vector<std::optional<EventRowLook>> keptLooks;
    // With the same events, and the day empty or not as before, everything above the tasks keeps
    // its row number. With the title in row 0 and events in rows 1 to 3, their looks go back to 1
    // to 3 whatever tasks follow.
    if (tasksOnly && sameOccurrences && items.empty() == shown_.empty()) {
      keptLooks = std::move(eventLooks_);
    }
    model_->reset([&] {
      rows_.clear();
      if (!inDialog_) rows_.push_back({RowKind::title, std::nullopt, nullptr});
      if (items.empty()) rows_.push_back({RowKind::none, std::nullopt, nullptr});
      for (const models::EventOccurrence& occurrence : items.occurrences) {
        rows_.push_back({RowKind::event, occurrence, nullptr});
      }
      if (!items.tasks.empty()) {
        rows_.push_back({RowKind::heading, std::nullopt, nullptr});
        for (const models::TaskPtr& task : items.tasks) {
          rows_.push_back({RowKind::task, std::nullopt, task});
        }
      }
      if (!inDialog_) rows_.push_back({RowKind::room, std::nullopt, nullptr});
      // Both caches are indexed by row, so they get the new size inside the same reset, before the
      // view can ask for a row.
      eventLooks_.assign(rows_.size(), std::nullopt);
      taskLooks_.assign(rows_.size(), std::nullopt);
      for (std::size_t row = 0; row < rows_.size() && row < keptLooks.size(); ++row) {
        if (rows_[row].kind == RowKind::event) eventLooks_[row] = std::move(keptLooks[row]);
      }
      // Moved only here, as the loops above still read items.
      shown_ = std::move(items);
    });
    if (keptRow >= 0) {
      const int n = static_cast<int>(rows_.size());
      int pick = -1;
      // Looks for the task by id, since a changed task comes as a new record and may stand in
      // another place. For an event keptTask is null and the loop is skipped.
      for (int row = 0; keptTask && row < n && pick < 0; ++row) {
        const models::TaskPtr& task = rows_[static_cast<std::size_t>(row)].task;
        if (task && task->id == keptTask->id) pick = row;
      }
      // Takes the nearest item at or below the old place, else above it. If the focus was on row
      // 4, the last task, and that task is gone, row 4 is now the bottom room; nothing follows it,
      // so the search goes up and picks row 3.
      for (int row = std::min(keptRow, n - 1); row < n && pick < 0; ++row) {
        if (isItem(row)) pick = row;
      }
      for (int row = std::min(keptRow, n - 1); row >= 0 && pick < 0; --row) {
        if (isItem(row)) pick = row;
      }
      if (pick >= 0) setCurrentIndex(model_->index(pick));
    }
  }
  // Laid out now, so the list stays where it was.
  doItemsLayout();
  // The new layout has set the range by now, and the scroll bar limits the value to it, so a list
  // that got shorter ends at its bottom.
  if (verticalScrollBar()) verticalScrollBar()->setValue(scrolled);
  viewport()->update();
}

// Returns true when the refresh may wait: the view is hidden inside a window that is shown. In a
// window not shown itself the refresh runs at once. showEvent makes up for what was put off.
bool DayAgenda::putOff() {
  if (isVisible() || !window()->isVisible()) return false;
  stale_ = true;
  return true;
}

void DayAgenda::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  if (!stale_) return;
  stale_ = false;
  // One full rebuild covers any number of refreshes put off, of tasks or of everything.
  rebuild(true);
}

// Does the least work that brings the tasks up to date: nothing if what it reads is unchanged, new
// records in place if the same tasks stand in the same order, else a rebuild that can keep the
// event looks.
void DayAgenda::tasksChanged() {
  if (!built_) {
    rebuild(true);
    return;
  }
  // Every publish of the tasks comes here twice (the index of days and the
  // subtask counts): the second finds it done.
  const tasks::SubtaskProgressMap& progressMap = container_.read(tasks::subtaskProgressProvider);
  const CalendarTaskDays& days = container_.read(calendarTaskDaysProvider);
  const QDate today = todayOf(container_);
  // isSharedWith only checks that both maps share their data, without comparing entries. A map
  // made anew with equal contents gets past this test and is settled by comparing the progress of
  // the tasks shown.
  if (days == readDays_ && today == readToday_ && progressMap.isSharedWith(shownProgressMap_)) {
    return;
  }
  DayItems items = dayItemsOf(container_, day_, true);
  // Stored before the returns below, so the next call compares with what was read now even if
  // nothing visible changed.
  readDays_ = days;
  readToday_ = today;
  const bool sameTasks = items.tasks == shown_.tasks;
  if (sameTasks && progressMap.isSharedWith(shownProgressMap_)) return;
  shownProgressMap_ = progressMap;
  std::vector<std::optional<tasks::SubtaskProgress>> progress = progressOf(items.tasks);
  // The counts changed only for tasks that are not in this list.
  if (sameTasks && progress == shownProgress_) return;
  const auto sameTask = [](const models::TaskPtr& a, const models::TaskPtr& b) {
    return a->id == b->id;
  };
  // Compares ids in order and also the lengths, so an added, removed or moved task leads to the
  // rebuild. Past this point the n-th task row belongs to the n-th new task.
  if (!std::equal(items.tasks.begin(), items.tasks.end(), shown_.tasks.begin(), shown_.tasks.end(),
                  sameTask)) {
    rebuild(true, std::move(items), std::move(progress), true);
    return;
  }
  // The same tasks in the same places, some of them changed (a poll's
  // renames and ticks): their rows take the new records where they are, and
  // the list is laid out again only when a row's height changes, which with
  // thousands of carried-over tasks is most of a rebuild.
  source_.reset();
  // All task looks go, also those of unchanged records: their subtask counts may differ, and they
  // were read through the old source.
  std::fill(taskLooks_.begin(), taskLooks_.end(), std::nullopt);
  bool relayout = false;
  std::size_t next = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].kind != RowKind::task) continue;
    const models::TaskPtr& task = items.tasks[next++];
    if (rows_[row].task == task) continue;
    // Both tasks are judged by the new source. Getting a first project makes the row taller and
    // asks for a layout; moving from one project to another does not.
    relayout = relayout || source().hasProject(*rows_[row].task) != source().hasProject(*task);
    rows_[row].task = task;
    const QModelIndex index = model_->index(static_cast<int>(row));
    emit model_->dataChanged(index, index);
  }
  // Moved only after the loop, which reads the tasks by reference.
  shown_.tasks = std::move(items.tasks);
  shownProgress_ = std::move(progress);
  if (relayout) {
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    doItemsLayout();
    if (verticalScrollBar()) verticalScrollBar()->setValue(scrolled);
  }
  viewport()->update();
}

// One entry per task in the same order, empty where the map has none, so two results can be
// compared as a whole.
std::vector<std::optional<tasks::SubtaskProgress>> DayAgenda::progressOf(
    const std::vector<models::TaskPtr>& tasks) const {
  const tasks::SubtaskProgressMap& progress = container_.read(tasks::subtaskProgressProvider);
  std::vector<std::optional<tasks::SubtaskProgress>> out;
  out.reserve(tasks.size());
  for (const models::TaskPtr& task : tasks) {
    const auto found = progress.constFind(task->id);
    out.push_back(found == progress.constEnd() ? std::nullopt : std::optional(*found));
  }
  return out;
}

void DayAgenda::doItemsLayout() {
  // The view lays itself out through this function, also after a resize or a font change, so old
  // heights cannot outlive a layout.
  heights_.reset();
  QListView::doItemsLayout();
}

void DayAgenda::setHovered(int row) {
  // The title, headings and empty space count as no row, so they get neither the hover nor the
  // hand cursor.
  if (!isItem(row)) row = -1;
  viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (row == hovered_) return;
  hovered_ = row;
  viewport()->update();
}

void DayAgenda::activate(int row) {
  if (!isItem(row)) return;
  const Row& r = rows_[row];
  if (r.kind == RowKind::event) {
    // An occurrence without its event has nothing to edit and is passed over.
    if (r.occurrence && r.occurrence->event) {
      jobs_.run(QStringLiteral("calendar.event.open"),
                openEventEditor(window(), container_, *r.occurrence->event, *r.occurrence));
    }
    return;
  }
  openTaskFromCalendar(jobs_, window(), container_, *r.task);
}

void DayAgenda::toggleDone(int row) {
  if (!isItem(row) || rows_[row].kind != RowKind::task) return;
  // A copy, because a refresh of the tasks clears the cached look and saving can bring one about.
  const TaskRowLook look = taskLook(row);
  // Open subtasks come before the right to edit: the user is told what is left to do and nothing
  // is saved.
  if (look.pending) {
    widgets::showMessage(this, tasks::pendingSubtasksHint(look.pending->open()));
    return;
  }
  if (!look.editable) return;
  saveDoneWithUndo(jobs_, this, container_, *look.task, !look.task->isDone);
}

void DayAgenda::dragRow(int row, QPoint grab) {
  const Row& r = rows_[row];
  const CalendarDragItem item = r.kind == RowKind::task ? CalendarDragItem{r.task, std::nullopt}
                                                        : CalendarDragItem{nullptr, r.occurrence};
  if (!canDrag(container_, item)) return;
  const QRect tile = itemRect(row);
  if (tile.isEmpty()) return;
  // The row as it is drawn, without its hover.
  const DragStart start{item, tile.size(), grab - tile.topLeft(), [&](QPainter& p) {
                          paintContent(p, QRect(QPoint(0, 0), tile.size()), row);
                        }};
  // Set before the drag starts, so the row is faded while it runs. When startCalendarDrag returns
  // false, the function must leave without touching any member.
  dragging_ = row;
  viewport()->update();
  // The drop may close the view.
  if (!startCalendarDrag(this, container_, start)) return;
  dragging_ = -1;
  viewport()->update();
}

// Does not call the base class, which would start its own handling of the press. Only the press is
// noted here; whether it becomes a tap or a drag is decided by the move and the release.
void DayAgenda::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int row = indexAt(at).row();
  if (event->button() == Qt::LeftButton && isItem(row)) {
    pressedRow_ = row;
    press_.press(*event);
    // The keyboard goes on from the row that was pressed.
    setCurrentIndex(model_->index(row));
  } else {
    pressedRow_ = -1;
    press_.cancel();
  }
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void DayAgenda::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Without a press on an item the pointer only hovers. During a press the hover stays as it is
  // until the button is let go or a drag begins.
  if (pressedRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    setHovered(indexAt(at).row());
    event->accept();
    return;
  }
  if (press_.move(*event) != widgets::PressTracker::Gesture::drag) return;
  // Past the drag distance the press is no tap any more, dragged or not.
  const int row = pressedRow_;
  pressedRow_ = -1;
  press_.cancel();
  // The last use of this view here, as it may be gone afterwards; the press was therefore ended
  // before. The drag takes the point where the press began, so the image keeps its place under the
  // pointer.
  dragRow(row, press_.pressedAt().toPoint());
  event->accept();
}

void DayAgenda::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && pressedRow_ >= 0) {
    const int row = pressedRow_;
    pressedRow_ = -1;
    // The release counts as the press's last move.
    press_.move(*event);
    // A tap must end on the row where it began. On a task, the done control toggles and the rest
    // of the row opens the editor.
    if (press_.release(*event) == widgets::PressTracker::Gesture::tap && indexAt(at).row() == row) {
      const bool onDone =
          rows_[row].kind == RowKind::task &&
          taskRowParts(itemRect(row), widgets::Metrics::of(this), font(), taskLook(row))
              .done.contains(at);
      if (onDone) {
        toggleDone(row);
      } else {
        activate(row);
      }
    }
  }
  event->accept();
}

void DayAgenda::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isItem(row)) {
    activate(row);
    event->accept();
    return;
  }
  // Space on an event is left to the base class, as are the arrow keys that move the current row.
  if (event->key() == Qt::Key_Space && isItem(row) && rows_[row].kind == RowKind::task) {
    toggleDone(row);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void DayAgenda::leaveEvent(QEvent* event) {
  setHovered(-1);
  QListView::leaveEvent(event);
}

void DayAgenda::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // The delayed layout ends in doItemsLayout, which drops the heights measured with the old
    // font.
    scheduleDelayedItemsLayout();
  }
  QListView::changeEvent(event);
}

bool DayAgenda::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Only the pending mark has a hint; the rows show their texts whole.
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = indexAt(help->pos()).row();
    QString tip;
    if (isItem(row) && rows_[row].kind == RowKind::task) {
      const TaskRowLook& look = taskLook(row);
      // The tooltip shows only over the mark itself. Elsewhere tip stays empty, which also hides
      // one still open from another row.
      if (look.pending && taskRowParts(itemRect(row), widgets::Metrics::of(this), font(), look)
                              .done.contains(help->pos())) {
        tip = tasks::pendingSubtasksHint(look.pending->open());
      }
    }
    // An empty text hides the tooltip.
    widgets::showToolTipText(help->globalPos(), tip, viewport());
    return true;
  }
  return QListView::viewportEvent(event);
}

// Ends only when the dialog has closed. The agenda in it goes on reading from container, which
// must therefore live at least as long.
QCoro::Task<void> openDayList(QWidget* context, platform::ProviderContainer& container, QDate day) {
  auto* box = new widgets::DialogBox(core::fmtWeekdayDayMonth(core::atLocal(day, QTime(0, 0))));
  box->setObjectName(QStringLiteral("dayListDialog"));
  box->setContentWidth(400);
  // The dialog has its own title, so the agenda leaves out its title row and the room at the
  // bottom.
  auto* agenda = new DayAgenda(container, day, true);
  box->addContent(agenda);
  // As tall as its rows, within half the window: a longer day scrolls.
  const int room = context->window()->height() / 2;
  // In a window 800 high the room is 400: rows of 250 in all give a minimum of 250, rows of 900
  // give 400 and scroll.
  agenda->setMinimumHeight(std::min(agenda->contentHeight(), room));
  QPushButton* close = box->addButton(l10n::tr("Закрыть"), widgets::ButtonVariant::text);
  close->setObjectName(QStringLiteral("closeButton"));
  QObject::connect(close, &QPushButton::clicked, box, [box] { widgets::dismiss(box); });
  // Focus given to the dialog goes to the list, so its keys work without a click first.
  box->setFocusProxy(agenda);
  widgets::ModalOptions options;
  options.owner = context;
  QCoro::Task<std::optional<std::any>> shown = widgets::ModalLayer::of(context)->open(box, options);
  co_await std::move(shown);
}

}  // namespace features::calendar
