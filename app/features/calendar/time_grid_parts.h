#pragma once
// The time grid's parts around the day columns: the day headers (grids of
// two to seven days, and the one-day grid's with its sideways list of
// all-day chips), the hour gutter, the no-time strip's label and cells, the
// bar of undated tasks, and the row that lays a page's days side by side.
// The headers, the cells and the bar are drop targets: they accept what
// canDrag allows (and what their own rule adds) and are tinted while it
// hovers.

#include "features/calendar/calendar_drag.h"
#include "features/calendar/task_chip_paint.h"
#include "features/calendar/time_grid_data.h"
#include "models/calendar.h"
#include "models/task.h"
#include "platform/providers.h"

#include <QDate>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace features::calendar {

class CalendarDraggable;

namespace detail {

// A page: its children side by side in equal widths, in the order added.
class DaysRow final : public QWidget {
  Q_OBJECT

 public:
  explicit DaysRow(QWidget* parent = nullptr) : QWidget(parent) {}
  void add(QWidget* day);
  const std::vector<QWidget*>& days() const { return days_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QWidget*> days_;
};

// The base of the drop targets outside the columns: accepted items tint it
// with the primary container colour at 0.6 while they hover.
class TintedDropTarget : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kTint = 0.6;
  TintedDropTarget(platform::ProviderContainer& container, QWidget* parent);
  bool isTinted() const { return tinted_; }

 protected:
  // Besides canDrag.
  virtual bool accepts(const CalendarDragItem& item) const = 0;
  virtual void dropped(CalendarDragItem item) = 0;
  void paintTint(QPainter& painter);

  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  platform::ProviderContainer& container_;

 private:
  std::optional<CalendarDragItem> acceptable(const QDropEvent* event) const;
  void setTinted(bool tinted);
  bool tinted_ = false;
};

// A line of text in the primary colour that answers a click.
class LinkLine final : public QWidget {
  Q_OBJECT

 public:
  LinkLine(QString text, std::function<void()> onClick, QWidget* parent = nullptr);
  // As tall as a chip row, or its text where the text scale makes that taller.
  static int heightFor(const QWidget* context);
  const QString& text() const { return text_; }
  void click() { onClick_(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  std::function<void()> onClick_;
};

// A tappable chip of one occurrence: a press and release inside it opens the
// occurrence's editor. HeaderChip and AllDayChip differ only in looks.
class OccurrenceChip : public QWidget {
  Q_OBJECT

 public:
  QString titleText() const;

 protected:
  OccurrenceChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
                 std::int64_t color, QWidget* parent);
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  platform::ProviderContainer& container_;
  const models::EventOccurrence occurrence_;
  const std::int64_t color_;

 private:
  bool pressed_ = false;
};

// An all-day-like occurrence in a multi-day header: a 16-pixel bar in the
// event's colour with the title in white; a tap opens the editor.
class HeaderChip final : public OccurrenceChip {
  Q_OBJECT

 public:
  HeaderChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
             std::int64_t color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One day's header in a grid of two to seven days, 92 pixels tall.
class DayHeader final : public TintedDropTarget {
  Q_OBJECT

 public:
  DayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);
  // 92 logical pixels, or what its texts need at a larger text scale.
  static int heightFor(const QWidget* context);
  QDate day() const { return day_; }
  // The chips shown, and the "+N" after the first (empty when none).
  std::vector<CalendarDraggable*> chips() const { return chips_; }
  QString moreText() const;

 protected:
  bool accepts(const CalendarDragItem&) const override { return true; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setDay(const TimeGridDay& data);
  void place();

  const QDate day_;
  TimeGridDay data_;
  std::vector<CalendarDraggable*> chips_;
};

// An all-day-like occurrence in the one-day header: the event's colour at
// 0.18 over the surface, a bar in it, the title and the day's time label.
class AllDayChip final : public OccurrenceChip {
  Q_OBJECT

 public:
  AllDayChip(platform::ProviderContainer& container, models::EventOccurrence occurrence,
             std::int64_t color, QDate day, QWidget* parent = nullptr);
  QString timeText() const { return time_; }
  QSize sizeHint() const override;
  static int heightFor(const QWidget* context);
  // The chip's width and looks, for a view that paints chips itself.
  static int widthFor(const QWidget* context, const QString& title, const QString& time);
  static void paintChip(QPainter& painter, const QWidget* context, const QRect& rect,
                        const QString& title, const QString& time, std::int64_t color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QString time_;
};

// The one-day grid's header; a tap on it does not change the focused day.
// Its all-day chips are painted in one sideways line that the wheel
// scrolls, so a day with many all-day events makes no widget per event; a
// tap on a chip opens its occurrence and a drag moves it.
class SingleDayHeader final : public TintedDropTarget, public PaintedItems {
  Q_OBJECT

