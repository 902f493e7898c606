/*
 * Draws the calendar's parts around the hour grid: the headers of one or several days, the hour
 * labels, and the places where tasks without a time or a date stand. The headers, the cell and the
 * bar are bound to providers; new data goes through setDay, setLooks or build, which renew child
 * widgets or cached positions and then lay them out. A dragged item comes in by TintedDropTarget,
 * which checks it, tints the widget and hands it to dropped(), where a move is started without
 * waiting for it. Heights and widths come from static functions that measure the same fonts the
 * painting uses, so the two must change together.
 */
#include "features/calendar/time_grid_parts.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/event_editor.h"
#include "features/calendar/time_grid_layout.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace features::calendar::detail {

namespace {

// The day number's mark: a circle of the given side, or a pill as wide as
// the number where the text scale makes the number wider.
QRectF dayMark(const QFontMetricsF& fm, const QString& number, QPointF centre, double side,
               double pad) {
  // The height never falls below the font's, and the width never below the height, so a short
  // number gets a true circle. With side 30, pad 6 and a font 19 high, a number 14 wide gives 30 ×
  // 30, and one 24 wide gives a pill 36 × 30.
  const double height = std::max(side, fm.height());
  const double width = std::max(height, fm.horizontalAdvance(number) + 2 * pad);
  return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}

void paintDayMark(QPainter& painter, const QRectF& mark) {
  // Half the height as radius makes a circle of a square mark and round ends on a wider one.
  const double radius = mark.height() / 2;
  painter.drawRoundedRect(mark, radius, radius);
}

// What the multi-day header draws, from the top: the weekday, the day
// number's mark and two rows of chips (the second may be "+N").
struct DayHeaderParts {
  // Tops are measured from the widget's upper edge, with the scaling of Metrics already in them.
  // chipStep is the chip's height plus the gap to the next one.
  int weekdayTop, weekdayHeight, markTop, markSide, chipsTop, chipHeight, chipStep, height;
};

QFont weekdayFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(widgets::TextRole::labelSmall, context->font());
}
QFont dayNumberFont(const QWidget* context, double size) {
  return widgets::Metrics::of(context).font(size, context->font(), QFont::Medium);
}
QFont headerChipFont(const QWidget* context) {
  return widgets::Metrics::of(context).font(10.5, context->font());
}

// Stacks the parts downwards, each height being the larger of its scaled design size and its
// font's height, so large text pushes the rest down instead of being cut. At scale 1 with small
// fonts: weekday at 4, mark at 22, chips at 56, step 18, height 92. Both chip rows are counted
// even for a day with no chips, so the height doesn't depend on the data.
DayHeaderParts dayHeaderParts(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  DayHeaderParts p{};
  p.weekdayTop = m.px(4);
  p.weekdayHeight = std::max(m.px(16), QFontMetrics(weekdayFont(context)).height());
  p.markTop = p.weekdayTop + p.weekdayHeight + m.px(2);
  p.markSide = std::max(m.px(30), QFontMetrics(dayNumberFont(context, 16)).height());
  p.chipsTop = p.markTop + p.markSide + m.px(4);
  p.chipHeight = std::max(m.px(16), QFontMetrics(headerChipFont(context)).height());
  p.chipStep = p.chipHeight + m.px(2);
  p.height = p.chipsTop + 2 * p.chipStep;
  return p;
}

// The one-day header: the day's mark (34 from 6) and, 6 lower, the chips.
int singleMarkSide(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  return std::max(m.px(34), QFontMetrics(dayNumberFont(context, 17)).height());
}
int singleChipLineTop(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  // At scale 1 with a font no taller than the mark this is 6 + 34 + 6 = 46.
  return m.px(6) + singleMarkSide(context) + m.px(6);
}

// The cast keeps the low 32 bits, read as alpha, red, green and blue, so the alpha byte of the
// stored number counts: 0xFF2196F3 is opaque.
QColor argbColor(std::int64_t color) { return QColor::fromRgba(static_cast<QRgb>(color)); }

// Blends channel by channel and gives an opaque colour, whatever alpha the inputs have. With alpha
// 0.18, a base channel of 1.0 and a tint channel of 0 give 0.82.
QColor mixed(QColor tint, double alpha, QColor base) {
  return QColor::fromRgbF(base.redF() * (1 - alpha) + tint.redF() * alpha,
                          base.greenF() * (1 - alpha) + tint.greenF() * alpha,
                          base.blueF() * (1 - alpha) + tint.blueF() * alpha);
}

QString shownTitle(const models::EventOccurrence& o) {
  const QString title = o.event ? o.event->title : QString();
  // A title of nothing but spaces counts as missing, yet a real title is returned with its own
  // spaces. An occurrence without an event gets the same replacement text.
  return title.trimmed().isEmpty() ? l10n::tr("Без названия") : title;
}

bool isTodayIn(platform::ProviderContainer& container, QDate day) {
  // The moment comes from the clock provider and the date from the local zone, so the highlighted
  // day follows both and not the UTC date.
  const auto now = container.read(state::clockProvider)->now();
  return core::LocalZone::current()->dateOf(now.toMSecsSinceEpoch()) == day;
}

void openOccurrenceEditor(QWidget* from, platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence) {
  // An occurrence with no event has nothing to edit, and the dereference below relies on this
  // check.
  if (!occurrence.event) return;
  // The editor gets the top-level window rather than the chip, because a data update can delete
  // the chip while the editor is open. The call returns without waiting for the editor.
  platform::spawn(openEventEditor(from->window(), container, *occurrence.event, occurrence),
                  QStringLiteral("Календарь: "));
}

