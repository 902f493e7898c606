#pragma once
// The time grid's layout: a day column is 1344 logical pixels tall (56 per
// hour); its timed events and tasks become boxes with a top and a bottom,
// overlapping boxes share the width (side-by-side columns in the grid of two
// to seven days, a cascade in the one-day grid), and a position in the
// column turns back into a minute of the day. Pure: lists in, lists out.
//
// Positions are whole minutes (cut, not rounded) of elapsed time from the
// day's local midnight, so on a day the clock changes the day ends at 1288
// or 1400 pixels and later items sit an hour off the hour lines.

#include "models/calendar.h"
#include "models/task.h"

#include <QDate>
#include <QDateTime>
#include <QRectF>

#include <optional>
#include <vector>

namespace features::calendar {

inline constexpr double hourHeight = 56;
inline constexpr double dayColumnHeight = 24 * hourHeight;

// One box of a day column. Exactly one of occurrence and task is set.
struct Placed {
  std::optional<models::EventOccurrence> occurrence;
  models::TaskPtr task;
  double top = 0;
  double bottom = 0;
  int column = 0;
  int columns = 1;
  int indent = 0;  // the cascade's step to the right
  int group = 0;   // the overlap group (columns) or cluster (cascade) it belongs to
  // Left out where more boxes overlap than fit: counted in a MoreChip.
  bool hidden = false;
};

// The narrowest a box is drawn side by side with others, logical pixels:
// below it a box says nothing, and thirty of them become slivers.
inline constexpr double minBoxWidth = 24;

// Where a group (or cluster) has more columns than fit at minBoxWidth: the
// boxes of its last column that fits and of every column past it are left
// out, and each run of them that overlaps in time is counted in one chip in
// that column. So every box is drawn or counted.
struct MoreChip {
  Placed slot;                      // its place, as a box's (no occurrence, no task)
  std::vector<std::size_t> hidden;  // the boxes it counts, indices into the day's boxes
};

// Pixels of whole minutes.
inline constexpr double minutesToPixels(double minutes) { return minutes / 60 * hourHeight; }

// The boxes of a day: events (at least 20 minutes tall, cut at the day's
// bounds) then tasks (36 minutes, cut at the day's end), by top, the taller
// first at equal tops, input order on full ties. The inputs are the timed
// items of the day as occurrencesOnDay and tasksOnDay give them.
std::vector<Placed> placeDay(const std::vector<models::EventOccurrence>& occurrences,
                             const std::vector<models::TaskPtr>& tasks, QDate day);
// placeDay, then columns: boxes that overlap, directly or through others,
// form a group; each box takes the first free column of its group and every
// box of a group gets the group's column count.
std::vector<Placed> layoutDay(const std::vector<models::EventOccurrence>& occurrences,
                              const std::vector<models::TaskPtr>& tasks, QDate day);
// The one-day grid: boxes starting within 24 pixels of a cluster's first box
// while it still runs sit side by side in that cluster; a later cluster
// inside earlier ones is indented one step past the deepest it overlaps.
std::vector<Placed> layoutCascade(std::vector<Placed> boxes);

// How many boxes fit side by side in `width` logical pixels: at least one.
int columnsThatFit(double width);
// Caps the columns of layoutDay's boxes to what fits in a day column `width`
// wide: a group wider than that keeps its first columns but one (each box
// at least minBoxWidth wide), its other boxes are hidden and counted in the
// chips returned, top to bottom.
std::vector<MoreChip> capColumns(std::vector<Placed>& boxes, double width);
// The same for layoutCascade's boxes in the one-day grid, a cluster's room
// being what its lanes and indent leave.
std::vector<MoreChip> capCascade(std::vector<Placed>& boxes, double width, double lanesWidth,
                                 int maxIndent);

// The box's rectangle in a day column `width` wide: the grid of two to seven
// days.
QRectF columnBoxGeometry(const Placed& box, double width);
// The one-day grid: `lanesWidth` is what the day's long-event lanes take at
// the left, `maxIndent` the largest indent of the day.
QRectF cascadeBoxGeometry(const Placed& box, double width, double lanesWidth, int maxIndent);

// A drop at y: the nearest quarter hour (halves away from zero), 00:00 to
// 23:45.
int dropMinutes(double y);
// A long press at y: the quarter hour holding it, 00:00 to 23:45.
int pressMinutes(double y);
// A click at y: the half hour holding it (not clamped).
int clickMinutes(double y);
// The time that many minutes after the day's local midnight (an exact span).
QDateTime timeOfMinutes(QDate day, int minutes);

}  // namespace features::calendar
