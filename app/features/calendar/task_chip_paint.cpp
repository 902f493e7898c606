/*
 * Turns tasks into ChipLook values and paints, hit-tests, taps and drags them without a widget per
 * task. The providers resolve colours, project, open subtasks and edit rights once, so painting
 * needs just a look, a box and the current time. The functions in chip share their geometry
 * helpers, which keeps the done mark's click area on the drawn icon. ChipRows stacks looks in a
 * scrolling column: setLooks feeds it, refreshScroll fits the bar, and chipRect and rowAt convert
 * between rows and pixels for painting, mouse, keyboard and tooltips.
 */
#include "features/calendar/task_chip_paint.h"

#include "core/color_scheme_hct.h"
#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "features/tasks/subtask_guard.h"
#include "l10n/l10n.h"
#include "platform/clock.h"
#include "platform/provider_binding.h"
#include "state/derived_providers.h"
#include "state/root_providers.h"
#include "widgets/elided_label.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"
#include "widgets/ui_helpers.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace features::calendar {

namespace {
namespace chip_paint {

// Logical sizes, turned into pixels through Metrics at the point of use. kTimeMinWidth is the
// exception: it is compared with a width already converted back to logical units.
constexpr double kPad = 4;
constexpr double kGap = 4;
constexpr double kOverdueDot = 6;
constexpr double kTitleSize = 12;
constexpr double kMarkSize = chip::kProjectMarkSize;
constexpr double kToggle = 14;
constexpr double kPending = 11;
constexpr double kTimeMinWidth = 90;

QFont markFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(kMarkSize, context->font(), QFont::Medium);
}

// The taller of the title's font and the done mark, so neither is cut when the text scale changes.
// Everything below or beside the first line is placed from this value.
int lineHeight(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(kTitleSize, context->font()));
  return std::max(fm.height(), m.px(kToggle));
}

int markHeight(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  return std::max(m.px(kMarkSize + 2), QFontMetrics(markFont(context)).height());
}

// One look per task in the same order, null tasks included, so an index into the result is also an
// index into tasks.
std::vector<ChipLook> looksOf(platform::Ref& ref, const std::vector<models::TaskPtr>& tasks) {
  std::vector<ChipLook> out;
  out.reserve(tasks.size());
  for (const models::TaskPtr& t : tasks) out.push_back(chipLookOf(ref, t));
  return out;
}

}  // namespace chip_paint
}  // namespace

// A null task gives a look with default values, which paint, tap and drag each check for. The
// ref.watch calls tie the calling provider to the project, subtask and permission data.
ChipLook chipLookOf(platform::Ref& ref, const models::TaskPtr& task) {
  ChipLook look;
  look.task = task;
  if (!task) return look;
  look.color = taskColor(ref, *task);
  // The task's own colour stands in until a project is found. With no project id, or an id missing
  // from the map, projectName stays empty, and that is what hides the project mark and its tooltip
  // line.
  look.projectColor = look.color;
  if (task->projectId) {
    if (const auto project = ref.watch(state::projectsByIdProvider).value(*task->projectId)) {
      look.projectName = project->name;
      look.projectColor = project->color;
    }
  }
  // One dependency on the whole map, not one per chip.
  const tasks::SubtaskProgressMap& progress = ref.watch(tasks::subtaskProgressProvider);
  const auto entry = progress.constFind(task->id);
  const std::optional<tasks::SubtaskProgress> own =
      entry == progress.constEnd() ? std::nullopt : std::optional(*entry);
  // pending is filled only when the subtasks really block the task, not whenever progress exists.
  // Its presence alone then picks the icon in paint, the hint in tap and the missing toggle in
  // paintedItem.
  if (tasks::blockedBySubtasks(*task, own)) look.pending = own;
  look.editable = ref.watch(state::canEditProjectProvider(task->projectId));
  return look;
}

const platform::Family<QDate, TimeGridDayChips> timeGridDayChipsProvider =
    platform::family<QDate, TimeGridDayChips>(
        QStringLiteral("timeGridDayChipsProvider"),
        [](platform::Ref& ref, const QDate& day) {
          const TimeGridDay& data = ref.watch(timeGridDayProvider(day));
          return TimeGridDayChips{chip_paint::looksOf(ref, data.timedTasks),
                                  chip_paint::looksOf(ref, data.noTime)};
        },
        platform::ProviderOptions{.autoDispose = true, .keepMs = 5000});

