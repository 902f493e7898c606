// What one edit costs the outbox with a short and with a long queue: the
// journal line it appends (written and synced to disk) and, amortised over
// the edits between two, the fold of the journal into a new full copy. Last
// line: how the amortised cost at 50,000 queued operations compares with 100.
#include "data/local_store.h"
#include "data/outbox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using data::Json;
using data::OpKind;

const QString kKey = QStringLiteral("outbox.bench");

// A queue of `length` updates of different notes, each with a typical body.
struct Queue {
  QTemporaryDir dir;
  data::FileStore store{dir.path()};
  std::unique_ptr<data::Outbox> outbox;
  QDateTime at{QDate(2026, 3, 1), QTime(9, 0), Qt::UTC};

  explicit Queue(int length) {
    std::string text = "[";
    for (int i = 0; i < length; ++i) {
      data::OutboxOp op;
      op.seq = i;
      op.table = QStringLiteral("notes");
      op.rowId = QStringLiteral("note-%1").arg(i);
      op.kind = OpKind::Update;
      op.data = Json{{"title", "Заметка " + std::to_string(i)},
                     {"body", "Купить молоко, хлеб и сыр; позвонить маме" + std::to_string(i)}};
      op.at = QStringLiteral("2026-03-01T09:00:00.000Z");
      if (i) text += ',';
      text += op.toJson().dump();
    }
    text += ']';
    store.write(kKey, QByteArray::fromStdString(text));
    outbox = std::make_unique<data::Outbox>(store, kKey);
    outbox->load();
    if (outbox->length() != length) std::abort();
  }

  // Typing into the note being edited: an update merged into the last op.
  void edit(int i) {
    at = at.addMSecs(1);
    outbox->add(at, std::nullopt, Json{{"body", "Черновик " + std::to_string(i)}}, OpKind::Update,
                QStringLiteral("draft"), QStringLiteral("notes"));
  }
};

void BM_Edit(benchmark::State& state) {
  Queue queue(static_cast<int>(state.range(0)));
  queue.edit(0);  // the draft's own op
  int i = 0;
  for (auto _ : state) queue.edit(++i);
  state.counters["queued"] = static_cast<double>(queue.outbox->length());
}

void BM_Fold(benchmark::State& state) {
  Queue queue(static_cast<int>(state.range(0)));
  for (auto _ : state) queue.outbox->save();
}

// Fewer edits than pass between two folds at either length: the edits are
// timed alone and the folds are added, amortised, at the end.
BENCHMARK(BM_Edit)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_Fold)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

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
  std::map<std::string, Median> medians;  // microseconds
};

// How many edits pass between two folds: the journal is folded once it is
// larger than the full copy and than the outbox's minimum.
double editsPerFold(int length) {
  Queue queue(length);
  queue.edit(0);
  queue.outbox->save();
  queue.edit(1);
  const qint64 copy = QFileInfo(queue.store.pathFor(kKey)).size();
  const qint64 line = QFileInfo(queue.store.pathFor(data::Outbox::journalKey(kKey))).size();
  if (line <= 0) std::abort();
  return static_cast<double>(std::max(copy, data::Outbox::kMinJournalBytes)) /
         static_cast<double>(line);
}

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

  // Run names carry their settings after the argument ("BM_Edit/100/iterations:300").
  const auto find = [&](const std::string& name) {
    for (const auto& [run, median] : reporter.medians) {
      if (run == name || run.rfind(name + "/", 0) == 0) return median;
    }
    return MedianReporter::Median{};
  };
  double amortised[2] = {0, 0};
  const int lengths[2] = {100, 50000};
  for (int k = 0; k < 2; ++k) {
    const auto edit = find("BM_Edit/" + std::to_string(lengths[k]));
    const auto fold = find("BM_Fold/" + std::to_string(lengths[k]));
    const double every = editsPerFold(lengths[k]);
    amortised[k] = edit.real + fold.real / every;
    std::printf(
        "queue %d: edit %.1f us (cpu %.1f), fold %.1f us every %.0f edits, "
        "amortised %.1f us per edit\n",
        lengths[k], edit.real, edit.cpu, fold.real, every, amortised[k]);
  }
  std::printf("append_ratio_50000_vs_100: %.2f (goal: at most 2)\n", amortised[1] / amortised[0]);
  return 0;
}
