#include "features/calendar/time_grid/time_grid_view.h"

#include "core/dates.h"
#include "core/local_zone.h"
#include "features/calendar/time_grid/day_header.h"
#include "features/calendar/time_grid/days_row.h"
#include "features/calendar/time_grid/hour_labels.h"
#include "features/calendar/time_grid/no_time_cell.h"
#include "features/calendar/time_grid/single_day_header.h"
#include "features/calendar/time_grid/strip_label.h"
#include "features/calendar/time_grid/time_grid_column.h"
#include "features/calendar/time_grid/time_grid_data.h"
#include "features/calendar/time_grid/time_grid_pager.h"
#include "features/calendar/time_grid/undated_bars.h"
#include "platform/provider_binding.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "widgets/divider.h"
#include "widgets/metrics.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace features::calendar {

using detail::TimeGridPager;

namespace {

constexpr int kMaxStripRows = 8;

template <typename T>
std::vector<T*> partsOf(TimeGridPager* pager) {
  std::vector<T*> out;
  auto* row = qobject_cast<detail::DaysRow*>(pager->pageWidget(pager->page()));
  if (!row) return out;
  for (QWidget* day : row->days()) {
    if (auto* part = qobject_cast<T*>(day)) out.push_back(part);
  }
  return out;
}

// The days of every page the pager has built.
std::vector<QDate> builtDays(TimeGridPager* pager) {
  std::vector<QDate> out;
  for (QWidget* page : pager->pages()) {
    auto* row = qobject_cast<detail::DaysRow*>(page);
    if (!row) continue;
    for (QWidget* day : row->days()) {
      if (auto* column = qobject_cast<detail::DayColumn*>(day)) out.push_back(column->day());
    }
  }
  return out;
}

}  // namespace

