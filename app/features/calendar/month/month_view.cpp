/*
 * Shows a month as a page of painted day cells with the focused day's agenda beside or below it.
 * MonthView keeps a grid for each page that position_ touches, two of them during a slide. The
 * focused day in its provider ties the parts together: clicks, keys and drops set it,
 * focusChanged() passes it to the agenda, the grids and the pager, and a page reached by wheel or
 * swipe sets it through pageChanged(). In a grid, refresh() fills the cells' contents,
 * refreshState() their marks and place() their geometry, and paintCell() draws from all three.
 */
#include "features/calendar/month/month_view.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "core/recurrence/repeat_choice.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/editor/event_editor.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/divider.h"
#include "widgets/icons.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/screen_size_of.h"
#include "widgets/theme.h"

#include <QDropEvent>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace features::calendar {

namespace {

constexpr double kNumberCircle = 24;
constexpr double kDot = 6;
constexpr double kDotGap = 2;
constexpr double kTaskMark = 12;
constexpr double kFocusTint = 0.45;
constexpr double kTimedTint = 0.16;
constexpr double kOutsideOpacity = 0.6;
constexpr qint64 kVelocityWindowMs = 100;

// Multiplies the alpha, so a colour that is already translucent becomes more so instead of being
// reset.
QColor monthArgb(std::int64_t color, double alpha = 1.0) {
  QColor c = widgets::itemColor(color);
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// Ease-out: a cubic Bézier from (0, 0) to (1, 1) with control points (0, 0)
// and (0.58, 1), so it leaves at full speed and settles slowly.
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

// Opens the event editor on a new event at 09:00 of the day.
void createAtNine(widgets::Jobs& jobs, QWidget* context, platform::ProviderContainer& container,
                  QDate day) {
  models::CalendarEvent event = newEvent(container, core::atLocal(day, QTime(9, 0)));
  jobs.run(QStringLiteral("calendar.month.new"),
           openEventEditor(context, container, std::move(event)));
}

}  // namespace

namespace detail {

// ---- EventChip ----

EventChip::EventChip(models::EventOccurrence occurrence, std::int64_t color)
    : occurrence_(std::move(occurrence)), color_(color) {}

// A timed event puts its start time before the title, an all-day one has the title alone. Without
// an event there is no title, and the time stands by itself.
QString EventChip::text() const {
  const QString title = occurrence_.event ? occurrence_.event->title : QString();
  if (occurrence_.event && occurrence_.event->allDay) return title;
  return core::fmtTime(occurrence_.start) + QLatin1Char(' ') + title;
}

// refresh() compares chips with this to leave unchanged cells alone. The colour takes part because
// it comes from the project or calendar and may change while the event stays the same.
bool EventChip::operator==(const EventChip& other) const {
  return color_ == other.color_ && occurrence_.event == other.occurrence_.event &&
         occurrence_.start == other.occurrence_.start && occurrence_.end == other.occurrence_.end;
}

void EventChip::paint(QPainter& p, const QRectF& box, const widgets::Metrics& m,
                      const core::ColorScheme& scheme, const QFont& font) const {
  p.setPen(Qt::NoPen);
  p.setBrush(isSolid() ? monthArgb(color_) : monthArgb(color_, kTimedTint));
  p.drawRoundedRect(box, m.scaled(3), m.scaled(3));
  p.setFont(font);
  p.setPen(isSolid() ? QColor(Qt::white) : widgets::roleColor(scheme.onSurface));
  const QRectF textBox = box.adjusted(m.scaled(4), 0, -m.scaled(2), 0);
  // The laid-out text is kept between paints and made again for another font. A chip's occurrence
  // is set in the constructor, and refresh() makes new chips, so the text needs no check of its
  // own.
  if (!labelReady_ || labelFont_ != font) {
    // Painted text is never read as markup; one line, clipped.
    QString line = text();
    for (QChar& c : line) {
      if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
        c = u' ';
    }
    label_.setTextFormat(Qt::PlainText);
    label_.setText(line);
    label_.prepare(QTransform(), font);
    labelFont_ = font;
    labelReady_ = true;
  }
  p.save();
  // Intersected with the clip that paintEvent() sets for the cell; replacing that one would let
  // text run out of a low cell.
  p.setClipRect(textBox, Qt::IntersectClip);
  p.drawStaticText(
      QPointF(textBox.left(), textBox.top() + (textBox.height() - label_.size().height()) / 2),
      label_);
  p.restore();
}

// ---- DayCell ----

int DayCell::maxChipsFor(double height, double top) {
  // Rounds down, so a line that would fit only in part is not counted. A cell lower than its
  // number area gives a negative value, which the clamp turns into 0.
  return std::clamp(static_cast<int>(std::floor((height - top) / kLineStep)), 0, kMaxLines);
}

// The geometry is in pixels and the limits are in logical units, hence the division by the scale
// here and in the methods below.
bool DayCell::showsLines() const { return geometry_.width() / scale_ >= kLinesMinWidth; }
int DayCell::maxChips() const { return maxChipsFor(geometry_.height() / scale_, top_); }

std::span<const EventChip> DayCell::chips() const {
  std::size_t lines = 0;
  if (showsLines()) {
    const int max = maxChips();
    // When not all events fit, one line is given up for the text that counts the rest: 5 events
    // with room for 3 lines show 2 chips. With no room at all, max - 1 is clamped to 0.
    lines = static_cast<std::size_t>(count_ <= max ? count_ : std::clamp(max - 1, 0, kMaxLines));
  }
  // count_ is the day's full number of events, but leading_ holds at most kMaxLines of them, so
  // the span must not go past it.
  return {leading_.data(), std::min(lines, leading_.size())};
}

bool DayCell::fitsMoreText() const {
  // One line of text needs kLineHeight, whereas maxChipsFor() counts in steps of kLineStep.
  return geometry_.height() / scale_ >= top_ + EventChip::kLineHeight;
}

int DayCell::hiddenCount() const {
  if (!showsLines()) return 0;
  const int max = maxChips();
  if (count_ <= max) return 0;
  // A cell with no room for a line still says how many it holds, where
  // the shorter text fits.
  if (max == 0) return fitsMoreText() ? count_ : 0;
  // The event whose line the text takes is hidden as well: 5 events with room for 3 leave 2 chips,
  // and 5 - 3 + 1 = 3 are counted.
  return count_ - max + 1;
}

int DayCell::dotCount() const {
  // Lines or the count of hidden ones tell the day's events; where neither
  // fits, dots do.
  if (showsLines() && (maxChips() > 0 || fitsMoreText())) return 0;
  // paintCell() takes each dot's colour from leading_, which is cut at kMaxLines, so kMaxDots must
  // not be larger than that.
  return std::min(count_, kMaxDots);
}

// Gives the line's place in the grid's coordinates. Painting, hit tests and the start of a drag
// all use it, so a chip is grabbed exactly where it is drawn.
QRect DayCell::chipRect(int i) const {
  const auto px = [this](double logical) {
    return static_cast<int>(std::lround(logical * scale_));
  };
  const int margin = px(kLineMargin);
  // Each line is rounded from the top of the cell and not from the line before, so rounding errors
  // do not add up.
  return {geometry_.x() + margin, geometry_.y() + px(top_ + i * kLineStep),
          geometry_.width() - 2 * margin, px(EventChip::kLineHeight)};
}

// ---- MonthGrid ----

int MonthGrid::rowsOf(QDate month) {
  // Weeks start on Monday. A month of 31 days from a Sunday has 6 days before it, so d is 37 and
  // (37 + 6) / 7 rounds up to 7 rows. The division keeps its fraction until then, and the last row
  // may lie wholly in the next month.
  const QDate first = monthKey(month);
  const QDate start = first.addDays(1 - first.dayOfWeek());
  const auto d = static_cast<double>(start.daysTo(first.addMonths(1)));
  return static_cast<int>(std::ceil((d + 6) / 7));
}

MonthGrid::MonthGrid(platform::ProviderContainer& container, QDate month, QWidget* parent)
    : QWidget(parent),
      widgets::PaintedItems(this),
      container_(container),
      month_(monthKey(month)),
      start_(month_.addDays(1 - month_.dayOfWeek())),
      rows_(rowsOf(month)) {
  setObjectName(QStringLiteral("monthGrid"));
  setAccessibleName(core::fmtMonthYear(core::atLocal(month_, QTime(0, 0))));
  setAcceptDrops(true);
  // The cells are made here once and filled in place by the calls below, so they must exist first.
  // The grid stays on its month; another month gets another grid.
  cells_.reserve(static_cast<std::size_t>(rows_) * 7);
  for (int i = 0; i < rows_ * 7; ++i) {
    const QDate day = start_.addDays(i);
    // Comparing the month's number is enough, as the grid spans a few weeks and cannot reach the
    // same month of another year.
    cells_.emplace_back(day, day.month() == month_.month());
  }
  place();
  refresh();
  refreshState();
  itemsChanged();
}

MonthGrid::~MonthGrid() = default;

widgets::PaintedItem MonthGrid::paintedItem(int index) const {
  // The index must be that of an existing cell. Items follow the cells: row by row, Monday first.
  const DayCell& cell = cells_[static_cast<std::size_t>(index)];
  widgets::PaintedItem item;
  item.name = core::fmtWeekdayDayMonth(core::atLocal(cell.day_, QTime(0, 0)));
  item.description =
      l10n::tr("Событий: {events}, задач: {tasks}",
               {{"events", cell.count_}, {"tasks", static_cast<qsizetype>(cell.tasks_.size())}});
  item.rect = cell.geometry_;
  return item;
}

QString MonthGrid::itemIdentity(int index) const {
  return cells_[static_cast<std::size_t>(index)].day_.toString(Qt::ISODate);
}

void MonthGrid::activateItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  // Focusing may page the view and rebuild this grid: nothing of it after.
  container_.notifier(state::focusedDayProvider).set(cells_[static_cast<std::size_t>(index)].day_);
}

void MonthGrid::keyPressEvent(QKeyEvent* event) {
  // Items are days in order, seven to a row, so a step to the side is one cell and a step up or
  // down is seven. Right from a Sunday goes on to Monday in the row below.
  const int at = focusedItem();
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Up:
      step = -7;  // a week up
      break;
    case Qt::Key_Down:
      step = 7;
      break;
    case Qt::Key_Left:
      step = -1;
      break;
    case Qt::Key_Right:
      step = 1;
      break;
    default:
      break;
  }
  if (at >= 0 && step != 0 && event->modifiers() == Qt::NoModifier) {
    // Up from cell 3 gives -4, which is outside, so the day a week before that cell's day is
    // focused instead. A move inside the grid shifts only the keyboard's cursor and leaves the
    // focused day as it is.
    const int next = at + step;
    if (next >= 0 && next < paintedCount()) {
      setFocusedItem(next);
    } else {
      // Past the grid's edge the day is in the next or the last month: the
      // view pages there, as a swipe does, and the keyboard goes on there.
      container_.notifier(state::focusedDayProvider)
          .set(cells_[static_cast<std::size_t>(at)].day_.addDays(step));
    }
    event->accept();
    return;
  }
  if (itemKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MonthGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The keyboard starts on the focused day where this month shows it.
  const DayCell* focused = nullptr;
  for (const DayCell& cell : cells_) {
    // No two cells share a day, so at most one is found. There is none when the focused day lies
    // outside this grid.
    if (cell.focused_) focused = &cell;
  }
  // Tab comes to that day even where the cursor was left elsewhere.
  const bool tab =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  // A mouse press is left out because mousePressEvent() puts the cursor on the cell under the
  // pointer through clickedItem().
  if (event->reason() != Qt::MouseFocusReason && focused && (tab || focusedItem() < 0)) {
    setFocusedItem(static_cast<int>(focused - cells_.data()));
    return;
  }
  itemsFocusIn(event->reason());
}

void MonthGrid::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

// Computes the cell from the distance to the grid's first day. Days of the neighbouring months
// that the grid shows are found too; others give null.
const DayCell* MonthGrid::cellFor(QDate day) const {
  const qint64 i = start_.daysTo(day);
  if (i < 0 || i >= static_cast<qint64>(cells_.size())) return nullptr;
  return &cells_[static_cast<std::size_t>(i)];
}

// Gives null over the weekday names, which belong to no cell.
const DayCell* MonthGrid::cellAt(QPoint at) const {
  for (const DayCell& cell : cells_) {
    if (cell.geometry_.contains(at)) return &cell;
  }
  return nullptr;
}

DayCell* MonthGrid::cellUnder(QPoint at) {
  // The cast only takes back the const added for the lookup: this method is not const, and neither
  // are its cells.
  return const_cast<DayCell*>(std::as_const(*this).cellAt(at));
}

void MonthGrid::refresh() {
  // Each cell takes its tasks from the index of days, and from the cached
  // expansion only the lines it may show, and the count of the rest.
  const TaskTest& visible = container_.read(calendarTaskFilterProvider);
  // Read once, so that all cells judge overdue tasks by the same moment.
  const QDateTime now = container_.read(state::clockProvider)->now();
  const CalendarTaskDays& taskDays = container_.read(calendarTaskDaysProvider);
  const MonthOccurrences& month = container_.read(monthOccurrencesProvider(month_));
  const auto& projects = container_.read(state::projectsByIdProvider);
  const auto& calendars = container_.read(state::calendarsByIdProvider);
  std::vector<EventChip> leading;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    DayCell& cell = cells_[i];
    const std::vector<std::uint32_t>& indexes = month.indexesOn(cell.day_);
    leading.clear();
    // Occurrences past kMaxLines are not copied. They reach the cell through the count alone, so a
    // change among them that keeps the count needs no repaint.
    const std::size_t shown = std::min<std::size_t>(indexes.size(), DayCell::kMaxLines);
    for (std::size_t k = 0; k < shown; ++k) {
      models::EventOccurrence o = month.at(indexes[k]);
      const std::int64_t color =
          o.event ? eventColor(projects, calendars, *o.event) : defaultEventColor;
      leading.emplace_back(std::move(o), color);
    }
    std::vector<models::TaskPtr> dayTasks = taskDays.onDay(cell.day_, now, false, visible);
    const bool overdue = std::any_of(dayTasks.begin(), dayTasks.end(),
                                     [&now](const auto& t) { return isOverdueAt(*t, now); });
    const int count = static_cast<int>(indexes.size());
    // An edit elsewhere leaves most days as they were.
    if (count == cell.count_ && overdue == cell.overdue_ && leading == cell.leading_ &&
        dayTasks == cell.tasks_) {
      // Keeping the old chips also keeps their laid-out text.
      continue;
    }
    cell.count_ = count;
    cell.overdue_ = overdue;
    // After the swap leading holds the cell's old chips; clear() on the next round drops them and
    // leaves the storage for new ones.
    std::swap(cell.leading_, leading);
    cell.tasks_ = std::move(dayTasks);
    update(cell.geometry_);
  }
}

