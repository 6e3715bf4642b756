// The two drawing channels on a memory view: fit and fill geometry of a
// 1280x720 picture on a 1000x1000 view, nothing drawn while the
// application is in the background, texture sets remade on a size change,
// the picture that reaches the view, and (GPU channel) display settings
// changed from another thread while pictures of alternating kinds rebuild
// the renderer (a renderer used after it was freed shows under the address
// sanitizer; a geometry changed mid-draw under the thread sanitizer).
// The OpenGL ES cases skip with the reason when EGL cannot be opened (and
// fail instead in CI or where Mesa's EGL is installed).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_view.h"
#include "platform/ui/application_state.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_render/metal_render.h"
#include "video_engine/video_render/metal_render_channel.h"
#include "video_engine/video_render/render_channel.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"

namespace render_channel_test {
namespace {

using namespace oxe_engine;
using platform::graphics::RenderView;
using render_test_support::FillPattern;

// Keeps the render main queue (and the CPU-run GPU) for one test.
class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::graphics::GpuDeviceSetCpuBacked(true);
    queue_ = AcquireRenderMainQueue();
    ASSERT_NE(queue_, nullptr);
  }
  void TearDown() override {
    DrainRenderMainQueue();
    ReleaseRenderMainQueue(queue_);
    platform::graphics::GpuDeviceSetCpuBacked(false);
  }
  // True when the OpenGL ES case has to be left; where GL must be there
  // (CI, Mesa's EGL installed) that is a failure rather than a skip.
  static bool NoGl() {
    if (platform::graphics::GlAvailable()) return false;
    EXPECT_FALSE(render_test_support::GlesRequired())
        << "OpenGL ES is not available although it should be: "
        << platform::graphics::GlUnavailableReason();
    return true;
  }

 private:
  platform::SerialQueue* queue_ = nullptr;
};

struct RendererView {
  float texCoords[8];
  platform::graphics::GpuViewport viewport;
  uint64_t textureSets;
  int32_t lumaWidth;
  int32_t chromaWidth;
};

void ReadRenderer(MetalRender* renderer, void* context) {
  RendererView* out = static_cast<RendererView*>(context);
  ASSERT_NE(renderer, nullptr);
  std::memcpy(out->texCoords, renderer->TextureCoords(), sizeof(out->texCoords));
  out->viewport = renderer->Viewport();
  MetalI420Render* i420 = static_cast<MetalI420Render*>(renderer);
  out->textureSets = i420->TextureSetsMade();
  out->lumaWidth = i420->TextureWidth(0);
  out->chromaWidth = i420->TextureWidth(1);
}

RendererView Snapshot(MetalRenderChannel* channel) {
  RendererView view{};
  channel->WithRenderer(&ReadRenderer, &view);
  return view;
}

// The u (or v) coordinates of the four vertices.
std::vector<float> Axis(const float* coords, int offset) {
  return {coords[offset], coords[offset + 2], coords[offset + 4], coords[offset + 6]};
}

int32_t Deliver(VideoRenderCallback* channel, uint32_t w, uint32_t h, uint8_t seed) {
  VideoFrame frame;
  FillPattern(&frame, w, h, seed);
  frame.rawType = kRawTypeI420;
  return channel->RenderFrame(7, frame);
}

struct GeometryCase {
  const char* name;
  int32_t mode;
  // Expected u coordinates (fill) and viewport (fit).
  float u0, u1;
  double x, y, w, h;        // GPU channel
  int32_t gx, gy, gw, gh;   // OpenGL ES channel
};

const GeometryCase kGeometry[] = {
    {"fill crops u", kDisplayModeFill, 0.21875f, 0.78125f, 0, 0, 1000, 1000, 0, 0, 1000, 1000},
    {"fit letterboxes", kDisplayModeFit, 0.0f, 1.0f, 0, 218.75, 1000, 562.5, 0, 219, 1000, 562},
};

