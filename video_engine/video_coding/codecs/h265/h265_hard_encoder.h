// The platform's hardware H.265 encoder behind the engine's VideoEncoder,
// in two layers like the hardware H.264 encoder: H265_Applehard_Encoder_
// Channel (created by the codec database for codec type 7; validates, keeps
// the initialised flag, forwards) and H265_Applehard_Encoder_Driver, which
// owns one compression session of the codec stand-in (platform/codec).
//
// What is its own: the session always runs two temporal layers at a frame
// rate raised to a multiple of two, and every bit rate handed to it is
// scaled by aligned / requested rate (at most 4,096,000 bit/s); key frames
// are forced at most once per 500 ms and encoded at 72 % of the rate; raw
// frames are encoded on the serial queue "265 encoding queue" while the
// caller waits at most 5 s; sessions are flushed (at most 2 s) and destroyed
// (at most 3 s) on "265 encode delete queue", and a queue that did not
// answer in time is replaced, so a hung session costs at most those bounds
// (timed on the platform clock). A run of 31 dropped outputs reports
// HardEncoderError(1) once; four failed session creations put the driver
// out of service (HardEncoderError(1), OXE_VIDEO_CODEC_HARDWARE_UNUSABLE);
// five seconds without output while frames arrive re-create the session (at
// most five times in a row).
//
// Threads: public operations that drive the session run under the driver
// lock; the session's output function runs on the thread that encoded (the
// encoding queue for raw input) and only posts conversions to "265 encode
// callback queue", where pictures reach the encode-complete callback one at
// a time without the lock. Notifications to the error callback are made
// after the lock is left. Per frame nothing is allocated after warm-up: the
// encode hand-off record, the frame metadata and the output buffer are
// reused; a hand-off abandoned by a timed-out wait keeps its own record.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_HARD_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_HARD_ENCODER_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/serial_queue.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/video_coding/codecs/hard_codec_common.h"
#include "video_engine/video_coding/codecs/hard_encoder_channel.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Bounds and limits of the driver.
constexpr uint32_t kH265HardMaxFrameRate = 30;
constexpr uint32_t kH265HardLayers = 2;
constexpr uint32_t kH265HardMaxSessionBitRate = 4096000;
constexpr int64_t kH265HardEncodeWaitMs = 5000;
constexpr int64_t kH265HardFlushWaitMs = 2000;
constexpr int64_t kH265HardDestroyWaitMs = 3000;
constexpr int64_t kH265HardKeyFrameGapMs = 500;
constexpr int32_t kH265HardDropReportRun = 31;
constexpr int64_t kH265HardSilenceMs = 4999;
constexpr int32_t kH265HardSilenceRestarts = 4;
// Rate changes smaller than this (bit/s) are not passed to the session.
constexpr uint32_t kH265HardRateChangeStep = 50000;
// Start value of a hand-off's "done" marker: still running.
constexpr int32_t kH265HardEncodePending = 0xFF01;

// The metadata that travels with a frame through the session (its keys:
// "kTimeStamp", "kCusTime", "kBeforeEncTime", "kExternalTimestamp",
// "kExternalTimestampFlag", "kKeyFrameFlag").
struct H265FrameMetadata {
  uint64_t timeStamp = 0;
  int64_t cusTime = 0;
  int64_t beforeEncTime = 0;
  uint64_t externalTimestamp = 0;
  int32_t externalTimestampFlag = 0;
  int32_t keyFrameFlag = 0;
  // The trip to the callback queue.
  void* driver = nullptr;
  platform::codec::HwSampleBuffer* sample = nullptr;
  H265FrameMetadata* poolNext = nullptr;
  H265FrameMetadata* poolAll = nullptr;
};

struct H265EncodeHandOff;

class H265_Applehard_Encoder_Driver : public VideoEncoder {
 public:
  H265_Applehard_Encoder_Driver();
  ~H265_Applehard_Encoder_Driver() override;
  H265_Applehard_Encoder_Driver(const H265_Applehard_Encoder_Driver&) = delete;
  H265_Applehard_Encoder_Driver& operator=(const H265_Applehard_Encoder_Driver&) = delete;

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
  // A raw frame with the caller's own key-frame request; the skip flag is
  // not used.
  virtual int32_t EncodeWithKeyFrameRequest(const RawImage& image,
                                            const CodecSpecificInfo* codecInfo,
                                            int32_t* frameType, uint32_t skip,
                                            int32_t keyFrameRequest);
  virtual int32_t IsReferenceFrame(const EncodedImage& image);

  // The session's output function and the conversion on the callback queue.
  static void vtCallbackFunction(void* driver, void* metadata, int32_t status,
                                 uint32_t infoFlags, platform::codec::HwSampleBuffer* sample);
  void vtCallback(H265FrameMetadata* metadata, platform::codec::HwSampleBuffer* sample);

  // The process-wide hierarchical-layer state back to "not yet known".
  static void ResetProcessStateForTesting();
  // Test views.
  platform::codec::HwCompressionSession* SessionForTesting() const { return session_; }
  uint32_t AlignedFrameRateForTesting() const { return alignedFrameRate_; }
  uint32_t BitRateForTesting() const { return bitRate_; }
  uint32_t FrameRateForTesting() const { return frameRate_; }
  bool NeedResetForTesting() const { return needReset_ != 0; }
  bool KeyFrameDroppedForTesting() const { return keyFrameDropped_.load() != 0; }
  double PresentationClockForTesting() const { return presentationClock_; }
  const std::vector<int32_t>& EncodeErrorsForTesting() const { return encodeErrors_; }

