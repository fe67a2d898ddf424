#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "fd.h"

LineReader::LineReader(int fd, std::size_t bufferSize)
    : fd_(fd),
      buf_(new char[std::min(bufferSize, maxLine)]),
      cap_(std::min(bufferSize, maxLine)) {}

LineReader::LineReader(int fd, std::int64_t from, std::int64_t to, std::size_t bufferSize)
    : LineReader(fd, bufferSize) {
  restart(from, to);
}

void LineReader::restart(std::int64_t from, std::int64_t to) {
  begin_ = end_ = searched_ = 0;
  origin_ = next_ = from;
  to_ = to;
  skipping_ = eof_ = false;
  error_ = 0;
}

bool LineReader::skipRest() {
  for (;;) {
    if (begin_ != end_) {
      if (void* nl = std::memchr(buf_.get() + begin_, '\n', end_ - begin_)) {
        begin_ = static_cast<char*>(nl) - buf_.get() + 1;
        searched_ = 0;
        skipping_ = false;
        return true;
      }
      origin_ += static_cast<std::int64_t>(end_);
      begin_ = end_ = 0;
    }
    if (eof_ || error_ || !fill()) return false;
  }
}

bool LineReader::block(const char*& begin, const char*& end) {
  if (skipping_ && !skipRest()) return false;
  for (;;) {
    char* const b = buf_.get();
    const std::size_t from = begin_ + searched_;
    if (from != end_) {
      if (void* nl = ::memrchr(b + from, '\n', end_ - from)) {
        const std::size_t after = static_cast<char*>(nl) - b + 1;
        begin = b + begin_;
        end = b + after;
        handed_ = begin;
        handedAt_ = origin_ + static_cast<std::int64_t>(begin_);
        begin_ = after;
        searched_ = 0;
        return true;
      }
      searched_ = end_ - begin_;
    }
    if (end_ - begin_ >= maxLine) {
      begin = b + begin_;
      end = begin + maxLine;
      b[begin_ + maxLine - 1] = '\n';
      handed_ = begin;
      handedAt_ = origin_ + static_cast<std::int64_t>(begin_);
      origin_ += static_cast<std::int64_t>(end_);
      begin_ = end_ = 0;  // the rest read so far has no '\n': it is passed over
      searched_ = 0;
      skipping_ = true;
      return true;
    }
    if (eof_ || error_ || !fill()) {
      if (error_ || begin_ == end_) return false;
      begin = buf_.get() + begin_;  // last line, no '\n' after it; fill() may have moved it
      end = buf_.get() + end_;
      handed_ = begin;
      handedAt_ = origin_ + static_cast<std::int64_t>(begin_);
      begin_ = end_;
      searched_ = 0;
      return true;
    }
  }
}

bool LineReader::fill() {
  // Keep the unfinished line at the front; grow when it fills the whole buffer.
  if (begin_ != 0) {
    std::memmove(buf_.get(), buf_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    origin_ += static_cast<std::int64_t>(begin_);
    begin_ = 0;
  }
  if (end_ == cap_) {  // block() cuts a line before it fills a buffer of maxLine bytes
    const std::size_t cap = std::min(cap_ * 2, maxLine);
    std::unique_ptr<char[]> bigger(new char[cap]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    cap_ = cap;
  }
  std::size_t want = cap_ - end_;
  if (next_ >= 0 && static_cast<std::int64_t>(want) > to_ - next_)
    want = static_cast<std::size_t>(to_ > next_ ? to_ - next_ : 0);
  std::size_t n = 0;
  const int e = want == 0 ? 0
                : next_ >= 0 ? io::readSomeAt(fd_, buf_.get() + end_, want, next_, n)
                             : io::readSome(fd_, buf_.get() + end_, want, n);
  if (e != 0) {
    error_ = e;
    return false;
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  end_ += n;
  if (next_ >= 0) next_ += static_cast<std::int64_t>(n);
  return true;
}