// Kept apart from refresh(), so that a change of focus does not collect events and tasks again.
// Both grids of a slide can show the focused day, since each also shows days around its month, so
// the view calls this on all its grids.
void MonthGrid::refreshState() {
  const QDate today = todayOf(container_);
  const QDate focused = container_.read(state::focusedDayProvider);
  for (DayCell& cell : cells_) {
    const bool isToday = cell.day_ == today;
    const bool isFocused = cell.day_ == focused;
    // Usually only the cell that loses the mark and the one that gets it are repainted.
    if (isToday == cell.today_ && isFocused == cell.focused_) continue;
    cell.today_ = isToday;
    cell.focused_ = isFocused;
    update(cell.geometry_);
  }
}

void MonthGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// The side of the number's circle in scaled pixels. It is measured with two bold digits, so it is
// the same for all days and does not change when one turns bold. At scale 1 a text of 16 stays in
// the circle of 24, and one of 20 needs 20 + 6 = 26. MonthView uses it as well, to reserve height
// for the rows.
double MonthGrid::numberSide(const widgets::Metrics& m, const QFont& font) {
  QFont bold = m.font(12, font);
  bold.setBold(true);
  const QFontMetricsF metrics(bold);
  const double text = std::max(metrics.height(), metrics.horizontalAdvance(QStringLiteral("00")));
  return std::max(m.scaled(kNumberCircle), std::ceil(text + m.scaled(6)));
}