TimeGridView::TimeGridView(platform::ProviderContainer& container, int days, QWidget* parent)
    : QWidget(parent), container_(container), days_(std::clamp(days, 1, 7)), n_(days_) {
  setObjectName(QStringLiteral("timeGrid"));
  const widgets::Metrics m = widgets::Metrics::of(this);
  base_ = pageStart(container_.read(state::focusedDayProvider));

  main_ = new TimeGridPager([this](int page) { return makeColumns(page); });
  main_->setObjectName(QStringLiteral("columnsPager"));
  main_->setWheelPaging(true);
  header_ = new TimeGridPager([this](int page) { return makeHeaders(page); });
  header_->setObjectName(QStringLiteral("headersPager"));
  strip_ = new TimeGridPager([this](int page) { return makeStrip(page); });
  strip_->setObjectName(QStringLiteral("stripPager"));

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The rows above the hours leave room for the hours' scroll bar, so their
  // pages line up with the columns.
  const auto room = [this] {
    auto* spacer = new QWidget;
    scrollBarRoom_.push_back(spacer);
    return spacer;
  };

  auto* headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(0);
  auto* gutter = new QWidget;
  gutter_.push_back(gutter);
  headerRow->addWidget(gutter);
  headerRow->addWidget(header_, 1);
  headerRow->addWidget(room());
  root->addLayout(headerRow);
  root->addWidget(new widgets::Divider(Qt::Horizontal));

  stripBox_ = new QWidget;
  auto* stripRow = new QHBoxLayout(stripBox_);
  stripRow->setContentsMargins(0, 0, 0, 0);
  stripRow->setSpacing(0);
  label_ = new detail::StripLabel([this] { setStripExpanded(!stripExpanded_); });
  gutter_.push_back(label_);
  stripRow->addWidget(label_);
  auto* stripColumn = new QVBoxLayout;
  stripColumn->setContentsMargins(0, 0, 0, 0);
  stripColumn->setSpacing(0);
  undated_ = new detail::UndatedBars(container_, [this] { setUndatedExpanded(!undatedExpanded_); });
  undated_->hide();
  stripColumn->addWidget(undated_);
  stripColumn->addWidget(strip_);
  stripRow->addLayout(stripColumn, 1);
  stripRow->addWidget(room());
  root->addWidget(stripBox_);
  root->addWidget(new widgets::Divider(Qt::Horizontal));

  hours_ = new QScrollArea;
  hours_->setObjectName(QStringLiteral("hours"));
  hours_->setFrameShape(QFrame::NoFrame);
  hours_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  hours_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  hours_->setWidgetResizable(true);
  auto* block = new QWidget;
  block->setFixedHeight(m.px(dayColumnHeight));
  auto* blockRow = new QHBoxLayout(block);
  blockRow->setContentsMargins(0, 0, 0, 0);
  blockRow->setSpacing(0);
  auto* hourLabels = new detail::HourLabels;
  gutter_.push_back(hourLabels);
  blockRow->addWidget(hourLabels);
  blockRow->addWidget(main_, 1);
  hours_->setWidget(block);
  root->addWidget(hours_, 1);
  for (QWidget* spacer : scrollBarRoom_) {
    spacer->setFixedWidth(hours_->verticalScrollBar()->sizeHint().width());
  }
  applyTextSizes();
  // The sizes that follow the text follow a change of the look too.
  if (widgets::Theme* theme = widgets::Theme::current()) {
    connect(theme, &widgets::Theme::changed, this, [this] {
      applyTextSizes();
      layoutTop();
    });
  }
  // 07:30 at the top once the hours can scroll that far; paging keeps the
  // position, since the columns share one scroll.
  connect(hours_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    const int start = widgets::Metrics::of(this).px(kStartScroll);
    if (scrolledToStart_ || max <= 0) return;
    hours_->verticalScrollBar()->setValue(std::min(start, max));
    if (max >= start) scrolledToStart_ = true;
  });

  connect(main_, &TimeGridPager::positionChanged, this, [this](double position) {
    header_->jumpTo(position);
    strip_->jumpTo(position);
  });
  connect(main_, &TimeGridPager::pageChanged, this, &TimeGridView::followPage);
  // The page the user sent the grid to is focused as it sets out: a day
  // chosen on the way ("Сегодня" too, even the day focused before) is then a
  // change, and the grid turns to it.
  connect(main_, &TimeGridPager::heading, this, [this](int page, bool byUser) {
    if (byUser) followPage(page, true);
  });

  platform::bind(this, container_, state::focusedDayProvider,
                 [this](const QDate& day) {
                   showDay(day);
                   watchStrip();
                 },
                 {.fireImmediately = false});
  platform::bind(this, container_, timeGridUndatedProvider,
                 [this](const std::vector<models::TaskPtr>& tasks) { setUndated(tasks); });
  watchStrip();

  timer_ = container_.read(state::timerFactoryProvider)->periodic();
  timer_->setCallback([this] { tick(); });
  timer_->start(kTickMs);
}

TimeGridView::~TimeGridView() {
  timer_.reset();
  stripWatch_ = platform::Subscription();
}

QDate TimeGridView::pageStart(QDate day) const {
  if (days_ == 7) return core::startOfWeek(core::LocalZone::current()->startOfDay(day)).date();
  return day;
}

QDate TimeGridView::firstDayOf(int page) const {
  return base_.addDays(static_cast<qint64>(page - kFirstPage) * n_);
}

int TimeGridView::pageOf(QDate day) const {
  const auto zone = core::LocalZone::current();
  const int days = core::daysBetween(zone->startOfDay(base_), zone->startOfDay(pageStart(day)));
  return static_cast<int>(std::floor(static_cast<double>(days) / n_)) + kFirstPage;
}

QDate TimeGridView::firstVisibleDay() const { return firstDayOf(main_->page()); }

std::vector<detail::DayColumn*> TimeGridView::columns() const {
  return partsOf<detail::DayColumn>(main_);
}

std::vector<QWidget*> TimeGridView::headers() const { return partsOf<QWidget>(header_); }

std::vector<detail::NoTimeCell*> TimeGridView::noTimeCells() const {
  return partsOf<detail::NoTimeCell>(strip_);
}