// A line may be running the click that replaces it: it goes later.
void retireLine(QWidget* widget) {
  // Callers pass their line without checking it, so null is accepted. Hiding at once keeps the old
  // line from showing beside its replacement until the event loop deletes it.
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

void spawnMove(QCoro::Task<void> move) {
  platform::spawn(std::move(move), QStringLiteral("Календарь: "));
}

}  // namespace

// ---- DaysRow ----

void DaysRow::add(QWidget* day) {
  day->setParent(this);
  // The order of adding is the order from left to right. Adding sets no geometry: a day gets its
  // place at the row's next resize.
  days_.push_back(day);
}

void DaysRow::resizeEvent(QResizeEvent* event) {
  const int n = static_cast<int>(days_.size());
  for (int i = 0; i < n; ++i) {
    // Both edges are computed from the whole width, so a day ends exactly where the next begins
    // and the rounding is spread out. A width of 100 with 7 days gives edges 0, 14, 28, 42, 57,
    // 71, 85, 100; a fixed 100 / 7 would leave 2 pixels empty at the right. With no days the loop
    // doesn't run, so nothing is divided by zero.
    const int left = width() * i / n;
    const int right = width() * (i + 1) / n;
    days_[static_cast<std::size_t>(i)]->setGeometry(left, 0, right - left, height());
  }
  QWidget::resizeEvent(event);
}

// ---- TintedDropTarget ----

TintedDropTarget::TintedDropTarget(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  // Without this Qt sends the widget no drag or drop events at all.
  setAcceptDrops(true);
}

// The single test for enter, move and drop: the event must carry a calendar item, the subclass
// must take that kind of item, and canDrag must allow it. The order matters, since drop is
// dereferenced only after it is known to hold a value.
std::optional<CalendarDragItem> TintedDropTarget::acceptable(const QDropEvent* event) const {
  const std::optional<CalendarDrop> drop = calendarDropOf(event);
  if (!drop || !accepts(drop->item) || !canDrag(container_, drop->item)) return std::nullopt;
  return drop->item;
}

void TintedDropTarget::setTinted(bool tinted) {
  // Move events come in a stream while the pointer hovers; without this check each of them would
  // ask for a repaint.
  if (tinted_ == tinted) return;
  tinted_ = tinted;
  update();
}

// Subclasses call this before their own drawing, so that the tint lies under the text and marks.
void TintedDropTarget::paintTint(QPainter& painter) {
  if (!tinted_) return;
  painter.fillRect(rect(),
                   widgets::roleColor(widgets::Theme::scheme(this).primaryContainer, kTint));
}

void TintedDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptable(event)) {
    // After an ignored enter event Qt offers the drag to the parent widgets.
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setTinted(true);
}

void TintedDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  // The answer is asked for anew on each move, and the tint follows it, so a target that stops
  // accepting while the pointer is over it also stops looking like one.
  if (!acceptable(event)) {
    event->ignore();
    setTinted(false);
    return;
  }
  event->acceptProposedAction();
  setTinted(true);
}

void TintedDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setTinted(false);
  event->accept();
}

void TintedDropTarget::dropEvent(QDropEvent* event) {
  // Qt sends no leave event after a drop, so the tint has to be cleared here, for a refused drop
  // too.
  setTinted(false);
  std::optional<CalendarDragItem> item = acceptable(event);
  if (!item) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  dropped(std::move(*item));
}

// ---- LinkLine ----

LinkLine::LinkLine(QString text, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), onClick_(std::move(onClick)) {
  setObjectName(QStringLiteral("linkLine"));
  setCursor(Qt::PointingHandCursor);
  // Its box places it, as tall as heightFor under the current look.
  resize(width(), heightFor(this));
}

int LinkLine::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(11, context->font(), QFont::Medium));
  // At least as tall as a chip row, so the line takes a row's place under the list; a taller font
  // makes it grow.
  return std::max(ChipRows::rowHeightFor(context), fm.height());
}

void LinkLine::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font(), QFont::Medium));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).primary));
  const QFontMetrics fm(painter.font());
  // The text is cut to the width left after the 4 pixel indent, so the ellipsis stays inside the
  // widget.
  painter.drawText(rect().adjusted(m.px(4), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text_, Qt::ElideRight, width() - m.px(4)));
}

void LinkLine::mouseReleaseEvent(QMouseEvent* event) {
  // The release must still be over the line, so moving off it before letting go cancels the click.
  // Nothing of the line is touched after the callback, which may have retired it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    onClick_();
  }
}

// ---- HeaderChip ----

OccurrenceChip::OccurrenceChip(platform::ProviderContainer& container,
                               models::EventOccurrence occurrence, std::int64_t color,
                               QWidget* parent)
    : QWidget(parent), container_(container), occurrence_(std::move(occurrence)), color_(color) {
  setCursor(Qt::PointingHandCursor);
}

QString OccurrenceChip::titleText() const { return shownTitle(occurrence_); }

void OccurrenceChip::mousePressEvent(QMouseEvent* event) {
  // Press and release are both accepted, so a click on a chip doesn't travel up to DayHeader,
  // whose own release handler would change the focused day.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void OccurrenceChip::mouseReleaseEvent(QMouseEvent* event) {
  // Opens the editor only for a left press that began on this chip and ended on it. A press that
  // began elsewhere leaves pressed_ false.
  if (pressed_ && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    openOccurrenceEditor(this, container_, occurrence_);
  }
  pressed_ = false;
  event->accept();
}

