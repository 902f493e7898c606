#pragma once
// The month mode of the calendar: vertical pages of month grids (one month a
// page) beside the day agenda of the focused day on expanded windows, above
// it elsewhere. A cell shows the day's events as lines (cells at least 72
// wide) or dots, a mark for dated tasks, takes a tap (focus), a double tap (a
// new event at 09:00) and dropped calendar items (focus, then moveToDay).
//
// Pages count months from the month that was current when the view was
// made: page 1200 is that month, lower pages go back, higher ones forward.
// The page and the focused day follow each other: a page of another month
// focuses today (in the current month) or its first day, and a focused day
// elsewhere moves the pages there.

#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/metrics.h"
#include "widgets/painted_items.h"
#include "widgets/press_tracker.h"

#include <QDate>
#include <QPointF>
#include <QPointer>
#include <QStaticText>
#include <QVariantAnimation>
#include <QWidget>

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace core {
struct ColorScheme;
}

namespace features::calendar {

class DayAgenda;

namespace detail {

// One occurrence as a line of a month cell: the event's colour as a solid
// bar with white text for all-day-like occurrences, at 16 % otherwise. The
// grid paints it; it is no widget of its own.
class EventChip {
 public:
  static constexpr double kLineHeight = 17;
  static constexpr double kFontSize = 10.5;

  EventChip(models::EventOccurrence occurrence, std::int64_t color);
  const models::EventOccurrence& occurrence() const { return occurrence_; }
  std::int64_t color() const { return color_; }
  // The title for an all-day event, else "HH:mm title".
  QString text() const;
  bool isSolid() const { return occurrence_.isAllDayLike(); }
  bool operator==(const EventChip& other) const;

  // Into `box` (device pixels); `font` is the widget's.
  void paint(QPainter& p, const QRectF& box, const widgets::Metrics& m,
             const core::ColorScheme& scheme, const QFont& font) const;

 private:
  models::EventOccurrence occurrence_;
  std::int64_t color_;
  // text() laid out in labelFont_: a frame repaints every line of the
  // month, and shaping their texts again was most of it.
  mutable QStaticText label_;
  mutable QFont labelFont_;
  mutable bool labelReady_ = false;
};

// One day of a month grid, as its grid lays it out and paints it.
class DayCell {
 public:
  static constexpr double kLinesMinWidth = 72;
  static constexpr double kTop = 30;       // the day number's part of the height (at least)
  static constexpr double kLineStep = 19;  // a line and the gap below it
  static constexpr int kMaxLines = 6;
  static constexpr int kMaxDots = 4;
  static constexpr double kLineMargin = 2;

  DayCell(QDate day, bool inMonth) : day_(day), inMonth_(inMonth) {}

  QDate day() const { return day_; }
  bool inMonth() const { return inMonth_; }
  bool isToday() const { return today_; }
  bool isFocused() const { return focused_; }
  bool isHovered() const { return hovered_; }
  // Where the cell lies in its grid's coordinates.
  QRect geometry() const { return geometry_; }
  QSize size() const { return geometry_.size(); }

  // What the cell shows at its current size.
  bool showsLines() const;
  int maxChips() const;
  // The lines shown, in the day's order.
  std::span<const EventChip> chips() const;
  // Always one of these tells the day's events: lines, else "ещё {n}"
  // (also alone, in a cell with no room for a line), else dots.
  int hiddenCount() const;  // the n of "ещё {n}"; 0 when that text is not shown
  int dotCount() const;
  bool hasTaskMark() const { return !tasks_.empty(); }
  bool taskMarkOverdue() const { return overdue_; }
  int occurrenceCount() const { return count_; }
  // The line i's box in the grid's coordinates.
  QRect chipRect(int i) const;
  // The day number's part of the height, in logical pixels: kTop, or more
  // where a large text needs a larger circle.
  double top() const { return top_; }

  // For lines at a given size (exposed for the tables of sizes).
  static int maxChipsFor(double height, double top = kTop);

 private:
  friend class MonthGrid;

  // Whether "ещё {n}" fits under the number where no line does.
  bool fitsMoreText() const;

  const QDate day_;
  const bool inMonth_;
  bool today_ = false;
  bool focused_ = false;
  bool hovered_ = false;
  bool overdue_ = false;
  QRect geometry_;
  double scale_ = 1;  // device pixels per logical pixel
  double top_ = kTop;
  int count_ = 0;
  // The day's first occurrences, as many as any size shows.
  std::vector<EventChip> leading_;
  std::vector<models::TaskPtr> tasks_;
  // The day number laid out in numberFont_.
  mutable QStaticText number_;
  mutable QFont numberFont_;
};

// The grid of one month: a header of weekday names and the weeks from the
// Monday on or before the first day; one row more than the month needs
// unless it ends on a Monday. One widget paints and hit-tests every cell
// and line: a tap focuses the day, a double tap creates an event at 09:00,
// a line is a drag source of its occurrence, and a cell takes dropped
// calendar items (focus, then moveToDay). For the keyboard and assistive
// tools each day is a painted item (its date, the count of its events and
// tasks): the arrow keys move a cursor over the days (up and down by a
// week), Enter focuses the day as a tap does.
class MonthGrid final : public QWidget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  static constexpr double kHeaderHeight = 28;
  // The day number's circle: 24 across, wider where the text would fill it
  // (the same for every day of the grid, two digits and bold).
  static double numberSide(const widgets::Metrics& m, const QFont& font);

