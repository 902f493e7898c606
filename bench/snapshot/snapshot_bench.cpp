// Writing and restoring the offline snapshot of a large account: 20,000
// tasks, 10,000 notes and 20,000 events. Prints the medians, the tables'
// heap bytes per row after a restore, and last how our restore (parse plus
// reading every row into its record) compares with a bare parse of the same
// text into nlohmann::json, both cold: each once in a fresh process, as the
// restore runs at start. --large_restore_mb=100 measures only the cold
// restore of a snapshot of about that size.
#include "data/local_store.h"
#include "data/snapshot.h"
#include "data/table_caches.h"
#include "platform/heap_pages.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using data::Json;

std::string stamp(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-%02d-%02dT%02d:%02d:00.000Z", 1 + i % 12, 1 + i % 28,
                i % 24, i % 60);
  return text;
}

std::string uuid(const char* kind, int i) {
  char text[48];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012d", i * 2654435761u, i % 65536,
                i % 4096, (i * 7) % 4096, i);
  return std::string(kind) + text;
}

// 20,000 tasks, 10,000 notes and 20,000 events times the scale.
void fill(data::TableCaches& caches, double scale = 1) {
  const int taskCount = static_cast<int>(20000 * scale);
  const int noteCount = static_cast<int>(10000 * scale);
  const int eventCount = static_cast<int>(20000 * scale);
  Json tasks = Json::array();
  for (int i = 0; i < taskCount; ++i) {
    tasks.push_back(Json{
        {"id", uuid("t", i)},
        {"owner_id", "u-owner"},
        {"project_id", i % 3 ? Json(nullptr) : Json(uuid("p", i % 20))},
        {"parent_id", i % 5 ? Json(nullptr) : Json(uuid("t", i - 1))},
        {"assignee_id", nullptr},
        {"title", "Задача номер " + std::to_string(i)},
        {"notes", i % 4 ? "" : "Подробности: позвонить, договориться о встрече и отправить письмо"},
        {"is_done", i % 7 == 0},
        {"done_at", i % 7 ? Json(nullptr) : Json(stamp(i))},
        {"due_at", i % 2 ? Json(stamp(i + 3)) : Json(nullptr)},
        {"due_all_day", i % 4 == 1},
        {"remind_at", nullptr},
        {"rrule", i % 10 ? Json(nullptr) : Json("FREQ=WEEKLY;BYDAY=MO,WE")},
        {"urgency", 1 + 2 * (i % 2)},
        {"importance", 3},
        {"position", i * 1.5},
        {"board_column", nullptr},
        {"calendar_id", nullptr},
        {"requires_confirmation", false},
        {"is_confirmed", false},
        {"created_at", stamp(i)},
        {"updated_at", stamp(i + 1)},
        {"watchers", Json::array()},
        {"deleted_at", nullptr}});
  }
  Json notes = Json::array();
  for (int i = 0; i < noteCount; ++i) {
    notes.push_back(
        Json{{"id", uuid("n", i)},
             {"owner_id", "u-owner"},
             {"project_id", nullptr},
             {"title", "Заметка " + std::to_string(i)},
             {"body", "# Список\n\n- [ ] молоко\n- [x] хлеб\n\n| a | b |\n|---|---|\n| 1 | 2 |\n" +
                          std::string(200 + i % 400, 'x')},
             {"is_pinned", i % 9 == 0},
             {"icon", nullptr},
             {"icon_color", 4283215696LL},
             {"created_at", stamp(i)},
             {"updated_at", stamp(i + 2)}});
  }
  Json events = Json::array();
  for (int i = 0; i < eventCount; ++i) {
    events.push_back(Json{{"id", uuid("e", i)},
                          {"calendar_id", uuid("c", i % 4)},
                          {"owner_id", "u-owner"},
                          {"title", "Встреча " + std::to_string(i)},
                          {"description", i % 3 ? "" : "Обсудить план на квартал"},
                          {"location", i % 2 ? "" : "Москва, Тверская 1"},
                          {"starts_at", stamp(i)},
                          {"ends_at", stamp(i + 1)},
                          {"all_day", false},
                          {"rrule", nullptr},
                          {"exdates", Json::array()},
                          {"recurrence_id", nullptr},
                          {"reminder_minutes", 15},
                          {"uid", uuid("uid", i)},
                          {"deleted_at", nullptr},
                          {"created_at", stamp(i)},
                          {"updated_at", stamp(i + 1)},
                          {"project_id", nullptr},
                          {"participants", Json::array()}});
  }
  caches.tasks.putJson(std::move(tasks), false);
  caches.notes.putJson(std::move(notes), false);
  caches.events.putJson(std::move(events), false);
}

struct Fixture {
  data::TableCaches caches;
  data::SnapshotMeta meta;
  QByteArray text;