void MonthGrid::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int header = m.px(kHeaderHeight);
  // The circle and 3 above and below it.
  const double top = std::max(DayCell::kTop, numberSide(m, font()) / m.uiScale() + 6);
  const double w = width() / 7.0;
  const double h = (height() - header) / static_cast<double>(rows_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Both edges are rounded from the full width, so neighbours share an edge with no gap or
      // overlap. A width of 100 gives edges at 0, 14, 29, 43, 57, 71, 86 and 100, and columns 14
      // or 15 wide.
      const int x0 = static_cast<int>(std::lround(c * w));
      const int x1 = static_cast<int>(std::lround((c + 1) * w));
      const int y0 = header + static_cast<int>(std::lround(r * h));
      const int y1 = header + static_cast<int>(std::lround((r + 1) * h));
      DayCell& cell = cells_[static_cast<std::size_t>(r * 7 + c)];
      cell.geometry_ = QRect(x0, y0, x1 - x0, y1 - y0);
      // geometry_ is in pixels and top_ in logical units, with scale_ to convert between them. The
      // three must be set together, or the lines drawn would not match the room counted for them.
      cell.scale_ = m.uiScale();
      cell.top_ = top;
    }
  }
}

void MonthGrid::paintEvent(QPaintEvent* event) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  const double w = width() / 7.0;
  const double header = m.scaled(kHeaderHeight);
  // An update of single cells does not reach the strip of names, so they are not drawn again then.
  if (event->rect().top() < header) {
    const QStringList names = core::weekdayShortNames();
    p.setFont(m.font(widgets::TextRole::labelSmall, font()));
    for (int c = 0; c < 7; ++c) {
      // Columns start at Monday, so 5 and 6 are Saturday and Sunday.
      p.setPen(widgets::roleColor(c >= 5 ? scheme.error : scheme.onSurfaceVariant));
      p.drawText(QRectF(c * w, 0, w, header), Qt::AlignCenter, names.value(c));
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  const double circle = numberSide(m, font());
  for (const DayCell& cell : cells_) {
    // refresh() and refreshState() ask for single cells to be updated; this keeps the others from
    // being drawn with them.
    if (!event->region().intersects(cell.geometry_)) continue;
    p.save();
    p.translate(cell.geometry_.topLeft());
    // Set inside save() and restore(), so that neither the clip nor the shifted origin reaches the
    // next cell.
    p.setClipRect(QRect(QPoint(0, 0), cell.geometry_.size()));
    paintCell(p, cell, m, scheme, circle);
    p.restore();
  }
  // Drawn after the cells, whose backgrounds would otherwise cover it.
  paintFocusRing(p);
}

// In the cell's own coordinates, clipped to it.
void MonthGrid::paintCell(QPainter& p, const DayCell& cell, const widgets::Metrics& m,
                          const core::ColorScheme& scheme, double circle) const {
  const int width = cell.geometry_.width();
  const int height = cell.geometry_.height();
  const QRect rect(0, 0, width, height);
  // hovered_ is set while something is dragged over the grid, so this marks the cell a drop would
  // go to. It wins over the tint of the focused day.
  if (cell.hovered_) {
    widgets::fillInBands(p, rect, widgets::roleColor(scheme.primaryContainer));
  } else if (cell.focused_) {
    widgets::fillInBands(p, rect, widgets::roleColor(scheme.primaryContainer, kFocusTint));
  }
  // On whole device pixels: at a fractional scale every line is as thick.
  p.fillRect(widgets::snappedToDevicePixels(p, QRectF(0, 0, width, 1)),
             widgets::roleColor(scheme.outlineVariant));
  widgets::fillInBands(p, widgets::snappedToDevicePixels(p, QRectF(0, 0, 1, height)),
                       widgets::roleColor(scheme.outlineVariant, 0.5));

  // The day number, in its circle, which grows with a large text.
  QFont numberFont = m.font(12, font());
  if (cell.today_ || cell.focused_) numberFont.setBold(true);
  p.setFont(numberFont);
  // A row lower than the circle and its margins (a month of seven rows on a
  // short window at the largest scales) draws it smaller, never cut.
  const double disc = std::min(circle, std::max(0.0, height - m.scaled(2)));
  // At scale 1, a cell 20 high with a circle of 24 gets a disc of 18 and a margin of 1. In a high
  // cell the margin stays at 3, so the numbers of a row line up.
  const double numberTop = std::clamp((height - disc) / 2, 0.0, m.scaled(3));
  const QRectF number((width - disc) / 2, numberTop, disc, disc);
  if (cell.today_) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(widgets::roleColor(scheme.primary));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(number);
    p.restore();
    p.setPen(widgets::roleColor(scheme.onPrimary));
  } else if (!cell.inMonth_) {
    p.setPen(widgets::roleColor(scheme.onSurfaceVariant, kOutsideOpacity));
  } else {
    p.setPen(widgets::roleColor(scheme.onSurface));
  }
  // The number of a cell never changes, but its font does when the day becomes or stops being
  // today or focused, as that turns it bold.
  if (cell.number_.text().isEmpty() || cell.numberFont_ != numberFont) {
    cell.number_.setTextFormat(Qt::PlainText);
    cell.number_.setText(QString::number(cell.day_.day()));
    cell.number_.prepare(QTransform(), numberFont);
    cell.numberFont_ = numberFont;
  }
  const QSizeF numberSize = cell.number_.size();
  p.drawStaticText(number.center() - QPointF(numberSize.width() / 2, numberSize.height() / 2),
                   cell.number_);

  const std::span<const EventChip> chips = cell.chips();
  if (!chips.empty()) {
    const QFont chipFont = m.font(EventChip::kFontSize, font());
    const QPoint origin = cell.geometry_.topLeft();
    for (std::size_t i = 0; i < chips.size(); ++i) {
      // chipRect() counts from the grid's corner and the painter from the cell's, so the cell's
      // origin is taken off again.
      const QRect box = cell.chipRect(static_cast<int>(i)).translated(-origin);
      // The chip being dragged is known by its day and line, not by a pointer, as refresh() may
      // exchange the chips during the drag.
      const bool faded =
          dragged_ && dragged_->first == cell.day_ && dragged_->second == static_cast<int>(i);
      if (faded) p.setOpacity(CalendarDraggable::kFadedOpacity);
      chips[i].paint(p, QRectF(box), m, scheme, chipFont);
      if (faded) p.setOpacity(1.0);
    }
  }

  if (const int hidden = cell.hiddenCount(); hidden > 0) {
    p.setFont(m.font(10, font()));
    p.setPen(widgets::roleColor(scheme.onSurfaceVariant));
    // Stands on the line after the last chip, which chips() left free for it, or directly under
    // the number when no chip fits.
    const QRectF more(m.scaled(4), m.scaled(cell.top_ + chips.size() * DayCell::kLineStep),
                      width - m.scaled(6), m.scaled(EventChip::kLineHeight));
    p.drawText(more, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               l10n::tr("ещё {n}", {{"n", QString::number(hidden)}}));
  }

  // The task mark stands at the top right corner where that leaves the
  // number clear; in a cell too narrow for that it follows the dots, in
  // their centred rows.
  const double mark = m.scaled(kTaskMark);
  const double markInset = m.scaled(3);
  // At scale 1 with a circle of 24, a cell 60 wide has its number end at 42 and the mark start at
  // 45, so the mark goes to the corner. At 40 wide these are 32 and 25, and the mark joins the
  // dots.
  const bool markBeside =
      cell.showsLines() || width - markInset - mark >= number.right() + m.scaled(1);
  const QColor markColor = widgets::roleColor(cell.overdue_ ? scheme.error : scheme.tertiary);
  if (cell.hasTaskMark() && markBeside) {
    widgets::paintIcon(p, QRectF(width - mark - markInset, m.scaled(4), mark, mark),
                       QStringLiteral("task_alt"), markColor);
  }
  const bool markInRow = cell.hasTaskMark() && !markBeside;
  int dots = cell.dotCount();
  if (dots == 0 && !markInRow) return;
  // Centred rows of dots (and the mark), wrapping within the cell under the
  // number; a cell too short for them there has them beside the number, in
  // its height, where that room holds them. Where the rows would run out of
  // their room, the mark keeps its place and the last dots give way: the
  // day's tasks are told by nothing else.
  const double dot = m.scaled(kDot);
  const double gap = m.scaled(kDotGap);
  // With the mark in the rows, all of them take its height, and the smaller dots are centred in
  // it.
  const double rowHeight = markInRow ? mark : dot;
  // Items are numbered with the dots first; the index equal to dots is the mark.
  const auto side = [&](int i) { return i < dots ? dot : mark; };
  struct Room {
    double left, right, top, bottom;
  };
  const auto rowsIn = [&](const Room& room) {
    std::vector<std::pair<int, int>> rows;  // first and last item
    const int items = dots + (markInRow ? 1 : 0);
    for (int first = 0; first < items;) {
      // The first item of a row is taken without a test, so the loop moves on even in a room
      // narrower than one item.
      int last = first;
      double rowWidth = side(first);
      // Fills a row as far as it goes. At scale 1 in a room 30 wide, three dots take 6 + 8 + 8 =
      // 22 of the usable 28; the mark would make it 36 and starts a second row.
      while (last + 1 < items && rowWidth + gap + side(last + 1) <= room.right - room.left - gap) {
        rowWidth += gap + side(++last);
      }
      rows.emplace_back(first, last);
      first = last + 1;
    }
    return rows;
  };
  const auto heightOf = [&](const std::vector<std::pair<int, int>>& rows) {
    // There is no gap after the last row: two rows of 12 with a gap of 2 are 26 high. The return
    // above makes sure there is at least one item and so one row.
    return static_cast<double>(rows.size()) * (rowHeight + gap) - gap;
  };
  Room room{0, static_cast<double>(width), m.scaled(cell.top_), static_cast<double>(height)};
  std::vector<std::pair<int, int>> rows = rowsIn(room);
  if (room.top + heightOf(rows) > room.bottom) {
    // The room beside the number ends at the mark when that stands in the corner, so that dots do
    // not run into it.
    const double right =
        cell.hasTaskMark() && markBeside ? width - markInset - mark : static_cast<double>(width);
    const Room beside{number.right() + gap, right, number.top(),
                      std::min(number.bottom(), static_cast<double>(height))};
    // Asks for the width of one item with a gap on both sides; below that, the rows stay under the
    // number.
    if (beside.right - beside.left - 2 * gap >= rowHeight) {
      const std::vector<std::pair<int, int>> there = rowsIn(beside);
      if (heightOf(there) <= beside.bottom - beside.top) {
        room = beside;
        // Centres the rows on the number's height: one row of dots 6 high beside a circle of 24
        // starts 9 below its top.
        room.top += (beside.bottom - beside.top - heightOf(there)) / 2;
        rows = there;
      }
    }
  }
  // Rows are formed again after each dot taken away, since fewer items can need fewer rows. At 0
  // dots the loop ends and the mark is drawn whether or not it fits. Without a mark in the rows no
  // dot is taken away, and the cell's clip cuts what runs over.
  while (markInRow && dots > 0 && room.top + heightOf(rows) > room.bottom) {
    --dots;
    rows = rowsIn(room);
  }
  double y = room.top;
  for (const auto& [first, last] : rows) {
    // Starts at minus one gap because the loop adds a gap after each item, the last one included.
    double rowWidth = -gap;
    for (int i = first; i <= last; ++i) rowWidth += side(i) + gap;
    double x = (room.left + room.right - rowWidth) / 2;
    for (int i = first; i <= last; ++i) {
      const QRectF box(x, y + (rowHeight - side(i)) / 2, side(i), side(i));
      if (i < dots) {
        p.setPen(Qt::NoPen);
        p.setBrush(monthArgb(cell.leading_[static_cast<std::size_t>(i)].color()));
        p.drawEllipse(box);
      } else {
        widgets::paintIcon(p, box, QStringLiteral("task_alt"), markColor);
      }
      x += side(i) + gap;
    }
    y += rowHeight + gap;
  }
}

