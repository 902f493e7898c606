/*
 * Draws and runs the controls for a two-step level, where 3 means yes and 1 means no: a single
 * choice, a filter that can hold both, one or neither, and a painted mark. The choice and the
 * filter are built from the same half-pill segments, which report a request and leave the decision
 * to their owner. The owner's callback gets the new value, and the shown state follows when the
 * owner sets it back. A helper object watches a pair of segments and stacks them when the width
 * runs short.
 */
#include "features/tasks/level_controls.h"

#include "widgets/check_state.h"
#include "widgets/icons.h"
#include "widgets/metrics.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace features::tasks {

namespace {

constexpr QRgb kSetLevelRed = 0xFFE53935;

// Sizes before scaling; Metrics::px() turns them into pixels where they are used.
constexpr double kSelectorHeight = 40;
constexpr double kFilterHeight = 32;  // the compact form of the toolbar
constexpr double kSegmentIcon = 18;
constexpr double kFilterIcon = 20;
constexpr double kFilterGap = 6;

// Normalizing first lets a stored level other than 1 or 3 still fall on one side, so the selector
// always has exactly one segment selected.
bool isYes(int64_t level) { return models::Level::normalize(level) == models::Level::yes.value; }

// The icon of the filter, carrying its tooltip.
class FilterIcon final : public QWidget {
 public:
  FilterIcon(QString iconName, QWidget* parent) : QWidget(parent), iconName_(std::move(iconName)) {
    const int side = widgets::Metrics::of(parent).px(kFilterIcon);
    setFixedSize(side, side);
  }

 protected:
  // The colour is looked up at each paint, so a repaint is enough to follow a changed theme.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    widgets::paintIcon(painter, QRectF(rect()), iconName_,
                       widgets::roleColor(widgets::Theme::scheme(this).outline));
  }

 private:
  QString iconName_;
};

// Watches the owner of a pair of segments; see stackWhenNarrow.
class PairStacker final : public QObject {
 public:
  // Being a child of the owner, it lives as long as the owner does and nobody has to keep a
  // pointer to it. The first arrange() covers the state before any event arrives.
  PairStacker(QWidget* owner, LevelSegment* first, LevelSegment* second)
      : QObject(owner), owner_(owner), first_(first), second_(second) {
    owner->installEventFilter(this);
    arrange();
  }

  // A resize changes the room there is; a layout request comes when a segment's size hint changes,
  // for example with its font. The event is passed on, so the owner still handles it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
      arrange();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // With hints of 120 and 90 the minimum width becomes 120; at a width of 209 the pair stacks, at
  // 210 it stands side by side. The explicit minimum replaces the layout's own, which side by side
  // would need room for both.
  void arrange() {
    if (!first_ || !second_) return;
    auto* row = qobject_cast<QBoxLayout*>(owner_->layout());
    if (!row) return;
    const int a = first_->sizeHint().width(), b = second_->sizeHint().width();
    // The owner may narrow to its wider segment: the pair then stacks.
    if (owner_->minimumWidth() != std::max(a, b)) owner_->setMinimumWidth(std::max(a, b));
    const bool stacked = owner_->width() < a + b;
    const auto direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the direction causes new layout requests that lead back here, and this return ends
    // the round. It also means that the spacing set by the caller stands until the pair first
    // stacks.
    if (row->direction() == direction) return;
    row->setDirection(direction);
    row->setSpacing(stacked ? widgets::Metrics::of(owner_).px(4) : 0);
    first_->setWhole(stacked);
    second_->setWhole(stacked);
  }

  QWidget* owner_;
  // Guarded pointers, because the segments can be destroyed before this object while the owner
  // deletes its children.
  QPointer<LevelSegment> first_;
  QPointer<LevelSegment> second_;
};

}  // namespace

// The owner needs a box layout by now: without one arrange() does nothing until a later resize or
// layout request.
void stackWhenNarrow(QWidget* owner, LevelSegment* first, LevelSegment* second) {
  new PairStacker(owner, first, second);
}

// Tests the level as given, without normalizing: 3 and above take the red, 2 and below the outline
// colour.
QColor levelColor(int64_t level, const core::ColorScheme& scheme) {
  return widgets::roleColor(level >= 3 ? kSetLevelRed : scheme.outline);
}

// ---- LevelSegment -----------------------------------------------------------

