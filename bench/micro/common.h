// Inputs shared by the micro-benchmarks: realistic logger lines and a scratch directory.
#pragma once

#include <string>
#include <vector>

namespace microbench {

// First sample of every generated input: 2025-03-05 00:00:00.000, one sample a second.
constexpr int startYear = 2025, startMonth = 3, startDay = 5;

// Channel k's value at sample i: a level and a daily cycle with a little noise, volts with
// three decimals, as the logger writes them (battery, sensor, bridge, offset, solar, wind).
double sampleValue(int channel, long i);

// The logger line of sample i, without '\n': "2025-03-05T00:00:07.000,G,12.345V,-0.071V".
std::string loggerLine(long i, int channels);

// n lines of sample lines and '\n', with an event line ("...,E,CARD SYNC") after every
// eventEvery-th sample (0: none).
std::string loggerText(long n, int channels, long eventEvery);

// A directory of its own under $TMPDIR (or /tmp), made on first use and removed with
// everything in it when the program ends.
const std::string& scratchDir();

}  // namespace microbench