QWidget* MonthGrid::actionContext() {
  // The grid may be gone by the time a dialog answers; the month view stays.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<MonthView*>(w)) return w;
  }
  // A grid used outside a MonthView acts for itself.
  return this;
}

// placePages() deletes a grid once its page has left, so work started from a cell runs in the
// view's jobs, which do not go with the page. The grid's own are used when there is no MonthView
// above it.
widgets::Jobs& MonthGrid::actionJobs() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<MonthView*>(w)) return view->jobs();
  }
  return jobs_;
}

// Sets at most one cell and clears the others; null clears them all.
void MonthGrid::setHovered(DayCell* hovered) {
  for (DayCell& cell : cells_) {
    const bool now = &cell == hovered;
    if (cell.hovered_ == now) continue;
    cell.hovered_ = now;
    update(cell.geometry_);
  }
}

// MonthView's event filter sees the press before this and may make a swipe of it; here it is kept
// as a possible tap or drag of a chip. A press of another button clears what the left one began.
void MonthGrid::mousePressEvent(QMouseEvent* event) {
  press_.reset();
  tracker_.cancel();
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const DayCell* cell = cellAt(at);
  if (!cell) return;
  clickedItem(static_cast<int>(cell - cells_.data()));
  tracker_.press(*event);
  // The press is remembered as a day and a line, so it stays meaningful if refresh() changes the
  // cell before the release. Without a chip it can still become a tap, but not a drag.
  Press press{cell->day_, std::nullopt};
  const std::span<const EventChip> chips = cell->chips();
  for (std::size_t i = 0; i < chips.size(); ++i) {
    if (cell->chipRect(static_cast<int>(i)).contains(at)) press.chip = static_cast<int>(i);
  }
  press_ = press;
}

