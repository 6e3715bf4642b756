// The camera's GL beauty chain per 720p NV12 frame (upload, beauty pass,
// NV12 packing, and optionally the read-back), on whatever OpenGL ES the
// machine has. Here that is Mesa's llvmpipe: the figures are a software
// renderer's (85 texture fetches per pixel on the CPU), not a GPU's.
#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/graphics/gl_context.h"
#include "video_engine/gl_filter/gl_filter_face_beauty.h"
#include "video_engine/gl_filter/gl_filter_group.h"
#include "video_engine/gl_filter/gl_filter_rgba2nv12.h"

namespace {

using namespace oxe_engine;
using platform::graphics::GlContext;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// Receives the name of the framebuffer the chain finished in, so that the read-back knows where
// the result is. Callback is static because it is passed as a plain function pointer; the object
// comes back through the user pointer.
struct LastFramebuffer {
  uint32_t name = 0;
  static void Callback(void* user, uint32_t framebuffer, int32_t, int32_t) {
    static_cast<LastFramebuffer*>(user)->name = framebuffer;
  }
};

// One NV12 frame: a full-size luma plane, then a half-height plane of interleaved chroma pairs,
// 1280 * 720 * 3 / 2 = 1382400 bytes.
std::vector<uint8_t> SkinAndGreyFrame() {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3 / 2);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // A diagonal ramp from 40 to 209 that wraps every 170 steps: x = 100, y = 10 gives 350 % 170
      // = 10, so 50.
      frame[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(40 + (x * 3 + y * 5) % 170);
    }
  }
  uint8_t* chroma = frame.data() + static_cast<size_t>(kWidth) * kHeight;
  for (int cy = 0; cy < kHeight / 2; ++cy) {
    for (int cx = 0; cx < kWidth / 2; ++cx) {
      // Chroma column 320 is luma column 640, so the right half is skin-toned and the left half is
      // neutral grey (128, 128).
      const bool skin = cx >= kWidth / 4;
      chroma[static_cast<size_t>(cy) * kWidth + 2 * cx] = skin ? 100 : 128;
      chroma[static_cast<size_t>(cy) * kWidth + 2 * cx + 1] = skin ? 155 : 128;
    }
  }
  return frame;
}

void RunChain(benchmark::State& state, bool read_back) {
  GlContext* context = platform::graphics::GlContextCreate(3);
  if (context == nullptr ||
      platform::graphics::GlContextMakeCurrent(context) != platform::graphics::kGlOk) {
    platform::graphics::GlContextRelease(context);
    state.SkipWithError("OpenGL ES not available");
    return;
  }
  {
    // This inner scope makes the group and filters go out of scope while the context still exists.
    GLFilterGroup group(kGLInputNV12, kWidth, kHeight);
    GLFilterFaceBeauty beauty;
    GLFilterRGBA2NV12 packing;
    group.addFilter(&beauty);
    group.addFilter(&packing);
    LastFramebuffer last;
    group.setProcessEndCallback(&last, LastFramebuffer::Callback);
    const std::vector<uint8_t> frame = SkinAndGreyFrame();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    group.process(frame.data(), kWidth, kHeight);  // builds programs, textures, framebuffers
    // Waits for the warm-up's rendering, which would otherwise run on into the first timed
    // iteration.
    glFinish();
    for (auto _ : state) {
      group.process(frame.data(), kWidth, kHeight);
      if (read_back) {
        platform::graphics::GlReadFramebufferRgba(last.name, 0, 0, kWidth, kHeight, pixels.data(),
                                                  pixels.size());
      } else {
        // GL calls may only queue work; without this wait the iteration could time the submission
        // alone.
        glFinish();
      }
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // Called while the filters, which the group was given by address, are still alive.
    group.release();
  }
  platform::graphics::GlContextRelease(context);
  platform::graphics::GlReleaseThread();
}

void BM_GlBeautyChain720pLlvmpipe(benchmark::State& state) { RunChain(state, false); }
void BM_GlBeautyChainReadBack720pLlvmpipe(benchmark::State& state) { RunChain(state, true); }

// Wall-clock time, since llvmpipe rasterizes on worker threads whose work the calling thread's CPU
// time would miss.
BENCHMARK(BM_GlBeautyChain720pLlvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlBeautyChainReadBack720pLlvmpipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
