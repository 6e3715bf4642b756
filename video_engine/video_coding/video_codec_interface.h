// The two abstract classes every codec of the video engine sits behind,
// software or hardware, H.264 or H.265: VideoEncoder and VideoDecoder. The
// generic encoder and decoder and the codec database hold codecs only
// through them. Also here: the raw input picture (RawImage), the callbacks
// through which codecs hand results back, the decoded-picture record, the
// statistics records the codecs fill, and the result codes all codecs share.
//
// Operations are declared in the order callers rely on; an operation with a
// body is a default that an implementation may keep.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_INTERFACE_H
#define VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_INTERFACE_H

#include <cstdint>

#include "video_engine/system/textures_array.h"
#include "video_engine/video_coding/encoded_image.h"
#include "video_engine/video_coding/video_codec.h"

namespace oxe_engine {

class PixelBufferFrame;
class ControlVideoSourceCallback;  // the capturer's control interface
struct RTPFragmentationHeader;     // encoders always pass null

// Result codes shared by all codecs.
constexpr int32_t OXE_VIDEO_CODEC_OK = 0;
constexpr int32_t OXE_VIDEO_CODEC_ERROR = -1;
constexpr int32_t OXE_VIDEO_CODEC_MEMORY = -3;
constexpr int32_t OXE_VIDEO_CODEC_ERR_PARAMETER = -4;
// A hardware encoder that could not create its session too often.
constexpr int32_t OXE_VIDEO_CODEC_HARDWARE_UNUSABLE = -6;
constexpr int32_t OXE_VIDEO_CODEC_UNINITIALIZED = -7;  // or no callback
constexpr int32_t OXE_VIDEO_CODEC_ERR_INPUT_BUFFER = -8;  // missing input
constexpr int32_t OXE_VIDEO_CODEC_DECODER_ERROR = -15;
constexpr int32_t OXE_VIDEO_CODEC_CREATE_FAILED = -20;  // create or control
constexpr int32_t OXE_VIDEO_CODEC_DECODER_STREAM_ERROR = -30;
constexpr int32_t OXE_VIDEO_CODEC_INIT_MEMORY = -32;  // allocation at init

// `SetRates` frame rate that keeps the current one.
constexpr uint32_t kKeepFrameRate = 0xFFFFFFFFu;
// `SetKeyFramePeriod` / `SetCodecQuality` value restoring the configured one.
constexpr uint32_t kRestoreConfigured = 0xFFFF;
// Answer of the default `GetEncoderHint`.
constexpr int32_t kDefaultEncoderHint = 1;

// Decode states of the decoded-picture record.
constexpr uint32_t kDecodeStateNormal = 0;
constexpr uint32_t kDecodeStateIncomplete = 2;

// Codec-specific information that travels with a frame. The engine's codecs
// carry none of their own; the type word lets a wrapper tell whose it is.
struct CodecSpecificInfo {
  int32_t codecType = kVideoCodecUnknown;
  // A requested encode size (0: none); the hardware encoders re-create
  // their session at it when it differs from their own.
  uint32_t width = 0;
  uint32_t height = 0;
};

// The raw picture handed to an encoder. The generic encoder builds it from
// the engine's VideoFrame; the encoder reads it during Encode only (a
// software encoder copies what it needs later).
struct RawImage {
  uint32_t _width = 0;
  uint32_t _height = 0;
  uint32_t _timeStamp = 0;  // RTP, 90 kHz
  int64_t _captureTimeMs = 0;
  int32_t _captureTimeKind = 0;  // 1: absolute wall-clock time
  // I420, rows packed: Y (width x height), then U and V (a quarter each).
  uint8_t* _buffer = nullptr;
  uint32_t _length = 0;
  uint32_t _size = 0;
  uint16_t _rotation = 0;
  // Size to encode at; the hardware encoders refuse a picture where either
  // is 0.
  uint32_t _outputWidth = 0;
  uint32_t _outputHeight = 0;
  int64_t _submitTimeMs = 0;  // strictly increasing per generic encoder
  int64_t _beforeEncodeTimeMs = 0;  // 0: no encode-delay measurement
};

// Answers whether `image` holds a whole I420 picture of its own width and
// height: a buffer, `_length` within `_size`, and at least the I420 byte
// count. Encoders check this before reading the planes.
bool RawImageHoldsI420(const RawImage& image);

// A picture held in GPU textures, for encoders that read textures.
struct VideoTextureFrame {
  TexturesArray textures;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t timeStamp = 0;
  int64_t captureTimeMs = 0;
  uint16_t rotation = 0;
};

// The picture a decoder delivers (also answered by GetDecodedImage). The
// buffer belongs to the decoder; a receiver copies what it keeps.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t _timeStamp = 0;
  int64_t captureTimeMs = 0;  // the encoded image's _captureTimeMs
  uint8_t* buffer = nullptr;  // I420
  uint32_t length = 0;
  uint32_t size = 0;
  uint32_t decodeState = kDecodeStateNormal;
  uint16_t rotation = 0;
  int64_t decodeTraceTimeMs = 0;
};

