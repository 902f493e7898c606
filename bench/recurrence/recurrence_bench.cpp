// Expands a mixed corpus of 1,000 rules over one year with our code and with
// libical's iterator on the same rules (both reading the rule text), and ends
// with the ratio of the medians, ours over libical.
#include "core/local_zone.h"
#include "core/recurrence/rrule.h"

#include "rule_corpus.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libical/ical.h>
}

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Corpus {
  std::vector<corpus::Rule> rules;
  std::vector<QByteArray> texts;
  std::vector<QDateTime> starts;  // as the app holds them: in the local zone
  QDateTime from, to;
};

const Corpus& corpusData() {
  static const Corpus c = [] {
    Corpus out;
    // Local series (what timed events are) that started up to four years
    // before the window.
    out.rules = corpus::generate(1000, 2025, QDate(2021, 1, 1), 4 * 365, false);
    const auto zone = core::LocalZone::current();
    for (const auto& r : out.rules) {
      out.texts.push_back(r.text.toUtf8());
      out.starts.push_back(zone->at(r.startDay, r.startTime));
    }
    out.from = zone->at(QDate(2025, 1, 1), QTime(0, 0));
    out.to = zone->at(QDate(2026, 1, 1), QTime(0, 0));
    return out;
  }();
  return c;
}

void BM_Ours(benchmark::State& state) {
  const Corpus& c = corpusData();
  for (auto _ : state) {
    long long n = 0;
    for (std::size_t i = 0; i < c.rules.size(); ++i) {
      const auto rule = core::RRule::tryParse(c.rules[i].text);
      if (!rule) continue;
      auto gen = rule->occurrences(c.starts[i], c.from, c.to);
      while (const auto t = gen.next()) ++n;
    }
    benchmark::DoNotOptimize(n);
    state.counters["occurrences"] = double(n);
  }
}

icaltimetype floating(const QDate& d, const QTime& t) {
  icaltimetype out = icaltime_null_time();
  out.year = d.year();
  out.month = d.month();
  out.day = d.day();
  out.hour = t.hour();
  out.minute = t.minute();
  return out;
}

void BM_Libical(benchmark::State& state) {
  const Corpus& c = corpusData();
  const icaltimetype from = floating(c.from.date(), c.from.time());
  const icaltimetype to = floating(c.to.date(), c.to.time());
  for (auto _ : state) {
    long long n = 0;
    for (std::size_t i = 0; i < c.rules.size(); ++i) {
      const auto recur = icalrecurrencetype_from_string(c.texts[i].constData());
      icalrecur_iterator* it =
          icalrecur_iterator_new(recur, floating(c.rules[i].startDay, c.rules[i].startTime));
      if (!it) continue;
      // Its own skip to the window, where the rule allows one (no COUNT).
      icalrecur_iterator_set_start(it, from);
      for (;;) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t) || icaltime_compare(t, to) >= 0) break;
        if (icaltime_compare(t, from) >= 0) ++n;
      }
      icalrecur_iterator_free(it);
    }
    benchmark::DoNotOptimize(n);
    state.counters["occurrences"] = double(n);
  }
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Libical)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median of each benchmark while printing as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // No colours: the last line is read by scripts.
  MedianReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.medians["BM_Ours"];
  const double theirs = reporter.medians["BM_Libical"];
  if (ours > 0 && theirs > 0) std::printf("ratio_vs_libical: %.3f\n", ours / theirs);
  return 0;
}