const platform::Provider<std::vector<ChipLook>> timeGridUndatedChipsProvider =
    platform::provider<std::vector<ChipLook>>(
        QStringLiteral("timeGridUndatedChipsProvider"), [](platform::Ref& ref) {
          return chip_paint::looksOf(ref, ref.watch(timeGridUndatedProvider));
        });

namespace chip {

// look.task must be set; paint checks it before calling. The time needs a due moment that is not
// all-day and a chip strictly wider than 90: at 90 the title stands alone, at 91 the time precedes
// it.
QString titleText(const ChipLook& look, bool showTime, double logicalWidth) {
  const models::Task& task = *look.task;
  if (showTime && task.dueAt && !task.dueAllDay && logicalWidth > chip_paint::kTimeMinWidth) {
    return core::fmtTime(core::LocalZone::current()->toLocal(*task.dueAt)) + QLatin1Char(' ') +
           task.title;
  }
  return task.title;
}

QString toolTip(const ChipLook& look, const platform::Clock& clock) {
  const models::Task& task = *look.task;
  // The title has to stay the first entry: ChipRows::paintedItem drops that line and uses the rest
  // as the description.
  QStringList lines{task.title};
  if (!task.dueAt) lines << l10n::tr("Без срока");
  const auto zone = core::LocalZone::current();
  if (task.isOverdue(clock.now(), *zone)) {
    const QString date = core::fmtDateTime(zone->toLocal(*task.dueAt), clock, task.dueAllDay);
    lines << l10n::tr("Просрочено: {date}", {{"date", date}});
  }
  if (look.projectName) lines << l10n::tr("Проект «{name}»", {{"name", *look.projectName}});
  return lines.join(QLatin1Char('\n'));
}

// Shared by paint, tap and ChipRows::toggleItem, so a change here moves the icon and its click
// area together. With a pad of 4, a mark of 14 and a line of 18, the mark starts 4 from the left
// and 4 + (18 - 14) / 2 = 6 from the top.
QRectF toggleRect(const QWidget* context, const QRectF& box) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const int p = m.px(chip_paint::kPad);
  const int side = m.px(chip_paint::kToggle);
  const int line = chip_paint::lineHeight(context);
  return QRectF(box.left() + p, box.top() + p + (line - side) / 2, side, side);
}

bool showsProjectMark(const QWidget* context, const QRectF& box, const ChipLook& look) {
  if (!look.projectName) return false;
  const widgets::Metrics m = widgets::Metrics::of(context);
  // With a pad of 4, a line of 18 and a mark line of 13, the mark needs 4 + 18 + 2 + 13 = 37
  // pixels of height. paint places it at the same top, so both sums must change together.
  const int top = m.px(chip_paint::kPad) + chip_paint::lineHeight(context) + m.px(2);
  // A chip of one line (the strip's and the undated bar's) has no room for
  // the project's name; its tooltip names the project.
  return top + chip_paint::markHeight(context) <= box.height();
}

