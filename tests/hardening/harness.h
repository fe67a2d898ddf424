// What the hardening tests add to the shared test support: folders that refuse every change,
// and the files of a small data set written byte for byte by the test itself. The converter
// runs under its faults (a file-size limit, a kill at a chosen moment) through runProcess.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace hardening {

// A folder in which no entry can be created, removed or renamed, for root too: mode 0555 for
// an ordinary user, the immutable attribute for root. False when neither can be had (the test
// then skips). undo() gives the folder back.
bool makeUnwritable(const std::string& dir);
void undoUnwritable(const std::string& dir);

// Logger CSV lines: count samples one step of stepMs milliseconds apart from the given time
// stamp text (2025-03-05T14:07:09.250 style, whole milliseconds), channels values each.
// Value of sample i on channel k: (i % 1000) * 0.01 + k.
std::string csvLines(int year, int month, int day, int hour, int minute, int second, long count,
                     int channels, long stepMs = 1000);

// One channel of a small data set for dataSetHeader.
struct Channel {
  int number;
  const char* code;  // "u2", "u3", "u4" or "f4"
  int length;        // window length in samples, offset 0
};

// The header text of data set NAME (file part fileName) as the library writes it: start
// date text (form 6), one-second sampling, the given channels, data files NAME.1 ... .
std::string dataSetHeader(const std::string& fileName, const std::string& dateText,
                          const std::vector<Channel>& channels, const std::string& comment = "");

// Equal bytes; on a difference, the sizes and the first differing offset, not the bytes.
bool sameBytes(const std::string& got, const std::string& want, std::string* why);

// Bytes per sample and undefined word of a code, as stored.
int codeWidth(const std::string& code);
std::string undefinedSamples(const std::string& code, long count);

}  // namespace hardening

// EXPECT_BYTES(path, bytes): the file holds exactly these bytes.
#define EXPECT_BYTES(path, bytes)                                                 \
  do {                                                                            \
    std::string why_;                                                             \
    EXPECT_TRUE(::hardening::sameBytes(::readFile(path), bytes, &why_))            \
        << (path) << ": " << why_;                                                \
  } while (0)
