// ddf dump: samples as CSV on standard output, one line per sample slot: the time stamp in
// the logger's form and each channel's decoded value, an empty field where it is undefined
// (and in every line for a "txt" channel, which holds no samples). The lines of a chunk of
// slots are made on worker threads while the next chunks are read; they leave in order.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "escape.h"
#include "progress.h"
#include "dt/stamp.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf dump NAME [--channel CH]... [--from DATE] [--to DATE] [--header] [--defined]\n"
    "                [--exact]\n"
    "\n"
    "Writes the samples of data set NAME as CSV to standard output, one line per sample\n"
    "slot from DATE to DATE (default: the whole data set): the time stamp, such as\n"
    "2025-03-05T14:07:09.250, then the value of each channel, empty where undefined.\n"
    "\n"
    "  --channel CH      a channel to write, by number or name, or a list such as 1,3 or\n"
    "                    Batt,Solar; may be given again; in this order (default: all, header\n"
    "                    order)\n"
    "  --from DATE       the first slot at or after DATE\n"
    "  --to DATE         the last slot at or before DATE\n"
    "  --header          a first row time,NAME,.. (the channel names, or the numbers where a\n"
    "                    channel has no name)\n"
    "  --defined         only the slots where at least one channel written is defined\n"
    "  --exact           every value as text that reads back to it bit for bit (%.17g; an f4\n"
    "                    channel without factors: %.9g of its single-precision number); by\n"
    "                    default an f4 value is its shortest text in single precision, the\n"
    "                    others are rounded to one decimal below the step of a stored word\n"
    "\n"
    "DATE is 2025-06-10, 2025-06-10T06:00, 2025-03-05T14:07:09.250, 10.06.2025 06:00,\n"
    "05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

const std::vector<OptSpec> specs = {{"--channel", true, true}, {"--from", true}, {"--to", true},
                                    {"--header", false},       {"--defined", false},
                                    {"--exact", false}};

// A field of the header row: quoted as CSV wants where the name holds a comma, a quote or a
// line end.
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

namespace {

// The lines of a chunk of slots, formatted on a worker thread while the main thread reads the
// next chunks and writes the finished ones out in order.
struct DumpChunk {
  std::vector<double> values;  // k columns of dumpChunk values
  long long first = 0;         // the chunk's first slot
  int n = 0;
  std::unique_ptr<char[]> text;  // room for dumpChunk lines
  std::size_t length = 0;        // of the lines made
  enum State { free, read, formatting, formatted } state = free;
};

constexpr int dumpChunk = 1 << 14;

// What every chunk's lines are made with.
struct DumpForm {
  const std::vector<ValueWriter>& writers;
  int decimals;
  long start, step;
  bool definedOnly;
};

void formatChunk(DumpChunk& c, const DumpForm& f) {
  const std::size_t k = f.writers.size();
  DT::StampWriter stamp(f.decimals);
  char* q = c.text.get();
  for (int j = 0; j < c.n; ++j) {
    if (f.definedOnly) {
      bool any = false;
      for (std::size_t m = 0; m < k && !any; ++m)
        any = UNDEF::isValid(c.values[m * dumpChunk + static_cast<std::size_t>(j)]);
      if (!any) continue;
    }
    q += stamp.put(q, f.start + (c.first + j) * f.step);
    for (std::size_t m = 0; m < k; ++m) {
      *q++ = ',';
      const double v = c.values[m * dumpChunk + static_cast<std::size_t>(j)];
      if (UNDEF::isValid(v)) q += f.writers[m].put(q, v);
    }
    *q++ = '\n';
  }
  c.length = static_cast<std::size_t>(q - c.text.get());
}

// The most bytes of a line: the stamp with its line end, a comma and a value per channel.
std::size_t lineRoom(std::size_t k) { return 32 + 33 * k; }

// The chunks in flight and the workers that format them.
class DumpWorkers {
 public:
  DumpWorkers(const DumpForm& form, std::size_t k, int workers)
      : form_(form), chunks_(workers > 0 ? 2 * static_cast<std::size_t>(workers) : 1) {
    for (DumpChunk& c : chunks_) {
      c.values.resize(k * dumpChunk);
      c.text.reset(new char[dumpChunk * lineRoom(k)]);
    }
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
  }
  ~DumpWorkers() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  std::size_t slots() const { return chunks_.size(); }
  DumpChunk& chunk(long long j) { return chunks_[static_cast<std::size_t>(j) % chunks_.size()]; }
  // Hands the chunk, its values read, to a worker (or formats it here without one).
  void submit(DumpChunk& c) {
    if (threads_.empty()) {
      formatChunk(c, form_);
      c.state = DumpChunk::formatted;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      c.state = DumpChunk::read;
    }
    ready_.notify_one();
  }
  // Waits until the chunk's lines are made.
  void wait(DumpChunk& c) {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return c.state == DumpChunk::formatted; });
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      DumpChunk* c = nullptr;
      ready_.wait(lock, [&] {
        for (DumpChunk& x : chunks_)
          if (x.state == DumpChunk::read) c = &x;
        return stop_ || c != nullptr;
      });
      if (c == nullptr) return;
      c->state = DumpChunk::formatting;
      lock.unlock();
      formatChunk(*c, form_);
      lock.lock();
      c->state = DumpChunk::formatted;
      done_.notify_all();
    }
  }

  const DumpForm& form_;
  std::vector<DumpChunk> chunks_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable ready_, done_;
  bool stop_ = false;
};

