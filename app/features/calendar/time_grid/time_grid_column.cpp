/*
 * Shows one day of the time grid and turns presses, keys and drops on it into editors, task
 * actions and moves. Provider data enters through setDay, which lays out events and tasks in
 * unscaled units; fitBoxes caps that layout for the current width, and orderItems lists what is
 * shown for the keyboard and assistive tools. paintEvent draws the column while a child overlay
 * draws the preview, drop mark and current time, so those can change alone. A press records what
 * lies under it, the tracker names the gesture, and the release acts on both. Text lines and block
 * pictures are cached in statics that the columns share.
 */
#include "features/calendar/time_grid/time_grid_column.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/calendar_draggable.h"
#include "features/calendar/calendar_task.h"
#include "features/calendar/day_agenda.h"
#include "features/calendar/editor/event_editor.h"
#include "l10n/l10n.h"
#include "platform/async.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "widgets/divider.h"
#include "widgets/elided_label.h"
#include "widgets/item_color.h"
#include "widgets/metrics.h"
#include "widgets/press_tracker.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace features::calendar::detail {

namespace {

// Lengths here are in layout units and are multiplied by the interface's scale only when painted.
constexpr double kMinLaneHeight = 28;
constexpr double kLaneTitleStart = 4;
// Titles repeat down a long lane. Each takes at most 196 of every 224 units, which leaves a gap of
// 28 before the next.
constexpr double kLaneTitleEvery = 224;
constexpr double kLaneTitleLength = 196;
// No further title starts where 40 units or fewer remain.
constexpr double kLaneTitleRoom = 40;
constexpr double kPreviewHeight = 54;
constexpr qint64 kMsPerMinute = 60'000;

QString titleOf(const models::EventOccurrence& o) {
  const QString title = o.event ? o.event->title : QString();
  return title.trimmed().isEmpty() ? l10n::tr("Без названия") : title;
}

QString rangeOf(const models::EventOccurrence& o) {
  return core::fmtTime(o.start) + QChar(0x2013) + core::fmtTime(o.end);
}

// Returns the height used, so the caller can put the next line below, and 0 when there is no width
// to draw in.
double drawLine(QPainter& painter, const QString& text, const QFont& font, QPointF at, double width,
                const QColor& color) {
  if (width <= 0) return 0;
  const QFontMetricsF fm(font);
  painter.setFont(font);
  painter.setPen(color);
  // Drawing at a point places the baseline there, so the ascent turns the wanted top edge into a
  // baseline.
  painter.drawText(QPointF(at.x(), at.y() + fm.ascent()),
                   widgets::elidedText(fm, text, Qt::ElideRight, width));
  return fm.height();
}

}  // namespace

namespace {

// Qt's text layout finds where the lines break, and the pieces are then cut from the text and
// elided one by one.
QStringList layOutLines(const QString& text, const QFont& font, double width, int maxLines) {
  const QFontMetricsF fm(font);
  // Lines break between words only: a word wider than the line is cut with
  // an ellipsis on a line of its own, never split into pieces.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  std::vector<std::pair<int, int>> lines;
  layout.beginLayout();
  // Ends at maxLines or when the text runs out, whichever comes first.
  while (static_cast<int>(lines.size()) < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    lines.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  QStringList out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto [start, length] = lines[i];
    QString piece = text.mid(start, length).trimmed();
    // When text is left over, the last line takes all of it, so eliding shows that something is
    // missing. With "alpha beta gamma", two lines and room for one word each, the second piece is
    // "beta gamma" before it is elided.
    if (i + 1 == lines.size() && start + length < text.size()) piece = text.mid(start).trimmed();
    out.push_back(widgets::elidedText(fm, piece, Qt::ElideRight, width));
  }
  return out;
}

// The lines of the texts the columns showed lately, by font, text and
// width: a frame after an edit or a poll draws mostly the texts of the
// frame before, and shaping them is most of its time.
class WrappedLinesCache {
 public:
  // Looks first for the bucket of the font and line limit, then in it for the text and width. The
  // lines are returned by value, so clearing the cache later does not affect a caller.
  QStringList linesOf(const QString& text, const QFont& font, double width, int maxLines) {
    Bucket* bucket = nullptr;
    for (Bucket& b : buckets_) {
      if (b.maxLines == maxLines && b.font == font) bucket = &b;
    }
    if (!bucket) {
      // The bucket added first goes, however recently it was used.
      if (buckets_.size() >= kBuckets) buckets_.erase(buckets_.begin());
      buckets_.push_back(Bucket{font, maxLines, {}});
      // Taken after the erase and the insertion, since either can move the vector's elements.
      bucket = &buckets_.back();
    }
    const Key key{text, width};
    const auto found = bucket->lines.constFind(key);
    if (found != bucket->lines.constEnd()) return *found;
    // A full bucket is emptied as a whole before the new entry goes in, which bounds it without
    // tracking ages.
    if (bucket->lines.size() >= kTexts) bucket->lines.clear();
    QStringList lines = layOutLines(text, font, width, maxLines);
    bucket->lines.insert(key, lines);
    return lines;
  }

 private:
  struct Key {
    QString text;
    double width;
    friend bool operator==(const Key& a, const Key& b) {
      // Widths are compared exactly, so a resized column gets lines laid out for its new width.
      return a.width == b.width && a.text == b.text;
    }
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.text, k.width); }
  };
  struct Bucket {
    QFont font;
    int maxLines;
    QHash<Key, QStringList> lines;
  };
  static constexpr std::size_t kBuckets = 16;  // fonts of the scales and looks in use
  static constexpr qsizetype kTexts = 8192;
  std::vector<Bucket> buckets_;
};

}  // namespace

namespace {

// What decides how an event block looks, besides its texts: its size and
// where it falls between device pixels (its edges and letters are
// antialiased), the colours and the fonts.
struct TileKey {
  // Equality covers every field, so anything new that changes how a block looks has to be added
  // here, or an outdated picture would be shown.
  QString title;
  QString range;
  QString place;
  QString font;  // the column's font, as QFont::key() names it
  std::int64_t color = 0;
  QRgb surface = 0;
  QRgb ink = 0;
  QRgb muted = 0;
  // Sizes and offsets are whole eighths, so tiny rounding differences between frames still find
  // the same picture.
  int width = 0;  // device pixels, in eighths
  int height = 0;
  int dx = 0;  // the offset within a device pixel, in eighths
  int dy = 0;
  int scale = 0;  // the interface's scale, in hundredths
  qreal ratio = 1;
  bool single = false;
  bool raised = false;
  friend bool operator==(const TileKey&, const TileKey&) = default;
  friend size_t qHash(const TileKey& k, size_t seed) {
    // The font, muted colour, ratio and single flag are left out of the hash. Equality still
    // compares them, so leaving them out can cost a collision but not a wrong match.
    return qHashMulti(seed, k.title, k.range, k.place, k.color, k.width, k.height, k.dx, k.dy,
                      k.surface, k.ink, k.scale, k.raised);
  }
};

// The event blocks as last painted, as pictures at the device's pixel ratio:
// a frame after a poll or an edit shows mostly the blocks of the frame
// before, and their rounded shapes and texts are most of its time. Two
// generations: a block painted again moves to the newer, and the older goes
// when the newer holds kBytes.
struct Tile {
  QPixmap pixmap;
  QPoint origin;  // the picture's top left from the block's, in whole device pixels
};

class BlockTiles {
 public:
  // The returned pointer leads into the hash and holds only until the next insertion, so it must
  // be used at once.
  const Tile* find(const TileKey& key) {
    if (const auto it = newer_.constFind(key); it != newer_.constEnd()) return &*it;
    const auto it = older_.find(key);
    if (it == older_.end()) return nullptr;
    // Taken out of the older generation before insert runs, because insert may replace that whole
    // generation.
    Tile tile = std::move(*it);
    older_.erase(it);
    return insert(key, std::move(tile));
  }
  const Tile* insert(const TileKey& key, Tile tile) {
    // Counts four bytes for each device pixel.
    const qint64 bytes = qint64(tile.pixmap.width()) * tile.pixmap.height() * 4;
    // When the newer generation would pass its limit, it becomes the older one and the previous
    // older one is dropped. A 256 by 256 picture takes 262144 bytes, so 64 of them fill one
    // generation exactly.
    if (newerBytes_ + bytes > kBytes) {
      older_ = std::move(newer_);
      newer_.clear();
      newerBytes_ = 0;
    }
    newerBytes_ += bytes;
    return &*newer_.insert(key, std::move(tile));
  }

