// The coding module's time source: wall-clock milliseconds. Timed logic in
// the module (statistics windows, freeze accounting, step-up holds) reads it
// through this interface so that tests can drive virtual time.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VCM_CLOCK_H
#define VIDEO_ENGINE_VIDEO_CODING_VCM_CLOCK_H

#include <cstdint>

namespace oxe_engine {

class VCMClock {
 public:
  virtual ~VCMClock() = default;
  virtual int64_t TimeInMilliseconds() = 0;

  // The process's wall clock; never null, never destroyed.
  static VCMClock* Default();
};

// A clock that moves only when told to: for tests and simulations.
class VCMManualClock : public VCMClock {
 public:
  explicit VCMManualClock(int64_t startMs) : nowMs_(startMs) {}
  int64_t TimeInMilliseconds() override { return nowMs_; }
  void AdvanceMs(int64_t ms) { nowMs_ += ms; }
  void SetMs(int64_t ms) { nowMs_ = ms; }

 private:
  int64_t nowMs_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VCM_CLOCK_H
