/*
 * Draws a calendar month by month as vertically paged grids beside or above a day agenda, and
 * turns taps, drops, wheel turns and swipes into changes of the focused day. The focused day lives
 * in the provider container, not in the widgets: a cell writes it, the view's binding hears of it,
 * updates the agenda and the cell marks, and animates to the right page. In the other direction,
 * moving the position past the middle between two pages writes a new focused day. Grids exist just
 * for the pages in sight and are deleted once scrolled out, so code reacting to a focus change
 * must not rely on a cell or grid surviving it.
 */
#include "features/calendar/month_view.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "core/recurrence/repeat_choice.h"
#include "features/calendar/calendar_drag.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/event_editor.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "state/table_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/screen_size_of.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDropEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace features::calendar {

namespace {

// These sizes are logical pixels; painting passes them through Metrics to get device-dependent
// ones. The tints and the opacity are alpha factors from 0 to 1.
constexpr double kNumberCircle = 24;
constexpr double kDot = 6;
constexpr double kDotGap = 2;
constexpr double kTaskMark = 12;
constexpr double kFocusTint = 0.45;
constexpr double kTimedTint = 0.16;
constexpr double kOutsideOpacity = 0.6;
constexpr qint64 kVelocityWindowMs = 100;

// Takes the low 32 bits of the stored number as an ARGB value. The given alpha multiplies the
// colour's own one instead of replacing it, so a half-transparent colour at 0.16 ends up at about
// 0.08.
QColor monthArgb(std::int64_t color, double alpha = 1.0) {
  QColor c = QColor::fromRgba(static_cast<QRgb>(color));
  c.setAlphaF(c.alphaF() * alpha);
  return c;
}

// Flutter-like ease-out: a cubic Bézier through (0.58, 1).
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

std::int64_t colorOf(platform::ProviderContainer& container, const models::EventOccurrence& o) {
  // An occurrence may come without its event record; it then gets the default colour, as there is
  // no project or calendar to look one up by.
  if (!o.event) return defaultEventColor;
  return container.read(eventColorProvider({o.event->projectId, o.event->calendarId}));
}

// Opens the event editor on a new event at 09:00 of the day.
void createAtNine(QWidget* context, platform::ProviderContainer& container, QDate day) {
  models::CalendarEvent event = newEvent(container, core::atLocal(day, QTime(9, 0)));
  platform::spawn(openEventEditor(context, container, std::move(event)),
                  QStringLiteral("calendar.month.new"));
}

}  // namespace

