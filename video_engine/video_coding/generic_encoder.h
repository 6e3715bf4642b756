// The generic encoder: what every codec wrapper of the send side shares.
// VCMGenericEncoder sits between the coding module and one VideoEncoder and
// owns key-frame timing (a periodic interval, at most one requested key
// frame per second), rate changes with a dead band and per-frame timing
// statistics; everything else it forwards. Encoded pictures come back from
// the wrapper through VCMEncodedFrameCallback::Encoded, which strips the SEI
// unit of hardware H.264 output, hands the frame to the transport callback
// (the encoder object's SendData) and feeds the media optimisation.
//
// H264Informations is the NAL-unit walk Encoded uses on hardware output.
//
// Threads: Encode and the setters run under the coding module's send lock;
// Encoded runs on the wrapper's output thread and takes no lock of its own.
// A wrapper that encodes on the caller's thread calls Encoded (and its
// failure callback) from inside Encode, under that lock: the coding
// module's frame inputs then keep what it raises in a VCMEncoderOutputHold
// and hand it on once the lock is released. Nothing here allocates per
// frame once the held records have grown to the pictures' size.
#ifndef VIDEO_ENGINE_VIDEO_CODING_GENERIC_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_GENERIC_ENCODER_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class PixelBufferFrame;
class VCMMediaOptimization;

// Smallest time between two key frames that a request may produce.
constexpr int64_t kKeyFrameMinIntervalMs = 1000;
// Rate changes smaller than this (same frame rate) are not passed on.
constexpr uint32_t kRateDeadBandKbit = 15;
// Resolution classes of an encoded frame.
constexpr int32_t kResolutionClassLarge = 0;
constexpr int32_t kResolutionClassSmall = 1;
constexpr int32_t kResolutionClassNarrow = 2;

// What the generic encoder's Encoded hands the transport with every frame.
struct EncodedFrameInfo {
  int32_t frameType = 0;  // coding-module code
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  uint32_t captureTimeKind = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t length = 0;  // writable by the receiver's hooks
  int32_t resolutionClass = kResolutionClassLarge;
  uint16_t rotation = 0;
  uint32_t frameWord = 0;
  uint32_t decodeHint = 0;
  int32_t ltrEnabled = 0;
  int32_t ltrMarked = 0;
  int32_t ltrUsed = 0;
  uint8_t flagByte1 = 0;
  uint8_t flagByte2 = 0;
  uint8_t payloadType = 0;
  int32_t keyFrameMarker = 0;  // 0: the receiver traces a key frame's size
};

// The transport side of the encoder: the encoder object implements it.
class VCMPacketizationCallback {
 public:
  virtual void AddMotionValue(int32_t motionLevel) = 0;
  // Hands a drop request out (left alone when there is none).
  virtual void TakeDropRequest(int32_t* request) = 0;
  // One encoded frame; `data` is valid during the call only.
  virtual int32_t SendData(uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info) = 0;
  virtual int32_t OnRawFrameEncoded(const RawImage& image, uint32_t first, uint32_t second) {
    (void)image;
    (void)first;
    (void)second;
    return 0;
  }
  virtual int32_t IsKeyFrameNeeded() { return 0; }
  virtual ~VCMPacketizationCallback() = default;
};

class VCMHardEncoderErrorNotify {
 public:
  virtual void HardEncoderErrorNotify(int32_t code) = 0;
  virtual ~VCMHardEncoderErrorNotify() = default;
};

class VCMEncoderMotionNotify {
 public:
  virtual void MotionChangedNotify(int32_t motionType, uint32_t width, uint32_t height) = 0;
  virtual ~VCMEncoderMotionNotify() = default;
};

// NAL-unit walk over an H.264 Annex B buffer.
class H264Informations {
 public:
  static constexpr int kMaxNalUnits = 128;
  static constexpr int kMaxLayers = 16;