void MonthGrid::mouseMoveEvent(QMouseEvent* event) {
  if (!press_ || !press_->chip || !(event->buttons() & Qt::LeftButton)) return;
  if (tracker_.move(*event) != widgets::PressTracker::Gesture::drag) return;
  const DayCell* cell = cellFor(press_->day);
  // The data may have changed since the press, so the line is looked up again and may no longer be
  // there.
  if (!cell || *press_->chip >= static_cast<int>(cell->chips().size())) return;
  const CalendarDragItem item{nullptr, cell->chips()[*press_->chip].occurrence()};
  // What the user may not move stays a tap.
  if (!canDrag(container_, item)) return;
  const Press press = *press_;
  press_.reset();  // a drag is no tap
  tracker_.cancel();
  startDrag(*cell, *press.chip, tracker_.pressedAt().toPoint());
}

void MonthGrid::startDrag(const DayCell& cell, int chip, QPoint grabPoint) {
  // Copied out of the cell, because chips() points into leading_, which refresh() can swap for
  // other chips while the drag is running.
  const EventChip line = cell.chips()[static_cast<std::size_t>(chip)];
  const QDate day = cell.day_;
  const QRect box = cell.chipRect(chip);
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const QFont chipFont = m.font(EventChip::kFontSize, font());
  DragStart start{CalendarDragItem{nullptr, line.occurrence()}, box.size(),
                  grabPoint - box.topLeft(), [&](QPainter& p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    line.paint(p, QRectF(QPointF(0, 0), QSizeF(box.size())), m, scheme, chipFont);
                  }};
  dragged_ = std::pair(day, chip);
  update(box);
  // On false the method leaves without touching a member again. Otherwise the chip stops being
  // drawn faded.
  if (!startCalendarDrag(this, container_, start)) return;
  dragged_.reset();
  update(box);
}