namespace detail {

// ---- EventChip ----

EventChip::EventChip(models::EventOccurrence occurrence, std::int64_t color, QWidget* parent)
    : QWidget(parent), occurrence_(std::move(occurrence)), color_(color) {
  setObjectName(QStringLiteral("eventChip"));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// The event's allDay flag decides the text, while isSolid() asks isAllDayLike(), so text and fill
// rest on separate tests. Without an event record the title is empty and the time still shows.
QString EventChip::text() const {
  const QString title = occurrence_.event ? occurrence_.event->title : QString();
  if (occurrence_.event && occurrence_.event->allDay) return title;
  return core::fmtTime(occurrence_.start) + QLatin1Char(' ') + title;
}

QSize EventChip::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  return {m.px(60), m.px(kLineHeight)};
}

void EventChip::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  p.setPen(Qt::NoPen);
  p.setBrush(isSolid() ? monthArgb(color_) : monthArgb(color_, kTimedTint));
  p.drawRoundedRect(box, m.scaled(3), m.scaled(3));
  p.setFont(m.font(kFontSize, font()));
  p.setPen(isSolid() ? QColor(Qt::white) : widgets::roleColor(scheme.onSurface));
  const QRectF textBox = box.adjusted(m.scaled(4), 0, -m.scaled(2), 0);
  // The clip cuts a long title at the text box, which keeps it inside the bar's padding.
  p.setClipRect(textBox);
  // Painted text is never read as markup; one line, clipped.
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

// ---- DayCell ----

DayCell::DayCell(platform::ProviderContainer& container, QDate day, bool inMonth, QWidget* parent)
    : QWidget(parent), container_(container), day_(day), inMonth_(inMonth) {
  setObjectName(QStringLiteral("dayCell"));
  setAcceptDrops(true);
}

// Turns widget pixels into logical ones, the unit of the thresholds in the header. At a UI scale
// of 1.5 a cell 108 pixels wide counts as 72 and just qualifies for lines.
double DayCell::logical(double px) const { return px / widgets::Metrics::of(this).uiScale(); }

// Counts the whole line steps that fit below the day number. A height of 100 gives (100 - 30) / 19
// = 3.68, so 3 lines; below 49 it is 0, and from 144 on it stays at 6.
int DayCell::maxChipsFor(double height) {
  return std::clamp(static_cast<int>(std::floor((height - kTop) / kLineStep)), 0, kMaxLines);
}

bool DayCell::showsLines() const { return logical(width()) >= kLinesMinWidth; }
int DayCell::maxChips() const { return maxChipsFor(logical(height())); }

// When the events do not fit, the last line goes to the "more" text, so the event that would have
// stood there counts as hidden too. With 5 events and room for 3, two chips show and 5 - 3 + 1 = 3
// are hidden. With no room for a line there is none for the text either, hence 0. rebuildChips()
// must stay in step with this count.
int DayCell::hiddenCount() const {
  if (!showsLines()) return 0;
  const int n = static_cast<int>(occurrences_.size());
  const int max = maxChips();
  if (n <= max || max == 0) return 0;
  return n - max + 1;
}

int DayCell::dotCount() const {
  if (showsLines()) return 0;
  return std::min(static_cast<int>(occurrences_.size()), kMaxDots);
}

void DayCell::setState(bool today, bool focused) {
  if (today == today_ && focused == focused_) return;
  today_ = today;
  focused_ = focused;
  update();
}

// The form of std::equal with both end iterators returns false for lists of different length, so
// neither is read past its end. Order matters: the same items in another order count as a change.
bool sameItems(const std::vector<models::EventOccurrence>& a,
               const std::vector<models::EventOccurrence>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.event == y.event && x.start == y.start && x.end == y.end;
  });
}

void DayCell::setItems(std::vector<models::EventOccurrence> occurrences,
                       std::vector<models::TaskPtr> tasks, bool overdue) {
  // Colours are looked up before the comparison, because a calendar's colour can change while its
  // occurrences stay the same. The list runs parallel to the occurrences: index i in one belongs
  // to index i in the other, for chips and dots alike.
  std::vector<std::int64_t> colors;
  colors.reserve(occurrences.size());
  for (const auto& o : occurrences) colors.push_back(colorOf(container_, o));
  // An edit elsewhere leaves most days as they were: keep their chips.
  if (colors == colors_ && tasks == tasks_ && overdue == overdue_ &&
      sameItems(occurrences, occurrences_)) {
    return;
  }
  occurrences_ = std::move(occurrences);
  tasks_ = std::move(tasks);
  overdue_ = overdue;
  colors_ = std::move(colors);
  // Forces new chips: rebuildChips() compares just the number of lines, and different events may
  // well need the same number as before.
  builtLines_ = -1;
  rebuildChips();
  update();
}

// Runs on new items and on each resize. Chips are created again only if the number of lines
// differs from the one built; otherwise they are merely moved, so resizing a window does not
// recreate widgets at each step.
void DayCell::rebuildChips() {
  const int n = static_cast<int>(occurrences_.size());
  int lines = 0;
  if (showsLines()) {
    const int max = maxChips();
    // One line is given up for the "more" text when there are too many events. The lower bound
    // matters when nothing fits: max - 1 would be -1.
    lines = n <= max ? n : std::clamp(max - 1, 0, kMaxLines);
  }
  if (lines != builtLines_) {
    // Deleting the boxes ends the use of the chips handed to them, so both lists of plain pointers
    // have to be cleared together.
    for (QWidget* box : chipBoxes_) delete box;
    chipBoxes_.clear();
    chips_.clear();
    for (int i = 0; i < lines; ++i) {
      auto* chip = new EventChip(occurrences_[i], colors_[i]);
      auto* box = new CalendarDraggable(container_, CalendarDragItem{nullptr, occurrences_[i]},
                                        chip, std::nullopt, this);
      chips_.push_back(chip);
      chipBoxes_.push_back(box);
      // A child widget added to a parent that is already visible stays hidden until it is shown
      // explicitly.
      box->show();
    }
    builtLines_ = lines;
  }
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int margin = m.px(2);
  for (int i = 0; i < static_cast<int>(chipBoxes_.size()); ++i) {
    chipBoxes_[i]->setGeometry(margin, m.px(kTop + i * kLineStep), width() - 2 * margin,
                               m.px(EventChip::kLineHeight));
  }
}

void DayCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rebuildChips();
}

void DayCell::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A drag over the cell takes precedence over the focus tint, so the drop target stands out even
  // on the focused day.
  if (hovered_) {
    p.fillRect(rect(), widgets::roleColor(scheme.primaryContainer));
  } else if (focused_) {
    p.fillRect(rect(), widgets::roleColor(scheme.primaryContainer, kFocusTint));
  }
  p.setPen(QPen(widgets::roleColor(scheme.outlineVariant), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  p.setPen(QPen(widgets::roleColor(scheme.outlineVariant, 0.5), 1));
  p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));

  // The day number.
  const double circle = m.scaled(kNumberCircle);
  const QRectF number((width() - circle) / 2, m.scaled(3), circle, circle);
  QFont numberFont = m.font(12, font());
  if (today_ || focused_) numberFont.setBold(true);
  p.setFont(numberFont);
  if (today_) {
    p.setPen(Qt::NoPen);
    p.setBrush(widgets::roleColor(scheme.primary));
    p.drawEllipse(number);
    p.setPen(widgets::roleColor(scheme.onPrimary));
  } else if (!inMonth_) {
    p.setPen(widgets::roleColor(scheme.onSurfaceVariant, kOutsideOpacity));
  } else {
    p.setPen(widgets::roleColor(scheme.onSurface));
  }
  p.drawText(number, Qt::AlignCenter, QString::number(day_.day()));

  if (const int hidden = hiddenCount(); hidden > 0) {
    p.setFont(m.font(10, font()));
    p.setPen(widgets::roleColor(scheme.onSurfaceVariant));
    // Takes the line right below the last chip. With two chips it starts at 30 + 2 * 19 = 68
    // logical pixels, the place rebuildChips() left free.
    const QRectF more(m.scaled(4), m.scaled(kTop + chips_.size() * kLineStep),
                      width() - m.scaled(6), m.scaled(EventChip::kLineHeight));
    p.drawText(more, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               l10n::tr("ещё {n}", {{"n", QString::number(hidden)}}));
  }

  if (const int dots = dotCount(); dots > 0) {
    // Centred rows of dots, wrapping within the cell.
    const double dot = m.scaled(kDot);
    const double gap = m.scaled(kDotGap);
    // At scale 1 a cell 30 wide holds (30 - 2) / 8 = 3 dots in a row. At least one per row is
    // assumed, which also keeps the divisions below from dividing by zero in a very narrow cell.
    const int perRow = std::max(1, static_cast<int>((width() - gap) / (dot + gap)));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < dots; ++i) {
      const int row = i / perRow;
      // The last row may be shorter and is centred by its own width. With 4 dots and 3 per row,
      // the second row has min(3, 4 - 3) = 1 dot, which lands in the middle.
      const int inRow = std::min(perRow, dots - row * perRow);
      const double rowWidth = inRow * dot + (inRow - 1) * gap;
      const double x = (width() - rowWidth) / 2 + (i % perRow) * (dot + gap);
      const double y = m.scaled(kTop) + row * (dot + gap);
      p.setBrush(monthArgb(colors_[i]));
      p.drawEllipse(QRectF(x, y, dot, dot));
    }
  }

  if (hasTaskMark()) {
    const double size = m.scaled(kTaskMark);
    const QRectF mark(width() - size - m.scaled(3), m.scaled(4), size, size);
    widgets::paintIcon(p, mark, QStringLiteral("task_alt"),
                       widgets::roleColor(overdue_ ? scheme.error : scheme.tertiary));
  }
}