LevelSegment::LevelSegment(Edge edge, QString text, QString iconName, double height,
                           QWidget* parent)
    : QAbstractButton(parent), edge_(edge), iconName_(std::move(iconName)), height_(height) {
  // Announced as a toggle with its state.
  widgets::actOnCheck(
      this, [this](bool on) { emit asked(on); }, [this] { return selected_; });
  widgets::setButtonText(this, text);
  // Takes the plain text, since text() now holds doubled ampersands that a screen reader should
  // not get.
  setAccessibleName(text);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  widgets::setTextRole(this, widgets::TextRole::labelLarge);
  setFont(widgets::Metrics::of(parent).font(widgets::TextRole::labelLarge, font()));
}

// A stacked segment is drawn as a full pill, a joined one as half of it. The size hint does not
// depend on this, so a repaint is enough.
void LevelSegment::setWhole(bool whole) {
  if (whole == whole_) return;
  whole_ = whole;
  update();
}

// Stores selected_ before the early return, because the callback given to actOnCheck in the
// constructor answers from it, even when the button already shows that state.
void LevelSegment::setSelected(bool selected) {
  selected_ = selected;
  if (selected == isChecked()) return;
  widgets::setShownChecked(this, selected);
  update();
}

QSize LevelSegment::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFontMetrics fm(font());
  // The label's width with the "&&" of setButtonText read as one "&".
  int w = fm.horizontalAdvance(text().replace(QStringLiteral("&&"), QStringLiteral("&")));
  if (!iconName_.isEmpty()) w += m.px(kSegmentIcon) + m.px(8);
  // At a scale of one, a label 60 wide with an icon gives 60 + 18 + 8 + 2 * 12 = 110.
  return {w + 2 * m.px(12), m.px(height_)};
}

// The new size hint has to reach the layout; the layout request that follows also makes the
// stacker compare the widths again.
void LevelSegment::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
  QAbstractButton::changeEvent(event);
}

void LevelSegment::paintEvent(QPaintEvent*) {
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  // A pill cut in two: the outer side of each half is rounded.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height as radius turns the rounded side into a semicircle. The inset of half a pixel
  // keeps the outline, one pixel wide, inside the widget.
  const double r = box.height() / 2;
  QPainterPath path;
  if (whole_) {
    path.addRoundedRect(box, r, r);
  } else if (edge_ == Edge::first) {
    path.moveTo(box.right(), box.top());
    path.lineTo(box.left() + r, box.top());
    // Angles count counterclockwise from the right: from the top at 90 degrees, a sweep of 180
    // runs over the left side to the bottom. The other half sweeps by -180, over the right side.
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 90, 180);
    path.lineTo(box.right(), box.bottom());
  } else {
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -180);
    path.lineTo(box.left(), box.bottom());
  }
  // Adds the straight inner edge; the full pill is closed already.
  if (!whole_) path.closeSubpath();

  // The selected half is the stronger one, as the kit's choices are.
  const QColor ink =
      widgets::roleColor(isChecked() ? s.onPrimary : s.onSurface, isEnabled() ? 1.0 : 0.38);
  if (isChecked()) painter.fillPath(path, widgets::roleColor(s.primary, isEnabled() ? 1.0 : 0.38));
  // Hover and press layers of the ink colour.
  if (isDown()) {
    // Press is tested before hover, because the pointer is normally over the button while it is
    // held down.
    painter.fillPath(path, widgets::roleColor(ink.rgba(), 0.12));
  } else if (underMouse()) {
    painter.fillPath(path, widgets::roleColor(ink.rgba(), 0.08));
  }
  painter.setPen(QPen(widgets::roleColor(s.outline), 1));
  painter.drawPath(path);
  // Drawn after the outline, so the thicker focus ring covers it.
  if (hasFocus()) {
    painter.setPen(QPen(widgets::roleColor(s.primary), 2));
    painter.drawPath(path);
  }

  const QString label = text().replace(QStringLiteral("&&"), QStringLiteral("&"));
  const QFontMetrics fm(font());
  const int iconSide = iconName_.isEmpty() ? 0 : m.px(kSegmentIcon);
  const int gap = iconName_.isEmpty() ? 0 : m.px(8);
  const int contentW = iconSide + gap + fm.horizontalAdvance(label);
  // Centres icon and label as one block: content 86 wide in 110 starts at 12. In a width of 80 it
  // starts at 0, so a label that is too long loses its end and not its beginning.
  double x = std::max(0.0, (width() - contentW) / 2.0);
  if (iconSide > 0) {
    widgets::paintIcon(painter, QRectF(x, (height() - iconSide) / 2.0, iconSide, iconSide),
                       iconName_, ink);
    x += iconSide + gap;
  }
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

// ---- LevelSelector ------------------------------------------------------------

