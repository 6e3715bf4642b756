// The pixel layouts the engine's picture routines share (CommonVideoType),
// the byte size of a picture of each layout, and the conversions between
// every supported layout and I420, the layout capture, pre-processing,
// encoding and rendering work on. Plain functions without state; any
// thread.
//
// Whole-picture conversion and rotation of I420, NV12, NV21 and the 32-bit
// FOURCC kinds go through libyuv (quarter turns strip by strip); the packed
// 4:2:2 kinds, kARGB and the 16- and 24-bit RGB kinds use the kernels of
// this unit (integer BT.601, studio range, exact to the equations; vector
// rows where the processor has them). Planes are packed (stride = plane width) unless a function
// takes a stride. The 4:2:0 kinds expect even sides: the kernels leave an
// odd trailing row or column out, and the libyuv kinds refuse odd sides
// (their chroma rows would not match the packed layout).
//
// Results are signed 32-bit: a byte count, 0, or -1. Sources are read only
// within the lengths the callers give; destinations must hold the result's
// byte count (CalcVideoBufferSize of the destination layout).
#ifndef VIDEO_ENGINE_COMMON_VIDEO_VPLIB_VPLIB_H
#define VIDEO_ENGINE_COMMON_VIDEO_VPLIB_VPLIB_H

#include <cstdint>

namespace oxe_engine {

enum CommonVideoType : int32_t {
  kUnknown = 0,
  kI420 = 1,
  kIYUV = 2,
  kRGB24 = 3,
  kARGB = 4,       // bytes B, G, R, A
  kARGB4444 = 5,
  kRGB565 = 6,
  kARGB1555 = 7,
  kYUY2 = 8,
  kYV12 = 9,
  kUYVY = 10,
  kMJPEG = 11,
  kNV21 = 12,
  kNV12 = 13,
  kABGR = 17,       // bytes R, G, B, A
  kARGBLibyuv = 19,  // bytes B, G, R, A, through libyuv
};

constexpr int32_t kVplibError = -1;

// (width x height x bits per pixel) >> 3 in unsigned 32-bit arithmetic
// (wrapping for absurd sizes): 12 bits for the 4:2:0 kinds and MJPEG, 16
// for the packed 4:2:2 and 16-bit RGB kinds, 24 for RGB24, 32 otherwise.
int32_t CalcVideoBufferSize(int32_t type, uint32_t width, uint32_t height);

// The engine's raw video type (0 I420, 1 YV12, 2 YUY2 ... 99 unknown) as a
// CommonVideoType; types above 16 and negative ones give kUnknown.
int32_t MapRawVideoType(int32_t rawType);

// Converts a picture of `type` and width x height at `src` (`srcLength`
// bytes: for kMJPEG the JPEG stream's length) into I420 at `dst`. Rotation
// 0, 90 (clockwise), 180 or -90 applies to I420, NV12, NV21 and YV12 (any
// other value: 0 for the first three, -1 for YV12) and is ignored by the
// rest. Answers the I420 bytes written, 0 for kARGB and type 16 (nothing is
// converted) or an unsupported rotation of the libyuv kinds, or -1: zero
// sides, a source shorter than its picture, odd sides of a libyuv kind, a
// refused type, a failed JPEG decode.
int32_t ConvertVideoTypeToI420(int32_t type, const uint8_t* src, uint32_t width, uint32_t height,
                               uint8_t* dst, int32_t interlaced, int32_t rotation,
                               uint32_t srcLength);

// Converts an I420 picture of width x height into `type` at `dst`: the bytes
// written, 0 for a type without a conversion, -1 for zero sides, odd sides
// of a libyuv kind or a failed copy.
int32_t ConvertI420ToVideoType(int32_t type, const uint8_t* src, uint32_t width, uint32_t height,
                               uint8_t* dst);

// Kernels other parts of the engine call directly.
// YUY2 rows with a destination stride in pixels (0: the width); answers
// height x stride x 2.
int32_t ConvertI420ToYUY2(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          uint32_t dstStride);
// NV12 given as a luma plane and an interleaved chroma plane; answers
// width x height x 3 / 2.
int32_t ConvertNV12ToI420(const uint8_t* srcY, const uint8_t* srcUV, uint8_t* dst,
                          uint32_t width, uint32_t height);
// Every row of the three planes reversed, bounded by `dstSize`; `src` and
// `dst` may be one buffer. 0 or -1.
int32_t MirrorI420LeftRight(const uint8_t* src, uint8_t* dst, uint32_t dstSize, uint32_t width,
                            uint32_t height);
// Row r of every plane to row rows - 1 - r; `src` and `dst` may be one
// buffer. 0 or -1.
int32_t MirrorI420UpDown(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Three full planes R, G, B into I420 (chroma from each block's top-left
// pixel). 0 or -1.
int32_t ConvertPlanarRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Packed R, G, B bytes into I420 (chroma from each block's top-left pixel);
// sides must be even. height x (width / 2) x 3, or -1.
int32_t ConvertRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Replaces the I420 picture in `frame` by its half-size version (each sample
// the truncated mean of its 2 x 2 block), planes packed one behind the
// other; answers the half-size picture's bytes, or -1.
int32_t HalveI420Frame(uint32_t width, uint32_t height, uint8_t* frame);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_VPLIB_VPLIB_H