 private:
  // The limit is 16 MiB for one generation, so the two together can hold about twice that.
  static constexpr qint64 kBytes = 16 << 20;
  QHash<TileKey, Tile> newer_;
  QHash<TileKey, Tile> older_;
  qint64 newerBytes_ = 0;
};

// A block larger than this paints directly: few such fit in a column, and
// its picture would hold megabytes.
constexpr double kLargestTile = 256.0 * 256.0;

// Rounds to the nearest eighth: 10.3 becomes 82, which stands for 10.25.
int eighths(double v) { return static_cast<int>(std::lround(v * 8)); }

}  // namespace

QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines) {
  // Without width, text or lines there is nothing to lay out, and the cache stays free of such
  // entries.
  if (width <= 0 || text.isEmpty() || maxLines <= 0) return {};
  // Only the GUI thread paints.
  static WrappedLinesCache cache;
  return cache.linesOf(text, font, width, maxLines);
}

// Paints what lies above the task chips: the preview, the drop indicator
// and the current-time line. Takes no pointer events.
class DayColumn::Overlay final : public QWidget {
 public:
  // As a child of the column, the overlay is deleted with it, so the plain pointer back does not
  // outlive its target.
  explicit Overlay(DayColumn* column) : QWidget(column), column_(column) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay fills no background, so the column beneath shows through.
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    column_->paintOverlay(painter);
  }

 private:
  DayColumn* column_;
};

DayColumn::DayColumn(platform::ProviderContainer& container, QDate day, bool single,
                     QWidget* parent)
    : QWidget(parent),
      widgets::PaintedItems(this),
      container_(container),
      day_(day),
      single_(single),
      clock_(container.read(state::clockProvider)),
      tracker_(*container.read(state::timerFactoryProvider)) {
  setObjectName(QStringLiteral("dayColumn"));
  setAccessibleName(core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  // A press held on empty space shows the new event's preview where the press began; later moves
  // shift it.
  tracker_.onLongPress = [this] {
    newMinute_ = pressMinutes(pressAt_.y() / scale());
    overlay_->update();
  };
  setAcceptDrops(true);
  // A click gives the column focus, while the Tab key passes it by.
  setFocusPolicy(Qt::ClickFocus);
  // Tracked for the hand over task chips.
  setMouseTracking(true);
  // Created before the bindings, because setDay reaches fitBoxes, which updates the overlay.
  overlay_ = new Overlay(this);
  // Layout data and task looks come from two providers and may arrive at different moments; lookOf
  // bridges the gap.
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
  platform::bind(this, container_, timeGridDayChipsProvider(day_),
                 [this](const TimeGridDayChips& chips) { setLooks(chips); });
}

DayColumn::~DayColumn() = default;

// Pixels for one layout unit: dividing a pixel position by this gives units, and multiplying goes
// back.
double DayColumn::scale() const { return widgets::Metrics::of(this).uiScale(); }

// Rebuilds everything that depends on the day's data: the full layout, its colours and the lanes.
// fitBoxes comes last, since it needs all three.
void DayColumn::setDay(const TimeGridDay& data) {
  data_ = data;
  // The layout need not keep the input's order, so colours are found again by event. Occurrences
  // of the same event object share one entry.
  std::unordered_map<const models::CalendarEvent*, std::int64_t> colorByEvent;
  for (std::size_t i = 0; i < data_.timed.size(); ++i) {
    colorByEvent[data_.timed[i].event.get()] = data_.timedColors[i];
  }
  // A single day has the width for overlapping blocks that step to the right; otherwise they stand
  // side by side.
  if (single_) {
    laidOut_ = layoutCascade(placeDay(data_.timed, data_.timedTasks, day_));
  } else {
    laidOut_ = layoutDay(data_.timed, data_.timedTasks, day_);
  }
  maxIndent_ = 0;
  // One entry for each laid-out box, with tasks keeping 0, so that one index serves both lists.
  colors_.assign(laidOut_.size(), 0);
  for (std::size_t i = 0; i < laidOut_.size(); ++i) {
    maxIndent_ = std::max(maxIndent_, laidOut_[i].indent);
    if (laidOut_[i].occurrence) colors_[i] = colorByEvent[laidOut_[i].occurrence->event.get()];
  }

  lanes_.clear();
  // Only the one-day view shows all-day occurrences as lanes along its left side.
  if (single_) {
    const auto zone = core::LocalZone::current();
    const qint64 dayStart = zone->toMs(day_, QTime(0, 0));
    const qint64 dayEnd = zone->toMs(day_.addDays(1), QTime(0, 0));
    const auto offset = [dayStart](qint64 ms) {
      // Whole minutes since the day's start: the integer division drops seconds, so 90 seconds
      // count as 1 minute.
      return minutesToPixels(static_cast<double>((ms - dayStart) / kMsPerMinute));
    };
    // Past kMaxLanes, the remaining occurrences get no lane.
    for (std::size_t i = 0; i < data_.allDay.size() && lanes_.size() < kMaxLanes; ++i) {
      const models::EventOccurrence& o = data_.allDay[i];
      const bool allDay = o.event && o.event->allDay;
      const qint64 s = o.start.toMSecsSinceEpoch();
      const qint64 e = o.end.toMSecsSinceEpoch();
      // An occurrence that began before this day starts at the top edge, as an all-day one does.
      const double top = allDay || s <= dayStart ? 0 : offset(s);
      double bottom = allDay || e >= dayEnd ? dayColumnHeight : offset(e);
      // A lane too short to see or hit is extended downwards to 28 units.
      bottom = std::max(bottom, top + kMinLaneHeight);
      lanes_.push_back({o, data_.allDayColors[i], top, bottom});
    }
  }
  fitBoxes();
}

// Runs after new data and after a change of width, since the width decides how many boxes fit side
// by side.
void DayColumn::fitBoxes() {
  // The same indices as laidOut_: colors_ serve both.
  fittedWidth_ = width() / scale();
  // The cap works on a copy. laidOut_ keeps the full layout, so boxes hidden in a narrow column
  // can return when it widens.
  boxes_ = laidOut_;
  more_ = single_ ? capCascade(boxes_, fittedWidth_, lanesWidth(), maxIndent_)
                  : capColumns(boxes_, fittedWidth_);
  // Hidden boxes and "+N" chips may have changed, so the item order is rebuilt before repainting.
  orderItems();
  update();
  overlay_->update();
}

// Sorts what is shown from top to bottom, and from left to right where tops are equal. The left
// key is only a rank for comparing, not a position in pixels.
void DayColumn::orderItems() {
  struct Keyed {
    ItemRef ref;
    double top;
    double left;
  };
  std::vector<Keyed> keyed;
  for (int i = 0; i < laneCount(); ++i) {
    keyed.push_back({{ItemKind::lane, i}, lanes_[std::size_t(i)].top, static_cast<double>(i)});
  }
  // Lanes lie left of every box; a cascade's steps go right.
  const auto leftOf = [](const Placed& box) {
    // The second of two columns gets kMaxLanes + 0.5, and each step of indent adds 1, so a step
    // outweighs any column fraction. The lower bound of 1 avoids a division by zero.
    return kMaxLanes + static_cast<double>(box.column) / std::max(1, box.columns) + box.indent;
  };
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const Placed& box = boxes_[i];
    // A hidden box is not painted, so the keyboard must not stop at it.
    if (box.hidden) continue;
    keyed.push_back({{ItemKind::box, static_cast<int>(i)}, box.top, leftOf(box)});
  }
  for (std::size_t i = 0; i < more_.size(); ++i) {
    keyed.push_back(
        {{ItemKind::more, static_cast<int>(i)}, more_[i].slot.top, leftOf(more_[i].slot)});
  }
  // Being stable, the sort leaves items with equal keys in the order they were added: lanes,
  // boxes, then chips.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.top != b.top) return a.top < b.top;
    return a.left < b.left;
  });
  items_.clear();
  for (const Keyed& k : keyed) items_.push_back(k.ref);
  // Announced once the new list is complete, as the old item indices no longer hold.
  itemsChanged();
}

