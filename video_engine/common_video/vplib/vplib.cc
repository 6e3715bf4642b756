#include "video_engine/common_video/vplib/vplib.h"

#include <cstddef>
#include <cstring>

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate.h>
#include <libyuv/video_common.h>

#include "support/securec/securec.h"
#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/common_video/vplib/conversion_kernels.h"
#include "video_engine/system/codec_memory.h"

namespace oxe_engine {

namespace {

// CommonVideoType of each raw type 0..16.
const int32_t kRawToCommon[17] = {kI420,     kYV12,  kYUY2,    kUYVY, kIYUV, kARGB,
                                  kRGB24,    kRGB565, kARGB4444, kARGB1555, kMJPEG, kNV12,
                                  kNV21,     kUnknown, 16,       kABGR, 18};

// Largest byte count a result can carry.
constexpr uint64_t kMaxResultBytes = 0x7FFFFFFFu;

uint32_t BitsPerPixel(int32_t type) {
  switch (type) {
    case kI420:
    case kIYUV:
    case kYV12:
    case kMJPEG:
    case kNV21:
    case kNV12:
      return 12;
    case kARGB4444:
    case kRGB565:
    case kARGB1555:
    case kYUY2:
    case kUYVY:
      return 16;
    case kRGB24:
      return 24;
    default:
      return 32;
  }
}

bool EvenSides(uint32_t width, uint32_t height) { return (width & 1) == 0 && (height & 1) == 0; }

uint64_t Area(uint32_t width, uint32_t height) { return static_cast<uint64_t>(width) * height; }

// Bytes a source picture of `type` must hold; 0 for types without a fixed
// size (MJPEG) or without a conversion.
uint64_t SourceBytes(int32_t type, uint32_t width, uint32_t height) {
  const uint64_t area = Area(width, height);
  switch (type) {
    case kI420:
    case kNV12:
    case kNV21:
      return area * 3 / 2;
    case kYV12:
      return area + 2 * Area(width / 2, height / 2);
    case kABGR:
      return area * 4;
    case kRGB24:
      return area * 3;
    case kRGB565:
    case kYUY2:
    case kUYVY:
      return area * 2;
    default:
      return 0;
  }
}

bool RotationMode(int32_t rotation, libyuv::RotationMode* mode) {
  switch (rotation) {
    case 0:
      *mode = libyuv::kRotate0;
      return true;
    case 90:
      *mode = libyuv::kRotate90;
      return true;
    case 180:
      *mode = libyuv::kRotate180;
      return true;
    case -90:
      *mode = libyuv::kRotate270;
      return true;
    default:
      return false;
  }
}

// The I420 planes of a packed picture of width x height.
struct PackedI420 {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

PackedI420 PlanesOf(const uint8_t* src, uint32_t width, uint32_t height) {
  const size_t luma = static_cast<size_t>(Area(width, height));
  return PackedI420{src, src + luma, src + luma + luma / 4};
}

// I420, NV12 or NV21 (even sides) turned by `mode` into packed I420 at dst
// whose luma stride is the turned width.
void TurnToI420(uint32_t fourcc, const uint8_t* src, uint32_t width, uint32_t height,
                uint8_t* dst, libyuv::RotationMode mode) {
  const bool quarter = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
  const uint32_t strideY = quarter ? height : width;
  const size_t luma = static_cast<size_t>(Area(width, height));
  uint8_t* dstU = dst + luma;
  uint8_t* dstV = dst + luma * 5 / 4;
  vplib::TurnPlane(src, width, dst, strideY, width, height, mode);
  if (fourcc == libyuv::FOURCC_I420) {
    const PackedI420 p = PlanesOf(src, width, height);
    vplib::TurnPlane(p.u, width / 2, dstU, strideY / 2, width / 2, height / 2, mode);
    vplib::TurnPlane(p.v, width / 2, dstV, strideY / 2, width / 2, height / 2, mode);
    return;
  }
  const bool nv21 = fourcc == libyuv::FOURCC_NV21;  // V before U in each pair
  vplib::TurnChromaPairs(src + luma, width, nv21 ? dstV : dstU, nv21 ? dstU : dstV, strideY / 2,
                  width / 2, height / 2, mode);
}

// The FOURCC kinds through libyuv, into planes at dst, dst + w x h and
// dst + w x h x 5 / 4 with the rotated width as luma stride. Turned
// pictures of the 4:2:0 kinds go plane by plane (TurnToI420); the rest is
// libyuv's own dispatcher.
int32_t LibyuvToI420(uint32_t fourcc, const uint8_t* src, uint64_t sampleSize, uint32_t width,
                     uint32_t height, uint8_t* dst, int32_t rotation) {
  libyuv::RotationMode mode = libyuv::kRotate0;
  if (!RotationMode(rotation, &mode)) return 0;
  const size_t luma = static_cast<size_t>(Area(width, height));
  if (mode != libyuv::kRotate0 && fourcc != libyuv::FOURCC_ABGR) {
    TurnToI420(fourcc, src, width, height, dst, mode);
    return static_cast<int32_t>(luma * 3 / 2);
  }
  const int strideY = static_cast<int>(width);
  libyuv::ConvertToI420(src, static_cast<size_t>(sampleSize), dst, strideY, dst + luma,
                        strideY / 2, dst + luma * 5 / 4, strideY / 2, 0, 0,
                        static_cast<int>(width), static_cast<int>(height),
                        static_cast<int>(width), static_cast<int>(height), mode, fourcc);
  return static_cast<int32_t>(luma * 3 / 2);
}

int32_t ConvertMJPEGToI420(const uint8_t* src, uint32_t srcLength, uint32_t width,
                           uint32_t height, uint8_t* dst) {
  JpegDecoder decoder;
  ImageBuffer picture;
  EncodedImage encoded(const_cast<uint8_t*>(src), srcLength, srcLength);
  const uint64_t needed = Area(width, height) * 3 / 2;
  int32_t result = decoder.Decode(encoded, picture) == kJpegOk ? 0 : kVplibError;
  // The JPEG may be smaller than the caller said: never copy past it.
  if (result == 0 && picture.length < needed) result = kVplibError;
  if (result == 0 && memcpy_s(dst, static_cast<size_t>(needed), picture.buffer,
                              static_cast<size_t>(needed)) != EOK) {
    result = kVplibError;
  }
  if (picture.buffer != nullptr) {
    (void)memset_s(picture.buffer, picture.size, 0, picture.size);
    CodecAlignedFree(picture.buffer);
  }
  return result == 0 ? static_cast<int32_t>(needed) : kVplibError;
}

}  // namespace

int32_t CalcVideoBufferSize(int32_t type, uint32_t width, uint32_t height) {
  return static_cast<int32_t>((width * height * BitsPerPixel(type)) >> 3);
}

int32_t MapRawVideoType(int32_t rawType) {
  if (rawType < 0 || rawType > 16) return kUnknown;
  return kRawToCommon[rawType];
}

int32_t ConvertVideoTypeToI420(int32_t type, const uint8_t* src, uint32_t width, uint32_t height,
                               uint8_t* dst, int32_t interlaced, int32_t rotation,
                               uint32_t srcLength) {
  if (width == 0 || height == 0 || src == nullptr || dst == nullptr) return kVplibError;
  if (type == kARGB || type == 16) return 0;
  if (Area(width, height) * 4 > kMaxResultBytes) return kVplibError;
  if (type == kMJPEG) return ConvertMJPEGToI420(src, srcLength, width, height, dst);
  const uint64_t needed = SourceBytes(type, width, height);
  if (needed == 0) return kVplibError;  // no conversion for this type
  if (srcLength < needed) return kVplibError;
  switch (type) {
    case kI420:
    case kNV12:
    case kNV21:
    case kABGR: {
      if (!EvenSides(width, height)) return kVplibError;
      const uint32_t fourcc = type == kI420   ? libyuv::FOURCC_I420
                              : type == kNV12 ? libyuv::FOURCC_NV12
                              : type == kNV21 ? libyuv::FOURCC_NV21
                                              : libyuv::FOURCC_ABGR;
      return LibyuvToI420(fourcc, src, needed, width, height, dst, type == kABGR ? 0 : rotation);
    }
    case kYV12:
      return vplib::ConvertYV12ToI420(src, dst, width, height, rotation);
    case kRGB24:
      return vplib::ConvertRGB24ToI420(src, dst, width, height);
    case kRGB565:
      return vplib::ConvertRGB565ToI420(src, dst, width, height);
    case kYUY2:
      return vplib::ConvertYUY2ToI420(src, dst, width, height, interlaced != 0);
    case kUYVY:
      return vplib::ConvertUYVYToI420(src, dst, width, height, interlaced != 0);
    default:
      return kVplibError;
  }
}

int32_t ConvertI420ToVideoType(int32_t type, const uint8_t* src, uint32_t width, uint32_t height,
                               uint8_t* dst) {
  if (width == 0 || height == 0 || src == nullptr || dst == nullptr) return kVplibError;
  if (Area(width, height) * 4 > kMaxResultBytes) return kVplibError;
  switch (type) {
    case kI420: {
      const size_t bytes = static_cast<size_t>(Area(width, height) * 3 / 2);
      return memcpy_s(dst, bytes, src, bytes) == EOK ? static_cast<int32_t>(bytes) : kVplibError;
    }
    case kRGB24:
      return vplib::ConvertI420ToRGB24(src, dst, width, height);
    case kARGB:
      return vplib::ConvertI420ToARGB(src, dst, width, height);
    case kARGB4444:
      return vplib::ConvertI420ToARGB4444(src, dst, width, height);
    case kRGB565:
      return vplib::ConvertI420ToRGB565(src, dst, width, height);
    case kARGB1555:
      return vplib::ConvertI420ToARGB1555(src, dst, width, height);
    case kYUY2:
      return ConvertI420ToYUY2(src, dst, width, height, 0);
    case kUYVY:
      return vplib::ConvertI420ToUYVY(src, dst, width, height);
    case kYV12:
      return vplib::ConvertI420ToYV12(src, dst, width, height);
    case kABGR:
    case kARGBLibyuv: {
      if (!EvenSides(width, height)) return kVplibError;
      const size_t luma = static_cast<size_t>(Area(width, height));
      libyuv::ConvertFromI420(src, static_cast<int>(width), src + luma,
                              static_cast<int>(width / 2), src + luma * 5 / 4,
                              static_cast<int>(width / 2), dst, static_cast<int>(width * 4),
                              static_cast<int>(width), static_cast<int>(height),
                              type == kABGR ? libyuv::FOURCC_ABGR : libyuv::FOURCC_ARGB);
      return static_cast<int32_t>(luma * 4);
    }
    default:
      return 0;
  }
}

int32_t ConvertI420ToYUY2(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          uint32_t dstStride) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return kVplibError;
  const uint32_t stride = dstStride == 0 ? width : dstStride;
  if (stride < width || static_cast<uint64_t>(stride) * height * 2 > kMaxResultBytes) {
    return kVplibError;
  }
  return vplib::ConvertI420ToYUY2Rows(src, dst, width, height, stride);
}

int32_t ConvertNV12ToI420(const uint8_t* srcY, const uint8_t* srcUV, uint8_t* dst,
                          uint32_t width, uint32_t height) {
  if (srcY == nullptr || srcUV == nullptr || dst == nullptr || width == 0 || height == 0) {
    return kVplibError;
  }
  const uint64_t luma = Area(width, height);
  if (luma * 3 / 2 > kMaxResultBytes) return kVplibError;
  if (memcpy_s(dst, static_cast<size_t>(luma), srcY, static_cast<size_t>(luma)) != EOK) {
    return kVplibError;
  }
  const size_t pairs = static_cast<size_t>(luma / 4);
  uint8_t* u = dst + luma;
  uint8_t* v = u + pairs;
  for (size_t i = 0; i < pairs; ++i) {
    u[i] = srcUV[2 * i];
    v[i] = srcUV[2 * i + 1];
  }
  return static_cast<int32_t>(luma * 3 / 2);
}

int32_t MirrorI420LeftRight(const uint8_t* src, uint8_t* dst, uint32_t dstSize, uint32_t width,
                            uint32_t height) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return kVplibError;
  const uint64_t luma = Area(width, height);
  const uint64_t chroma = Area(width / 2, height / 2);
  if (luma + 2 * chroma > dstSize) return kVplibError;
  if (src != dst && (width & 1) == 0 && (height & 1) == 0) {
    // Separate buffers of even sides: libyuv's vector rows reverse the same
    // samples.
    const size_t l = static_cast<size_t>(luma);
    const int w = static_cast<int>(width);
    libyuv::I420Mirror(src, w, src + l, w / 2, src + l * 5 / 4, w / 2, dst, w, dst + l, w / 2,
                       dst + l * 5 / 4, w / 2, w, static_cast<int>(height));
    return 0;
  }
  const uint32_t widths[3] = {width, width / 2, width / 2};
  const uint32_t rows[3] = {height, height / 2, height / 2};
  size_t offset = 0;
  for (int p = 0; p < 3; ++p) {
    for (uint32_t r = 0; r < rows[p]; ++r) {
      const uint8_t* in = src + offset + static_cast<size_t>(r) * widths[p];
      uint8_t* out = dst + offset + static_cast<size_t>(r) * widths[p];
      // Swapping from both ends also serves a row reversed in place.
      for (uint32_t a = 0, b = widths[p]; a < b--; ++a) {
        const uint8_t left = in[a];
        out[a] = in[b];
        out[b] = left;
      }
    }
    offset += static_cast<size_t>(widths[p]) * rows[p];
  }
  return 0;
}

