// The conversion kernels behind vplib.h's dispatchers for the packed 4:2:2,
// 16-, 24- and 32-bit RGB and YV12 layouts: integer BT.601 (studio range),
// the YUV-to-RGB direction as defined by five constant 256-entry tables.
// Each works on row pairs: width / 2 pixel pairs per row and height / 2 row
// pairs, so an odd trailing row or column is left out. The RGB kinds run
// on the row kernels of conversion_rows.h (vector rows where the processor
// has them, the same bytes either way). Callers have checked sizes and
// pointers; the kernels trust them. Any thread; nothing is allocated.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_KERNELS_H
#define VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_KERNELS_H

#include <cstdint>

#include <libyuv/rotate.h>

namespace oxe_engine {
namespace vplib {

// One pixel of the equations, for tests and for the kernels themselves.
struct Rgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};
Rgb YuvToRgb(uint8_t y, uint8_t u, uint8_t v);
uint8_t RgbToY(int32_t r, int32_t g, int32_t b);
uint8_t RgbToU(int32_t r, int32_t g, int32_t b);
uint8_t RgbToV(int32_t r, int32_t g, int32_t b);

// I420 to the RGB kinds; each answers the bytes written.
int32_t ConvertI420ToRGB24(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
int32_t ConvertI420ToARGB(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
int32_t ConvertI420ToARGB4444(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height);
int32_t ConvertI420ToRGB565(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
int32_t ConvertI420ToARGB1555(const uint8_t* src, uint8_t* dst, uint32_t width,
                              uint32_t height);
// YUY2 rows `stridePixels` pixels apart; answers height x stride x 2.
int32_t ConvertI420ToYUY2Rows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                              uint32_t stridePixels);
int32_t ConvertI420ToUYVY(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
int32_t ConvertI420ToYV12(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);

// The packed and RGB kinds to I420; each answers the bytes written.
int32_t ConvertYUY2ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          bool interlaced);
int32_t ConvertUYVYToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          bool interlaced);
int32_t ConvertRGB24ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
int32_t ConvertRGB565ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Packed R, G, B bytes (even sides, checked by the caller), chroma from each
// block's top-left pixel.
int32_t ConvertPackedRGBToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// Three full planes R, G, B: luma of every pixel (an odd trailing row and
// column included), chroma from each whole block's top-left pixel; 0.
int32_t ConvertRGBPlanesToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height);
// One plane of width x height turned by `mode` into `dst` (libyuv's
// rotations, quarter turns strip by strip so the destination rows stay
// cached).
void TurnPlane(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride,
               uint32_t width, uint32_t height, libyuv::RotationMode mode);
// An interleaved chroma plane of `pairs` x height pairs turned by `mode`
// into the planes `first` (each pair's first sample) and `second`.
void TurnChromaPairs(const uint8_t* src, uint32_t srcStride, uint8_t* first, uint8_t* second,
                     uint32_t dstStride, uint32_t pairs, uint32_t height,
                     libyuv::RotationMode mode);
// YV12 copied or turned (0, 90, 180, -90) into I420; -1 for another
// rotation.
int32_t ConvertYV12ToI420(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                          int32_t rotation);

}  // namespace vplib
}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_VPLIB_CONVERSION_KERNELS_H