// Finds the position in keyboard order for an index within one kind, or -1 when that item is not
// listed, as with a hidden box.
int DayColumn::itemOf(ItemKind kind, int index) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].kind == kind && items_[i].index == index) return static_cast<int>(i);
  }
  return -1;
}

// items_ gives the kind and the index within it, which select the list to read. The index must be
// valid, as it is not checked here.
widgets::PaintedItem DayColumn::paintedItem(int index) const {
  widgets::PaintedItem item;
  const ItemRef ref = items_[static_cast<std::size_t>(index)];
  if (ref.kind == ItemKind::lane) {
    const models::EventOccurrence& o = lanes_[static_cast<std::size_t>(ref.index)].occurrence;
    item.name = titleOf(o);
    item.description = occurrenceTimeLabel(o, day_);
    // The smallest whole-pixel rectangle that encloses the lane's fractional one.
    item.rect = laneRect(ref.index).toAlignedRect();
    return item;
  }
  if (ref.kind == ItemKind::more) {
    const MoreChip& chip = more_[static_cast<std::size_t>(ref.index)];
    item.name = l10n::tr("ещё {n}", {{"n", static_cast<qint64>(chip.hidden.size())}});
    item.rect = moreRect(chip).toAlignedRect();
    return item;
  }
  const Placed& box = boxes_[static_cast<std::size_t>(ref.index)];
  item.rect = boxRect(box).toAlignedRect();
  if (box.occurrence) {
    const models::EventOccurrence& o = *box.occurrence;
    item.name = titleOf(o);
    QStringList parts{rangeOf(o)};
    // Trimming only tests whether there is a place to name; the text itself is passed on as
    // written.
    if (o.event && !o.event->location.trimmed().isEmpty()) parts << o.event->location;
    item.description = parts.join(QStringLiteral(" · "));
    return item;
  }
  const ChipLook look = lookOf(box.task);
  item.name = box.task->title;
  QStringList parts;
  // A task due on a day without a time has no hour to read out.
  if (box.task->dueAt && !box.task->dueAllDay) {
    parts << core::fmtTime(core::LocalZone::current()->toLocal(*box.task->dueAt));
  }
  if (look.projectName) parts << *look.projectName;
  item.description = parts.join(QStringLiteral(" · "));
  item.checked = box.task->isDone;
  // The toggle name is filled in only while the task can be edited and no change is pending.
  if (look.editable && !look.pending) item.toggleName = widgets::doneToggleName(box.task->isDone);
  return item;
}

QVariant DayColumn::inputMethodQuery(Qt::InputMethodQuery query) const {
  // With a focused item, the cursor rectangle is that item's place instead of a spot unrelated to
  // it in the tall column.
  if (query == Qt::ImCursorRectangle && focusedItem() >= 0) {
    return paintedItem(focusedItem()).rect;
  }
  return QWidget::inputMethodQuery(query);
}

void DayColumn::activateItem(int index) {
  // The index may come from an earlier list or be -1, so it is checked before the lookup.
  if (index < 0 || index >= paintedCount()) return;
  const ItemRef ref = items_[static_cast<std::size_t>(index)];
  if (ref.kind == ItemKind::lane) {
    openOccurrence(lanes_[static_cast<std::size_t>(ref.index)].occurrence);
    return;
  }
  if (ref.kind == ItemKind::more) {
    openDay();
    return;
  }
  const Placed& box = boxes_[static_cast<std::size_t>(ref.index)];
  if (box.occurrence) {
    openOccurrence(*box.occurrence);
  } else if (box.task) {
    // A task opens with the window as its parent, not this column.
    openTaskFromCalendar(jobs_, window(), container_, *box.task);
  }
}

void DayColumn::toggleItem(int index) {
  if (index < 0 || index >= paintedCount()) return;
  const ItemRef ref = items_[static_cast<std::size_t>(index)];
  // Only tasks have a done mark, so toggling anything else activates it instead.
  if (ref.kind != ItemKind::box || !boxes_[static_cast<std::size_t>(ref.index)].task) {
    activateItem(index);
    return;
  }
  const Placed& box = boxes_[static_cast<std::size_t>(ref.index)];
  // The same whole-pixel rectangle that paintEvent gives the chip, so the computed centre falls on
  // the mark as drawn.
  const QRectF r(boxRect(box).toAlignedRect());
  // As a tap on the done mark.
  chip::tap(jobs_, this, container_, lookOf(box.task), r, chip::toggleRect(this, r).center());
}

// Looks are keyed by the task object's address, so a task delivered as a new object finds no look
// until the matching chips arrive.
void DayColumn::setLooks(const TimeGridDayChips& chips) {
  looks_.clear();
  for (const ChipLook& look : chips.timed) {
    if (look.task) looks_.emplace(look.task.get(), look);
  }
  update();
}

ChipLook DayColumn::lookOf(const models::TaskPtr& task) const {
  if (const auto it = looks_.find(task.get()); it != looks_.end()) return it->second;
  // Between the day's two updates: the task alone, in the default colour.
  ChipLook look;
  look.task = task;
  look.color = defaultTaskColor;
  look.projectColor = defaultTaskColor;
  return look;
}

double DayColumn::lanesWidth() const {
  // The extra 4 units cover the 2 before the first lane and 2 after the last. Without lanes
  // nothing is set aside.
  return lanes_.empty() ? 0 : kLaneWidth * static_cast<double>(lanes_.size()) + 4;
}

