// Parsing and highlighting a realistic note of 100 KB and of 1 MB, the
// pathological inputs that once made the recognisers backtrack, and md4c on
// the same text as the yardstick. Prints medians, then the ratio of our full
// parse (blocks and inline spans) to md4c's on the 100 KB note as the last line.
#include "core/markdown/markdown.h"
#include "core/markdown/markdown_highlight.h"

#include <benchmark/benchmark.h>
#include <md4c.h>

#include <QHash>
#include <QString>

#include <cstdio>
#include <random>

using namespace core;

namespace {

// A note as people write them: headings, paragraphs with emphasis, links and
// code, check lists, nested lists, quotes, tables, code blocks and images.
QString realisticNote(qsizetype size) {
  static const char* const words[] = {
      "встреча",  "проект", "отчёт",  "milk",  "bread",  "купить", "позвонить", "review",
      "deadline", "план",   "задача", "notes", "список", "идея",   "draft",     "бюджет"};
  // A fixed seed, so that the medians of separate runs of the program are for the same note.
  std::mt19937 rng(42);
  auto word = [&] { return QString::fromUtf8(words[rng() % std::size(words)]); };
  auto sentence = [&](int n) {
    QStringList parts;
    for (int k = 0; k < n; ++k) {
      QString w = word();
      // Six of the twelve outcomes change the word, so about half the words stay plain.
      switch (rng() % 12) {
        case 0:
          w = "**" + w + "**";
          break;
        case 1:
          w = "*" + w + "*";
          break;
        case 2:
          w = "`" + w + "`";
          break;
        case 3:
          w = "[" + w + "](https://example.com/" + w + ")";
          break;
        case 4:
          w = "~~" + w + "~~";
          break;
        case 5:
          // Underscores inside a word, which are no emphasis in CommonMark: a recogniser has to
          // look at them and leave them as text.
          w = "snake_case_" + w;
          break;
        default:
          break;
      }
      parts.append(w);
    }
    return parts.join(' ') + '.';
  };
  QString out;
  int section = 0;
  // Checked once per section, so the text overshoots and is cut to length at the end, possibly in
  // the middle of a construct. The size counts UTF-16 units; in UTF-8 the Cyrillic letters take
  // two bytes each.
  while (out.size() < size) {
    out += QStringLiteral("## Раздел %1 ##\n\n").arg(++section);
    out += sentence(14) + '\n' + sentence(10) + "\nСм. https://daybern.example/help/" +
           QString::number(section) + ".\n\n";
    // Alternates open and ticked items: k = 0 and 2 are open, 1 and 3 ticked.
    for (int k = 0; k < 4; ++k)
      out += QStringLiteral("- [%1] ").arg(k % 2 ? 'x' : ' ') + sentence(5) + '\n';
    out += "  - " + sentence(4) + "\n    1. " + sentence(3) + "\n\n";
    out += "> " + sentence(8) + "\n> " + sentence(6) + "\n\n";
    out += "| Что | Сколько | Цена |\n|:----|:-------:|-----:|\n";
    for (int k = 0; k < 3; ++k)
      out += "| " + word() + " | " + QString::number(k + 1) + " | " +
             QString::number(rng() % 1000) + " |\n";
    out += "\n```\nfor (int i = 0; i < n; ++i) { sum += a[i]; }\n```\n\n";
    out += "![схема](attachment:a" + QString::number(section) + ") " + sentence(6) + "\n\n---\n\n";
  }
  out.truncate(size);
  return out;
}

// Three characters, size - 4 spaces and a final letter make exactly size, which must be at least
// 4. The long run of spaces is followed by text, so it is not trailing space that could be
// dropped.
QString pathologicalHeading(qsizetype size) { return "# a" + QString(size - 4, ' ') + 'b'; }

// Openers that never find a partner. The three loops give 30,000 characters each; for 102,400 the
// filler adds 3,100 groups of four, and the cut then removes nothing.
QString unmatchedOpeners(qsizetype size) {
  QString out;
  for (int k = 0; k < 10000; ++k) out += QStringLiteral("*a ");
  for (int k = 0; k < 10000; ++k) out += QStringLiteral("[a ");
  for (int k = 0; k < 10000; ++k) out += QStringLiteral("`` ");
  while (out.size() < size) out += QStringLiteral("*_[ ");
  out.truncate(size);
  return out;
}

// All four texts are built on the first call and kept, so the references stay valid. The
// benchmarks call this before their timed loops. The index must be 0 to 3, in the order of the
// names in main.
const QString& text(int which) {
  static const QString texts[] = {realisticNote(100 * 1024), realisticNote(1024 * 1024),
                                  pathologicalHeading(100 * 1024), unmatchedOpeners(100 * 1024)};
  return texts[which];
}

// Parses blocks, then the inline spans of each block that has them, to match md4c, which does both
// in one call. Tables go cell by cell, paragraphs and quotes line by line, headings and list items
// whole; other blocks get no inline pass.
void fullParse(const QString& note) {
  for (const MdBlock& block : parseMarkdown(note)) {
    std::visit(
        [](const auto& b) {
          using T = std::decay_t<decltype(b)>;
          if constexpr (std::is_same_v<T, MdTableBlock>) {
            for (const QStringList& row : b.table.rows()) {
              for (const QString& cell : row) benchmark::DoNotOptimize(parseInline(cell));
            }
          } else if constexpr (std::is_same_v<T, MdParagraph> || std::is_same_v<T, MdQuote>) {
            for (const QString& line : b.text.split(u'\n')) {
              benchmark::DoNotOptimize(parseInline(line));
            }
          } else if constexpr (std::is_same_v<T, MdHeading> || std::is_same_v<T, MdListItem>) {
            benchmark::DoNotOptimize(parseInline(b.text));
          }
        },
        block);
  }
}

void BM_Parse(benchmark::State& state) {
  const QString& note = text(int(state.range(0)));
  for (auto _ : state) fullParse(note);
  state.SetBytesProcessed(state.iterations() * note.size());
}

void BM_Highlight(benchmark::State& state) {
  const QString& note = text(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(highlightMarkdown(note));
  state.SetBytesProcessed(state.iterations() * note.size());
}

// md4c stops parsing when a callback returns non-zero, so these return 0 to let it go through the
// whole text.
int ignoreBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
int ignoreSpan(MD_SPANTYPE, void*, void*) { return 0; }
int ignoreText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_Md4c(benchmark::State& state) {
  // md4c is given UTF-8 here; the conversion is done once, before the timed loop.
  const QByteArray utf8 = text(int(state.range(0))).toUtf8();
  // The braces zero the members not set below, among them the optional debug callback.
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = ignoreBlock;
  parser.leave_block = ignoreBlock;
  parser.enter_span = ignoreSpan;
  parser.leave_span = ignoreSpan;
  parser.text = ignoreText;
  for (auto _ : state)
    benchmark::DoNotOptimize(md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, nullptr));
  state.SetBytesProcessed(state.iterations() * utf8.size());
}

// The argument name becomes part of each benchmark's name, as in BM_Parse/text:0, and main looks
// the medians up by it. The unit matters too: main prints the recorded figures as microseconds.
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"text"})->Arg(0)->Arg(1)->Arg(2)->Arg(3);
  b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Parse)->Apply(sizes);
