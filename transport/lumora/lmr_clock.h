// The time source of the video network layer's own timed logic.
//
// The layer's threads (stop polling, the process and frame turns) and its
// frame-rate counter read milliseconds and sleep through an LmrClock, so
// tests drive them on virtual time. Objects take an LmrClock* and use
// LmrClock::System() when given none.
#ifndef TRANSPORT_LUMORA_LMR_CLOCK_H
#define TRANSPORT_LUMORA_LMR_CLOCK_H

#include <atomic>
#include <cstdint>

namespace Lumora {

class LmrClock {
 public:
  virtual ~LmrClock() = default;
  // Milliseconds of a clock that never steps back. Any thread.
  virtual int64_t NowMs() const = 0;
  // Suspends the calling thread for about `us` microseconds.
  virtual void SleepUs(uint32_t us) = 0;

  // The process's clock (monotonic time, real sleeps); never destroyed.
  static LmrClock* System();
};

// A clock that moves only when told to, or by the time a sleep asks for; a
// sleep returns at once after yielding the processor. Any thread.
class ManualLmrClock : public LmrClock {
 public:
  explicit ManualLmrClock(int64_t startMs = 0) : nowUs_(startMs * 1000) {}
  int64_t NowMs() const override { return nowUs_.load() / 1000; }
  void SleepUs(uint32_t us) override;
  void AdvanceMs(int64_t ms) { nowUs_.fetch_add(ms * 1000); }
  void SetMs(int64_t ms) { nowUs_.store(ms * 1000); }

 private:
  std::atomic<int64_t> nowUs_;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_CLOCK_H
