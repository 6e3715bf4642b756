// Test helpers of the GPU passes: generated NV12 pictures in frames the way
// the camera path hands them over (a full-range pixel buffer with its plane
// textures), read-back of pixel buffers, and the GPU stand-in switched on
// for a test's length.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_GPU_TEST_FRAMES_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_GPU_TEST_FRAMES_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/textures_array.h"
#include "video_engine/system/video_frame.h"

namespace gpu_test_frames {

namespace gfx = platform::graphics;

// A packed NV12 picture.
struct Nv12 {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> uv;  // (width / 2) x (height / 2) pairs

  Nv12() = default;
  Nv12(int32_t w, int32_t h) : width(w), height(h), y(w * h), uv((w / 2) * (h / 2) * 2) {}
  uint8_t& Y(int32_t x, int32_t r) { return y[r * width + x]; }
  uint8_t& U(int32_t x, int32_t r) { return uv[(r * (width / 2) + x) * 2]; }
  uint8_t& V(int32_t x, int32_t r) { return uv[(r * (width / 2) + x) * 2 + 1]; }
};

// A picture from per-pixel functions of (x, y) (chroma at chroma positions).
inline Nv12 MakeNv12(int32_t w, int32_t h, const std::function<uint8_t(int32_t, int32_t)>& luma,
                     uint8_t u, uint8_t v) {
  Nv12 p(w, h);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t x = 0; x < w; ++x) p.Y(x, r) = luma(x, r);
  }
  for (int32_t r = 0; r < h / 2; ++r) {
    for (int32_t x = 0; x < w / 2; ++x) {
      p.U(x, r) = u;
      p.V(x, r) = v;
    }
  }
  return p;
}

// Turns the stand-in's CPU-backed GPU on for a scope.
class GpuOn {
 public:
  GpuOn() { gfx::GpuDeviceSetCpuBacked(true); }
  ~GpuOn() { gfx::GpuDeviceSetCpuBacked(false); }
};

// Puts `picture` into `frame` as the camera path does: raw type 11, a
// '420f' pixel buffer and the two plane textures (the GPU must be on).
inline void LoadFrame(oxe_engine::PixelBufferFrame& frame, const Nv12& picture,
                      int32_t rotation = 0) {
  gfx::PixelBuffer* buffer =
      gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, picture.width, picture.height, nullptr);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(gfx::PixelBufferLockBaseAddress(buffer), gfx::kPixelBufferOk);
  for (int p = 0; p < 2; ++p) {
    const std::vector<uint8_t>& src = p == 0 ? picture.y : picture.uv;
    const uint32_t row = p == 0 ? picture.width : (picture.width / 2) * 2;
    uint8_t* dst = gfx::PixelBufferGetBaseAddressOfPlane(buffer, p);
    const uint32_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(buffer, p);
    const int32_t rows = p == 0 ? picture.height : picture.height / 2;
    for (int32_t r = 0; r < rows; ++r) std::memcpy(dst + r * stride, &src[r * row], row);
  }
  gfx::PixelBufferUnlockBaseAddress(buffer);
  frame.SetPixelBuffer(buffer);
  gfx::PixelBufferRelease(buffer);
  frame.m_imageType = oxe_engine::kRawTypeNV12;
  frame.m_width = picture.width;
  frame.m_height = picture.height;
  frame.m_rotation = rotation;
  gfx::GpuTexture* y = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), picture.width,
                                             picture.height, 1, "frameY");
  gfx::GpuTexture* uv = gfx::GpuTextureCreate(gfx::GpuDeviceShared(), picture.width / 2,
                                              picture.height / 2, 2, "frameUV");
  ASSERT_NE(y, nullptr);
  ASSERT_NE(uv, nullptr);
  gfx::GpuTextureReplaceRegion(y, 0, 0, picture.width, picture.height, picture.y.data(),
                               picture.width);
  gfx::GpuTextureReplaceRegion(uv, 0, 0, picture.width / 2, picture.height / 2, picture.uv.data(),
                               (picture.width / 2) * 2);
  frame.m_textureArray->Clear();
  frame.m_textureArray->SetTexture(y, 0);
  frame.m_textureArray->SetTexture(uv, 1);
  gfx::GpuTextureRelease(y);
  gfx::GpuTextureRelease(uv);
}

// The NV12 picture in a frame's pixel buffer.
inline Nv12 ReadFrame(oxe_engine::PixelBufferFrame& frame) {
  gfx::PixelBuffer* buffer = frame.m_pixelBuffer;
  Nv12 out(gfx::PixelBufferGetWidth(buffer), gfx::PixelBufferGetHeight(buffer));
  if (gfx::PixelBufferLockBaseAddress(buffer) != gfx::kPixelBufferOk) return out;
  for (int p = 0; p < 2; ++p) {
    std::vector<uint8_t>& dst = p == 0 ? out.y : out.uv;
    const uint32_t row = p == 0 ? out.width : (out.width / 2) * 2;
    const uint8_t* src = gfx::PixelBufferGetBaseAddressOfPlane(buffer, p);
    const uint32_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(buffer, p);
    const int32_t rows = p == 0 ? out.height : out.height / 2;
    for (int32_t r = 0; r < rows; ++r) std::memcpy(&dst[r * row], src + r * stride, row);
  }
  gfx::PixelBufferUnlockBaseAddress(buffer);
  return out;
}

// The bytes of a plane texture.
inline std::vector<uint8_t> ReadTexture(gfx::GpuTexture* texture) {
  const int32_t w = gfx::GpuTextureWidth(texture);
  const int32_t h = gfx::GpuTextureHeight(texture);
  const int32_t c = gfx::GpuTextureChannels(texture);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * c);
  gfx::GpuTextureGetBytes(texture, out.data(), w * c, 0, 0, w, h);
  return out;
}

// The B, G, R, A bytes of a BGRA pixel buffer, rows packed.
inline std::vector<uint8_t> ReadBgra(gfx::PixelBuffer* buffer) {
  const int32_t w = gfx::PixelBufferGetWidth(buffer);
  const int32_t h = gfx::PixelBufferGetHeight(buffer);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  if (gfx::PixelBufferLockBaseAddress(buffer) != gfx::kPixelBufferOk) return out;
  const uint8_t* base = gfx::PixelBufferGetBaseAddress(buffer);
  const uint32_t stride = gfx::PixelBufferGetBytesPerRow(buffer);
  for (int32_t r = 0; r < h; ++r) std::memcpy(&out[r * w * 4], base + r * stride, w * 4);
  gfx::PixelBufferUnlockBaseAddress(buffer);
  return out;
}

}  // namespace gpu_test_frames

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_TESTS_GPU_TEST_FRAMES_H
