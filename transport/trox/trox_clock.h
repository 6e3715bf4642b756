// The time source of the transport library.
//
// All timed logic of the library (pacer, retransmission cache, estimators,
// jitter buffer, RTCP) reads steady-clock milliseconds through a Clock, so
// that tests can drive it on virtual time. Objects take a Clock* and use
// Clock::Steady() when given none.
#ifndef TRANSPORT_TROX_TROX_CLOCK_H
#define TRANSPORT_TROX_TROX_CLOCK_H

#include <atomic>
#include <cstdint>

namespace trox {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds of a monotonic clock. Any thread.
  virtual uint64_t NowMs() const = 0;

  // The process's steady clock; never destroyed.
  static Clock* Steady();
};

// A clock that moves only when told to. Any thread.
class ManualClock : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 0) : nowMs_(startMs) {}
  uint64_t NowMs() const override { return nowMs_.load(); }
  void SetMs(uint64_t ms) { nowMs_.store(ms); }
  void AdvanceMs(uint64_t deltaMs) { nowMs_.fetch_add(deltaMs); }

 private:
  std::atomic<uint64_t> nowMs_;
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_CLOCK_H
