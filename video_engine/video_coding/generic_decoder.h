// The generic decoder: what every decoder wrapper of the receive side
// shares. VCMGenericDecoder decides whether a frame may be decoded at all
// (completeness, key-frame gating, reference continuity), repairs H.264 key
// frames that arrive without parameter sets with the last pair seen, keeps
// each frame's timing in the decoded-frame callback's time-stamp ring and
// keeps the decode statistics. VCMDecodedFrameCallback matches each picture
// with its timing, stops the decode timer and hands the picture to the
// channel's VCMReceiveCallback.
//
// Threads: Decode, Reset and Release run on the channel's decode path, one
// at a time. Software decoders deliver inside Decode; hardware decoders
// from their output queue, one picture at a time. The callback's ring lock
// is never held while the channel is called: deliveries are marked with a
// call gate, and SetThreadStopFlag(1) returns once no delivery is in flight
// on another thread (inside a DeferredGateWaits scope: once the scope
// waited), so no picture reaches the channel after it returned; a delivery
// that begins after the stop sees the flag.
// Per frame nothing is allocated except the copy a key frame's parameter-set
// repair needs (kept and reused).
#ifndef VIDEO_ENGINE_VIDEO_CODING_GENERIC_DECODER_H
#define VIDEO_ENGINE_VIDEO_CODING_GENERIC_DECODER_H

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/decode_statistics.h"
#include "video_engine/video_coding/encoded_frame.h"
#include "video_engine/video_coding/timestamp_ring.h"
#include "video_engine/video_coding/vcm_receive_callbacks.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class VCMDecodeTiming;

// Frames the ring and the frame-information table hold.
constexpr int32_t kDecoderFrameInfoCount = 15;
// Largest parameter set remembered for the repair.
constexpr int32_t kParameterSetMax = 256;
// Decodes slower than this are traced.
constexpr int64_t kSlowDecodeMs = 30;

struct VCMFrameInformation {
  int64_t renderTimeMs = 0;
  int64_t decodeStartTimeMs = 0;
  int64_t reserved = 0;
};

// The module's side that hears about every decoded picture's size.
class AsyncDecodedDataInfoCallback {
 public:
  virtual int32_t UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t timeStamp) = 0;
  virtual ~AsyncDecodedDataInfoCallback() = default;
};

// Notification forwarders onto the channel's interfaces.
class VCMDecoderFreezeCallback {
 public:
  explicit VCMDecoderFreezeCallback(ViEDecoderFreezeCallback* target) : target_(target) {}
  ~VCMDecoderFreezeCallback() { target_ = nullptr; }
  void notifyDecoderFreeze(int64_t gapMs);

 private:
  ViEDecoderFreezeCallback* target_;
};
class VCMDecodeFrameChangedCallback {
 public:
  explicit VCMDecodeFrameChangedCallback(ViEDecoderFrameChange* target) : target_(target) {}
  ~VCMDecodeFrameChangedCallback() { target_ = nullptr; }
  void notifyDecodeFrameChanged(uint32_t width, uint32_t height);

 private:
  ViEDecoderFrameChange* target_;
};
class VCMDecodeKeyFrameCallback {
 public:
  explicit VCMDecodeKeyFrameCallback(ViEDecoderKeyFrameCallback* target) : target_(target) {}
  ~VCMDecodeKeyFrameCallback() { target_ = nullptr; }
  void notifyDecodeKeyFrame(uint32_t timeStamp, uint32_t width, uint32_t height);

 private:
  ViEDecoderKeyFrameCallback* target_;
};
class VCMDecodeSuperFailedCallback {
 public:
  explicit VCMDecodeSuperFailedCallback(ViEDecoderSuperFailedCallBack* target)
      : target_(target) {}
  ~VCMDecodeSuperFailedCallback() { target_ = nullptr; }
  void notifyDecodeSuperFailed();

 private:
  ViEDecoderSuperFailedCallBack* target_;
};
class VCMDecoderPTChangedCallback {
 public:
  explicit VCMDecoderPTChangedCallback(ViEDecoderPtCallback* target) : target_(target) {}
  ~VCMDecoderPTChangedCallback() { target_ = nullptr; }
  void notifyDecoderPTChanged(int32_t codecType, uint8_t payloadType);

 private:
  ViEDecoderPtCallback* target_;
};

// Carries a hardware decoder's error report to the channel's notify. The
// notify is read under the callback's lock and called with it released; a
// replacement returns once no call to the old notify is in flight on
// another thread, so its owner may free it.
class VCMHardDecodeErrorCallback {
 public:
  VCMHardDecodeErrorCallback();
  ~VCMHardDecodeErrorCallback();
  VCMHardDecodeErrorCallback(const VCMHardDecodeErrorCallback&) = delete;
  VCMHardDecodeErrorCallback& operator=(const VCMHardDecodeErrorCallback&) = delete;
  void SetNotify(VCMHardDecodeErrorNotify* notify);
  // 0 when a notify heard the report, -1 without one.
  int32_t HardDecodeError(int32_t code);

