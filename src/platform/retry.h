// The one retry of the system's calls, for every caller (the platform layer
// and heron-batch): a call interrupted by a signal that was handled is made
// again, and a transfer cut short goes on from where it stopped. Header only,
// with nothing but errno, so heron-batch may include it without reaching the
// rest of this layer.
#pragma once

#include <cerrno>
#include <cstddef>

namespace heron::platform {

// Runs a system call again while it fails with EINTR: a signal that was
// handled (and did not end the run) must not turn into a failed call. Not for
// close(), whose descriptor is gone even when it reports EINTR.
template <typename Call>
auto retry_interrupted(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Hands `size` bytes to `call(done, left)` (a write of bytes done.. done+left,
// returning its count or -1 with errno) until all are taken: a short count
// goes on, an interrupted call is made again, and EAGAIN (a descriptor left
// non-blocking by another program) calls `wait()` and goes on. The count
// taken; when short, `error` says why (0 for a call that took nothing: a
// device that takes no more).
template <typename Call, typename Wait>
std::size_t transfer_whole(std::size_t size, int& error, Call call, Wait wait) {
  std::size_t done = 0;
  while (done < size) {
    const auto got = retry_interrupted([&] { return call(done, size - done); });
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait();
    } else {
      error = got < 0 ? errno : 0;
      break;
    }
  }
  return done;
}

}  // namespace heron::platform