  struct NalUnit {
    uint8_t startCodeLength = 0;  // zero bytes before 00 00 01, plus 3
    int32_t size = 0;             // header included, trailing zeros excluded
    uint8_t type = 0;
    uint8_t refValue = 0;
    uint8_t idrFlag = 0;
    uint8_t priorityId = 0;
    uint8_t noInterLayerPred = 0;
    uint8_t dependencyId = 0;
    uint8_t qualityId = 0;
    uint8_t temporalId = 0;
    uint8_t useRefBase = 0;
    uint8_t discardable = 0;
    uint8_t output = 0;
  };
  struct Result {
    int32_t numNalUnits = 0;
    NalUnit units[kMaxNalUnits];
    int32_t numLayers = 0;
    int32_t layerBytes[kMaxLayers] = {};
  };

  virtual ~H264Informations() = default;
  virtual void Reset();
  // 0 and `*result` filled, or -1 (state reset) for null data, 3 bytes or
  // fewer, a buffer that does not start with a start code, more than 128
  // units or 16 layers, a truncated SVC extension, or units whose bytes do
  // not add up to `length`.
  virtual int32_t Parse(const uint8_t* data, uint32_t length, Result* result);

 private:
  int32_t ParseUnit(Result* result);
  int32_t Fail();

  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  Result work_;
};

// Removes the first SEI unit of an H.264 Annex B frame in place, and makes
// an IDR slice that then follows with a 3-byte start code start with
// 00 00 00 01 (the buffer must hold one byte more for that). Answers the new
// length, or -1 when the buffer does not parse; `capacity` bounds the write.
int32_t RemoveFirstSei(uint8_t* data, uint32_t length, uint32_t capacity);

// Coding-module frame type of an encoded picture's codec-level type.
int32_t EncodedToEngineFrameType(int32_t codecFrameType);
// Resolution class of an encoded frame size.
int32_t ResolutionClass(uint32_t width, uint32_t height);

class VCMEncoderOutputHold;
struct VCMHeldOutput;

class VCMEncodedFrameCallback : public EncodedImageCallback {
 public:
  explicit VCMEncodedFrameCallback(int32_t id);
  ~VCMEncodedFrameCallback() override;

  // May be called while a wrapper delivers: the pointer is read once per
  // frame.
  void SetTransportCallback(VCMPacketizationCallback* transport) { transport_ = transport; }
  // `lock` (may be null) guards the media optimisation against the coding
  // module's own calls; it is held only around the two calls made here.
  void SetMediaOpt(VCMMediaOptimization* mediaOpt, CriticalSectionWrapper* lock) {
    mediaOptLock_ = lock;
    mediaOpt_ = mediaOpt;
  }
  void SetPayloadType(uint8_t payloadType) { payloadType_ = payloadType; }
  void SetCodecType(int32_t codecType) { codecType_ = codecType; }
  void SetDataStream(int32_t isData) { isData_ = isData; }
  void SetInternalSource(int32_t internalSource) { internalSource_ = internalSource; }
  uint32_t EncodedLength() const { return encodedLength_; }

  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo* codecInfo,
                  const RTPFragmentationHeader* fragmentation) override;
  int32_t OnRawFrameEncoded(const RawImage& image, uint32_t first, uint32_t second) override;
  bool IsKeyFrameNeeded() override;
  void TakeDropRequest(int32_t* request) override;

 private:
  friend class VCMEncoderOutputHold;
  // The records of the holds open on this module's frame inputs (one per
  // input in flight), reused: a record is made only when more holds are
  // open at once than ever before. Null when memory ran out.
  VCMHeldOutput* TakeHeldOutput();
  void GiveHeldOutput(VCMHeldOutput* output);
  // Hands a kept picture to the transport (SendData), as Encoded would.
  void SendKept(uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info);

  std::mutex heldLock_;  // a leaf: held to take or give a record only
  std::vector<VCMHeldOutput*> heldFree_;
  std::vector<VCMHeldOutput*> heldAll_;
  std::atomic<VCMPacketizationCallback*> transport_{nullptr};
  std::atomic<VCMMediaOptimization*> mediaOpt_{nullptr};
  CriticalSectionWrapper* mediaOptLock_ = nullptr;
  std::atomic<uint32_t> encodedLength_{0};
  std::atomic<uint8_t> payloadType_{0};
  std::atomic<int32_t> codecType_{kVideoCodecH264};
  std::atomic<int32_t> isData_{0};
  std::atomic<int32_t> internalSource_{0};
  const int32_t id_;
};