QWidget* DayCell::actionContext() const {
  // The grid may be gone by the time a dialog answers; the month view stays.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<MonthView*>(w)) return w;
  }
  // A cell used outside a month view serves as its own context. The cast is needed because this
  // method is const while the callers want a widget they can change.
  return const_cast<DayCell*>(this);
}

void DayCell::mousePressEvent(QMouseEvent* event) {
  // Set anew on each press, so a press whose release the month view consumed as a swipe leaves no
  // stale state behind. Another button clears it.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void DayCell::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  // Releasing outside the cell cancels the tap, as with an ordinary button.
  if (!rect().contains(event->position().toPoint())) return;
  container_.notifier(state::focusedDayProvider).set(day_);
}

void DayCell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends the double click in place of the second press, and a release follows it. Clearing the
  // flag keeps that release from focusing the day again; the first click has already done so.
  pressed_ = false;
  createAtNine(actionContext(), container_, day_);
}

void DayCell::dragEnterEvent(QDragEnterEvent* event) {
  // What is refused here gets no hover tint. The move and drop handlers repeat the test, since the
  // answer is read from the container each time and may change during the drag.
  const auto drop = calendarDropOf(event);
  if (!drop || !canDrag(container_, drop->item)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  hovered_ = true;
  update();
}

void DayCell::dragMoveEvent(QDragMoveEvent* event) {
  const auto drop = calendarDropOf(event);
  if (drop && canDrag(container_, drop->item)) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void DayCell::dragLeaveEvent(QDragLeaveEvent*) {
  hovered_ = false;
  update();
}

void DayCell::dropEvent(QDropEvent* event) {
  hovered_ = false;
  update();
  const auto drop = calendarDropOf(event);
  if (!drop || !canDrag(container_, drop->item)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The context, the container and the day are put into locals before the focus changes, so
  // nothing after that point goes through the cell's members.
  QWidget* context = actionContext();
  platform::ProviderContainer& container = container_;
  const QDate day = day_;
  // Focusing may page the view and rebuild this grid: keep nothing of it.
  container.notifier(state::focusedDayProvider).set(day);
  platform::spawn(moveToDay(context, container, drop->item, day),
                  QStringLiteral("calendar.month.drop"));
}

// ---- MonthGrid ----

int MonthGrid::rowsOf(QDate month) {
  const QDate first = monthKey(month);
  const QDate start = first.addDays(1 - first.dayOfWeek());
  const auto d = static_cast<double>(start.daysTo(first.addMonths(1)));
  return static_cast<int>(std::ceil((d + 6) / 7));
}

MonthGrid::MonthGrid(platform::ProviderContainer& container, QDate month, QWidget* parent)
    : QWidget(parent),
      container_(container),
      month_(monthKey(month)),
      start_(month_.addDays(1 - month_.dayOfWeek())),
      rows_(rowsOf(month)) {
  setObjectName(QStringLiteral("monthGrid"));
  for (int i = 0; i < rows_ * 7; ++i) {
    const QDate day = start_.addDays(i);
    // Comparing the month number without the year is enough: a grid spans a few weeks, so the same
    // month of another year cannot occur in it. The grid is the cells' parent and thereby owns
    // them.
    cells_.push_back(new DayCell(container_, day, day.month() == month_.month(), this));
  }
  refresh();
  refreshState();
}

DayCell* MonthGrid::cellFor(QDate day) const {
  // Cells are stored row by row, one per day, so the distance from the grid's start is the index:
  // 10 days on is row 1, column 3. Days outside the grid give null, which callers must expect.
  const qint64 i = start_.daysTo(day);
  if (i < 0 || i >= static_cast<qint64>(cells_.size())) return nullptr;
  return cells_[static_cast<std::size_t>(i)];
}

void MonthGrid::refresh() {
  // One task list for all cells; each cell filters the cached expansion.
  const data::Rows<models::Task> tasks = container_.read(state::tasksProvider).valueOrEmpty();
  // Read once, so that all cells judge their overdue tasks against the same moment.
  const QDateTime now = container_.read(state::clockProvider)->now();
  const MonthOccurrences& month = container_.read(monthOccurrencesProvider(month_));
  for (DayCell* cell : cells_) {
    auto dayTasks = tasksOfDay(container_, tasks, cell->day(), false);
    const bool overdue = std::any_of(dayTasks.begin(), dayTasks.end(),
                                     [&now](const auto& t) { return t->isOverdue(now); });
    cell->setItems(month.onDay(cell->day()), std::move(dayTasks), overdue);
  }
}

// Touches just the today and focus marks and leaves the items alone, which keeps a change of focus
// cheap. setState() repaints only the cells whose marks differ.
void MonthGrid::refreshState() {
  const QDate today = todayOf(container_);
  const QDate focused = container_.read(state::focusedDayProvider);
  for (DayCell* cell : cells_) cell->setState(cell->day() == today, cell->day() == focused);
}

void MonthGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void MonthGrid::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int header = m.px(kHeaderHeight);
  const double w = width() / 7.0;
  const double h = (height() - header) / static_cast<double>(rows_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Rounds the edges and not the widths, so neighbours share an edge and the row fills the
      // grid with no gaps. A width of 100 gives edges at 0, 14, 29, 43, 57, 71, 86 and 100, hence
      // cells of 14 or 15 pixels. Rows work the same way below the header.
      const int x0 = static_cast<int>(std::lround(c * w));
      const int x1 = static_cast<int>(std::lround((c + 1) * w));
      const int y0 = header + static_cast<int>(std::lround(r * h));
      const int y1 = header + static_cast<int>(std::lround((r + 1) * h));
      cells_[static_cast<std::size_t>(r * 7 + c)]->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
  }
}

void MonthGrid::paintEvent(QPaintEvent*) {
  const QStringList names = core::weekdayShortNames();
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  QPainter p(this);
  p.setFont(m.font(widgets::TextRole::labelSmall, font()));
  const double w = width() / 7.0;
  for (int c = 0; c < 7; ++c) {
    // The grid starts on a Monday, so columns 5 and 6 are Saturday and Sunday.
    p.setPen(widgets::roleColor(c >= 5 ? scheme.error : scheme.onSurfaceVariant));
    p.drawText(QRectF(c * w, 0, w, m.scaled(kHeaderHeight)), Qt::AlignCenter, names.value(c));
  }
}

}  // namespace detail

// ---- MonthView ----

MonthView::MonthView(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), base_(monthKey(todayOf(container))) {
  setObjectName(QStringLiteral("monthView"));
  const QDate focused = container_.read(state::focusedDayProvider);
  // The view opens on the focused day's page, which need not be the base page. The reported page
  // starts out equal, so the first movement is not taken for a page change.
  position_ = pageFor(focused);
  reportedPage_ = static_cast<int>(position_);

  pager_ = new QWidget(this);
  pager_->setObjectName(QStringLiteral("monthPager"));
  pager_->installEventFilter(this);
  divider_ = new QWidget(this);
  divider_->setObjectName(QStringLiteral("monthDivider"));
  divider_->setAutoFillBackground(true);
  QPalette line = divider_->palette();
  line.setColor(QPalette::Window, widgets::roleColor(widgets::Theme::scheme(this).outlineVariant));
  divider_->setPalette(line);
  agenda_ = new DayAgenda(container_, focused, this);

  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kPageMs);
  animation_->setEasingCurve(easeOut());
  connect(animation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPosition(value.toDouble()); });

  // Bound only now because focusChanged() uses the agenda and the animation. The agenda was
  // already given the current day, so no initial call is needed.
  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate& day) { focusChanged(day); }, {.fireImmediately = false});
  bindCalendarData(this, container_, [this] { refreshGrids(); });
  // Also creates the first grid, through placePages().
  placeParts();
}

