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
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace features::calendar::detail {

namespace {

// The one-day header: the day's circle (34 from 6) and, 6 lower, the chips.
constexpr double kChipLineTop = 6 + 34 + 6;

QColor argbColor(std::int64_t color) { return QColor::fromRgba(static_cast<QRgb>(color)); }

QColor mixed(QColor tint, double alpha, QColor base) {
  return QColor::fromRgbF(base.redF() * (1 - alpha) + tint.redF() * alpha,
                          base.greenF() * (1 - alpha) + tint.greenF() * alpha,
                          base.blueF() * (1 - alpha) + tint.blueF() * alpha);
}

QString shownTitle(const models::EventOccurrence& o) {
  const QString title = o.event ? o.event->title : QString();
  return title.trimmed().isEmpty() ? l10n::tr("Без названия") : title;
}

bool isTodayIn(platform::ProviderContainer& container, QDate day) {
  const auto now = container.read(state::clockProvider)->now();
  return core::LocalZone::current()->dateOf(now.toMSecsSinceEpoch()) == day;
}

void openOccurrenceEditor(QWidget* from, platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence) {
  if (!occurrence.event) return;
  platform::spawn(openEventEditor(from->window(), container, *occurrence.event, occurrence),
                  QStringLiteral("Календарь: "));
}

void spawnMove(QCoro::Task<void> move) {
  platform::spawn(std::move(move), QStringLiteral("Календарь: "));
}

// A sideways list: the mouse wheel scrolls it sideways.
class SidewaysList final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const int step =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
  }
};

}  // namespace

// ---- DaysRow ----

void DaysRow::add(QWidget* day) {
  day->setParent(this);
  days_.push_back(day);
}

void DaysRow::resizeEvent(QResizeEvent* event) {
  const int n = static_cast<int>(days_.size());
  for (int i = 0; i < n; ++i) {
    const int left = width() * i / n;
    const int right = width() * (i + 1) / n;
    days_[static_cast<std::size_t>(i)]->setGeometry(left, 0, right - left, height());
  }
  QWidget::resizeEvent(event);
}

// ---- TintedDropTarget ----

TintedDropTarget::TintedDropTarget(platform::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setAcceptDrops(true);
}

std::optional<CalendarDragItem> TintedDropTarget::acceptable(const QDropEvent* event) const {
  const std::optional<CalendarDrop> drop = calendarDropOf(event);
  if (!drop || !accepts(drop->item) || !canDrag(container_, drop->item)) return std::nullopt;
  return drop->item;
}

void TintedDropTarget::setTinted(bool tinted) {
  if (tinted_ == tinted) return;
  tinted_ = tinted;
  update();
}

void TintedDropTarget::paintTint(QPainter& painter) {
  if (!tinted_) return;
  painter.fillRect(rect(),
                   widgets::roleColor(widgets::Theme::scheme(this).primaryContainer, kTint));
}

void TintedDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  if (!acceptable(event)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setTinted(true);
}

void TintedDropTarget::dragMoveEvent(QDragMoveEvent* event) {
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
  const widgets::Metrics m = widgets::Metrics::of(this);
  setFixedHeight(m.px(NoTimeCell::kRow));
}

void LinkLine::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font(), QFont::Medium));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).primary));
  const QFontMetrics fm(painter.font());
  painter.drawText(rect().adjusted(m.px(4), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text_, Qt::ElideRight, width() - m.px(4)));
}

