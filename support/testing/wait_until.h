// Waiting for another thread in tests: a condition polled with a generous
// real-time bound, and the latch of the thread family for hand-overs.
// The bound is never reached when the code is right; it turns a hang into
// a failure. Never a measure of speed, never a number of scheduler rounds.
#ifndef SUPPORT_TESTING_WAIT_UNTIL_H
#define SUPPORT_TESTING_WAIT_UNTIL_H

#include <chrono>
#include <cstdint>
#include <thread>

#include "support/thread/rtc_latch.h"

namespace rtc_testing {

// How long a test waits for another thread before it fails.
constexpr uint32_t kPatienceMs = 20000;
// How long a call test waits for pictures to come through its real codecs
// (capture, encode, network, decode): under ThreadSanitizer, on two cores
// other work keeps busy, one picture can take seconds.
constexpr uint32_t kFlowPatienceMs = 60000;

using rtc_thread::Latch;

// Polls `done()` until it holds; false after `boundMs`.
template <typename Predicate>
bool WaitUntil(Predicate done, uint32_t boundMs = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_WAIT_UNTIL_H