int32_t MirrorI420UpDown(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return kVplibError;
  if (src != dst && (width & 1) == 0 && (height & 1) == 0) {
    // Separate buffers of even sides: a copy read bottom-up.
    const size_t l = static_cast<size_t>(Area(width, height));
    const int w = static_cast<int>(width);
    libyuv::I420Copy(src, w, src + l, w / 2, src + l * 5 / 4, w / 2, dst, w, dst + l, w / 2,
                     dst + l * 5 / 4, w / 2, w, -static_cast<int>(height));
    return 0;
  }
  const uint32_t widths[3] = {width, width / 2, width / 2};
  const uint32_t rows[3] = {height, height / 2, height / 2};
  size_t offset = 0;
  for (int p = 0; p < 3; ++p) {
    const uint32_t w = widths[p];
    for (uint32_t top = 0, bottom = rows[p]; top < bottom--; ++top) {
      const uint8_t* inTop = src + offset + static_cast<size_t>(top) * w;
      const uint8_t* inBottom = src + offset + static_cast<size_t>(bottom) * w;
      uint8_t* outTop = dst + offset + static_cast<size_t>(top) * w;
      uint8_t* outBottom = dst + offset + static_cast<size_t>(bottom) * w;
      if (top == bottom) {  // the middle row of an odd count stays
        if (outTop != inTop) std::memcpy(outTop, inTop, w);
        continue;
      }
      for (uint32_t c = 0; c < w; ++c) {
        const uint8_t upper = inTop[c];
        outTop[c] = inBottom[c];
        outBottom[c] = upper;
      }
    }
    offset += static_cast<size_t>(w) * rows[p];
  }
  return 0;
}

