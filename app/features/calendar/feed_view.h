#pragma once
// The feed mode of the calendar: an endless list of days both ways from an
// anchor day, each with its events (and the free time between them) and its
// dated tasks, at most 820 wide. Days are built only while they are in view;
// the heights of days passed are kept so the list stays where it is.
//
// Dragging the list into another month focuses the day estimated at the top
// (120 pixels a day from the anchor), so the screen's title follows; wheel
// steps do not. A focus change from elsewhere re-anchors the list there.

#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDate>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QLabel;

namespace features::calendar {

class CalendarTaskTile;
class EventTile;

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

// One day of the feed: a month heading on the first of a month, the day's
// row, its events and tasks, and a divider unless it is empty.
class FeedDay final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCircle = 40;
  static constexpr double kIndent = 56;
  static constexpr double kTaskTimeWidth = 56;

  FeedDay(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);

  QDate day() const { return day_; }
  bool isEmpty() const { return empty_; }
  bool isToday() const { return today_; }
  bool hasDivider() const { return divider_ != nullptr; }
  QString monthHeading() const;  // empty when there is none
  QString rowText() const;
  QStringList freeTimeTexts() const;
  const std::vector<EventTile*>& eventTiles() const { return events_; }
  const std::vector<CalendarTaskTile*>& taskTiles() const { return tasks_; }
  int heightFor(int width) const;

 private:
  const QDate day_;
  bool empty_ = true;
  bool today_ = false;
  QLabel* heading_ = nullptr;
  QLabel* row_ = nullptr;
  QWidget* divider_ = nullptr;
  std::vector<QLabel*> free_;
  std::vector<EventTile*> events_;
  std::vector<CalendarTaskTile*> tasks_;
};

}  // namespace detail

class FeedView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 820;
  static constexpr double kDayEstimate = 120;  // pixels a day, for the focus only
  static constexpr double kWheelStep = 60;     // pixels a wheel notch

  explicit FeedView(platform::ProviderContainer& container, QWidget* parent = nullptr);

  QDate anchor() const { return anchor_; }
  int generation() const { return generation_; }
  // The scroll position: pixels from the anchor's top (negative above it).
  double offset() const { return offset_; }
  // The days built now, top to bottom.
  std::vector<detail::FeedDay*> shownDays() const;
  detail::FeedDay* shownDay(QDate day) const;
  // Scrolls by dy pixels (positive: on towards later days); only a drag by
  // the user moves the focus.
  void scrollBy(double dy, bool byUserDrag);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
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

  platform::ProviderContainer& container_;
  QDate anchor_;
  int generation_ = 0;
  bool ownFocusChange_ = false;
  double offset_ = 0;
  int cursor_ = 0;        // a day at or above the top of the view
  double cursorTop_ = 0;  // its top, in offset coordinates
  std::map<int, detail::FeedDay*> days_;
  std::map<int, int> heights_;
  std::optional<QPointF> pressedAt_;
  std::optional<QPointF> lastDragAt_;
  bool dragging_ = false;
};

}  // namespace features::calendar