BENCHMARK(BM_Highlight)->Apply(sizes);
BENCHMARK(BM_Md4c)->Apply(sizes);

// Keeps the median of every benchmark for the summary.
class MedianRecorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // Gives keys such as BM_Highlight/text:1. The time is already in the benchmark's own unit.
        medians[QString::fromStdString(run.run_name.function_name + "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  QHash<QString, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so anything left is a mistyped option and ends
  // the program.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianRecorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  // In the order of the texts in text(): k is both the index here and the benchmark's argument.
  const char* names[] = {"note_100k", "note_1m", "heading_spaces_100k", "unmatched_openers_100k"};
  for (int k = 0; k < 4; ++k) {
    const QString arg = QStringLiteral("/text:%1").arg(k);
    // A benchmark that a filter left out has no entry, and value() then gives 0.
    std::printf("median_us %-24s parse %9.1f  highlight %9.1f  md4c %9.1f\n", names[k],
                recorder.medians.value("BM_Parse" + arg),
                recorder.medians.value("BM_Highlight" + arg),
                recorder.medians.value("BM_Md4c" + arg));
  }
  const double h100 = recorder.medians.value("BM_Highlight/text:0");
  const double p100 = recorder.medians.value("BM_Parse/text:0");
  // The longer note is 10.24 times the shorter (1,048,576 to 102,400), so a figure near 10 means
  // time grows linearly with length, and one near 100 that it grows with the square.
  std::printf("highlight_1m_over_100k: %.2f\n",
              recorder.medians.value("BM_Highlight/text:1") / h100);
  std::printf("parse_1m_over_100k: %.2f\n", recorder.medians.value("BM_Parse/text:1") / p100);
  // Above 1 our parse is the slower one: 300 against 100 microseconds prints 3.00.
  std::printf("ratio_vs_md4c: %.2f\n", p100 / recorder.medians.value("BM_Md4c/text:0"));
  return 0;
}
