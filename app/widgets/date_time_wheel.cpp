/*
 * Lets the user pick a date, with or without a time, on scroll wheels in a dialog that runs as a
 * coroutine. A wheel holds a whole index and a drag's fraction of a row; keys, notches and drags
 * end in jumpTo or setOffset, which pass a changed index to moved, and that tells the dialog and
 * assistive tools. The dialog turns indexes into year, month, day, hour and minute, and holds the
 * day within its month. When it is confirmed, picked() builds the local time from these, and
 * validLocalTime carries it past a clock gap.
 */
#include "widgets/date_time_wheel.h"

#include "core/dates.h"
#include "l10n/l10n.h"
#include "widgets/dialog_box.h"
#include "widgets/metrics.h"
#include "widgets/modal_layer.h"
#include "widgets/safe_text.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace widgets {

namespace {

constexpr int kFirstYear = 1990;
constexpr int kLastYear = 2100;
// The ratio of these two sets how many rows fit: 132 / 44 = 3. rowHeight() keeps that ratio at
// other heights.
constexpr double kRow = 44;
constexpr double kWheelHeight = 132;
// The drawn cylinder's diameter in wheel heights: at a height of 132 the radius is 3 * 132 / 2 =
// 198.
constexpr double kDiameterRatio = 3;

// The remainder in 0..count-1 for negative values too, since % keeps the sign: -1 % 31 is -1,
// which becomes 30. A looping wheel turned back past row 0 relies on this. count must be positive.
int floorMod(int value, int count) {
  const int r = value % count;
  return r < 0 ? r + count : r;
}

// The century rule matters within the wheel's range: 2000 is a leap year, 2100 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12, because it indexes the table directly.
int monthLength(int year, int month) {
  static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return lengths[static_cast<std::size_t>(month - 1)];
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

class WheelDialog final : public DialogBox {
 public:
  WheelDialog(const QDateTime& initial, const QString& title, bool allowClear, bool withTime)
      : DialogBox(title), withTime_(withTime) {
    setObjectName(QStringLiteral("dateTimeWheel"));
    const QDate date = initial.date();
    const QTime time = initial.time();
    // The year wheel has no rows outside this range. The year and month must be set before the
    // day, whose limit depends on both.
    year_ = std::clamp(date.year(), kFirstYear, kLastYear);
    month_ = date.month();
    // A 29 February moved into a year that has none is the 28th.
    day_ = std::min(date.day(), monthLength(year_, month_));
    hour_ = time.hour();
    minute_ = time.minute();

    const Metrics metrics = Metrics::of(nullptr);
    auto* content = new QWidget;
    content->setFixedWidth(metrics.px(320));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics.px(16));
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(metrics.px(12));
    // The wheel keeps 31 rows in every month, so its index arithmetic stays the same; the rows a
    // shorter month lacks are faded instead.
    day_wheel_ = new ScrollWheel(
        31, [](int i) { return QString::number(i + 1); }, true);
    day_wheel_->setObjectName(QStringLiteral("dayWheel"));
    day_wheel_->setAccessibleName(l10n::tr("День"));
    day_wheel_->setFirstValue(1);
    month_wheel_ = new ScrollWheel(
        12, [](int i) { return core::fmtShortMonth(i + 1); }, true);
    month_wheel_->setObjectName(QStringLiteral("monthWheel"));
    month_wheel_->setAccessibleName(l10n::tr("Месяц"));
    month_wheel_->setFirstValue(1);
    // Both ends count: 2100 - 1990 + 1 = 111 rows. This wheel does not loop, so its index is the
    // row itself.
    year_wheel_ = new ScrollWheel(
        kLastYear - kFirstYear + 1, [](int i) { return QString::number(kFirstYear + i); }, false);
    year_wheel_->setObjectName(QStringLiteral("yearWheel"));
    year_wheel_->setAccessibleName(l10n::tr("Год"));
    year_wheel_->setFirstValue(kFirstYear);
    // Evaluated at each painting with the current year and month, so a change of either needs a
    // repaint but no new function. Rows count from 0: in a 30-day month, item 30 (the 31st) is
    // faded.
    day_wheel_->setFaded([this](int item) { return item >= monthLength(year_, month_); });
    day_wheel_->jumpTo(day_ - 1);
    month_wheel_->jumpTo(month_ - 1);
    year_wheel_->jumpTo(year_ - kFirstYear);
    dateRow->addWidget(day_wheel_, 1);
    dateRow->addWidget(month_wheel_, 1);
    dateRow->addWidget(year_wheel_, 1);
    column->addLayout(dateRow);
    // Without a time the two wheels stay null, so later uses of them need the same check.
    if (withTime_) {
      auto* timeBox = new QWidget;
      timeBox->setFixedWidth(metrics.px(200));
      auto* timeRow = new QHBoxLayout(timeBox);
      timeRow->setContentsMargins(0, 0, 0, 0);
      hour_wheel_ = new ScrollWheel(24, twoDigits, true);
      hour_wheel_->setObjectName(QStringLiteral("hourWheel"));
      hour_wheel_->setAccessibleName(l10n::tr("Часы"));
      minute_wheel_ = new ScrollWheel(60, twoDigits, true);
      minute_wheel_->setObjectName(QStringLiteral("minuteWheel"));
      minute_wheel_->setAccessibleName(l10n::tr("Минуты"));
      hour_wheel_->jumpTo(hour_);
      minute_wheel_->jumpTo(minute_);
      auto* colon = plainLabel(QStringLiteral(":"));
      setTextRole(colon, TextRole::titleLarge);
      timeRow->addWidget(hour_wheel_, 1);
      timeRow->addWidget(colon);
      timeRow->addWidget(minute_wheel_, 1);
      column->addWidget(timeBox, 0, Qt::AlignHCenter);
    }
    addContent(content);

    // Connected after the wheels are placed, so the starting jumps do not run these handlers. A
    // faded row can still be reached; the stored day is then the month's last: row 30 in April
    // gives min(31, 30) = 30.
    connect(day_wheel_, &ScrollWheel::indexChanged, this, [this](int index) {
      day_ = std::min(floorMod(index, 31) + 1, monthLength(year_, month_));
    });
    connect(month_wheel_, &ScrollWheel::indexChanged, this, [this](int index) {
      month_ = floorMod(index, 12) + 1;
      clampDay();
    });
    // No modulo here: the index stays in 0..110. 29 February can lose its day by a change of year
    // alone, hence the clamp.
    connect(year_wheel_, &ScrollWheel::indexChanged, this, [this](int index) {
      year_ = kFirstYear + index;
      clampDay();
    });
    if (withTime_) {
      connect(hour_wheel_, &ScrollWheel::indexChanged, this,
              [this](int index) { hour_ = floorMod(index, 24); });
      connect(minute_wheel_, &ScrollWheel::indexChanged, this,
              [this](int index) { minute_ = floorMod(index, 60); });
    }

    if (allowClear) {
      QPushButton* clear = addLeadingButton(l10n::tr("Очистить"), ButtonVariant::text);
      clear->setObjectName(QStringLiteral("clearButton"));
      // Closes with a pick that holds no value, which the caller can tell from a cancelled dialog.
      connect(clear, &QPushButton::clicked, this, [this] { closeWith(this, kClearedPick); });
    }
    QPushButton* cancel = addButton(l10n::tr("Отмена"), ButtonVariant::text);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(this); });
    QPushButton* done = addButton(l10n::tr("Готово"), ButtonVariant::text);
    done->setObjectName(QStringLiteral("doneButton"));
    // The time is built at the click, from the fields as the wheels last left them.
    connect(done, &QPushButton::clicked, this, [this] { closeWith(this, WheelPick{picked()}); });
    // A wheel does not handle Enter and passes it up to the dialog, so Enter confirms while a
    // wheel has focus.
    setDefaultButton(done);
    setFocusProxy(day_wheel_);
  }

 private:
  // Must follow each change of month_ or year_, so that the three parts make a real date.
  void clampDay() {
    const int length = monthLength(year_, month_);
    if (day_ > length) {
      day_ = length;
      // Stay in the cycle the wheel shows, so it does not spin round.
      const int index = day_wheel_->index();
      // Index 61 is row 30 of the second cycle, the 31st. In April: 61 - 30 + 30 - 1 = 60, the
      // 30th, one row back.
      day_wheel_->jumpTo(index - floorMod(index, 31) + day_ - 1);
    }
    // Needed even when the day stays: the faded rows depend on the new month.
    day_wheel_->update();
  }

  QDateTime picked() const {
    const QDate date(year_, month_, day_);
    // Midnight can itself fall in a clock gap, so the date without a time takes the same way.
    return validLocalTime(date, withTime_ ? QTime(hour_, minute_) : QTime(0, 0));
  }

  bool withTime_;
  int year_ = kFirstYear;
  int month_ = 1;
  int day_ = 1;
  int hour_ = 0;
  int minute_ = 0;
  ScrollWheel* day_wheel_ = nullptr;
  ScrollWheel* month_wheel_ = nullptr;
  ScrollWheel* year_wheel_ = nullptr;
  ScrollWheel* hour_wheel_ = nullptr;
  ScrollWheel* minute_wheel_ = nullptr;
};

