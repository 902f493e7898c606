// How long a change of one table takes to reach the screens' derived values:
// 10,000 rows in a stream provider with five derived providers (a map by id,
// two filters, a map over a filter and a count over both filters), each with
// a listener, as the screens have them. Prints medians of repeated runs.

#include "platform/providers.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

using namespace platform;

namespace {

struct Row {
  QString id;
  QString projectId;
  QString title;
  bool done = false;
  qint64 position = 0;
};
using RowPtr = std::shared_ptr<const Row>;
using Rows = std::vector<RowPtr>;

constexpr int kRows = 10000;

Rows makeRows(int generation) {
  Rows rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows.push_back(std::make_shared<const Row>(
        Row{QStringLiteral("row-%1").arg(i), QStringLiteral("p%1").arg(i % 20),
            QStringLiteral("Задача %1.%2").arg(i).arg(generation), i % 3 == 0,
            static_cast<qint64>(i)}));
  }
  return rows;
}

ValueStreamController<Rows>* table = nullptr;

const auto rowsProvider = streamProvider<Rows>("rows", [](Ref&) { return table->stream(); });

QHash<QString, RowPtr> mapById(const Rows& rows) {
  QHash<QString, RowPtr> map;
  map.reserve(static_cast<qsizetype>(rows.size()));
  for (const RowPtr& row : rows) map.insert(row->id, row);
  return map;
}

// Options of the two maps by id: compared with == (the default) or not.
const auto byIdProvider = provider<QHash<QString, RowPtr>>(
    "byId", [](Ref& ref) { return mapById(ref.watch(rowsProvider).valueOrEmpty()); });
const auto byIdAlwaysProvider = provider<QHash<QString, RowPtr>>(
    "byIdAlways", [](Ref& ref) { return mapById(ref.watch(rowsProvider).valueOrEmpty()); },
    {.alwaysNotify = true});

const auto openRowsProvider = provider<Rows>("openRows", [](Ref& ref) {
  Rows open;
  for (const RowPtr& row : ref.watch(rowsProvider).valueOrEmpty()) {
    if (!row->done) open.push_back(row);
  }
  return open;
});

const auto projectRowsProvider = provider<Rows>("projectRows", [](Ref& ref) {
  Rows inProject;
  for (const RowPtr& row : ref.watch(rowsProvider).valueOrEmpty()) {
    if (row->projectId == QLatin1String("p7")) inProject.push_back(row);
  }
  return inProject;
});

const auto openByIdProvider = provider<QHash<QString, RowPtr>>(
    "openById", [](Ref& ref) { return mapById(ref.watch(openRowsProvider)); });
const auto openByIdAlwaysProvider = provider<QHash<QString, RowPtr>>(
    "openByIdAlways", [](Ref& ref) { return mapById(ref.watch(openRowsProvider)); },
    {.alwaysNotify = true});

const auto countsProvider = provider<std::pair<std::size_t, std::size_t>>("counts", [](Ref& ref) {
  return std::make_pair(ref.watch(openRowsProvider).size(), ref.watch(projectRowsProvider).size());
});

struct Fixture {
  ValueStreamController<Rows> controller{makeRows(0)};
  ProviderContainer container;
  std::vector<Subscription> listeners;
  std::size_t heard = 0;

  // compareMaps: the maps by id compare their new value with == (the
  // default), or count every recompute as a change (alwaysNotify).
  explicit Fixture(bool compareMaps = true) {
    table = &controller;
    if (compareMaps) {
      listen(byIdProvider);
      listen(openByIdProvider);
    } else {
      listen(byIdAlwaysProvider);
      listen(openByIdAlwaysProvider);
    }
    listen(openRowsProvider);
    listen(projectRowsProvider);
    listen(countsProvider);
  }
  ~Fixture() { table = nullptr; }

  template <typename T>
  void listen(const Provider<T>& provider) {
    listeners.push_back(container.listen<T>(provider, [this](const T&) { ++heard; }));
  }
};

// Two row lists that differ in one row: adding them in turn changes one row.
void oneRowChange(benchmark::State& state) {
  Fixture fixture(state.range(0) != 0);
  Rows a = *fixture.controller.value();
  Rows b = a;
  Row changed = *b[kRows / 2];
  changed.title = QStringLiteral("Изменённая задача");
  changed.done = !changed.done;
  b[kRows / 2] = std::make_shared<const Row>(changed);
  bool flip = false;
  for (auto _ : state) {
    fixture.controller.add(flip ? a : b);
    flip = !flip;
  }
  benchmark::DoNotOptimize(fixture.heard);
}

// Every row replaced by a new one (a full resync).
void fullReplace(benchmark::State& state) {
  Fixture fixture(state.range(0) != 0);
  const Rows a = makeRows(1);
  const Rows b = makeRows(2);
  bool flip = false;
  for (auto _ : state) {
    fixture.controller.add(flip ? a : b);
    flip = !flip;
  }
  benchmark::DoNotOptimize(fixture.heard);
}

}  // namespace

// Argument 1: maps compared with ==; 0: maps with alwaysNotify.
BENCHMARK(oneRowChange)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(fullReplace)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