TEST_F(ChannelFixture, GpuChannelFitsAndFillsA720pPictureOnASquareView) {
  for (const GeometryCase& c : kGeometry) {
    RenderView view(1000, 1000);
    MetalRenderChannel channel(7);
    ASSERT_EQ(channel.InitView(&view), 0);
    channel.SetDisplayMode(c.mode, 0);
    channel.start();
    DrainRenderMainQueue();  // the layer is prepared
    ASSERT_EQ(Deliver(&channel, 1280, 720, 1), 0) << c.name;
    EXPECT_EQ(channel.LastDrawResult(), 0) << c.name;
    EXPECT_EQ(view.PresentedCount(), 1u) << c.name;
    const RendererView r = Snapshot(&channel);
    const std::vector<float> u = Axis(r.texCoords, 0);
    EXPECT_FLOAT_EQ(*std::min_element(u.begin(), u.end()), c.u0) << c.name;
    EXPECT_FLOAT_EQ(*std::max_element(u.begin(), u.end()), c.u1) << c.name;
    EXPECT_NEAR(r.viewport.x, c.x, 1e-4) << c.name;  // single-precision ratios
    EXPECT_NEAR(r.viewport.y, c.y, 1e-4) << c.name;  // single-precision ratios
    EXPECT_NEAR(r.viewport.width, c.w, 1e-4) << c.name;  // single-precision ratios
    EXPECT_NEAR(r.viewport.height, c.h, 1e-4) << c.name;  // single-precision ratios
  }
}

TEST_F(ChannelFixture, GlesChannelFitsAndFillsA720pPictureOnASquareView) {
  if (NoGl()) {
    GTEST_SKIP() << "OpenGL ES is not available: " << platform::graphics::GlUnavailableReason();
  }
  for (const GeometryCase& c : kGeometry) {
    RenderView view(1000, 1000);
    render_channel channel(7);
    ASSERT_EQ(channel.InitView(&view), 0);
    channel.SetDisplayMode(c.mode, 0);
    channel.start();
    ASSERT_EQ(Deliver(&channel, 1280, 720, 1), 0) << c.name;
    DrainRenderMainQueue();
    const GlesChannelCounters k = channel.Counters();
    ASSERT_FALSE(k.contextFailed) << c.name;
    EXPECT_EQ(k.draws, 1u) << c.name;
    EXPECT_EQ(view.PresentedCount(), 1u) << c.name;
    const std::vector<float> u = Axis(k.texCoords, 0);
    EXPECT_FLOAT_EQ(*std::min_element(u.begin(), u.end()), c.u0) << c.name;
    EXPECT_FLOAT_EQ(*std::max_element(u.begin(), u.end()), c.u1) << c.name;
    EXPECT_EQ(k.viewport.x, c.gx) << c.name;
    EXPECT_EQ(k.viewport.y, c.gy) << c.name;
    EXPECT_EQ(k.viewport.width, c.gw) << c.name;
    EXPECT_EQ(k.viewport.height, c.gh) << c.name;
  }
}

TEST_F(ChannelFixture, NothingIsDrawnWhileTheApplicationIsInTheBackground) {
  const bool gl = platform::graphics::GlAvailable();
  RenderView gpuView(320, 240);
  RenderView glView(320, 240);
  MetalRenderChannel gpu(1);
  render_channel gles(2);
  ASSERT_EQ(gpu.InitView(&gpuView), 0);
  ASSERT_EQ(gles.InitView(&glView), 0);
  gpu.start();
  gles.start();
  DrainRenderMainQueue();
  platform::ui::PostApplicationNotification(platform::ui::ApplicationNotification::kDidEnterBackground);
  EXPECT_EQ(Deliver(&gpu, 320, 240, 1), 0) << "a skipped picture is not an error";
  EXPECT_EQ(Deliver(&gles, 320, 240, 1), 0);
  DrainRenderMainQueue();
  EXPECT_EQ(gpuView.PresentedCount(), 0u);
  EXPECT_EQ(glView.PresentedCount(), 0u);
  if (gl) {
    EXPECT_EQ(gles.Counters().skippedBackground, 1u);
  }
  platform::ui::PostApplicationNotification(platform::ui::ApplicationNotification::kDidBecomeActive);
  EXPECT_EQ(Deliver(&gpu, 320, 240, 2), 0);
  EXPECT_EQ(Deliver(&gles, 320, 240, 2), 0);
  DrainRenderMainQueue();
  EXPECT_EQ(gpuView.PresentedCount(), 1u) << "drawn again once active";
  if (gl) {
    EXPECT_EQ(glView.PresentedCount(), 1u);
  }
}