HeaderChip::HeaderChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                       std::int64_t color, QWidget* parent)
    : OccurrenceChip(container, std::move(occurrence), color, parent) {
  setObjectName(QStringLiteral("headerChip"));
}

void HeaderChip::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(argbColor(color_));
  painter.drawRoundedRect(QRectF(rect()), m.scaled(4), m.scaled(4));
  painter.setFont(headerChipFont(this));
  painter.setPen(Qt::white);
  // Cut at the edge, not elided: the chip is narrow.
  painter.setClipRect(rect().adjusted(m.px(3), 0, -m.px(2), 0));
  painter.drawText(rect().adjusted(m.px(4), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   titleText());
}

// ---- DayHeader ----

DayHeader::DayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : TintedDropTarget(container, parent), day_(day) {
  setObjectName(QStringLiteral("dayHeader"));
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
}

void DayHeader::setDay(const TimeGridDay& data) {
  // Chips are rebuilt only if the occurrences or their colours differ, which keeps the existing
  // chip widgets, and any press or drag in progress on them, through updates that change nothing
  // here.
  const bool same = data.allDay.size() == data_.allDay.size() &&
                    std::equal(data.allDay.begin(), data.allDay.end(), data_.allDay.begin(),
                               [](const auto& a, const auto& b) {
                                 return a.event == b.event && a.start == b.start && a.end == b.end;
                               }) &&
                    data.allDayColors == data_.allDayColors;
  data_ = data;
  // data_ is already replaced at this point, so painting uses the newest copy either way. An
  // unchanged day without chips passes on, but the code below then has nothing to build for it.
  if (same && !chips_.empty()) return;
  // Deleted later rather than at once, because an update can arrive while a chip is still inside
  // one of its own event handlers.
  for (CalendarDraggable* chip : chips_) chip->deleteLater();
  chips_.clear();
  const std::size_t count = data_.allDay.size();
  // There is room for two rows. One or two events are both shown as chips; from three on, one chip
  // stays and the second row is left to moreText.
  const std::size_t shown = count <= 2 ? count : 1;
  for (std::size_t i = 0; i < shown; ++i) {
    auto* chip = new CalendarDraggable(
        container_, CalendarDragItem{nullptr, data_.allDay[i]},
        new HeaderChip(container_, data_.allDay[i], data_.allDayColors[i]), std::nullopt, this);
    // A child created after its parent is on screen stays hidden until it is shown explicitly.
    chip->show();
    chips_.push_back(chip);
  }
  place();
  update();
}

QString DayHeader::moreText() const {
  const std::size_t count = data_.allDay.size();
  // Subtracts the one chip that setDay keeps in this case: 5 events give one chip and "+4". The
  // limit of 2 here must match the one in setDay.
  return count > 2 ? QStringLiteral("+%1").arg(count - 1) : QString();
}

int DayHeader::heightFor(const QWidget* context) { return dayHeaderParts(context).height; }

void DayHeader::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const DayHeaderParts parts = dayHeaderParts(this);
  int y = parts.chipsTop;
  for (CalendarDraggable* chip : chips_) {
    // Two pixels stay free on either side. The lower bound of 0 keeps a very narrow day from
    // getting a negative width.
    chip->setGeometry(m.px(2), y, std::max(0, width() - m.px(4)), parts.chipHeight);
    y += parts.chipStep;
  }
}

void DayHeader::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void DayHeader::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const bool today = isTodayIn(container_, day_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintTint(painter);
  const QDateTime midnight = core::LocalZone::current()->startOfDay(day_);
  const DayHeaderParts parts = dayHeaderParts(this);
  painter.setFont(weekdayFont(this));
  painter.setPen(widgets::roleColor(today ? s.primary : s.outline));
  painter.drawText(QRect(0, parts.weekdayTop, width(), parts.weekdayHeight), Qt::AlignCenter,
                   core::fmtShortWeekday(midnight));
  const QString number = QString::number(day_.day());
  const QFont numberFont = dayNumberFont(this, 16);
  // The mark is centred on the middle of its row, so a pill wider than the circle grows evenly to
  // both sides and the number stays in the middle.
  const QRectF mark = dayMark(QFontMetricsF(numberFont), number,
                              QPointF(width() / 2.0, parts.markTop + parts.markSide / 2.0),
                              parts.markSide, m.scaled(6));
  if (today) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.primary));
    paintDayMark(painter, mark);
  }
  painter.setFont(numberFont);
  painter.setPen(widgets::roleColor(today ? s.onPrimary : s.onSurface));
  painter.drawText(mark, Qt::AlignCenter, number);
  // The text goes into the second chip row, which is empty whenever moreText gives something,
  // because setDay then made a single chip.
  if (const QString more = moreText(); !more.isEmpty()) {
    painter.setFont(m.font(10, font()));
    painter.setPen(widgets::roleColor(s.onSurfaceVariant));
    painter.drawText(
        QRect(m.px(4), parts.chipsTop + parts.chipStep, width() - m.px(6), parts.chipHeight),
        Qt::AlignLeft | Qt::AlignVCenter, more);
  }
}

void DayHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) container_.notifier(state::focusedDayProvider).set(day_);
  event->accept();
}

