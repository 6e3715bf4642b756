// Decode timing of the receive side. VCMCodecTimer turns the measured decode
// time of every picture into a required decode time: the largest decode time
// seen in the current one-second window and in up to three closed windows of
// the last three seconds. VCMDecodeTiming wraps one codec timer with a lock,
// the render delay and a clock extrapolator that two timing objects of one
// coding module share (the first, the master, owns it; the master must
// outlive the other).
//
// StopDecodeTimer runs per decoded picture and allocates nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_TIMING_H
#define VIDEO_ENGINE_VIDEO_CODING_TIMING_H

#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

class CriticalSectionWrapper;
class RWLockWrapper;

class VCMCodecTimer {
 public:
  static constexpr int32_t kHistoryLength = 3;
  static constexpr int64_t kWindowMs = 1000;
  static constexpr int64_t kHistoryMaxAgeMs = 3000;

  // Construction leaves every field zero, as the owner expects before its
  // first Reset: the first sample counts and the history's start times (0)
  // are old windows.
  VCMCodecTimer();
  virtual ~VCMCodecTimer() = default;

  // Back to the state where the next sample is dropped and the history is
  // empty.
  void Reset();
  // One measured decode time `decodeTimeMs` at time `nowMs`.
  void AddDecodeTime(int32_t decodeTimeMs, int64_t nowMs);
  // The largest decode time of the last few seconds.
  int32_t RequiredDecodeTimeMs() const { return filteredMax_; }

  // Read-outs for the owner's diagnostics and for tests.
  int32_t ShortMax() const { return shortMax_; }
  int32_t FirstDecodeFlag() const { return firstDecode_; }
  int32_t HistoryMax(int32_t i) const { return history_[i].maxMs; }
  int64_t HistoryTime(int32_t i) const { return history_[i].timeMs; }

 private:
  struct Entry {
    int32_t maxMs;
    int64_t timeMs;  // -1: empty
  };

  void UpdateMaxHistory(int32_t decodeTimeMs, int64_t nowMs);
  void MaxFilter(int64_t nowMs);

  int32_t filteredMax_;
  int32_t firstDecode_;
  int32_t shortMax_;
  Entry history_[kHistoryLength];
};

// Clock-drift state shared by the two timing objects of a coding module.
// Only construction and Reset touch it; nothing reads it yet.
class VCMClockExtrapolator {
 public:
  // `clock` may be null (the process clock).
  VCMClockExtrapolator(int32_t moduleId, int32_t timingId, platform::os::Clock* clock = nullptr);
  ~VCMClockExtrapolator();
  VCMClockExtrapolator(const VCMClockExtrapolator&) = delete;
  VCMClockExtrapolator& operator=(const VCMClockExtrapolator&) = delete;

  // Restarts at `nowMs`; a negative time means the clock's now.
  void Reset(int64_t nowMs = -1);

  int64_t StartMs() const { return startMs_; }
  int64_t PrevMs() const { return prevMs_; }

 private:
  // The estimator keeps its whole state, although only part of it is read
  // today.
  RWLockWrapper* rwLock_;
  platform::os::Clock* clock_;
  [[maybe_unused]] int32_t moduleId_;
  [[maybe_unused]] int32_t timingId_;
  double w_[2];
  double p_[2][2];
  int64_t startMs_;
  int64_t prevMs_;
  int64_t firstTimestamp_ = 0;
  int64_t wrapArounds_ = 0;
  double lambda_ = 1.0;
  int32_t firstAfterReset_ = 1;
  [[maybe_unused]] int32_t packetCount_ = 5;
  int64_t prevUnwrapped_ = 0;
  int64_t prevTimestamp_ = 0;
  [[maybe_unused]] double alarmThreshold_ = 60000.0;
  [[maybe_unused]] double accDrift_ = 6600.0;
  [[maybe_unused]] double accMaxError_ = 7000.0;
  double pP11_ = 1e10;
  uint8_t detector_[48] = {};
};

class VCMDecodeTiming {
 public:
  static constexpr int32_t kDefaultRenderDelayMs = 10;

  // With `master` the extrapolator is borrowed from it, else this object
  // creates (and owns) one. `clock` may be null (the process clock).
  VCMDecodeTiming(int32_t moduleId, int32_t timingId, VCMDecodeTiming* master = nullptr,
                  platform::os::Clock* clock = nullptr);
  ~VCMDecodeTiming();
  VCMDecodeTiming(const VCMDecodeTiming&) = delete;
  VCMDecodeTiming& operator=(const VCMDecodeTiming&) = delete;

  // Receiver initialisation or decoder reset.
  void Reset();
  // Restarts the decode-time measurement (the render-timing mode changed).
  // Takes no lock: the decode path calls it.
  void ResetDecodeTime();
  void SetRenderDelay(uint32_t renderDelayMs);
  // The required decode time; -1 when it is negative.
  int32_t MaxDecodeTimeMs();
  // Records one decoded picture; VCM_OK, or the negative decode time when
  // the decode started after `nowMs`.
  int32_t StopDecodeTimer(uint32_t timestamp, int64_t startTimeMs, int64_t nowMs);

  int32_t RenderDelayMs() const { return renderDelayMs_; }
  bool IsMaster() const { return master_ != 0; }
  VCMClockExtrapolator* Extrapolator() const { return clockExtrapolator_; }
  const VCMCodecTimer& CodecTimer() const { return codecTimer_; }

 private:
  int32_t MaxDecodeTimeMsLocked();

  CriticalSectionWrapper* critSect_;
  int32_t moduleId_;
  int32_t timingId_;
  int32_t master_;
  VCMClockExtrapolator* clockExtrapolator_;
  VCMCodecTimer codecTimer_;
  int32_t renderDelayMs_;
  int32_t spare_[4];
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_TIMING_H
