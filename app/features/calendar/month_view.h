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

#include <QDate>
#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace features::calendar {

class DayAgenda;

namespace detail {

class MonthGrid;

// The same occurrences: the same event records at the same times.
bool sameItems(const std::vector<models::EventOccurrence>& a,
               const std::vector<models::EventOccurrence>& b);

// One occurrence as a line of a month cell: the event's colour as a solid
// bar with white text for all-day-like occurrences, at 16 % otherwise.
class EventChip final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kLineHeight = 17;
  static constexpr double kFontSize = 10.5;

  EventChip(models::EventOccurrence occurrence, std::int64_t color, QWidget* parent = nullptr);
  const models::EventOccurrence& occurrence() const { return occurrence_; }
  // The title for an all-day event, else "HH:mm title".
  QString text() const;
  bool isSolid() const { return occurrence_.isAllDayLike(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const models::EventOccurrence occurrence_;
  const std::int64_t color_;
};

// One day of a month grid.
class DayCell final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kLinesMinWidth = 72;
  static constexpr double kTop = 30;       // the day number's part of the height
  static constexpr double kLineStep = 19;  // a line and the gap below it
  static constexpr int kMaxLines = 6;
  static constexpr int kMaxDots = 4;

  DayCell(platform::ProviderContainer& container, QDate day, bool inMonth, QWidget* parent);

  QDate day() const { return day_; }
  bool inMonth() const { return inMonth_; }
  bool isToday() const { return today_; }
  bool isFocused() const { return focused_; }
  bool isHovered() const { return hovered_; }
  void setState(bool today, bool focused);
  void setItems(std::vector<models::EventOccurrence> occurrences,
                std::vector<models::TaskPtr> tasks, bool overdue);

  // What the cell shows at its current size.
  bool showsLines() const;
  int maxChips() const;
  const std::vector<EventChip*>& chips() const { return chips_; }
  int hiddenCount() const;  // the n of "ещё {n}"; 0 when that text is not shown
  int dotCount() const;
  bool hasTaskMark() const { return !tasks_.empty(); }
  bool taskMarkOverdue() const { return overdue_; }
  const std::vector<models::EventOccurrence>& occurrences() const { return occurrences_; }

  // For lines at a given size (exposed for the tables of sizes).
  static int maxChipsFor(double height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void rebuildChips();
  double logical(double px) const;
  QWidget* actionContext() const;

  platform::ProviderContainer& container_;
  const QDate day_;
  const bool inMonth_;
  bool today_ = false;
  bool focused_ = false;
  bool hovered_ = false;
  bool overdue_ = false;
  bool pressed_ = false;
  std::vector<models::EventOccurrence> occurrences_;
  std::vector<std::int64_t> colors_;
  std::vector<models::TaskPtr> tasks_;
  std::vector<EventChip*> chips_;
  std::vector<QWidget*> chipBoxes_;
  int builtLines_ = -1;
};

// The grid of one month: a header of weekday names and the weeks from the
// Monday on or before the first day; one row more than the month needs
// unless it ends on a Monday.
class MonthGrid final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kHeaderHeight = 28;

  MonthGrid(platform::ProviderContainer& container, QDate month, QWidget* parent = nullptr);

  QDate month() const { return month_; }
  QDate gridStart() const { return start_; }
  int rows() const { return rows_; }
  const std::vector<DayCell*>& cells() const { return cells_; }
  DayCell* cellFor(QDate day) const;
  // Reads the days' items again (after a change of the data).
  void refresh();
  void refreshState();

  // ceil((d + 6) / 7) with d the days from the grid's start to the next
  // month's first day.
  static int rowsOf(QDate month);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  platform::ProviderContainer& container_;
  const QDate month_;
  const QDate start_;
  const int rows_;
  std::vector<DayCell*> cells_;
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
  void watchGrid(detail::MonthGrid* grid);

  platform::ProviderContainer& container_;
  const QDate base_;
  QWidget* pager_ = nullptr;
  QWidget* divider_ = nullptr;
  DayAgenda* agenda_ = nullptr;
  std::map<int, detail::MonthGrid*> grids_;
  double position_ = kBasePage;
  int reportedPage_ = kBasePage;
  QVariantAnimation* animation_ = nullptr;
  std::optional<qint64> lastWheelAt_;
  int wheelTarget_ = 0;
  // A horizontal drag in progress: where and when it was, in global
  // coordinates and monotonic milliseconds.
  struct Sample {
    QPointF at;
    qint64 ms;
  };
  std::vector<Sample> drag_;
};

}  // namespace features::calendar
