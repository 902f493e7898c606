#pragma once
// The calendar's days mode: one to seven days side by side, paged sideways
// one page of `days` days at a time. From the top: the day headers, the
// bar of undated tasks and the strip of tasks without a time, and the hours
// (a vertical scroll starting at 07:30) with the day columns. The three rows
// are pagers that move together at one pixel offset; only the columns take
// the user's drags. Page 100000 starts on the first use's page start of the
// focused day (its Monday with seven days, else the day itself); paging
// sets the focused day to the page's first day, and a focused day set
// elsewhere is brought into view. Everything else goes through the
// providers: the day queries, the moves of calendar_drag and the event
// editor.

#include "models/task.h"
#include "platform/providers.h"
#include "platform/subscription.h"

#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace platform {
class Timer;
}

namespace features::calendar {

namespace detail {
class DayColumn;
class DayHeader;
class NoTimeCell;
class SingleDayHeader;
class StripLabel;
class TimeGridPager;
class UndatedBars;
}  // namespace detail

class TimeGridView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFirstPage = 100000;
  static constexpr double kStartScroll = 420;  // 07:30
  static constexpr qint64 kTickMs = 60'000;

  TimeGridView(platform::ProviderContainer& container, int days, QWidget* parent = nullptr);
  ~TimeGridView() override;

  int days() const { return days_; }

  // Page arithmetic over the current anchor.
  QDate base() const { return base_; }
  QDate pageStart(QDate day) const;
  QDate firstDayOf(int page) const;
  int pageOf(QDate day) const;
  // The first day of the page nearest the columns' offset.
  QDate firstVisibleDay() const;

  detail::TimeGridPager* columnsPager() const { return main_; }
  detail::TimeGridPager* headersPager() const { return header_; }
  detail::TimeGridPager* stripPager() const { return strip_; }
  QScrollArea* hours() const { return hours_; }
  detail::StripLabel* stripLabel() const { return label_; }
  detail::UndatedBars* undatedBars() const { return undated_; }
  // The parts of the page nearest the offset, left to right.
  std::vector<detail::DayColumn*> columns() const;
  std::vector<QWidget*> headers() const;
  std::vector<detail::NoTimeCell*> noTimeCells() const;

  // The header and the strip together take at most this share of the
  // view's height (the hours keep the rest): past it the strip shows fewer
  // rows, then the headers one row of chips, and what does not fit is
  // counted ("ещё {n}", "+N").
  static constexpr double kTopShare = 0.5;

  // The strip: rows (each a chip row and its gap, plus 4), whether it overflows
  // (a day of the three pages has more tasks than the collapsed strip's rows,
  // three where there is room) and is expanded.
  int stripRows() const { return stripRows_; }
  bool stripOverflows() const { return stripMax_ > stripCapacity_; }
  // The chip rows of the multi-day headers: two, or one on a short view.
  int headerChipRows() const { return headerRows_; }
  bool stripExpanded() const { return stripExpanded_; }
  bool undatedExpanded() const { return undatedExpanded_; }
  void setStripExpanded(bool expanded);
  void setUndatedExpanded(bool expanded);

 private:
  QWidget* makeColumns(int page);
  QWidget* makeHeaders(int page);
  QWidget* makeStrip(int page);
  void showDay(QDate day);
  void rebase(QDate first);
  void followPage(int page, bool byUser);
  void watchStrip();
  void setStripMax(int most);
  void setUndated(const std::vector<models::TaskPtr>& tasks);
  // The header's and the strip's heights within their share of the view.
  void layoutTop();
  // The gutter's width, from the current look.
  void applyTextSizes();
  void tick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  platform::ProviderContainer& container_;
  const int days_;
  const int n_;
  QDate base_;
  detail::TimeGridPager* main_ = nullptr;
  detail::TimeGridPager* header_ = nullptr;
  detail::TimeGridPager* strip_ = nullptr;
  QScrollArea* hours_ = nullptr;
  detail::StripLabel* label_ = nullptr;
  detail::UndatedBars* undated_ = nullptr;
  QWidget* stripBox_ = nullptr;
  std::vector<QWidget*> scrollBarRoom_;
  std::vector<QWidget*> gutter_;
  bool scrolledToStart_ = false;

  std::optional<QDate> stripFrom_;
  platform::Subscription stripWatch_;
  int stripMax_ = 0;
  int stripRows_ = 1;
  int stripCapacity_ = 3;
  int headerRows_ = 2;
  bool stripExpanded_ = false;
  std::vector<models::TaskPtr> undatedTasks_;
  bool undatedExpanded_ = false;

  std::unique_ptr<platform::Timer> timer_;
};

}  // namespace features::calendar
