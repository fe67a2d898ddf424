#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "io/aligned.h"
#include "io/fd.h"

LineReader::LineReader(int fd, std::size_t bufferSize)
    : fd_(fd), cap_(io::wholePages(std::min(bufferSize, maxLine))) {
  bytes_ = io::alignedBytes(cap_ + io::pageBytes);
  buf_ = reinterpret_cast<char*>(bytes_.get());
}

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
      if (void* nl = std::memchr(buf_ + begin_, '\n', end_ - begin_)) {
        begin_ = static_cast<char*>(nl) - buf_ + 1;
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

void LineReader::hand(std::size_t to, const char*& begin, const char*& end) {
  begin = buf_ + begin_;
  end = buf_ + to;
  handed_ = begin;
  handedAt_ = origin_ + static_cast<std::int64_t>(begin_);
  begin_ = to;
  searched_ = 0;
}

bool LineReader::block(const char*& begin, const char*& end) {
  if (skipping_ && !skipRest()) return false;
  for (;;) {
    char* const b = buf_;
    const std::size_t from = begin_ + searched_;
    if (from != end_) {
      if (void* nl = ::memrchr(b + from, '\n', end_ - from)) {
        hand(static_cast<std::size_t>(static_cast<char*>(nl) - b) + 1, begin, end);
        return true;
      }
      searched_ = end_ - begin_;
    }
    if (end_ - begin_ >= maxLine) {
      b[begin_ + maxLine - 1] = '\n';
      hand(begin_ + maxLine, begin, end);
      origin_ += static_cast<std::int64_t>(end_);
      begin_ = end_ = 0;  // the rest read so far has no '\n': it is passed over
      skipping_ = true;
      return true;
    }
    if (eof_ || error_ || !fill()) {
      if (error_ || begin_ == end_) return false;
      hand(end_, begin, end);  // last line, no '\n' after it
      return true;
    }
  }
}

bool LineReader::fill() {
  // Keep the unfinished line at the front, ending on a page boundary where the read begins;
  // grow when it fills the whole buffer.
  const std::size_t kept = end_ - begin_;
  if (kept >= cap_) {  // block() cuts a line before it fills a buffer of maxLine bytes
    const std::size_t cap = std::min(cap_ * 2, io::wholePages(maxLine));
    io::AlignedBytes bigger = io::alignedBytes(cap + io::pageBytes);
    std::memcpy(bigger.get(), buf_ + begin_, kept);
    origin_ += static_cast<std::int64_t>(begin_);
    begin_ = 0;
    end_ = kept;
    bytes_ = std::move(bigger);
    buf_ = reinterpret_cast<char*>(bytes_.get());
    cap_ = cap;
  }
  const std::size_t at = io::wholePages(kept) - kept;
  if (begin_ != at) {
    std::memmove(buf_ + at, buf_ + begin_, kept);
    origin_ += static_cast<std::int64_t>(begin_) - static_cast<std::int64_t>(at);
    begin_ = at;
    end_ = at + kept;
  }
  // No more than maxLine bytes from the start of the unfinished line: a longer one is cut.
  std::size_t want = std::min(cap_ + io::pageBytes - end_, maxLine - kept);
  if (next_ >= 0 && static_cast<std::int64_t>(want) > to_ - next_)
    want = static_cast<std::size_t>(to_ > next_ ? to_ - next_ : 0);
  std::size_t n = 0;
  const int e = want == 0 ? 0
                : next_ >= 0 ? io::readSomeAt(fd_, buf_ + end_, want, next_, n)
                             : io::readSome(fd_, buf_ + end_, want, n);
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