 private:
  CriticalSectionWrapper* lock_;
  CallGate calls_;
  VCMHardDecodeErrorNotify* notify_ = nullptr;
};

class VCMDecodedFrameCallback : public DecodedImageCallback {
 public:
  // `timing` is not owned and must outlive this object.
  VCMDecodedFrameCallback(VCMDecodeTiming* timing, int32_t id,
                          platform::os::Clock* clock = nullptr);
  ~VCMDecodedFrameCallback() override;
  VCMDecodedFrameCallback(const VCMDecodedFrameCallback&) = delete;
  VCMDecodedFrameCallback& operator=(const VCMDecodedFrameCallback&) = delete;

  void SetAsyncInfoCallback(AsyncDecodedDataInfoCallback* callback) { asyncInfo_ = callback; }
  // Returns once no delivery to the replaced sink is in flight elsewhere.
  void SetUserReceiveCallback(VCMReceiveCallback* callback);
  // 1: no picture is delivered from the moment this returns.
  void SetThreadStopFlag(int32_t stopped);
  int32_t Map(uint32_t timeStamp, VCMFrameInformation* info);
  // 0 when the time stamp was in the ring, -1 when not (counted, traced at
  // most once a second).
  int32_t Pop(uint32_t timeStamp);
  void SetKeyFrameCallback(ViEDecoderKeyFrameCallback* target);
  void SetSuperFailedCallback(ViEDecoderSuperFailedCallBack* target);
  VCMDecodeKeyFrameCallback* TakeKeyFrameCallback();
  VCMDecodeSuperFailedCallback* TakeSuperFailedCallback();

  int32_t Decoded(DecodedImage& image, int32_t frameFlag) override;
  int32_t DecodedPixelBuffer(PixelBufferFrame& frame, int32_t frameFlag);
  int32_t DecodedTexture(const VCMTextureFrameRecord& frame, int32_t frameFlag);
  int32_t DecodedFrameSizeChanged(uint32_t width, uint32_t height);
  int32_t DecodedKeyFrame(uint32_t timeStamp, uint32_t width, uint32_t height);

  int32_t DeliveredFrames() const { return deliveredFrames_.load(); }
  int32_t PopFailures() const { return popFailures_; }
  // Threads waiting for the deliveries in flight elsewhere to end (a stop,
  // a replaced receiver); tests sequence on it.
  int DeliveryWaitersForTesting() { return deliveries_.WaitingForTesting(); }

 private:
  // Step 1 of every delivery: the module hears the size, key frames notify.
  void NotifyInfo(uint32_t width, uint32_t height, uint32_t timeStamp, int32_t frameFlag);
  // Takes the timing entry and stops the timer; -1 when the ring lost it.
  int32_t FinishTiming(uint32_t timeStamp, VCMFrameInformation** info, int32_t* timerResult);

  CriticalSectionWrapper* critSect_;
  VideoFrame frame_;
  std::atomic<VCMReceiveCallback*> receiveCallback_{nullptr};
  AsyncDecodedDataInfoCallback* asyncInfo_ = nullptr;
  VCMDecodeTiming* timing_;
  platform::os::Clock* clock_;
  VCMTimestampRing ring_;
  const int32_t id_;
  std::atomic<int32_t> stopped_{0};
  CriticalSectionWrapper* stopCritSect_;
  CallGate deliveries_;
  std::atomic<int32_t> deliveredFrames_{0};
  int64_t lastPopFailureMs_ = 0;
  int16_t popFailures_ = 0;
  std::atomic<VCMDecodeKeyFrameCallback*> keyFrameCallback_{nullptr};
  std::atomic<VCMDecodeSuperFailedCallback*> superFailedCallback_{nullptr};
};

