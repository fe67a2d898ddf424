// Lines of a file, read with large read(2) calls into one buffer.
//
// Lines end at '\n', which is not part of the line; a last line without '\n' is still a line,
// and a final '\n' does not start another one. Every other byte, NUL included, is ordinary.
#pragma once

#include <cstddef>
#include <memory>

class LineReader {
 public:
  // Reads from fd, which stays owned by the caller.
  explicit LineReader(int fd, std::size_t bufferSize = 1 << 20);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line in [line, line + size), valid until the next call. False at the end of
  // the file or on a read error; failed() tells the two apart.
  bool next(const char*& line, std::size_t& size);
  bool failed() const { return error_; }

 private:
  bool fill();  // reads more bytes after the kept part; false at the end or on error

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // one past the last byte read
  std::size_t searched_ = 0;  // bytes after begin_ known to hold no '\n'
  bool eof_ = false;
  bool error_ = false;
};