void LinkLine::mouseReleaseEvent(QMouseEvent* event) {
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
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void OccurrenceChip::mouseReleaseEvent(QMouseEvent* event) {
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
  painter.setFont(m.font(10.5, font()));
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
  const bool same = data.allDay.size() == data_.allDay.size() &&
                    std::equal(data.allDay.begin(), data.allDay.end(), data_.allDay.begin(),
                               [](const auto& a, const auto& b) {
                                 return a.event == b.event && a.start == b.start && a.end == b.end;
                               }) &&
                    data.allDayColors == data_.allDayColors;
  data_ = data;
  if (same && !chips_.empty()) return;
  for (CalendarDraggable* chip : chips_) chip->deleteLater();
  chips_.clear();
  const std::size_t count = data_.allDay.size();
  const std::size_t shown = count <= 2 ? count : 1;
  for (std::size_t i = 0; i < shown; ++i) {
    auto* chip = new CalendarDraggable(
        container_, CalendarDragItem{nullptr, data_.allDay[i]},
        new HeaderChip(container_, data_.allDay[i], data_.allDayColors[i]), std::nullopt, this);
    chip->show();
    chips_.push_back(chip);
  }
  place();
  update();
}

QString DayHeader::moreText() const {
  const std::size_t count = data_.allDay.size();
  return count > 2 ? QStringLiteral("+%1").arg(count - 1) : QString();
}

void DayHeader::place() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  int y = m.px(56);
  for (CalendarDraggable* chip : chips_) {
    chip->setGeometry(m.px(2), y, std::max(0, width() - m.px(4)), m.px(16));
    y += m.px(18);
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
  painter.setFont(m.font(widgets::TextRole::labelSmall, font()));
  painter.setPen(widgets::roleColor(today ? s.primary : s.outline));
  painter.drawText(QRect(0, m.px(4), width(), m.px(16)), Qt::AlignCenter,
                   core::fmtShortWeekday(midnight));
  const QRectF circle(width() / 2.0 - m.scaled(15), m.scaled(22), m.scaled(30), m.scaled(30));
  if (today) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.primary));
    painter.drawEllipse(circle);
  }
  painter.setFont(m.font(16, font(), QFont::Medium));
  painter.setPen(widgets::roleColor(today ? s.onPrimary : s.onSurface));
  painter.drawText(circle, Qt::AlignCenter, QString::number(day_.day()));
  if (const QString more = moreText(); !more.isEmpty()) {
    painter.setFont(m.font(10, font()));
    painter.setPen(widgets::roleColor(s.onSurfaceVariant));
    painter.drawText(QRect(m.px(4), m.px(74), width() - m.px(6), m.px(16)),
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
  setObjectName(QStringLiteral("allDayChip"));
}

QSize AllDayChip::sizeHint() const {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QFontMetrics title(m.font(12, font(), QFont::DemiBold));
  const QFontMetrics time(m.font(11, font()));
  const int titleWidth = std::min(title.horizontalAdvance(titleText()), m.px(180));
  return {m.px(14) + titleWidth + m.px(6) + time.horizontalAdvance(time_) + m.px(8), m.px(30)};
}

void AllDayChip::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = argbColor(color_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(mixed(color, 0.18, widgets::roleColor(s.surface)));
  painter.drawRoundedRect(QRectF(rect()), m.scaled(6), m.scaled(6));
  painter.setBrush(color);
  painter.drawRoundedRect(QRectF(m.scaled(6), m.scaled(7), m.scaled(3), height() - m.scaled(14)),
                          m.scaled(1.5), m.scaled(1.5));
  const QFont titleFont = m.font(12, font(), QFont::DemiBold);
  const QFontMetrics tf(titleFont);
  const QString title = tf.elidedText(titleText(), Qt::ElideRight, m.px(180));
  int x = m.px(14);
  painter.setFont(titleFont);
  painter.setPen(widgets::roleColor(s.onSurface));
  painter.drawText(QRect(x, 0, tf.horizontalAdvance(title), height()), Qt::AlignVCenter, title);
  x += tf.horizontalAdvance(title) + m.px(6);
  painter.setFont(m.font(11, font()));
  painter.setPen(widgets::roleColor(s.onSurfaceVariant));
  painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter, time_);
}

// ---- SingleDayHeader ----

SingleDayHeader::SingleDayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent)
    : TintedDropTarget(container, parent), day_(day) {
  setObjectName(QStringLiteral("singleDayHeader"));
  list_ = new SidewaysList(this);
  list_->setObjectName(QStringLiteral("allDayList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setWidgetResizable(false);
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("background: transparent;"));
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setDay(data); });
}

std::vector<AllDayChip*> SingleDayHeader::chips() const {
  std::vector<AllDayChip*> out;
  if (QWidget* row = list_->widget()) {
    for (auto* chip : row->findChildren<AllDayChip*>()) out.push_back(chip);
  }
  return out;
}

