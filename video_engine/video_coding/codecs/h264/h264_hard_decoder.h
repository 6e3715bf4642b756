// The platform's hardware H.264 decoder behind the engine's VideoDecoder,
// in two layers: H264_Applehard_Decoder_Channel, which the codec database
// creates and which forwards every operation, and
// H264_Applehard_Decoder_Driver, which owns a decompression session of the
// codec stand-in (platform/codec).
//
// Each Decode takes one Annex B access unit, rewrites it into the
// length-prefixed form the session takes (H264AnnexBToAvcc, bounded by the
// input and by an output buffer of input + 100 bytes), and on every key
// frame rebuilds the format description and the session from the frame's
// SPS and PPS, so size and parameter-set changes need nothing special.
// Pictures come back through the session's output function and leave
// through the decode-complete callback: with the optimal flow on and a GPU
// device, as the decoder's own pixel buffer with two plane textures
// (DecodedPixelBufferFrame); otherwise as an I420 copy (Decoded). On this
// machine the graphics stand-in has no GPU by default, so pictures leave in
// I420. Uniformly green or grey pictures are dropped. Repeated failures to
// lock the session's pictures (21 within 3 s) re-create the session once,
// at the next Decode, never again.
//
// Locks: the session lock guards the session, the length-prefixed buffer
// and the format description; the decode lock guards the output buffers,
// the texture cache and the parameter-set copies. Decode holds the session
// lock while the session runs the output function (which takes the decode
// lock): the order is session lock, then decode lock. The channel has no
// lock: the generic decoder calls it from one thread at a time.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_DECODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_DECODER_H

#include <atomic>
#include <cstdint>

#include "platform/codec/hw_decompression_session.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/codecs/hard_codec_common.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// The output buffers are sized for 1080p I420 first.
constexpr uint32_t kH264HardDecodeInitialBytes = 1920 * 1080 * 3 / 2;
// Room the length-prefixed buffer has beyond its input.
constexpr uint32_t kH264AvccExtraBytes = 100;
// Lock failures are examined every this many; re-creation is armed when
// two examinations lie at most this far apart.
constexpr int32_t kH264LockFailureStride = 20;
constexpr int64_t kH264LockFailureWindowMs = 2999;
// Results of the green or grey test.
constexpr int32_t kPictureLooksNormal = 0;
constexpr int32_t kPictureGreen = 1;
constexpr int32_t kPictureGrey = 2;

// What H264AnnexBToAvcc found and wrote.
struct H264AvccConversion {
  uint32_t converted = 0;    // bytes written
  uint32_t spsPosition = 0;  // index of the 01 ending the first start code (key frames), 0: none
  uint32_t ppsPosition = 0;  // index of the 01 ending the second one
  uint32_t spsLength = 0;    // measured at the third start code
  uint32_t ppsLength = 0;
  bool parameterSetsMeasured = false;
};

// Rewrites an Annex B access unit as NAL units behind 4-byte big-endian
// lengths. Delta frames: every unit in order. Key frames: the first two
// units (SPS and PPS) are located and measured but not written; the rest
// follow. Reads only `length` bytes of `data` and writes at most `capacity`
// bytes: 0, or -1 when the output would not fit (what fitted stays).
int32_t H264AnnexBToAvcc(const uint8_t* data, uint32_t length, bool keyFrame, uint8_t* out,
                         uint32_t capacity, H264AvccConversion* result);

// The green or grey test over an I420 picture of n bytes: samples the tails
// of the V and Y planes every 500 bytes. kPictureGreen (all zero),
// kPictureGrey (Y 130, chroma 128) or kPictureLooksNormal.
int32_t GreenOrGreyPicture(const uint8_t* buffer, uint32_t n);

struct HardDecodeFrameInfo {
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  int64_t decodeStartMs = 0;
  int32_t frameType = 0;
  HardDecodeFrameInfo* poolNext = nullptr;
  HardDecodeFrameInfo* poolAll = nullptr;
};

class H264_Applehard_Decoder_Driver : public VideoDecoder {
 public:
  H264_Applehard_Decoder_Driver();
  ~H264_Applehard_Decoder_Driver() override;
  H264_Applehard_Decoder_Driver(const H264_Applehard_Decoder_Driver&) = delete;
  H264_Applehard_Decoder_Driver& operator=(const H264_Applehard_Decoder_Driver&) = delete;