// Threads for the formatting: one per processor beyond the reading one, four at most, none
// for a dump of a few chunks.
int formatThreads(long long slots) {
  if (slots <= 2LL * dumpChunk) return 0;
  const unsigned cpus = std::thread::hardware_concurrency();
  return static_cast<int>(std::min(4u, cpus > 1 ? cpus - 1 : 0u));
}

}  // namespace

int runDump(const char* sub, const Args& a, const std::string& name) {
  std::string err;
  if (!rangeInOrder(a, err)) return complain(sub, err, exitUsage);
  iddf h;
  std::vector<chan*> picked;
  int status;
  if (!openPicked(sub, name, a, h, picked, status)) return status;
  long long lo, hi;
  if (!selectSlots(h, a, lo, hi, err)) return complain(sub, err, exitUsage);

  std::vector<ValueWriter> writers;
  for (const chan* c : picked) writers.emplace_back(*c, a.has("--exact"));
  const DumpForm form{writers, stampDecimals(h), h.Date().Value(), static_cast<long>(h.Sampling()),
                      a.has("--defined")};
  const std::size_t k = picked.size();
  OutBuf out(stdout);
  if (a.has("--header")) {
    std::string row = "time";
    for (const chan* c : picked)
      row += "," + csvField(c->Name().empty() ? std::to_string(c->Channel()) : terminalText(c->Name()));
    out.put(row + "\n");
  }
  Progress progress("dump", hi - lo + 1);
  DumpWorkers workers(form, k, formatThreads(hi - lo + 1));
  const long long chunks = hi < lo ? 0 : (hi - lo) / dumpChunk + 1;
  // Chunk j is read once chunk j - slots is written out; the lines leave in slot order.
  long long written = 0;
  auto writeOut = [&](long long upTo) {
    for (; written < upTo; ++written) {
      DumpChunk& c = workers.chunk(written);
      workers.wait(c);
      out.put(c.text.get(), c.length);
      c.state = DumpChunk::free;
      progress.update(c.first - lo + c.n);
    }
  };
  for (long long j = 0; j < chunks; ++j) {
    writeOut(j - static_cast<long long>(workers.slots()) + 1);
    DumpChunk& c = workers.chunk(j);
    c.first = lo + j * dumpChunk;
    c.n = static_cast<int>(std::min<long long>(dumpChunk, hi - c.first + 1));
    for (std::size_t m = 0; m < k; ++m) {
      const int rs = picked[m]->read(c.n, c.values.data() + m * dumpChunk, static_cast<int>(c.first));
      // A "txt" channel holds no samples: its values come back undefined, an empty column.
      if (rs > 0 && !(rs == ddf_status::noSampleForm && picked[m]->Code() == ddf_code::txt)) {
        writeOut(j);
        out.flush();
        return complain(sub, "cannot read channel " + std::to_string(picked[m]->Channel()) + " (" +
                                 picked[m]->Path() + "): " + readProblem(h, rs),
                        exitFail);
      }
    }
    workers.submit(c);
  }
  writeOut(chunks);
  if (!out.flush()) return complain(sub, "cannot write to standard output", exitFail);
  return exitOk;
}

extern const Command dumpCommand{"dump", "write samples as CSV to standard output", help,
                                 [] { return specs; }, runDump};

}  // namespace ddftool
