// The CSV line scanner on logger lines, and the whole-file reader on a day of samples.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common.h"
#include "driver/csv_read.h"
#include "driver/csv_scan.h"

namespace {

// Lines kept in one text; enough distinct lines that branch history cannot learn them all.
constexpr long lineCount = 8192;

struct Lines {
  std::string text;
  std::vector<std::size_t> begin, size;
};

const Lines& linesFor(int channels) {
  static std::map<int, Lines> cache;
  Lines& l = cache[channels];
  if (l.text.empty()) {
    for (long i = 0; i < lineCount; ++i) {
      // Samples spread over a year of seconds, so every stamp field varies.
      const std::string line = microbench::loggerLine(i * 3851, channels);
      l.begin.push_back(l.text.size());
      l.size.push_back(line.size());
      l.text += line;
    }
  }
  return l;
}

// One line per iteration.
void BM_ScanLine(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const Lines& l = linesFor(channels);
  csv::Stamp stamp;
  double values[csv::max_channels];
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const csv::LineKind k = csv::scanLine(l.text.data() + l.begin[i], l.size[i], channels, stamp, values);
    benchmark::DoNotOptimize(k);
    benchmark::DoNotOptimize(values);
    benchmark::DoNotOptimize(stamp);
    bytes += l.size[i] + 1;  // with its '\n'
    if (++i == lineCount) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ScanLine)->ArgName("channels")->Arg(1)->Arg(4)->Arg(6);

// A day at 1 Hz (86400 samples, an event line every hour) written once per channel count.
std::string csvFile(int channels, std::size_t& bytes) {
  static std::map<int, std::pair<std::string, std::size_t>> files;
  auto& f = files[channels];
  if (f.first.empty()) {
    const std::string text = microbench::loggerText(86400, channels, 3600);
    f.first = microbench::scratchDir() + "/day_" + std::to_string(channels) + ".csv";
    std::FILE* out = std::fopen(f.first.c_str(), "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
      std::perror("micro_bench: writing the CSV file");
      std::exit(1);
    }
    f.second = text.size();
  }
  bytes = f.second;
  return f.first;
}

// The whole read: open, buffered reads, scan, dates, the sample lists (from the page cache).
void BM_LoadCsv(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  const std::string path = csvFile(channels, bytes);
  csvdata data;
  long lines = 0;
  for (auto _ : state) {
    const CsvLoad r = loadCsv(path, channels, data);
    if (r.status != CsvLoad::ready) {
      state.SkipWithError("loadCsv did not read the file");
      break;
    }
    lines = r.line;
    benchmark::DoNotOptimize(data.dates.data());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["samples"] = static_cast<double>(data.dates.size());
}
BENCHMARK(BM_LoadCsv)->ArgName("channels")->Arg(1)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
