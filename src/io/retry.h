// Inside io: a system call made again while a signal interrupts it.
#pragma once

#include <cerrno>

namespace io {

// The call's result once it is not -1 with EINTR; errno as the last try left it.
template <class Call>
auto retried(Call call) {
  for (;;) {
    const auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

// For a call that gives 0 or -1: 0, or the errno of its failure.
template <class Call>
int errorOf(Call call) {
  return retried(call) == 0 ? 0 : errno;
}

}  // namespace io
