// The per-sample write as the converter does it: one value per call, channel after channel,
// into a data set opened for update; through ddf::rewrite and through chan::rewrite directly,
// with a block write per channel for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common.h"
#include "ddf/ddf.h"

namespace {

// Slots per channel: a day at 1 Hz. The write position wraps around to 0 at the end, which
// costs one flush per channel per day, as a run over a day boundary would.
constexpr int slots = 86400;
// Distinct values cycled through per channel.
constexpr int valueCount = 4096;

// Scale per code that keeps the logger's range (about -3 .. 13 V) inside the words.
double scaleFor(int code) { return code == 0 ? 1e-3 : code == 1 ? 1e-5 : 1.0; }

void fail(const char* what, int status) {
  std::fprintf(stderr, "micro_bench: %s (status %d)\n", what, status);
  std::exit(1);
}

// A data set of the given code and channel count, every slot undefined, made once, as the
// companion program makes one: create, add channels, fill, close.
std::string dataSet(int code, int channels) {
  static std::map<std::pair<int, int>, std::string> made;
  std::string& name = made[{code, channels}];
  if (!name.empty()) return name;
  name = microbench::scratchDir() + "/set_" + chan::cod[code] + "_" + std::to_string(channels);
  const int f[7] = {1, 1, microbench::startYear, 0, 0, 0, 0};
  ddf d;
  if (!d.create(name, DT::date(f), DT::time(1000000L), slots)) fail("create", d.Status());
  for (int k = 1; k <= channels; ++k) {
    chan* c = d.add(k, code, 0);
    if (!c) fail("add", d.Status());
    c->setScale(scaleFor(code));
  }
  const std::vector<double> undef(slots, static_cast<double>(UNDEF::Undef));
  for (int k = 1; k <= channels; ++k) {
    if (d.write(k, slots, undef.data()) > 0) fail("fill", d.Status());
  }
  if (!d.close()) fail("close", d.Status());
  return name;
}

// values[k * valueCount + m]: value m of channel k.
std::vector<double> values(int channels) {
  std::vector<double> v(static_cast<std::size_t>(channels) * valueCount);
  for (int k = 0; k < channels; ++k) {
    for (int m = 0; m < valueCount; ++m) v[static_cast<std::size_t>(k) * valueCount + m] = microbench::sampleValue(k, m);
  }
  return v;
}

// Opens the data set of the benchmark's arguments (code, channels) for update.
bool openSet(benchmark::State& state, ddf& set, int& channels) {
  const int code = static_cast<int>(state.range(0));
  channels = static_cast<int>(state.range(1));
  state.SetLabel(chan::cod[code]);
  if (!set.open(dataSet(code, channels))) {
    state.SkipWithError("open for update failed");
    return false;
  }
  return true;
}

// Counters and close (the close syncs the data files and is not timed).
void finish(benchmark::State& state, ddf& set, int channels, std::int64_t valuesWritten) {
  const int width = chan::lSize[state.range(0)];
  const int status = set.Status();
  if (!set.close() || status > 0) state.SkipWithError("writing or closing the data set failed");
  state.SetItemsProcessed(valuesWritten);
  state.SetBytesProcessed(valuesWritten * width);
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(valuesWritten) / channels, benchmark::Counter::kIsRate);
}

// One iteration: one sample (time slot) of every channel, one ddf::rewrite per value.
void BM_DdfRewrite(benchmark::State& state) {
  ddf set;
  int channels;
  if (!openSet(state, set, channels)) return;
  const std::vector<double> v = values(channels);
  int slot = 0, m = 0;
  for (auto _ : state) {
    for (int j = 1; j <= channels; ++j) {
      set.rewrite(j, 1, &v[static_cast<std::size_t>(j - 1) * valueCount + m], slot);
    }
    if (++slot == slots) slot = 0;
    if (++m == valueCount) m = 0;
  }
  finish(state, set, channels, state.iterations() * channels);
}

// The same through the channels themselves, without the channel-number lookup.
void BM_ChanRewrite(benchmark::State& state) {
  ddf set;
  int channels;
  if (!openSet(state, set, channels)) return;
  const std::vector<double> v = values(channels);
  std::vector<chan*> c;
  for (int i = 0; i < set.Channels(); ++i) c.push_back(set.Chan(i));
  int slot = 0, m = 0;
  for (auto _ : state) {
    for (int k = 0; k < channels; ++k) {
      c[static_cast<std::size_t>(k)]->rewrite(1, &v[static_cast<std::size_t>(k) * valueCount + m], slot);
    }
    if (++slot == slots) slot = 0;
    if (++m == valueCount) m = 0;
  }
  finish(state, set, channels, state.iterations() * channels);
}

// One iteration: valueCount samples of every channel, one chan::rewrite per channel.
void BM_ChanRewriteBlock(benchmark::State& state) {
  ddf set;
  int channels;
  if (!openSet(state, set, channels)) return;
  const std::vector<double> v = values(channels);
  std::vector<chan*> c;
  for (int i = 0; i < set.Channels(); ++i) c.push_back(set.Chan(i));
  int slot = 0;
  for (auto _ : state) {
    for (int k = 0; k < channels; ++k) {
      c[static_cast<std::size_t>(k)]->rewrite(valueCount, &v[static_cast<std::size_t>(k) * valueCount], slot);
    }
    slot += valueCount;
    if (slot + valueCount > slots) slot = 0;
  }
  finish(state, set, channels, state.iterations() * channels * valueCount);
}

// One iteration: valueCount samples of every channel in one ddf::rewriteBlock, as the
// converter writes a run of consecutive slots.
void BM_DdfRewriteBlock(benchmark::State& state) {
  ddf set;
  int channels;
  if (!openSet(state, set, channels)) return;
  const std::vector<double> v = values(channels);
  std::vector<const double*> columns;
  for (int k = 0; k < channels; ++k) columns.push_back(&v[static_cast<std::size_t>(k) * valueCount]);
  int slot = 0;
  for (auto _ : state) {
    set.rewriteBlock(channels, valueCount, columns.data(), slot);
    slot += valueCount;
    if (slot + valueCount > slots) slot = 0;
  }
  finish(state, set, channels, state.iterations() * channels * valueCount);
}

// (code, channels): f4, u2, u3 with 4 and 6 channels.
void shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"code", "channels"});
  for (int code : {3, 0, 1}) {
    for (int channels : {4, 6}) b->Args({code, channels});
  }
}

BENCHMARK(BM_DdfRewrite)->Apply(shapes);
BENCHMARK(BM_ChanRewrite)->Apply(shapes);
BENCHMARK(BM_ChanRewriteBlock)->Apply(shapes);
BENCHMARK(BM_DdfRewriteBlock)->Apply(shapes);

}  // namespace