// The animation is a child object and is deleted only by the base class destructor, after members
// such as grids_ are gone. Stopping it first keeps it from driving setPosition() during the
// teardown.
MonthView::~MonthView() { animation_->stop(); }

// Uses just the year and month, so any day of a month gives its page. With a base of May 2024,
// February 2025 is 12 + (2 - 5) + 1200 = 1209. monthFor() is the inverse.
int MonthView::pageFor(QDate month) const {
  return (month.year() - base_.year()) * 12 + (month.month() - base_.month()) + kBasePage;
}

QDate MonthView::monthFor(int page) const { return base_.addMonths(page - kBasePage); }

// Rounds to the nearest page, so during a move the current page switches halfway: 1200.4 is still
// 1200, 1200.5 is already 1201.
int MonthView::currentPage() const { return static_cast<int>(std::lround(position_)); }

bool MonthView::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

detail::MonthGrid* MonthView::currentGrid() const {
  const auto it = grids_.find(currentPage());
  return it == grids_.end() ? nullptr : it->second;
}

void MonthView::animateToPage(int page) {
  // Stopping leaves position_ where it is, so a new target is approached from the present
  // fractional position without a jump. If that position is already the target page, there is
  // nothing to start.
  animation_->stop();
  if (page == position_) return;
  animation_->setStartValue(position_);
  animation_->setEndValue(static_cast<double>(page));
  animation_->start();
}

