// Applying /sync answers to the server repository's tables: a full answer of
// 10,000 and 50,000 rows (60% tasks with subtasks, 20% notes, 20% events),
// and incremental pages of 100 and 1,000 changed tasks on top of 50,000
// rows. Each apply parses the answer's text as it comes from the network,
// reads every row, replaces the tables and publishes them to their streams,
// as a real pull does; the network is not measured.
//
// Goals: a full sync costs at most 2,500 ns per row; 50,000 rows cost at
// most 5.5 times 10,000 rows; a page of 100 rows stays under 1 ms. The last
// lines print them.

#include "data/api_client.h"
#include "data/api_repository.h"
#include "platform/memory_secret_store.h"
#include "platform/virtual_clock.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using data::Json;

std::string stamp(int minutes) {
  return QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC)
      .addSecs(60LL * minutes)
      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
      .toStdString();
}

Json taskRow(int i, const std::string& title, int updated) {
  const int parent = i - i % 10;
  return {{"id", "t-" + std::to_string(i)},
          {"owner_id", "u1"},
          {"project_id", nullptr},
          {"parent_id", i % 10 == 0 ? Json(nullptr) : Json("t-" + std::to_string(parent))},
          {"assignee_id", nullptr},
          {"title", title},
          {"notes", "Подробности задачи"},
          {"is_done", i % 3 == 0},
          {"done_at", i % 3 == 0 ? Json(stamp(i % 5000)) : Json(nullptr)},
          {"due_at", stamp(1440 + i % 20000)},
          {"due_all_day", false},
          {"remind_at", nullptr},
          {"rrule", i % 50 == 0 ? Json("FREQ=WEEKLY;BYDAY=MO") : Json(nullptr)},
          {"urgency", 1},
          {"importance", 3},
          {"position", i},
          {"board_column", nullptr},
          {"calendar_id", nullptr},
          {"requires_confirmation", false},
          {"is_confirmed", false},
          {"watchers", Json::array()},
          {"created_at", stamp(i % 5000)},
          {"updated_at", stamp(updated)},
          {"deleted_at", nullptr}};
}

Json noteRow(int i) {
  return {{"id", "n-" + std::to_string(i)},
          {"owner_id", "u1"},
          {"project_id", nullptr},
          {"title", "Заметка " + std::to_string(i)},
          {"body", "# Заголовок\n\n- пункт один\n- пункт два\n\nТекст заметки."},
          {"pinned", i % 20 == 0},
          {"icon", nullptr},
          {"icon_color", nullptr},
          {"created_at", stamp(i % 5000)},
          {"updated_at", stamp(i % 5000 + 10)}};
}

Json eventRow(int i) {
  return {{"id", "e-" + std::to_string(i)},
          {"calendar_id", "c1"},
          {"owner_id", "u1"},
          {"project_id", nullptr},
          {"title", "Встреча " + std::to_string(i)},
          {"description", ""},
          {"location", ""},
          {"starts_at", stamp(i * 30)},
          {"ends_at", stamp(i * 30 + 60)},
          {"all_day", false},
          {"rrule", nullptr},
          {"exdates", Json::array()},
          {"reminder_minutes", 15},
          {"uid", "uid-" + std::to_string(i)},
          {"created_at", stamp(i % 5000)},
          {"updated_at", stamp(i % 5000 + 5)},
          {"deleted_at", nullptr}};
}

Json fullAnswer(int rows) {
  Json tasks = Json::array();
  Json notes = Json::array();
  Json events = Json::array();
  const int taskCount = rows * 6 / 10;
  const int noteCount = rows * 2 / 10;
  for (int i = 0; i < taskCount; ++i)
    tasks.push_back(taskRow(i, "Задача " + std::to_string(i), i % 5000 + 20));
  for (int i = 0; i < noteCount; ++i) notes.push_back(noteRow(i));
  for (int i = 0; i < rows - taskCount - noteCount; ++i) events.push_back(eventRow(i));
  return {{"full", true},
          {"cursor", "1"},
          {"settings", {{"data", {{"language", "ru"}}}}},
          {"profiles", Json::array({{{"id", "u1"}, {"display_name", "Я"}}})},
          {"calendars", Json::array({{{"id", "c1"}, {"owner_id", "u1"}, {"name", "Личный"}}})},
          {"tasks", std::move(tasks)},
          {"notes", std::move(notes)},
          {"events", std::move(events)},
          {"invites", Json::array()}};
}

Json incrementalPage(int rows, int changed, int round) {
  Json tasks = Json::array();
  const int taskCount = rows * 6 / 10;
  for (int k = 0; k < changed; ++k) {
    const int i = (k * 29) % taskCount;
    tasks.push_back(taskRow(i, "Изменённая задача " + std::to_string(round), 9000 + round));
  }
  return {{"full", false},
          {"cursor", std::to_string(2 + round)},
          {"profiles", Json::array({{{"id", "u1"}, {"display_name", "Я"}}})},
          {"tasks", std::move(tasks)},
          {"deleted", Json::array()},
          {"invites", Json::array()}};
}

// One repository that never reaches a server: its own first pass waits on a
// request that is never delivered, because the benchmark does not run the
// event loop.
// The answer's text as a pull hands it on: with the parser's room past the end.
QByteArray answerText(const Json& answer) {
  const std::string text = answer.dump();
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(text.size() + simdjson::SIMDJSON_PADDING));
  bytes.append(text.data(), static_cast<qsizetype>(text.size()));
  return bytes;
}