QWidget* TimeGridView::makeColumns(int page) {
  auto* row = new detail::DaysRow;
  const QDate first = firstDayOf(page);
  for (int i = 0; i < n_; ++i) {
    auto* column = new detail::DayColumn(container_, first.addDays(i), days_ == 1);
    connect(column, &detail::DayColumn::swipeMoved, main_, &TimeGridPager::dragBy);
    connect(column, &detail::DayColumn::swipeEnded, main_, &TimeGridPager::endDrag);
    row->add(column);
  }
  return row;
}

QWidget* TimeGridView::makeHeaders(int page) {
  auto* row = new detail::DaysRow;
  const QDate first = firstDayOf(page);
  for (int i = 0; i < n_; ++i) {
    if (days_ == 1) {
      row->add(new detail::SingleDayHeader(container_, first.addDays(i)));
    } else {
      auto* header = new detail::DayHeader(container_, first.addDays(i));
      header->setChipRows(headerRows_);
      row->add(header);
    }
  }
  return row;
}

QWidget* TimeGridView::makeStrip(int page) {
  auto* row = new detail::DaysRow;
  const QDate first = firstDayOf(page);
  for (int i = 0; i < n_; ++i) {
    auto* cell = new detail::NoTimeCell(container_, first.addDays(i), stripExpanded_,
                                        [this] { setStripExpanded(true); });
    cell->setCapacity(stripCapacity_);
    row->add(cell);
  }
  return row;
}

void TimeGridView::showDay(QDate day) {
  // Not laid out yet: the first layout shows the day's page.
  if (main_->width() <= 0) {
    if (day < firstDayOf(main_->page()) || day >= firstDayOf(main_->page()).addDays(n_)) {
      rebase(pageStart(day));
    }
    return;
  }
  // The page it ends on: while a page animation runs, the page under the
  // rounded position is one it only passes.
  const QDate first = firstDayOf(main_->targetPage());
  if (day >= first && day < first.addDays(n_)) return;
  const auto zone = core::LocalZone::current();
  const int offset = core::daysBetween(zone->startOfDay(base_), zone->startOfDay(day));
  if (days_ != 7 && ((offset % n_) + n_) % n_ != 0) {
    // Off the pages' rhythm: the day becomes the first column, at once.
    rebase(day);
    return;
  }
  main_->animateTo(pageOf(day));
}

void TimeGridView::rebase(QDate first) {
  base_ = first;
  main_->jumpTo(kFirstPage);
  for (TimeGridPager* pager : {main_, header_, strip_}) pager->rebuild();
}

void TimeGridView::followPage(int page, bool byUser) {
  // The user paged: the page's first day is the focused day. A page reached
  // by bringing a day into view keeps that day, and one only passed on the
  // way to another (several wheel notches) focuses nothing.
  if (!byUser || page != main_->targetPage()) return;
  container_.notifier(state::focusedDayProvider).set(firstDayOf(page));
}

void TimeGridView::watchStrip() {
  // Three pages: the focused day's, the one before and the one after.
  const QDate from = firstDayOf(pageOf(container_.read(state::focusedDayProvider))).addDays(-n_);
  if (stripFrom_ == from) return;
  stripFrom_ = from;
  stripWatch_ =
      container_.listen(timeGridNoTimeMaxProvider({from, 3 * n_}),
                        [this](const int& most) { setStripMax(most); }, {.fireImmediately = true});
}

void TimeGridView::setStripMax(int most) {
  stripMax_ = most;
  layoutTop();
}

void TimeGridView::setStripExpanded(bool expanded) {
  if (stripExpanded_ == expanded) return;
  stripExpanded_ = expanded;
  strip_->rebuild();
  layoutTop();
}

void TimeGridView::setUndatedExpanded(bool expanded) {
  if (undatedExpanded_ == expanded) return;
  undatedExpanded_ = expanded;
  setUndated(undatedTasks_);
}

void TimeGridView::applyTextSizes() {
  const int gutter = detail::HourLabels::widthFor(this);
  for (QWidget* part : gutter_) part->setFixedWidth(gutter);
}

