/*
 * Turns a day's items into boxes in three steps: place and sort them, share out columns, then cap
 * the columns to a width. placeDay gives the sorted list; layoutDay calls it itself, while
 * layoutCascade takes a list already in that order. The cap functions change the boxes in place
 * and return the chips, and the geometry functions then give rectangles, for which they need the
 * same width, lanes and indent as the cap. The minute functions at the end go the other way, from
 * a y to a time.
 */
#include "features/calendar/time_grid/time_grid_layout.h"

#include "core/local_zone.h"

#include <algorithm>
#include <cmath>

namespace features::calendar {

namespace {

constexpr double minEventHeight = minutesToPixels(20);
constexpr double taskHeight = minutesToPixels(36);
constexpr double cascadeJoin = 24;
constexpr qint64 msPerMinute = 60'000;

// Whole minutes from the day's start, cut.
double pixelsFrom(qint64 dayStartMs, qint64 ms) {
  return minutesToPixels(static_cast<double>((ms - dayStartMs) / msPerMinute));
}

// Gives the boxes in [from, to) their columns, first fit. columnEnds holds the bottom of the last
// box in each column, so boxes at 0-56, 28-84 and 56-112 get columns 0, 1 and 0. An empty range
// does nothing.
void closeGroup(std::vector<Placed>& boxes, std::size_t from, std::size_t to, int group) {
  std::vector<double> columnEnds;
  for (std::size_t i = from; i < to; ++i) {
    Placed& box = boxes[i];
    box.group = group;
    // With <= a box may start exactly where another ends and reuse its column.
    auto free = std::find_if(columnEnds.begin(), columnEnds.end(),
                             [&box](double end) { return end <= box.top; });
    if (free == columnEnds.end()) {
      box.column = static_cast<int>(columnEnds.size());
      columnEnds.push_back(box.bottom);
    } else {
      box.column = static_cast<int>(free - columnEnds.begin());
      *free = box.bottom;
    }
  }
  // A second pass, because the group's column count is known only once its last box is placed.
  for (std::size_t i = from; i < to; ++i) boxes[i].columns = static_cast<int>(columnEnds.size());
}

// The deepest indent takes at most 45% of the free width, and one step at most 32 pixels: 200 free
// pixels and maxIndent 3 give 30, 400 give 32. Without indents the step is 0, which also avoids
// dividing by zero.
double cascadeStep(double width, double lanesWidth, int maxIndent) {
  return maxIndent > 0 ? std::min(0.45 * (width - lanesWidth) / maxIndent, 32.0) : 0;
}

// Hides what does not fit; fitOf gives the columns that fit for a box.
template <typename FitOf>
std::vector<MoreChip> cap(std::vector<Placed>& boxes, FitOf fitOf) {
  std::vector<MoreChip> chips;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    Placed& box = boxes[i];
    const int fit = fitOf(box);
    if (box.columns <= fit) continue;
    // The last column that fits goes to the chip. With 5 columns and a fit of 3, columns 0 and 1
    // stay and 2 to 4 are hidden; with a fit of 1 every box of the group is hidden. The old count
    // is lost here, so fitting to another width must start from the uncapped boxes.
    box.columns = fit;
    if (box.column < fit - 1) continue;
    box.hidden = true;
    // Boxes come by top and a group's boxes together, so only the last chip
    // can be this box's.
    if (!chips.empty() && chips.back().slot.group == box.group &&
        box.top < chips.back().slot.bottom) {
      MoreChip& chip = chips.back();
      // The chip grows with each box it takes in, so a later box that overlaps only this one still
      // joins the run.
      chip.slot.bottom = std::max(chip.slot.bottom, box.bottom);
      chip.hidden.push_back(i);
      continue;
    }
    MoreChip chip;
    chip.slot.top = box.top;
    // Tall enough for its count, even over a short task at the day's end.
    chip.slot.bottom = std::max(box.bottom, box.top + minEventHeight);
    // Moves the chip up rather than making it shorter: a top of 1330 would end near 1348.7, so the
    // slot becomes about 1325.3 to 1344.
    if (chip.slot.bottom > dayColumnHeight) {
      chip.slot.bottom = dayColumnHeight;
      chip.slot.top = std::min(chip.slot.top, dayColumnHeight - minEventHeight);
    }
    chip.slot.column = fit - 1;
    chip.slot.columns = fit;
    chip.slot.indent = box.indent;
    chip.slot.group = box.group;
    chip.hidden.push_back(i);
    chips.push_back(std::move(chip));
  }
  return chips;
}

}  // namespace

