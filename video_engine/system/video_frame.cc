/*
 * Computes packed I420 sizes and manages the pixel buffer of a picture through growing, filling,
 * copying, swapping and freeing. VerifyAndAllocate is the one place that allocates; the three copy
 * functions check their input, call it for room, move the bytes, and set the length and
 * description last. Freeing nulls the pointer but keeps size and length, so code that needs the
 * real room tests the pointer or asks Capacity().
 */
#include "video_engine/system/video_frame.h"

#include <cstring>
#include <utility>

#include "support/securec/securec.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/frame_errors.h"

namespace oxe_engine {

namespace {

// Rounds up without computing value + 1, which would wrap to 0 for the largest uint32_t. 5 gives 2
// + 1 = 3, 4 gives 2 + 0 = 2.
uint32_t HalfUp(uint32_t value) { return value / 2 + (value & 1); }

// Copies `rows` rows of `row_bytes` from a plane with `stride` into a packed
// plane.
void CopyPlane(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t row_bytes,
               uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r) {
    // Only the visible bytes are taken; advancing by the stride then skips any padding at the end
    // of the source row.
    std::memcpy(dst, src, row_bytes);
    dst += row_bytes;
    src += stride;
  }
}

}  // namespace

int32_t CalcI420BufferSize(uint32_t width, uint32_t height, uint32_t* size) {
  if (size == nullptr || width == 0 || height == 0) {
    return kFrameError;
  }
  // Widening before multiplying matters: 65536 x 65536 would wrap to 0 in 32 bits. For 5 x 3 the
  // luma is 15, one chroma plane 3 x 2 = 6, and the total 15 + 12 = 27.
  const uint64_t luma = static_cast<uint64_t>(width) * height;
  const uint64_t chroma = static_cast<uint64_t>(HalfUp(width)) * HalfUp(height);
  const uint64_t total = luma + 2 * chroma;
  if (total > kCodecAlignedMaxSize) {
    return kFrameError;
  }
  *size = static_cast<uint32_t>(total);
  return kFrameOk;
}

VideoFrame::~VideoFrame() { FreeBuffer(); }

int32_t VideoFrame::VerifyAndAllocate(uint32_t minimum) {
  // The pointer test is needed because size_ keeps its old value after FreeBuffer and alone would
  // report room that is gone.
  if (buffer_ != nullptr && size_ >= minimum) {
    return kFrameOk;
  }
  auto* grown = static_cast<uint8_t*>(CodecAlignedMalloc(minimum));
  if (grown == nullptr) {
    return kFrameError;
  }
  if (buffer_ != nullptr) {
    // Reaching this point with a buffer means size_ < minimum, so the kept bytes fit the new
    // block.
    const uint32_t keep = length_ < size_ ? length_ : size_;
    if (keep > 0 && memcpy_s(grown, minimum, buffer_, keep) != EOK) {
      CodecAlignedFree(grown);
      return kFrameError;
    }
    // The old block goes only after the copy succeeded, so both failure paths above leave the
    // frame with its picture.
    CodecAlignedFree(buffer_);
  }
  buffer_ = grown;
  size_ = minimum;
  if (length_ > size_) {
    length_ = 0;  // a stale length after FreeBuffer describes no bytes here
  }
  return kFrameOk;
}

int32_t VideoFrame::SetLength(uint32_t length) {
  // Without a buffer the capacity is 0, so only a length of 0 is accepted then.
  if (length > Capacity()) {
    return kFrameError;
  }
  length_ = length;
  return kFrameOk;
}

int32_t VideoFrame::CopyBuffer(const uint8_t* data, uint32_t length) {
  if (data == nullptr && length != 0) {
    return kFrameError;
  }
  // An empty copy keeps the allocation for the next picture.
  if (length == 0) {
    length_ = 0;
    return kFrameOk;
  }
  // The bytes are already in place, as when a producer wrote straight into Buffer(). Only the
  // length changes, and memcpy_s is not handed overlapping ranges.
  if (data == buffer_ && length <= Capacity()) {
    length_ = length;
    return kFrameOk;
  }
  if (VerifyAndAllocate(length) != kFrameOk) {
    return kFrameError;
  }
  if (memcpy_s(buffer_, size_, data, length) != EOK) {
    return kFrameError;
  }
  length_ = length;
  return kFrameOk;
}

