// ddf create: a new data set whose every channel holds undefined samples over its whole
// range, so that every instant of the range lies inside it and a converter run can place
// samples anywhere in it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "ddf/explain.h"
#include "ddf/like.h"
#include "io/lock.h"
#include "progress.h"
#include "ddf/yearly_sets.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf create NAME --year Y --channels K [options]\n"
    "       ddf create NAME --start DATE --length N --channels K [options]\n"
    "       ddf create NAME --like EXISTING (--year Y | --start DATE --length N) [options]\n"
    "\n"
    "Creates the data set NAME (header file NAME.ddf, data files NAME.1 .. NAME.K) with every\n"
    "channel filled with undefined samples over the whole range. With --force over a data set\n"
    "that uses those names, the new data files are NAME.1r .. NAME.Kr.\n"
    "\n"
    "  --year Y          the calendar year Y: from 1 January Y 00:00 up to 1 January Y+1\n"
    "  --start DATE      the time of the first sample, with --length\n"
    "  --length N        the number of samples, with --start\n"
    "  --channels K      the number of channels, 1 to 1000\n"
    "  --code C          sample code f4, u2, u3 or u4 (default f4)\n"
    "  --sampling SPAN   time between samples, span text such as 1s, 10s, 1m (default 1s)\n"
    "  --names A,B,..    channel names, one per channel (default U1 .. UK)\n"
    "  --unit U          unit of every channel (default V)\n"
    "  --units A,B,..    units, one per channel (instead of --unit)\n"
    "  --scale X, --sensitivity X, --base X\n"
    "                    the factors of every channel (default 1, 1, 0): a stored word w\n"
    "                    stands for (w - zero word) x scale x sensitivity + base\n"
    "  --site T, --latitude T, --longitude T, --height T, --comment T\n"
    "                    descriptive header values\n"
    "  --like EXISTING   the channels (numbers, names, units, codes, factors) of data set\n"
    "                    EXISTING, its sampling and its header values; --sampling and the\n"
    "                    header values given here win; the files are named after NAME;\n"
    "                    a NAME of a year (NAME_Y) makes year Y when no range is given\n"
    "  --force           replace a data set that exists already\n"
    "  --any-range       make a NAME_Y whose range lies outside the calendar year Y\n"
    "\n"
    "DATE is 2025-06-10, 2025-06-10T06:00, 2025-03-05T14:07:09.250, 10.06.2025 06:00,\n"
    "05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

// The options; the header's text values (--site .. --comment) come from the header's key list.
const std::vector<OptSpec> specs = [] {
  std::vector<OptSpec> s = {
      {"--year", true},  {"--start", true}, {"--length", true}, {"--channels", true},
      {"--code", true},  {"--sampling", true}, {"--names", true}, {"--unit", true},
      {"--force", false}, {"--scale", true}, {"--sensitivity", true}, {"--base", true},
      {"--like", true}, {"--units", true}, {"--any-range", false},
  };
  for (const iddf::TextKey& k : iddf::textKey) s.push_back({k.option, true});
  return s;
}();

// The range of the data set from --year or from --start and --length.
bool readRange(const Args& a, const DT::time& sampling, DT::date& start, long long& length,
               std::string& err) {
  if (a.has("--year") == a.has("--start")) {
    err = a.has("--year") ? "give either --year or --start, not both"
                          : "give the range with --year Y, or with --start DATE and --length N";
    return false;
  }
  if (a.has("--year")) {
    if (a.has("--length")) {
      err = "--length goes with --start, not with --year";
      return false;
    }
    long long y;
    if (!readInt(a.get("--year"), ddf_yearly::firstYear, ddf_yearly::lastYear, y, err)) {
      err = "--year: " + err;
      return false;
    }
    ddf_like::yearRange(static_cast<int>(y), sampling, start, length);
    return true;
  }
  if (!a.has("--length")) {
    err = "--start needs --length N";
    return false;
  }
  if (!readDate(a.get("--start"), start, err)) {
    err = "--start: " + err;
    return false;
  }
  if (!readInt(a.get("--length"), 1, INT_MAX, length, err)) {
    err = "--length: " + err;
    return false;
  }
  return true;
}

