// The platform's hardware H.264 encoder behind the engine's VideoEncoder, in
// two layers: H264_Applehard_Encoder_Channel, which the codec database
// creates, validates settings and keeps the initialised flag;
// H264_Applehard_Encoder_Driver owns one compression session of the codec
// stand-in (platform/codec), keeps it configured (profile, entropy mode, bit
// rate and ceiling, frame rate, key-frame interval), re-creates it after
// errors and size changes, and turns its length-prefixed output into Annex B
// access units handed to the encode-complete callback. After four failed
// session creations in a row it reports HardEncoderError(2) and refuses
// frames with OXE_VIDEO_CODEC_HARDWARE_UNUSABLE; choosing another encoder is
// the caller's business.
//
// Threads: every operation that drives the session (InitEncode, both encode
// operations, SetRates, Release, Reset) runs under the driver's lock. The
// session hands each picture to the driver's output function, which only
// posts it to the serial queue "264 apple encode callback queue"; there,
// without the lock, the picture is converted and passed to the callback, so
// pictures leave one at a time in the session's order. The channel has no
// lock: the generic encoder calls it from one thread at a time.
//
// Per frame the driver copies raw I420 input into a reused staging pixel
// buffer (pixel-buffer input goes to the session as it is), takes a
// per-frame record from a pool and writes into an output buffer sized once
// per encode size: nothing is allocated after warm-up.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_ENCODER_H

#include <atomic>
#include <cstdint>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/serial_queue.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/video_coding/codecs/hard_codec_common.h"
#include "video_engine/video_coding/codecs/hard_encoder_channel.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Largest access unit and NAL unit the output path accepts.
constexpr uint32_t kH264HardMaxUnitBytes = 999999;
// Highest frame rate SetRates takes.
constexpr uint32_t kH264HardMaxSetRate = 30;

// What travels with a frame through the session.
struct HardEncodeFrameInfo {
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  int32_t captureTimeKind = 0;
  int64_t beforeEncodeTimeMs = 0;
  // The trip to the callback queue.
  void* driver = nullptr;
  platform::codec::HwSampleBuffer* sample = nullptr;
  HardEncodeFrameInfo* poolNext = nullptr;
  HardEncodeFrameInfo* poolAll = nullptr;
};

class H264_Applehard_Encoder_Driver : public VideoEncoder {
 public:
  H264_Applehard_Encoder_Driver();
  ~H264_Applehard_Encoder_Driver() override;
  H264_Applehard_Encoder_Driver(const H264_Applehard_Encoder_Driver&) = delete;
  H264_Applehard_Encoder_Driver& operator=(const H264_Applehard_Encoder_Driver&) = delete;

  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  int32_t Encode(const RawImage& image, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t skip) override;
  int32_t EncodePixelBuffer(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo,
                            int32_t* frameType, uint32_t skip) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  void RegisterHardEncoderErrorCallback(HardEncoderErrorCallback* callback) override;
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) override;
  // The driver does not tell reference frames apart: always 0.
  virtual int32_t IsReferenceFrame(const EncodedImage& image);

  // The session's output function (any thread): checks the picture and
  // posts it to the callback queue.
  static void vtCallbackFunction(void* driver, void* frameInfo, int32_t status,
                                 uint32_t infoFlags, platform::codec::HwSampleBuffer* sample);
  // The conversion (on the callback queue): writes the sample as an Annex B
  // access unit and hands it to the encode-complete callback. Frees `info`.
  void vtCallback(HardEncodeFrameInfo* info, platform::codec::HwSampleBuffer* sample);

  // Test views.
  platform::codec::HwCompressionSession* SessionForTesting() const { return session_; }
  int32_t CreateFailuresForTesting() const { return createFailures_; }
  bool NeedResetForTesting() const { return needReset_ != 0; }
  uint32_t BitRateForTesting() const { return bitRate_; }
  uint32_t FrameRateForTesting() const { return frameRate_; }
  uint32_t EncodeWidthForTesting() const { return encWidth_; }
  uint32_t EncodeHeightForTesting() const { return encHeight_; }
  platform::SerialQueue* CallbackQueueForTesting() const { return callbackQueue_; }

 private:
  int32_t CheckSettings(const VideoCodec* settings, int32_t numberOfCores);
  bool NothingDiffers(const VideoCodec& settings) const;
  int32_t createSession();
  int32_t setSessionParameters(platform::codec::HwCompressionSession* session);
  int32_t deleteSession();
  int32_t ResetInternal();
  int32_t ReleaseLocked();
  // The steps every encode shares before the picture is handed over:
  // failure count, size change or pending reset. 0 or the call's result.
  int32_t CheckUsable();
  int32_t ChangeSize(uint32_t width, uint32_t height, int32_t level);
  void ResetIfNeeded(int32_t level);
  bool WantsKeyFrame(const int32_t* frameType);
  int32_t StageRawImage(const RawImage& image);
  int32_t SubmitFrame(platform::graphics::PixelBuffer* picture, bool keyFrame,
                      HardEncodeFrameInfo* info, int32_t level);
  // vtCallback's steps.
  bool EnsureOutputBuffer();
  bool WriteParameterSets(platform::codec::HwSampleBuffer* sample, uint32_t* position);
  bool WriteUnits(platform::codec::HwSampleBuffer* sample, uint32_t* position);

  EncodedImage encodedImage_;
  std::atomic<EncodedImageCallback*> callback_{nullptr};
  std::atomic<HardEncoderErrorCallback*> errorCallback_{nullptr};
  uint32_t lastInputWidth_ = 0;
  uint32_t lastInputHeight_ = 0;
  std::atomic<uint32_t> encWidth_{0};
  std::atomic<uint32_t> encHeight_{0};
  uint32_t frameRate_ = 0;
  int32_t keyFrameInterval_ = 0;
  uint32_t bitRate_ = 0;
  uint32_t maxBitRate_ = 0;
  int32_t entropy_ = 0;
  int32_t profile_ = 0;
  int32_t createFailures_ = 0;
  platform::codec::HwCompressionSession* session_ = nullptr;
  platform::graphics::PixelBuffer* staging_ = nullptr;
  double presentationClock_ = 0.0;
  int32_t needReset_ = 0;
  CriticalSectionWrapper* lock_;
  std::atomic<uint32_t> lastEncodeDuration_{0};
  platform::SerialQueue* callbackQueue_;
  std::atomic<uint8_t> stopped_{0};
  std::atomic<uint64_t> totalBytes_{0};
  RecordPool<HardEncodeFrameInfo> infoPool_;
};

class H264_Applehard_Encoder_Channel : public HardEncoderChannel<H264_Applehard_Encoder_Driver> {
 public:
  H264_Applehard_Encoder_Channel() : HardEncoderChannel("h264") {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_ENCODER_H
