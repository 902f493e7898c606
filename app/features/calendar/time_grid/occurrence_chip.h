#pragma once

#include "models/calendar.h"
#include "platform/providers.h"
#include "widgets/jobs.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace features::calendar {

namespace detail {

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
  widgets::Jobs jobs_{this};

 private:
  bool pressed_ = false;
};

}  // namespace detail
}  // namespace features::calendar