// Geometry is computed in units and scaled back to pixels. At scale 1.5 a 300 px column is laid
// out as 200 units wide.
QRectF DayColumn::boxRect(const Placed& box) const {
  const double s = scale();
  const double w = width() / s;
  const QRectF r =
      single_ ? cascadeBoxGeometry(box, w, lanesWidth(), maxIndent_) : columnBoxGeometry(box, w);
  return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

QRectF DayColumn::moreRect(const MoreChip& chip) const { return boxRect(chip.slot); }

QRectF DayColumn::laneRect(int lane) const {
  const double s = scale();
  const Lane& l = lanes_[static_cast<std::size_t>(lane)];
  return QRectF((2 + kLaneWidth * lane) * s, l.top * s, kLaneWidth * s, (l.bottom - l.top) * s);
}

std::optional<QRectF> DayColumn::taskRect(const QString& taskId) const {
  for (const Placed& box : boxes_) {
    // A task hidden behind a "+N" chip gives no rectangle, as it has no place on screen.
    if (box.task && !box.hidden && box.task->id == taskId) return boxRect(box);
  }
  return std::nullopt;
}

// The pointer leads into looks_ and is no longer valid after the next setLooks, which clears the
// map.
const ChipLook* DayColumn::taskLook(const QString& taskId) const {
  for (const auto& [task, look] : looks_) {
    if (task->id == taskId) return &look;
  }
  return nullptr;
}

void DayColumn::resizeEvent(QResizeEvent* event) {
  overlay_->setGeometry(rect());
  // The cap depends only on the width in units, so a change of height alone keeps the present fit.
  if (width() / scale() != fittedWidth_) fitBoxes();
  QWidget::resizeEvent(event);
}

bool DayColumn::isToday() const {
  return core::LocalZone::current()->dateOf(clock_->now().toMSecsSinceEpoch()) == day_;
}

std::optional<double> DayColumn::nowLine() const {
  if (!isToday()) return std::nullopt;
  const auto zone = core::LocalZone::current();
  const qint64 minutes =
      (clock_->now().toMSecsSinceEpoch() - zone->toMs(day_, QTime(0, 0))) / kMsPerMinute;
  // The line is 2 units thick, and starting it 1 unit higher centres it on the minute.
  return minutesToPixels(static_cast<double>(minutes)) - 1;
}

// Both layers depend on the time: the column for today's tint and the task chips, the overlay for
// the current-time line.
void DayColumn::tick() {
  update();
  overlay_->update();
}

// Lists the texts a block has for its size, before lines are dropped for lack of height. The
// condition for the range must agree with paintBlock, where a narrow, low block in the one-day
// view leaves it out.
QStringList DayColumn::blockLines(const Placed& box) const {
  if (!box.occurrence) return {};
  const models::EventOccurrence& o = *box.occurrence;
  const double s = scale();
  const QRectF r = boxRect(box);
  QStringList lines{titleOf(o)};
  const bool wide = r.width() / s >= kWideBlock;
  if (!single_ || wide || r.height() / s >= kTallBlock) lines << rangeOf(o);
  if (o.event && !o.event->location.trimmed().isEmpty()) lines << o.event->location;
  return lines;
}

// The box must hold an occurrence, as it is dereferenced here. The rectangle is passed separately,
// so the same code paints in place, into a cached picture and into a drag image.
void DayColumn::paintBlock(QPainter& painter, const Placed& box, const QRectF& r,
                           std::int64_t boxColor) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const double s = m.uiScale();
  const QColor color = widgets::itemColor(boxColor);
  const QColor surface = widgets::roleColor(scheme.surface);
  const double radius = 4 * s;
  if (single_ && box.indent > 0) {
    // Stands out from the blocks it covers.
    painter.setPen(Qt::NoPen);
    // Two layers make a soft shadow: the outer one reaches 2 units out with an alpha of 15, the
    // inner one 1 unit with 22, and they add up near the block.
    for (int i = 2; i >= 1; --i) {
      painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.18 / (i + 1))));
      painter.drawRoundedRect(r.translated(0, 1 * s).adjusted(-i * s, -i * s, i * s, i * s),
                              radius + i * s, radius + i * s);
    }
  }
  const QColor fill = widgets::tintOver(color, 0.22, surface);
  if (r.width() < 3 * radius) {
    // A sliver in a crowded hour: square corners cost a fraction of round
    // ones, and nobody sees the difference at this width.
    painter.fillRect(QRectF(r.x(), r.y(), std::min(3 * s, r.width()), r.height()), color);
    // The tint starts after the bar, so a block of 3 units or less is bar alone.
    if (r.width() > 3 * s) painter.fillRect(r.adjusted(3 * s, 0, 0, 0), fill);
    return;
  }
  // The bar in the full colour, the fill over it past the bar's width.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(r, radius, radius);
  painter.setBrush(fill);
  painter.drawRoundedRect(r.adjusted(3 * s, 0, 0, 0), radius, radius);
  // Squares off the left corners of the fill, which gives the bar a straight inner edge while its
  // outer corners stay round.
  painter.fillRect(QRectF(r.x() + 3 * s, r.y(), radius, r.height()), fill);
  // Keeps the outline's pen and the clip set below from reaching the caller's later painting.
  painter.save();
  if (single_ && box.indent > 0) {
    painter.setPen(QPen(surface, 1.5 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r, 5 * s, 5 * s);
  }
  // Too narrow for a letter: the colour says enough.
  const QRectF text = r.adjusted(7 * s, 2 * s, -3 * s, -1 * s);
  if (text.width() >= 6 * s && text.height() >= 4 * s) {
    // Clipped to the block, so no glyph reaches into its neighbours.
    painter.setClipRect(r);
    const models::EventOccurrence& o = *box.occurrence;
    const QColor ink = widgets::roleColor(scheme.onSurface);
    const QColor muted = widgets::roleColor(scheme.onSurfaceVariant);
    const QString title = titleOf(o);
    const QString range = rangeOf(o);
    const QString place = o.event ? o.event->location.trimmed() : QString();
    const double w = text.width();
    // The lines the tile would show, top to bottom; a wide block's first
    // line has the range beside the title.
    struct Line {
      // One painted line. A non-empty range is drawn after the text on the same baseline, and
      // width is what remains for the text when an ellipsis is added.
      QString text;
      QFont font;
      QColor color;
      QString range;
      QFont rangeFont;
      double width = 0;  // the room for text
    };
    std::vector<Line> lines;
    const auto wrapped = [&](const QString& t, const QFont& f, const QColor& c) {
      // Each text may take two lines at most, so a long title leaves some height for the range and
      // the place.
      for (const QString& piece : wrappedLines(t, f, w, 2))
        lines.push_back({piece, f, c, {}, {}, w});
    };
    // The range keeps its full width and the title gives way. With 200 for text, a range of 70 and
    // a gap of 6, the title has 124.
    if (single_ && r.width() / s >= kWideBlock) {
      const QFont titleFont = m.font(13.5, font(), QFont::DemiBold);
      const QFont rangeFont = m.font(11.5, font());
      const double room =
          std::max(0.0, w - QFontMetricsF(rangeFont).horizontalAdvance(range) - 6 * s);
      lines.push_back({widgets::elidedText(QFontMetricsF(titleFont), title, Qt::ElideRight, room),
                       titleFont, ink, range, rangeFont, room});
      if (!place.isEmpty()) wrapped(place, m.font(11.5, font()), muted);
    } else if (single_) {
      const QFont titleFont = m.font(13, font(), QFont::DemiBold);
      lines.push_back({widgets::elidedText(QFontMetricsF(titleFont), title, Qt::ElideRight, w),
                       titleFont,
                       ink,
                       {},
                       {},
                       w});
      // In a low block the place gets the height that the range would have taken.
      if (r.height() / s >= kTallBlock) wrapped(range, m.font(11, font()), muted);
      if (!place.isEmpty()) wrapped(place, m.font(11.5, font()), muted);
    } else {
      wrapped(title, m.font(12, font(), QFont::DemiBold), ink);
      wrapped(range, m.font(10.5, font()), muted);
      if (!place.isEmpty()) wrapped(place, m.font(10.5, font()), muted);
    }
    // Whole lines only: a line cut through its letters reads as nothing.
    // The last line shown ends in "…" when the next has no room.
    std::size_t fit = 0;
    double used = 0;
    for (; fit < lines.size(); ++fit) {
      const double height = QFontMetricsF(lines[fit].font).height();
      // Compared with the block's own bottom and not the padded text area, so the last line may
      // use the padding below.
      if (text.top() + used + height > r.bottom()) break;
      used += height;
    }
    if (fit > 0 && fit < lines.size()) {
      Line& last = lines[fit - 1];
      // A line that was already elided keeps its single ellipsis.
      if (!last.text.endsWith(QChar(0x2026))) {
        // The ellipsis is added first and the whole elided again, so letters give way when the
        // line has no room for it.
        last.text = widgets::elidedText(QFontMetricsF(last.font), last.text + QChar(0x2026),
                                        Qt::ElideRight, last.width);
      }
    }
    double y = text.top();
    for (std::size_t i = 0; i < fit; ++i) {
      const Line& line = lines[i];
      const QFontMetricsF fm(line.font);
      painter.setFont(line.font);
      painter.setPen(line.color);
      painter.drawText(QPointF(text.left(), y + fm.ascent()), line.text);
      if (!line.range.isEmpty()) {
        painter.setFont(line.rangeFont);
        // The range has its own font but uses the title's ascent, so both sit on one baseline.
        painter.setPen(muted);
        painter.drawText(
            QPointF(text.left() + fm.horizontalAdvance(line.text) + 6 * s, y + fm.ascent()),
            line.range);
      }
      y += fm.height();
    }
  }
  painter.restore();
}