TEST_F(ChannelFixture, APictureBeforeStartIsRefused) {
  RenderView view(64, 64);
  MetalRenderChannel gpu(1);
  render_channel gles(2);
  ASSERT_EQ(gpu.InitView(&view), 0);
  EXPECT_EQ(Deliver(&gpu, 64, 64, 1), -1);
  EXPECT_EQ(Deliver(&gles, 64, 64, 1), -1);
  EXPECT_EQ(gpu.InitView(nullptr), -1);
  EXPECT_EQ(gles.InitView(nullptr), -1);
}

TEST_F(ChannelFixture, ASizeChangeRemakesTheTextures) {
  RenderView view(640, 360);
  MetalRenderChannel gpu(1);
  ASSERT_EQ(gpu.InitView(&view), 0);
  gpu.start();
  DrainRenderMainQueue();
  ASSERT_EQ(Deliver(&gpu, 640, 480, 1), 0);
  ASSERT_EQ(Deliver(&gpu, 640, 480, 2), 0);
  RendererView before = Snapshot(&gpu);
  EXPECT_EQ(before.textureSets, 1u) << "the same size reuses the textures";
  ASSERT_EQ(Deliver(&gpu, 1280, 720, 3), 0);
  RendererView after = Snapshot(&gpu);
  EXPECT_EQ(after.textureSets, 2u);
  EXPECT_EQ(after.lumaWidth, 1280);
  EXPECT_EQ(after.chromaWidth, 640);

  if (NoGl()) {
    GTEST_SKIP() << "OpenGL ES is not available: " << platform::graphics::GlUnavailableReason();
  }
  render_channel gles(2);
  ASSERT_EQ(gles.InitView(&view), 0);
  gles.start();
  ASSERT_EQ(Deliver(&gles, 640, 480, 1), 0);
  DrainRenderMainQueue();
  ASSERT_EQ(Deliver(&gles, 640, 480, 2), 0);
  DrainRenderMainQueue();
  GlesChannelCounters k = gles.Counters();
  EXPECT_EQ(k.textureSetsMade, 1u) << "the second picture goes into the other set";
  EXPECT_EQ(k.shaderLoads, 1u);
  ASSERT_EQ(Deliver(&gles, 1280, 720, 3), 0);
  DrainRenderMainQueue();
  k = gles.Counters();
  EXPECT_EQ(k.textureSetsMade, 2u) << "both sets remade for the new size";
  EXPECT_EQ(k.shaderLoads, 2u) << "and the shaders reloaded";
  EXPECT_EQ(k.draws, 3u);
}

// A picture whose colours survive both conversions unclipped: luma 40 to
// 200, chroma within 20 of grey.
void FillMild(VideoFrame* frame, uint32_t w, uint32_t h) {
  std::vector<uint8_t> bytes(w * h * 3 / 2);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) bytes[y * w + x] = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 160);
  }
  for (size_t i = w * h; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(118 + i % 20);
  frame->CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  frame->width = w;
  frame->height = h;
  frame->rawType = kRawTypeI420;
}