void paint(QPainter& painter, const QWidget* context, const QRectF& box, const ChipLook& look,
           bool showTime, const QDateTime& now) {
  if (!look.task || box.width() <= 0 || box.height() <= 0) return;
  const widgets::Metrics m = widgets::Metrics::of(context);
  const core::ColorScheme& s = widgets::Theme::scheme(context);
  const models::Task& task = *look.task;
  // The save and the restore at the end keep the clip, font, pen and brush from leaking into the
  // next chip. The clip is intersected, so a clip set by the caller still holds.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(box, Qt::IntersectClip);
  // The task colour at 16 % over the surface, and a thin border in it.
  const QColor surface = widgets::roleColor(s.surface);
  const QColor tint = widgets::itemColor(look.color);
  // The mix is computed by hand to get an opaque colour: a surface channel of 1.0 and a tint
  // channel of 0.5 give 0.84 + 0.08 = 0.92. readableOn below needs this final fill, not a
  // translucent tint.
  const QColor fill = QColor::fromRgbF(surface.redF() * 0.84 + tint.redF() * 0.16,
                                       surface.greenF() * 0.84 + tint.greenF() * 0.16,
                                       surface.blueF() * 0.84 + tint.blueF() * 0.16);
  const double radius = m.scaled(6);
  painter.setPen(QPen(tint, 1));
  painter.setBrush(fill);
  // The pen is centred on the outline, so the half-pixel inset keeps the whole 1-pixel border
  // inside the box and its clip.
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

  // The done mark.
  const QRectF toggle = toggleRect(context, box);
  if (look.pending) {
    // The pending icon is smaller, but it is centred in the same toggle rect, so the area that tap
    // tests does not change.
    const double side = m.scaled(chip_paint::kPending);
    widgets::paintIcon(
        painter, QRectF(toggle.center().x() - side / 2, toggle.center().y() - side / 2, side, side),
        QStringLiteral("checklist"), tint);
  } else {
    widgets::paintIcon(
        painter, toggle,
        task.isDone ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
        tint);
  }

  const int p = m.px(chip_paint::kPad);
  const int line = chip_paint::lineHeight(context);
  // x is the running left edge of the first line. Unscaled it starts at 4 + 14 + 4 = 22; an
  // overdue dot moves it on by 6 + 4 to 32, and the title takes what is left.
  double x = box.left() + p + m.px(chip_paint::kToggle) + m.scaled(chip_paint::kGap);
  if (task.isOverdue(now, *core::LocalZone::current())) {
    const double dot = m.scaled(chip_paint::kOverdueDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.error));
    painter.drawEllipse(QRectF(x, box.top() + p + (line - dot) / 2, dot, dot));
    x += dot + m.scaled(chip_paint::kGap);
  }
  QFont title = m.font(chip_paint::kTitleSize, context->font());
  const bool done = showsAsDone(task);
  title.setStrikeOut(done);
  painter.setFont(title);
  painter.setPen(widgets::roleColor(done ? s.onSurfaceVariant : s.onSurface));
  // One line, ending in "…" where the chip is narrower; drawn as plain text.
  const double room = box.right() - p / 2.0 - x;
  // Half a pad stays free on the right: a box from 0 to 100 with x at 22 leaves 100 - 2 - 22 = 76.
  // A chip too narrow for any title still shows its border and done mark.
  if (room > 0) {
    // titleText gets the width of the whole chip, not room, so an overdue dot does not decide
    // whether the time is shown.
    const QString text = widgets::elidedText(QFontMetricsF(title),
                                             titleText(look, showTime, m.logicalWidth(box.width())),
                                             Qt::ElideRight, room);
    painter.drawText(QRectF(x, box.top() + p, room, line),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }

  if (showsProjectMark(context, box, look)) {
    // A tone of the project's colour that reads on the chip's own fill.
    const QColor ink = QColor::fromRgba(
        core::hct::readableOn(widgets::itemColor(look.projectColor).rgba(), fill.rgba()));
    const double top = box.top() + p + line + m.px(2);
    const double tall = chip_paint::markHeight(context);
    const double icon = m.scaled(chip_paint::kMarkSize + 2);
    widgets::paintIcon(painter, QRectF(box.left() + p, top + (tall - icon) / 2, icon, icon),
                       QStringLiteral("folder_shared"), ink);
    const QFont font = chip_paint::markFont(context);
    painter.setFont(font);
    painter.setPen(ink);
    // The icon's width is cut to whole pixels before the text is placed. For a box 100 wide with a
    // pad of 4 and an icon of 11.5, the text starts at 4 + 11 + 3 = 18 and is 100 - 8 - 11 - 3 =
    // 78 wide, ending one pad before the edge. The lower bound of 0 covers boxes narrower than
    // that.
    const QRectF text(box.left() + p + int(icon) + m.px(3), top,
                      std::max(0.0, box.width() - 2 * p - int(icon) - m.px(3)), tall);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     widgets::elidedText(QFontMetrics(font), *look.projectName, Qt::ElideRight,
                                         int(text.width())));
  }
  painter.restore();
}

