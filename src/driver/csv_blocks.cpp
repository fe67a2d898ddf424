#include "csv_blocks.h"

#include <pthread.h>
#include <sched.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "arriving_bytes.h"
#include "csv_lines.h"
#include "io/fd.h"

namespace {

// Most samples that lines starting in bytes bytes can hold: all but the file's last line
// have a '\n' too.
std::size_t maxSamples(std::size_t bytes, int channels) {
  return bytes / csv::shortestSampleLine(channels) + 1;
}

// The bytes a reader asks for at a time; a line longer than that makes it grow, up to
// LineReader::maxLine.
constexpr std::size_t readBytes = 256 << 10;

// What the scan of a block gathers, in the worker's own memory until the block ends (the
// blocks of other workers lie next to this one's CsvBlock).
struct Collect {
  Collect(CsvBlock& block, bool keep, int channels) : block(block), keep(keep), channels(channels) {
    start();
  }
  CsvBlock& block;
  bool keep;
  int channels;
  void first(std::size_t) {}
  std::uint64_t hash = 0;
  std::size_t samples = 0;
  DT::date firstDate, lastDate;
  DT::date* dates = nullptr;
  double* columns[6] = {};

  // Each sample's words are multiplied by odd constants of their own (independent of each
  // other), and the block's hash only rotated and combined once per sample, so that the hash
  // costs the hot loop little.
  bool take(const DT::date& date, const double* values) {
    static constexpr std::uint64_t odd[7] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                                            0x165667b19e3779f9ull, 0xd6e8feb86659fd93ull,
                                            0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull,
                                            0x94d049bb133111ebull};
    std::uint64_t sample = static_cast<std::uint64_t>(date.Value()) * odd[0];
    for (int k = 0; k < channels && k < 6; ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, &values[k], sizeof bits);
      sample += (bits ^ (bits >> 31)) * odd[k + 1];
    }
    hash = ((hash << 7) | (hash >> 57)) ^ sample;
    if (samples == 0) firstDate = date;
    lastDate = date;
    if (keep) {
      if (samples == block.held.room()) more();
      dates[samples] = date;
      for (int k = 0; k < channels; ++k) columns[k][samples] = values[k];
    }
    ++samples;
    return true;
  }
  void start() {
    dates = block.held.dates();
    for (int k = 0; k < channels; ++k) columns[k] = block.held.column(k);
  }
  // The room is made for the most sample lines the block's bytes can hold.
  [[gnu::cold, gnu::noinline]] void more() {
    block.held.grow(samples);
    start();
  }
  // Into the block, however the scan ends.
  ~Collect() {
    block.hash = hash;
    block.samples = samples;
    if (keep) block.held.setCount(samples);
    if (samples > 0) block.first = firstDate, block.last = lastDate;
  }
};

// The offset of the first line that starts in [from, to): after the first '\n' in
// [from - 1, to); to when there is none (a line from an earlier block goes on), -1 on a read
// error (its errno in error). Looks at the block's own bytes only, however long the line
// through it; bytes still arriving are waited for.
std::int64_t firstLine(int fd, std::int64_t base, std::int64_t from, std::int64_t to,
                       const ArrivingBytes* arriving, int& error) {
  if (from == base) return base;
  char bytes[4096];
  for (std::int64_t at = from - 1; at < to;) {
    std::int64_t want = std::min<std::int64_t>(sizeof bytes, to - at);
    if (arriving != nullptr) {
      const ArrivingBytes::State there = arriving->waitFor(at + want);
      if (there.failed) {
        error = ECANCELED;
        return -1;
      }
      want = std::min(want, there.end - at);
      if (want <= 0) break;
    }
    std::size_t n;
    error = io::readSomeAt(fd, bytes, static_cast<std::size_t>(want), at, n);
    if (error != 0) return -1;
    if (n == 0) break;
    if (const void* nl = std::memchr(bytes, '\n', n)) return at + (static_cast<const char*>(nl) - bytes) + 1;
    at += static_cast<std::int64_t>(n);
  }
  return to;
}