void MonthView::setPosition(double position) {
  position_ = position;
  // Grids are placed before the page change is reported, so currentGrid() already finds the new
  // page when others react to the new focus.
  placePages();
  const int page = currentPage();
  if (page != reportedPage_) {
    // Stored before the call, since the new focus may lead back into this view; the same page is
    // then not reported twice.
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
  container_.notifier(state::focusedDayProvider).set(monthKey(today) == month ? today : month);
}

void MonthView::focusChanged(QDate day) {
  agenda_->setDay(day);
  for (const auto& [page, grid] : grids_) grid->refreshState();
  const int page = pageFor(monthKey(day));
  // When the focus came from pageChanged(), the page already matches and the running animation
  // goes on undisturbed. The move comes after the loop over grids_, because placing pages adds to
  // that map and removes from it.
  if (currentPage() != page) animateToPage(page);
}

void MonthView::refreshGrids() {
  for (const auto& [page, grid] : grids_) {
    grid->refresh();
    grid->refreshState();
  }
}

void MonthView::watchGrid(detail::MonthGrid* grid) {
  grid->installEventFilter(this);
  // A filter sees only events delivered to the object it is installed on, and cells accept mouse
  // presses, so watching the pager alone would miss them.
  for (detail::DayCell* cell : grid->cells()) cell->installEventFilter(this);
}

// Keeps one grid at a whole position and two in between. At 1200.25 with a pager 400 high, page
// 1200 sits at y = -100 and page 1201 at 300. Grids outside that range are deleted at once, so
// pointers to them must not be kept across a move.
void MonthView::placePages() {
  const int first = static_cast<int>(std::floor(position_));
  const int last = static_cast<int>(std::ceil(position_));
  for (auto it = grids_.begin(); it != grids_.end();) {
    if (it->first < first || it->first > last) {
      delete it->second;
      it = grids_.erase(it);
    } else {
      ++it;
    }
  }
  const int h = pager_->height();
  for (int page = first; page <= last; ++page) {
    auto it = grids_.find(page);
    if (it == grids_.end()) {
      auto* grid = new detail::MonthGrid(container_, monthFor(page), pager_);
      watchGrid(grid);
      it = grids_.emplace(page, grid).first;
      grid->show();
    }
    const int y = static_cast<int>(std::lround((page - position_) * h));
    it->second->setGeometry(0, y, pager_->width(), h);
  }
}

void MonthView::placeParts() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const int w = width();
  const int h = height();
  if (widgets::screenSizeOf(this) == core::ScreenSize::expanded) {
    const int agenda = m.px(kAgendaWidth);
    // The one pixel taken off is the divider's.
    pager_->setGeometry(0, 0, std::max(0, w - agenda - 1), h);
    divider_->setGeometry(pager_->width(), 0, 1, h);
    agenda_->setGeometry(pager_->width() + 1, 0, agenda, h);
  } else {
    const double available = h / m.uiScale();
    // The share is limited in logical pixels: a height of 700 gives 406, while 400 gives 232 and
    // is raised to 300. In a window lower than that the pager takes the full height and the agenda
    // shrinks to nothing.
    const int pager = m.px(std::clamp(kPagerShare * available, kPagerMin, kPagerMax));
    pager_->setGeometry(0, 0, w, std::min(pager, h));
    divider_->setGeometry(0, pager_->height(), w, 1);
    agenda_->setGeometry(0, pager_->height() + 1, w, std::max(0, h - pager_->height() - 1));
  }
  // Comes last because the grids take their size from the pager.
  placePages();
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
  // A purely horizontal turn ends here, before the time is stored, so it does not prolong a burst.
  if (std::abs(dy) < 1) return;
  const qint64 now = container_.read(state::clockProvider)->monotonicMs();
  // A burst turns one page, however many events it has. Each event renews the time, so the gap
  // between events counts: at 0, 100 and 400 ms they share one target, and one at 750 ms, 350
  // after the last, picks a new one.
  if (!lastWheelAt_ || now - *lastWheelAt_ >= kWheelBurstMs) {
    wheelTarget_ = currentPage() + (dy > 0 ? 1 : -1);
  }
  lastWheelAt_ = now;
  const int target = wheelTarget_;
  QPointer<MonthView> self(this);
  // Queued, so the animation starts once the current event has been dealt with. The guarded
  // pointer covers the view being destroyed in the meantime, and later events of a burst find the
  // animation already heading for their target and let it run.
  QMetaObject::invokeMethod(
      this,
      [self, target] {
        if (self && (!self->isAnimating() || self->animation_->endValue().toInt() != target)) {
          self->animateToPage(target);
        }
      },
      Qt::QueuedConnection);
}