// box must be the rect the chip was painted in, since the done mark is found from it. A pending
// mark is tested before edit rights, so its hint also appears to users who may not edit.
void tap(widgets::Jobs& jobs, QWidget* context, platform::ProviderContainer& container,
         const ChipLook& look, const QRectF& box, QPointF pos) {
  if (!look.task) return;
  if (toggleRect(context, box).contains(pos)) {
    if (look.pending) {
      // The pending mark only explains itself.
      widgets::showMessage(context, tasks::pendingSubtasksHint(look.pending->open()));
      return;
    }
    if (look.editable) {
      saveDoneWithUndo(jobs, context, container, *look.task, !look.task->isDone);
      return;
    }
    // Only an icon where the user may not edit: the tap is the chip's.
  }
  openTaskFromCalendar(jobs, context->window(), container, *look.task);
}

bool drag(QWidget* source, platform::ProviderContainer& container, const ChipLook& look, QSize size,
          QPoint hotSpot, bool showTime, const QDateTime& now) {
  const CalendarDragItem item{look.task, std::nullopt};
  // True means that source still exists, so a drag that never starts reports true as well. Callers
  // may touch their members after it.
  if (!look.task || !canDrag(container, item)) return true;
  // The painter callback holds references to this function's arguments, which works because
  // startCalendarDrag returns only after the drag. The chip is painted at the origin because the
  // image has its own coordinates.
  const DragStart start{item, size, hotSpot, [&](QPainter& painter) {
                          paint(painter, source, QRectF(QPointF(0, 0), QSizeF(size)), look,
                                showTime, now);
                        }};
  return startCalendarDrag(source, container, start);
}

}  // namespace chip

namespace detail {

ChipRows::ChipRows(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), widgets::PaintedItems(this), container_(container) {
  setObjectName(QStringLiteral("chipRows"));
  // Without tracking, move events would arrive only while a button is held, and the hand cursor
  // could not follow the pointer.
  setMouseTracking(true);
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setObjectName(QStringLiteral("chipRowsScroll"));
  bar_->setFocusPolicy(Qt::NoFocus);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
  // Rows that outgrow the box under a new look scroll.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { refreshScroll(); });
  }
  // The keyboard's chip scrolls into the rows.
  reveal = [this](QRect r) {
    // r is in widget pixels with the scroll offset already applied, so the amount it sticks out is
    // the amount to scroll.
    if (bar_->isHidden()) return;
    if (r.top() < 0) {
      bar_->setValue(bar_->value() + r.top());
    } else if (r.bottom() >= height()) {
      // QRect::bottom() is the last pixel inside the rect, hence the + 1: at a height of 100, a
      // bottom of 109 scrolls by 10 and lands on 99, the last visible pixel.
      bar_->setValue(bar_->value() + r.bottom() - height() + 1);
    }
  };
  itemsChanged();
}

void ChipRows::setLooks(std::vector<ChipLook> looks) {
  // An equal list leaves a press in progress alone. A different one clears pressed_, because the
  // same index may now be another task.
  if (looks == looks_) return;
  looks_ = std::move(looks);
  pressed_ = -1;
  // Runs before itemsChanged because item rects depend on the bar: its visibility narrows the
  // chips and its value shifts them.
  refreshScroll();
  itemsChanged();
  update();
}

widgets::PaintedItem ChipRows::paintedItem(int index) const {
  const ChipLook& look = looks_[static_cast<std::size_t>(index)];
  widgets::PaintedItem item;
  item.rect = chipRect(index).toAlignedRect();
  if (!look.task) return item;
  item.name = look.task->title;
  // The tooltip's other lines: no due date, overdue, the project.
  QStringList lines =
      chip::toolTip(look, *container_.read(state::clockProvider)).split(QLatin1Char('\n'));
  lines.removeFirst();
  item.description = lines.join(QStringLiteral(" · "));
  item.checked = look.task->isDone;
  // A toggle is offered only where a tap on the mark would flip the state. Otherwise that tap
  // shows the subtask hint or opens the task.
  if (look.editable && !look.pending) item.toggleName = widgets::doneToggleName(look.task->isDone);
  return item;
}

