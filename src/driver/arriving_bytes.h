// The bytes of a file that another thread is still writing, front to back: a reader waits for
// the bytes it needs instead of taking the file's current end for its last. The converter's
// check reads the latest CSV file's copy in the archive this way while the copy is made.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class ArrivingBytes {
 public:
  // The bytes that will arrive begin at offset from.
  explicit ArrivingBytes(std::int64_t from = 0) : end_(from) {}
  ArrivingBytes(const ArrivingBytes&) = delete;
  ArrivingBytes& operator=(const ArrivingBytes&) = delete;

  // The writer: every byte before end is in the file.
  void arrived(std::int64_t end);
  // The writer: no byte comes after end. addedEnd is the offset of a line end the writer put
  // after the source's bytes (the last line had none), or -1. Failed: the bytes are not to be
  // read (the writing broke off and was taken back).
  void finish(std::int64_t end, std::int64_t addedEnd, bool failed);

  // What a reader has to know: how far the bytes are there, and whether that is all.
  struct State {
    std::int64_t end;
    bool finished;
    bool failed;
    std::int64_t addedEnd;  // when finished
  };
  // Waits until every byte before want has arrived or the writer has finished.
  State waitFor(std::int64_t want) const;
  // The same without waiting.
  State now() const;

 private:
  mutable std::mutex m_;
  mutable std::condition_variable more_;
  std::int64_t end_;
  bool finished_ = false;
  bool failed_ = false;
  std::int64_t addedEnd_ = -1;
};