// The code of a name, or -1 for a code without sample form ("txt") or none.
int codeIndex(const std::string& name) {
  const int code = chan::codeOf(name);
  return code == ddf_code::txt ? -1 : code;
}

// Makes the data set, waiting while another program holds its lock: it says so once, and
// gives up after 10 minutes.
void createWaiting(ddf& d, const std::string& name, const iddf& header,
                   const std::vector<ddf_channel>& channels, bool force, Progress& progress) {
  io::retryWhileLocked(
      10 * 60 * 1000,
      [&] {
        return !d.createFilled(name, header, channels, force,
                               [&progress](long long done) { progress.update(done); }) &&
                       d.lockBusy()
                   ? EWOULDBLOCK
                   : 0;
      },
      [&name] {
        std::fprintf(stderr, "ddf create: waiting for %s: another program holds its lock\n",
                     ddf::lockPath(name).c_str());
      });
}

// The range must fit every channel's data file (at most INT_MAX bytes), and its last slot
// must be a date.
bool rangeFits(const std::vector<ddf_channel>& shape, const DT::date& start, const DT::time& sampling,
               long long length, std::string& err) {
  for (const ddf_channel& c : shape) {
    const long long maxLength = INT_MAX / chan::lSize[c.code];
    if (length > maxLength) {
      err = "the range holds " + std::to_string(length) + " samples; a data file of code " +
            chan::cod[c.code] + " holds at most " + std::to_string(maxLength);
      return false;
    }
  }
  if (!iddf::slotsHaveDates(start, sampling, length)) {
    err = "the range ends after the last date that can be stored (24.03.4083)";
    return false;
  }
  return true;
}

// A name of year Y (NAME_Y) with a range that has no slot in that year: a copy-paste slip that
// would leave every run of year Y storing nothing. Refused with the range and the fix, unless
// --any-range.
bool nameFitsRange(const char* sub, const Args& a, const std::string& name, const DT::date& start,
                   const DT::time& sampling, long long length, int& status) {
  int year = 0;
  const std::string outside = ddf_yearly::rangeOutsideYear(name, start, sampling, length, year);
  if (outside.empty() || a.has("--any-range")) return true;
  status = complain(sub, "the name " + quoted(name) + " is of the year " + std::to_string(year) +
                             ", but " + outside,
                    exitUsage,
                    "give --year " + std::to_string(year) +
                        (a.has("--like") ? " (or no range: --like then makes that year)" : "") +
                        ", or --any-range to make it as it is");
  return false;
}

// The values of a per-channel list option ("--names A,B,C"), one per channel, into list when
// given; false after the message when their count is not channels.
bool perChannel(const char* sub, const Args& a, const char* option, const char* what,
                long long channels, std::vector<std::string>& list, int& status) {
  if (!a.has(option)) return true;
  list = splitCommas(a.get(option));
  if (static_cast<long long>(list.size()) == channels) return true;
  status = complain(sub, std::string(option) + ": expected " + std::to_string(channels) + " " +
                             what + ", got " + std::to_string(list.size()),
                    exitUsage);
  return false;
}

}  // namespace