// A tap counts only when it ends on the day where it began. The release of a swipe is taken by
// MonthView's filter and does not arrive here; press_ then stays set until the next press clears
// it.
void MonthGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) return;
  const QDate day = press_->day;
  press_.reset();
  tracker_.release(*event);
  const DayCell* cell = cellAt(event->position().toPoint());
  if (!cell || cell->day_ != day) return;
  container_.notifier(state::focusedDayProvider).set(day);
}

void MonthGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Another release follows a double click; with press_ cleared it is not taken for one more tap.
  press_.reset();
  tracker_.cancel();
  const DayCell* cell = cellAt(event->position().toPoint());
  if (!cell) return;
  createAtNine(actionJobs(), actionContext(), container_, cell->day_);
}

void MonthGrid::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

// Decides anew on each move, since the pointer may have left the cells for the weekday names. The
// same conditions are tested again in dropEvent().
void MonthGrid::dragMoveEvent(QDragMoveEvent* event) {
  const auto drop = calendarDropOf(event);
  DayCell* cell = cellUnder(event->position().toPoint());
  if (!drop || !cell || !canDrag(container_, drop->item)) {
    setHovered(nullptr);
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHovered(cell);
}

void MonthGrid::dragLeaveEvent(QDragLeaveEvent*) { setHovered(nullptr); }

void MonthGrid::dropEvent(QDropEvent* event) {
  setHovered(nullptr);
  const auto drop = calendarDropOf(event);
  const DayCell* cell = cellAt(event->position().toPoint());
  if (!drop || !cell || !canDrag(container_, drop->item)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // These locals and drop are all that the move needs once the focus has changed. In a MonthView
  // the context and the jobs belong to the view and not to this grid.
  QWidget* context = actionContext();
  widgets::Jobs& jobs = actionJobs();
  platform::ProviderContainer& container = container_;
  const QDate day = cell->day_;
  // Focusing may page the view and rebuild this grid: keep nothing of it.
  container.notifier(state::focusedDayProvider).set(day);
  jobs.run(QStringLiteral("calendar.month.drop"), moveToDay(context, container, drop->item, day));
}

}  // namespace detail

// ---- MonthView ----

MonthView::MonthView(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), base_(monthKey(todayOf(container))) {
  setObjectName(QStringLiteral("monthView"));
  const QDate focused = container_.read(state::focusedDayProvider);
  // position_ and reportedPage_ start on the focused month, so the first layout opens there
  // without a slide and does not report a new page.
  position_ = pageFor(focused);
  reportedPage_ = static_cast<int>(position_);

  pager_ = new QWidget(this);
  pager_->setObjectName(QStringLiteral("monthPager"));
  // Covers the pager's own area; the grids on it get the same filter when placePages() makes them.
  pager_->installEventFilter(this);
  divider_ = new QWidget(this);
  divider_->setObjectName(QStringLiteral("monthDivider"));
  divider_->setAutoFillBackground(true);
  QPalette line = divider_->palette();
  line.setColor(QPalette::Window, widgets::roleColor(widgets::Theme::scheme(this).outlineVariant));
  divider_->setPalette(line);
  agenda_ = new DayAgenda(container_, focused, false, this);

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kPageMs);
  animation_->setEasingCurve(easeOut());
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPosition(value.toDouble()); });

  // Bound after the agenda and the animation exist, because focusChanged() uses both. It need not
  // fire at once, as the focused day was read above.
  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate& day) { focusChanged(day); }, {.fireImmediately = false});
  bindCalendarData(this, container_, [this] { refreshGrids(); });
  placeParts();
}

