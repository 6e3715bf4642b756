// Send-side bookkeeping of the coding module: the rate at which frames are
// offered to the encoder, the bit rate actually sent (over the last second,
// with long-term minimum, maximum and average), the frame dropper filled by
// every encoded frame and drained once per frame interval, key and delta
// frame counts, and the loss-protection logic and quality-mode state fed by
// every encoded frame. It also keeps the switches of the adaptive-resolution
// features for the quality-mode object.
//
// No lock of its own: the coding module holds its media-optimisation lock
// around every call, except UpdateWithEncodedData and DropFrame, which the
// encoder's output path calls. The per-frame operations allocate nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_MEDIA_OPTIMIZATION_H
#define VIDEO_ENGINE_VIDEO_CODING_MEDIA_OPTIMIZATION_H

#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

class VCMEncoderSettingCallback;
class VCMFrameDropper;
class VCMLossProtectionLogic;
class VCMQMSettingsCallback;
class VCMQmResolution;

// Coding-module frame types the media optimisation tells apart.
constexpr int32_t kVcmFrameTypeKey = 3;
constexpr int32_t kVcmFrameTypeKeyAlt = 5;  // also counted as a key frame
// Codec type of no codec.
constexpr int32_t kVcmCodecTypeNone = 24;

// The encoder's rate settings as last given, for the statistics reports.
class VCMRateStatistics {
 public:
  void Reset() { frameRate_ = 0.0f; }
  void SetFrameRate(float frameRate) { frameRate_ = frameRate; }
  float FrameRate() const { return frameRate_; }

 private:
  float frameRate_ = 0.0f;
};

class VCMMediaOptimization {
 public:
  static constexpr int32_t kFrameCountHistorySize = 90;
  static constexpr int32_t kFrameHistoryWinMs = 2000;
  static constexpr int32_t kBitrateHistorySize = 60;
  static constexpr int64_t kBitrateWindowMs = 1000;
  static constexpr int32_t kDefaultMaxPayloadSize = 1440;
  static constexpr uint32_t kInitialTargetBitRate = 100;

  // Sent-bit-rate read-outs.
  enum SentBitRateKind : int32_t { kCurrent = 0, kAverage = 1, kMinimum = 2, kMaximum = 3 };

  // `clock` may be null (the process clock).
  explicit VCMMediaOptimization(int32_t id, platform::os::Clock* clock = nullptr);
  ~VCMMediaOptimization();
  VCMMediaOptimization(const VCMMediaOptimization&) = delete;
  VCMMediaOptimization& operator=(const VCMMediaOptimization&) = delete;

  int32_t Reset();
  // New encoder settings; answers the quality-mode object's Initialize
  // (VCM_PARAMETER_ERROR for sizes or frame rates it does not take).
  int32_t SetEncodingData(int32_t codecType, int32_t maxBitRate, uint32_t frameRate,
                          uint32_t bitRate, uint16_t width, uint16_t height,
                          int32_t effectPriority, uint32_t bUsing360p);
  void SetMaxPayloadSize(int32_t bytes) { maxPayloadSize_ = bytes; }
  void SetMultilayer(uint32_t enable, uint8_t layerNum);

  // A frame offered to the encoder now.
  void UpdateIncomingFrameRate();
  void SetHoldFlag(int32_t hold) { holdFlag_ = hold; }
  // Frames offered per second over the last two seconds, rounded.
  uint32_t SentFrameRate();
  // Sent bit rate in kbit/s of `kind`; `windowMs` receives the span it
  // covers. 0 for unknown kinds.
  float SentBitRate(int32_t kind, int32_t* windowMs);
  // Accounts one encoded frame; 0.
  int32_t UpdateWithEncodedData(int32_t encodedBytes, int32_t frameType, int32_t codecTypeWord);
  // Drains the dropper by one frame interval; true to drop the next frame.
  bool DropFrame();
  // The coding module's periodic status: long-term statistics of the frame
  // rate and of the sent bit rate.
  void UpdateLongTermStatistics();