class VCMGenericDecoder {
 public:
  // `decoder` is owned by the codec database; `clock` null: the process clock.
  VCMGenericDecoder(VideoDecoder* decoder, int32_t id, int32_t isExternal,
                    platform::os::Clock* clock = nullptr);
  ~VCMGenericDecoder();
  VCMGenericDecoder(const VCMGenericDecoder&) = delete;
  VCMGenericDecoder& operator=(const VCMGenericDecoder&) = delete;

  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores, int32_t requireKeyFrame);
  // Decodes one frame; VCM_REQUEST_SLI (-6) when it may not be decoded.
  int32_t Decode(VCMEncodedFrame& frame, DecodedPictureSize* size, int32_t mode);
  int32_t RegisterDecodeCompleteCallback(VCMDecodedFrameCallback* callback);
  int32_t Reset();
  int32_t Release();
  void DetachCodec();
  int32_t IsExternal() const { return isExternal_; }
  bool IsAsync() const;
  int32_t GetVideoProfile(int32_t* profile);
  int32_t SetChrDecoderParams(const int32_t* params);
  // The statistics are kept by the decode path and read by the module's
  // process thread and statistics queries: each of these takes the
  // statistics lock (held for the statistics alone, never around a call
  // out).
  void SetCalculateFreezeTimeFlag(uint32_t flag);
  int32_t DecoderStatistic(int32_t kind, float* value);
  void UpdateFrameRateStatistics();
  void PeriodCheckFreezeTimeStatInfo();
  void GetCounts(VCMDecodeStatisticsCounts* counts);
  int32_t GetDecErrorFrameList(char* out, uint32_t length);
  int32_t GetFreezeFrameList(char* out, uint32_t length);
  int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics);
  int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs);
  DecodedImage* GetDecodedImage();
  void* GetNativeWindow();
  int32_t SetNativeWindow(void* window, int32_t flag);
  int32_t ReservedDecoderHookB();
  int32_t ReservedDecoderHookC();
  int32_t ReservedDecoderHookD();
  int32_t ReservedDecoderQuery() const { return -1; }
  int32_t CodecType() const { return codecType_; }
  VideoDecoder* Decoder() const { return decoder_; }
  uint64_t ReportUserId() const { return reportUserId_; }
  uint32_t ReportDataFlag() const { return reportDataFlag_; }

  // Test read-outs.
  int32_t ReferenceOk() const { return referenceOk_; }
  int32_t SpsLength() const { return spsLen_; }
  int32_t PpsLength() const { return ppsLen_; }

 private:
  int32_t StreamChecks(VCMEncodedFrame& frame, bool keyFrame, int32_t engineType);
  int32_t CheckCompleteness(VCMEncodedFrame& frame, bool keyFrame, int32_t engineType);
  int32_t Reject(const VCMEncodedFrame& frame, int32_t reason);
  int32_t RunDecode(VCMEncodedFrame& frame, DecodedPictureSize* size, int32_t mode,
                    bool keyFrame, int32_t engineType);
  // Repair of key frames without parameter sets; 0, or a negative result
  // for Decode.
  int32_t RepairParameterSets(VCMEncodedFrame& frame, int32_t variant);
  bool CanBeDecoded(const VCMEncodedFrame& frame, int32_t engineType);
  bool CanBeDecodedSlice(const VCMEncodedFrame& frame, int32_t engineType, int32_t sliceOffset);
  void TraceParameterSets(const VCMEncodedFrame& frame);
  int32_t EnsureScratch(uint32_t bytes);
  int64_t NowMs() { return clock_->NowMs(); }

  uint64_t reportUserId_ = 0;
  uint32_t reportDataFlag_ = 0;
  const int32_t id_;
  VCMDecodedFrameCallback* callback_ = nullptr;
  VCMFrameInformation frameInfos_[kDecoderFrameInfoCount];
  int32_t nextFrameInfoIdx_ = 0;
  VideoDecoder* decoder_;
  int32_t codecType_ = kVideoCodecUnknown;
  const int32_t isExternal_;
  int32_t requireKeyFrame_ = 0;
  // The last decoded frame was a key or golden frame.
  int32_t keyFrameDecoded_ = 0;
  // A key or golden frame was decoded since InitDecode or Reset: the
  // key-frame requirement holds until then, not after every delta frame.
  int32_t keyFrameSeen_ = 0;
  platform::os::Clock* clock_;
  CriticalSectionWrapper* statsLock_;
  VCMDecodeStatistics stats_;
  int32_t referenceOk_ = 0;
  int32_t tempLastFm_ = 0;
  int32_t lastFm_ = 0;
  int32_t log2MaxFrameNum_ = 0;
  int32_t spsParsed_ = 0;
  int32_t idrFlag_ = 0;
  int32_t videoProfile_ = 0;
  int16_t lostReportCount_ = 0;
  int64_t lastLostReportMs_ = 0;
  int16_t noSpsCount_ = 0;
  int64_t lastNoSpsReportMs_ = 0;
  int16_t incompleteCount_ = 0;
  int64_t lastIncompleteReportMs_ = 0;
  int64_t lastDecodeTraceMs_ = 0;
  int32_t spsLen_ = 0;
  int32_t ppsLen_ = 0;
  uint8_t spsBuf_[kParameterSetMax] = {};
  uint8_t ppsBuf_[kParameterSetMax] = {};
  // Copy of a key frame's bytes for the repair; grows, never shrinks.
  uint8_t* scratch_ = nullptr;
  uint32_t scratchSize_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_GENERIC_DECODER_H