void SingleDayHeader::setDay(const TimeGridDay& data) {
  data_ = data;
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(m.px(6));
  for (std::size_t i = 0; i < data_.allDay.size(); ++i) {
    auto* chip = new AllDayChip(container_, data_.allDay[i], data_.allDayColors[i], day_);
    chip->setFixedSize(chip->sizeHint());
    layout->addWidget(new CalendarDraggable(container_, CalendarDragItem{nullptr, data_.allDay[i]},
                                            chip, std::nullopt));
  }
  row->adjustSize();
  row->setFixedHeight(m.px(30));
  list_->setWidget(row);  // the old row goes
  list_->setVisible(!data_.allDay.empty());
  update();
}

void SingleDayHeader::resizeEvent(QResizeEvent* event) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const QRect line(m.px(8), m.px(kChipLineTop), std::max(0, width() - m.px(12)), m.px(30));
  list_->setGeometry(line);
  QWidget::resizeEvent(event);
}

void SingleDayHeader::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
  const bool today = isTodayIn(container_, day_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintTint(painter);
  const QRectF circle(m.scaled(8), m.scaled(6), m.scaled(34), m.scaled(34));
  if (today) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(widgets::roleColor(s.primary));
    painter.drawEllipse(circle);
  }
  painter.setFont(m.font(17, font(), QFont::Medium));
  painter.setPen(widgets::roleColor(today ? s.onPrimary : s.onSurface));
  painter.drawText(circle, Qt::AlignCenter, QString::number(day_.day()));
  painter.setFont(m.font(widgets::TextRole::titleSmall, font()));
  painter.setPen(widgets::roleColor(today ? s.primary : s.onSurface));
  painter.drawText(QRectF(circle.right() + m.scaled(10), circle.top(), width(), circle.height()),
                   Qt::AlignVCenter,
                   core::fmtWeekdayDayMonth(core::LocalZone::current()->startOfDay(day_)));
  if (data_.allDay.empty()) {
    painter.setFont(m.font(12, font()));
    painter.setPen(widgets::roleColor(s.outline));
    painter.drawText(QRect(m.px(8), m.px(kChipLineTop), width() - m.px(12), m.px(30)),
                     Qt::AlignVCenter, l10n::tr("Весь день: ничего"));
  }
}

void SingleDayHeader::dropped(CalendarDragItem item) {
  spawnMove(moveToDay(this, container_, std::move(item), day_, true));
}

// ---- HourLabels ----

void HourLabels::paintEvent(QPaintEvent*) {
  const widgets::Metrics m = widgets::Metrics::of(this);
  QPainter painter(this);
  painter.setFont(m.font(11, font()));
  painter.setPen(widgets::roleColor(widgets::Theme::scheme(this).outline));
  const QFontMetricsF fm(painter.font());
  for (int h = 1; h < 24; ++h) {
    const QString label = QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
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
  const widgets::Metrics m = widgets::Metrics::of(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(m.px(2), m.px(2), m.px(2), m.px(2));
  outer->setSpacing(0);
  content_ = new QWidget;
  rows_ = new QVBoxLayout(content_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(m.px(kGap));
  rows_->setAlignment(Qt::AlignTop);
  if (expanded_) {
    // Expanded, a day with more tasks than rows scrolls inside the cell.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(content_);
    outer->addWidget(scroll);
  } else {
    outer->addWidget(content_);
  }
  platform::bind(this, container_, timeGridDayProvider(day_),
                 [this](const TimeGridDay& data) { setTasks(data.noTime); });
}

std::vector<CalendarDraggable*> NoTimeCell::chips() const {
  std::vector<CalendarDraggable*> out;
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* chip = qobject_cast<CalendarDraggable*>(rows_->itemAt(i)->widget())) {
      out.push_back(chip);
    }
  }
  return out;
}

void NoTimeCell::setTasks(const std::vector<models::TaskPtr>& tasks) {
  if (built_ && tasks == tasks_) return;
  built_ = true;
  tasks_ = tasks;
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  more_ = nullptr;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const std::size_t count = tasks_.size();
  const std::size_t shown = expanded_ || count < 4 ? count : 2;
  for (std::size_t i = 0; i < shown; ++i) {
    auto* chip = new CalendarDraggable(container_, CalendarDragItem{tasks_[i], std::nullopt},
                                       new TaskChip(container_, *tasks_[i], false));
    chip->setObjectName(QStringLiteral("task-") + tasks_[i]->id);
    chip->setFixedHeight(m.px(kRow));
    rows_->addWidget(chip);
  }
  if (shown < count) {
    // It only expands; the gutter's label collapses.
    more_ = new LinkLine(l10n::tr("ещё {n}", {{"n", static_cast<qint64>(count - 2)}}),
                         [this] { onExpand_(); });
    rows_->addWidget(more_);
  }
}

void NoTimeCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
  const core::ColorScheme& s = widgets::Theme::scheme(this);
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
}