void DayHeader::dropped(CalendarDragItem item) {
  spawnMove(moveToDay(this, container_, std::move(item), day_, true));
}

// ---- AllDayChip ----

AllDayChip::AllDayChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                       std::int64_t color, QDate day, QWidget* parent)
    : OccurrenceChip(container, std::move(occurrence), color, parent),
      time_(occurrenceTimeLabel(occurrence_, day)) {
  // time_ is computed from the occurrence_ the base class holds, because the constructor's
  // parameter has been moved from by then.
  setObjectName(QStringLiteral("allDayChip"));
}

// Adds up what paintChip draws: 14 before the title, the title up to 180, a gap of 6, the time,
// and 8 at the end. A title 250 wide with a time 60 wide gives 14 + 180 + 6 + 60 + 8 = 268. A
// change to any of these numbers has to be made in paintChip as well, or the time gets cut.
int AllDayChip::widthFor(const QWidget* context, const QString& title, const QString& time) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics titleMetrics(m.font(12, context->font(), QFont::DemiBold));
  const QFontMetrics timeMetrics(m.font(11, context->font()));
  const int titleWidth = std::min(titleMetrics.horizontalAdvance(title), m.px(180));
  return m.px(14) + titleWidth + m.px(6) + timeMetrics.horizontalAdvance(time) + m.px(8);
}

int AllDayChip::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics titleMetrics(m.font(12, context->font(), QFont::DemiBold));
  return std::max(m.px(30), titleMetrics.height() + m.px(8));
}

QSize AllDayChip::sizeHint() const { return {widthFor(this, titleText(), time_), heightFor(this)}; }

// Static, so that the chip widget, the chips SingleDayHeader paints by itself and its drag image
// all look the same. It moves the origin to the chip's corner and draws from 0, and the save and
// restore pair gives the caller back its own origin, pen, brush and font.
void AllDayChip::paintChip(QPainter& painter, const QWidget* context, const QRect& rect,
                           const QString& titleText, const QString& time, std::int64_t chipColor) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const core::ColorScheme& s = widgets::Theme::scheme(context);
  painter.save();
  painter.translate(rect.topLeft());
  const int width = rect.width();
  const int height = rect.height();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = argbColor(chipColor);
  painter.setPen(Qt::NoPen);
  // Mixed with the surface colour instead of drawn half transparent, so the chip's ground is
  // opaque and a drop tint doesn't show through it.
  painter.setBrush(mixed(color, 0.18, widgets::roleColor(s.surface)));
  painter.drawRoundedRect(QRectF(0, 0, width, height), m.scaled(6), m.scaled(6));
  painter.setBrush(color);
  // The stripe starts 7 from the top and is 14 shorter than the chip, which leaves 7 free at both
  // ends: 16 tall in a chip of 30.
  painter.drawRoundedRect(QRectF(m.scaled(6), m.scaled(7), m.scaled(3), height - m.scaled(14)),
                          m.scaled(1.5), m.scaled(1.5));
  const QFont titleFont = m.font(12, context->font(), QFont::DemiBold);
  const QFontMetrics tf(titleFont);
  const QString title = tf.elidedText(titleText, Qt::ElideRight, m.px(180));
  int x = m.px(14);
  painter.setFont(titleFont);
  painter.setPen(widgets::roleColor(s.onSurface));
  painter.drawText(QRect(x, 0, tf.horizontalAdvance(title), height), Qt::AlignVCenter, title);
  x += tf.horizontalAdvance(title) + m.px(6);
  painter.setFont(m.font(11, context->font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  painter.drawText(QRect(x, 0, width - x, height), Qt::AlignVCenter, time);
  painter.restore();
}

void AllDayChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChip(painter, this, rect(), titleText(), time_, color_);
}

// ---- SingleDayHeader ----

SingleDayHeader::SingleDayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : TintedDropTarget(container, parent), PaintedItems(this), day_(day) {
  setObjectName(QStringLiteral("singleDayHeader"));
  // The keyboard's chip scrolls into the line.
  reveal = [this](QRect r) {
    const QRect line = lineRect();
    if (r.left() < line.left()) {
      // The chip sticks out on the left, so the line scrolls back by exactly the hidden part.
      scrollTo(scroll_ - (line.left() - r.left()));
    } else if (r.right() > line.right()) {
      // Scrolls until the right edge shows, but never so far that the left edge is lost. In a line
      // from 0 to 299, a chip from 100 to 449 would need 150 for its right edge; the limit of 100
      // stops it with its start at the line's left edge.
      scrollTo(scroll_ + std::min(r.right() - line.right(), r.left() - line.left()));
    }
  };
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
}

// Works out the text, left edge and width of each chip once, in vectors that share their index
// with data_.allDay; painting, hit testing and scrolling all rely on them staying in step. Left
// edges are counted from the start of the unscrolled row: widths of 100 and 80 give lefts of 0 and
// 106.
void SingleDayHeader::setDay(const TimeGridDay& data) {
  data_ = data;
  const widgets::Metrics m = widgets::Metrics::of(this);
  times_.clear();
  lefts_.clear();
  widths_.clear();
  int x = 0;
  for (const models::EventOccurrence& o : data_.allDay) {
    times_.push_back(occurrenceTimeLabel(o, day_));
    const int w = AllDayChip::widthFor(this, shownTitle(o), times_.back());
    lefts_.push_back(x);
    widths_.push_back(w);
    x += w + m.px(6);
  }
  // These are indexes into the previous list and could now point at another chip or past the end.
  pressed_ = -1;
  dragging_ = -1;
  // A shorter list may end before the current offset; passing the same offset again clamps it to
  // the new length.
  scrollTo(scroll_);
  itemsChanged();
  update();
}

