// The three image conversions of the screen-share exports: plain calls of
// the image library, with no conference, lock or log, so any thread may run
// them at any time. They are the only check of their arguments: a null
// plane, a picture without width or height (the library would take a
// negative height as a flip) or a rotation the library does not know is
// refused with -1 before the library is called.
#include <libyuv/convert_argb.h>
#include <libyuv/rotate.h>
#include <libyuv/rotate_argb.h>

#include "dataconf/apiproxy/wuj_conf_api.h"

namespace {

constexpr int32_t kImageRefused = -1;

bool ImageSizeOk(int32_t width, int32_t height) { return width > 0 && height > 0; }

bool ImageModeOk(int32_t mode) {
  return mode == libyuv::kRotate0 || mode == libyuv::kRotate90 || mode == libyuv::kRotate180 ||
         mode == libyuv::kRotate270;
}

}  // namespace

extern "C" {

int32_t wuj_conf_as_argb_rotate(uint64_t, const uint8_t* src_argb, int32_t src_stride_argb, uint8_t* dst_argb,
                                int32_t dst_stride_argb, int32_t width, int32_t height, int32_t mode) {
  if (src_argb == nullptr || dst_argb == nullptr || !ImageSizeOk(width, height) || !ImageModeOk(mode)) {
    return kImageRefused;
  }
  return libyuv::ARGBRotate(src_argb, src_stride_argb, dst_argb, dst_stride_argb, width, height,
                            static_cast<libyuv::RotationMode>(mode));
}

int32_t wuj_conf_as_nv12_to_argb(uint64_t, const uint8_t* src_y, int32_t src_stride_y, const uint8_t* src_uv,
                                 int32_t src_stride_uv, uint8_t* dst_argb, int32_t dst_stride_argb, int32_t width,
                                 int32_t height) {
  if (src_y == nullptr || src_uv == nullptr || dst_argb == nullptr || !ImageSizeOk(width, height)) {
    return kImageRefused;
  }
  return libyuv::NV12ToARGB(src_y, src_stride_y, src_uv, src_stride_uv, dst_argb, dst_stride_argb, width, height);
}

int32_t wuj_conf_as_nv12_to_i420_rotate(uint64_t, const uint8_t* src_y, int32_t src_stride_y, const uint8_t* src_uv,
                                        int32_t src_stride_uv, uint8_t* dst_y, int32_t dst_stride_y, uint8_t* dst_u,
                                        int32_t dst_stride_u, uint8_t* dst_v, int32_t dst_stride_v, int32_t width,
                                        int32_t height, int32_t mode) {
  if (src_y == nullptr || src_uv == nullptr || dst_y == nullptr || dst_u == nullptr || dst_v == nullptr ||
      !ImageSizeOk(width, height) || !ImageModeOk(mode)) {
    return kImageRefused;
  }
  return libyuv::NV12ToI420Rotate(src_y, src_stride_y, src_uv, src_stride_uv, dst_y, dst_stride_y, dst_u,
                                  dst_stride_u, dst_v, dst_stride_v, width, height,
                                  static_cast<libyuv::RotationMode>(mode));
}

}  // extern "C"