std::vector<Placed> placeDay(const std::vector<models::EventOccurrence>& occurrences,
                             const std::vector<models::TaskPtr>& tasks, QDate day) {
  const auto zone = core::LocalZone::current();
  const qint64 dayStart = zone->toMs(day, QTime(0, 0));
  const qint64 dayEnd = zone->toMs(day.addDays(1), QTime(0, 0));
  const double dayBottom = pixelsFrom(dayStart, dayEnd);

  std::vector<Placed> boxes;
  boxes.reserve(occurrences.size() + tasks.size());
  for (const models::EventOccurrence& o : occurrences) {
    Placed box;
    box.occurrence = o;
    // An event that began the day before starts at 0: 23:00 to 01:00 covers 0 to 56. The minimum
    // height gives even an event of no length a box.
    box.top = pixelsFrom(dayStart, std::max(o.start.toMSecsSinceEpoch(), dayStart));
    box.bottom = std::max(pixelsFrom(dayStart, std::min(o.end.toMSecsSinceEpoch(), dayEnd)),
                          box.top + minEventHeight);
    boxes.push_back(std::move(box));
  }
  for (const models::TaskPtr& task : tasks) {
    // Without a due time there is no position, so such a task gets no box.
    if (!task || !task->dueAt) continue;
    Placed box;
    box.task = task;
    box.top = pixelsFrom(dayStart, task->dueAt->toMSecsSinceEpoch());
    box.bottom = std::min(box.top + taskHeight, dayBottom);
    boxes.push_back(std::move(box));
  }
  // Both layouts scan the list once and rely on this order. The stable sort keeps events ahead of
  // tasks on full ties.
  std::stable_sort(boxes.begin(), boxes.end(), [](const Placed& a, const Placed& b) {
    if (a.top != b.top) return a.top < b.top;
    return a.bottom - a.top > b.bottom - b.top;
  });
  return boxes;
}

std::vector<Placed> layoutDay(const std::vector<models::EventOccurrence>& occurrences,
                              const std::vector<models::TaskPtr>& tasks, QDate day) {
  std::vector<Placed> boxes = placeDay(occurrences, tasks, day);
  std::size_t groupStart = 0;
  double groupEnd = -1;
  int group = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // A box that starts where the group ends starts a new group.
    if (i > groupStart && boxes[i].top >= groupEnd) {
      closeGroup(boxes, groupStart, i, group++);
      groupStart = i;
    }
    // The maximum matters because an early long box can outlast later ones: 9:00-12:00, 9:30-10:00
    // and 11:00-11:30 are one group, and the third reuses the second's column.
    groupEnd = i == groupStart ? boxes[i].bottom : std::max(groupEnd, boxes[i].bottom);
  }
  // The loop closes a group only when the next one starts, so the last is closed here.
  closeGroup(boxes, groupStart, boxes.size(), group);
  return boxes;
}

