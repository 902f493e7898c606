#pragma once
// A list row of one event occurrence: the time label for the day it is
// listed under, a bar in the event's colour, the title with repeat and bell
// marks, and a line with the place and the project's or else the calendar's
// name. A tap opens the event editor on the occurrence's event. The day
// agenda and the feed paint the same row with paintEventRow, without a
// widget per row.

#include "features/calendar/calendar_state.h"
#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/jobs.h"
#include "widgets/press_tracker.h"

#include <QColor>
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace core {
struct ColorScheme;
}
namespace widgets {
class Metrics;
}

namespace features::calendar {

// What an event row shows, read once: the tile paints it, and so do the lists
// that draw their rows without a widget each.
struct EventRowLook {
  QString time;
  QString title;     // as shown ("Без названия" for an empty one)
  QString subtitle;  // the muted line; empty when there is none
  bool repeat = false;
  bool bell = false;
  QColor color;
  bool dense = false;
};

// The place and the project's or else the calendar's name, joined.
QString eventSubtitle(platform::ProviderContainer& container, const models::CalendarEvent& event);
QString eventTitleText(const models::EventOccurrence& occurrence);
EventRowLook eventRowLook(platform::ProviderContainer& container,
                          const models::EventOccurrence& occurrence, QDate day, bool dense);
int eventRowHeight(const widgets::Metrics& m, const QFont& base, bool hasSubtitle, bool dense);
// The time column: EventTile::kTimeWidth logical pixels, or as much as its
// longest text (the all-day label, a range, "с" or "до" a time) takes at the
// fonts in use.
int eventTimeColumnWidth(const widgets::Metrics& m, const QFont& base);
void paintEventRow(QPainter& painter, const QRect& rect, const EventRowLook& look,
                   const widgets::Metrics& m, const core::ColorScheme& scheme, const QFont& base);

class EventTile final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kTimeWidth = 92;

  EventTile(platform::ProviderContainer& container, models::EventOccurrence occurrence, QDate day,
            bool dense = false, QWidget* parent = nullptr);

  const models::EventOccurrence& occurrence() const { return occurrence_; }
  QString timeText() const;
  // The title as shown ("Без названия" for an empty one).
  QString titleText() const;
  // The muted line under the title; empty when there is none.
  QString subtitleText() const { return subtitle_; }
  bool showsRepeat() const;
  bool showsBell() const;
  QColor color() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refreshSubtitle();

  platform::ProviderContainer& container_;
  widgets::Jobs jobs_{this};
  const models::EventOccurrence occurrence_;
  const QDate day_;
  const bool dense_;
  std::int64_t color_ = defaultEventColor;
  QString subtitle_;
  widgets::PressTracker press_;
};

}  // namespace features::calendar
