// The encoder of stored-picture streams (settings with data type 4): it
// encodes nothing. Whenever a frame is offered, in any of the four encode
// forms, it sends one pre-encoded key frame of the stored-picture table
// (stored_picture_streams.h), chosen by codec (H.264 for codec types 1 to 3,
// H.265 otherwise) and by a size level derived from the configured size.
//
// The picture goes out stamped with the settings' payload and codec types
// and with the clock's current time: in milliseconds as its capture time (a
// local tick, like a camera's), at 90 kHz as its RTP time stamp (the low 32
// bits), as every picture of a stream is.
//
// Every operation may be called from any thread; one lock serialises set-up,
// callback registration and preparing a picture. The callback's Encoded runs
// on the caller's thread with the lock released (it may call back into the
// encoder); the next picture waits until no delivery of the copy is in
// flight on another thread, and replacing the callback returns once no
// delivery to the replaced one is.
#ifndef VIDEO_ENGINE_VIDEO_CODING_PICTURE_ENCODER_H
#define VIDEO_ENGINE_VIDEO_CODING_PICTURE_ENCODER_H

#include <cstdint>
#include <optional>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/video_coding/stored_picture_streams.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

// Smallest configured size that gets a picture (landscape; a portrait or
// square picture uses the two sides swapped).
constexpr uint32_t kStoredPictureMinLong = 160;
constexpr uint32_t kStoredPictureMinShort = 90;
// RTP time-stamp ticks per millisecond.
constexpr uint64_t kStoredPictureRtpTicksPerMs = 90;

// Size level of a configured picture: 3 from 640 x 360, 2 from 320 x 180,
// else 1 (for a portrait or square picture the sides are swapped).
int32_t StoredPictureLevel(uint32_t width, uint32_t height);

class PictureEncoder : public VideoEncoder {
 public:
  // `clock` (not owned) gives the time; null: the process clock.
  explicit PictureEncoder(platform::os::Clock* clock = nullptr);
  ~PictureEncoder() override;
  PictureEncoder(const PictureEncoder&) = delete;
  PictureEncoder& operator=(const PictureEncoder&) = delete;

  // Takes payload type, codec type and size and chooses the level; 0.
  // Null settings: OXE_VIDEO_CODEC_ERR_PARAMETER.
  int32_t InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                     uint32_t maxPayloadSize) override;
  // All four forms ignore their arguments and send the stored picture: 0,
  // or -1 without a callback, with a configured size below the minimum, or
  // without a stored picture for the codec and level.
  int32_t Encode(const RawImage& image, const CodecSpecificInfo* codecInfo,
                 int32_t* frameType, uint32_t skip) override;
  int32_t EncodeTexture(const VideoTextureFrame& frame,
                        const CodecSpecificInfo* codecInfo, int32_t* frameType,
                        uint32_t skip) override;
  int32_t EncodePixelBuffer(PixelBufferFrame& frame,
                            const CodecSpecificInfo* codecInfo,
                            int32_t* frameType, uint32_t skip) override;
  int32_t EncodeCodedFrame(const EncodedImage& image,
                           const CodecSpecificInfo* codecInfo,
                           int32_t* frameType) override;
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* callback) override;
  // The last size sent, the pictures sent as frame and key-frame counts, 0
  // bytes. -1 for a null record.
  int32_t GetEncoderStatistics(VideoEncoderStatistics* statistics) override;
  int32_t Release() override { return OXE_VIDEO_CODEC_OK; }
  int32_t Reset() override { return OXE_VIDEO_CODEC_OK; }
  int32_t SetRates(uint32_t, uint32_t) override { return OXE_VIDEO_CODEC_OK; }

  int32_t Level() const;
  bool IsH264() const;

 private:
  int32_t SendStoredPicture();
  // Enters the lock once no delivery is in flight on another thread.
  void LockWithoutDeliveries() const;
  // Under the lock: fills `out` over the copy of the stored picture; on
  // success enters `delivery` and answers the callback to call.
  int32_t PreparePicture(EncodedImage* out, std::optional<CallGate::Call>* delivery,
                         EncodedImageCallback** callback);

  platform::os::Clock* const clock_;
  CriticalSectionWrapper* const lock_;
  // Marks every delivery of the copy.
  mutable CallGate deliveries_;
  EncodedImageCallback* callback_ = nullptr;
  uint8_t payloadType_ = 0;
  int32_t codecType_ = kVideoCodecUnknown;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  uint32_t sentWidth_ = 0;
  uint32_t sentHeight_ = 0;
  bool h264_ = false;
  int32_t level_ = kStoredPictureLevelMin;
  uint64_t picturesSent_ = 0;
  // The encoder's own copy of the picture it sends: the callback may
  // rewrite the bytes it is handed (the SEI removal of hardware H.264
  // output does), which must never reach the process-wide table.
  uint8_t* copy_ = nullptr;
  uint32_t copySize_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_PICTURE_ENCODER_H