int32_t VideoFrame::CopyFromI420Planes(uint32_t width, uint32_t height, const uint8_t* y,
                                       int32_t stride_y, const uint8_t* u, int32_t stride_u,
                                       const uint8_t* v, int32_t stride_v) {
  uint32_t needed = 0;
  if (CalcI420BufferSize(width, height, &needed) != kFrameOk) {
    return kFrameError;
  }
  const uint32_t chroma_width = HalfUp(width);
  const uint32_t chroma_height = HalfUp(height);
  // Negative strides are refused before the casts: -1 would become 4294967295 and pass the width
  // comparison.
  if (y == nullptr || u == nullptr || v == nullptr || stride_y < 0 || stride_u < 0 ||
      stride_v < 0 || static_cast<uint32_t>(stride_y) < width ||
      static_cast<uint32_t>(stride_u) < chroma_width ||
      static_cast<uint32_t>(stride_v) < chroma_width) {
    return kFrameError;
  }
  // The source planes must not live in this frame's own buffer, which may be
  // replaced below.
  if (VerifyAndAllocate(needed) != kFrameOk) {
    return kFrameError;
  }
  // The planes are packed without gaps in the order Y, U, V. For 5 x 3, Y starts at 0, U at 15 and
  // V at 21, ending at 27, which is the size computed above.
  uint8_t* dst = buffer_;
  CopyPlane(dst, y, stride_y, width, height);
  dst += static_cast<size_t>(width) * height;
  CopyPlane(dst, u, stride_u, chroma_width, chroma_height);
  dst += static_cast<size_t>(chroma_width) * chroma_height;
  CopyPlane(dst, v, stride_v, chroma_width, chroma_height);
  // Time stamps, orientation and crop are not touched here, so they still describe the previous
  // picture until the caller sets them.
  length_ = needed;
  this->width = width;
  this->height = height;
  rawType = kRawTypeI420;
  return kFrameOk;
}

int32_t VideoFrame::CopyFrame(const VideoFrame& source) {
  if (&source == this) {
    return kFrameOk;
  }
  if (source.buffer_ == nullptr || source.length_ > source.size_) {
    return kFrameError;
  }
  // A source with length 0 still passes on its description; this frame then keeps whatever buffer
  // it has.
  if (source.length_ > 0) {
    if (VerifyAndAllocate(source.length_) != kFrameOk) {
      return kFrameError;
    }
    if (memcpy_s(buffer_, size_, source.buffer_, source.length_) != EOK) {
      return kFrameError;
    }
  }
  // Description fields change only once the bytes have arrived, so a refused copy never pairs new
  // dimensions with old pixels. A field added to the class needs a line here and in SwapFrame.
  length_ = source.length_;
  timeStamp = source.timeStamp;
  captureTimeMs = source.captureTimeMs;
  captureTimeKind = source.captureTimeKind;
  width = source.width;
  height = source.height;
  renderTimeMs = source.renderTimeMs;
  orientation = source.orientation;
  carriedByte1 = source.carriedByte1;
  rawType = source.rawType;
  targetWidth = source.targetWidth;
  targetHeight = source.targetHeight;
  beforeEncodeTimeMs = source.beforeEncodeTimeMs;
  carriedValue1 = source.carriedValue1;
  carriedValue2 = source.carriedValue2;
  carriedValue3 = source.carriedValue3;
  crop = source.crop;
  carriedValue4 = source.carriedValue4;
  // Both frames now refer to the same rectangle, so its owner must keep it alive for as long as
  // either uses it.
  cropRef = source.cropRef;
  carriedValue5 = source.carriedValue5;
  return kFrameOk;
}

void VideoFrame::SwapFrame(VideoFrame& other) {
  if (&other == this) {
    return;
  }
  // Pointer, size and length move together, so each block stays paired with its own size; nothing
  // is allocated and the swap cannot fail.
  std::swap(buffer_, other.buffer_);
  std::swap(size_, other.size_);
  std::swap(length_, other.length_);
  std::swap(timeStamp, other.timeStamp);
  std::swap(captureTimeMs, other.captureTimeMs);
  std::swap(captureTimeKind, other.captureTimeKind);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(renderTimeMs, other.renderTimeMs);
  std::swap(orientation, other.orientation);
  std::swap(carriedByte0, other.carriedByte0);
  std::swap(carriedByte1, other.carriedByte1);
  std::swap(carriedValue0, other.carriedValue0);
  std::swap(rawType, other.rawType);
  std::swap(targetWidth, other.targetWidth);
  std::swap(targetHeight, other.targetHeight);
  std::swap(beforeEncodeTimeMs, other.beforeEncodeTimeMs);
  std::swap(carriedValue1, other.carriedValue1);
  std::swap(carriedValue2, other.carriedValue2);
  std::swap(carriedValue3, other.carriedValue3);
  std::swap(crop, other.crop);
  std::swap(carriedValue4, other.carriedValue4);
  std::swap(cropRef, other.cropRef);
  std::swap(carriedValue5, other.carriedValue5);
}

// May be called repeatedly, the destructor included: a second call finds a null pointer and frees
// nothing.
void VideoFrame::FreeBuffer() {
  if (buffer_ != nullptr) {
    if (size_ != 0) {
      (void)memset_s(buffer_, size_, 0, size_);
    }
    CodecAlignedFree(buffer_);
    buffer_ = nullptr;
  }
  cropRef = nullptr;
}

}  // namespace oxe_engine
