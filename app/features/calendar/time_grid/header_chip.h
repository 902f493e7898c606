#pragma once

#include "features/calendar/time_grid/occurrence_chip.h"

#include <cstdint>

namespace features::calendar {

namespace detail {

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

}  // namespace detail
}  // namespace features::calendar