class VCMHardEncoderErrorCallback : public HardEncoderErrorCallback {
 public:
  VCMHardEncoderErrorCallback();
  ~VCMHardEncoderErrorCallback() override;
  void SetNotify(VCMHardEncoderErrorNotify* notify);
  void HardEncoderError(int32_t code) override;

 private:
  CriticalSectionWrapper* lock_;
  VCMHardEncoderErrorNotify* notify_ = nullptr;
  CallGate calls_;
};

// Keeps, in order, the pictures (copied: the wrapper reuses its buffer)
// and the failures that one frame input's encoder raises on the input's
// thread while the input holds the coding module's send lock, and hands
// them on (Deliver, or the end of the hold) once the input released it.
// Behind them are the application's data callback, hooks and message
// callbacks, which may call the engine, and the engine's parameter changes
// take the send lock under the encoder family's lock: a picture handed on
// under the send lock would order that lock before the family's. Begun
// before the input takes the send lock, on the input's thread; holds nest
// (a callback giving an encoder a frame from inside a delivery opens its
// own). What other threads raise is not kept.
class VCMEncoderOutputHold {
 public:
  VCMEncoderOutputHold(VCMEncodedFrameCallback& pictures, VCMHardEncoderErrorCallback& failures);
  ~VCMEncoderOutputHold();
  VCMEncoderOutputHold(const VCMEncoderOutputHold&) = delete;
  VCMEncoderOutputHold& operator=(const VCMEncoderOutputHold&) = delete;

  // Ends the hold on this thread and hands on what it kept, in order.
  void Deliver();

  // The hold open on this thread for `pictures` (or `failures`), or null.
  static VCMEncoderOutputHold* For(const VCMEncodedFrameCallback* pictures);
  static VCMEncoderOutputHold* For(const VCMHardEncoderErrorCallback* failures);
  // Keep a picture of `length` bytes (its buffer holds `bufferSize`) or a
  // failure; false when there was no memory for it (the caller then hands
  // it on at once).
  bool KeepPicture(const uint8_t* data, uint32_t length, uint32_t bufferSize,
                   const EncodedFrameInfo& info);
  bool KeepFailure(int32_t code);

 private:
  // Takes this hold's record at the first thing kept; false when memory
  // ran out (the caller then hands the output on at once).
  bool TakeRecord();

  VCMEncodedFrameCallback& pictures_;
  VCMHardEncoderErrorCallback& failures_;
  VCMHeldOutput* output_;
  VCMEncoderOutputHold* outer_;
  bool open_ = true;
};

class VCMEncoderMotionCallback : public EncoderMotionCallback {
 public:
  void SetNotify(VCMEncoderMotionNotify* notify) { notify_ = notify; }
  void MotionChanged(int32_t motionType, int32_t width, int32_t height) override;

 private:
  std::atomic<VCMEncoderMotionNotify*> notify_{nullptr};
};

// Encoder statistics the generic encoder adds to the codec's.
struct VCMEncodeTimes {
  uint32_t maxMs = 0;
  uint32_t minMs = 100000;
  uint32_t avgMs = 0;
  uint32_t lastMs = 0;
  uint32_t totalMs = 0;
  uint32_t calls = 0;
};