int makeDataSet(const char* sub, const std::string& name, const iddf& header,
                const std::vector<ddf_channel>& shape, bool force, const std::string& like,
                bool existingIsDone) {
  const long long length = header.Length();
  ddf d;
  {
    Progress progress(sub, static_cast<long long>(shape.size()) * length);
    createWaiting(d, name, header, shape, force, progress);
  }
  if (!d.Existing().empty()) {
    std::string files;
    for (const std::string& f : d.Existing()) files += (files.empty() ? "" : ", ") + quoted(f);
    // The header comes first when it is there; without it the data set does not exist, and
    // files of its names stand in the way.
    if (d.Existing().front() != d.File() + iddf::ext)
      return complain(sub, "data set " + quoted(name) + " has no header, but files it would make exist: " +
                               files + (existingIsDone ? " (ddf create --force replaces them)" : " (--force replaces them)"),
                      exitFail);
    if (existingIsDone) {
      std::printf("%s exists already: nothing to do\n", (name + iddf::ext).c_str());
      return exitOk;
    }
    return complain(sub, "data set " + quoted(name) + " exists already: " + files +
                             " (--force replaces it)",
                    exitFail);
  }
  if (d.Status() == ddf_status::createFailed && d.SysError() == EILSEQ) {
    return complain(sub, "the name " + quoted(name) +
                             " cannot be read back from a header (a blank at either end, two "
                             "blanks in a row, a tab or a line end)",
                    exitUsage);
  }
  if (d.Status() == ddf_status::createFailed || d.Status() == ddf_status::locked ||
      d.Status() == ddf_status::unfinishedCreate) {
    std::string why = ddf_status::text(d.Status());
    if (d.SysError() != 0 && d.Status() != ddf_status::unfinishedCreate)  // the cause names it
      why += ": " + d.SysErrorFile() + ": " + std::strerror(d.SysError());
    return complain(sub, "cannot create data set " + quoted(name) + ": " + why, exitFail,
                    ddf_explain::createFailure(name, d.Status(), d.SysError(), d.SysErrorFile()));
  }
  // The fill or the header write failed: nothing of the new data set is left, an old one
  // is as it was. Made, the data set is whole and on disk: it is let go as it is, its header
  // not written a second time.
  if (d.Status() != 0) {
    std::string why = ddf_status::text(d.Status()) + std::string(" (status ") +
                      std::to_string(d.Status()) + ")";
    if (d.SysError() != 0) why += ": " + d.SysErrorFile() + ": " + std::strerror(d.SysError());
    return complain(sub, "cannot write data set " + quoted(name) + ": " + why, exitFail);
  }
  d.abandon();
  std::string codes;
  for (const ddf_channel& c : shape)
    if (codes.find(chan::cod[c.code]) == std::string::npos) codes += (codes.empty() ? "" : "/") + std::string(chan::cod[c.code]);
  const DT::date start = header.Date();
  std::printf("Created %s: %zu channels of %lld samples (%s, %s) from %s to %s%s\n",
              (name + iddf::ext).c_str(), shape.size(), length, codes.c_str(),
              header.Sampling().get().c_str(), start.getstr(3).c_str(), header.EDate().getstr(3).c_str(),
              like.empty() ? "" : (", like " + like).c_str());
  return exitOk;
}


namespace {

// ddf create NAME --like EXISTING: the channels, sampling and header values of EXISTING over
// the range asked for.
int createLike(Args a, const std::string& name) {
  const char* sub = "create";
  for (const char* o : {"--channels", "--code", "--names", "--unit", "--units", "--scale", "--sensitivity", "--base"})
    if (a.has(o)) return complain(sub, std::string(o) + " goes without --like: --like copies the channels", exitUsage);
  iddf like;
  std::string err, cause;
  if (!openHeader(setName(a.get("--like")), like, err, &cause)) return complain(sub, "--like: " + err, exitFail, cause);
  DT::time sampling = like.Sampling();
  if (a.has("--sampling") && !readSpan(a.get("--sampling"), sampling, err))
    return complain(sub, "--sampling: " + err, exitUsage);
  // No range given: the year of a yearly name.
  std::string base;
  int nameYear;
  if (!a.has("--year") && !a.has("--start") && !a.has("--length") &&
      ddf_yearly::split(name, base, nameYear))
    a.opts["--year"] = std::to_string(nameYear);
  DT::date start;
  long long length = 0;
  if (!readRange(a, sampling, start, length, err)) return complain(sub, err, exitUsage);
  int status;
  if (!nameFitsRange(sub, a, name, start, sampling, length, status)) return status;
  const std::vector<ddf_channel> shape = ddf_like::channelsOf(like);
  if (shape.empty()) return complain(sub, "--like: data set " + quoted(like.File()) + " has no channel with samples", exitFail);
  if (!rangeFits(shape, start, sampling, length, err)) return complain(sub, err, exitUsage);
  iddf header;
  ddf_like::headerLike(like, start, static_cast<int>(length), header);
  header.setSampling(sampling);
  for (int k = 0; k < iddf::textKeys; ++k)
    if (a.has(iddf::textKey[k].option)) header.setText(k, a.get(iddf::textKey[k].option));
  return makeDataSet(sub, name, header, shape, a.has("--force"), like.File(), false);
}

}  // namespace