  void SentFrameCount(uint32_t* keyFrames, uint32_t* deltaFrames) const;
  void LastEncodedCodecType(int32_t* codecType) const { *codecType = lastCodecType_; }
  void CodecSize(uint16_t* width, uint16_t* height) const;

  int32_t RegisterVideoQMCallback(VCMQMSettingsCallback* callback);
  void EnableQM() { enableQm_ = 1; }
  void RegisterProtectionCallback(VCMEncoderSettingCallback* callback);
  void EnableNack(bool enable);
  void EnableFec(bool enable);
  void EnableNackFec(bool enable);
  void EnableARSCtrlFrameSize(int32_t enable);
  void EnableARSCtrlFrameRate(int32_t enable);
  void EnableComplementVideoARS(int32_t enable);
  void SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate);
  void SetMediaOptMode(int32_t mode) { mediaOptMode_ = mode; }

  // Read-outs for the owner and for tests.
  float IncomingFrameRate() const { return incomingFrameRate_; }
  float FrameRateMin() const { return frameRateMin_; }
  float FrameRateMax() const { return frameRateMax_; }
  float FrameRateAvg() const { return frameRateAvg_; }
  uint32_t TargetBitRate() const { return targetBitRate_; }
  float UserFrameRate() const { return userFrameRate_; }
  int32_t QmEnabled() const { return enableQm_; }
  int32_t MediaOptMode() const { return mediaOptMode_; }
  VCMFrameDropper* FrameDropper() const { return frameDropper_; }
  VCMLossProtectionLogic* LossProtectionLogic() const { return lossProtLogic_; }
  VCMQmResolution* QmResolution() const { return qmResolution_; }

 private:
  void ProcessIncomingFrameRate(int64_t now, bool statistics);
  float UpdateSentBitRate(int64_t encodedBytes, int64_t now, bool statistics);
  void EnableMethod(int32_t type, bool enable);

  int32_t id_;
  platform::os::Clock* clock_;
  int32_t effectPriority_ = 0;
  int32_t codecType_ = kVcmCodecTypeNone;
  uint16_t codecWidth_ = 0;
  uint16_t codecHeight_ = 0;
  float userFrameRate_ = 0.0f;
  VCMFrameDropper* frameDropper_;
  VCMLossProtectionLogic* lossProtLogic_;
  int32_t maxPayloadSize_ = kDefaultMaxPayloadSize;
  uint32_t targetBitRate_ = kInitialTargetBitRate;

  float incomingFrameRate_ = 0.0f;
  float frameRateMin_ = -1.0f;
  float frameRateMax_ = -1.0f;
  float frameRateAvg_ = 0.0f;
  int64_t frameRateSum_ = 0;
  int64_t frameRateSamples_ = 0;
  int64_t incomingFrameTimes_[kFrameCountHistorySize];

  int32_t enableQm_ = 1;
  VCMQMSettingsCallback* qmSettingsCallback_ = nullptr;

  int64_t encodedFrameBytes_[kBitrateHistorySize];
  int64_t encodedFrameTimes_[kBitrateHistorySize];
  float sentBitRate_ = 0.0f;
  float sentBitRateMin_ = 0.0f;
  float sentBitRateMax_ = 0.0f;
  float sentBitRateAvg_ = 0.0f;
  int64_t sentBitRateSum_ = 0;
  int64_t sentBitRateSamples_ = 0;

  uint32_t keyFrameCnt_ = 0;
  uint32_t deltaFrameCnt_ = 0;
  VCMRateStatistics* rateStatistics_;
  VCMQmResolution* qmResolution_;
  VCMEncoderSettingCallback* protectionCallback_ = nullptr;
  int64_t statisticsStartMs_ = 0;
  int32_t holdFlag_ = 0;
  int32_t mediaOptMode_ = 0;
  int32_t lastCodecType_ = kVcmCodecTypeNone;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_MEDIA_OPTIMIZATION_H