// A reading in blocks, and the blocks in flight: slot j % slots holds block j from the
// moment a worker takes it until the caller has handed it on.
struct Shared {
  int fd;
  std::int64_t base, size;
  std::int64_t count;  // the blocks; while the bytes arrive, until a block is found past them
  int channels;
  bool keep;
  const BlockPlan& plan;
  const CsvRules& rules;
  const BlockRange& range;
  std::vector<CsvBlock> blocks;
  std::vector<char> ready;
  std::mutex m;
  std::condition_variable work, done;
  std::int64_t next = 0, handed = 0;
  bool stop = false;
};

// Scans block j into block. False when the block lies past the end of bytes that were still
// arriving (it has no line, and neither has any block after it).
bool scanBlock(const Shared& s, LineReader& reader, std::int64_t j, CsvBlock& block) {
  const std::atomic<bool>* keepWhile = s.range.keepWhile;
  const ArrivingBytes* arriving = s.range.arriving;
  const bool keep = s.keep && (keepWhile == nullptr || keepWhile->load(std::memory_order_relaxed));
  const std::int64_t from = s.base + j * static_cast<std::int64_t>(s.plan.blockBytes);
  // Arriving bytes end where their writer stops: a line may run on to there.
  const std::int64_t end = arriving != nullptr ? INT64_MAX : s.base + s.size;
  const std::int64_t to = std::min<std::int64_t>(end, from + s.plan.blockBytes);
  block.lines = 0;
  block.samples = 0;
  block.hash = 0;
  block.status = CsvLoad::ready;
  block.sysError = 0;
  block.bad = BadLine{};
  block.skipped = SkippedLines{};
  if (arriving != nullptr) {
    const ArrivingBytes::State there = arriving->waitFor(from + 1);
    if (there.failed) {
      block.status = CsvLoad::too_few;
      block.sysError = ECANCELED;
      return true;
    }
    if (there.end <= from) return false;
  }
  const std::int64_t start = firstLine(s.fd, s.base, from, to, arriving, block.sysError);
  if (start < 0) block.status = CsvLoad::too_few;
  if (start < 0 || start >= to) return true;
  reader.restart(start, end);
  Collect sink(block, keep, s.channels);
  // Collect takes every sample, so the block ends ready, at a bad line or on a read error.
  CsvLoad r = csv::scanLines(reader, s.channels, to, block.lines, sink, s.rules);
  block.status = r.status;
  block.sysError = r.sysError;
  block.bad = std::move(r.bad);
  block.skipped = std::move(r.skipped);
  return true;
}

int processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

struct Worker {
  Shared* shared;
  std::unique_ptr<LineReader> reader;
  pthread_t thread;
};

void* work(void* arg) {
  Worker& w = *static_cast<Worker*>(arg);
  Shared& s = *w.shared;
  std::unique_lock<std::mutex> lock(s.m);
  for (;;) {
    s.work.wait(lock, [&] {
      return s.stop || s.next >= s.count || s.next < s.handed + s.plan.slots;
    });
    if (s.stop || s.next >= s.count) return nullptr;
    const std::int64_t j = s.next++;
    const std::size_t slot = static_cast<std::size_t>(j % s.plan.slots);
    lock.unlock();
    const bool within = scanBlock(s, *w.reader, j, s.blocks[slot]);
    lock.lock();
    if (!within) s.count = std::min(s.count, j);
    s.ready[slot] = 1;
    s.done.notify_all();
  }
}

}  // namespace

BlockPlan planBlocks(std::int64_t size, int channels, std::size_t budget) {
  BlockPlan p;
  const int cpus = processors();
  p.workers = cpus > 1 ? std::min(cpus, 4) : 0;
  p.slots = p.workers > 0 ? 2 * p.workers : 1;
  // Each slot may hold the samples of a block; lines of the logger's form hold about a
  // third of the samples that the shortest lines could.
  const std::size_t perSlot = budget / static_cast<std::size_t>(p.slots);
  const std::size_t bytesPerSample = 8 + 8 * static_cast<std::size_t>(channels);
  std::size_t bytes = perSlot / bytesPerSample * csv::shortestSampleLine(channels);
  // A small budget makes small blocks (64 bytes hold a line or two).
  bytes = std::clamp<std::size_t>(bytes, 64, 4 << 20);
  // Enough blocks to keep every worker busy to the end, but not so small that the hand-over
  // costs more than the scan.
  if (p.workers > 0 && size > 0) {
    const std::size_t share = static_cast<std::size_t>(size) / (4 * p.workers) + 1;
    bytes = std::min(bytes, std::max<std::size_t>(share, 256 << 10));
  }
  p.blockBytes = bytes;
  return p;
}

