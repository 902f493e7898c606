// The calendar's per-frame work after an edit or a sync, with a cold cache:
// the scope's event list expanded, each shown day's inputs, and the layout.
// - week: 2,000 overlapping timed events in one week (a fifth occurrences of
//   series), the seven days' inputs, layoutDay of each and layoutCascade of
//   the busiest day;
// - month: 5,000 events (a fifth recurring: daily, weekdays, monthly,
//   yearly, with exclusions and overriding instances) and 1,000 dated
//   tasks, the 42 cells' occurrences and tasks;
// - week view: a 7-day TimeGridView over the week's events, offscreen at
//   1280 × 800, from a change of the events (every row new) to the page of
//   columns laid out and rendered into a QImage;
// - month view: the same month's page in the month view, offscreen, from a
//   change of the events to the grid rendered into an image.
#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/month/month_view.h"
#include "features/calendar/time_grid/time_grid_layout.h"
#include "platform/virtual_clock.h"
#include "state/calendar_view_state.h"
#include "state/root_providers.h"
#include "state/session_providers.h"
#include "state/table_providers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include "week_view_bench.h"

namespace {

using features::calendar::MonthOccurrences;

const QDate weekStart(2026, 3, 9);  // a Monday in the middle of a month
const QDate monthFirst(2026, 3, 1);

QDateTime local(QDate d, int minutes) {
  return core::LocalZone::current()->at(d, QTime(0, 0)).addSecs(qint64(minutes) * 60);
}

models::CalendarEvent base(int i) {
  models::CalendarEvent e;
  e.id = QStringLiteral("event-%1").arg(i);
  e.uid = e.id;
  e.ownerId = QStringLiteral("u1");
  e.calendarId = QStringLiteral("cal");
  e.title = QStringLiteral("Встреча %1").arg(i);
  return e;
}

data::Rows<models::CalendarEvent> weekEvents() {
  QRandomGenerator random(6);
  data::Rows<models::CalendarEvent> out;
  for (int i = 0; i < 2000; ++i) {
    models::CalendarEvent e = base(i);
    const int minute = 8 * 60 + static_cast<int>(random.bounded(10 * 60));
    const int length = 30 + static_cast<int>(random.bounded(90));
    if (i % 5 == 0) {
      // A weekly series that began weeks before: one occurrence this week.
      const QDate first = weekStart.addDays(i % 7 - 28);
      e.startsAt = local(first, minute).toUTC();
      e.endsAt = local(first, minute + length).toUTC();
      e.rrule = QStringLiteral("FREQ=WEEKLY");
    } else {
      const QDate day = weekStart.addDays(i % 7);
      e.startsAt = local(day, minute).toUTC();
      e.endsAt = local(day, minute + length).toUTC();
    }
    out.push_back(std::make_shared<const models::CalendarEvent>(std::move(e)));
  }
  return out;
}

data::Rows<models::CalendarEvent> monthEvents() {
  static const QString rules[] = {QStringLiteral("FREQ=DAILY"),
                                  QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"),
                                  QStringLiteral("FREQ=MONTHLY"), QStringLiteral("FREQ=YEARLY")};
  QRandomGenerator random(7);
  data::Rows<models::CalendarEvent> out;
  for (int i = 0; i < 5000; ++i) {
    models::CalendarEvent e = base(i);
    const int minute = static_cast<int>(random.bounded(24 * 60 - 120));
    const int length = 15 + static_cast<int>(random.bounded(180));
    const bool allDay = i % 10 == 0;
    if (i % 5 == 0) {
      // Series that began up to a year before.
      const QDate first = monthFirst.addDays(-static_cast<int>(random.bounded(365)));
      e.rrule = rules[(i / 5) % 4];
      if (allDay) {
        e.allDay = true;
        e.startsAt = QDateTime(first, QTime(0, 0), QTimeZone::utc());
        e.endsAt = e.startsAt.addDays(1);
      } else {
        e.startsAt = local(first, minute).toUTC();
        e.endsAt = local(first, minute + length).toUTC();
      }
      // Two excluded days in the month.
      for (int k : {3, 17}) {
        const QDate day = monthFirst.addDays(k);
        e.exdates.push_back(allDay ? QDateTime(day, QTime(0, 0), QTimeZone::utc())
                                   : local(day, minute).toUTC());
      }
      // Every tenth series has one occurrence moved by an overriding instance.
      if (i % 50 == 0 && !allDay) {
        models::CalendarEvent moved = base(100000 + i);
        moved.uid = e.uid;
        const QDate day = monthFirst.addDays(10);
        moved.recurrenceId = local(day, minute).toUTC();
        moved.startsAt = local(day, minute + 60).toUTC();
        moved.endsAt = local(day, minute + 60 + length).toUTC();
        out.push_back(std::make_shared<const models::CalendarEvent>(std::move(moved)));
      }
    } else {
      const QDate day = monthFirst.addDays(static_cast<int>(random.bounded(60)) - 10);
      if (allDay) {
        e.allDay = true;
        e.startsAt = QDateTime(day, QTime(0, 0), QTimeZone::utc());
        e.endsAt = e.startsAt.addDays(1 + static_cast<int>(random.bounded(3)));
      } else {
        e.startsAt = local(day, minute).toUTC();
        e.endsAt = local(day, minute + length).toUTC();
      }
    }
    out.push_back(std::make_shared<const models::CalendarEvent>(std::move(e)));
  }
  return out;
}

data::Rows<models::Task> monthTasks() {
  QRandomGenerator random(8);
  data::Rows<models::Task> out;
  for (int i = 0; i < 1000; ++i) {
    models::Task t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.ownerId = QStringLiteral("u1");
    t.title = QStringLiteral("Задача %1").arg(i);
    const QDate day = monthFirst.addDays(static_cast<int>(random.bounded(50)) - 8);
    t.dueAllDay = i % 3 == 0;
    t.dueAt = local(day, t.dueAllDay ? 0 : static_cast<int>(random.bounded(1440))).toUTC();
    t.isDone = i % 6 == 0;
    out.push_back(std::make_shared<const models::Task>(std::move(t)));
  }
  return out;
}

QDateTime benchNow() { return local(QDate(2026, 3, 12), 12 * 60); }

// The timed inputs of one day column.
std::vector<models::EventOccurrence> timedOnly(std::vector<models::EventOccurrence> list) {
  std::erase_if(list, [](const models::EventOccurrence& o) { return o.isAllDayLike(); });
  return list;
}

std::size_t weekPass(const data::Rows<models::CalendarEvent>& events) {
  const MonthOccurrences month(events, monthFirst);
  std::size_t boxes = 0;
  std::vector<features::calendar::Placed> busiest;
  for (int i = 0; i < 7; ++i) {
    const QDate day = weekStart.addDays(i);
    const auto placed = features::calendar::layoutDay(timedOnly(month.onDay(day)), {}, day);
    boxes += placed.size();
    if (placed.size() > busiest.size()) {
      busiest = features::calendar::placeDay(timedOnly(month.onDay(day)), {}, day);
    }
  }
  boxes += features::calendar::layoutCascade(std::move(busiest)).size();
  return boxes;
}

std::size_t monthPass(const data::Rows<models::CalendarEvent>& events,
                      const data::Rows<models::Task>& tasks) {
  const MonthOccurrences month(events, monthFirst);
  const QDateTime now = benchNow();
  const features::calendar::TaskTest mine = [](const models::Task& t) {
    return t.isMineFor(QStringLiteral("u1"));
  };
  // The grid starts on the Monday of the first week.
  const QDate first = monthFirst.addDays(1 - monthFirst.dayOfWeek());
  std::size_t items = 0;
  for (int i = 0; i < 42; ++i) {
    const QDate day = first.addDays(i);
    items += month.onDay(day).size();
    items += features::calendar::calendarTasksOnDay(tasks, day, now, true, mine).size();
  }
  return items;
}

void BM_WeekLayout(benchmark::State& state) {
  const auto events = weekEvents();
  std::size_t boxes = 0;
  for (auto _ : state) benchmark::DoNotOptimize(boxes = weekPass(events));
  state.counters["boxes"] = static_cast<double>(boxes);
}
BENCHMARK(BM_WeekLayout)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_MonthLayout(benchmark::State& state) {
  const auto events = monthEvents();
  const auto tasks = monthTasks();
  std::size_t items = 0;
  for (auto _ : state) benchmark::DoNotOptimize(items = monthPass(events, tasks));
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_MonthLayout)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The month's expansion alone, to see where the time goes.
void BM_MonthExpansionOnly(benchmark::State& state) {
  const auto events = monthEvents();
  for (auto _ : state) benchmark::DoNotOptimize(MonthOccurrences(events, monthFirst));
}
BENCHMARK(BM_MonthExpansionOnly)->Unit(benchmark::kMillisecond);

// The expansion's instants without the local times built from them.
void BM_MonthInstantsOnly(benchmark::State& state) {
  const auto events = monthEvents();
  const auto zone = core::LocalZone::current();
  const qint64 from = zone->toMs(monthFirst.addDays(-7), QTime(0, 0));
  const qint64 to = zone->toMs(monthFirst.addMonths(1).addDays(14), QTime(0, 0));
  for (auto _ : state) benchmark::DoNotOptimize(core::expandEventInstants(events, from, to, zone));
}
BENCHMARK(BM_MonthInstantsOnly)->Unit(benchmark::kMillisecond);

// The month page from a change of the scope's events (the expansion, the
// cells' items and chips, the agenda) to the grid drawn into an image.
template <typename T>
using Table = platform::AsyncValue<data::TableRows<T>>;

void BM_MonthView(benchmark::State& state) {
  auto events = std::make_shared<data::Rows<models::CalendarEvent>>(monthEvents());
  auto clock = std::make_shared<platform::VirtualClock>(benchNow().toUTC());
  platform::ProviderContainer container({
      state::clockProvider.overrideWithValue(std::shared_ptr<platform::Clock>(clock)),
      state::userIdProvider.overrideWithValue(
          platform::AsyncValue<std::optional<QString>>::data(QStringLiteral("u1"))),
      state::calendarEventsProvider.overrideWith([events](platform::Ref&) { return *events; }),
      state::tasksProvider.overrideWithValue(Table<models::Task>::data(monthTasks())),
      state::calendarsProvider.overrideWithValue(Table<models::CalendarInfo>::data({})),
      state::projectsProvider.overrideWithValue(Table<models::Project>::data({})),
      state::membersProvider.overrideWithValue(Table<models::ProjectMember>::data({})),
  });
  container.notifier(state::focusedDayProvider).set(benchNow().date());
  features::calendar::MonthView view(container);
  view.resize(1280, 800);
  view.show();
  QApplication::processEvents();
  features::calendar::detail::MonthGrid* grid = view.currentGrid();
  QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
  const auto original = *events;
  int round = 0;
  for (auto _ : state) {
    // Another event list each time: one event more or less.
    *events = original;
    if (++round % 2 == 0) events->pop_back();
    container.invalidate(state::calendarEventsProvider);
    grid = view.currentGrid();
    grid->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_MonthView)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      if (run.run_name.function_name == "BM_WeekLayout") week_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_MonthLayout") month_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_MonthView") monthView_ = run.GetAdjustedRealTime();
    }
  }
  double week() const { return week_; }
  double month() const { return month_; }
  double monthView() const { return monthView_; }

 private:
  double week_ = 0;
  double month_ = 0;
  double monthView_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double weekView = calendar_bench::weekViewMs(weekEvents(), weekStart);
  std::printf("week_layout_ms: %.3f\n", reporter.week());
  std::printf("month_layout_ms: %.3f\n", reporter.month());
  std::printf("week_view_ms: %.3f\n", weekView);
  std::printf("month_view_ms: %.3f\n", reporter.monthView());
  std::printf("calendar_layout_ms: %.3f\n",
              std::max({reporter.week(), reporter.month(), weekView, reporter.monthView()}));
  benchmark::Shutdown();
  return 0;
}