int runCreate(const char* sub, const Args& a, const std::string& name) {
  std::string err;
  if (a.has("--like")) return createLike(a, name);
  long long channels = 0;
  if (!a.has("--channels")) return complain(sub, "--channels K is required", exitUsage);
  if (!readInt(a.get("--channels"), 1, 1000, channels, err)) {
    return complain(sub, "--channels: " + err, exitUsage);
  }
  const int code = codeIndex(a.has("--code") ? a.get("--code") : "f4");
  if (code < 0) {
    return complain(sub, "--code: expected f4, u2, u3 or u4, got " + quoted(a.get("--code")),
                    exitUsage);
  }
  DT::time sampling(1000000L);
  if (a.has("--sampling") && !readSpan(a.get("--sampling"), sampling, err)) {
    return complain(sub, "--sampling: " + err, exitUsage);
  }
  DT::date start;
  long long length = 0;
  if (!readRange(a, sampling, start, length, err)) return complain(sub, err, exitUsage);
  int status;
  if (!nameFitsRange(sub, a, name, start, sampling, length, status)) return status;

  if (a.has("--unit") && a.has("--units"))
    return complain(sub, "give --unit (one for every channel) or --units (one per channel), not both",
                    exitUsage);
  std::vector<std::string> names, units(static_cast<std::size_t>(channels),
                                        a.has("--unit") ? a.get("--unit") : "V");
  for (long long k = 1; k <= channels; ++k) names.push_back("U" + std::to_string(k));
  if (!perChannel(sub, a, "--names", "names", channels, names, status) ||
      !perChannel(sub, a, "--units", "units", channels, units, status))
    return status;

  // The factors that turn stored words into values.
  struct Factor {
    const char* option;
    bool nonzero;
    double value;
  } factors[] = {{"--scale", true, 1.0}, {"--sensitivity", true, 1.0}, {"--base", false, 0.0}};
  for (Factor& f : factors) {
    std::string err;
    if (a.has(f.option) && !readReal(a.get(f.option), f.nonzero, f.value, err))
      return complain(sub, std::string(f.option) + ": " + err, exitUsage);
  }

  iddf header;
  header.init();
  header.setDate(start);
  header.setSampling(sampling);
  header.setLength(static_cast<int>(length));
  for (int k = 0; k < iddf::textKeys; ++k) {
    if (a.has(iddf::textKey[k].option)) header.setText(k, a.get(iddf::textKey[k].option));
  }
  std::vector<ddf_channel> shape;
  for (int k = 1; k <= channels; ++k) {
    ddf_channel c;
    c.number = k;
    c.code = code;
    c.name = names[static_cast<std::size_t>(k - 1)];
    c.unit = units[static_cast<std::size_t>(k - 1)];
    c.scale = factors[0].value;
    c.sensitivity = factors[1].value;
    c.base = factors[2].value;
    shape.push_back(c);
  }

  if (!rangeFits(shape, start, sampling, length, err)) return complain(sub, err, exitUsage);
  return makeDataSet(sub, name, header, shape, a.has("--force"), "", false);
}

extern const Command createCommand{"create", "make a data set whose channels hold undefined samples over a range",
                                   help, [] { return specs; }, runCreate};

}  // namespace ddftool