BlockPlan readingPlan(const CsvInput& in) {
  return planBlocks(in.planned, in.channels, in.budget - heldBudget(in));
}

std::size_t heldBudget(const CsvInput& in) { return in.budget / 2; }

bool forEachBlock(int fd, std::int64_t size, int channels, bool keep, const BlockPlan& plan,
                  const std::function<bool(CsvBlock&)>& take, std::int64_t base,
                  const CsvRules& rules) {
  return forEachBlock(fd, size, channels, keep, plan, take, base, rules, BlockRange{});
}

bool forEachBlock(int fd, std::int64_t size, int channels, bool keep, const BlockPlan& plan,
                  const std::function<bool(CsvBlock&)>& take, std::int64_t base,
                  const CsvRules& rules, const BlockRange& range) {
  // While the bytes arrive their count is not known: the blocks go on until one lies past them.
  const std::int64_t count =
      range.arriving != nullptr ? INT64_MAX
      : size > 0 ? (size + static_cast<std::int64_t>(plan.blockBytes) - 1) / plan.blockBytes
                 : 0;
  Shared s{fd, base, size, count, channels, keep, plan, rules, range, {}, {}, {}, {}, {}};
  const std::int64_t first = std::clamp<std::int64_t>(range.from, 0, count);
  s.next = s.handed = first;
  s.blocks.resize(plan.slots);
  s.ready.assign(plan.slots, 0);
  // Every buffer is made on this thread: the rooms here, before any worker starts, and a new
  // one for a block whose samples take moved out.
  const std::size_t room = keep ? maxSamples(plan.blockBytes, channels) : 0;
  for (CsvBlock& b : s.blocks) b.held = HeldSamples(room, channels);
  const auto handOn = [&](CsvBlock& b) {
    const bool more = take(b);
    if (keep && b.held.room() == 0) b.held = HeldSamples(room, channels);
    return more;
  };
  const std::size_t bufferSize = std::min(readBytes, plan.blockBytes);
  const auto newReader = [&] {
    auto r = std::make_unique<LineReader>(fd, base, base + size, bufferSize);
    r->follow(range.arriving);
    return r;
  };

  if (plan.workers == 0) {
    const std::unique_ptr<LineReader> reader = newReader();
    for (std::int64_t j = first; j < count; ++j) {
      if (!scanBlock(s, *reader, j, s.blocks[0])) break;
      if (!handOn(s.blocks[0])) return false;
    }
    return true;
  }

  std::vector<Worker> workers(std::min<std::int64_t>(plan.workers, count - first));
  pthread_attr_t attr;
  ::pthread_attr_init(&attr);
  // The scan needs little stack; a small one keeps the address space small.
  ::pthread_attr_setstacksize(&attr, 256 << 10);
  std::size_t started = 0;
  for (Worker& w : workers) {
    w.shared = &s;
    w.reader = newReader();
    if (::pthread_create(&w.thread, &attr, work, &w) != 0) break;
    ++started;
  }
  ::pthread_attr_destroy(&attr);

  bool all = true;
  std::unique_ptr<LineReader> own;  // no thread could be started: read here
  for (std::int64_t j = first;; ++j) {
    const std::size_t slot = static_cast<std::size_t>(j % plan.slots);
    if (started == 0) {
      if (j >= s.count) break;
      if (!own) own = newReader();
      if (!scanBlock(s, *own, j, s.blocks[slot])) break;
    } else {
      std::unique_lock<std::mutex> lock(s.m);
      s.done.wait(lock, [&] { return s.ready[slot] != 0 || j >= s.count; });
      if (j >= s.count) break;
    }
    const bool more = handOn(s.blocks[slot]);
    std::lock_guard<std::mutex> lock(s.m);
    s.ready[slot] = 0;
    s.handed = j + 1;
    if (!more) {
      s.stop = true;
      all = false;
    }
    s.work.notify_all();
    if (!more) break;
  }
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.stop = true;
    s.work.notify_all();
  }
  for (std::size_t i = 0; i < started; ++i) ::pthread_join(workers[i].thread, nullptr);
  return all;
}