LevelSelector::LevelSelector(int64_t value, std::function<void(int)> onChanged,
                             const QString& onLabel, const QString& offLabel,
                             const QString& iconName, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
  no_ = new LevelSegment(LevelSegment::Edge::first, offLabel, QString(), kSelectorHeight, this);
  yes_ = new LevelSegment(LevelSegment::Edge::last, onLabel, iconName, kSelectorHeight, this);
  no_->setObjectName(QStringLiteral("levelNo"));
  yes_->setObjectName(QStringLiteral("levelYes"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Equal stretch makes both halves equally wide, whatever their labels.
  row->addWidget(no_, 1);
  row->addWidget(yes_, 1);
  for (LevelSegment* segment : {no_, yes_}) {
    const int level = segment == yes_ ? 3 : 1;
    // A choice of the selected one is made again, as a click on it always
    // was; the segment stays selected either way.
    connect(segment, &LevelSegment::asked, this, [this, level](bool) {
      if (onChanged_) onChanged_(level);
    });
  }
  // Needs the layout made above.
  stackWhenNarrow(this, no_, yes_);
  setValue(value);
}

// Keeps the value as given, while the segments show its normalized form. The click handlers do not
// call this, so value_ changes only when the owner does.
void LevelSelector::setValue(int64_t value) {
  value_ = value;
  no_->setSelected(!isYes(value));
  yes_->setSelected(isYes(value));
}

// ---- LevelFilter ----------------------------------------------------------------

LevelFilter::LevelFilter(const QString& tooltip, const QString& iconName, const QString& onLabel,
                         const QString& offLabel, LevelSet selected,
                         std::function<void(LevelSet)> onSelectionChanged, QWidget* parent)
    : QWidget(parent), onSelectionChanged_(std::move(onSelectionChanged)) {
  icon_ = new FilterIcon(iconName, this);
  widgets::setToolTipText(icon_, tooltip);
  icon_->setAccessibleName(tooltip);
  yes_ = new LevelSegment(LevelSegment::Edge::first, onLabel, QString(), kFilterHeight, this);
  no_ = new LevelSegment(LevelSegment::Edge::last, offLabel, QString(), kFilterHeight, this);
  yes_->setObjectName(QStringLiteral("levelYes"));
  no_->setObjectName(QStringLiteral("levelNo"));
  for (LevelSegment* segment : {yes_, no_}) {
    // The labels name just the two answers, so the tooltip is added to tell a screen reader what
    // is being filtered.
    segment->setAccessibleDescription(tooltip);
    const int level = segment == yes_ ? 3 : 1;
    connect(segment, &LevelSegment::asked, this, [this, level](bool on) { toggle(level, on); });
  }
  const widgets::Metrics m = widgets::Metrics::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(m.px(kFilterGap));
  row->addWidget(yes_);
  row->addWidget(no_);
  // Only as wide as its content.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setSelected(std::move(selected));
}

// The two segments are independent here: {1, 3} selects both and an empty set neither.
void LevelFilter::setSelected(LevelSet selected) {
  selected_ = std::move(selected);
  yes_->setSelected(selected_.contains(3));
  no_->setSelected(selected_.contains(1));
}

// Works on a copy and leaves selected_ alone until the owner calls setSelected(). From {3},
// switching 1 on reports {1, 3} and switching 3 off reports an empty set; switching 3 on again
// changes nothing and is not reported.
void LevelFilter::toggle(int level, bool on) {
  LevelSet next = selected_;
  if (on) {
    next.insert(level);
  } else {
    next.erase(level);
  }
  if (next != selected_ && onSelectionChanged_) onSelectionChanged_(std::move(next));
}

// ---- LevelMark --------------------------------------------------------------------

LevelMark::LevelMark(int64_t level, const QString& iconName, const QString& tooltip,
                     QWidget* parent)
    : QWidget(parent), level_(level), iconName_(iconName) {
  widgets::setToolTipText(this, tooltip);
  setAccessibleName(tooltip);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LevelMark::setLevel(int64_t level) {
  if (level == level_) return;
  level_ = level;
  update();
}

QColor LevelMark::color() const { return levelColor(level_, widgets::Theme::scheme(this)); }

// A mark for level 3 is red and opaque, one for level 1 is faded and in the outline colour.
double LevelMark::opacity() const { return isYes(level_) ? 1.0 : kFadedOpacity; }

QSize LevelMark::sizeHint() const {
  const int side = widgets::Metrics::of(this).px(kSize);
  return {side, side};
}

// The opacity applies to the whole icon on top of its colour. The icon stays square and centred:
// in a widget of 30 by 20 it is 20 wide and starts at x = 5.
void LevelMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity());
  const int side = std::min(width(), height());
  widgets::paintIcon(painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                     iconName_, color());
}

}  // namespace features::tasks