// Paints a block through the picture cache. The device position is split into whole pixels, which
// only say where the picture goes, and a fraction, which is part of the key because it changes the
// antialiased edges.
void DayColumn::paintBlockTile(QPainter& painter, const Placed& box, const QRectF& r,
                               std::int64_t boxColor, const QString& fontKey) const {
  const double s = scale();
  const bool raised = single_ && box.indent > 0;
  // A raised block's shadow and outline reach past it.
  const QRectF bounds = raised ? r.adjusted(-2 * s, -1 * s, 2 * s, 3 * s) : r;
  // Includes the device's pixel ratio, so the steps below work in real pixels.
  const QTransform device = painter.deviceTransform();
  const QRectF area = device.mapRect(bounds);
  // Pictures only where pixels are painted: a printer or a recording device
  // gets the shapes and texts themselves.
  const QPaintEngine* engine = painter.paintEngine();
  // Turned, sheared, mirrored or unevenly scaled output does not match a picture made at one plain
  // ratio, so such blocks are painted directly, as are very large ones.
  if (!engine || engine->type() != QPaintEngine::Raster || device.type() > QTransform::TxScale ||
      device.m11() != device.m22() || device.m11() <= 0 ||
      area.width() * area.height() > kLargestTile) {
    paintBlock(painter, box, r, boxColor);
    return;
  }
  const qreal ratio = device.m11();
  const QPointF at = device.map(r.topLeft());
  // For a left edge at 10.25 the whole part is 10, and the remaining 0.25 enters the key as 2
  // eighths.
  const QPoint whole(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const models::EventOccurrence& o = *box.occurrence;
  TileKey key{titleOf(o),
              rangeOf(o),
              o.event ? o.event->location : QString(),
              fontKey,
              boxColor,
              scheme.surface,
              scheme.onSurface,
              scheme.onSurfaceVariant,
              eighths(r.width() * ratio),
              eighths(r.height() * ratio),
              eighths(at.x() - whole.x()),
              eighths(at.y() - whole.y()),
              static_cast<int>(std::lround(s * 100)),
              ratio,
              single_,
              raised};
  // Only the GUI thread paints.
  static BlockTiles tiles;
  const Tile* tile = tiles.find(key);
  if (!tile) {
    // One more pixel on every side holds the antialiased edges. An area from 10.25 to 110.25 with
    // a whole part of 10 gives the origin -1 and a picture 103 pixels wide.
    const QPoint origin(static_cast<int>(std::floor(area.left())) - 1 - whole.x(),
                        static_cast<int>(std::floor(area.top())) - 1 - whole.y());
    const QSize size(static_cast<int>(std::ceil(area.right())) + 1 - whole.x() - origin.x(),
                     static_cast<int>(std::ceil(area.bottom())) + 1 - whole.y() - origin.y());
    Tile made{QPixmap(size), origin};
    // Set before painting, so the painter works in logical units and the picture is drawn back
    // pixel for pixel.
    made.pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and what the block leaves uncovered has to stay
    // see-through.
    made.pixmap.fill(Qt::transparent);
    QPainter p(&made.pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The block falls between device pixels in its picture as it does here.
    p.translate((at.x() - whole.x() - origin.x()) / ratio - r.x(),
                (at.y() - whole.y() - origin.y()) / ratio - r.y());
    paintBlock(p, box, r, boxColor);
    // Painting must end before the pixmap is moved into the cache.
    p.end();
    tile = tiles.insert(key, std::move(made));
  }
  // The target is a whole device pixel mapped back to painter coordinates, so the picture is not
  // resampled and its letters stay sharp.
  painter.drawPixmap(device.inverted().map(QPointF(whole + tile->origin)), tile->pixmap);
}

void DayColumn::paintLane(QPainter& painter, const Lane& lane, const QRectF& r) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const double s = m.uiScale();
  const QColor color = widgets::itemColor(lane.color);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(QRectF(r.x() + 1 * s, r.y(), 3 * s, r.height()), 2 * s, 2 * s);
  const QFont font = m.font(10.5, this->font(), QFont::DemiBold);
  const QFontMetricsF fm(font);
  const QString title = titleOf(lane.occurrence);
  painter.setFont(font);
  painter.setPen(widgets::tintOver(widgets::roleColor(scheme.onSurface), 0.35, color));
  const double height = lane.bottom - lane.top;
  // A lane of 500 units has titles at 4, 228 and 452. The last has 48 units left, which is more
  // than 40, and is elided to that length.
  for (double start = kLaneTitleStart; height - start > kLaneTitleRoom; start += kLaneTitleEvery) {
    const double length = std::min(kLaneTitleLength, height - start) * s;
    painter.save();
    // A quarter turn clockwise: the title reads from top to bottom.
    painter.translate(r.x() + 5 * s, r.y() + start * s);
    painter.rotate(90);
    // After the turn, x runs down the lane and y runs to the left, so the negative offset moves
    // the baseline right, to centre the text in the space beside the bar.
    painter.drawText(QPointF(0, -(r.width() - 5 * s - fm.height()) / 2 - fm.descent()),
                     widgets::elidedText(fm, title, Qt::ElideRight, length));
    painter.restore();
  }
}

void DayColumn::paintMore(QPainter& painter, const MoreChip& chip, const QRectF& r) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const double s = m.uiScale();
  painter.save();
  painter.setPen(QPen(widgets::roleColor(scheme.outline), 1 * s));
  painter.setBrush(widgets::roleColor(scheme.secondaryContainer));
  // Half a unit inwards on each side keeps the 1-unit outline inside the chip.
  painter.drawRoundedRect(r.adjusted(0.5 * s, 0.5 * s, -0.5 * s, -0.5 * s), 4 * s, 4 * s);
  // The count, smaller where the chip is narrow (large text in a narrow
  // window): it is the one sign of what is hidden, so it is never cut.
  const QString count = QStringLiteral("+") + QString::number(chip.hidden.size());
  QFont font = m.font(11, this->font(), QFont::DemiBold);
  const double room = r.width() - 4 * s;
  const double wide = QFontMetricsF(font).horizontalAdvance(count);
  // A count 24 wide in a room of 18 takes a 12 px font down to 9 px; the lower bound keeps the
  // size valid.
  if (wide > room && room > 0) font.setPixelSize(std::max(1, int(font.pixelSize() * room / wide)));
  const QFontMetricsF fm(font);
  painter.setFont(font);
  painter.setPen(widgets::roleColor(scheme.onSecondaryContainer));
  // The count sits in a band at the top of the chip, and in a low chip the band is the chip's own
  // height.
  const QRectF band(r.left(), r.top(), r.width(), std::min(r.height(), fm.height() + 4 * s));
  painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, count);
  painter.restore();
}