  MonthGrid(platform::ProviderContainer& container, QDate month, QWidget* parent = nullptr);
  ~MonthGrid() override;

  QDate month() const { return month_; }
  QDate gridStart() const { return start_; }
  int rows() const { return rows_; }
  const std::vector<DayCell>& cells() const { return cells_; }
  const DayCell* cellFor(QDate day) const;
  const DayCell* cellAt(QPoint at) const;
  // Reads the days' items again (after a change of the data).
  void refresh();
  void refreshState();
  // The line being dragged away, shown faded meanwhile.
  std::optional<std::pair<QDate, int>> draggedChip() const { return dragged_; }

  // ceil((d + 6) / 7) with d the days from the grid's start to the next
  // month's first day.
  static int rowsOf(QDate month);

  int paintedCount() const override { return static_cast<int>(cells_.size()); }
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;
  // A cell is its day, whatever its counts become.
  QString itemIdentity(int index) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void place();
  DayCell* cellUnder(QPoint at);
  // circle: numberSide() of the frame.
  void paintCell(QPainter& p, const DayCell& cell, const widgets::Metrics& m,
                 const core::ColorScheme& scheme, double circle) const;
  void setHovered(DayCell* cell);
  void startDrag(const DayCell& cell, int chip, QPoint grabPoint);
  QWidget* actionContext();
  widgets::Jobs& actionJobs();  // the jobs of actionContext()

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const QDate month_;
  const QDate start_;
  const int rows_;
  std::vector<DayCell> cells_;
  // A press: the day it began on and the line under it.
  struct Press {
    QDate day;
    std::optional<int> chip;
  };
  std::optional<Press> press_;
  widgets::PressTracker tracker_;
  std::optional<std::pair<QDate, int>> dragged_;
};

}  // namespace detail

class MonthView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBasePage = 1200;
  static constexpr double kAgendaWidth = 360;
  static constexpr double kPagerShare = 0.58;
  static constexpr double kPagerMin = 300;
  static constexpr double kPagerMax = 520;
  static constexpr qint64 kWheelBurstMs = 350;
  static constexpr int kPageMs = 300;
  static constexpr double kSwipeSpeed = 200;  // logical pixels per second

  // The work its pages start that must outlive a rebuilt page.
  widgets::Jobs& jobs() { return jobs_; }

  explicit MonthView(platform::ProviderContainer& container, QWidget* parent = nullptr);
  ~MonthView() override;

  QDate baseMonth() const { return base_; }
  int pageFor(QDate month) const;
  QDate monthFor(int page) const;
  // The pager's position in pages, fractional while it moves.
  double position() const { return position_; }
  int currentPage() const;
  bool isAnimating() const;
  // The grid of the current page (also while it moves).
  detail::MonthGrid* currentGrid() const;
  QWidget* pager() const { return pager_; }
  DayAgenda* agenda() const { return agenda_; }

  void animateToPage(int page);
  // Whether the screen's new-event button goes to its bar: the agenda
  // under the grid is lower than the floating button's room, which would
  // lie over the grid's last row.
  bool buttonInBar() const { return buttonInBar_; }

 signals:
  void buttonRoomChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setPosition(double position);
  void placePages();
  void placeParts();
  void pageChanged(int page);
  void focusChanged(QDate day);
  void refreshGrids();
  void wheel(QWheelEvent* event);

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const QDate base_;
  QWidget* pager_ = nullptr;
  QWidget* divider_ = nullptr;
  DayAgenda* agenda_ = nullptr;
  std::map<int, detail::MonthGrid*> grids_;
  double position_ = kBasePage;
  int reportedPage_ = kBasePage;
  int rowsShown_ = 6;  // the rows of the focused month, which the layout gave room
  bool buttonInBar_ = false;
  QVariantAnimation* animation_ = nullptr;
  std::optional<qint64> lastWheelAt_;
  int wheelTarget_ = 0;
  // A horizontal drag in progress: where and when it was, in global
  // coordinates and monotonic milliseconds.
  struct Sample {
    QPointF at;
    qint64 ms;
  };
  std::vector<Sample> drag_;  // for the speed at its end
  widgets::PressTracker swipe_;
};

}  // namespace features::calendar