int32_t ConvertPlanarRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return kVplibError;
  return vplib::ConvertRGBPlanesToI420(src, dst, width, height);
}

int32_t ConvertRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0 ||
      !EvenSides(width, height)) {
    return kVplibError;
  }
  return vplib::ConvertPackedRGBToI420(src, dst, width, height);
}

int32_t HalveI420Frame(uint32_t width, uint32_t height, uint8_t* frame) {
  if (frame == nullptr || width == 0 || height == 0) return kVplibError;
  const uint32_t widths[3] = {width, width / 2, width / 2};
  const uint32_t rows[3] = {height, height / 2, height / 2};
  size_t in = 0;
  size_t out = 0;
  // Every output sample lies before the samples still to be read, so the
  // picture shrinks in place.
  for (int p = 0; p < 3; ++p) {
    const uint32_t w = widths[p];
    for (uint32_t r = 0; r < rows[p] / 2; ++r) {
      const uint8_t* top = frame + in + static_cast<size_t>(2 * r) * w;
      const uint8_t* bottom = top + w;
      for (uint32_t c = 0; c < w / 2; ++c) {
        frame[out++] = static_cast<uint8_t>(
            (top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1]) >> 2);
      }
    }
    in += static_cast<size_t>(w) * rows[p];
  }
  return static_cast<int32_t>(out);
}

}  // namespace oxe_engine