// The wheel as a spin box: its value is the row's number, its text the
// row's label.
class WheelInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit WheelInterface(ScrollWheel* wheel) : QAccessibleWidget(wheel, QAccessible::SpinBox) {}

  // The label serves as the value's text, so a month is read by its short name while
  // currentValue() gives its number.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return wheel()->valueText();
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the value interface lies at another address than
    // this, and a void pointer cannot adjust it later.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return wheel()->value(); }
  void setCurrentValue(const QVariant& value) override {
    if (widget()->isEnabled()) wheel()->setValue(value.toInt());
  }
  // The last row's number: 1 + 31 - 1 = 31 on the day wheel.
  QVariant maximumValue() const override { return wheel()->firstValue() + wheel()->count() - 1; }
  QVariant minimumValue() const override { return wheel()->firstValue(); }
  QVariant minimumStepSize() const override { return 1; }

  // A disabled wheel offers no steps, and doAction refuses them as well.
  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << increaseAction() << decreaseAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (!widget()->isEnabled()) return;
    if (name == increaseAction()) {
      // Increase means the next row down, as with the Down key. jumpTo stops it at the end of a
      // wheel that does not loop.
      wheel()->jumpTo(wheel()->index() + 1);
    } else if (name == decreaseAction()) {
      wheel()->jumpTo(wheel()->index() - 1);
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

 private:
  // The cast holds because wheelInterface makes this object for a ScrollWheel and nothing else.
  ScrollWheel* wheel() const { return static_cast<ScrollWheel*>(object()); }
};