// Paints from back to front: tint and hour lines, lanes, event blocks, task chips, "+N" chips and
// the focus ring. The hit tests in mousePressEvent follow the reverse order and must change with
// it.
void DayColumn::paintEvent(QPaintEvent* event) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const double s = m.uiScale();
  QPainter painter(this);
  const QRectF dirty = event->rect();
  if (isToday()) widgets::fillInBands(painter, rect(), widgets::roleColor(scheme.primary, 0.03));
  const QColor line = widgets::roleColor(scheme.outlineVariant, 0.35);
  widgets::fillInBands(painter, widgets::snappedToDevicePixels(painter, QRectF(0, 0, 1, height())),
                       line);
  // Lines only between hours; the day's top and bottom edges get none. They are drawn before
  // antialiasing is turned on.
  for (int h = 1; h < 24; ++h) {
    painter.fillRect(
        widgets::snappedToDevicePixels(painter, QRectF(0, h * hourHeight * s, width(), 1)), line);
  }

  painter.setRenderHint(QPainter::Antialiasing);
  // Built once for the whole pass, as every block's key needs the same string.
  const QString fontKey = font().key();
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    const QRectF r = laneRect(static_cast<int>(i));
    // Anything outside the area to repaint is skipped, which matters when only a small part
    // changed.
    if (r.intersects(dirty)) paintLane(painter, lanes_[i], r);
  }
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const Placed& box = boxes_[i];
    if (!box.occurrence || box.hidden) continue;
    const QRectF r = boxRect(box);
    if (r.width() <= 0 || r.height() <= 0 || !r.intersects(dirty)) continue;
    // Event and start together name the dragged occurrence, since a repeating event can appear
    // more than once with the same event object.
    const bool faded = dragging_ && dragging_->first == box.occurrence->event.get() &&
                       dragging_->second == box.occurrence->start.toMSecsSinceEpoch();
    if (faded) {
      painter.setOpacity(CalendarDraggable::kFadedOpacity);
      paintBlock(painter, box, r, colors_[i]);
      painter.setOpacity(1.0);
    } else {
      paintBlockTile(painter, box, r, colors_[i], fontKey);
    }
  }
  // The task chips lie above every event block.
  const QDateTime now = clock_->now();
  for (const Placed& box : boxes_) {
    if (!box.task || box.hidden) continue;
    // Chips are painted on whole pixels, and taskAt and startTaskDrag round the same way, so hits
    // and drag images match what is seen.
    const QRectF r = QRectF(boxRect(box).toAlignedRect());
    if (r.width() <= 0 || r.height() <= 0 || !r.intersects(dirty)) continue;
    // With no task being dragged the pointer is null and matches none of these boxes.
    painter.setOpacity(box.task.get() == draggingTask_ ? CalendarDraggable::kFadedOpacity : 1.0);
    chip::paint(painter, this, r, lookOf(box.task), true, now);
  }
  // The last chip may have been a faded one, and what follows must be opaque.
  painter.setOpacity(1.0);
  for (const MoreChip& chip : more_) {
    const QRectF r = moreRect(chip);
    if (r.intersects(dirty)) paintMore(painter, chip, r);
  }
  paintFocusRing(painter);
}