void ChipRows::activateItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  // A copy, so the look stays valid if setLooks replaces looks_ while the task is being opened.
  const ChipLook look = looks_[static_cast<std::size_t>(index)];
  if (look.task) openTaskFromCalendar(jobs_, window(), container_, *look.task);
}

void ChipRows::toggleItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  const ChipLook look = looks_[static_cast<std::size_t>(index)];
  const QRectF r = chipRect(index);
  // As a tap on the done mark.
  chip::tap(jobs_, this, container_, look, r, chip::toggleRect(this, r).center());
}

void ChipRows::keyPressEvent(QKeyEvent* event) {
  if (itemKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ChipRows::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  QWidget::focusInEvent(event);
}

void ChipRows::focusOutEvent(QFocusEvent* event) {
  // The focus ring is drawn in paintEvent, so it stays on screen until a repaint.
  update();
  QWidget::focusOutEvent(event);
}

int ChipRows::rowHeightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  // Only the top pad is added to the line: a line of 14 gives max(18, 4 + 14) = 18, a line of 20
  // gives 24.
  return std::max(m.px(kRow), m.px(chip_paint::kPad) + chip_paint::lineHeight(context));
}

int ChipRows::contentHeight() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int n = static_cast<int>(looks_.size());
  // There is no gap after the last row: 6 rows of 18 with gaps of 2 take 108 + 10 = 118.
  return n == 0 ? 0 : n * rowHeightFor(this) + (n - 1) * m.px(kGap);
}

// The bar takes its width plus a 1-pixel gap. isHidden() is used rather than isVisible(), which is
// also false for a shown bar while its parent is not yet on screen; the layout would then be wrong
// before the first show.
int ChipRows::chipWidth() const { return width() - (!bar_->isHidden() ? bar_->width() + 1 : 0); }

QRectF ChipRows::chipRect(int row) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int rowHeight = rowHeightFor(this);
  // With rows of 18 and gaps of 2, row 2 starts at 40; scrolled by 10 it is drawn at 30. rowAt
  // undoes the same sum, so the two must stay in step.
  const int top = row * (rowHeight + m.px(kGap)) - (!bar_->isHidden() ? bar_->value() : 0);
  return QRectF(0, top, chipWidth(), rowHeight);
}

int ChipRows::rowAt(QPointF pos) const {
  if (pos.x() < 0 || pos.x() >= chipWidth()) return -1;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int rowHeight = rowHeightFor(this);
  const int step = rowHeight + m.px(kGap);
  const double y = pos.y() + (!bar_->isHidden() ? bar_->value() : 0);
  // Tested before the cast, which rounds toward zero and would turn -0.5 into row 0.
  if (y < 0) return -1;
  const int row = static_cast<int>(y) / step;
  // The remainder tells a chip from the gap below it. With a step of 20 and rows of 18, y = 25 is
  // row 1 at 5, while y = 19 leaves 19 and hits the gap.
  if (row >= static_cast<int>(looks_.size()) || static_cast<int>(y) % step >= rowHeight) {
    return -1;
  }
  return row;
}

// Must run after a change to the looks, the widget's size or the theme, as each can alter the
// overflow. Content of 118 in a height of 100 gives a range of 0 to 18; when everything fits, the
// range is 0 to 0, which also pulls the value back to 0.
void ChipRows::refreshScroll() {
  const int overflow = contentHeight() - height();
  bar_->setVisible(overflow > 0);
  bar_->setRange(0, std::max(0, overflow));
  bar_->setPageStep(std::max(1, height()));
  bar_->setSingleStep(rowHeightFor(this) + widgets::Metrics::of(this).px(kGap));
  const int w = bar_->sizeHint().width();
  bar_->setGeometry(width() - w, 0, w, height());
}

void ChipRows::resizeEvent(QResizeEvent* event) {
  refreshScroll();
  QWidget::resizeEvent(event);
}