// What Decode reports about the picture: the displayed size (swapped for a
// rotation of 90 or 270 degrees) and the I420 byte count.
struct DecodedPictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytes = 0;
};

// The part of the engine's encoder statistics that the generic encoder and
// the codecs fill. Times in milliseconds, rates in kbit/s.
struct VideoEncoderStatistics {
  uint32_t bitRate = 0;
  uint32_t maxBitRate = 0;
  uint32_t minBitRate = 0;
  uint32_t frameRate = 0;
  uint32_t frameCount = 0;
  uint32_t keyFrameCount = 0;
  uint64_t byteCount = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t encodeTimeAvg = 0;  // published window average
  uint32_t encodeTimeMin = 0;
  uint32_t encodeTimeMax = 0;
  uint32_t encodeTimeLifetimeAvg = 0;
  uint32_t slowEncodeCount = 0;
  uint32_t lastEncodeDelay = 0;     // now minus the picture's before-encode
  uint32_t lastEncodeDuration = 0;  // hardware encoders
  uint32_t reserved0 = 0;           // cleared by the generic encoder
  uint32_t reserved1 = 0;
  uint64_t encodeGapCount = 0;
  int32_t captureToEncodeDelay = 0;
  uint64_t framesToEncoder = 0;
  uint32_t trafficShapingDrops = 0;
  uint32_t inputFrameRate = 0;
};

// The decode-time part of the engine's decoder statistics.
struct VideoDecoderStatistics {
  uint32_t decodeTimeAvg = 0;
  uint32_t decodeTimeMin = 0;
  uint32_t decodeTimeMax = 0;
  uint32_t decodeTimeLifetimeAvg = 0;
  uint32_t slowDecodeCount = 0;
};

// Receives every finished encoded picture of an encoder.
class EncodedImageCallback {
 public:
  virtual ~EncodedImageCallback() = default;
  // Once per finished frame, with the encoder's own EncodedImage (valid
  // only during the call).
  virtual int32_t Encoded(const EncodedImage& image,
                          const CodecSpecificInfo* codecInfo,
                          const RTPFragmentationHeader* fragmentation) = 0;
  // Just before Encoded, with the source picture and the size the encoder
  // was configured for (in the order the encoder stamps its output).
  virtual int32_t OnRawFrameEncoded(const RawImage& image, uint32_t first,
                                    uint32_t second) = 0;
  // Asked at every Encode; true forces the next frame to be an IDR frame.
  virtual bool IsKeyFrameNeeded() = 0;
  // Lets the receiver hand a drop request back; nothing by default.
  virtual void TakeDropRequest(int32_t* request) { (void)request; }
};

// Receives every decoded picture of a decoder.
class DecodedImageCallback {
 public:
  virtual ~DecodedImageCallback() = default;
  // Once per output picture; `frameFlag` is the input image's `_frameType`.
  virtual int32_t Decoded(DecodedImage& image, int32_t frameFlag) = 0;
  // A hardware decoder's picture that stays in its pixel buffer (with GPU
  // textures); receivers that take only I420 keep the default, which
  // refuses it.
  virtual int32_t DecodedPixelBufferFrame(PixelBufferFrame& frame, int32_t frameFlag) {
    (void)frame;
    (void)frameFlag;
    return OXE_VIDEO_CODEC_ERROR;
  }
};

// A hardware encoder's failure notice.
class HardEncoderErrorCallback {
 public:
  virtual ~HardEncoderErrorCallback() = default;
  virtual void HardEncoderError(int32_t code) = 0;
};

// An encoder's motion notice.
class EncoderMotionCallback {
 public:
  virtual ~EncoderMotionCallback() = default;
  virtual void MotionChanged(int32_t motionType, int32_t width,
                             int32_t height) = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;

