// H264Encoder: the engine's VideoEncoder over the project's software H.264
// encoder (the IQZ264E_ functions).
//
// Encode only copies the picture into one of two pre-allocated buffers,
// queues it and wakes the worker thread "H264EncodingThread"; the caller's
// thread never waits for encoding. The worker applies the current control
// settings, decides long-term-reference (LTR) marking and use, runs the
// encoder, gathers its output into the wrapper's EncodedImage and hands it
// to the registered EncodedImageCallback, so the callbacks run on the worker,
// with no lock of the wrapper held: the callback may call the setters and
// ask for a key frame from inside the delivery (Release, which stops the
// worker, is the exception). Replacing the callback returns once no call to
// the replaced one is in flight on another thread.
// A full pool drops the picture (Encode still answers 0).
//
// Locks: the free-list lock, the queue lock and the output lock guard the
// free list, the pending queue and the slice buffers; the settings lock
// guards the control record, the LTR state and the statistics shared between
// the setters and the worker; the codec lock keeps calls on the codec handle
// from overlapping (the codec takes calls on one handle from one thread at a
// time), so a setter that checks new settings with the codec waits for a
// running encode to finish.
// The sent-frame counters (frames, key frames, bytes) and the slow-encode
// threshold belong to each encoder, so every encoder channel reports its
// own figures; they are atomic (the worker writes, any thread reads).
//
// Per frame nothing is allocated: the picture buffers and the encoded
// buffer are sized once, the slice buffers only grow.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_ENCODER_H

#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Picture buffers of the pool and the bytes each holds (3840 x 2176 I420).
constexpr int kH264EncoderPoolSize = 2;
constexpr uint32_t kH264EncoderPictureBytes = 12533760;
// Slice bands the codec may report output for.
constexpr int kH264EncoderSliceBuffers = 4;
// Marked long-term references remembered for the receiver's feedback.
constexpr int kH264LtrTableSize = 14;

