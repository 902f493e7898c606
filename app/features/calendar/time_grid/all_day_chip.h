#pragma once

#include "features/calendar/time_grid/occurrence_chip.h"

#include <QDate>
#include <QSize>
#include <QString>

#include <cstdint>

class QPainter;

namespace features::calendar {

namespace detail {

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

}  // namespace detail
}  // namespace features::calendar