  virtual int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                             uint32_t maxPayloadSize) = 0;
  // `frameType` in: the requested codec-level type; out: 0 when the last
  // frame that went out was a key frame.
  virtual int32_t Encode(const RawImage& image,
                         const CodecSpecificInfo* codecInfo,
                         int32_t* frameType, uint32_t skip) = 0;
  virtual int32_t EncodeTexture(const VideoTextureFrame& frame,
                                const CodecSpecificInfo* codecInfo,
                                int32_t* frameType, uint32_t skip);
  virtual int32_t EncodePixelBuffer(PixelBufferFrame& frame,
                                    const CodecSpecificInfo* codecInfo,
                                    int32_t* frameType, uint32_t skip);
  virtual int32_t EncodeCodedFrame(const EncodedImage& image,
                                   const CodecSpecificInfo* codecInfo,
                                   int32_t* frameType);
  virtual int32_t RegisterEncodeCompleteCallback(
      EncodedImageCallback* callback) = 0;
  virtual void RegisterHardEncoderErrorCallback(
      HardEncoderErrorCallback* callback);
  virtual void RegisterEncoderMotionCallback(EncoderMotionCallback* callback);
  virtual int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Reset() = 0;
  // kbit/s; kKeepFrameRate keeps the frame rate.
  virtual int32_t SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) = 0;
  virtual int32_t SetEncoderOption(uint32_t option);
  virtual int32_t RegisterControlVideoSourceCallback(
      ControlVideoSourceCallback* callback);
  virtual int32_t SetExtendedParameters(int32_t p1, int32_t p2, int32_t p3,
                                        int32_t p4, int32_t p5, int32_t p6,
                                        int32_t p7);
  virtual int32_t ReservedHookA();
  virtual int32_t ReservedHookB();
  // The motion measures of the last encoded frame: a ratio, then a
  // magnitude. The default leaves both as they are.
  virtual void GetEncodedFrameInfo(double* ratio, double* magnitude);
  // kRestoreConfigured restores the configured period.
  virtual int32_t SetKeyFramePeriod(uint32_t period);
  virtual int32_t SetCodecQuality(uint32_t quality);
  // Default: ratio 0 gives OXE_VIDEO_CODEC_ERR_PARAMETER and writes nothing;
  // otherwise width / ratio and height / ratio.
  virtual int32_t GetResizeResolution(int32_t width, uint32_t height,
                                      uint32_t ratio, int32_t* outWidth,
                                      uint32_t* outHeight);
  virtual int32_t SetEncodeTimeThreshold(const int32_t* thresholdMs);
  virtual int32_t GetEncoderHint();
  virtual void SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                           uint16_t* markInterval);
  virtual int32_t ReservedHookC();
};

class VideoDecoder {
 public:
  virtual ~VideoDecoder() = default;

  virtual int32_t InitDecode(const VideoCodec* settings,
                             int32_t numberOfCores) = 0;
  // `renderTimeMs` 1 suppresses the empty-input log; `dropAfterDecode` 1
  // decodes without delivering. `missingFrames` and `codecInfo` are not
  // used by the engine's decoders.
  virtual int32_t Decode(const EncodedImage& image, DecodedPictureSize* size,
                         bool missingFrames,
                         const CodecSpecificInfo* codecInfo,
                         int64_t renderTimeMs, int32_t dropAfterDecode) = 0;
  virtual int32_t RegisterDecodeCompleteCallback(
      DecodedImageCallback* callback) = 0;
  virtual void SetDecoderOption(int32_t option);
  virtual int32_t Release() = 0;
  virtual int32_t Reset() = 0;
  virtual int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics) = 0;
  virtual int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs) = 0;
  virtual DecodedImage* GetDecodedImage() = 0;
  virtual int32_t SetNativeWindow(void* window, int32_t flag);
  virtual void* GetNativeWindow();
  virtual int32_t ReservedDecoderHookA();
  virtual int32_t ReservedDecoderHookB();
  virtual int32_t ReservedDecoderHookC();
  virtual int32_t ReservedDecoderHookD();
};

// True when the first NAL unit of an H.264 access unit is a reference
// (nal_ref_idc non-zero): its header byte follows a 4-byte start code
// 00 00 00 01, or else is taken at index 3 (behind 00 00 01). Bytes come
// from encoders: a buffer too short to hold that byte answers false.
bool IsReferenceNalUnit(const uint8_t* data, uint32_t length);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VIDEO_CODEC_INTERFACE_H