// The index must be in range, as it isn't checked here. The rectangle includes the scroll offset,
// so it can lie outside the visible line; reveal brings such a chip into view.
PaintedItem SingleDayHeader::paintedItem(int index) const {
  const auto i = static_cast<std::size_t>(index);
  PaintedItem item;
  item.name = shownTitle(data_.allDay[i]);
  item.description = times_[i];
  item.rect = chipRect(index);
  return item;
}

void SingleDayHeader::activateItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  openOccurrenceEditor(this, container_, data_.allDay[static_cast<std::size_t>(index)]);
}

void SingleDayHeader::keyPressEvent(QKeyEvent* event) {
  if (itemKey(event)) {
    event->accept();
    return;
  }
  // Keys the chips have no use for go to the base class, which lets them travel on to the parent.
  TintedDropTarget::keyPressEvent(event);
}

void SingleDayHeader::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  TintedDropTarget::focusInEvent(event);
}

void SingleDayHeader::focusOutEvent(QFocusEvent* event) {
  // paintEvent ends with the focus ring, so a change of focus needs a repaint.
  update();
  TintedDropTarget::focusOutEvent(event);
}

int SingleDayHeader::heightFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  // At least as tall as the header for several days. At scale 1 with small fonts its own parts
  // need 46 + 30 + 6 = 82, less than DayHeader's 92, so 92 is used.
  return std::max(DayHeader::heightFor(context),
                  singleChipLineTop(context) + AllDayChip::heightFor(context) + m.px(6));
}

QRect SingleDayHeader::lineRect() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // Starts 8 from the left and ends 4 before the right edge, hence 12 off the width.
  return QRect(m.px(8), singleChipLineTop(this), std::max(0, width() - m.px(12)),
               AllDayChip::heightFor(this));
}

QRect SingleDayHeader::chipRect(int chip) const {
  const QRect line = lineRect();
  const auto i = static_cast<std::size_t>(chip);
  // Turns a position in the row into widget coordinates: with the line at 8, a chip at 106
  // scrolled by 50 starts at 64.
  return QRect(line.left() + lefts_[i] - scroll_, line.top(), widths_[i], line.height());
}

int SingleDayHeader::chipAt(QPoint pos) const {
  // Chips scrolled out of the line still have rectangles beside it, so a point outside the line is
  // refused before they are tested. The gaps between chips give -1 as well.
  if (!lineRect().contains(pos)) return -1;
  for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
    if (chipRect(i).contains(pos)) return i;
  }
  return -1;
}

void SingleDayHeader::scrollTo(int offset) {
  const int total = widths_.empty() ? 0 : lefts_.back() + widths_.back();
  // The offset runs from 0 to the part that doesn't fit: chips 500 long in a line of 300 allow 0
  // to 200. If all fit, the inner max makes the upper limit 0; std::clamp needs an upper limit no
  // lower than the lower one.
  const int next = std::clamp(offset, 0, std::max(0, total - lineRect().width()));
  if (next == scroll_) return;
  scroll_ = next;
  update();
}

void SingleDayHeader::resizeEvent(QResizeEvent* event) {
  // A wider header shows more of the row, so the old offset may now be too large.
  scrollTo(scroll_);
  QWidget::resizeEvent(event);
}

void SingleDayHeader::wheelEvent(QWheelEvent* event) {
  // The mouse wheel scrolls the chips sideways.
  if (!lineRect().contains(event->position().toPoint()) || widths_.empty()) {
    // Left unaccepted, the event goes on to the parent widget.
    event->ignore();
    return;
  }
  // The vertical turn is preferred and the horizontal one is used when there is none. A usual
  // notch of 120 moves the chips by 60 pixels, and turning the wheel up goes back towards the
  // first chip.
  const int step = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  scrollTo(scroll_ - step / 2);
  event->accept();
}

void SingleDayHeader::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position().toPoint();
  // The press just remembers the chip; whether it becomes a click or a drag is settled by the
  // later move and release. Other buttons and empty places give -1.
  pressed_ = event->button() == Qt::LeftButton ? chipAt(pressAt_) : -1;
  clickedItem(pressed_);
  event->accept();
}

void SingleDayHeader::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!(event->buttons() & Qt::LeftButton)) {
    setCursor(chipAt(at) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    return;
  }
  // Small movements of the hand during a click stay below the platform's drag distance and don't
  // start a drag.
  if (pressed_ < 0 || (at - pressAt_).manhattanLength() < QApplication::startDragDistance()) {
    return;
  }
  // pressed_ is emptied before the drag starts, so a later release can't also open the editor. The
  // point of the press is passed on, not the present one, so the image hangs from where the chip
  // was taken.
  startChipDrag(std::exchange(pressed_, -1), pressAt_);
}

void SingleDayHeader::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared whatever the outcome, so one press can give at most one click. The release must be on
  // the chip that was pressed.
  const int chip = std::exchange(pressed_, -1);
  if (chip >= 0 && event->button() == Qt::LeftButton &&
      chipAt(event->position().toPoint()) == chip) {
    openOccurrenceEditor(this, container_, data_.allDay[static_cast<std::size_t>(chip)]);
  }
  event->accept();
}

