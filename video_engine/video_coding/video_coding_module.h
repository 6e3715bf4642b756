// The coding module: the object through which the engine's encoder object
// and decode channel reach everything below them (the codec database with
// its wrappers, the generic encoder and decoder, the media optimisation
// with its protection logic, decode timing and statistics). It is a Module
// of the engine's process thread, which runs its once-a-second status.
//
// Every instance is made for one role: kVcmRoleSend is owned by an encoder
// object, kVcmRoleReceive by a decode channel. Both halves exist in every
// instance; the role decides the periodic work and whether the session may
// start.
//
// Send-side lock order: the send lock, then the encoder lock, then the
// media-optimisation, frame-type or statistics lock (the last three never
// together). A key-frame request takes the encoder lock without the send
// lock, so it never waits for an encode in progress. The receive lock is
// held only while a decoder is chosen, around registrations and around a
// key-frame request, never while decoding. No lock of the module is held
// while it calls its owner (transport, statistics, key-frame and picture
// callbacks).
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_MODULE_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_MODULE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/step_clock.h"
#include "video_engine/system/module.h"
#include "video_engine/system/record_slot_state.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/generic_decoder.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_coding/vcm_callbacks.h"
#include "video_engine/video_coding/vcm_receive_callbacks.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

class ControlVideoSourceCallback;
class DataHook;
class PixelBufferFrame;
// The capture side's surface-setting interface; the send side only keeps
// the pointer for the codec that draws into a surface.
class SurfaceSettingCallBack;

constexpr int32_t kVcmRoleReceive = 1;
constexpr int32_t kVcmRoleSend = 2;

// Protection kinds of SetVideoProtection.
constexpr int32_t kProtectionNackAndReceiver = 0;
constexpr int32_t kProtectionNack = 1;
constexpr int32_t kProtectionReceiver = 2;
constexpr int32_t kProtectionFec = 4;
constexpr int32_t kProtectionNackFec = 5;

// The receive-side hook record: the hook may shorten `length`.
struct VCMDecodingHookRecord {
  int32_t codecType = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t length = 0;
};
class VCMDecodingDataHook {
 public:
  virtual void OnDecodingData(VCMDecodingHookRecord& record) = 0;
  virtual ~VCMDecodingDataHook() = default;
};

// The recording slot a decode channel hands in; states below.
constexpr int32_t kRecordSlotFree = 0;
constexpr int32_t kRecordSlotFilling = 1;
constexpr int32_t kRecordSlotComplete = 2;
constexpr int32_t kRecordSlotHeld = 3;
struct VCMRecordSlot {
  int32_t frameType = 0;
  uint32_t timeStamp = 0;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;  // bytes at data; copies never go beyond
  uint32_t length = 0;
  VideoCodec codec{};
  RecordSlotState state{kRecordSlotFree};
};

// The decoded picture a recording takes (CaptureDecodedImageInfo): its
// description and the module's own copy of its I420 bytes.
struct VCMDecodedImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t timeStamp = 0;
  const uint8_t* data = nullptr;  // the module's copy
  uint32_t size = 0;              // width x height x 3 / 2
  uint32_t reserved = 0;
};

// Receive statistics the module adds to the decoder's.
struct VCMReceiveStatistics {
  float currentFps = 0.0f;
  float averageFps = 0.0f;
  VCMDecodeStatisticsCounts counts;
  int32_t stallSeconds = 0;
  char errorFrameList[512] = {};
  char freezeFrameList[512] = {};
};

class VideoCodingModule : public Module {
 public:
  // `clock` (null: the process clock) drives every timed rule; it must outlive the
  // module.
  static VideoCodingModule* Create(int32_t id, int32_t role, platform::os::Clock* clock = nullptr);
  static void Destroy(VideoCodingModule* module);
  static int32_t IsSupportH265Scc();
  static int32_t IsSupportHardCodec(int32_t codecType);
  static int32_t Codec(int32_t listId, VideoCodec* codec);
  // The hardware-codec list's controls, forwarded unchanged.
  static void SetH264HardCodecBlacklist(const std::vector<std::string>& list);
  static void SetH265HardCodecBlacklist(const std::vector<std::string>& list);
  static void HardCodecUpdateNotifyEx(int32_t codecType, uint32_t value);
  static int32_t RegisterHardCodecUpdateCB(uint64_t userId,
                                           void (*callback)(uint64_t, uint32_t, void*));
  static int32_t SetCodecContext(void* context);

  ~VideoCodingModule() override = default;