void DayColumn::paintOverlay(QPainter& painter) const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  const double s = m.uiScale();
  const double w = width() / s;
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = widgets::roleColor(scheme.primary);
  // Present while a long press on empty space is held, and cleared on release or cancel.
  if (newMinute_) {
    const int minute = *newMinute_;
    // The preview begins to the right of the lanes, so it does not cover them.
    const double left = lanesWidth() + 1;
    const QRectF r(left * s, (minutesToPixels(minute) + 1) * s, (w - left - 1) * s,
                   kPreviewHeight * s);
    painter.setPen(QPen(primary, 1.5 * s));
    painter.setBrush(widgets::tintOver(primary, 0.25, widgets::roleColor(scheme.surface)));
    painter.drawRoundedRect(r, 4 * s, 4 * s);
    const QDateTime start = timeOfMinutes(day_, minute);
    const QDateTime end = timeOfMinutes(day_, minute + 60);
    const QPointF at = r.topLeft() + QPointF(6 * s, 3 * s);
    // The first line's height places the second directly below it.
    const double used =
        drawLine(painter, l10n::tr("Новое событие"), m.font(12, font(), QFont::DemiBold), at,
                 r.width() - 12 * s, widgets::roleColor(scheme.onSurface));
    drawLine(painter, core::fmtTime(start) + QChar(0x2013) + core::fmtTime(end),
             m.font(10.5, font()), at + QPointF(0, used), r.width() - 12 * s,
             widgets::roleColor(scheme.onSurface));
  }
  if (dropMinute_) {
    // Both the label's pill and the 2-unit line are centred on this height.
    const double y = (minutesToPixels(*dropMinute_) - 1) * s;
    const QFont labelFont = m.font(10.5, font());
    const QFontMetricsF fm(labelFont);
    const QString label = core::fmtTime(timeOfMinutes(day_, *dropMinute_));
    const QRectF pill(0, y - fm.height() / 2 - 1 * s, fm.horizontalAdvance(label) + 8 * s,
                      fm.height() + 2 * s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawRoundedRect(pill, 4 * s, 4 * s);
    painter.fillRect(QRectF(pill.right(), y - 1 * s, width() - pill.right(), 2 * s), primary);
    painter.setFont(labelFont);
    painter.setPen(widgets::roleColor(scheme.onPrimary));
    painter.drawText(pill, Qt::AlignCenter, label);
  }
  if (const auto y = nowLine()) {
    const QColor red(0xE5, 0x39, 0x35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawRect(QRectF(0, *y * s, width(), 2 * s));
    // The dot is centred on the middle of the 2-unit line and touches the column's left edge.
    painter.drawEllipse(QPointF(4 * s, (*y + 1) * s), 4 * s, 4 * s);
  }
}

// ---- hit tests and gestures ----

int DayColumn::boxAt(QPointF pos) const {
  // The topmost first: later boxes are drawn over earlier ones.
  for (int i = static_cast<int>(boxes_.size()) - 1; i >= 0; --i) {
    const Placed& box = boxes_[static_cast<std::size_t>(i)];
    // Tasks share the list with events, so they are passed over here; taskAt finds them.
    if (box.occurrence && !box.hidden && boxRect(box).contains(pos)) return i;
  }
  return -1;
}

int DayColumn::taskAt(QPointF pos) const {
  for (int i = static_cast<int>(boxes_.size()) - 1; i >= 0; --i) {
    const Placed& box = boxes_[static_cast<std::size_t>(i)];
    // Tests the rounded rectangle that was painted, so a click on the chip's outermost pixel still
    // counts.
    if (box.task && !box.hidden && QRectF(boxRect(box).toAlignedRect()).contains(pos)) return i;
  }
  return -1;
}

int DayColumn::moreAt(QPointF pos) const {
  for (std::size_t i = 0; i < more_.size(); ++i) {
    if (moreRect(more_[i]).contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

int DayColumn::laneAt(QPointF pos) const {
  for (int i = 0; i < laneCount(); ++i) {
    if (laneRect(i).contains(pos)) return i;
  }
  return -1;
}

void DayColumn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // A second button while a press is held cancels it, as a second finger
    // would.
    if (tracker_.held()) cancelPress();
    event->accept();
    return;
  }
  pressAt_ = event->position();
  // The "+N" chips lie above everything.
  if ((pressIndex_ = moreAt(pressAt_)) >= 0) {
    pressOn_ = Press::more;
    // The press knows an index within its kind, and itemOf turns it into the keyboard's order so
    // that the focus follows the click.
    clickedItem(itemOf(ItemKind::more, pressIndex_));
  } else if ((pressIndex_ = taskAt(pressAt_)) >= 0) {
    // Tasks are tested before blocks because they are painted above them.
    pressOn_ = Press::task;
    clickedItem(itemOf(ItemKind::box, pressIndex_));
  } else if ((pressIndex_ = boxAt(pressAt_)) >= 0) {
    pressOn_ = Press::block;
    clickedItem(itemOf(ItemKind::box, pressIndex_));
  } else if ((pressIndex_ = laneAt(pressAt_)) >= 0) {
    pressOn_ = Press::lane;
    clickedItem(itemOf(ItemKind::lane, pressIndex_));
  } else {
    // Empty space: a tap, a long press or a swipe is still possible, and the release decides.
    pressOn_ = Press::pending;
  }
  // On empty space a press held still grows long and one moved sideways pages.
  const bool empty = pressOn_ == Press::pending;
  // Screen positions keep the measured distance right even if the column moves under the pointer
  // during the gesture.
  tracker_.press(event->globalPosition(), Qt::LeftButton, event->modifiers(),
                 {.swipes = empty, .longPress = empty});
  event->accept();
}

void DayColumn::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  // With no press held, a move only updates the cursor.
  if (!tracker_.held() && !(event->buttons() & Qt::LeftButton)) {
    setCursor(taskAt(at) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
    return;
  }
  using Gesture = widgets::PressTracker::Gesture;
  switch (tracker_.move(event->globalPosition())) {
    case Gesture::swipeHorizontal:
      // The move that starts the swipe reports all of it.
      emit swipeMoved(tracker_.started() ? tracker_.offset().x() : tracker_.step().x());
      break;
    case Gesture::swipeVertical:
      tracker_.cancel();  // up or down is the scroll area's
      break;
    case Gesture::longPress: {
      const int minute = pressMinutes(at.y() / scale());
      // Compared as an optional, so an unset minute counts as different; within the same minute
      // step nothing is repainted.
      if (minute != newMinute_) {
        newMinute_ = minute;
        overlay_->update();
      }
      break;
    }
    case Gesture::drag:
      // The press ends before the drag takes over, so a later release is not read as a tap.
      tracker_.cancel();
      if (pressOn_ == Press::block) {
        startBlockDrag(pressIndex_, pressAt_);
        // Returns without using the column again, since a drop may have rebuilt the grid.
        return;
      }
      if (pressOn_ == Press::task) {
        startTaskDrag(pressIndex_, pressAt_);
        return;
      }
      break;  // a lane moved off is no tap
    default:
      break;
  }
  event->accept();
}

void DayColumn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // What was pressed and what gesture it became are combined here, so each case below is a single
  // decision.
  const Press press = releasedAs(tracker_.release(event->globalPosition()));
  switch (press) {
    case Press::pending:
      createAt(clickMinutes(event->position().y() / scale()));
      break;
    case Press::longPress: {
      // The preview is taken away before the editor opens, and its minute is what the new event
      // gets.
      const std::optional<int> minute = std::exchange(newMinute_, std::nullopt);
      overlay_->update();
      if (minute) createAt(*minute);
      break;
    }
    case Press::swipe:
      emit swipeEnded();
      break;
    case Press::block:
      if (pressIndex_ >= 0 && pressIndex_ < static_cast<int>(boxes_.size())) {
        openOccurrence(*boxes_[static_cast<std::size_t>(pressIndex_)].occurrence);
      }
      break;
    case Press::lane:
      if (pressIndex_ >= 0 && pressIndex_ < laneCount()) {
        openOccurrence(lanes_[static_cast<std::size_t>(pressIndex_)].occurrence);
      }
      break;
    case Press::more:
      openDay();
      break;
    case Press::task:
      // The same chip must still be under the pointer. That also confirms that the index names a
      // shown task if the data changed during the press.
      if (pressIndex_ >= 0 && pressIndex_ < static_cast<int>(boxes_.size()) &&
          taskAt(event->position()) == pressIndex_) {
        const Placed& box = boxes_[static_cast<std::size_t>(pressIndex_)];
        chip::tap(jobs_, this, container_, lookOf(box.task), QRectF(boxRect(box).toAlignedRect()),
                  event->position());
      }
      break;
    case Press::none:
      break;
  }
  event->accept();
}

// Only a tap acts on the pressed item. A long press and a sideways swipe have results of their
// own, and other gestures give none.
DayColumn::Press DayColumn::releasedAs(widgets::PressTracker::Gesture gesture) const {
  switch (gesture) {
    case widgets::PressTracker::Gesture::tap:
      return pressOn_;
    case widgets::PressTracker::Gesture::longPress:
      return Press::longPress;
    case widgets::PressTracker::Gesture::swipeHorizontal:
      return Press::swipe;
    default:
      return Press::none;
  }
}

void DayColumn::keyPressEvent(QKeyEvent* event) {
  // Escape is taken only while a press is held; otherwise it goes on like any other key.
  if (event->key() == Qt::Key_Escape && tracker_.held()) {
    cancelPress();
    event->accept();
    return;
  }
  // Item keys wait until the press is over, so the keyboard cannot act in the middle of a pointer
  // gesture.
  if (!tracker_.held() && itemKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DayColumn::focusInEvent(QFocusEvent* event) {
  itemsFocusIn(event->reason());
  QWidget::focusInEvent(event);
}

void DayColumn::focusOutEvent(QFocusEvent* event) {
  // The focus ring is painted by this widget, so losing focus needs a repaint.
  update();
  QWidget::focusOutEvent(event);
}

void DayColumn::cancelPress() {
  // Whoever followed swipeMoved also hears that the swipe is over. The gesture is read before the
  // tracker is cancelled.
  if (tracker_.gesture() == widgets::PressTracker::Gesture::swipeHorizontal) emit swipeEnded();
  tracker_.cancel();
  if (newMinute_) {
    newMinute_.reset();
    overlay_->update();
  }
}

void DayColumn::createAt(int minutes) {
  const QDateTime start = timeOfMinutes(day_, minutes);
  // Creating an event in a column also makes its day the focused one.
  container_.notifier(state::focusedDayProvider).set(day_);
  models::CalendarEvent event = newEvent(container_, start);
  jobs_.run(QStringLiteral("calendar.new"),
            openEventEditor(window(), container_, std::move(event)));
}

void DayColumn::openDay() {
  // The window's: the list outlives this column if the grid is rebuilt.
  jobs_.run(QStringLiteral("calendar.day.list"), openDayList(window(), container_, day_));
}

void DayColumn::openOccurrence(const models::EventOccurrence& occurrence) {
  // An occurrence without its event has nothing to edit.
  if (!occurrence.event) return;
  jobs_.run(QStringLiteral("calendar.event.open"),
            openEventEditor(window(), container_, *occurrence.event, occurrence));
}

bool DayColumn::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int task = taskAt(help->pos());
    // A task chip covers the lanes, so a lane is looked up only where there is no chip.
    const int lane = task >= 0 ? -1 : laneAt(help->pos());
    if (task >= 0) {
      const Placed& box = boxes_[static_cast<std::size_t>(task)];
      widgets::showToolTipText(help->globalPos(), chip::toolTip(lookOf(box.task), *clock_), this,
                               boxRect(box).toAlignedRect());
    } else if (lane >= 0) {
      // The title is someone else's text: shown as written, never as markup.
      const QString title = titleOf(lanes_[static_cast<std::size_t>(lane)].occurrence);
      widgets::showToolTipText(help->globalPos(), title, this);
    } else {
      // Over anything else a tooltip still showing from an earlier item is taken away.
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

// ---- dragging out ----

void DayColumn::startBlockDrag(int index, QPointF grab) {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return;
  // A copy, because new data may replace boxes_ while the drag is under way and the image and key
  // still need this box.
  const Placed box = boxes_[static_cast<std::size_t>(index)];
  CalendarDragItem item{nullptr, box.occurrence};
  if (!canDrag(container_, item)) return;
  const QRectF r = boxRect(box);
  // Rounding could bring a thin block to zero pixels, and the drag image needs at least one each
  // way.
  const QSize size = r.size().toSize().expandedTo(QSize(1, 1));
  // Where the block was gripped, measured from its top left, so the image stays in place under the
  // pointer.
  const QPoint hotSpot = (grab - r.topLeft()).toPoint();

  // The block as drawn, on a raised surface at the drag image's opacity.
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& scheme = widgets::Theme::scheme(this);
  DragStart start{item, size, hotSpot, [&](QPainter& painter) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    const double radius = m.scaled(CalendarDraggable::kImageRadius);
                    QPainterPath rounded;
                    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
                    painter.setClipPath(rounded);
                    painter.setOpacity(CalendarDraggable::kImageOpacity);
                    painter.fillPath(rounded, widgets::roleColor(scheme.surfaceContainerHigh));
                    paintBlock(painter, box, QRectF(QPointF(0, 0), QSizeF(size)),
                               colors_[static_cast<std::size_t>(index)]);
                  }};
  start.framed = false;
  // Kept as an identity and not an index, so the right block stays faded if the day is laid out
  // again during the drag.
  dragging_ =
      std::make_pair(box.occurrence->event.get(), box.occurrence->start.toMSecsSinceEpoch());
  update();
  // The drop may rebuild the grid and this column with it.
  if (!startCalendarDrag(this, container_, start)) return;
  // Reached only when startCalendarDrag returns true; the fade then ends.
  dragging_.reset();
  update();
}

void DayColumn::startTaskDrag(int index, QPointF grab) {
  if (index < 0 || index >= static_cast<int>(boxes_.size())) return;
  const Placed box = boxes_[static_cast<std::size_t>(index)];
  if (!box.task) return;
  const QRect r = boxRect(box).toAlignedRect();
  // The plain pointer is only compared while painting, not dereferenced, so it does not have to
  // keep the task alive.
  draggingTask_ = box.task.get();
  update();
  // The image has the chip's width, and the pointer keeps its grab point.
  if (!chip::drag(this, container_, lookOf(box.task), r.size().expandedTo(QSize(1, 1)),
                  (grab - QPointF(r.topLeft())).toPoint(), true, clock_->now()))
    return;
  draggingTask_ = nullptr;
  update();
}

// ---- dropping in ----

std::optional<int> DayColumn::dropMinuteOf(const QDropEvent* event, CalendarDragItem* item) const {
  const std::optional<CalendarDrop> drop = calendarDropOf(event);
  // No minute means that this column does not take the drag, either because it carries no calendar
  // item or because the item may not be moved.
  if (!drop || !canDrag(container_, drop->item)) return std::nullopt;
  // Hovering passes null and needs only the minute; the drop also wants the item.
  if (item) *item = drop->item;
  // The image's top edge says where the item would start.
  return dropMinutes(drop->imageTopLeft.y() / scale());
}

void DayColumn::dragEnterEvent(QDragEnterEvent* event) {
  // While anything is dragged no press of this column is live.
  cancelPress();
  const std::optional<int> minute = dropMinuteOf(event, nullptr);
  if (!minute) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Shows the indicator at once, without waiting for the first move.
  dropMinute_ = minute;
  overlay_->update();
}

void DayColumn::dragMoveEvent(QDragMoveEvent* event) {
  const std::optional<int> minute = dropMinuteOf(event, nullptr);
  if (!minute) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Only a new minute repaints.
  if (minute != dropMinute_) {
    dropMinute_ = minute;
    overlay_->update();
  }
}

void DayColumn::dragLeaveEvent(QDragLeaveEvent* event) {
  // Only a visible indicator needs a repaint.
  if (dropMinute_) {
    dropMinute_.reset();
    overlay_->update();
  }
  event->accept();
}

void DayColumn::dropEvent(QDropEvent* event) {
  CalendarDragItem item;
  // Worked out again from the drop itself and not taken from dropMinute_, so the final position
  // counts. It also fills in the item to move.
  const std::optional<int> minute = dropMinuteOf(event, &item);
  // The indicator goes whether or not the drop is accepted.
  dropMinute_.reset();
  overlay_->update();
  if (!minute) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  jobs_.run(QStringLiteral("calendar.drag.move"),
            moveToTime(this, container_, std::move(item), timeOfMinutes(day_, *minute)));
}

}  // namespace features::calendar::detail
