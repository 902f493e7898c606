// Writing and restoring the offline snapshot of a large account: 20,000
// tasks, 10,000 notes and 20,000 events. Prints the medians, the tables'
// heap bytes per row after a restore, and last how our restore (parse plus
// reading every row into its record) compares with a bare parse of the same
// text into nlohmann::json.
#include "data/local_store.h"
#include "data/snapshot.h"
#include "data/table_caches.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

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

void fill(data::TableCaches& caches) {
  Json tasks = Json::array();
  for (int i = 0; i < 20000; ++i) {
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
  for (int i = 0; i < 10000; ++i) {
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
  for (int i = 0; i < 20000; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
  if (plain > 0) std::printf("ratio_vs_nlohmann_parse: %.2f\n", restore / plain);
  return 0;
}