// Each step of the animation runs setPosition(), so it is stopped while the members that uses
// still exist.
MonthView::~MonthView() { animation_->stop(); }

// Months are numbered from the month the view was created in, which is kBasePage. With May 2024 as
// the base, February 2025 is 1 * 12 + (2 - 5) = 9 pages further. Any day of a month gives the same
// page, and monthFor() goes the other way.
int MonthView::pageFor(QDate month) const {
  return (month.year() - base_.year()) * 12 + (month.month() - base_.month()) + kBasePage;
}

QDate MonthView::monthFor(int page) const { return base_.addMonths(page - kBasePage); }

// The page changes halfway through a slide: 10.4 is still page 10 and 10.5 is page 11.
int MonthView::currentPage() const { return static_cast<int>(std::lround(position_)); }

bool MonthView::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

detail::MonthGrid* MonthView::currentGrid() const {
  const auto it = grids_.find(currentPage());
  return it == grids_.end() ? nullptr : it->second;
}

void MonthView::animateToPage(int page) {
  animation_->stop();
  if (page == position_) return;
  // Starts from where the pages are now, so a slide that replaces a running one goes on without a
  // jump.
  animation_->setStartValue(position_);
  animation_->setEndValue(static_cast<double>(page));
  animation_->start();
}

// Places the pages for this position and reports a page once when it becomes the nearest one. In a
// slide from 10 to 11 that happens at 10.5, and the grid of page 11 is built by then.
void MonthView::setPosition(double position) {
  position_ = position;
  placePages();
  const int page = currentPage();
  if (page != reportedPage_) {
    reportedPage_ = page;
    pageChanged(page);
  }
}

void MonthView::pageChanged(int page) {
  const QDate month = monthFor(page);
  const QDate focused = container_.read(state::focusedDayProvider);
  if (monthKey(focused) == month) return;
  // On the way to the focused day's month the months passed are not picked.
  if (isAnimating() &&
      std::lround(animation_->endValue().toDouble()) == pageFor(monthKey(focused))) {
    return;
  }
  const QDate today = todayOf(container_);
  // The month with today in it focuses today, any other its first day.
  container_.notifier(state::focusedDayProvider).set(monthKey(today) == month ? today : month);
}

void MonthView::focusChanged(QDate day) {
  // A month of seven rows needs more of a short window.
  if (detail::MonthGrid::rowsOf(monthKey(day)) != rowsShown_) placeParts();
  agenda_->setDay(day);
  for (const auto& [page, grid] : grids_) grid->refreshState();
  const int page = pageFor(monthKey(day));
  // When a slide caused this change, its page is already the current one and the animation runs on
  // undisturbed.
  if (currentPage() != page) animateToPage(page);
}

void MonthView::refreshGrids() {
  for (const auto& [page, grid] : grids_) {
    grid->refresh();
    grid->refreshState();
  }
}

void MonthView::placePages() {
  // At position 10.3 these are pages 10 and 11, placed at -150 and 350 in a pager 500 high. At a
  // whole position both are the same page, and the loop below removes the other grid.
  const int first = static_cast<int>(std::floor(position_));
  const int last = static_cast<int>(std::ceil(position_));
  const int h = pager_->height();
  for (int page = first; page <= last; ++page) {
    auto it = grids_.find(page);
    if (it == grids_.end()) {
      auto* grid = new detail::MonthGrid(container_, monthFor(page), pager_);
      // Lets the view see the grid's wheel and mouse events before the grid does.
      grid->installEventFilter(this);
      it = grids_.emplace(page, grid).first;
      grid->show();
    }
    const int y = static_cast<int>(std::lround((page - position_) * h));
    it->second->setGeometry(0, y, pager_->width(), h);
  }
  for (auto it = grids_.begin(); it != grids_.end();) {
    if (it->first < first || it->first > last) {
      // The keyboard was on the month that leaves (Enter on a day of the
      // next month): it goes on in the month shown, not nowhere.
      if (it->second->hasFocus()) {
        // The rounded position lies between first and last, and those pages were built above, so
        // the grid is there. The focus moves before the old grid is deleted.
        grids_.at(static_cast<int>(std::lround(position_)))->setFocus(Qt::OtherFocusReason);
      }
      delete it->second;
      it = grids_.erase(it);
    } else {
      ++it;
    }
  }
}

