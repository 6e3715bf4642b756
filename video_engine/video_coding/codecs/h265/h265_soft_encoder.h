// The screen-content H.265 encoder behind the engine's VideoEncoder
// interface, used for shared screens.
//
// Encode only stages the picture: it copies it into a single staging
// picture (a newer picture replaces one the worker has not taken yet) and
// wakes the worker "H265EncodingThread", which hands the picture to the
// encoder and receives the coded frame through the encoder's encode-done
// callback, on the worker, before the submitting call returns. The worker
// then hands the coded frame to the registered EncodedImageCallback with no
// lock of the wrapper held, so the callback may call the setters and ask for
// a key frame from inside the delivery (Release, which stops the worker,
// is the exception). Replacing the callback returns once no call to the
// replaced one is in flight on another thread.
//
// Locks: the input lock guards the staging picture; the codec lock guards
// the encoder handle while it is created, reconfigured, used or deleted, so
// SetRates and Reset from another thread never run inside an encode.
//
// Buffers (the staging picture, the output buffer) are made at
// construction and initialisation and reused: pictures of a steady size
// allocate nothing in the wrapper.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_ENCODER_H

#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class ThreadWrapper;

class H265SoftEncoder : public VideoEncoder {
 public:
  // `clock` times the encodes (null: the process clock).
  explicit H265SoftEncoder(uint64_t encStreamId, platform::os::Clock* clock = nullptr);
  ~H265SoftEncoder() override;
  H265SoftEncoder(const H265SoftEncoder&) = delete;
  H265SoftEncoder& operator=(const H265SoftEncoder&) = delete;

  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  int32_t Encode(const RawImage& image, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t skip) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) override;
  // This encoder counts encodes above the threshold as slow (each encoder
  // keeps its own).
  int32_t SetEncodeTimeThreshold(const int32_t* thresholdMs) override;
  int32_t GetEncoderHint() override;

  // What the wrapper last handed to the encoder (for diagnostics and tests).
  const QZE_CreateParams& CreateParamsForTesting() const { return createParams_; }
  const ControlParams& ControlParamsForTesting() const { return controlParams_; }
  // Number of times the encoder was created.
  uint32_t CreateCountForTesting() const { return createCount_; }

 private:
  static bool EncodingThreadRun(void* object);
  static int32_t EncodeDone(uint32_t channelId, void* userHandle, QZE_OutputFrame* output);
  bool EncodingProcess();
  // Under the codec lock: hands the staged picture to the encoder; false
  // ends the worker (the encoder could not be rebuilt for a new size).
  bool EncodeStagedPicture();
  // Under the codec lock: rebuilds the encoder for a picture of a new size;
  // false when it could not be rebuilt.
  bool FollowPictureSize(uint32_t width, uint32_t height);
  // Under the input lock: the encoder's input record over the staging
  // picture, and the values that travel with it.
  void FillInput(uint32_t width, uint32_t height, QZE_InputFrame* input);
  // On the worker, no lock held: the frame the last pass coded, if any.
  void DeliverCodedFrame();
  int32_t OnEncoded(QZE_OutputFrame* output);

  // InitEncode's steps.
  void LogInitSettings(const VideoCodec& settings);
  int32_t CheckInitState(const VideoCodec& settings, int32_t numberOfCores);
  int32_t CheckInitParams(const VideoCodec* settings, int32_t numberOfCores);
  VideoCodec ClampedToMaximum(const VideoCodec& settings);
  bool EncoderFits(const VideoCodecH265& h, uint32_t createWidth, uint32_t createHeight) const;
  bool LogEncoderVersion(const VideoCodec& settings);
  void FillCreateParams(const VideoCodecH265& h, uint32_t createWidth, uint32_t createHeight);
  int32_t RebuildEncoder(const VideoCodecH265& h, uint32_t createWidth, uint32_t createHeight);
  int32_t ApplyInitialControl(const VideoCodec& inst);
  int32_t StartWorker();

  int32_t DeleteInternalEncoder(bool flush);
  int32_t CreateInternalEncoder();  // create and register, under the codec lock
  void FillControlParams(const VideoCodec& settings);

  // Values travelling with the staged picture to its coded frame.
  struct FrameInfo {
    uint32_t timeStamp = 0;
    int64_t captureTimeMs = 0;
    int32_t captureTimeKind = 0;
    uint16_t rotation = 0;
    int64_t submitTimeMs = 0;
  };

  platform::os::Clock* clock_;
  uint64_t encStreamId_;
  int32_t isData_ = 0;
  CriticalSectionWrapper* inputLock_;
  CriticalSectionWrapper* codecLock_;
  ThreadWrapper* thread_ = nullptr;
  sem_t* semaphore_ = nullptr;
  char semaphoreName_[64];

  RawImage staging_;
  uint32_t stagingAllocated_ = 0;
  bool stagingFresh_ = false;  // a picture the worker has not taken
  FrameInfo frameInfo_;
  EncodedImage encodedImage_;
  std::atomic<EncodedImageCallback*> callback_{nullptr};
  // Marks the worker's deliveries and Encode's key-frame questions.
  CallGate callbackCalls_;
  // Guarded by the codec lock: set while the worker's encode call runs (the
  // only time a coded frame is taken; a flush on another thread finds it
  // clear).
  bool collecting_ = false;
  // The worker's own: the pass coded a frame that waits for delivery.
  bool frameReady_ = false;
  QZE_Handle encoder_ = nullptr;
  QZE_CreateParams createParams_{};
  ControlParams controlParams_{};
  // Read by the worker, written by the caller's thread.
  std::atomic<bool> inited_{false};
  std::atomic<bool> needIdr_{false};
  int32_t lastFrameType_ = kCodecFrameDelta;
  bool haveEncoded_ = false;
  uint32_t lastTimeStamp_ = 0;
  int64_t encodeStartMs_ = 0;
  int64_t encodeEndMs_ = 0;
  std::atomic<int32_t> encoderHint_{kDefaultEncoderHint};
  std::atomic<int32_t> slowEncodeThresholdMs_{0};
  CodecTimingStatistics timing_;
  uint32_t createCount_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_ENCODER_H