std::vector<Placed> layoutCascade(std::vector<Placed> boxes) {
  struct Cluster {
    std::size_t from;
    std::size_t to;  // exclusive
    double maxBottom;
    int indent;
  };
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Placed& box = boxes[i];
    if (!clusters.empty()) {
      Cluster& last = clusters.back();
      // The distance is taken from the cluster's first box, not its latest, so a chain of close
      // starts cannot stretch a cluster. After a box at 9:00, one at 9:25 (23.3 pixels on) joins
      // and one at 9:30 (28 pixels) does not.
      if (box.top - boxes[last.from].top < cascadeJoin && last.maxBottom > box.top) {
        last.to = i + 1;
        last.maxBottom = std::max(last.maxBottom, box.bottom);
        continue;
      }
    }
    clusters.push_back({i, i + 1, box.bottom, 0});
  }
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    Cluster& cluster = clusters[c];
    const double top = boxes[cluster.from].top;
    int indent = 0;
    // Looks at every earlier cluster, since an old long one may still run after the latest has
    // ended. With 9:00-12:00, 10:00-11:00 and 11:30-12:00 the indents are 0, 1 and 1.
    for (std::size_t earlier = 0; earlier < c; ++earlier) {
      if (clusters[earlier].maxBottom > top) {
        indent = std::max(indent, clusters[earlier].indent + 1);
      }
    }
    cluster.indent = indent;
    const int size = static_cast<int>(cluster.to - cluster.from);
    for (std::size_t i = cluster.from; i < cluster.to; ++i) {
      // Each box has a column of its own here; unlike in closeGroup, none is reused.
      boxes[i].column = static_cast<int>(i - cluster.from);
      boxes[i].columns = size;
      boxes[i].indent = indent;
      boxes[i].group = static_cast<int>(c);
    }
  }
  return boxes;
}

int columnsThatFit(double width) {
  return std::max(1, static_cast<int>(std::floor(width / minBoxWidth)));
}

std::vector<MoreChip> capColumns(std::vector<Placed>& boxes, double width) {
  const int fit = columnsThatFit(width);
  return cap(boxes, [fit](const Placed&) { return fit; });
}

std::vector<MoreChip> capCascade(std::vector<Placed>& boxes, double width, double lanesWidth,
                                 int maxIndent) {
  const double step = cascadeStep(width, lanesWidth, maxIndent);
  return cap(boxes, [&](const Placed& box) {
    // The same room that cascadeBoxGeometry divides among the columns, its 4 pixels at the right
    // included; change the two together.
    return columnsThatFit(width - (lanesWidth + box.indent * step) - 4);
  });
}

QRectF columnBoxGeometry(const Placed& box, double width) {
  const double share = width / box.columns;
  // One pixel is left free on each side, so neighbours stand 2 apart: column 1 of 2 in a width of
  // 200 starts at 101 and is 98 wide.
  return QRectF(box.column * share + 1, box.top + 1, share - 2, box.bottom - box.top - 2);
}

QRectF cascadeBoxGeometry(const Placed& box, double width, double lanesWidth, int maxIndent) {
  const double step = cascadeStep(width, lanesWidth, maxIndent);
  const double shift = lanesWidth + box.indent * step;
  const double share = (width - shift - 4) / box.columns;
  return QRectF(shift + box.column * share + 1, box.top + 1, share - 2, box.bottom - box.top - 2);
}

int dropMinutes(double y) {
  // A quarter hour is 14 pixels: y 20 gives 15 minutes, and y 21, exactly halfway, gives 30.
  const int minutes = static_cast<int>(std::round(y / hourHeight * 60 / 15)) * 15;
  return std::clamp(minutes, 0, 1425);
}

int pressMinutes(double y) {
  const int minutes = static_cast<int>(std::trunc(y / hourHeight * 60 / 15)) * 15;
  return std::clamp(minutes, 0, 1425);
}

int clickMinutes(double y) {
  const int minutes = static_cast<int>(std::floor(y / hourHeight * 60));
  // Integer division cuts toward zero, so a negative remainder takes one more half hour off: y -10
  // is minute -11 and gives -30, not 0.
  const int halfHours = minutes / 30 - (minutes % 30 < 0 ? 1 : 0);
  return halfHours * 30;
}

QDateTime timeOfMinutes(QDate day, int minutes) {
  const auto zone = core::LocalZone::current();
  // Adds elapsed time rather than setting a clock time, which matches how placeDay positions boxes
  // on days the clock changes.
  return zone->fromMs(zone->toMs(day, QTime(0, 0)) + qint64(minutes) * msPerMinute);
}

}  // namespace features::calendar