void TimeGridView::setUndated(const std::vector<models::TaskPtr>& tasks) {
  undatedTasks_ = tasks;
  undated_->set(undatedTasks_, undatedExpanded_, n_);
  layoutTop();
}

void TimeGridView::layoutTop() {
  const widgets::Metrics m = widgets::Metrics::of(this);
  // A row: a chip and the gap under it.
  const int row = detail::ChipRows::rowHeightFor(this) + m.px(2);
  // Before the first layout the view has no height to share.
  const int share = height() > 0 ? static_cast<int>(height() * kTopShare) - 2 : INT_MAX / 2;
  const auto headerHeight = [this](int rows) {
    return days_ == 1 ? detail::SingleDayHeader::heightFor(this)
                      : detail::DayHeader::heightFor(this, rows);
  };
  const bool undated = !undatedTasks_.empty();
  const int least = undated ? 2 : 1;  // the strip's row and the undated bar's
  // The rows the strip and the undated bar have room for under a header of
  // `rows` chip rows.
  const auto rowsRoom = [&](int rows) {
    return (share - headerHeight(rows) - m.px(4) - (undated ? m.px(3) : 0)) / row;
  };
  int headerRows = 2;
  if (days_ != 1 && rowsRoom(2) < least) headerRows = 1;
  const int rows = std::max(least, rowsRoom(headerRows));
  // The undated bar first, leaving the strip a row.
  const int undatedCapacity = undated ? std::clamp(rows - 1, 1, 3) : 3;
  undated_->setCapacity(undatedCapacity);
  const int undatedRows =
      std::min(detail::UndatedBars::rowsFor(static_cast<int>(undatedTasks_.size()),
                                            undatedExpanded_, undatedCapacity),
               rows - 1);
  const int undatedHeight = undatedRows > 0 ? undatedRows * row + m.px(3) : 0;
  const int room = std::max(1, rows - undatedRows);
  stripCapacity_ = std::min(3, room);
  const bool overflows = stripOverflows();
  stripRows_ = std::min(stripExpanded_ && overflows ? std::min(stripMax_, kMaxStripRows)
                                                    : std::clamp(stripMax_, 1, stripCapacity_),
                        room);
  undated_->setVisible(undatedRows > 0);
  undated_->setFixedHeight(undatedHeight);
  // As tall as "Без времени" beside it wants (a large text wraps it) where
  // that fits the share; else the label's text gets smaller.
  const int rowsHeight = stripRows_ * row + m.px(4);
  const int label = detail::StripLabel::heightFor(this, label_->minimumWidth(), overflows);
  const int top = headerHeight(headerRows);
  const int labelRoom = std::max(rowsHeight, share - top - undatedHeight);
  strip_->setFixedHeight(std::max(rowsHeight, std::min(label - undatedHeight, labelRoom)));
  stripBox_->setFixedHeight(strip_->height() + undatedHeight);
  header_->setFixedHeight(top);
  label_->setState(overflows, stripExpanded_);
  if (headerRows != headerRows_) {
    headerRows_ = headerRows;
    for (QWidget* page : header_->pages()) {
      for (auto* header : page->findChildren<detail::DayHeader*>())
        header->setChipRows(headerRows_);
    }
  }
  for (QWidget* page : strip_->pages()) {
    for (auto* cell : page->findChildren<detail::NoTimeCell*>()) cell->setCapacity(stripCapacity_);
  }
}

void TimeGridView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutTop();
}

void TimeGridView::tick() {
  // Carried-over tasks and today's marks follow the clock: the days in view
  // are asked again (a day whose parts stay the same changes nothing) and
  // repainted; no widget is made again.
  for (const QDate& day : builtDays(main_)) container_.invalidate(timeGridDayProvider(day));
  for (TimeGridPager* pager : {main_, header_}) {
    for (QWidget* page : pager->pages()) {
      for (auto* column : page->findChildren<detail::DayColumn*>()) column->tick();
      page->update();
      for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->update();
      }
    }
  }
}

}  // namespace features::calendar
