// The coding module's implementation. The send side lives in
// video_coding_send.cc, the receive side in video_coding_receive.cc,
// creation and the periodic work in video_coding_impl.cc.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_IMPL_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_IMPL_H

#include <atomic>
#include <cstdint>

#include "video_engine/system/call_gate.h"
#include "video_engine/video_coding/codec_database.h"
#include "video_engine/video_coding/media_optimization.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_module.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class VCMFrameBuffer;

// A hardware H.264 decoder that fails this many key frames in a row is
// replaced by the software decoder: its platform session is not coming
// back, and each failed key frame only asks the sender for another.
constexpr int32_t kHardwareKeyFrameFailuresBeforeSoftware = 3;

class VCMPeriodicTimer {
 public:
  VCMPeriodicTimer(int64_t periodMs, platform::os::Clock* clock)
      : periodMs_(periodMs), clock_(clock), lastMs_(clock->NowMs()) {}
  int64_t TimeUntilProcess() const {
    const int64_t left = periodMs_ + lastMs_ - clock_->NowMs();
    return left > 0 ? left : 0;
  }
  void Processed() { lastMs_ = clock_->NowMs(); }

 private:
  int64_t periodMs_;
  platform::os::Clock* clock_;
  int64_t lastMs_;
};

class VideoCodingModuleImpl : public VideoCodingModule,
                              public VCMEncoderSettingCallback,
                              public AsyncDecodedDataInfoCallback {
 public:
  static constexpr int64_t kStatusPeriodMs = 1000;
  static constexpr int64_t kLongTermStatsPeriodMs = 1500;
  static constexpr int64_t kMaxNoDataMs = 1500;
  static constexpr int64_t kFreezeGapMs = 200;
  static constexpr int64_t kDecodeFailReportMs = 5000;

  VideoCodingModuleImpl(int32_t id, int32_t role, platform::os::Clock* clock);
  ~VideoCodingModuleImpl() override;

  // Module.
  int32_t TimeUntilNextProcess() override;
  int32_t Process() override;
  const char* ModuleName() override { return "VideoCodingModuleImpl"; }

  // Send side.
  int32_t InitializeSender() override;
  int32_t ResetEncoder() override;
  int32_t RegisterSendCodec(VideoCodec* codec, int32_t numberOfCores,
                            int32_t maxPayloadSize) override;
  int32_t SendCodec(VideoCodec* codec) override;
  int32_t SendCodec() override;
  int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                  int32_t internalSource) override;
  uint32_t Bitrate() override;
  int32_t RegisterTransportCallback(VCMPacketizationCallback* transport) override;
  int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback* callback) override;
  int32_t RegisterVideoQMCallback(VCMQMSettingsCallback* callback) override;
  int32_t RegisterProtectionCallback(int32_t enable) override;
  void RegisterHardEncoderErrorNotify(VCMHardEncoderErrorNotify* notify) override;
  void RegisterEncoderMotionNotify(VCMEncoderMotionNotify* notify) override;
  int32_t SetVideoProtection(int32_t kind, int32_t enable) override;
  int32_t AddVideoFrame(const VideoFrame& frame, const CodecSpecificInfo* codecInfo) override;
  int32_t AddPixelBufferVideoFrame(PixelBufferFrame& frame,
                                   const CodecSpecificInfo* codecInfo) override;
  int32_t AddVideoTextureFrame(const VideoTextureFrame& frame,
                               const CodecSpecificInfo* codecInfo) override;
  int32_t AddVideoCodedFrame(const EncodedImage& frame) override;
  int32_t FrameTypeRequest(int32_t frameType) override;
  int32_t SentFrameCount(uint32_t* keyFrames, uint32_t* deltaFrames) override;
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override;
  int32_t SetChrEncoderParams(const int32_t params[2]) override;
  int32_t StoreSendOption(int32_t option) override;
  int32_t SetMediaOptMode(uint8_t mode) override;
  int32_t SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate) override;
  int32_t SetQmResolutionTable(uint32_t count, const uint32_t* widths, const uint32_t* heights,
                               const uint32_t* third, const uint32_t* fourth) override;
  int32_t EnableARSCtrlFrameSize(int32_t enable) override;
  int32_t EnableARSCtrlFrameRate(int32_t enable) override;
  int32_t EnableComplementVideoARS(int32_t enable) override;
  int32_t SentBitrateAndFrameRate(int32_t kind, uint32_t* frameRate, uint32_t* bitRate,
                                  int32_t* windowMs) override;
  void InputFrameSize(uint32_t* width, uint32_t* height) override;
  void LastEncodedCodecType(int32_t* codecType) override;
  void EncoderBitrate(uint32_t* bitRate) override;
  int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                 uint32_t* outWidth, uint32_t* outHeight) override;
  int32_t MotionAnalyze(double* ratio, double* magnitude) override;
  int32_t SetSessionStarting(int32_t starting) override;
  int32_t SetSendCodec(const VideoCodec& codec) override;
  int32_t EnableH264ComplexityControlQP(int32_t value) override;
  int32_t SetDataConfMode(int32_t mode) override;
  int32_t StopEncoding() override;
  VCMGenericEncoder* CurrentEncoder() override;
  int32_t SetExternalStreamControl(int32_t value) override;
  int32_t SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                      uint16_t* markInterval) override;
  int32_t IsHardCodecSupported() override { return VCMCodecDataBase::IsHardCodecSupported(); }
  int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback) override;
  int32_t DeregisterControlVideoSourceCallback(int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                               int32_t p5, int32_t p6, int32_t p7) override;
  int32_t RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) override;
  int32_t DeregisterSurfaceSettingCallBack() override;
  // VCMEncoderSettingCallback.
  int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) override;
  int32_t SetCodecHighQuality(int32_t enable) override;

  // Receive side.
  int32_t InitializeReceiver() override;
  int32_t RegisterReceiveCodec(const VideoCodec* codec, int32_t numberOfCores,
                               int32_t requireKeyFrame) override;
  int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                  int32_t internalRenderTiming) override;
  int32_t RegisterReceiveCallback(VCMReceiveCallback* callback) override;
  int32_t SetThreadStopFlag(int32_t stop) override;
  int32_t IsDecoding() override { return decoding_.load(); }
  int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback* callback) override;
  int32_t Decode(int32_t hasFrame, const EncodedImage* image, int32_t* failure) override;
  int32_t DecoderStatistic(int32_t kind, float* value) override;
  uint32_t ReceivedBitrate() override;
  int32_t ResetDecoder() override;
  int32_t SetRenderDelay(uint32_t delayMs) override;
  int32_t GetDecoderStatistics(VCMReceiveStatistics* statistics) override;
  int32_t SetChrDecoderParams(const int32_t params[2]) override;
  void RegisterDecodingDataHook(VCMDecodingDataHook* hook) override;
  void DeregisterDecodingDataHook() override;
  void RegisterDecodedDataHook(DataHook* hook) override;
  int32_t InitRecordParams(VCMRecordSlot* slot) override;
  int32_t StartRecord(int32_t decodedImage) override;
  int32_t PauseRecord() override;
  int32_t StopRecord() override;
  int32_t CaptureDecodedImageInfo() override;
  void ReleaseDecodedImageInfo() override;
  int32_t RegisterDecoderIDRRequest(VideoDecoderIDRRequest* request) override;
  int32_t DeregisterDecoderIDRRequest() override;
  int32_t RegisterHardDecodeErrorNotify(VCMHardDecodeErrorNotify* notify) override;
  int32_t DereregisterHardDecodeErrorNotify() override;
  int32_t ForceIdrRequest() override;
  int32_t StoreNativeWindow(void* window, int32_t cropType) override;
  int32_t ReservedDecoderQuery() override { return VCM_GENERAL_ERROR; }
  int32_t SetReservedDecoderHookB(int32_t value) override;
  int32_t SetReservedDecoderHookC(int32_t value) override;
  int32_t SetReservedDecoderHookD(int32_t first, int32_t second, float a, float b,
                                  float c) override;
  int32_t ReservedDevOrientation() override { return 0; }
  int32_t ReservedScaleRate() override { return 0; }
  int32_t ReservedStubA() override { return 0; }
  int32_t ReservedStubB() override { return 0; }
  int32_t GetVideoProfile(int16_t* profile) override;
  int32_t GetDecodedSize(uint32_t* width, uint32_t* height) override;
  int32_t EnableCalculateFreezeTime(int32_t flag) override;
  int32_t RegisterDecodeFrameChangedCallback(ViEDecoderFrameChange* callback) override;
  int32_t DeregisterDecodeFrameChangedCallback() override;
  int32_t RegisterDecodeKeyFrameCallback(ViEDecoderKeyFrameCallback* callback) override;
  int32_t DeregisterDecodeKeyFrameCallback() override;
  int32_t RegisterDecodeSuperFailedCallback(ViEDecoderSuperFailedCallBack* callback) override;
  int32_t DeregisterDecodeSuperFailedCallback() override;
  int32_t RegisterDecoderFreezeCallback(ViEDecoderFreezeCallback* callback) override;
  int32_t DeregisterDecoderFreezeCallback() override;
  int32_t RegisterDecoderPTChangedCallback(ViEDecoderPtCallback* callback) override;
  int32_t DeregisterDecoderPTChangedCallback() override;
  int32_t ReceiveCodecType() override;
  // AsyncDecodedDataInfoCallback.
  int32_t UpdateDecodedInfo(uint32_t width, uint32_t height, uint32_t timeStamp) override;
  // A hardware decoder's error report, relayed to the registered notify:
  // 0, or -1 when none is registered.
  int32_t HardDecodeError(int32_t code) { return hardDecodeErrorCallback_.HardDecodeError(code); }

  // The description CaptureDecodedImageInfo made (test read-out); null
  // when none is held.
  const VCMDecodedImageInfo* DecodedImageInfo() const {
    return decodedImageInfoValid_ ? &decodedImageInfo_ : nullptr;
  }
  // Test read-outs.
  ControlVideoSourceCallback* ControlVideoSource();
  SurfaceSettingCallBack* SurfaceSetting();
  int32_t SendOption();
  int32_t StallSeconds() const { return stallSeconds_.load(); }
  VCMMediaOptimization& MediaOpt() { return mediaOpt_; }
  int32_t NextFrameType();
  int DeliveryWaitersForTesting() { return decodedFrameCallback_.DeliveryWaitersForTesting(); }

 private:
  // Send side.
  int32_t ConfigEncoder(VideoCodec* codec);
  bool RunDropDecisions(bool honourExternalControl, bool dataConfAllCodecs, const char* who);
  void CountInputFrame(uint32_t timeStamp, int32_t orientation, bool trace);
  int32_t TakeFrameType();
  int32_t EncodeResult(int32_t result, int32_t frameType);
  // The frame inputs' work under the send lock; what the encoder raises
  // there reaches the encoder object once the public input released the
  // lock (VCMEncoderOutputHold).
  int32_t EncodeVideoFrame(const VideoFrame& frame, const CodecSpecificInfo* codecInfo);
  int32_t EncodePixelBufferFrame(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo);
  int32_t EncodeTextureFrame(const VideoTextureFrame& frame, const CodecSpecificInfo* codecInfo);
  void SendStatus();
  // Receive side.
  int32_t DecodeFrameBuffer(VCMFrameBuffer& frame);
  int32_t Decode265MultiFrame(const EncodedImage& image);
  VCMGenericDecoder* ChooseDecoder(const VCMFrameBuffer& frame);
  VCMGenericDecoder* NoteKeyFrameResult(int32_t result);
  VCMFrameBuffer* PrepareFrameBuffer(const EncodedImage& image);
  void RunHooks(VCMFrameBuffer& frame);
  bool RecordBeforeDecode(const VCMFrameBuffer& frame);
  void RecordAfterDecode(int32_t result, const VCMFrameBuffer& frame, VCMGenericDecoder* decoder);
  void RecordDecodedPicture();
  // The record lock is held by the caller of these two.
  int32_t CaptureDecodedImageLocked(VCMGenericDecoder* decoder);
  void ReleaseDecodedImageLocked();
  void ApplyPendingDecoderSettings(VCMGenericDecoder* decoder);
  int32_t HandleDecodeResult(int32_t result, const VCMFrameBuffer& frame,
                             VCMGenericDecoder* decoder);
  void DetectFreeze();
  int32_t RequestKeyFrame();
  void ReceiveStatus();
  int64_t NowMs() { return clock_->NowMs(); }

  const int32_t id_;
  const int32_t role_;
  platform::os::Clock* const clock_;
  // Receive-side locks and objects.
  CriticalSectionWrapper* receiveCritSect_;
  CriticalSectionWrapper* decoderCritSect_;
  VCMDecodeTiming timing_;
  VCMDecodeTiming timing2_;
  VCMDecodedFrameCallback decodedFrameCallback_;
  VCMDecodedFrameCallback dualDecodedFrameCallback_;
  VCMFrameTypeCallback* frameTypeCallback_ = nullptr;
  VideoDecoderIDRRequest* decoderIdrRequest_ = nullptr;
  VCMGenericDecoder* decoder_ = nullptr;
  std::atomic<uint32_t> encodedFramesInPeriod_{0};
  uint32_t lastFrameTotal_ = 0;
  // Send side.
  CriticalSectionWrapper* sendCritSect_;
  CriticalSectionWrapper* encoderCritSect_;
  VCMGenericEncoder* encoder_ = nullptr;
  VCMEncodedFrameCallback encodedFrameCallback_;
  int32_t nextFrameType_ = kEngineFrameDelta;
  VCMMediaOptimization mediaOpt_;
  CriticalSectionWrapper* mediaOptCritSect_;
  int32_t sendCodecType_ = kVideoCodecUnknown;
  VCMSendStatisticsCallback* sendStatsCallback_ = nullptr;
  CriticalSectionWrapper* sendStatsCritSect_;
  VCMHardEncoderErrorCallback hardEncoderErrorCallback_;
  VCMEncoderMotionCallback encoderMotionCallback_;
  std::atomic<int32_t> decoding_{0};
  std::atomic<int32_t> externalStreamControl_{0};
  VCMCodecDataBase codecDataBase_;
  VCMPeriodicTimer statusTimer_;
  VCMPeriodicTimer longTermStatsTimer_;
  int32_t sendOption_ = 0;
  int32_t mediaOptMode_ = 0;
  std::atomic<VCMDecodingDataHook*> decodingDataHook_{nullptr};
  std::atomic<DataHook*> decodedDataHook_{nullptr};
  CriticalSectionWrapper* frameTypeCritSect_;
  uint32_t decodedWidth_ = 0;
  uint32_t decodedHeight_ = 0;
  uint32_t bytesThisSecond_ = 0;
  uint32_t bytesLastSecond_ = 0;
  uint32_t framesThisSecond_ = 0;
  uint32_t framesLastSecond_ = 0;
  uint32_t inputWidth_ = 0;
  uint32_t inputHeight_ = 0;
  uint32_t lastWidth_ = 0;
  uint32_t lastHeight_ = 0;
  VCMRecordSlot* recordTarget_ = nullptr;
  int32_t recordState_ = 3;
  int32_t recordDecodedImage_ = 0;
  int32_t recordWaitKeyFrame_ = 0;
  VideoCodec receiveCodec_;
  CriticalSectionWrapper* recordCritSect_;
  VCMQMSettingsCallback* qmSettingsCallback_ = nullptr;
  VCMQmResolutionNew qmResolution_;
  int32_t chrEncoderParams_[2] = {33, 5};
  int32_t appliedChrEncoderParams_[2] = {0, 0};
  uint64_t framesToEncoder_ = 0;
  int32_t dataConfMode_ = 0;
  int32_t sessionStarting_ = 0;
  int32_t complexityControlQP_ = 0;
  int64_t lastDataConfDropMs_ = 0;
  int32_t trafficShapingDrops_ = 0;
  int64_t fpsWindowStartMs_ = 0;
  uint32_t inputFrameRate_ = 0;
  uint16_t fpsWindowFrames_ = 0;
  ControlVideoSourceCallback* controlVideoSourceCallback_ = nullptr;
  SurfaceSettingCallBack* surfaceSettingCallback_ = nullptr;
  int32_t notInitialisedPixelBufferCalls_ = 0;
  int32_t hardEncoderErrorReported_ = 0;
  // Receive members.
  int64_t lastDecodeMs_ = 0;
  int64_t secondStartMs_ = 0;
  std::atomic<int32_t> stallSeconds_{0};
  int64_t lastActivityMs_ = 0;
  int16_t videoProfile_ = 0;
  VCMDecodeFrameChangedCallback* frameChangedCallback_ = nullptr;
  VCMDecoderPTChangedCallback* ptChangedCallback_ = nullptr;
  VCMDecoderFreezeCallback* freezeCallback_ = nullptr;
  int32_t chrDecoderParams_[2] = {1000, 5};
  int32_t appliedChrDecoderParams_[2] = {0, 0};
  int64_t lastDecodeEndMs_ = 0;
  uint32_t lastDecodedTimestamp_ = 0;
  int32_t calculateFreezeTime_ = -1;
  uint32_t decodeFailCount_ = 0;
  int64_t lastFailReportMs_ = 0;
  // Key frames in a row the current decoder failed (decode thread only).
  int32_t keyFrameFailures_ = 0;
  bool lastRenderTiming_ = true;
  // The frame buffer the decode path wraps each received image in (decode
  // thread only).
  VCMFrameBuffer* frameBuffer_ = nullptr;
  VCMHardDecodeErrorCallback hardDecodeErrorCallback_;
  // The decoded picture being recorded (record lock): a copy in a buffer
  // of the module's own that only grows.
  VCMDecodedImageInfo decodedImageInfo_;
  bool decodedImageInfoValid_ = false;
  uint8_t* decodedImageCopy_ = nullptr;
  uint32_t decodedImageCapacity_ = 0;
  // The native window and the decoder settings kept for a decoder not yet
  // made (window lock).
  CriticalSectionWrapper* windowCritSect_;
  void* nativeWindow_ = nullptr;
  int32_t cropType_ = 0;
  bool windowPending_ = false;
  int32_t pendingHookB_ = -1;
  int32_t pendingHookC_ = 0;
  int32_t pendingHookD_[2] = {0, 0};
  // Marks every call out of the receive side (key-frame requests and the
  // channel's notifications), so a replaced receiver is not called after
  // its replacement returned.
  CallGate receiveCalls_;
  CallGate sendCalls_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_IMPL_H
