// Waiting for another thread in the platform's tests (the support layer's
// latch and WaitUntil sit above the platform): a count-down latch and a
// condition polled, each with a generous bound that is never reached when
// the code is right. Never a measure of speed or of scheduler rounds.
#ifndef PLATFORM_TESTING_LATCH_H
#define PLATFORM_TESTING_LATCH_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform_testing {

constexpr uint32_t kPatienceMs = 20000;

// Counts down to zero; Wait is bounded.
class Latch {
 public:
  explicit Latch(int count) : count_(count) {}
  void CountDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--count_ <= 0) cv_.notify_all();
  }
  // False when the bound passed first.
  bool Wait(uint32_t bound_ms = kPatienceMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(bound_ms), [this] { return count_ <= 0; });
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ <= 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
};

// Polls `done()` until it holds; false after the bound.
template <typename Predicate>
bool WaitUntil(Predicate done, uint32_t bound_ms = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform_testing

#endif  // PLATFORM_TESTING_LATCH_H