// Qt asks the factory about objects of other classes too; null leaves those to other factories.
QAccessibleInterface* wheelInterface(const QString&, QObject* object) {
  auto* wheel = qobject_cast<ScrollWheel*>(object);
  return wheel ? new WheelInterface(wheel) : nullptr;
}

// The date and title are taken by value, so the coroutine owns them while it is suspended and the
// dialog is open.
QCoro::Task<std::optional<WheelPick>> openWheel(QWidget* parent, QDateTime initial, QString title,
                                                bool allowClear, bool withTime) {
  auto* dialog = new WheelDialog(initial, title, allowClear, withTime);
  ModalOptions options;
  options.owner = parent;
  co_return co_await ModalLayer::of(parent)->openAs<WheelPick>(dialog, options);
}

}  // namespace

QDateTime validLocalTime(const QDate& date, const QTime& time) {
  QDateTime result(date, time);
  // A gap is at most a few hours; walk past it in half-hour steps from the
  // wall-clock time, so 02:30 in a skipped hour becomes 03:00 or later.
  for (int step = 1; !result.isValid() && step <= 48; ++step) {
    // QTime wraps at midnight, and a later time that compares as smaller marks the next day: 23:45
    // plus 30 minutes is 00:15, so the try is 00:00 of the following day.
    const QTime later = time.addSecs(step * 30 * 60);
    const QDate day = later < time ? date.addDays(1) : date;
    // Rounding down loses less than the half hour just added, so the try stays after the asked
    // time: 02:45 gives 03:15, then 03:00.
    result = QDateTime(day, QTime(later.hour(), later.minute() / 30 * 30));
  }
  // Still invalid if date is invalid itself; the limit on steps ends the loop then.
  return result;
}