void SingleDayHeader::startChipDrag(int chip, QPoint grab) {
  const auto i = static_cast<std::size_t>(chip);
  const CalendarDragItem item{nullptr, data_.allDay[i]};
  // canDrag is also part of the targets' own test, so an item they would all refuse isn't picked
  // up in the first place.
  if (!canDrag(container_, item)) return;
  const QRect r = chipRect(chip);
  const qreal ratio = devicePixelRatioF();
  // The pixmap is made in device pixels and then told its ratio, so the painting below can use
  // logical sizes: a chip of 200 × 30 at ratio 2 gets 400 × 60 pixels and stays sharp.
  QPixmap tile(QSize(int(r.width() * ratio), int(r.height() * ratio)));
  tile.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, and the chip's rounded corners leave some of it
  // unpainted.
  tile.fill(Qt::transparent);
  {
    // The painter lives in a block of its own, so it has finished with the pixmap before the
    // pixmap is used for the drag.
    QPainter painter(&tile);
    AllDayChip::paintChip(painter, this, QRect(QPoint(0, 0), r.size()), shownTitle(data_.allDay[i]),
                          times_[i], data_.allDayColors[i]);
  }
  // The image has the chip's size, and the pointer keeps its grab point.
  const QPoint hotSpot = grab - r.topLeft();
  // Turns null if the header is destroyed while the drag runs, which is checked before any member
  // is touched again.
  QPointer<SingleDayHeader> self(this);
  auto* drag = new QDrag(this);
  drag->setMimeData(new CalendarItemMimeData(item, hotSpot));
  drag->setPixmap(calendarDragImage(this, tile, r.size()));
  drag->setHotSpot(hotSpot);
  // Marks the chip that paintEvent draws faded while its image is under way.
  dragging_ = chip;
  update();
  const CalendarDragRunner run = container_.read(calendarDragRunnerProvider);
  run(*drag);
  // The drop may have rebuilt the grid and this header with it.
  if (!self) return;
  // The drag is a child of this header, so when the header is gone Qt has deleted the drag with it
  // and the early return above leaks nothing.
  drag->deleteLater();
  dragging_ = -1;
  update();
}

void SingleDayHeader::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const bool today = isTodayIn(container_, day_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintTint(painter);
  const QString number = QString::number(day_.day());
  const QFont numberFont = dayNumberFont(this, 17);
  const QFontMetricsF numberMetrics(numberFont);
  const double side = singleMarkSide(this);
  // The same width dayMark will arrive at, needed beforehand to place the centre so that the left
  // edge stays at 8 however wide the number is. A circle of 34 has its centre at 25 and ends at
  // 42, and the date text starts 10 further, at 52.
  const double markWidth =
      std::max(side, numberMetrics.horizontalAdvance(number) + 2 * m.scaled(6));
  const QRectF circle =
      dayMark(numberMetrics, number, QPointF(m.scaled(8) + markWidth / 2, m.scaled(6) + side / 2),
              side, m.scaled(6));
  if (today) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.primary));
    paintDayMark(painter, circle);
  }
  painter.setFont(numberFont);
  painter.setPen(widgets::roleColor(today ? s.onPrimary : s.onSurface));
  painter.drawText(circle, Qt::AlignCenter, number);
  painter.setFont(m.font(widgets::TextRole::titleSmall, font()));
  painter.setPen(widgets::roleColor(today ? s.primary : s.onSurface));
  painter.drawText(QRectF(circle.right() + m.scaled(10), circle.top(), width(), circle.height()),
                   Qt::AlignVCenter,
                   core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  const QRect line = lineRect();
  // Without chips the line holds a short note instead, and neither clipping nor the focus ring is
  // needed.
  if (data_.allDay.empty()) {
    painter.setFont(m.font(12, font()));
    painter.setPen(widgets::roleColor(s.outline));
    painter.drawText(line, Qt::AlignVCenter, l10n::tr("Весь день: ничего"));
    return;
  }
  // Chips that are partly scrolled out would otherwise be painted over the header's margins.
  painter.setClipRect(line);
  for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
    const QRect r = chipRect(i);
    if (r.right() < line.left() || r.left() > line.right()) continue;
    const auto at = static_cast<std::size_t>(i);
    // Set for each chip, since paintChip's restore returns to the opacity given here and a faded
    // chip would otherwise fade the ones after it.
    painter.setOpacity(i == dragging_ ? CalendarDraggable::kFadedOpacity : 1.0);
    AllDayChip::paintChip(painter, this, r, shownTitle(data_.allDay[at]), times_[at],
                          data_.allDayColors[at]);
  }
  paintFocusRing(painter);
}

void SingleDayHeader::dropped(CalendarDragItem item) {
  spawnMove(moveToDay(this, container_, std::move(item), day_, true));
}

// ---- HourLabels ----

int HourLabels::widthFor(const QWidget* context) {
  const widgets::Metrics m = widgets::Metrics::of(context);
  const QFontMetrics fm(m.font(11, context->font()));
  // The widest label, 6 pixels from the edge and as much room before it.
  return std::max(m.px(52), fm.horizontalAdvance(QStringLiteral("00:00")) + 2 * m.px(6));
}

