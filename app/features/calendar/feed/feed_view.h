#pragma once
// The feed mode of the calendar: an endless list of days both ways from an
// anchor day, each with its events (and the free time between them) and its
// dated tasks, at most 820 wide. Days are built only while they are in view;
// the heights of days passed are kept so the list stays where it is.
//
// Moving the list into another month, by a drag or the wheel, focuses the
// first day in view, so the screen's title follows. A focus change from
// elsewhere re-anchors the list there.

#include "features/calendar/calendar_task.h"
#include "features/calendar/event_tile.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/painted_items.h"
#include "widgets/press_tracker.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace features::calendar {

// One occurrence of a feed day and the free time before it (from 15
// minutes; nothing before the first timed one, after overlaps and for
// whole-day ones).
struct FeedItem {
  models::EventOccurrence occurrence;
  std::optional<std::chrono::minutes> freeBefore;
};
// Whole-day occurrences first, then by start within the day, then by end.
std::vector<FeedItem> feedDayItems(const std::vector<models::EventOccurrence>& occurrences,
                                   QDate day);

namespace detail {

// One day of the feed, painted: a month heading on the first of a month,
// the day's row, its events (with the free time before them) and tasks,
// and a divider unless it is empty. No widget per event or task: a tap on
// a row opens its editor, a tap on a task's check changes its done state.
// Its items for the keyboard and assistive tools are its events, then its
// tasks.
class FeedDay final : public QWidget, public widgets::PaintedItems {
  Q_OBJECT

 public:
  static constexpr double kCircle = 40;
  static constexpr double kIndent = 56;
  static constexpr double kTaskTimeWidth = 56;

  FeedDay(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);

  QDate day() const { return day_; }
  bool isEmpty() const { return empty_; }
  bool isToday() const { return today_; }
  bool hasDivider() const { return !empty_; }
  QString monthHeading() const { return heading_; }  // empty when there is none
  QString rowText() const { return rowText_; }
  QStringList freeTimeTexts() const;
  // The rows as they are drawn, in order.
  const std::vector<EventRowLook>& events() const { return events_; }
  const std::vector<TaskRowLook>& tasks() const { return tasks_; }
  // Where the i-th event or task row is drawn, in this widget.
  QRect eventRect(int i) const;
  QRect taskRect(int i) const;
  QRect doneRect(int i) const;
  int heightFor(int width) const;
  QSize sizeHint() const override;

  int paintedCount() const override;
  widgets::PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;
  void toggleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class LineKind { heading, dayRow, free, event, task, divider };
  struct Line {
    LineKind kind;
    int top = 0;
    int height = 0;
    int index = 0;  // of the free time, the event or the task
  };
  void layoutLines();
  QRect lineRect(const Line& line) const;
  int itemAt(QPoint at) const;     // the line of an event or task there, or -1
  int itemOfLine(int line) const;  // the painted item a line shows, or -1
  const Line* lineOf(LineKind kind, int index) const;
  void activate(const Line& line, QPoint at);

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const QDate day_;
  bool empty_ = true;
  bool today_ = false;
  QString heading_;
  QString rowText_;
  std::vector<std::pair<int, QString>> free_;  // before the event of that index
  std::vector<models::EventOccurrence> occurrences_;
  std::vector<EventRowLook> events_;
  std::vector<TaskRowLook> tasks_;
  std::vector<Line> lines_;
  int height_ = 0;
  int hovered_ = -1;
  widgets::PressTracker press_;
};

}  // namespace detail

class FeedView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 820;
  static constexpr double kWheelStep = 60;  // pixels a wheel notch

  explicit FeedView(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QDate anchor() const { return anchor_; }
  int generation() const { return generation_; }
  // The scroll position: pixels from the anchor's top (negative above it).
  double offset() const { return offset_; }
  // The days built now, top to bottom.
  std::vector<detail::FeedDay*> shownDays() const;
  detail::FeedDay* shownDay(QDate day) const;
  // The first day in view.
  QDate topDay() const { return anchor_.addDays(cursor_); }
  // Scrolls by dy pixels (positive: on towards later days); the focus
  // follows the first day in view into another month.
  void scrollBy(double dy);
  // Re-anchors the list at day, even when it is the focused day already.
  void showDay(QDate day);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Up and Down past a day's first or last item go on to the nearest day
  // with items, scrolling it into view.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  detail::FeedDay* dayAt(int index);
  int heightOf(int index);
  int columnWidth() const;
  void layoutDays();
  void dropAll();
  void rebuildShown();
  void trackTopDay();
  void focusChanged(QDate day);
  void watch(QWidget* widget);
  void reveal(detail::FeedDay* day, QRect rect);
  void chainTabOrder(int first, int last);

  platform::ProviderContainer& container_;
  QDate anchor_;
  int generation_ = 0;
  bool ownFocusChange_ = false;
  double offset_ = 0;
  int cursor_ = 0;        // a day at or above the top of the view
  double cursorTop_ = 0;  // its top, in offset coordinates
  std::map<int, detail::FeedDay*> days_;
  std::map<int, int> heights_;
  widgets::PressTracker press_;
  std::pair<int, int> chained_{0, -1};  // the shown days in the Tab order
};

}  // namespace features::calendar
