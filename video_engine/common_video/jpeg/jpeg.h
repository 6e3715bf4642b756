// JPEG pictures in memory: JpegEncoder turns an I420 picture into JPEG data
// in its own buffer, JpegDecoder turns JPEG data into a packed I420
// picture. The engine encodes snapshots with the first and decodes start
// and time-out pictures (and MJPEG camera frames) with the second.
//
// Both work on libjpeg's raw planes (libjpeg-turbo's classic interface), so
// libjpeg does no colour conversion; the decoder is the tree's JPEG decoder
// (platform/draw/jpeg_decoder.h) asked for I420. Errors inside libjpeg come back as
// result codes; nothing is thrown. The decoder reads only the bytes it is
// given: its source never refills, so a stream that ends early fails.
//
// One object per thread at a time; objects are independent.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_H
#define VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_H

#include <cstdint>

#include "video_engine/video_coding/encoded_image.h"

struct jpeg_compress_struct;

namespace platform {
namespace draw {
class JpegDecoder;
}  // namespace draw
}  // namespace platform

namespace oxe_engine {

constexpr int32_t kJpegOk = 0;
constexpr int32_t kJpegError = -1;
// A picture the decoder does not convert: progressive, not three
// components, or sampling factors other than 4:2:0, 4:2:2 (2x1) and 4:4:4.
constexpr int32_t kJpegUnsupported = -2;

// Length of the snapshot file name, terminator included.
constexpr int kJpegFileNameSize = 257;

// The picture record of both classes.
struct ImageBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  int64_t timeStamp = 0;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint32_t size = 0;
};

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // In: `image.buffer` holds a packed I420 picture of width x height (Y,
  // then U and V of width/2 x height/2) and `image.size` its capacity.
  // Out: the JPEG stream (libjpeg's default quality, 75) replaces the
  // picture in the buffer and `image.size` holds its length. kJpegError for
  // a null buffer, a zero capacity or size, a capacity below the picture, a
  // libjpeg failure, or a stream longer than width x height x 3 / 2 (the
  // buffer is then left as it was).
  int32_t EncodeYuv(ImageBuffer& image);

  const char* FileName() const { return fileName_; }

 private:
  jpeg_compress_struct* cinfo_ = nullptr;
  char fileName_[kJpegFileNameSize];
  // Rows padded to whole blocks for pictures whose sides are not multiples
  // of 16 (libjpeg reads whole blocks of raw input).
  uint8_t* padded_ = nullptr;
  uint32_t paddedSize_ = 0;
};

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes `encoded` (its `_buffer`, `_length` and `_timeStamp` are read)
  // into `decoded`: a packed I420 picture of the JPEG's size rounded up to
  // even sides, in a 16-byte aligned block from CodecAlignedMalloc (the
  // block already there, which must come from CodecAlignedMalloc or be
  // null, is reused when large enough, else freed and replaced). kJpegOk,
  // kJpegError (libjpeg failure, short data, no memory: then the buffer
  // pointer is cleared if it was freed), or kJpegUnsupported with `decoded`
  // unchanged.
  int32_t Decode(const EncodedImage& encoded, ImageBuffer& decoded);

 private:
  // Kept from picture to picture: a caller decoding pictures of one size
  // into one buffer allocates nothing after the first.
  platform::draw::JpegDecoder* decoder_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_JPEG_JPEG_H