struct Fixture {
  platform::VirtualClock time;
  platform::VirtualTimerFactory timers{time};
  platform::MemorySecretStore secrets;
  data::ApiClient client{QStringLiteral("http://127.0.0.1:1/api"), nullptr, secrets, time, timers};
  std::unique_ptr<data::ApiRepository> repo;
  std::vector<platform::Subscription> watchers;

  Fixture() {
    repo = std::make_unique<data::ApiRepository>(
        client, QStringLiteral("u1"),
        data::ApiRepository::Environment{time, timers, std::make_unique<data::MemoryLocalStore>()});
    // A screen watches each offline table, as in the app.
    watchers.push_back(repo->watchTasks().listen(
        [](const data::Rows<models::Task>& rows) { benchmark::DoNotOptimize(rows.size()); }));
    watchers.push_back(repo->watchNotes().listen(
        [](const data::Rows<models::Note>& rows) { benchmark::DoNotOptimize(rows.size()); }));
    watchers.push_back(
        repo->watchEvents().listen([](const data::Rows<models::CalendarEvent>& rows) {
          benchmark::DoNotOptimize(rows.size());
        }));
  }
  ~Fixture() { repo->dispose(); }
};

// A full answer into a repository that holds nothing yet (a first start).
void BM_FullSync(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QByteArray answer = answerText(fullAnswer(rows));
  for (auto _ : state) {
    state.PauseTiming();
    auto fixture = std::make_unique<Fixture>();
    state.ResumeTiming();
    fixture->repo->applySyncAnswer(answer);
    state.PauseTiming();
    fixture.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullSync)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A full answer replacing the same number of rows (a forced resync): the old
// rows are released inside the measured time.
void BM_FullResync(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QByteArray answer = answerText(fullAnswer(rows));
  Fixture fixture;
  fixture.repo->applySyncAnswer(answer);
  for (auto _ : state) fixture.repo->applySyncAnswer(answer);
  state.counters["ns_per_row"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullResync)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

void BM_IncrementalPage(benchmark::State& state) {
  const int rows = 50'000;
  const int changed = static_cast<int>(state.range(0));
  Fixture fixture;
  fixture.repo->applySyncAnswer(fullAnswer(rows));
  std::vector<QByteArray> pages;
  for (int round = 0; round < 8; ++round)
    pages.push_back(answerText(incrementalPage(rows, changed, round)));
  std::size_t next = 0;
  for (auto _ : state) fixture.repo->applySyncAnswer(pages[next++ % pages.size()]);
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(changed),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IncrementalPage)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond);

// Keeps the median of every benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Median {
    double real = -1;
    double cpu = -1;
  };
  std::map<std::string, Median> medians;  // in the benchmark's unit (ms)
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  const bool hasRepetitions = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  });
  if (!hasRepetitions) args.push_back(repetitions.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto find = [&](const char* name) {
    auto it = reporter.medians.find(name);
    return it == reporter.medians.end() ? MedianReporter::Median{} : it->second;
  };
  // CPU time is what the goals are judged on: on a shared machine the wall
  // clock also counts the time other programs held the processor.
  const auto small = find("BM_FullSync/10000");
  const auto large = find("BM_FullSync/50000");
  const auto page = find("BM_IncrementalPage/1000");
  const auto smallPage = find("BM_IncrementalPage/100");
  const auto resyncSmall = find("BM_FullResync/10000");
  const auto resyncLarge = find("BM_FullResync/50000");
  if (small.cpu > 0 && large.cpu > 0) {
    std::printf("full_sync_10000: median %.1f ms cpu (%.0f ns per row), %.1f ms wall\n", small.cpu,
                small.cpu * 1e6 / 10'000, small.real);
    std::printf("full_sync_50000: median %.1f ms cpu (%.0f ns per row), %.1f ms wall\n", large.cpu,
                large.cpu * 1e6 / 50'000, large.real);
  }
  if (resyncSmall.cpu > 0 && resyncLarge.cpu > 0) {
    std::printf(
        "full_resync_10000: median %.1f ms cpu; full_resync_50000: median %.1f ms cpu "
        "(ratio %.2f)\n",
        resyncSmall.cpu, resyncLarge.cpu, resyncLarge.cpu / resyncSmall.cpu);
  }
  if (page.cpu > 0) {
    std::printf("incremental_1000_on_50000: median %.2f ms cpu (%.0f ns per row), %.2f ms wall\n",
                page.cpu, page.cpu * 1e6 / 1'000, page.real);
  }
  if (smallPage.cpu > 0) {
    std::printf("incremental_100_on_50000: median %.3f ms cpu, %.3f ms wall (goal: under 1)\n",
                smallPage.cpu, smallPage.real);
  }
  if (large.cpu > 0)
    std::printf("full_sync_ns_per_row: %.0f (goal: at most 2500)\n", large.cpu * 1e6 / 50'000);
  if (small.cpu > 0 && large.cpu > 0) {
    std::printf("ratio_50000_vs_10000: %.2f (goal: at most 5.5)\n", large.cpu / small.cpu);
  }
  return 0;
}
