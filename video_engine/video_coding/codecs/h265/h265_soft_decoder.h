// The software H.265 decoder behind the engine's VideoDecoder interface.
// It also decodes screen-content streams: a data stream (settings bIsData)
// turns the decoder's screen-content tools on.
//
// Each Decode hands the whole access unit to the decoder in one call and
// delivers at most one I420 picture to the registered callback. The
// decoder removes emulation-prevention bytes in place, so the input
// image's bytes are not preserved across Decode.
//
// Threads: a decode lock serialises Decode with InitDecode, Release and
// Reset; a callback lock lets another thread replace the callback while a
// decode runs. The picture is handed to the callback after the decode lock
// is released, so the callback may call the setters (Reset, Release, a new
// callback) from inside the delivery; the picture buffer stays untouched by
// other threads until the delivery returns, and replacing the callback
// returns once no delivery to the replaced one is in flight on another
// thread. The output buffer only grows, so steady decoding allocates
// nothing beyond what the decoder itself does.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_DECODER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_DECODER_H

#include <cstdint>
#include <optional>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/video_coding/codec_timing_statistics.h"
#include "video_engine/video_coding/video_codec_interface.h"

struct QZ265D_DecObj;

namespace oxe_engine {

class CriticalSectionWrapper;

class H265SoftDecoder : public VideoDecoder {
 public:
  // `clock` times the decode calls (null: the process clock).
  explicit H265SoftDecoder(uint64_t uiDecoderUserId, platform::os::Clock* clock = nullptr);
  ~H265SoftDecoder() override;
  H265SoftDecoder(const H265SoftDecoder&) = delete;
  H265SoftDecoder& operator=(const H265SoftDecoder&) = delete;

  int32_t InitDecode(const VideoCodec* settings, int32_t numberOfCores) override;
  // `dropAfterDecode` is ignored: every decoded picture is delivered.
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool missingFrames,
                 const CodecSpecificInfo* codecInfo, int64_t renderTimeMs,
                 int32_t dropAfterDecode) override;
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* callback) override;
  int32_t Release() override;
  int32_t Reset() override;
  int32_t GetDecoderStatistics(VideoDecoderStatistics* statistics) override;
  int32_t SetDecodeTimeThreshold(const int32_t* thresholdMs) override;
  DecodedImage* GetDecodedImage() override;

  // I420 bytes the output buffer needs for a picture: both sizes plus 8,
  // rounded down to a multiple of 8, times 3 / 2, with bit 3 set.
  static uint64_t OutputBufferSize(uint32_t width, uint32_t height);

  // Threads waiting for a delivery in flight to end (tests).
  int WaitingForDeliveriesForTesting() { return deliveries_.WaitingForTesting(); }

 private:
  // Enters the decode lock once no delivery of the picture is in flight on
  // another thread.
  void LockWithoutDeliveries();
  int32_t InitDecodeLocked(const VideoCodec* settings, int32_t numberOfCores);
  int32_t ReleaseLocked();
  int32_t ResetLocked();
  // Under the decode lock: decodes the image into the picture; when a
  // picture is to be delivered, enters `delivery` and answers the callback
  // and frame type to call it with.
  int32_t DecodeLocked(const EncodedImage& image, DecodedPictureSize* size, int64_t renderTimeMs,
                       std::optional<CallGate::Call>* delivery, DecodedImageCallback** callback,
                       int32_t* frameType);
  int32_t PreparePicture(const EncodedImage& image, DecodedPictureSize* size, uint32_t width,
                         uint32_t height, uint32_t yStride, uint32_t uvStride, const uint8_t* y,
                         const uint8_t* u, const uint8_t* v);

  CriticalSectionWrapper* decodeLock_;
  CriticalSectionWrapper* callbackLock_;
  // Marks every delivery of the picture.
  CallGate deliveries_;
  platform::os::Clock* clock_;
  DecodedImageCallback* callback_ = nullptr;
  QZ265D_DecObj* decoder_ = nullptr;
  DecodedImage picture_;
  VideoCodec settings_{};
  bool haveSettings_ = false;
  int32_t numberOfCores_ = 1;
  bool inited_ = false;
  uint32_t decodeState_ = kDecodeStateNormal;
  uint32_t carriedDecodeState_ = kDecodeStateNormal;
  uint16_t lastRotation_ = 0;
  int32_t frameType_ = 0;
  uint32_t lastTimeStamp_ = 0;
  CodecTimingStatistics timing_;
  uint64_t decoderUserId_;
  int32_t isData_ = 0;
  uint32_t userValue_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H265_H265_SOFT_DECODER_H