 private:
  // What an encode decided under the lock and reports after leaving it.
  struct Outcome {
    int32_t result = OXE_VIDEO_CODEC_OK;
    bool notify = false;
    bool unusableReport = false;
  };

  int32_t CheckSettings(const VideoCodec* settings, int32_t numberOfCores);
  bool NothingDiffers(const VideoCodec& settings) const;
  void StoreSettings(const VideoCodec& settings);
  int32_t createSession();
  int32_t setSessionParameters(platform::codec::HwCompressionSession* session);
  int32_t setEncodeFrameRate(platform::codec::HwCompressionSession* session, uint32_t frameRate);
  int32_t setEncodeBitRate(platform::codec::HwCompressionSession* session, uint32_t bitRate);
  void LimitKeyFrameBitRate();
  uint32_t ScaledBitRate(uint32_t bitRate) const;
  int32_t deleteSession();
  void deleteSessionAndNotWaiting();
  int32_t ResetInternal();
  int32_t ReleaseLocked();
  bool CheckServiceable(Outcome* outcome);
  int32_t RecreateIfNeeded();
  bool DecideKeyFrame(bool due);
  platform::codec::HwTime NextPresentationTime();
  H265FrameMetadata* TakeMetadata(bool keyFrame);
  void RestoreScaledBitRate();
  int32_t StageRawImage(const RawImage& image);
  int32_t EncodeCommon(const RawImage& image, bool keyFrameDue);
  int32_t HandOffAndWait(H265FrameMetadata* metadata, bool keyFrame,
                         platform::codec::HwTime presentation);
  void ReplaceEncodingQueue();
  void NoteEncodeError(int32_t status);
  void NoOutputWatchdog();
  void EncodeRawLocked(const RawImage& image, const CodecSpecificInfo* codecInfo,
                       const int32_t* frameType, int32_t keyFrameRequest, Outcome* outcome);
  void EncodePixelBufferLocked(PixelBufferFrame& frame, const int32_t* frameType,
                               Outcome* outcome);
  int32_t Notify(const Outcome& outcome);
  bool EnsureOutputBuffer();
  bool WriteParameterSets(platform::codec::HwSampleBuffer* sample, uint32_t* position);
  bool WriteUnits(platform::codec::HwSampleBuffer* sample, uint32_t* position);

  EncodedImage encodedImage_;
  std::atomic<EncodedImageCallback*> callback_{nullptr};
  std::atomic<HardEncoderErrorCallback*> errorCallback_{nullptr};
  uint32_t inputWidth_ = 0;
  uint32_t inputHeight_ = 0;
  std::atomic<uint32_t> encWidth_{0};
  std::atomic<uint32_t> encHeight_{0};
  uint32_t frameRate_ = 0;
  uint32_t alignedFrameRate_ = 0;
  uint32_t maxFrameRate_ = 0;
  int32_t keyFrameInterval_ = 0;
  uint32_t bitRate_ = 0;
  uint32_t maxBitRate_ = 0;
  int32_t profile_ = kH264ProfileBaseline;
  uint32_t layerNum_ = kH265HardLayers;
  bool isData_ = false;
  int8_t quality_ = 0;
  int32_t speedPreference_ = 0;
  platform::codec::HwCompressionSession* session_ = nullptr;
  platform::graphics::PixelBuffer* staging_ = nullptr;
  double presentationClock_ = 0.0;
  int32_t needReset_ = 0;
  int32_t createFailures_ = 0;
  std::atomic<int32_t> noOutputRestarts_{0};
  CriticalSectionWrapper* lock_;
  uint32_t countedFrames_ = 0;
  std::atomic<uint8_t> droppedOutput_{0};
  platform::SerialQueue* encodingQueue_;
  platform::SerialQueue* callbackQueue_;
  platform::SerialQueue* deleteQueue_;
  std::atomic<uint8_t> stopped_{0};
  uint8_t dataRateFlag_ = 1;
  uint8_t keyLimiting_ = 0;
  int64_t keyLimitingSinceMs_ = 0;
  std::atomic<uint64_t> totalBytes_{0};
  std::atomic<int32_t> consecutiveDrops_{0};
  std::atomic<uint8_t> dropReported_{0};
  std::atomic<uint8_t> keyFrameDropped_{0};
  int64_t lastKeyFrameMs_ = 0;
  std::atomic<int64_t> lastOutputMs_{0};
  int64_t lastInputMs_ = 0;
  std::vector<int32_t> encodeErrors_;
  H265EncodeHandOff* handOff_ = nullptr;  // reused while no wait timed out
  RecordPool<H265FrameMetadata> metadataPool_;
};

class H265_Applehard_Encoder_Channel : public HardEncoderChannel<H265_Applehard_Encoder_Driver> {
 public:
  H265_Applehard_Encoder_Channel() : HardEncoderChannel("h265") {}

  virtual int32_t EncodeWithKeyFrameRequest(const RawImage& image,
                                            const CodecSpecificInfo* codecInfo,
                                            int32_t* frameType, uint32_t skip,
                                            int32_t keyFrameRequest);
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_HARD_ENCODER_H