QCoro::Task<std::optional<WheelPick>> showDateTimeWheel(QWidget* parent, QDateTime initial,
                                                        QString title, bool allowClear,
                                                        bool withTime) {
  return openWheel(parent, std::move(initial), std::move(title), allowClear, withTime);
}

// ---- ScrollWheel ----

ScrollWheel::ScrollWheel(int count, Label label, bool looping, QWidget* parent)
    : QWidget(parent), count_(std::max(1, count)), label_(std::move(label)), looping_(looping) {
  // A static initialiser runs once, with the first wheel, so the factory is installed before any
  // wheel can be asked for its interface.
  static const bool installed = [] {
    QAccessible::installFactory(&wheelInterface);
    return true;
  }();
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(Metrics::of(nullptr).px(kWheelHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ScrollWheel::item() const { return floorMod(index_, count_); }

int ScrollWheel::clampIndex(int index) const {
  return looping_ ? index : std::clamp(index, 0, count_ - 1);
}

// The repaint comes before the early return because dropping a drag's offset changes the picture
// even if the index stays. No change is reported then, for example on a step past the end of a
// wheel that does not loop.
void ScrollWheel::jumpTo(int index) {
  offset_ = 0;
  const int next = clampIndex(index);
  update();
  if (next == index_) return;
  moved(next);
}

// The index is stored before the signal, so a receiver that reads the wheel sees the new row.
void ScrollWheel::moved(int index) {
  index_ = index;
  emit indexChanged(index_);
  QAccessibleValueChangeEvent event(this, value());
  QAccessible::updateAccessibility(&event);
}

void ScrollWheel::setValue(int value) {
  // Values outside the range go to the nearest end: 40 on the day wheel selects the 31st.
  const int item = std::clamp(value - firstValue_, 0, count_ - 1);
  if (!looping_) {
    jumpTo(item);
    return;
  }
  // Within the cycle shown, or across its edge where that is nearer.
  int step = item - this->item();
  // From the 30th (row 29) to the 2nd (row 1) the step is -28; below -15, it becomes -28 + 31 = 3
  // rows forward over the edge.
  if (step > count_ / 2) step -= count_;
  if (step < -count_ / 2) step += count_;
  jumpTo(index_ + step);
}

// The function is called from painting, so whatever it captures must live as long as the wheel
// uses it. An empty one fades nothing.
void ScrollWheel::setFaded(Faded faded) {
  faded_ = std::move(faded);
  update();
}

bool ScrollWheel::isFaded(int item) const { return faded_ && faded_(floorMod(item, count_)); }

QSize ScrollWheel::sizeHint() const {
  return {Metrics::of(this).px(64), Metrics::of(this).px(kWheelHeight)};
}

double ScrollWheel::rowHeight() const { return height() * kRow / kWheelHeight; }

void ScrollWheel::setOffset(double rows) {
  // rows: the position in rows, continuous; the index is the nearest row.
  int nearest = static_cast<int>(std::lround(rows));
  const int clamped = clampIndex(nearest);
  // At 4.6 rows the index is 5 and the offset -0.4. Past an end of a wheel that does not loop the
  // offset is zero, so the end row stays centred.
  offset_ = clamped == nearest ? rows - nearest : 0;
  update();
  if (clamped != index_) moved(clamped);
}

void ScrollWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const core::ColorScheme& scheme = Theme::scheme(this);
  const double row = rowHeight();
  const double centre = height() / 2.0;
  const double radius = kDiameterRatio * height() / 2.0;
  QFont font = Metrics::of(this).font(TextRole::titleMedium, this->font());
  // Five rows for three visible places: during a drag the outer two move in at the edges.
  for (int r = -2; r <= 2; ++r) {
    const int index = index_ + r;
    if (!looping_ && (index < 0 || index >= count_)) continue;
    // A positive offset lifts the rows: the position has passed the index, so the next row nears
    // the centre.
    const double distance = (r + offset_ * -1.0) * row;
    // On a cylinder: rows further from the centre come closer together and
    // shrink (a slight perspective).
    const double angle = distance / radius;
    if (std::abs(angle) >= std::numbers::pi / 2) continue;
    const double y = centre + radius * std::sin(angle);
    // With 44 a row and radius 198, the neighbouring row's angle is 0.222: it lies 43.6 from the
    // centre and is scaled to about 0.94.
    const double scale = std::cos(angle) * (1 - 0.003 * std::abs(distance) / 4);
    const int item = floorMod(index, count_);
    QColor color = roleColor(scheme.onSurface);
    double opacity = std::abs(distance) < row / 2 ? 1.0 : 0.4;
    if (isFaded(item)) {
      color = roleColor(scheme.outline);
      opacity = 0.4;
    }
    // Saved and restored for each row, or the translations and scales would add up from row to
    // row.
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(color);
    painter.setFont(font);
    painter.translate(width() / 2.0, y);
    // Just the height shrinks; the text keeps its width.
    painter.scale(1.0, std::max(0.1, scale));
    painter.drawText(QRectF(-width() / 2.0, -row / 2, width(), row), Qt::AlignCenter, label_(item));
    painter.restore();
  }
  // The band of the chosen row.
  painter.setPen(QPen(roleColor(scheme.outline), 1.2));
  painter.drawLine(QPointF(0, centre - row / 2), QPointF(width(), centre - row / 2));
  painter.drawLine(QPointF(0, centre + row / 2), QPointF(width(), centre + row / 2));
  if (hasFocus()) {
    painter.setPen(QPen(roleColor(scheme.primary), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void ScrollWheel::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  press_.press(*event);
  // The drag is measured from this index, since index_ itself changes on the way.
  dragStartIndex_ = index_;
  event->accept();
}

void ScrollWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!press_.held()) return;
  press_.move(*event);
  // Moving down goes to earlier rows: from index 10, an offset of 55 at 44 a row gives 8.75, so
  // index 9 with offset -0.25.
  setOffset(dragStartIndex_ - press_.offset().y() / rowHeight());
  event->accept();
}

void ScrollWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_.held()) return;
  press_.release(*event);
  // Takes in the last movement, and reports it if the row changes, before the fraction is dropped.
  setOffset(dragStartIndex_ - press_.offset().y() / rowHeight());
  // Snap to the whole row under the centre.
  offset_ = 0;
  update();
  event->accept();
}

void ScrollWheel::wheelEvent(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  // One notch is 120. Finer devices send less, so the rest is kept: 50, 50 and 50 make one step
  // and leave 30.
  const int steps = wheelRemainder_ / 120;
  wheelRemainder_ -= steps * 120;
  if (steps != 0) jumpTo(index_ - steps);
  event->accept();
}

void ScrollWheel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      jumpTo(index_ - 1);
      break;
    case Qt::Key_Down:
      jumpTo(index_ + 1);
      break;
    case Qt::Key_PageUp:
      // A page is the three visible rows.
      jumpTo(index_ - 3);
      break;
    case Qt::Key_PageDown:
      jumpTo(index_ + 3);
      break;
    default:
      // The base class ignores the key, which lets it reach the dialog, for Enter above all.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace widgets