  // Send side.
  virtual int32_t InitializeSender() = 0;
  virtual int32_t ResetEncoder() = 0;
  virtual int32_t RegisterSendCodec(VideoCodec* codec, int32_t numberOfCores,
                                    int32_t maxPayloadSize) = 0;
  virtual int32_t SendCodec(VideoCodec* codec) = 0;
  virtual int32_t SendCodec() = 0;
  virtual int32_t RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                          int32_t internalSource) = 0;
  virtual uint32_t Bitrate() = 0;
  virtual int32_t RegisterTransportCallback(VCMPacketizationCallback* transport) = 0;
  virtual int32_t RegisterSendStatisticsCallback(VCMSendStatisticsCallback* callback) = 0;
  virtual int32_t RegisterVideoQMCallback(VCMQMSettingsCallback* callback) = 0;
  virtual int32_t RegisterProtectionCallback(int32_t enable) = 0;
  virtual void RegisterHardEncoderErrorNotify(VCMHardEncoderErrorNotify* notify) = 0;
  virtual void RegisterEncoderMotionNotify(VCMEncoderMotionNotify* notify) = 0;
  virtual int32_t SetVideoProtection(int32_t kind, int32_t enable) = 0;
  virtual int32_t AddVideoFrame(const VideoFrame& frame,
                                const CodecSpecificInfo* codecInfo = nullptr) = 0;
  virtual int32_t AddPixelBufferVideoFrame(PixelBufferFrame& frame,
                                           const CodecSpecificInfo* codecInfo = nullptr) = 0;
  virtual int32_t AddVideoTextureFrame(const VideoTextureFrame& frame,
                                       const CodecSpecificInfo* codecInfo = nullptr) = 0;
  virtual int32_t AddVideoCodedFrame(const EncodedImage& frame) = 0;
  virtual int32_t FrameTypeRequest(int32_t frameType) = 0;
  virtual int32_t SentFrameCount(uint32_t* keyFrames, uint32_t* deltaFrames) = 0;
  virtual int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) = 0;
  virtual int32_t SetChrEncoderParams(const int32_t params[2]) = 0;
  virtual int32_t StoreSendOption(int32_t option) = 0;
  virtual int32_t SetMediaOptMode(uint8_t mode) = 0;
  virtual int32_t SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate) = 0;
  // Copies min(count, 11) rows, each value cut to 16 bits.
  virtual int32_t SetQmResolutionTable(uint32_t count, const uint32_t* widths,
                                       const uint32_t* heights, const uint32_t* third,
                                       const uint32_t* fourth) = 0;
  virtual int32_t EnableARSCtrlFrameSize(int32_t enable) = 0;
  virtual int32_t EnableARSCtrlFrameRate(int32_t enable) = 0;
  virtual int32_t EnableComplementVideoARS(int32_t enable) = 0;
  virtual int32_t SentBitrateAndFrameRate(int32_t kind, uint32_t* frameRate, uint32_t* bitRate,
                                          int32_t* windowMs) = 0;
  virtual void InputFrameSize(uint32_t* width, uint32_t* height) = 0;
  virtual void LastEncodedCodecType(int32_t* codecType) = 0;
  virtual void EncoderBitrate(uint32_t* bitRate) = 0;
  virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                         uint32_t* outWidth, uint32_t* outHeight) = 0;
  virtual int32_t MotionAnalyze(double* ratio, double* magnitude) = 0;
  virtual int32_t SetSessionStarting(int32_t starting) = 0;
  virtual int32_t SetSendCodec(const VideoCodec& codec) = 0;
  virtual int32_t EnableH264ComplexityControlQP(int32_t value) = 0;
  virtual int32_t SetDataConfMode(int32_t mode) = 0;
  virtual int32_t StopEncoding() = 0;
  virtual VCMGenericEncoder* CurrentEncoder() = 0;
  virtual int32_t SetExternalStreamControl(int32_t value) = 0;
  virtual int32_t SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                              uint16_t* markInterval) = 0;
  // Every sending module may use the hardware codecs: 1.
  virtual int32_t IsHardCodecSupported() = 0;
  // The capture source's control interface (null removes it): kept, and
  // handed to the current encoder's codec when there is one. 0.
  virtual int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback) = 0;
  // Forgets the control interface; with an encoder its codec receives the
  // seven words as extended parameters (their result is returned, else 0).
  virtual int32_t DeregisterControlVideoSourceCallback(int32_t p1, int32_t p2, int32_t p3,
                                                       int32_t p4, int32_t p5, int32_t p6,
                                                       int32_t p7) = 0;
  virtual int32_t RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) = 0;
  virtual int32_t DeregisterSurfaceSettingCallBack() = 0;

  // Receive side.
  virtual int32_t InitializeReceiver() = 0;
  virtual int32_t RegisterReceiveCodec(const VideoCodec* codec, int32_t numberOfCores,
                                       int32_t requireKeyFrame) = 0;
  virtual int32_t RegisterExternalDecoder(VideoDecoder* decoder, uint8_t payloadType,
                                          int32_t internalRenderTiming) = 0;
  virtual int32_t RegisterReceiveCallback(VCMReceiveCallback* callback) = 0;
  virtual int32_t SetThreadStopFlag(int32_t stop) = 0;
  virtual int32_t IsDecoding() = 0;
  virtual int32_t RegisterFrameTypeCallback(VCMFrameTypeCallback* callback) = 0;
  // `hasFrame` 0: no frame is ready (the no-data check runs).
  virtual int32_t Decode(int32_t hasFrame, const EncodedImage* image, int32_t* failure) = 0;
  virtual int32_t DecoderStatistic(int32_t kind, float* value) = 0;
  virtual uint32_t ReceivedBitrate() = 0;
  virtual int32_t ResetDecoder() = 0;
  virtual int32_t SetRenderDelay(uint32_t delayMs) = 0;
  virtual int32_t GetDecoderStatistics(VCMReceiveStatistics* statistics) = 0;
  virtual int32_t SetChrDecoderParams(const int32_t params[2]) = 0;
  virtual void RegisterDecodingDataHook(VCMDecodingDataHook* hook) = 0;
  virtual void DeregisterDecodingDataHook() = 0;
  virtual void RegisterDecodedDataHook(DataHook* hook) = 0;
  // Recording of the received stream (or, with `decodedImage` set, of the
  // decoded pictures) into the slot the channel hands in; copies never go
  // beyond the slot's capacity.
  virtual int32_t InitRecordParams(VCMRecordSlot* slot) = 0;
  virtual int32_t StartRecord(int32_t decodedImage) = 0;
  virtual int32_t PauseRecord() = 0;
  virtual int32_t StopRecord() = 0;
  // Takes a copy of the current decoder's decoded picture (the decoder
  // reuses its buffer, and a hardware decoder rewrites it on its own
  // thread): 0, or -1 without a decoder or picture. The copy's buffer is
  // kept for the next picture.
  virtual int32_t CaptureDecodedImageInfo() = 0;
  virtual void ReleaseDecodedImageInfo() = 0;
  virtual int32_t RegisterDecoderIDRRequest(VideoDecoderIDRRequest* request) = 0;
  virtual int32_t DeregisterDecoderIDRRequest() = 0;
  // A hardware decoder's error reports reach `notify` (null removes it;
  // once the removal returned it is not called any more).
  virtual int32_t RegisterHardDecodeErrorNotify(VCMHardDecodeErrorNotify* notify) = 0;
  virtual int32_t DereregisterHardDecodeErrorNotify() = 0;
  virtual int32_t ForceIdrRequest() = 0;
  // The rendering target of decoders that render themselves; it reaches
  // the decoder at the next Decode.
  virtual int32_t StoreNativeWindow(void* window, int32_t cropType) = 0;
  // Decoder settings no decoder of this platform takes: passed to the
  // current decoder at once, or kept and passed at the next Decode.
  virtual int32_t ReservedDecoderQuery() = 0;
  virtual int32_t SetReservedDecoderHookB(int32_t value) = 0;
  virtual int32_t SetReservedDecoderHookC(int32_t value) = 0;
  virtual int32_t SetReservedDecoderHookD(int32_t first, int32_t second, float a, float b,
                                          float c) = 0;
  virtual int32_t ReservedDevOrientation() = 0;
  virtual int32_t ReservedScaleRate() = 0;
  virtual int32_t ReservedStubA() = 0;
  virtual int32_t ReservedStubB() = 0;
  virtual int32_t GetVideoProfile(int16_t* profile) = 0;
  virtual int32_t GetDecodedSize(uint32_t* width, uint32_t* height) = 0;
  virtual int32_t EnableCalculateFreezeTime(int32_t flag) = 0;
  // The channel's notification sides; a registration replaces the previous
  // one, and once a deregistration returned the old side is not called.
  virtual int32_t RegisterDecodeFrameChangedCallback(ViEDecoderFrameChange* callback) = 0;
  virtual int32_t DeregisterDecodeFrameChangedCallback() = 0;
  virtual int32_t RegisterDecodeKeyFrameCallback(ViEDecoderKeyFrameCallback* callback) = 0;
  virtual int32_t DeregisterDecodeKeyFrameCallback() = 0;
  virtual int32_t RegisterDecodeSuperFailedCallback(ViEDecoderSuperFailedCallBack* callback) = 0;
  virtual int32_t DeregisterDecodeSuperFailedCallback() = 0;
  virtual int32_t RegisterDecoderFreezeCallback(ViEDecoderFreezeCallback* callback) = 0;
  virtual int32_t DeregisterDecoderFreezeCallback() = 0;
  virtual int32_t RegisterDecoderPTChangedCallback(ViEDecoderPtCallback* callback) = 0;
  virtual int32_t DeregisterDecoderPTChangedCallback() = 0;
  virtual int32_t ReceiveCodecType() = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODING_MODULE_H