class H264Encoder : public VideoEncoder {
 public:
  // `clock` is the clock of the LTR logic and the timing statistics
  // (null: the process clock); it must outlive the encoder.
  explicit H264Encoder(uint64_t encStreamId, platform::os::Clock* clock = nullptr);
  ~H264Encoder() override;
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  int32_t Encode(const RawImage& image, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t skip) override;
  // A 32-bit BGRA system pixel buffer (libyuv's ARGB): converted to I420
  // into a pool buffer on the caller's thread, then queued like Encode's
  // pictures. Other pixel formats are refused (-1).
  int32_t EncodePixelBuffer(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo,
                            int32_t* frameType, uint32_t skip) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) override;
  int32_t SetEncoderOption(uint32_t option) override;
  void GetEncodedFrameInfo(double* ratio, double* magnitude) override;
  int32_t SetKeyFramePeriod(uint32_t period) override;
  int32_t SetCodecQuality(uint32_t quality) override;
  int32_t SetEncodeTimeThreshold(const int32_t* thresholdMs) override;
  void SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                   uint16_t* markInterval) override;

  // True when the first NAL unit of `image` is a reference unit.
  static bool IsReferenceFrame(const EncodedImage& image);

  // The codec's stream function: appends one piece of coded output to the
  // slice buffer of `index`.
  static void OutputStream(uint64_t userData, int32_t index, QZ264E_NalOut* nal);

  // Test view: the control record as the setters left it.
  QZ264E_CtrlParam ControlSettings();
  // Test view: pictures queued and not yet taken by the worker.
  int PendingPictures();
  // Test view: callback replacements waiting for a delivery in flight.
  int RegistrationsWaitingForTesting() { return callbackCalls_.WaitingForTesting(); }

 private:
  struct PoolBuffer {
    void* block = nullptr;
    RawImage image;
  };
  struct SliceBuffer {
    uint8_t* data = nullptr;
    uint32_t used = 0;
    uint32_t capacity = 0;
  };
  struct LtrEntry {
    int32_t poc = -1;
    int32_t ack = -1;  // 0 not acknowledged, 1 acknowledged, -1 free
    uint32_t timeStamp = 0;
  };
  struct LtrDecision {
    uint32_t mark = 0;
    uint32_t use = 0;
    int32_t refPoc = -1;
  };

  static bool WorkerRun(void* object);
  bool Process();
  void AppendSlice(int32_t index, const uint8_t* data, uint32_t size);

  PoolBuffer* TakeFree();
  // Appends a filled buffer to the pending queue and wakes the worker.
  void QueuePicture(PoolBuffer* buffer, uint32_t skip);
  void GiveBack(PoolBuffer* buffer);
  PoolBuffer* PopPending();

  bool CodecCanStay(const VideoCodec& settings, int32_t shortCount, int32_t longCount) const;
  void FillControl(const VideoCodec& settings, uint16_t width, uint16_t height);
  QZ264_ErrorCode ApplyControl(const QZ264E_CtrlParam& param);
  QZ264_ErrorCode ApplyCurrentControl();
  int32_t StartWorker();
  void StopWorker();

  void ResetLtrState();
  LtrDecision MarkOrUseLtrf(uint32_t isForceIdr);
  void CalMarkInterval(int64_t now);
  void FindRefPoc(LtrDecision* decision, int64_t now);
  bool UpdateLtrfList(uint32_t marked, int32_t poc, bool keyFrame, uint32_t timeStamp);

  bool GatherOutput();
  int32_t OutputFrameType(int32_t codecType, int64_t now);
  void DeliverFrame(const PoolBuffer& picture, const QZ264E_OutArgs& out, const LtrDecision& ltr);

  const uint64_t encStreamId_;
  platform::os::Clock* clock_;
  int32_t traceId_ = -1;

  ThreadWrapper* thread_ = nullptr;
  bool threadRunning_ = false;
  sem_t encodingSem_;
  bool semReady_ = false;
  std::atomic<bool> stopWorker_{false};
  CriticalSectionWrapper* freeLock_;
  CriticalSectionWrapper* queueLock_;
  CriticalSectionWrapper* outputLock_;
  CriticalSectionWrapper* settingsLock_;
  CriticalSectionWrapper* codecLock_;

  PoolBuffer pool_[kH264EncoderPoolSize];
  int poolCount_ = 0;
  PoolBuffer* freeList_[kH264EncoderPoolSize] = {};
  int freeCount_ = 0;
  PoolBuffer* queue_[kH264EncoderPoolSize] = {};
  int queueHead_ = 0;
  int queueCount_ = 0;

  std::atomic<int32_t> needIdr_{1};
  std::atomic<int32_t> lastOutputType_{3};
  std::atomic<uint32_t> pendingSkip_{0};

  EncodedImage encodedImage_;
  std::atomic<EncodedImageCallback*> callback_{nullptr};
  // Marks the worker's deliveries and Encode's key-frame questions.
  CallGate callbackCalls_;
  std::atomic<int32_t> inited_{0};
  int32_t savedKeyInterval_ = 0;
  bool keyIntervalSaved_ = false;
  int32_t savedQuality_ = 0;
  bool qualitySaved_ = false;

  IQZ264E_HANDLE codec_ = nullptr;
  QZ264E_InitParam initParam_{};  // under settingsLock_
  // The slice buffers the output gathers (the encoder's thread count):
  // read by the encoder's thread while a new InitEncode rebuilds
  // initParam_ under settingsLock_ on the caller's thread.
  std::atomic<int32_t> outputSlices_{1};
  QZ264E_CtrlParam ctrlCfg_{};
  VideoCodec settings_{};
  int32_t bIsData_ = 0;
  int32_t contentMode_ = 0;  // under settingsLock_

  SliceBuffer slices_[kH264EncoderSliceBuffers];

  std::atomic<uint32_t> keyFramesSent_{0};
  std::atomic<uint32_t> deltaFramesSent_{0};
  std::atomic<uint64_t> bytesSent_{0};
  std::atomic<int32_t> slowEncodeThresholdMs_{0};

  CodecTimingStatistics timing_;
  uint32_t lastEncodeDelay_ = 0;
  double motionRatio_ = 1.0;
  double motionMagnitude_ = 0.0;

  // LTR state: the worker decides, SetLtrfInfo (any thread) feeds back; the
  // settings lock guards it, the timing statistics, the encode delay and the
  // motion measures.
  int32_t m_enableLtr = 0;
  uint32_t m_markInterval = 0;
  uint32_t m_rtt = 0;
  uint8_t m_useLtrf = 1;
  int64_t m_recvRpsiTime = 0;
  int64_t m_recvDifRpsiTime = 0;
  int64_t m_currentRefPoc = -1;
  uint32_t m_lastMarkInterval = 0;
  int64_t m_lastMarkLtrfTime = 0;
  int64_t m_lastIdrTime = 0;
  int64_t m_lastUseLtrTime = 0;
  uint32_t m_useLtrNum = 0;
  uint32_t m_frameNum = 0;
  int32_t m_newMarkLtrfPoc = -1;
  LtrEntry ltrTable_[kH264LtrTableSize];
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_ENCODER_H