void HourLabels::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font()));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).outline));
  const QFontMetricsF fm(painter.font());
  // Starts at 1, as a label for midnight would stand partly above the top edge.
  for (int h = 1; h < 24; ++h) {
    const QString label = QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    // Begins 7 above the hour's line, so that the small text is roughly centred on it: if
    // hourHeight is 48, the label for 9 starts at 425, with its line at 432. The y given to
    // drawText is the baseline, which is why the ascent is added.
    const double top = m.scaled(h * hourHeight - 7);
    painter.drawText(
        QPointF(width() - m.scaled(6) - fm.horizontalAdvance(label), top + fm.ascent()), label);
  }
}

// ---- StripLabel ----

StripLabel::StripLabel(std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("stripLabel"));
  setToolTip(widgets::tooltipSafe(l10n::tr("Задачи без времени: перетащите на нужный час")));
}

void StripLabel::setState(bool overflows, bool expanded) {
  // overflows_ governs the cursor, the arrow and whether a click does anything, so the label looks
  // clickable exactly when it is.
  overflows_ = overflows;
  expanded_ = expanded;
  setCursor(overflows_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void StripLabel::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setFont(m.font(9, font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  const QFontMetrics fm(painter.font());
  // Leaves room for two lines of wrapped text. The arrow is placed from this rectangle's bottom,
  // so it stays in the same spot even if the words fit on one line.
  const QRect text(0, m.px(3), width() - m.px(4), 2 * fm.height());
  painter.drawText(text, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, l10n::tr("Без времени"));
  if (overflows_) {
    const int size = m.px(16);
    widgets::paintIcon(painter,
                       QRectF(width() - m.px(6) - size, text.bottom() + m.px(2), size, size),
                       expanded_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                       widgets::roleColor(s.onSurfaceVariant));
  }
}

void StripLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (overflows_ && event->button() == Qt::LeftButton) onToggle_();
  event->accept();
}

// ---- NoTimeCell ----

NoTimeCell::NoTimeCell(platform::ProviderContainer& container, QDate day, bool expanded,
                       std::function<void()> onExpand, QWidget* parent)
    : TintedDropTarget(container, parent),
      day_(day),
      expanded_(expanded),
      onExpand_(std::move(onExpand)) {
  setObjectName(QStringLiteral("noTimeCell"));
  // Has to exist before the binding below, because setLooks works on it.
  rows_ = new ChipRows(container_, this);
  // The rows are as tall as the look makes them.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { place(); });
  }
  platform::bind(this, container_, timeGridDayChipsProvider(day_),
                 [this](const TimeGridDayChips& chips) { setLooks(chips.noTime); });
}

// Read back from the list rather than from looks_, so a collapsed cell reports just the tasks it
// has chips for.
std::vector<models::TaskPtr> NoTimeCell::shownTasks() const {
  std::vector<models::TaskPtr> out;
  for (const ChipLook& look : rows_->looks()) out.push_back(look.task);
  return out;
}

void NoTimeCell::setLooks(const std::vector<ChipLook>& looks) {
  // built_ lets the first call through: an empty first list equals the empty looks_, and the cell
  // would otherwise not be laid out.
  if (built_ && looks == looks_) return;
  built_ = true;
  looks_ = looks;
  const std::size_t count = looks_.size();
  // Up to three tasks are all shown. From four on a collapsed cell shows two and the line, so it
  // stays within three rows: 5 tasks give two chips and "ещё 3".
  const std::size_t shown = expanded_ || count < 4 ? count : 2;
  rows_->setLooks(std::vector<ChipLook>(looks_.begin(), looks_.begin() + std::ptrdiff_t(shown)));
  if (shown < count) {
    const QString text = l10n::tr("ещё {n}", {{"n", static_cast<qint64>(count - 2)}});
    // A line with the same text is kept. A line takes its text when it is made, so another number
    // needs a new one.
    if (!more_ || more_->text() != text) {
      retireLine(more_);
      // It only expands; the gutter's label collapses.
      more_ = new LinkLine(
          text, [this] { onExpand_(); }, this);
      more_->show();
    }
  } else {
    retireLine(more_);
    // The retired line still exists until the event loop deletes it, so the pointer is cleared to
    // keep place() from using it.
    more_ = nullptr;
  }
  place();
}

void NoTimeCell::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QRect inner = rect().adjusted(m.px(2), m.px(2), -m.px(2), -m.px(2));
  // When expanded, all chips are shown and there is no line to place, so the list gets the whole
  // inner area.
  if (expanded_) {
    // Expanded, a day with more tasks than rows scrolls inside the cell.
    rows_->setGeometry(inner);
    return;
  }
  // The list gets no more height than its rows need, so that the line follows directly below the
  // last chip; in a low cell the list is cut to the space there is.
  const int tall = std::min(rows_->contentHeight(), std::max(0, inner.height()));
  rows_->setGeometry(inner.left(), inner.top(), inner.width(), tall);
  if (more_) {
    more_->setGeometry(inner.left(), inner.top() + tall + m.px(kGap), inner.width(),
                       LinkLine::heightFor(this));
  }
}

void NoTimeCell::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void NoTimeCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  // A faint line one pixel wide along the left edge sets the cell off from its neighbour.
  painter.fillRect(QRectF(0, 0, 1, height()), widgets::roleColor(s.outlineVariant, 0.35));
}

void NoTimeCell::dropped(CalendarDragItem item) {
  spawnMove(moveToDay(this, container_, std::move(item), day_, true));
}

// ---- UndatedBars ----

