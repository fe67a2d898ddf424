/*
 * Hands the end of a growing run of bytes from one thread to others: arrived and finish change the
 * state under m_ and wake the waiters, waitFor and now return a copy of it.
 */
#include "arriving_bytes.h"

void ArrivingBytes::arrived(std::int64_t end) {
  {
    const std::lock_guard<std::mutex> hold(m_);
    end_ = end;
  }
  more_.notify_all();
}

void ArrivingBytes::finish(std::int64_t end, std::int64_t addedEnd, bool failed) {
  {
    const std::lock_guard<std::mutex> hold(m_);
    end_ = end;
    addedEnd_ = addedEnd;
    failed_ = failed;
    finished_ = true;
  }
  more_.notify_all();
}

ArrivingBytes::State ArrivingBytes::waitFor(std::int64_t want) const {
  std::unique_lock<std::mutex> hold(m_);
  // finished_ ends the wait too, so the returned end may lie below want.
  more_.wait(hold, [&] { return finished_ || end_ >= want; });
  return {end_, finished_, failed_, addedEnd_};
}

ArrivingBytes::State ArrivingBytes::now() const {
  const std::lock_guard<std::mutex> hold(m_);
  return {end_, finished_, failed_, addedEnd_};
}