// Luma of the view's picture at (x, y), inverted from RGB.
int LumaOfView(const RenderView& view, int x, int y, bool videoRange) {
  std::vector<uint8_t> rgba;
  int32_t w = 0;
  int32_t h = 0;
  if (!view.CopyPresented(&rgba, &w, &h)) return -1;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
  const float luma = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  return static_cast<int>(videoRange ? luma / 1.1643f + 16.0f : luma + 0.5f);
}

TEST_F(ChannelFixture, StretchedAtItsOwnSizeThePictureReachesTheViewUnchanged) {
  struct Sample {
    int x, y;
  } samples[] = {{0, 0}, {17, 5}, {63, 31}, {40, 20}};
  RenderView gpuView(64, 32);
  MetalRenderChannel gpu(1);
  ASSERT_EQ(gpu.InitView(&gpuView), 0);
  gpu.SetDisplayMode(0, 0);
  gpu.start();
  DrainRenderMainQueue();
  VideoFrame frame;
  FillMild(&frame, 64, 32);
  ASSERT_EQ(gpu.RenderFrame(1, frame), 0);
  for (const Sample& s : samples) {
    const int expected = render_test_support::LumaAt(
        std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length()), 64, s.x, s.y);
    EXPECT_NEAR(LumaOfView(gpuView, s.x, s.y, false), expected, 1) << s.x << "," << s.y;
  }
  if (NoGl()) {
    GTEST_SKIP() << "OpenGL ES is not available: " << platform::graphics::GlUnavailableReason();
  }
  RenderView glView(64, 32);
  render_channel gles(2);
  ASSERT_EQ(gles.InitView(&glView), 0);
  gles.SetDisplayMode(0, 0);
  gles.start();
  ASSERT_EQ(gles.RenderFrame(2, frame), 0);
  DrainRenderMainQueue();
  for (const Sample& s : samples) {
    const int expected = render_test_support::LumaAt(
        std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length()), 64, s.x, s.y);
    EXPECT_NEAR(LumaOfView(glView, s.x, s.y, true), expected, 1)
        << "GL rows come back bottom first and are turned upright: " << s.x << "," << s.y;
  }
}

TEST_F(ChannelFixture, GpuChannelSettingsFromAnotherThreadWhileRenderersAreRebuilt) {
  RenderView view(64, 64);
  MetalRenderChannel channel(3);
  ASSERT_EQ(channel.InitView(&view), 0);
  channel.start();
  std::atomic<bool> done{false};
  std::thread settings([&] {
    int32_t i = 0;
    while (!done.load()) {
      channel.SetDisplayMode(1 + (i & 1), 0);
      channel.SetMirror(false, (i & 2) != 0);
      channel.SetNeedRemainFrame(i & 1);
      channel.SetRotation((i & 3) * 90);
      ++i;
    }
  });
  PixelBufferFrame nv12;
  nv12.m_imageType = kRawTypeNV12;
  nv12.m_width = 64;
  nv12.m_height = 64;
  for (int i = 0; i < 200; ++i) {
    // Each change of kind destroys the renderer and builds the other one.
    if (i % 2 == 0) {
      ASSERT_EQ(Deliver(&channel, 64, 64, static_cast<uint8_t>(i)), 0);
    } else {
      ASSERT_EQ(channel.RenderPixelBufferFrame(3, nv12), 0);
    }
  }
  done.store(true);
  settings.join();
  EXPECT_GE(channel.RenderersBuilt(), 200u);
  // With the settings settled, a picture draws with them.
  channel.SetDisplayMode(kDisplayModeFit, 0);
  ASSERT_EQ(Deliver(&channel, 64, 32, 1), 0);  // back to the I420 renderer
  DrainRenderMainQueue();                      // whose layer is now prepared
  ASSERT_EQ(Deliver(&channel, 64, 32, 2), 0);
  EXPECT_EQ(channel.LastDrawResult(), 0);
  EXPECT_DOUBLE_EQ(Snapshot(&channel).viewport.height, 32.0);
}

}  // namespace
}  // namespace render_channel_test
