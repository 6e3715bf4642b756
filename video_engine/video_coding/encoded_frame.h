// The decoding side's encoded frame: an EncodedImage plus what the receive
// path adds (render time, missing-frame flag, codec-specific information,
// codec type) and, unlike EncodedImage, optional ownership of its buffer.
// The decode path's frame buffer derives from it.
//
// Buffer reuse: Reset keeps the buffer and its size, and VerifyAndAllocate
// only allocates when a frame needs more than `_size` bytes, so a frame
// reused for pictures whose sizes do not grow allocates nothing after its
// first picture.
//
// Not thread-safe: a frame belongs to one thread at a time.
#ifndef VIDEO_ENGINE_VIDEO_CODING_ENCODED_FRAME_H
#define VIDEO_ENGINE_VIDEO_CODING_ENCODED_FRAME_H

#include <cstdint>

#include "video_engine/video_coding/encoded_image.h"

namespace oxe_engine {

struct CodecSpecificInfo;

// Bytes VerifyAndAllocate adds behind the requested size (room for a
// decoder that reads a few bytes past the end of an access unit).
constexpr uint32_t kEncodedFramePadding = 4;
// Largest size VerifyAndAllocate accepts: the request plus its padding must
// fit a uint32 and stay a sane picture size.
constexpr uint32_t kEncodedFrameMaxSize = 0x7FFFFFEFu;

class VCMEncodedFrame : public EncodedImage {
 public:
  VCMEncodedFrame() = default;
  // Shares `source`'s bytes without owning them: every EncodedImage field is
  // copied, then `_length` and `_size` become 0 (the creator sets `_length`
  // afterwards). The added fields take their defaults.
  explicit VCMEncodedFrame(const EncodedImage& source);
  // A frame may own its buffer: it is neither copied nor assigned.
  VCMEncodedFrame(const VCMEncodedFrame&) = delete;
  VCMEncodedFrame& operator=(const VCMEncodedFrame&) = delete;
  // Resets, frees an owned buffer, clears the pointer.
  ~VCMEncodedFrame() override;

  // The engine frame type of `_frameType`.
  virtual int32_t EngineFrameType() const;
  // Clears the picture description and keeps `_buffer`, `_size` and
  // `_ownsBuffer`, so the buffer is reused by the next picture.
  virtual void Reset();

  // Makes `_buffer` hold at least `minimumSize` bytes. Enough room: 0,
  // nothing changes. Otherwise a block of minimumSize + kEncodedFramePadding
  // bytes replaces the buffer: the old `_size` bytes are copied into it, an
  // owned old buffer is freed, `_size` becomes minimumSize and the frame owns
  // the block. -1 (frame unchanged) when the allocation fails or the size is
  // above kEncodedFrameMaxSize.
  int32_t VerifyAndAllocate(uint32_t minimumSize);

  // Copies `length` bytes of `data` into the frame's buffer (growing it
  // first) and sets `_length`. -1 (frame unchanged) for null data with a
  // non-zero length or when the buffer cannot grow. A shared buffer is never
  // written: the frame first takes a buffer of its own.
  int32_t CopyPayload(const uint8_t* data, uint32_t length);
  // Appends `length` bytes behind `_length` (packets of one frame arriving in
  // order); the buffer grows at least twofold when it must grow. -1 (frame unchanged) on null data, a length sum that overflows,
  // or a failed growth.
  int32_t AppendPayload(const uint8_t* data, uint32_t length);
  // Sets `_length`; -1 (unchanged) when it exceeds `_size` or there is no
  // buffer to hold a non-zero length.
  int32_t SetLength(uint32_t length);

  int64_t _renderTimeMs = -1;  // -1: not set
  uint32_t _framesMissing = 0;  // 1: frames are missing before this one
  CodecSpecificInfo* _codecInfo = nullptr;  // handed to the decoder
  int32_t _frameCodecType = kVideoCodecUnknown;
  // 1: `_buffer` came from VerifyAndAllocate and is freed by this frame.
  uint32_t _ownsBuffer = 0;

 private:
  void FreeOwnedBuffer();
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_ENCODED_FRAME_H