 public:
  SingleDayHeader(platform::ProviderContainer& container, QDate day, QWidget* parent = nullptr);
  static int heightFor(const QWidget* context);
  QDate day() const { return day_; }
  // The chips' occurrences in order, their time labels and where each is
  // drawn (scrolled).
  const std::vector<models::EventOccurrence>& occurrences() const { return data_.allDay; }
  QString timeTextOf(int chip) const { return times_[static_cast<std::size_t>(chip)]; }
  QRect chipRect(int chip) const;
  int chipAt(QPoint pos) const;  // -1 for none
  int scrollOffset() const { return scroll_; }

  int paintedCount() const override { return static_cast<int>(widths_.size()); }
  PaintedItem paintedItem(int index) const override;
  void activateItem(int index) override;

 protected:
  bool accepts(const CalendarDragItem&) const override { return true; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setDay(const TimeGridDay& data);
  QRect lineRect() const;
  void scrollTo(int offset);
  void startChipDrag(int chip, QPoint grab);

  const QDate day_;
  TimeGridDay data_;
  std::vector<QString> times_;
  std::vector<int> lefts_;  // each chip's left within the line, unscrolled
  std::vector<int> widths_;
  int scroll_ = 0;
  int pressed_ = -1;
  QPoint pressAt_;
  int dragging_ = -1;  // faded in place
};

// The hour gutter: 01:00 to 23:00, right-aligned 6 pixels from the edge.
class HourLabels final : public QWidget {
  Q_OBJECT

 public:
  explicit HourLabels(QWidget* parent = nullptr) : QWidget(parent) {}
  // The gutter's width: 52 logical pixels, or the widest label's room.
  static int widthFor(const QWidget* context);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// "Без времени" beside the strip; with an expand mark and a tap that
// toggles the strip only while it overflows.
class StripLabel final : public QWidget {
  Q_OBJECT

 public:
  StripLabel(std::function<void()> onToggle, QWidget* parent = nullptr);
  void setState(bool overflows, bool expanded);
  bool overflows() const { return overflows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onToggle_;
  bool overflows_ = false;
  bool expanded_ = false;
};

// One day of the no-time strip: its tasks as 18-pixel chips painted by one
// list (ChipRows), the first two and "ещё {n}" while the strip is collapsed
// and there are four or more; all of them, scrolling inside the cell, when
// it is expanded. Takes tasks only.
class NoTimeCell final : public TintedDropTarget {
  Q_OBJECT

 public:
  static constexpr double kRow = 18;
  static constexpr double kGap = 2;

  NoTimeCell(platform::ProviderContainer& container, QDate day, bool expanded,
             std::function<void()> onExpand, QWidget* parent = nullptr);
  QDate day() const { return day_; }
  // The tasks shown as chips, in order.
  std::vector<models::TaskPtr> shownTasks() const;
  ChipRows* chipRows() const { return rows_; }
  LinkLine* moreLine() const { return more_; }

 protected:
  bool accepts(const CalendarDragItem& item) const override { return item.task != nullptr; }
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setLooks(const std::vector<ChipLook>& looks);
  void place();

  const QDate day_;
  const bool expanded_;
  std::function<void()> onExpand_;
  std::vector<ChipLook> looks_;
  bool built_ = false;
  ChipRows* rows_ = nullptr;
  LinkLine* more_ = nullptr;
};

// The bar of undated tasks across the days: the first two and "ещё {n} без
// срока" when there are more than three, all of them (scrolling past eight)
// and "Свернуть" when expanded, painted by one list (ChipRows). Takes tasks
// that have a due time, and takes it away.
class UndatedBars final : public TintedDropTarget {
  Q_OBJECT

 public:
  static constexpr double kRow = 20;
  static constexpr double kBar = 18;
  static constexpr double kMinImageWidth = 60;

  UndatedBars(platform::ProviderContainer& container, std::function<void()> onToggle,
              QWidget* parent = nullptr);
  // Rows the bar takes for that many tasks (logical height: rows × 20 + 3).
  static int rowsFor(int count, bool expanded);
  void set(std::vector<models::TaskPtr> tasks, bool expanded, int days);
  // The tasks shown as bars, in order.
  std::vector<models::TaskPtr> shownTasks() const;
  ChipRows* chipRows() const { return rows_; }
  LinkLine* line() const { return line_; }
  // The dragged image's width, logical pixels.
  double imageWidth() const;

 protected:
  bool accepts(const CalendarDragItem& item) const override;
  void dropped(CalendarDragItem item) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void place();

  std::function<void()> onToggle_;
  std::vector<models::TaskPtr> tasks_;
  std::vector<ChipLook> looks_;
  bool expanded_ = false;
  int days_ = 1;
  bool built_ = false;
  ChipRows* rows_ = nullptr;
  LinkLine* line_ = nullptr;
};

}  // namespace detail
}  // namespace features::calendar
