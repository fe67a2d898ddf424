#include "line_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

LineReader::LineReader(int fd, std::size_t bufferSize, std::size_t maxLine)
    : fd_(fd),
      buf_(new char[bufferSize < maxLine ? bufferSize : maxLine]),
      cap_(bufferSize < maxLine ? bufferSize : maxLine),
      maxLine_(maxLine) {}

LineReader::LineReader(int fd, std::int64_t from, std::int64_t to, std::size_t bufferSize,
                       std::size_t maxLine)
    : LineReader(fd, bufferSize, maxLine) {
  restart(from, to);
}

void LineReader::restart(std::int64_t from, std::int64_t to) {
  begin_ = end_ = searched_ = 0;
  origin_ = next_ = from;
  to_ = to;
  skipping_ = eof_ = error_ = false;
}

bool LineReader::block(const char*& begin, const char*& end) {
  for (;;) {
    char* const b = buf_.get();
    const std::size_t from = begin_ + searched_;
    if (from != end_) {
      if (void* nl = ::memrchr(b + from, '\n', end_ - from)) {
        std::size_t after = static_cast<char*>(nl) - b + 1;
        if (skipping_) {
          // The rest of a cut line ends at the first '\n', not the last.
          after = static_cast<const char*>(std::memchr(b + from, '\n', end_ - from)) - b + 1;
          skipping_ = false;
          begin_ = after;
          searched_ = 0;
          continue;
        }
        begin = b + begin_;
        end = b + after;
        begin_ = after;
        searched_ = 0;
        return true;
      }
      searched_ = end_ - begin_;
      if (skipping_) {
        begin_ = end_;  // all of it belongs to the cut line
        searched_ = 0;
      } else if (searched_ >= maxLine_) {
        return cutLine(begin, end);
      }
    }
    if (eof_ || error_ || !fill()) {
      if (error_ || begin_ == end_ || skipping_) return false;
      begin = buf_.get() + begin_;  // last line, no '\n' after it; fill() may have moved it
      end = buf_.get() + end_;
      begin_ = end_;
      searched_ = 0;
      return true;
    }
  }
}

bool LineReader::cutLine(const char*& begin, const char*& end) {
  begin = buf_.get() + begin_;
  end = begin + maxLine_;
  begin_ += maxLine_;
  searched_ = 0;
  skipping_ = true;
  return true;
}

bool LineReader::fill() {
  // Keep the unfinished line at the front; grow when it fills the whole buffer, up to maxLine
  // (a line that fills that much is cut before it comes to this).
  if (begin_ != 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    origin_ += static_cast<std::int64_t>(begin_);
    begin_ = 0;
  }
  if (end_ == cap_) {
    const std::size_t size = cap_ <= maxLine_ / 2 ? cap_ * 2 : maxLine_;
    std::unique_ptr<char[]> bigger(new char[size]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    cap_ = size;
  }
  for (;;) {
    std::size_t want = cap_ - end_;
    if (next_ >= 0 && static_cast<std::int64_t>(want) > to_ - next_)
      want = static_cast<std::size_t>(to_ - next_ > 0 ? to_ - next_ : 0);
    const ssize_t n = want == 0 ? 0
                      : next_ >= 0 ? ::pread(fd_, buf_.get() + end_, want, next_)
                                   : ::read(fd_, buf_.get() + end_, want);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      if (next_ >= 0) next_ += n;
      return true;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) {
      error_ = true;
      return false;
    }
  }
}
