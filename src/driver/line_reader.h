// Lines of a file, read with large read(2) calls into one buffer and handed out in blocks.
// Every read lands on a page boundary of the buffer (the unfinished line kept before it ends
// there), where the kernel copies fastest.
//
// Lines end at '\n'; a last line without '\n' is still a line, and a final '\n' does not
// start another one. Every other byte, NUL included, is ordinary. A line longer than
// maxLine bytes is handed out as its first maxLine - 1 bytes and a '\n', and the rest of it
// is passed over: no line of the logger comes near that, and the buffer stays within a few
// MiB whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/aligned.h"

class LineReader {
 public:
  // Reads from fd, which stays owned by the caller. The buffer starts at bufferSize bytes (at
  // most maxLine) and grows up to maxLine.
  static constexpr std::size_t maxLine = 4 << 20;

  explicit LineReader(int fd, std::size_t bufferSize = 1 << 20);
  // Reads the bytes [from, to) of fd with pread(2), leaving the file position alone, so that
  // several readers can share one descriptor.
  LineReader(int fd, std::int64_t from, std::int64_t to, std::size_t bufferSize);
  // Starts again on the bytes [from, to) of the same descriptor with pread(2), keeping the
  // buffer.
  void restart(std::int64_t from, std::int64_t to);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next lines in [begin, end), valid until the next call: one or more whole lines, each
  // with its '\n', so that end[-1] is '\n'; only at the end of the file, a last line without
  // '\n' comes alone. False at the end of the file or on a read error; failed() tells the
  // two apart.
  bool block(const char*& begin, const char*& end);
  bool failed() const { return error_ != 0; }
  // The errno of the read that failed, 0 when none did.
  int error() const { return error_; }
  // Offset in the file of a byte p of the block last handed out.
  std::int64_t offsetOf(const char* p) const { return handedAt_ + (p - handed_); }

 private:
  bool fill();  // reads more bytes after the kept part; false at the end or on error
  bool skipRest();  // passes over the rest of an overlong line; false at the end or on error
  // Hands out the bytes begin_ .. to - 1 as [begin, end) and goes on after them.
  void hand(std::size_t to, const char*& begin, const char*& end);

  int fd_;
  io::AlignedBytes bytes_;
  char* buf_ = nullptr;  // bytes_, cap_ + io::pageBytes of them
  std::size_t cap_;      // the longest line the buffer holds whole
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t searched_ = 0;  // bytes after begin_ known to hold no '\n'
  bool skipping_ = false;  // the start of an overlong line was handed out
  std::int64_t origin_ = 0;   // file offset of buf_[0]
  std::int64_t next_ = -1;    // file offset of the next pread, -1 for read(2)
  std::int64_t to_ = 0;       // end of the pread range
  const char* handed_ = nullptr;  // the block last handed out, and its file offset
  std::int64_t handedAt_ = 0;
  bool eof_ = false;
  int error_ = 0;
};
