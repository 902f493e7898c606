// computeReminders over a large account: 5,000 tasks and 1,000 events, a
// third of each recurring, reminders spread over two months around now.
#include "services/reminders.h"

#include "core/local_zone.h"
#include "core/recurrence/event_expansion.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Owner of nine tasks in ten and of every event; passed to computeReminders as the user whose
// reminders are wanted.
const QString userId = QStringLiteral("u1");

// A fixed date keeps the data and the results comparable between days. Noon is taken in the
// current local zone, so the UTC instants still depend on the machine.
QDateTime benchNow() { return core::LocalZone::current()->at(QDate(2026, 3, 10), QTime(12, 0)); }

std::vector<models::TaskPtr> makeTasks(int count) {
  std::vector<models::TaskPtr> tasks;
  const QDateTime now = benchNow();
  for (int i = 0; i < count; ++i) {
    models::Task t;
    t.id = QStringLiteral("task-%1").arg(i);
    t.ownerId = i % 10 == 0 ? QStringLiteral("u2") : userId;
    t.title = QStringLiteral("Задача номер %1").arg(i);
    // Hours cycle through 0..1439, less ten days: task 0 is due 10 days before now, task 240
    // exactly now, task 1439 almost 50 days ahead. Task 1440 starts over, so several tasks share
    // each due time.
    const QDateTime due = now.addSecs(qint64(i % 1440) * 3600 - 10 * 86'400);
    t.dueAt = due.toUTC();
    t.dueAllDay = i % 4 == 0;
    t.remindAt = due.addSecs(-900).toUTC();
    t.isDone = i % 7 == 0;
    if (i % 3 == 0) t.rrule = QStringLiteral("FREQ=DAILY");
    tasks.push_back(std::make_shared<const models::Task>(std::move(t)));
  }
  return tasks;
}

std::vector<models::CalendarEventPtr> makeEvents(int count) {
  // Static, so the strings are built once and not on each call.
  static const QString rules[] = {QStringLiteral("FREQ=DAILY"), QStringLiteral("FREQ=WEEKLY"),
                                  QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE,FR"),
                                  QStringLiteral("FREQ=MONTHLY")};
  std::vector<models::CalendarEventPtr> events;
  const QDateTime now = benchNow();
  for (int i = 0; i < count; ++i) {
    models::CalendarEvent e;
    e.id = QStringLiteral("event-%1").arg(i);
    e.uid = e.id;
    e.ownerId = userId;
    e.title = QStringLiteral("Встреча %1").arg(i);
    e.allDay = i % 5 == 0;
    // Two-hour steps from 30 days back: event 0 starts there, event 360 exactly now, event 719
    // almost 30 days ahead, and event 720 repeats event 0's time.
    const QDateTime start = now.addSecs(qint64(i % 720) * 7200 - 30 * 86'400);
    if (e.allDay) {
      // The date is read in the local zone before it is pinned to midnight UTC; converting first
      // could shift it by a day.
      e.startsAt = QDateTime(start.date(), QTime(0, 0), Qt::UTC);
      e.endsAt = e.startsAt.addDays(1);
    } else {
      e.startsAt = start.toUTC();
      e.endsAt = start.addSecs(3600).toUTC();
    }
    // Every fourth event keeps the model's default. The others get 0, 15 or 30: event 5 gets 30,
    // event 6 gets 0.
    if (i % 4 != 3) e.reminderMinutes = (i % 3) * 15;
    // Dividing by 3 first walks the rules in order: events 0, 3, 6, 9 take rules 0 to 3. Being
    // multiples of 3, recurring events get 0 minutes or none set.
    if (i % 3 == 0) e.rrule = rules[(i / 3) % 4];
    events.push_back(std::make_shared<const models::CalendarEvent>(std::move(e)));
  }
  return events;
}

void BM_ComputeReminders(benchmark::State& state) {
  const auto tasks = makeTasks(5000);
  const auto events = makeEvents(1000);
  const QDateTime now = benchNow();
  std::size_t count = 0;
  for (auto _ : state) {
    auto reminders = services::computeReminders(events, true, now, tasks, userId);
    // Overwritten, not summed, so the counter shows the reminders of one computation.
    count = reminders.size();
    benchmark::DoNotOptimize(reminders);
  }
  state.counters["reminders"] = static_cast<double>(count);
}
// The only benchmark here with repetitions of its own, which is what yields the median main
// prints.
BENCHMARK(BM_ComputeReminders)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The two halves apart, to see where the time goes.
void BM_TasksOnly(benchmark::State& state) {
  const auto tasks = makeTasks(5000);
  for (auto _ : state) {
    // Here benchNow() runs inside the timed loop, so its small cost is included.
    benchmark::DoNotOptimize(services::computeReminders({}, true, benchNow(), tasks, userId));
  }
}
BENCHMARK(BM_TasksOnly)->Unit(benchmark::kMillisecond);

void BM_EventsOnly(benchmark::State& state) {
  const auto events = makeEvents(1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(services::computeReminders(events, true, benchNow(), {}, userId));
  }
}
BENCHMARK(BM_EventsOnly)->Unit(benchmark::kMillisecond);

// The expansion alone, which the reminders build on.
void BM_ExpansionOnly(benchmark::State& state) {
  const auto events = makeEvents(1000);
  const QDateTime now = benchNow();
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::expandEvents(events, now, now.addDays(37)));
  }
}
BENCHMARK(BM_ExpansionOnly)->Unit(benchmark::kMillisecond);

// The goal's figure: the median of one computation in milliseconds.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the last median seen, so repetitions on a later benchmark would replace the figure. The
  // value is in the benchmark's own unit, hence milliseconds above. With no median reported it
  // stays 0.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") median_ = run.GetAdjustedRealTime();
    }
  }
  double median() const { return median_; }

 private:
  double median_ = 0;
};

// "--passes N": N computations and nothing else, for counting system calls
// (strace -c -f) without the benchmark's own repetitions.
int runPasses(int passes) {
  const auto tasks = makeTasks(5000);
  const auto events = makeEvents(1000);
  const QDateTime now = benchNow();
  std::size_t count = 0;
  for (int i = 0; i < passes; ++i) {
    // Summed over the passes: the printed total is N times one computation's count.
    count += services::computeReminders(events, true, now, tasks, userId).size();
  }
  std::printf("passes: %d reminders: %zu\n", passes, count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Handled before the library sees the arguments. A count that is not a number reads as 0 and
  // runs no passes.
  if (argc == 3 && std::strcmp(argv[1], "--passes") == 0) return runPasses(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("compute_reminders_median_ms: %.3f\n", reporter.median());
  benchmark::Shutdown();
  return 0;
}