UndatedBars::UndatedBars(platform::ProviderContainer& container, std::function<void()> onToggle,
                         QWidget* parent)
    : TintedDropTarget(container, parent), onToggle_(std::move(onToggle)) {
  setObjectName(QStringLiteral("undatedBars"));
  rows_ = new ChipRows(container_, this);
  // The rows are as tall as the look makes them.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] { place(); });
  }
  // Given as a function, not a number, because the result depends on the bar's width and on days_,
  // and both change after construction.
  rows_->feedbackWidth = [this] { return imageWidth(); };
  platform::bind(this, container_, timeGridUndatedChipsProvider,
                 [this](const std::vector<ChipLook>& looks) {
                   looks_ = looks;
                   // Tasks come through set() and their looks through this binding, in no fixed
                   // order. Looks that arrive before the first set() are just stored, and the
                   // build() of that call picks them up.
                   if (built_) build();
                 });
}

int UndatedBars::rowsFor(int count, bool expanded) {
  if (count <= 0) return 0;
  if (expanded && count > 3) return std::min(count, 8) + 1;
  return std::min(count, 3);
}

void UndatedBars::set(std::vector<models::TaskPtr> tasks, bool expanded, int days) {
  // Repeated calls with the same values cost nothing. built_ makes sure the first call builds even
  // if its values equal the defaults.
  if (tasks == tasks_ && expanded == expanded_ && days == days_ && built_) return;
  tasks_ = std::move(tasks);
  expanded_ = expanded;
  // imageWidth divides by this, so it must be at least 1.
  days_ = std::max(days, 1);
  build();
}

double UndatedBars::imageWidth() const {
  const double logical = widgets::Metrics::of(this).logicalWidth(width());
  // About one day's column, less 4: a bar of 728 over 7 days gives 100. In a narrow one the
  // minimum counts: 350 over 7 days would be 46 and becomes 60.
  return std::max(logical / days_ - 4, kMinImageWidth);
}

std::vector<models::TaskPtr> UndatedBars::shownTasks() const {
  std::vector<models::TaskPtr> out;
  for (const ChipLook& look : rows_->looks()) out.push_back(look.task);
  return out;
}

void UndatedBars::build() {
  built_ = true;
  // Decided by the tasks, not by the looks, so the line is right even while the looks are behind.
  // With 5 tasks a collapsed bar shows two and "ещё 3 без срока"; with 3 it shows them all and has
  // no line.
  const bool overflows = tasks_.size() > 3;
  // With three tasks or fewer there is nothing to fold, so the flag has no effect on the line and
  // "Свернуть" isn't offered.
  const bool expanded = expanded_ && overflows;
  // The looks follow the same list as tasks_; between their two updates
  // the shorter one counts.
  const std::size_t count = std::min(tasks_.size(), looks_.size());
  // Bounded by count, so that the range copied below stays inside looks_: with 5 tasks and no
  // looks yet, count is 0 and nothing is copied.
  const std::size_t shown = expanded || !overflows ? count : std::min<std::size_t>(2, count);
  rows_->setLooks(std::vector<ChipLook>(looks_.begin(), looks_.begin() + std::ptrdiff_t(shown)));
  QString text;
  if (expanded) {
    text = l10n::tr("Свернуть");
  } else if (overflows) {
    text = l10n::tr("ещё {n} без срока", {{"n", static_cast<qint64>(tasks_.size() - 2)}});
  }
  if (text.isEmpty()) {
    retireLine(line_);
    line_ = nullptr;
  } else if (!line_ || line_->text() != text) {
    // Reached when there is no line yet or its text has to change. The old line may be the one
    // whose click led here, so it is retired and not deleted.
    retireLine(line_);
    line_ = new LinkLine(
        text, [this] { onToggle_(); }, this);
    line_->show();
  }
  rows_->setVisible(!tasks_.empty());
  place();
}

void UndatedBars::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // The margins of 2 above and 1 below are the 3 in the header's height formula: three rows make
  // 63, and 60 remain for the rows.
  const QRect inner = rect().adjusted(m.px(2), m.px(2), -m.px(2), -m.px(1));
  // The line's height and gap are taken off first, so when the bar is low the list shrinks and the
  // line keeps its place.
  const int lineHeight = line_ ? LinkLine::heightFor(this) + m.px(2) : 0;
  // At most eight rows show when expanded; the rest scroll.
  const int room = std::max(0, inner.height() - lineHeight);
  // Expanded, the list fills the room and scrolls what doesn't fit. Collapsed, it ends with its
  // last row, so that the line comes right after it.
  const int tall = expanded_ ? room : std::min(rows_->contentHeight(), room);
  rows_->setGeometry(inner.left(), inner.top(), inner.width(), tall);
  if (line_) {
    line_->setGeometry(inner.left(), inner.top() + tall + m.px(2), inner.width(),
                       LinkLine::heightFor(this));
  }
}

void UndatedBars::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void UndatedBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
}

// Events and tasks that already have no due time are refused, so dragging one of the bar's own
// tasks over it neither tints it nor starts a change.
bool UndatedBars::accepts(const CalendarDragItem& item) const {
  return item.task && item.task->dueAt.has_value();
}

void UndatedBars::dropped(CalendarDragItem item) {
  // Repeats part of accepts() so that the dereference below doesn't depend on how the item got
  // here.
  if (!item.task) return;
  spawnMove(clearTaskDue(this, container_, *item.task));
}

}  // namespace features::calendar::detail