void MonthView::placeParts() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int w = width();
  const int h = height();
  bool inBar = false;
  if (widgets::screenSizeOf(this) == core::ScreenSize::expanded) {
    const int agenda = m.px(kAgendaWidth);
    // The 1 pixel taken off is the divider's column.
    pager_->setGeometry(0, 0, std::max(0, w - agenda - 1), h);
    divider_->setGeometry(pager_->width(), 0, 1, h);
    agenda_->setGeometry(pager_->width() + 1, 0, agenda, h);
  } else {
    const double available = h / m.uiScale();
    const int pager = m.px(std::clamp(kPagerShare * available, kPagerMin, kPagerMax));
    // The agenda below keeps the room of the screen's floating button, which
    // would otherwise lie over the grid's last row on a short window. Where
    // that room would leave the rows less than their numbers need (the
    // rows' dots go beside the numbers first), the grid comes first and the
    // screen puts the button in its bar (the largest scales on a short
    // window): no day number is cut, no cell covered.
    const int room = m.px(DayAgenda::kBottomRoom) + 1;
    // The 3 above and below the number are the same margins that place() adds, so the two must
    // change together.
    const double cell = detail::MonthGrid::numberSide(m, font()) + m.scaled(3 + 3);
    rowsShown_ = detail::MonthGrid::rowsOf(monthKey(container_.read(state::focusedDayProvider)));
    // Counts at least six rows, so months of five and six ask for the same height; only a month of
    // seven needs more.
    const int rowsNeed = static_cast<int>(
        std::ceil(m.scaled(detail::MonthGrid::kHeaderHeight) + std::max(6, rowsShown_) * cell));
    const int wanted = std::min(pager, h);
    // Take h 400, wanted 330 and room 97: 70 would be left, too little. If the rows need 280, the
    // grid gets 303 and the room is kept. If they need 320, it gets 320, only 80 are left and the
    // button goes to the bar.
    const int height = h - wanted >= room ? wanted : std::max(h - room, std::min(rowsNeed, wanted));
    inBar = h - height < room;
    pager_->setGeometry(0, 0, w, std::max(0, height));
    divider_->setGeometry(0, pager_->height(), w, 1);
    agenda_->setGeometry(0, pager_->height() + 1, w, std::max(0, h - pager_->height() - 1));
  }
  placePages();
  if (inBar != buttonInBar_) {
    // Stored before the signal, so a receiver that asks the view gets the new state. The signal is
    // sent only on a change, after the parts are in place.
    buttonInBar_ = inBar;
    emit buttonRoomChanged();
  }
}

void MonthView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

void MonthView::wheel(QWheelEvent* event) {
  if (grids_.empty()) return;
  // Qt's angle is positive when the wheel turns away from the user; the
  // content then moves back (up), so forward is a negative angle.
  const QPoint pixels = event->pixelDelta();
  const double dy = -(pixels.isNull() ? event->angleDelta().y() : pixels.y());
  // Drops events without vertical movement, such as a sideways scroll.
  if (std::abs(dy) < 1) return;
  const qint64 now = container_.read(state::clockProvider)->monotonicMs();
  // Events closer together than kWheelBurstMs belong to one turn and keep its target, so a turn
  // moves one page however many events it sends. Each event renews the time, so a long, steady
  // turn stays a single one.
  if (!lastWheelAt_ || now - *lastWheelAt_ >= kWheelBurstMs) {
    wheelTarget_ = currentPage() + (dy > 0 ? 1 : -1);
  }
  lastWheelAt_ = now;
  const int target = wheelTarget_;
  // The page change runs from the event loop, after this event has been delivered. The QPointer
  // covers a view that is destroyed before then.
  QPointer<MonthView> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, target] {
        // Later events of the same turn find the slide to their target already running and do not
        // start it over.
        if (self && (!self->isAnimating() || self->animation_->endValue().toInt() != target)) {
          self->animateToPage(target);
        }
      },
      Qt::QueuedConnection);
}

// Watches presses and moves without taking them, so the grid can still make a tap or a drag of
// them. Wheel events and the release of a swipe are kept from it.
bool MonthView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      drag_.clear();
      if (mouse->button() == Qt::LeftButton) {
        // Only sideways moves count toward a swipe; one that went as far up
        // or down by then is none.
        swipe_.press(mouse->globalPosition(), Qt::LeftButton, mouse->modifiers(),
                     {.swipes = true, .longPress = false, .axes = Qt::Horizontal});
        // The press is the first sample, so a swipe that is released always has one to measure
        // from.
        drag_.push_back(
            {mouse->globalPosition(), container_.read(state::clockProvider)->monotonicMs()});
      } else {
        swipe_.cancel();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (swipe_.held() && (mouse->buttons() & Qt::LeftButton)) {
        swipe_.move(mouse->globalPosition());
        drag_.push_back(
            {mouse->globalPosition(), container_.read(state::clockProvider)->monotonicMs()});
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!swipe_.held() || mouse->button() != Qt::LeftButton) break;
      const std::vector<Sample> samples = std::move(drag_);
      drag_.clear();
      const QPointF end = mouse->globalPosition();
      const qint64 endMs = container_.read(state::clockProvider)->monotonicMs();
      // A mouse may report the swipe as one move and the release.
      swipe_.move(end);
      if (swipe_.release(end) != widgets::PressTracker::Gesture::swipeHorizontal) break;
      // The speed at the end of the drag: over its last 100 ms, measured
      // from the last position known when they began. A mouse reports few
      // moves (a quick swipe may be one move and the release); counting only
      // the moves inside the window would see no motion at all.
      auto from = samples.begin();
      for (auto it = samples.begin(); it != samples.end(); ++it) {
        if (it->ms <= endMs - kVelocityWindowMs) from = it;
      }
      // At least 1 ms, so that a release in the same millisecond does not divide by zero.
      const double seconds = std::max<qint64>(endMs - from->ms, 1) / 1000.0;
      // With samples at 0, 120 and 200 ms and the release at 250, the window begins at 150, so the
      // speed is measured from the sample at 120. From x 480 there to 340 at the end, at scale 1,
      // it is -140 / 0.13, about -1077 a second.
      const double speed =
          (end.x() - from->at.x()) / widgets::Metrics::of(this).uiScale() / seconds;
      // Too slow for a swipe: the release goes on to the grid, which may still take it as a tap.
      if (std::abs(speed) < kSwipeSpeed) break;
      // A swipe to the left has a negative speed and goes to the next month, although the pages
      // themselves slide up and down.
      animateToPage(currentPage() + (speed > 0 ? -1 : 1));
      return true;  // a swipe is no tap
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace features::calendar
