// Dates from field arrays, and the reader's step from a scanned time stamp to a date.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "common.h"
#include "driver/csv_scan.h"
#include "dt/dts.h"
#include "dt/stamp.h"

namespace {

constexpr std::size_t count = 8192;

// Field arrays {day, month, year, hour, minute, second, microsecond} spread over a year.
const std::vector<std::array<int, 7>>& fields() {
  static const std::vector<std::array<int, 7>> all = [] {
    std::vector<std::array<int, 7>> v;
    const int f0[7] = {microbench::startDay, microbench::startMonth, microbench::startYear, 0, 0, 0, 0};
    const DT::date start(f0);
    for (std::size_t i = 0; i < count; ++i) {
      std::array<int, 7> f;
      (start + static_cast<long>(i) * 3851250000L).getnc(f.data());
      v.push_back(f);
    }
    return v;
  }();
  return all;
}

void BM_DateFromFields(benchmark::State& state) {
  const auto& f = fields();
  std::size_t i = 0;
  for (auto _ : state) {
    DT::date d(f[i].data());
    benchmark::DoNotOptimize(d);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateFromFields);

void BM_DateSetnc(benchmark::State& state) {
  const auto& f = fields();
  std::size_t i = 0;
  DT::date d;
  for (auto _ : state) {
    d.setnc(f[i].data());
    benchmark::DoNotOptimize(d);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateSetnc);

// The checked form, for comparison.
void BM_DateSet(benchmark::State& state) {
  const auto& f = fields();
  std::size_t i = 0;
  DT::date d;
  for (auto _ : state) {
    const bool ok = d.set(f[i].data());
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(d);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateSet);

// Stamps as the scanner leaves them: fraction of a second as a double.
void BM_StampDate(benchmark::State& state) {
  std::vector<csv::Stamp> stamps;
  for (const auto& f : fields()) {
    stamps.push_back({f[2], f[1], f[0], f[3], f[4], f[5], f[6] / 1000 / 1000.0});
  }
  std::size_t i = 0;
  DT::date d;
  for (auto _ : state) {
    const bool ok = DT::stampDate(stamps[i], d);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(d);
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StampDate);

}  // namespace
