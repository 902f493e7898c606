/*
 * Holds the occurrence and colour that the derived chips paint, and opens the editor on a left
 * click. A click counts only when both press and release happen on the chip, which pressed_ tracks
 * between the two events.
 */
#include "features/calendar/time_grid/occurrence_chip.h"

#include "features/calendar/time_grid/part_helpers.h"
#include "models/calendar.h"
#include "platform/providers.h"

#include <QMouseEvent>

#include <utility>

namespace features::calendar::detail {

OccurrenceChip::OccurrenceChip(platform::ProviderContainer& container,
                               models::EventOccurrence occurrence, std::int64_t color,
                               QWidget* parent)
    : QWidget(parent), container_(container), occurrence_(std::move(occurrence)), color_(color) {
  setCursor(Qt::PointingHandCursor);
}

QString OccurrenceChip::titleText() const { return shownTitle(occurrence_); }

void OccurrenceChip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  // Qt passes an ignored press on to the parent, and the release would then go there too.
  event->accept();
}

void OccurrenceChip::mouseReleaseEvent(QMouseEvent* event) {
  // Moving off the chip before letting go cancels the click.
  if (pressed_ && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint())) {
    openOccurrenceEditor(jobs_, this, container_, occurrence_);
  }
  pressed_ = false;
  event->accept();
}

}  // namespace features::calendar::detail
