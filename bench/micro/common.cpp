/*
 * Builds reproducible logger text by arithmetic on sample and channel numbers: values go into
 * lines, and lines into a whole text. No clock or random source enters, so equal arguments give
 * equal text. Apart from that, it keeps one temporary directory per process.
 */
#include "common.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dt/dts.h"

namespace microbench {

namespace {

struct Profile {
  double level, amplitude, noise;
};
constexpr Profile profiles[6] = {{12.60, 0.45, 0.004}, {0.750, 0.120, 0.002},
                                 {0.000, 2.100, 0.015}, {0.000, 0.030, 0.003},
                                 {2.400, 2.300, 0.010}, {-1.200, 0.600, 0.050}};

// Deterministic noise in [-1, 1) from the sample and channel numbers.
double noise(int channel, long i) {
  unsigned long x = static_cast<unsigned long>(i) * 0x9E3779B97F4A7C15ul + channel * 0xBF58476D1CE4E5B9ul;
  x ^= x >> 31;
  x *= 0x94D049BB133111EBul;
  x ^= x >> 29;
  // The shift leaves 53 bits, which a double holds exactly; dividing by 2^52 gives [0, 2).
  return static_cast<double>(x >> 11) / 4503599627370496.0 - 1.0;
}

class Scratch {
 public:
  Scratch() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/micro_bench.XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("micro_bench: mkdtemp");
      std::exit(1);
    }
    // mkdtemp has replaced the X's in tmpl by now, so this is the real name.
    path = tmpl;
  }
  ~Scratch() {
    // With an error code, a failed removal is ignored instead of throwing from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

}  // namespace

double sampleValue(int channel, long i) {
  const Profile& p = profiles[channel % 6];
  const double day = 2 * M_PI * static_cast<double>(i % 86400) / 86400.0;
  const double v = p.level + p.amplitude * std::sin(day - 0.7 * channel) + p.noise * noise(channel, i);
  // Rounded to what "%.3f" prints, so text and value agree.
  return std::round(v * 1000.0) / 1000.0;
}

std::string loggerLine(long i, int channels) {
  static const long day0 = [] {
    const int f[7] = {startDay, startMonth, startYear, 0, 0, 0, 0};
    return DT::date(f).Value();
  }();
  int f[7];
  DT::date(day0 + i * 1000000L).getnc(f);
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d,G", f[2], f[1], f[0],
                        f[3], f[4], f[5], f[6] / 1000);
  std::string line(buf, static_cast<std::size_t>(n));
  for (int k = 0; k < channels; ++k) {
    n = std::snprintf(buf, sizeof buf, ",%.3fV", sampleValue(k, i));
    line.append(buf, static_cast<std::size_t>(n));
  }
  return line;
}

std::string loggerText(long n, int channels, long eventEvery) {
  std::string text;
  // 23 stamp characters, ",G" and '\n' make 26; a value such as ",12.345V" takes 8. Event lines
  // are extra and may make the string grow.
  text.reserve(static_cast<std::size_t>(n) * (26 + 8 * channels));
  for (long i = 0; i < n; ++i) {
    const std::string line = loggerLine(i, channels);
    text += line;
    text += '\n';
    // With eventEvery 3600, events follow samples 3599, 7199 and so on, repeating that sample's
    // stamp.
    if (eventEvery > 0 && i % eventEvery == eventEvery - 1) {
      text.append(line, 0, 23);
      text += ",E,CARD SYNC\n";
    }
  }
  return text;
}

const std::string& scratchDir() {
  static const Scratch scratch;
  return scratch.path;
}

}  // namespace microbench
