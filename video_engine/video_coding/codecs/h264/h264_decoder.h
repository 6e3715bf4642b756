// H264Decoder: the engine's VideoDecoder over the project's software H.264
// decoder (the IQZ264D_ functions). The generic decoder hands it one
// complete access unit per Decode call; the wrapper cuts the unit into the
// pieces the decoder takes (one NAL unit each, with any units the decoder
// does not act on kept behind the unit before them), decodes them, copies
// each finished picture into its own I420 buffer and hands it to the
// registered DecodedImageCallback.
//
// Threads: no lock of its own. One channel thread calls Decode and the
// setters; Decoded runs on that thread, and the callback may call the
// setters (Reset, a new or no callback, the time threshold) from inside it. The output buffer comes from the
// engine's codec allocator and only grows, so a stream of one size
// allocates nothing per frame beyond what the decoder itself does.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_DECODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_DECODER_H

#include <cstdint>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "platform/os/step_clock.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Rotation value of an EncodedImage that keeps the last one.
constexpr uint16_t kRotationUnchanged = 0xFFFF;

// Bytes the output buffer needs for a picture: both sides raised to a
// multiple of 8, as I420, with bit 3 set.
uint32_t H264DecodedBufferSize(uint32_t width, uint32_t height);

class H264Decoder : public VideoDecoder {
 public:
  // `clock` times the decode calls (null: the process clock); it must
  // outlive the decoder.
  explicit H264Decoder(uint64_t uiDecoderUserId, platform::os::Clock* clock = nullptr);
  ~H264Decoder() override;
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool missingFrames,
                 const CodecSpecificInfo* codecInfo, int64_t renderTimeMs,
                 int32_t dropAfterDecode) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics) override;
  int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs) override;
  DecodedImage* GetDecodedImage() override;

 private:
  // Decodes one piece; answers 0, or the code that ends the Decode call.
  int32_t DecodePiece(const uint8_t* piece, int32_t length, int32_t* bytesUsed,
                      bool* picture);
  // Copies the decoder's output picture into decodedImage_.
  int32_t CopyPicture(const QZ264D_OutArgs& out);
  // Delivers (or drops) the copied picture; true when Decode must return.
  bool Deliver(const EncodedImage& image, bool consumed, DecodedPictureSize* size,
               int32_t dropAfterDecode, int32_t* result);
  static int32_t MapDecodeError(QZ264_ErrorCode code);

  const uint64_t uiDecoderUserId_;
  platform::os::Clock* clock_;
  int32_t traceId_ = -1;
  IQZ264D_HANDLE codec_ = nullptr;
  DecodedImageCallback* callback_ = nullptr;
  VideoCodec settings_{};
  bool haveSettings_ = false;
  int32_t numberOfCores_ = 0;
  int32_t bIsData_ = 0;
  bool inited_ = false;
  DecodedImage decodedImage_;
  QZ264D_OutArgs outArgs_{};
  uint32_t decodeState_ = kDecodeStateNormal;
  uint32_t lastDecodeState_ = kDecodeStateNormal;
  uint16_t lastRotation_ = 0;
  uint32_t lastTimeStamp_ = 0;
  CodecTimingStatistics timing_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_DECODER_H