// Watches the pager, the grids and their cells. Wheel events are consumed here; mouse events are
// merely recorded and passed on, so taps still reach the cells, except for a release that
// completes a swipe.
bool MonthView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      wheel(static_cast<QWheelEvent*>(event));
      return true;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A press with another button also drops the samples, which cancels a swipe in progress.
      drag_.clear();
      if (mouse->button() == Qt::LeftButton) {
        drag_.push_back(
            {mouse->globalPosition(), container_.read(state::clockProvider)->monotonicMs()});
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!drag_.empty() && (mouse->buttons() & Qt::LeftButton)) {
        drag_.push_back(
            {mouse->globalPosition(), container_.read(state::clockProvider)->monotonicMs()});
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (drag_.empty() || mouse->button() != Qt::LeftButton) break;
      const std::vector<Sample> samples = std::move(drag_);
      drag_.clear();
      const QPointF end = mouse->globalPosition();
      const qint64 endMs = container_.read(state::clockProvider)->monotonicMs();
      const QPointF moved = end - samples.front().at;
      // Counts as a swipe only if it went further sideways than up or down and beyond the
      // platform's drag distance; anything else stays a possible tap.
      if (std::abs(moved.x()) <= std::abs(moved.y()) ||
          std::abs(moved.x()) < QApplication::startDragDistance()) {
        break;
      }
      // The speed at the end of the drag: over its last 100 ms.
      auto from = std::find_if(samples.begin(), samples.end(), [endMs](const Sample& s) {
        return s.ms >= endMs - kVelocityWindowMs;
      });
      // With no sample in the window the pointer rested before the release. The last sample is
      // then over 100 ms old, and the long interval yields a low speed.
      if (from == samples.end()) from = std::prev(samples.end());
      // At least 1 ms is assumed, so a sample taken at the moment of release does not cause a
      // division by zero.
      const double seconds = std::max<qint64>(endMs - from->ms, 1) / 1000.0;
      const double speed =
          (end.x() - from->at.x()) / widgets::Metrics::of(this).uiScale() / seconds;
      if (std::abs(speed) < kSwipeSpeed) break;
      // Moving left goes forward: 40 logical pixels to the left in 80 ms is a speed of -500,
      // beyond the limit of 200, so the next month comes.
      animateToPage(currentPage() + (speed > 0 ? -1 : 1));
      return true;  // a swipe is no tap
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace features::calendar
