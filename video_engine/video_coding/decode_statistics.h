// The receive-quality numbers of one generic decoder: decode frame rates
// (current, minimum, maximum, average), counts of decoded frames, errors, key
// frames and bytes, the classification of picture freezes ("little" 201..600
// ms, "middle" up to the long-freeze threshold, "long" beyond it) with their
// total durations and the network's share of them, and two text lists for
// diagnostics: time stamps of frames that failed to decode and the time-stamp
// pairs around each freeze.
//
// The generic decoder holds one and feeds it from its decode path; the coding
// module drives the periodic parts from Process (frame-rate window) and from
// the start of every Decode (ongoing-freeze check). Not thread-safe: the
// coding module's decoder lock guards it. The per-frame operations allocate
// nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_DECODE_STATISTICS_H
#define VIDEO_ENGINE_VIDEO_CODING_DECODE_STATISTICS_H

#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

// What one decoded frame tells the statistics.
struct VCMDecodedFrameFacts {
  uint32_t timestamp = 0;     // RTP time stamp (90 kHz)
  uint32_t lengthBytes = 0;   // length given to the decoder
  uint32_t sizeBytes = 0;     // the frame's size field (key/delta byte counts)
  bool keyFrame = false;      // codec-level frame type 0
  int32_t codecType = 0;      // receive codec type
  uint32_t decodedWidth = 0;  // as reported by the codec
  uint32_t decodedHeight = 0;
};

// The values handed to the coding module's statistics record.
struct VCMDecodeStatisticsCounts {
  uint32_t decodedFrames = 0;
  uint32_t decodeErrors = 0;
  uint32_t keyFramesReceived = 0;
  uint64_t totalBytes = 0;
  uint64_t deltaBytes = 0;
  uint64_t deltaFrames = 0;
  uint64_t keyFrames = 0;
  uint64_t keyBytes = 0;
  int64_t littleFreezeCount = 0;
  int64_t middleFreezeCount = 0;
  int64_t longFreezeCount = 0;
  int64_t littleFreezeMs = 0;
  int64_t middleFreezeMs = 0;
  int64_t longFreezeMs = 0;
  int64_t lastDecodeMs = 0;
  int64_t totalNetworkFreezeMs = 0;
};

class VCMDecodeStatistics {
 public:
  static constexpr uint32_t kListSize = 512;
  static constexpr uint32_t kDefaultLongFreezeMs = 1000;
  // Codec type whose pictures (still images) never count as freezes.
  static constexpr int32_t kCodecTypeJpeg = 19;
  // Kinds of DecoderStatistic.
  static constexpr int32_t kCurrentFps = 0;
  static constexpr int32_t kAverageFps = 1;
  static constexpr int32_t kMinFps = 2;
  static constexpr int32_t kMaxFps = 3;

  // `clock` may be null (the process clock); it must outlive the object.
  VCMDecodeStatistics(int32_t id, platform::os::Clock* clock);

  // A new decode session (InitDecode, Reset): windows start now; counters,
  // freeze state and both lists are cleared. Frame-rate values and the
  // freeze switch stay.
  void Restart();
  // Release and codec detach: also forgets the frame-rate values.
  void ClearFrameRates();

  void SetCalculateFreezeTimeFlag(uint32_t flag);
  uint32_t CalculateFreezeTimeFlag() const { return calculateFreezeTime_; }
  // The long-freeze threshold in ms; values of 1000 or less act as 1000.
  void SetLongFreezeTimeThreshold(uint32_t ms) { longFreezeTimeThreshold_ = ms; }

  // kind 0 current, 1 average since the first decode, 2 minimum, 3 maximum
  // frame rate. Other kinds leave `value` unchanged. Always 0.
  int32_t DecoderStatistic(int32_t kind, float* value);
  // Closes the one-second frame-rate window when it has run its course.
  void UpdateFrameRateStatistics();
  // Counts an ongoing freeze while it lasts; called before every decode.
  void PeriodCheckFreezeTimeStatInfo();
  uint64_t ReceivedBytes() const { return totalBytes_; }
  // Copy the list into `out` (of `length` bytes, terminated) and clear it.
  // VCM_GENERAL_ERROR (with the list still cleared) when it does not fit.
  int32_t GetDecErrorFrameList(char* out, uint32_t length);
  int32_t GetFreezeFrameList(char* out, uint32_t length);

  // Decode path events.
  void OnKeyFrameReceived() { ++keyFramesReceived_; }
  void OnDecodeFailed(uint32_t timestamp);
  void OnDecodeSucceeded(const VCMDecodedFrameFacts& frame);

  void GetCounts(VCMDecodeStatisticsCounts* out) const;

 private:
  int64_t NowMs();
  void UpdateFreezeTimeStatInfo(int64_t gapMs);
  void AccountFreeze(const VCMDecodedFrameFacts& frame, int64_t nowMs);
  int32_t TakeList(char* list, char* out, uint32_t length);

  int32_t id_;
  platform::os::Clock* clock_;

  uint32_t fpsWindowStartMs_ = 0;
  uint32_t lastFpsCheckMs_ = 0;
  uint32_t averageStartMs_ = 0;
  uint32_t windowFrames_ = 0;
  uint32_t decodedFrames_ = 0;
  uint32_t decodeErrors_ = 0;
  uint32_t keyFramesReceived_ = 0;
  float currentFps_ = 0.0f;
  float minFps_ = 0.0f;
  float maxFps_ = 0.0f;
  uint32_t firstFpsWindow_ = 1;
  uint32_t firstDecode_ = 1;

  uint64_t totalBytes_ = 0;
  uint64_t deltaBytes_ = 0;
  uint64_t deltaFrames_ = 0;
  uint64_t keyFrames_ = 0;
  uint64_t keyBytes_ = 0;

  int64_t lastDecodeMs_ = 0;
  int64_t lastSuccessMs_ = 0;
  int64_t totalNetworkFreezeMs_ = 0;
  uint32_t calculateFreezeTime_ = 0;
  uint32_t periodSkips_ = 0;
  int64_t lastPeriodCheckMs_ = 0;
  int64_t littleFreezeCnt_ = 0;
  int64_t middleFreezeCnt_ = 0;
  int64_t longFreezeCnt_ = 0;
  int64_t littleFreezeTime_ = 0;
  int64_t middleFreezeTime_ = 0;
  int64_t longFreezeTime_ = 0;
  uint32_t longFreezeTimeThreshold_ = kDefaultLongFreezeMs;
  uint32_t prevTimestamp_ = 0;

  char errorFrameList_[kListSize] = {};
  char freezeList_[kListSize] = {};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_DECODE_STATISTICS_H