  Fixture() {
    fill(caches);
    meta.cursor = "cursor-123456";
    text = data::encodeSnapshot(meta, caches.allConst());
    if (caches.tasks.size() + caches.notes.size() + caches.events.size() != 50000) {
      std::fprintf(stderr, "the generated rows did not all read\n");
      std::abort();
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_EncodeSnapshot(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const QByteArray text = data::encodeSnapshot(f.meta, f.caches.allConst());
    benchmark::DoNotOptimize(text.constData());
  }
}

// The yardstick of the write: the same data as one nlohmann::json document,
// dumped to text.
void BM_BareDump(benchmark::State& state) {
  Fixture& f = fixture();
  const nlohmann::json doc = nlohmann::json::parse(f.text.cbegin(), f.text.cend());
  for (auto _ : state) {
    const std::string text = doc.dump();
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_SimdjsonParse(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parser.parse(f.text.constData(), std::size_t(f.text.size())).get(doc))
      state.SkipWithError("simdjson refused the file");
    benchmark::DoNotOptimize(doc);
  }
}

// The same parse into a parser kept from the run before: what the parse
// costs once its buffers are in memory (the restore starts with none).
void BM_SimdjsonParseWarm(benchmark::State& state) {
  Fixture& f = fixture();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(f.text.constData(), std::size_t(f.text.size())).get(doc))
      state.SkipWithError("simdjson refused the file");
    benchmark::DoNotOptimize(doc);
  }
}

void BM_WriteSnapshot(benchmark::State& state) {
  Fixture& f = fixture();
  QTemporaryDir dir;
  data::FileStore store(dir.path());
  for (auto _ : state) {
    const QByteArray text = data::encodeSnapshot(f.meta, f.caches.allConst());
    if (!store.write(QStringLiteral("snapshot.bench"), text)) state.SkipWithError("write failed");
  }
  state.counters["MB"] = f.text.size() / 1e6;
}

void BM_RestoreSnapshot(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto caches = std::make_unique<data::TableCaches>();
    state.ResumeTiming();
    auto meta = data::decodeSnapshot(f.text, caches->all());
    benchmark::DoNotOptimize(meta);
    state.PauseTiming();
    if (caches->events.size() != 20000) state.SkipWithError("restore lost rows");
    caches.reset();  // freeing the tables is not part of the restore
    state.ResumeTiming();
  }
}

// The same restore with records that read nothing: what the parse and the
// tables cost without the record readers.
struct Bare {};
void BM_RestoreWithoutReaders(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<data::TableCache<Bare>>> owned;
    std::vector<data::TableCacheBase*> tables;
    int next = 0;
    for (const data::TableCacheBase* table : f.caches.all()) {
      owned.push_back(std::make_unique<data::TableCache<Bare>>(
          table->name(), [&next](const Bare&) { return QString::number(next++); },
          [](const Json&) { return Bare{}; }, [](const models::Row&) { return Bare{}; }));
      tables.push_back(owned.back().get());
    }
    state.ResumeTiming();
    auto meta = data::decodeSnapshot(f.text, tables);
    benchmark::DoNotOptimize(meta);
    state.PauseTiming();
    owned.clear();
    state.ResumeTiming();
  }
}

void BM_BareParseOrdered(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto doc = std::make_unique<nlohmann::ordered_json>(
        nlohmann::ordered_json::parse(f.text.cbegin(), f.text.cend()));
    benchmark::DoNotOptimize(doc);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}

void BM_BareParse(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto doc =
        std::make_unique<nlohmann::json>(nlohmann::json::parse(f.text.cbegin(), f.text.cend()));
    benchmark::DoNotOptimize(doc);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}

// The memory the tables hold after a restore, per row. The file's text is
// read afresh, as at start, and let go by the reader once restored: what of
// it the tables keep (their rows are slices of it) counts, the parser's
// buffers do not. Large blocks are mapped outside the heap, so both count.
double bytesPerRow() {
  Fixture& f = fixture();
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  const std::size_t before = held();
  auto caches = std::make_unique<data::TableCaches>();
  {
    // With room past the end, as the file store reads it.
    QByteArray file;
    file.reserve(f.text.size() + 64);
    file.append(f.text.constData(), f.text.size());
    data::decodeSnapshot(file, caches->all());
  }
  const std::size_t after = held();
  return double(after - before) / 50000.0;
}

constexpr int kRepetitions = 7;

BENCHMARK(BM_EncodeSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareDump)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SimdjsonParse)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SimdjsonParseWarm)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RestoreSnapshot)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RestoreWithoutReaders)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareParseOrdered)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BareParse)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the medians for the closing figure.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// ---- one step in a process of its own ---------------------------------------
// The restore runs once a start, in a process whose heap and parser hold
// nothing yet, set up by the start for it (platform::beginStartupHeap). It is
// measured so, in a fresh process each time, and the bare parse it is
// compared with is measured the same way: like with like.

