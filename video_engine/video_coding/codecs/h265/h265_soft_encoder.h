// The screen-content H.265 encoder behind the engine's VideoEncoder
// interface, used for shared screens.
//
// Encode only stages the picture: it copies it into a single staging
// picture (a newer picture replaces one the worker has not taken yet) and
// wakes the worker "H265EncodingThread", which hands the picture to the
// encoder and receives the coded frame through the encoder's encode-done
// callback, on the worker, before the submitting call returns. The coded
// frame reaches the registered EncodedImageCallback on the worker.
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
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/vcm_clock.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class ThreadWrapper;

class H265SoftEncoder : public VideoEncoder {
 public:
  // `clock` times the encodes (null: the process clock).
  explicit H265SoftEncoder(uint64_t encStreamId, VCMClock* clock = nullptr);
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
  // Process-wide: every screen encoder counts encodes above it as slow.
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
  int32_t OnEncoded(QZE_OutputFrame* output);
  int32_t CheckInitParams(const VideoCodec* settings, int32_t numberOfCores);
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

  VCMClock* clock_;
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
  CodecTimingStatistics timing_;
  uint32_t createCount_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_ENCODER_H
