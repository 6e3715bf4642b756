// The engine's raw picture record: one memory buffer (normally I420) with its
// time stamps, size, orientation and raw type. Captured, pre-processed,
// decoded and rendered pictures all travel in it between the capturer, the
// encoder objects, the channels, the renderers and the coding layer.
//
// The frame owns its buffer (a CodecAlignedMalloc block). The buffer persists
// across pictures: producers grow it with VerifyAndAllocate only when a
// picture needs more than Size() bytes, so a path whose sizes do not grow
// allocates nothing after its first picture. Frames are not copyable by
// value (that would share the buffer); they change hands with SwapFrame and
// are deep-copied with CopyFrame.
//
// Sizes, strides and lengths handed to the copy functions come from capture
// and decoders and are checked: overflowing or zero sizes, short strides and
// lengths beyond a buffer are refused with kFrameError and leave the frame
// as it was.
//
// No lock: a frame belongs to one thread at a time; owners hand frames
// between threads under their own locks.
#ifndef VIDEO_ENGINE_SYSTEM_VIDEO_FRAME_H
#define VIDEO_ENGINE_SYSTEM_VIDEO_FRAME_H

#include <cstdint>

namespace oxe_engine {

// Raw types of a frame's buffer.
constexpr int32_t kRawTypeI420 = 0;
constexpr int32_t kRawTypeNV12 = 11;
// A frame the encoder object hands to the coding module without
// pre-processing.
constexpr int32_t kRawTypeNoPreprocess = 20;
constexpr int32_t kRawTypeUnset = 99;

// Capture-time kinds.
constexpr int32_t kCaptureTimeRelative = 0;
constexpr int32_t kCaptureTimeAbsolute = 1;

// A rectangle inside a frame (crop).
struct FrameRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Bytes of an I420 picture of width x height: a full Y plane and two chroma
// planes of ceil(width / 2) x ceil(height / 2), so odd sizes keep their last
// chroma column and row. Answers kFrameOk and the size, or kFrameError for a
// zero size or one that does not fit a frame buffer.
int32_t CalcI420BufferSize(uint32_t width, uint32_t height, uint32_t* size);

class VideoFrame {
 public:
  VideoFrame() = default;
  // Frees the buffer (owners may have done so already with FreeBuffer).
  ~VideoFrame();
  VideoFrame(const VideoFrame&) = delete;
  VideoFrame& operator=(const VideoFrame&) = delete;

  uint8_t* Buffer() { return buffer_; }
  const uint8_t* Buffer() const { return buffer_; }
  // Allocated bytes of the buffer; with no buffer the frame holds none,
  // whatever Size() says after FreeBuffer.
  uint32_t Size() const { return size_; }
  // Bytes in use; 0 means the frame holds no picture.
  uint32_t Length() const { return length_; }

  // Makes the buffer hold at least `minimum` bytes. A large enough buffer is
  // kept; a smaller one is replaced by one of exactly `minimum` bytes with
  // the bytes in use copied over. kFrameError (frame unchanged) when the
  // request is above the allocator's limit or the allocation fails.
  int32_t VerifyAndAllocate(uint32_t minimum);
  // Sets the bytes in use; kFrameError when they exceed the buffer.
  int32_t SetLength(uint32_t length);
  // Copies `length` bytes of `data` into the buffer (growing it when needed)
  // and sets the length. kFrameError for null data with a non-zero length.
  int32_t CopyBuffer(const uint8_t* data, uint32_t length);
  // Copies an I420 picture given as three planes with their strides into a
  // packed I420 buffer, and sets width, height, length and raw type I420.
  // kFrameError for zero or oversized dimensions, null planes, or strides
  // shorter than their plane's row.
  int32_t CopyFromI420Planes(uint32_t width, uint32_t height, const uint8_t* y,
                             int32_t stride_y, const uint8_t* u, int32_t stride_u,
                             const uint8_t* v, int32_t stride_v);
  // Deep copy: kFrameError when the source has no buffer or its length
  // exceeds its own buffer; grows the buffer when smaller than the source's
  // length, copies the bytes in use and every other field except the buffer,
  // its size, the first carried byte and the carried value after it. The
  // crop pointer is copied as a pointer.
  int32_t CopyFrame(const VideoFrame& source);
  // Exchanges every field, buffers included.
  void SwapFrame(VideoFrame& other);
  // Clears and frees the buffer and clears the crop pointer; size and
  // length stay as they were.
  void FreeBuffer();

  // Picture description (fields in the record's order after the buffer).
  uint32_t timeStamp = 0;  // RTP time stamp, 90 kHz
  uint64_t captureTimeMs = 0;
  int32_t captureTimeKind = kCaptureTimeRelative;
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t renderTimeMs = 0;
  uint16_t orientation = 0;
  uint8_t carriedByte0 = 0;  // stays with its frame: not taken by CopyFrame
  uint8_t carriedByte1 = 0;
  int32_t carriedValue0 = 0;  // stays with its frame: not taken by CopyFrame
  int32_t rawType = kRawTypeUnset;
  uint32_t targetWidth = 0;   // encode size used instead of width and height
  uint32_t targetHeight = 0;  // for some codecs when both are non-zero
  int64_t beforeEncodeTimeMs = 0;
  int32_t carriedValue1 = 0;
  uint32_t carriedValue2 = 0;
  int32_t carriedValue3 = 0;
  FrameRect crop;
  int32_t carriedValue4 = 0;
  FrameRect* cropRef = nullptr;  // owned elsewhere, never freed here
  uint32_t carriedValue5 = 0;

 private:
  // Bytes the buffer really holds (0 without a buffer).
  uint32_t Capacity() const { return buffer_ != nullptr ? size_ : 0; }

  uint8_t* buffer_ = nullptr;
  uint32_t size_ = 0;
  uint32_t length_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_VIDEO_FRAME_H