int UndatedBars::rowsFor(int count, bool expanded) {
  if (count <= 0) return 0;
  if (expanded && count > 3) return std::min(count, 8) + 1;
  return std::min(count, 3);
}

void UndatedBars::set(std::vector<models::TaskPtr> tasks, bool expanded, int days) {
  if (tasks == tasks_ && expanded == expanded_ && days == days_ && content_) return;
  tasks_ = std::move(tasks);
  expanded_ = expanded;
  days_ = std::max(days, 1);
  build();
}

double UndatedBars::imageWidth() const {
  const double logical = widgets::Metrics::of(this).logicalWidth(width());
  return std::max(logical / days_ - 4, kMinImageWidth);
}

std::vector<CalendarDraggable*> UndatedBars::bars() const {
  std::vector<CalendarDraggable*> out;
  if (!content_) return out;
  for (auto* bar : content_->findChildren<CalendarDraggable*>()) {
    if (bar->objectName().startsWith(QStringLiteral("undated-"))) out.push_back(bar);
  }
  return out;
}

void UndatedBars::build() {
  delete content_;
  content_ = nullptr;
  line_ = nullptr;
  builtWidth_ = width();
  if (tasks_.empty()) return;
  const widgets::Metrics m = widgets::Metrics::of(this);
  const bool overflows = tasks_.size() > 3;
  const bool expanded = expanded_ && overflows;
  const std::size_t shown = expanded || !overflows ? tasks_.size() : 2;

  content_ = new QWidget(this);
  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(m.px(2), m.px(2), m.px(2), m.px(1));
  outer->setSpacing(m.px(2));
  auto* barsBox = new QWidget;
  auto* bars = new QVBoxLayout(barsBox);
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setSpacing(m.px(2));
  bars->setAlignment(Qt::AlignTop);
  for (std::size_t i = 0; i < shown; ++i) {
    auto* bar = new CalendarDraggable(container_, CalendarDragItem{tasks_[i], std::nullopt},
                                      new TaskChip(container_, *tasks_[i], false), imageWidth());
    bar->setObjectName(QStringLiteral("undated-") + tasks_[i]->id);
    bar->setFixedHeight(m.px(kBar));
    bars->addWidget(bar);
  }
  if (expanded) {
    // At most eight rows show; the rest scroll.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setWidget(barsBox);
    outer->addWidget(scroll, 1);
    line_ = new LinkLine(l10n::tr("Свернуть"), [this] { onToggle_(); });
  } else {
    outer->addWidget(barsBox, 1);
    if (overflows) {
      line_ = new LinkLine(
          l10n::tr("ещё {n} без срока", {{"n", static_cast<qint64>(tasks_.size() - 2)}}),
          [this] { onToggle_(); });
    }
  }
  if (line_) outer->addWidget(line_);
  content_->setGeometry(rect());
  content_->show();
}

void UndatedBars::resizeEvent(QResizeEvent* event) {
  // The dragged image is one day wide: a new width makes the bars again.
  if (content_ && width() != builtWidth_) {
    build();
  } else if (content_) {
    content_->setGeometry(rect());
  }
  QWidget::resizeEvent(event);
}

void UndatedBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintTint(painter);
}

bool UndatedBars::accepts(const CalendarDragItem& item) const {
  return item.task && item.task->dueAt.has_value();
}

void UndatedBars::dropped(CalendarDragItem item) {
  if (!item.task) return;
  spawnMove(clearTaskDue(this, container_, *item.task));
}

}  // namespace features::calendar::detail