  // Does nothing: the first key frame builds the session.
  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  // Reads `image` only: 0 (also for a key frame without SPS and PPS, which
  // is not decoded), or -1.
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool missingFrames,
                 const CodecSpecificInfo* codecInfo, int64_t renderTimeMs,
                 int32_t dropAfterDecode) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  // Stops the driver for good and frees everything; a second call finds
  // nothing to free.
  int32_t Release() override;
  int32_t Reset() override;
  int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics) override;
  int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs) override;
  // The last I420 picture.
  DecodedImage* GetDecodedImage() override;
  // The hardware decoder's own three-value operation: does nothing.
  virtual int32_t SetHardDecodeValues(int32_t first, int32_t second, int32_t third);

  // The session's output function, and the picture handling it runs.
  static void OutputCallback(void* driver, void* frameInfo, int32_t status, uint32_t infoFlags,
                             platform::graphics::PixelBuffer* image,
                             platform::codec::HwTime presentation,
                             platform::codec::HwTime duration);
  void didDecompress(HardDecodeFrameInfo* info, platform::graphics::PixelBuffer* image);

  // Test views.
  platform::codec::HwDecompressionSession* SessionForTesting() const { return session_; }
  uint32_t AvccCapacityForTesting() const { return avccCapacity_; }
  uint32_t SpsLengthForTesting() const { return spsLength_; }
  const uint8_t* SpsForTesting() const { return sps_; }
  uint32_t PpsLengthForTesting() const { return ppsLength_; }
  const uint8_t* PpsForTesting() const { return pps_; }
  bool RecreatePendingForTesting() const { return recreate_.load() != 0; }

 private:
  int32_t PrepareAvccBuffer(uint32_t length);
  int32_t UpdateParameterSets(const uint8_t* data, const H264AvccConversion& conversion);
  int32_t createDecSession();
  int32_t SubmitSample(const EncodedImage& image, uint32_t converted);
  void NoteLockFailure();
  void MetalPath(const HardDecodeFrameInfo& info, platform::graphics::PixelBuffer* image);
  void I420Path(const HardDecodeFrameInfo& info, platform::graphics::PixelBuffer* image);
  bool EnsureOutputBuffers(uint32_t bytes);
  bool CopyToStaging(platform::graphics::PixelBuffer* image, uint32_t width, uint32_t height);

  uint8_t* sps_ = nullptr;
  uint32_t spsLength_ = 0;
  uint8_t* pps_ = nullptr;
  uint32_t ppsLength_ = 0;
  platform::codec::HwFormatDescription* format_ = nullptr;
  DecodedImage decodedImage_;
  uint8_t optimalFlow_ = 1;
  PixelBufferFrame pixelBufferFrame_;
  CriticalSectionWrapper* sessionLock_;
  platform::codec::HwDecompressionSession* session_ = nullptr;
  std::atomic<DecodedImageCallback*> callback_{nullptr};
  uint8_t* staging_ = nullptr;  // NV12 of the current picture
  uint32_t outputBytes_ = 0;    // allocated size of decodedImage_.buffer and staging_
  uint8_t* avcc_ = nullptr;
  uint32_t avccCapacity_ = 0;
  std::atomic<int32_t> stopped_{0};
  CriticalSectionWrapper* decodeLock_;
  int32_t recreateLatch_ = 0;
  int32_t lockFailures_ = 0;
  int64_t lastLockCheckMs_ = 0;
  std::atomic<int32_t> recreate_{0};
  platform::graphics::TextureCache* textureCache_ = nullptr;
  RecordPool<HardDecodeFrameInfo> infoPool_;
};

class H264_Applehard_Decoder_Channel : public VideoDecoder {
 public:
  H264_Applehard_Decoder_Channel();
  ~H264_Applehard_Decoder_Channel() override;
  H264_Applehard_Decoder_Channel(const H264_Applehard_Decoder_Channel&) = delete;
  H264_Applehard_Decoder_Channel& operator=(const H264_Applehard_Decoder_Channel&) = delete;

  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool missingFrames,
                 const CodecSpecificInfo* codecInfo, int64_t renderTimeMs,
                 int32_t dropAfterDecode) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics) override;
  int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs) override;
  // The driver's last I420 picture (the channel keeps none of its own).
  DecodedImage* GetDecodedImage() override;
  virtual int32_t SetHardDecodeValues(int32_t first, int32_t second, int32_t third);

  H264_Applehard_Decoder_Driver* DriverForTesting() { return driver_; }

 private:
  H264_Applehard_Decoder_Driver* driver_;
  DecodedImage emptyImage_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HARD_DECODER_H
