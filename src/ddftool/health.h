// The health of a station's yearly data sets BASE_Y, as monitoring wants it: how old the newest
// sample is, the gaps of the last days, each channel's undefined share and last value against
// limits, next year's data set, a lock held too long, data files whose size disagrees with the
// header. `ddf check` prints it; any other reader (a station page, say) calls it the same way:
//
//   HealthOptions o;                 // defaults: 2 h, 7 d, 30 min, no gap allowed, no limits
//   o.now = wallClockNow();          // or any date, to look at the station as it was then
//   Health h = checkHealth("st/LB", o);
//   h.state;                         // Health::ok .. Health::unknown, the plugin exit status
//   h.findings;                      // what each check found behind the state, worst first
//
// and every figure below. Each check is a function of its own that returns its findings; the
// worst state among them is the station's. The reading never takes a write lock, never waits
// and never writes: headers are read as iddf, data files through chan::read over the window
// only, and the lock is asked with io::probeLock.
#pragma once

#include <string>
#include <vector>

#include "clock.h"
#include "dt/dts.h"

class chan;
class iddf;

namespace ddftool {

// "OK", "WARNING", "CRITICAL", "UNKNOWN" of a Health::State: the one table of their names.
const char* stateName(int state);
// "0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN", for help texts.
std::string stateList();
// The worse of two states as monitoring plugins combine them: CRITICAL over WARNING over
// UNKNOWN over OK, so that a check that could not judge one thing does not hide a fault it
// did find. stateRank orders them so (0 OK .. 3 CRITICAL).
int stateRank(int state);
int worseState(int a, int b);

// A limit on a channel's last value: --min U3=11.8 or --max 2=40.
struct Limit {
  std::string channel;  // as given: a channel word (ddf_pick reads it)
  bool upper = false;   // --max (the value must not lie above), else --min
  double value = 0;
};

struct HealthOptions {
  DT::time maxAge = DT::time(2L * 3600 * 1000000);     // older newest sample: critical
  int days = 7;                                        // the window for gaps and shares
  DT::time stuck = DT::time(30L * 60 * 1000000);       // a lock held longer: critical
  long long maxGaps = 0;                               // more gaps in the window: warning
  std::vector<Limit> limits;
  DT::date now;  // the station's wall clock now (the logger's times have no zone)
};

struct ChannelHealth {
  int number = 0;
  std::string name, unit;
  long long slots = 0;      // slots of the window read
  long long undefined = 0;  // of them undefined
  bool hasLast = false;     // a defined value in the window
  double last = 0;          // the newest defined value
  std::string lastText;     // as ddf dump writes it ("12.34"; a single float shortest)
  DT::date lastDate;
  double undefinedShare() const { return slots > 0 ? static_cast<double>(undefined) / slots : 1.0; }
};

// A limit as judged: repeated limits of one kind on one channel are merged into the tightest.
struct LimitHealth {
  Limit limit;
  int number = -1;        // the channel it names, -1 when the newest data set has none such
  bool known = false;     // the channel has a last value to compare
  bool breached = false;
};

// A data file whose size is not what its channel's header section says.
struct FileHealth {
  std::string dataSet;
  int channel = 0;
  std::string path;
  long long expected = 0, actual = -1;  // bytes; actual -1 when the file is missing
};

struct LockHealth {
  std::string dataSet;
  bool held = false;
  double heldSeconds = 0;  // since the holder took it (0 when not held)
  bool stuck = false;      // held longer than HealthOptions::stuck
};

// What one check found and the state it calls for. A finding inHead is already told by the
// head of the summary line (the age, the gaps) and is not repeated after it.
struct Finding {
  int state;
  std::string text;
  bool inHead = false;
};

struct Health {
  // Numbered as monitoring plugins number their exit statuses.
  enum State { ok = 0, warning = 1, critical = 2, unknown = 3 };
  int state = ok;
  std::string base;     // as asked
  std::string station;  // its last part ("LB" of "st/LB"): the station's name in metrics
  std::string dataSet;  // this year's data set, BASE_Y
  std::string summary;  // the one line a monitoring plugin prints first (see check.h)
  std::vector<Finding> findings;      // worst first
  std::vector<std::string> problems;  // their texts, in the same order

  std::vector<std::string> read;  // the data sets read for the window, older first
  bool madeAnew = false;          // one of them was made anew while it was read (iddf::MadeAnew)
  bool hasLast = false;           // a sample defined on some channel lies in the window
  DT::date last;                  // its date (wall clock)
  double ageSeconds = 0;          // now - last
  DT::date windowStart;           // now - days
  int days = 0;                   // the window's length in days

  long long gaps = 0;             // runs of slots undefined on every channel
  double longestGapSeconds = 0, totalGapSeconds = 0;
  struct Gap {
    DT::date from, to;  // the first undefined slot, the defined slot after the run
  };
  std::vector<Gap> gapList;       // the gaps counted, in order

  std::vector<ChannelHealth> channels;  // by channel number, names from the newest data set
  std::vector<LimitHealth> limits;

  std::string nextYear;           // BASE_{Y+1}
  bool nextYearPresent = false;
  bool nextYearDue = false;       // New Year lies within 31 days
  double daysToNewYear = 0;

  std::vector<LockHealth> locks;  // of the data sets read
  std::vector<FileHealth> sizes;  // only those that disagree
};

// What a reader that wants more than the health (a station page drawing every channel) is
// handed while the window is read, so that the samples are read once: first the newest data
// set of the window and the health so far (its limits picked), then each data set of the
// window with the slots read of it, older first, then each block of a channel's decoded
// values (UNDEF::Undef where undefined; all of them when the read failed with status > 0).
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void begin(const iddf& newest, const Health& h) = 0;
  virtual void dataSet(const iddf& set, long long lo, long long hi) = 0;
  virtual void block(const chan& c, long long first, const double* values, int n, int status) = 0;
};

// Looks at the data sets of base as at o.now. Problems of the command line that only the data
// can show (a limit on a channel no data set has) give state unknown. Leaves summary empty.
Health checkHealth(const std::string& base, const HealthOptions& o, SampleSink* sink = nullptr);

// Readers take no lock: a check whose health says madeAnew is made again, up to this many
// times, so that no answer mixes the old data set with the new one.
constexpr int readsAgainWhenMadeAnew = 3;

// "4 min ago" style text of a span in seconds: s below 2 min, min below 1 h, h below 2 d, d.
std::string agoText(double seconds);
// The same without " ago": "4 min".
std::string spanText(double seconds);

// The last part of a path: "LB_2025" of "st/LB_2025".
std::string leafName(const std::string& path);

}  // namespace ddftool