void ChipRows::paintEvent(QPaintEvent* event) {
  if (looks_.empty()) return;
  QPainter painter(this);
  const QDateTime now = container_.read(state::clockProvider)->now();
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int step = rowHeightFor(this) + m.px(kGap);
  const int offset = !bar_->isHidden() ? bar_->value() : 0;
  // Only the rows in the dirty part are painted.
  const int first = std::max(0, (event->rect().top() + offset) / step);
  const int last =
      std::min(static_cast<int>(looks_.size()) - 1, (event->rect().bottom() + offset) / step);
  for (int i = first; i <= last; ++i) {
    const ChipLook& look = looks_[static_cast<std::size_t>(i)];
    // Matched by task id, not by row, so the fade stays on the dragged task if setLooks reorders
    // the list during the drag.
    const bool faded = dragging_ && look.task && look.task->id == *dragging_;
    painter.setOpacity(faded ? CalendarDraggable::kFadedOpacity : 1.0);
    chip::paint(painter, this, chipRect(i), look, false, now);
  }
  paintFocusRing(painter);
}

void ChipRows::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
  clickedItem(pressed_);
  if (pressed_ < 0) {
    press_.cancel();
    // Other buttons and presses in a gap or below the rows are passed on to the parent widget.
    event->ignore();
    return;
  }
  press_.press(*event);
  event->accept();
}

void ChipRows::mouseMoveEvent(QMouseEvent* event) {
  const int hovered = rowAt(event->position());
  setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (pressed_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
  if (press_.move(*event) != widgets::PressTracker::Gesture::drag) return;
  press_.cancel();
  // Clearing pressed_ before the drag makes a later release a no-op, so a drag never ends as a tap
  // too. The look is copied because looks_ may change before the drag returns.
  const int row = std::exchange(pressed_, -1);
  const ChipLook look = looks_[static_cast<std::size_t>(row)];
  const QRectF rect = chipRect(row);
  const widgets::Metrics m = widgets::Metrics::of(this);
  QSize size = rect.size().toSize();
  // The grab point relative to the chip: a press at (50, 45) on a chip whose top left is (0, 40)
  // gives (50, 5), so the image stays under the pointer where it was taken.
  QPoint hotSpot = (press_.pressedAt() - rect.topLeft()).toPoint();
  if (feedbackWidth) {
    // One day wide, held at its middle.
    size.setWidth(m.px(feedbackWidth()));
    hotSpot = QPoint(size.width() / 2, size.height() / 2);
  }
  dragging_ = look.task->id;
  update();
  // On false the drop has deleted this widget, so nothing may touch a member afterwards, not even
  // to clear dragging_. The size is raised to at least 1 by 1 so the drag image is never empty.
  if (!chip::drag(this, container_, look, size.expandedTo({1, 1}), hotSpot, false,
                  container_.read(state::clockProvider)->now()))
    return;
  dragging_.reset();
  update();
}

void ChipRows::mouseReleaseEvent(QMouseEvent* event) {
  const int row = std::exchange(pressed_, -1);
  press_.release(*event);
  if (row < 0 || event->button() != Qt::LeftButton) return;
  // A tap needs the press and the release on the same row; sliding to another chip or into a gap
  // cancels it.
  if (rowAt(event->position()) != row) return;
  const ChipLook look = looks_[static_cast<std::size_t>(row)];
  chip::tap(jobs_, this, container_, look, chipRect(row), event->position());
}

void ChipRows::wheelEvent(QWheelEvent* event) {
  if (!!bar_->isHidden()) {
    event->ignore();
    return;
  }
  // A usual wheel notch is 120, which scrolls 60 pixels, or three unscaled rows with their gaps.
  // The event is accepted at either end of the range too, so the view around the list does not
  // start to scroll.
  bar_->setValue(bar_->value() - event->angleDelta().y() / 2);
  event->accept();
}

bool ChipRows::event(QEvent* event) {
  // One widget holds many chips, so the text is looked up for the row under the pointer when Qt
  // asks for it. Over a gap, the tooltip of the last chip is hidden.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int row = rowAt(help->pos());
    if (row < 0) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const QString text = chip::toolTip(looks_[static_cast<std::size_t>(row)],
                                       *container_.read(state::clockProvider));
    widgets::showToolTipText(help->globalPos(), text, this, chipRect(row).toAlignedRect());
    return true;
  }
  return QWidget::event(event);
}

}  // namespace detail
}  // namespace features::calendar
