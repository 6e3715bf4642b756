// Test helpers of the camera's GL filters: a GL context current on the test
// thread (or a skip with the reason when this machine has no GL), generated
// NV12 frames, framebuffer read-back, and a model of the beauty filter's
// per-pixel arithmetic written from its description (blur, high pass,
// blends, skin weight), against which the GPU's output is compared.
#ifndef VIDEO_ENGINE_GL_FILTER_TESTS_GL_TEST_SUPPORT_H
#define VIDEO_ENGINE_GL_FILTER_TESTS_GL_TEST_SUPPORT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"
#include "video_engine/gl_filter/gl_skin_table.h"

namespace gl_test_support {

#define GL_TEST_SKIP_WITHOUT_GL()                                                  \
  do {                                                                             \
    if (!platform::graphics::GlAvailable()) {                                      \
      GTEST_SKIP() << "OpenGL ES not available: "                                  \
                   << platform::graphics::GlUnavailableReason();                   \
    }                                                                              \
  } while (0)

// An OpenGL ES 3 context current on the constructing thread for the scope.
class ScopedGlContext {
 public:
  ScopedGlContext() {
    context_ = platform::graphics::GlContextCreate(3);
    if (context_ != nullptr &&
        platform::graphics::GlContextMakeCurrent(context_) != platform::graphics::kGlOk) {
      platform::graphics::GlContextRelease(context_);
      context_ = nullptr;
    }
  }
  ~ScopedGlContext() {
    platform::graphics::GlContextRelease(context_);
    platform::graphics::GlReleaseThread();
  }
  bool ok() const { return context_ != nullptr; }

 private:
  platform::graphics::GlContext* context_ = nullptr;
};

// An NV12 frame: luma(x, y) per pixel, chroma(cx, cy) -> (U, V) per 2 x 2
// block.
struct Nv12Frame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  uint8_t Y(int32_t x, int32_t y) const { return bytes[static_cast<size_t>(y) * width + x]; }
  uint8_t U(int32_t cx, int32_t cy) const { return bytes[ChromaAt(cx, cy)]; }
  uint8_t V(int32_t cx, int32_t cy) const { return bytes[ChromaAt(cx, cy) + 1]; }
  size_t ChromaAt(int32_t cx, int32_t cy) const {
    return static_cast<size_t>(width) * height + static_cast<size_t>(cy) * width + 2 * cx;
  }
};

inline Nv12Frame MakeNv12(int32_t w, int32_t h, const std::function<uint8_t(int, int)>& luma,
                          const std::function<std::pair<uint8_t, uint8_t>(int, int)>& chroma) {
  Nv12Frame frame;
  frame.width = w;
  frame.height = h;
  frame.bytes.resize(static_cast<size_t>(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) frame.bytes[static_cast<size_t>(y) * w + x] = luma(x, y);
  }
  for (int cy = 0; cy < h / 2; ++cy) {
    for (int cx = 0; cx < w / 2; ++cx) {
      const auto uv = chroma(cx, cy);
      frame.bytes[frame.ChromaAt(cx, cy)] = uv.first;
      frame.bytes[frame.ChromaAt(cx, cy) + 1] = uv.second;
    }
  }
  return frame;
}

// A luma pattern with detail everywhere (so a shift or blur shows): a
// diagonal ramp plus a fixed pseudo-random texture.
inline uint8_t TexturedLuma(int x, int y) {
  uint32_t hash = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  hash ^= hash >> 13;
  return static_cast<uint8_t>(40 + (x + 2 * y) % 120 + (hash % 61));
}

inline std::vector<uint8_t> ReadRgba(uint32_t framebuffer, int32_t w, int32_t h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  if (platform::graphics::GlReadFramebufferRgba(framebuffer, 0, 0, w, h, pixels.data(),
                                                pixels.size()) != platform::graphics::kGlOk) {
    pixels.clear();
  }
  return pixels;
}

// The skin table as the shader reads it: bilinear between the four table
// bytes around (U, V) scaled to the 256 texels, clamped at the edges.
inline float SkinWeight(const std::vector<uint8_t>& table, float u, float v) {
  auto texel = [&](int col, int row) {
    col = std::min(255, std::max(0, col));
    row = std::min(255, std::max(0, row));
    return table[static_cast<size_t>(row) * 256 + col] / 255.0f;
  };
  const float fx = u / 255.0f * 256.0f - 0.5f;
  const float fy = v / 255.0f * 256.0f - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx));
  const int y0 = static_cast<int>(std::floor(fy));
  const float ax = fx - x0;
  const float ay = fy - y0;
  const float top = texel(x0, y0) * (1 - ax) + texel(x0 + 1, y0) * ax;
  const float bottom = texel(x0, y0 + 1) * (1 - ax) + texel(x0 + 1, y0 + 1) * ax;
  return top * (1 - ay) + bottom * ay;
}

// The beauty filter's output luma (0..255, not rounded) at pixel (x, y) of
// a frame whose chroma is uniform around the pixel (so the skin weight is
// the table's at that chroma), with the default levels: params (1, 1,
// -0.041, -0.041), brightness 0, step 2 pixels.
inline float ModelBeautyLuma(const Nv12Frame& frame, const std::vector<uint8_t>& table, int x,
                             int y) {
  auto L = [&](int px, int py) {
    px = std::min(frame.width - 1, std::max(0, px));
    py = std::min(frame.height - 1, std::max(0, py));
    return frame.Y(px, py) / 255.0f;
  };
  const float c = L(x, y);
  const float sum = 9 * c + 2 * (L(x - 8, y - 8) + L(x - 8, y + 8) + L(x + 8, y - 8) +
                                 L(x + 8, y + 8)) +
                    3 * (L(x - 4, y + 4) + L(x + 4, y + 4) + L(x - 4, y - 4) + L(x + 4, y - 4));
  const float blurred = sum / 29.0f;
  const float high_pass = c - blurred + 0.5f;
  const float params_z = 0.1f + 0.3f * -0.47f;
  const float alpha = c;  // c to the power 1
  float s = c + (c - high_pass) * alpha * 0.1f;
  s = std::min(1.0f, std::max(0.0f, s));
  const float screen = 1 - (1 - s) * (1 - c);
  const float lighten = std::max(s, c);
  const float soft_light = 2 * c * s + c * c - 2 * c * c * s;
  float r = c + (screen - c) * alpha;
  r = r + (lighten - r) * alpha;
  r = r + (soft_light - r) * params_z;
  const int cx = x / 2;
  const int cy = y / 2;
  const float k = SkinWeight(table, frame.U(cx, cy), frame.V(cx, cy));
  return 255.0f * (c + (r - c) * k);
}

inline std::vector<uint8_t> SkinTable() {
  std::vector<uint8_t> table(oxe_engine::kSkinTableBytes);
  oxe_engine::FillSkinToneTable(table.data(), table.size());
  return table;
}

}  // namespace gl_test_support

#endif  // VIDEO_ENGINE_GL_FILTER_TESTS_GL_TEST_SUPPORT_H