const QString kSnapshotKey = QStringLiteral("snapshot.bench");

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t heldBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// In the child: reads the file as the start does, then times one step and
// prints "cold <cpu ms> <wall ms> <MB held after it>".
int runCold(const std::string& what, const QString& folder) {
  // The heap as the program's start sets it up for the restore, for both.
  platform::beginStartupHeap();
  data::FileStore store(folder);
  const data::LocalRead read = store.read(kSnapshotKey);
  if (!read.text) return 2;
  const double cpu = cpuMs();
  const double wall = wallMs();
  std::size_t held = 0;
  if (what == "restore") {
    auto caches = std::make_unique<data::TableCaches>();
    auto meta = data::decodeSnapshot(*read.text, caches->all());
    benchmark::DoNotOptimize(meta);
    held = heldBytes();
    caches.release();  // the process ends: nothing to free
  } else {
    auto* doc = new nlohmann::json(nlohmann::json::parse(read.text->cbegin(), read.text->cend()));
    benchmark::DoNotOptimize(doc);
    held = heldBytes();
  }
  std::printf("cold %.3f %.3f %.1f\n", cpuMs() - cpu, wallMs() - wall, held / 1e6);
  std::fflush(stdout);
  std::_Exit(0);
}

struct Cold {
  double cpu = 0;
  double wall = 0;
  double heldMb = 0;
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The medians of `runs` fresh processes each doing the step once.
Cold coldMedian(const char* what, const QString& folder, int runs) {
  std::vector<double> cpu, wall, held;
  for (int i = 0; i < runs; ++i) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--cold=") + what, QStringLiteral("--folder=") + folder});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 4 || parts[0] != "cold") {
      std::fprintf(stderr, "the %s child failed\n", what);
      continue;
    }
    cpu.push_back(parts[1].toDouble());
    wall.push_back(parts[2].toDouble());
    held.push_back(parts[3].toDouble());
  }
  return {medianOf(cpu), medianOf(wall), medianOf(held)};
}

QString writeSnapshot(const QTemporaryDir& dir, const QByteArray& text) {
  data::FileStore store(dir.path());
  if (!store.write(kSnapshotKey, text)) std::fprintf(stderr, "cannot write the snapshot\n");
  return dir.path();
}

std::string argValue(int argc, char** argv, const char* name) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const std::string cold = argValue(argc, argv, "cold"); !cold.empty())
    return runCold(cold, QString::fromStdString(argValue(argc, argv, "folder")));
  // --large_restore_mb=N: only the cold restore of a snapshot of about N MB.
  if (const std::string mb = argValue(argc, argv, "large_restore_mb"); !mb.empty()) {
    const double wanted = std::stod(mb);
    const double perUnit = fixture().text.size() / 1e6;
    data::TableCaches caches;
    fill(caches, wanted / perUnit);
    const QByteArray text = data::encodeSnapshot(data::SnapshotMeta{}, caches.allConst());
    const std::size_t rows = caches.tasks.size() + caches.notes.size() + caches.events.size();
    QTemporaryDir dir;
    const QString folder = writeSnapshot(dir, text);
    const Cold restore = coldMedian("restore", folder, 5);
    std::printf(
        "large_restore: %.1f MB, %zu rows: median %.0f ms cpu, %.0f ms wall, %.0f MB "
        "held after it\n",
        text.size() / 1e6, rows, restore.cpu, restore.wall, restore.heldMb);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  fixture();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& m = reporter.medians;
  auto median = [&](const char* name) { return m.count(name) ? m.at(name) : 0.0; };
  const double restore = median("BM_RestoreSnapshot");
  const double plain = median("BM_BareParse");
  const double ordered = median("BM_BareParseOrdered");
  std::printf("snapshot: %.1f MB, 50000 rows\n", fixture().text.size() / 1e6);
  std::printf("restore_ms: %.1f\n", restore);
  std::printf("restore_without_readers_ms: %.1f\n", median("BM_RestoreWithoutReaders"));
  std::printf("nlohmann_parse_ms: %.1f\n", plain);
  std::printf("nlohmann_ordered_parse_ms: %.1f\n", ordered);
  std::printf("simdjson_parse_ms: %.1f (into a warm parser: %.1f)\n", median("BM_SimdjsonParse"),
              median("BM_SimdjsonParseWarm"));
  std::printf("write_ms: %.1f (encode %.1f; nlohmann::json dump %.1f)\n",
              median("BM_WriteSnapshot"), median("BM_EncodeSnapshot"), median("BM_BareDump"));
  std::printf("bytes_per_row: %.0f\n", bytesPerRow());
  // The goal's figure: both sides cold, each once in a fresh process.
  QTemporaryDir dir;
  const QString folder = writeSnapshot(dir, fixture().text);
  const Cold coldRestore = coldMedian("restore", folder, kRepetitions);
  const Cold coldParse = coldMedian("nlohmann", folder, kRepetitions);
  std::printf("cold_restore_ms: %.1f cpu, %.1f wall (fresh process each)\n", coldRestore.cpu,
              coldRestore.wall);
  std::printf("cold_nlohmann_parse_ms: %.1f cpu, %.1f wall (fresh process each)\n", coldParse.cpu,
              coldParse.wall);
  if (coldParse.cpu > 0)
    std::printf("ratio_vs_nlohmann_parse: %.2f (both cold; goal: at most 0.35)\n",
                coldRestore.cpu / coldParse.cpu);
  return 0;
}