class VCMGenericEncoder {
 public:
  // `encoder` is not owned; `clock` (null: the process clock) must outlive this.
  VCMGenericEncoder(VideoEncoder* encoder, int32_t id, int32_t internalSource,
                    platform::os::Clock* clock = nullptr);
  ~VCMGenericEncoder() = default;
  VCMGenericEncoder(const VCMGenericEncoder&) = delete;
  VCMGenericEncoder& operator=(const VCMGenericEncoder&) = delete;

  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores, uint32_t maxPayloadSize);
  // `frameType` in: the coding module's requested type; out: the type
  // actually asked for (3 when a periodic key frame was due).
  int32_t Encode(const VideoFrame& frame, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t flags);
  int32_t Encode(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo, int32_t* frameType,
                 uint32_t flags);
  int32_t Encode(const VideoTextureFrame& frame, const CodecSpecificInfo* codecInfo,
                 int32_t* frameType, uint32_t flags);
  int32_t Encode(const EncodedImage& frame, const CodecSpecificInfo* codecInfo,
                 int32_t* frameType);
  int32_t SetRates(uint32_t bitRateKbit, uint32_t frameRate);
  uint32_t BitRate() const { return bitRate_; }
  uint32_t FrameRate() const { return frameRate_; }
  int32_t RequestFrame(int32_t frameType);
  int32_t RegisterEncodeCallback(VCMEncodedFrameCallback* callback);
  void RegisterHardEncoderErrorCallback(HardEncoderErrorCallback* callback);
  void RegisterEncoderMotionCallback(EncoderMotionCallback* callback);
  int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback);
  int32_t SetExtendedParameters(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                int32_t p6, int32_t p7);
  int32_t SetEncoderOption(uint32_t option);
  int32_t SetKeyFramePeriod(uint32_t period);
  int32_t SetCodecQuality(uint32_t quality);
  void SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse, uint16_t* markInterval);
  void GetEncodedFrameInfo(double* ratio, double* magnitude);
  int32_t GetResizeResolution(uint32_t width, uint32_t height, uint32_t ratio, uint32_t* outWidth,
                              uint32_t* outHeight);
  // {gap threshold, encode-time threshold} in ms.
  void SetChrEncoderParams(const int32_t params[2]);
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics);
  void TakeDropRequest(int32_t* request);
  int32_t InternalSource() const { return internalSource_; }
  int32_t Reset();
  int32_t Release();

  int32_t CodecType() const { return codecType_; }
  uint32_t KeyFrameIntervalMs() const { return keyFrameIntervalMs_; }
  uint32_t KeyFrameCount() const { return keyFrameCount_; }
  const VCMEncodeTimes& EncodeTimes() const { return times_; }
  uint64_t EncodeGapCount() const { return encodeGapCount_; }
  VideoEncoder* Encoder() const { return encoder_; }

  // The process-wide encode-gap threshold (ms).
  static int32_t EncodeGapThresholdMs();

 private:
  // Reads a texture frame's plane textures (I420: three one-channel
  // planes; NV12: luma and an interleaved two-channel chroma plane) back
  // into `textureImage_`, scaled to the frame's size when the textures are
  // of another size. 0, or -1 for planes that are missing, of a kind this
  // reads not, or that refuse the read.
  int32_t ReadBackTextures(const VideoTextureFrame& frame);
  // Key-frame rules of every form; answers `now`.
  int64_t BeforeEncode(int32_t* frameType, uint32_t width, uint32_t height);
  void AfterEncode(int64_t startMs, int32_t codecType, int32_t result);

  const int32_t id_;
  VideoEncoder* encoder_;
  platform::os::Clock* clock_;
  int32_t codecType_ = kVideoCodecUnknown;
  int32_t isData_ = 0;
  VCMEncodedFrameCallback* callback_ = nullptr;
  uint32_t bitRate_ = 0;
  uint32_t frameRate_ = 0;
  const int32_t internalSource_;
  uint32_t keyFrameIntervalMs_ = 0;
  int64_t lastKeyFrameMs_ = 0;
  int64_t lastEncodeMs_ = 0;
  uint64_t encodeGapCount_ = 0;
  VCMEncodeTimes times_;
  uint32_t keyFrameCount_ = 0;
  uint32_t frameCount0_ = 0;
  uint32_t frameCount1_ = 0;
  uint32_t keyFrameCount2_ = 0;
  uint32_t maxBitRate_ = 0;
  uint32_t minBitRate_ = 0;
  uint32_t statsBitRate_ = 0;
  int32_t captureToEncodeDelay_ = 0;
  int32_t lastWidth_ = 0;
  int32_t lastHeight_ = 0;
  int64_t lastRawFrameMs_ = 0;
  uint64_t userId_ = 0;
  // The picture read back from textures and, when it must be scaled, the
  // read-back planes before scaling; both only grow.
  std::vector<uint8_t> textureImage_;
  std::vector<uint8_t> textureRead_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_GENERIC_ENCODER_H
