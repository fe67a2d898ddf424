/*
 * Lays out the files for one converter run and computes the bytes expected after it. The
 * constructor fixes the paths and the starting bytes once, and reset writes them out again before
 * another run. The expected header, data and log come from the same samples, startSecond and
 * windowLength that made the CSV, so a change to one of these must hold in all of them.
 */
#include "station.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hardening {

namespace {

constexpr int kChannels = 2;

// Value of sample i on channel k as the CSV writes it and the converter reads it back.
double csvValue(long i, int k) {
  // Goes through the two-decimal text because the converter sees only that: sample 150 on channel
  // 1 is printed as 2.50 and parsed back, so rounding left by the arithmetic is gone.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", (i % 1000) * 0.01 + k);
  return std::strtod(text, nullptr);
}

// Low byte first whatever the host's own order: 0x8003 with width 2 gives 03 80.
std::string littleEndian(std::uint32_t w, int width) {
  std::string s;
  for (int b = 0; b < width; ++b) s += static_cast<char>((w >> (8 * b)) & 0xff);
  return s;
}

}  // namespace

Station::Station(long samples_, int windowLength_, long startSecond_, const std::string& comment)
    : samples(samples_), startSecond(startSecond_), windowLength(windowLength_), comment_(comment) {
  dataDir = tmp / "ddf";
  makeDir(dataDir);
  makeDir(tmp / "in");
  makeDir(tmp / "out");
  name = dataDir + "/ST_2025";
  headerPath = name + ".ddf";
  csvPath = tmp / "in/latest.csv";
  archivePath = tmp / "out/long.csv";
  dtLogPath = tmp / "out/dt.log";
  const long h = startSecond / 3600, m = startSecond / 60 % 60, s = startSecond % 60;
  csv = csvLines(2025, 3, 5, static_cast<int>(h), static_cast<int>(m), static_cast<int>(s), samples,
                 kChannels);
  archiveBefore = "2025-03-04T23:59:59.000,G,0.50V,0.25V\n";
  headerBefore = dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000",
                               {{1, "f4", windowLength}, {2, "u2", 0}}, comment_);
  // Must come last, as it writes the paths and starting bytes set above.
  reset();
}

std::vector<std::string> Station::args() const {
  return {csvPath, dataDir + "/ST", archivePath, dtLogPath, std::to_string(kChannels)};
}

void Station::reset() const {
  writeFile(csvPath, csv);
  writeFile(archivePath, archiveBefore);
  // ST_2025.lock is not a stray, so it survives a reset.
  for (const auto& n : strayFiles(*this)) ::unlink((dataDir + "/" + n).c_str());
  writeFile(headerPath, headerBefore);
  writeFile(dataPath(1), dataBefore(1));
  ::unlink(dataPath(2).c_str());
  for (const auto& n : listDir(tmp / "out"))
    if (n != "long.csv") ::unlink((tmp / "out/" + n).c_str());
}

std::string Station::dataBefore(int channel) const {
  return channel == 1 ? undefinedSamples("f4", windowLength) : std::string();
}

std::string Station::dataAfter(int channel) const {
  const std::string code = channel == 1 ? "f4" : "u2";
  const int width = codeWidth(code);
  // Stays -1 when no sample falls in the window, which makes channel 2 empty. With startSecond 10,
  // 5 samples and a window of 12, last is 11 and channel 2 holds 12 words, the first 10 undefined.
  long last = -1;  // last index written
  for (long i = 0; i < samples; ++i)
    if (startSecond + i < windowLength) last = startSecond + i;
  const long length = channel == 1 ? windowLength : last + 1;
  std::string bytes = undefinedSamples(code, length);
  for (long i = 0; i < samples && startSecond + i < windowLength; ++i) {
    const double v = csvValue(i, channel);
    std::uint32_t w;
    if (code == "f4") {
      const float f = static_cast<float>(v);  // (v - base) / (scale * sensitivity) + 0
      std::memcpy(&w, &f, sizeof w);
    } else {
      // The cast drops the fraction: 2.49 gives 32769.99 and so 32769, 2.50 gives 32770.
      w = static_cast<std::uint32_t>(v + 32767.5);  // the nearest word, halves up
    }
    bytes.replace(static_cast<std::size_t>((startSecond + i) * width), static_cast<std::size_t>(width),
                  littleEndian(w, width));
  }
  return bytes;
}

// Channel 2's length has to agree with the size of dataAfter(2), so both find last the same way.
std::string Station::headerAfter() const {
  long last = -1;
  for (long i = 0; i < samples; ++i)
    if (startSecond + i < windowLength) last = startSecond + i;
  return dataSetHeader("ST_2025", "05.03.2025 00:00:00.000000",
                       {{1, "f4", windowLength}, {2, "u2", static_cast<int>(last + 1)}}, comment_);
}

// Takes the last sample even when it lies past the window: 20000 samples from second 0 give
// 05:33:19.
std::string Station::dtLogAfter() const {
  const long t = startSecond + samples - 1;
  char line[64];
  std::snprintf(line, sizeof line, "05.03.2025 %02ld:%02ld:%02ld.000\n", t / 3600, t / 60 % 60, t % 60);
  return line;
}

std::vector<std::string> strayFiles(const Station& s) {
  std::vector<std::string> stray;
  for (const auto& n : listDir(s.dataDir))
    if (n != "ST_2025.ddf" && n != "ST_2025.1" && n != "ST_2025.2" && n != "ST_2025.lock")
      stray.push_back(n);
  return stray;
}

}  // namespace hardening
