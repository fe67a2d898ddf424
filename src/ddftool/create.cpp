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
#include <vector>

#include "commands.h"
#include "dataset.h"
#include "lock.h"
#include "progress.h"

namespace ddftool {

namespace {

const char* const help =
    "Usage: ddf create NAME --year Y --channels K [options]\n"
    "       ddf create NAME --start DATE --length N --channels K [options]\n"
    "\n"
    "Creates the data set NAME (header file NAME.ddf, data files NAME.1 .. NAME.K) with every\n"
    "channel filled with undefined samples over the whole range.\n"
    "\n"
    "  --year Y          the calendar year Y: from 1 January Y 00:00 up to 1 January Y+1\n"
    "  --start DATE      the time of the first sample, with --length\n"
    "  --length N        the number of samples, with --start\n"
    "  --channels K      the number of channels, 1 to 1000\n"
    "  --code C          sample code f4, u2, u3 or u4 (default f4)\n"
    "  --sampling SPAN   time between samples, span text such as 1s, 10s, 1m (default 1s)\n"
    "  --names A,B,..    channel names, one per channel (default U1 .. UK)\n"
    "  --unit U          unit of every channel (default V)\n"
    "  --scale X, --sensitivity X, --base X\n"
    "                    the factors of every channel (default 1, 1, 0): a stored word w\n"
    "                    stands for (w - zero word) x scale x sensitivity + base\n"
    "  --site T, --latitude T, --longitude T, --height T, --comment T\n"
    "                    descriptive header values\n"
    "  --force           replace a data set that exists already\n"
    "\n"
    "DATE is 2025-03-05T14:07:09.250, 05.03.2025 14:07:09.250 or 5 mar 2025 14:07:09.\n";

const std::vector<OptSpec> specs = {
    {"--year", true},     {"--start", true},    {"--length", true},   {"--channels", true},
    {"--code", true},     {"--sampling", true}, {"--names", true},    {"--unit", true},
    {"--site", true},     {"--latitude", true}, {"--longitude", true}, {"--height", true},
    {"--comment", true},  {"--force", false},   {"--scale", true},    {"--sensitivity", true},
    {"--base", true},
};

// The range of the data set from --year or from --start and --length.
bool readRange(const Args& a, const DT::time& sampling, DT::date& start, long long& length,
               std::string& err) {
  const long step = static_cast<long>(sampling);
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
    if (!readInt(a.get("--year"), 1, 4082, y, err)) {
      err = "--year: " + err;
      return false;
    }
    const int year = static_cast<int>(y);
    const int f0[7] = {1, 1, year, 0, 0, 0, 0};
    const int f1[7] = {1, 1, year + 1, 0, 0, 0, 0};
    start = DT::date(f0);
    // Every slot that starts within the year: the last step may end past it.
    length = DT::ceilDiv(static_cast<long>(DT::date(f1) - start), step);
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

// Removes what a failed create left: data files, and the header when it was written.
void removeFiles(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) ::unlink(p.c_str());
}

// A data set created with create(name, start, sampling, length), waiting while another
// program holds its lock: it says so once, and gives up after 10 minutes. Each try needs a
// fresh object, since a data set whose create failed refuses the next one. The data set
// returned holds the status.
std::unique_ptr<ddf> createWaiting(const std::string& name, const DT::date& start,
                                   const DT::time& sampling, int length) {
  std::unique_ptr<ddf> d;
  io::retryWhileLocked(
      10 * 60 * 1000,
      [&] {
        d.reset(new ddf);
        return !d->create(name, start, sampling, length) &&
                       d->Status() == ddf_status::locked && d->SysError() == EWOULDBLOCK
                   ? EWOULDBLOCK
                   : 0;
      },
      [&name] {
        std::fprintf(stderr, "ddf create: waiting for %s: another program holds its lock\n",
                     ddf::lockPath(name).c_str());
      });
  return d;
}

}  // namespace

int runCreate(int argc, char** argv) {
  const char* sub = "create";
  Args a;
  std::string name, err;
  int status;
  if (!startCommand(argc, argv, specs, help, a, name, status)) return status;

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

  // A data file holds at most INT_MAX bytes, and the last slot must be a date.
  const long long maxLength = INT_MAX / chan::lSize[code];
  if (length > maxLength) {
    return complain(sub, "the range holds " + std::to_string(length) + " samples; a data file of code " +
                             chan::cod[code] + " holds at most " + std::to_string(maxLength),
                    exitUsage);
  }
  long lastOffset;
  if (__builtin_mul_overflow(static_cast<long>(length - 1), static_cast<long>(sampling), &lastOffset) ||
      lastOffset > DT::last_date - start.Value()) {
    return complain(sub, "the range ends after the last date that can be stored (24.03.4083)", exitUsage);
  }

  std::vector<std::string> names;
  if (a.has("--names")) {
    names = splitCommas(a.get("--names"));
    if (static_cast<long long>(names.size()) != channels) {
      return complain(sub, "--names: expected " + std::to_string(channels) + " names, got " +
                               std::to_string(names.size()),
                      exitUsage);
    }
  } else {
    for (long long k = 1; k <= channels; ++k) names.push_back("U" + std::to_string(k));
  }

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

  const std::string header = name + iddf::ext;
  struct stat st;
  const bool replace = ::lstat(header.c_str(), &st) == 0;
  if (replace && !a.has("--force")) {
    return complain(sub, "data set " + quoted(name) + " exists already (--force replaces it)",
                    exitFail);
  }

  std::vector<std::string> made;
  int failed = 0;
  {
    // The header file is written once, by close, after every data file is complete.
    const std::unique_ptr<ddf> created =
        createWaiting(name, start, sampling, static_cast<int>(length));
    ddf& d = *created;
    if (d.Status() != 0) {
      return complain(sub, "cannot create data set " + quoted(name) + ": " +
                               ddf_status::text(d.Status()),
                      exitFail);
    }
    // Under the data set's lock, the old header goes first: an interrupted fill then leaves
    // no header that describes files of another shape.
    if (replace && ::unlink(header.c_str()) != 0 && errno != ENOENT) {
      return complain(sub, "cannot remove the old header " + quoted(header), exitFail);
    }
    if (a.has("--site")) d.setSite(a.get("--site"));
    if (a.has("--latitude")) d.setLatitude(a.get("--latitude"));
    if (a.has("--longitude")) d.setLongitude(a.get("--longitude"));
    if (a.has("--height")) d.setHeight(a.get("--height"));
    if (a.has("--comment")) d.setComment(a.get("--comment"));
    const std::string unit = a.has("--unit") ? a.get("--unit") : "V";
    for (int k = 1; k <= channels; ++k) {
      chan* c = d.add(k, code, 0);
      c->setName(names[static_cast<std::size_t>(k - 1)]);
      c->setUnit(unit);
      c->setScale(factors[0].value);
      c->setSensitivity(factors[1].value);
      c->setBase(factors[2].value);
      made.push_back(c->Path());
    }
    constexpr int chunk = 1 << 16;
    const std::vector<double> undef(chunk, static_cast<double>(UNDEF::Undef));
    Progress progress("create", channels * length);
    for (int k = 1; k <= channels && failed == 0; ++k) {
      for (long long done = 0; done < length; done += chunk) {
        const int n = static_cast<int>(std::min<long long>(chunk, length - done));
        if (d.write(k, n, undef.data()) > 0) {
          failed = d.Status();
          break;
        }
        progress.update((k - 1) * length + done + n);
      }
    }
    if (failed == 0 && !d.close()) failed = d.Status();
  }
  if (failed != 0) {
    removeFiles(made);
    return complain(sub, "cannot write data set " + quoted(name) + ": " + ddf_status::text(failed) +
                             " (status " + std::to_string(failed) + ")",
                    exitFail);
  }
  std::printf("Created %s: %lld channels of %lld samples (%s, %s) from %s to %s\n",
              header.c_str(), channels, length, chan::cod[code], sampling.get().c_str(),
              start.getstr(3).c_str(), (start + lastOffset).getstr(3).c_str());
  return exitOk;
}

}  // namespace ddftool
