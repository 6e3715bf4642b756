// The render's notifications and hooks as the application registers them
// through the engine (OXE_V_Engine_SetMsgCallback, OXE_V_DFX_SetHookCallback),
// raised by the render stand-ins: the displayed size (500), a driver that
// refuses the OpenGL ES context (501), a GPU that fails its draws (502, the
// render goes on through OpenGL ES), the caller's pictures reaching the
// input hook and the drawn ones the render hook; and the render modes,
// which choose the drawing path (20 the GPU when there is one, 21 OpenGL
// ES). The OpenGL ES cases skip when EGL cannot be opened, and fail instead
// in CI or where Mesa's EGL is installed.
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_view.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_render/render_channel_factory.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/video_render_iphone_impl.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_render_notify_test {
namespace {

using oxe_engine_testing::EngineFixture;

// What the application's callbacks were given.
struct Inbox {
  std::mutex mutex;
  std::vector<uint32_t> types;
  std::vector<int32_t> words;      // the 32-bit word of 501 and 502
  std::vector<uint32_t> sizes;     // the packed size of 500
  std::vector<uint64_t> handles;   // the render handle of 500
  size_t Count(uint32_t type) {
    std::lock_guard<std::mutex> hold(mutex);
    size_t n = 0;
    for (uint32_t t : types) n += t == type;
    return n;
  }
};

int32_t OnMessage(uint64_t user, uint32_t type, void* data) {
  Inbox* inbox = reinterpret_cast<Inbox*>(static_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> hold(inbox->mutex);
  inbox->types.push_back(type);
  if (type == OXE_V_MSG_RENDER_SIZE_CHANGED) {
    const oxe_engine::ViERenderInfoRecord* record =
        static_cast<const oxe_engine::ViERenderInfoRecord*>(data);
    inbox->sizes.push_back(record->packedSize);
    inbox->handles.push_back(record->handle);
  } else {
    inbox->words.push_back(*static_cast<const int32_t*>(data));
  }
  return 0;
}

struct HookInbox {
  std::mutex mutex;
  std::vector<uint64_t> kinds;
  std::vector<std::vector<uint8_t>> pictures;
  size_t Count(uint64_t kind) {
    std::lock_guard<std::mutex> hold(mutex);
    size_t n = 0;
    for (uint64_t k : kinds) n += k == kind;
    return n;
  }
};

int32_t OnHook(uint64_t user, uint64_t kind, void* data) {
  HookInbox* inbox = reinterpret_cast<HookInbox*>(static_cast<uintptr_t>(user));
  const oxe_engine::DataHookFrame* frame = static_cast<const oxe_engine::DataHookFrame*>(data);
  std::lock_guard<std::mutex> hold(inbox->mutex);
  inbox->kinds.push_back(kind);
  inbox->pictures.emplace_back(frame->data, frame->data + frame->length);
  return 0;
}

uint64_t UserOf(void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

// A running engine whose renders draw with the real channels on memory
// views (the GPU over the CPU-run stand-in).
class RenderNotifyEngine : public EngineFixture {
 protected:
  void SetUp() override {
    // The GPU channel draws on the CPU-run GPU; the creators say a GPU is
    // there (the engine's own device record stays without one).
    oxe_engine::RenderChannelCreators creators;
    creators.createGpuChannel = &oxe_engine::CreateGpuRenderChannel;
    creators.createGlesChannel = &oxe_engine::CreateGlesRenderChannel;
    creators.gpuAvailable = [] { return true; };
    oxe_engine::InstallRenderChannelCreators(&creators);
    platform::graphics::GpuDeviceSetCpuBacked(true);
    queue_ = oxe_engine::AcquireRenderMainQueue();
    EngineFixture::SetUp();
    Start();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    Settle();
    platform::graphics::GpuSetDrawsFail(false);
    platform::graphics::GlSetContextsRefused(false);
    oxe_engine::ReleaseRenderMainQueue(queue_);
    platform::graphics::GpuDeviceSetCpuBacked(false);
    oxe_engine::InstallRenderChannelCreators(nullptr);
  }
  static bool NoGl() {
    if (platform::graphics::GlAvailable()) return false;
    EXPECT_FALSE(render_test_support::GlesRequired())
        << "OpenGL ES is not available although it should be: "
        << platform::graphics::GlUnavailableReason();
    return true;
  }
  // The main queue's work and what it queued behind it (reports, a
  // downgrade's new channel).
  static void Settle() {
    for (int i = 0; i < 3; ++i) oxe_engine::DrainRenderMainQueue();
  }
  // A started render of `mode` on `view` showing a caller-fed capture.
  void Open(int32_t mode, platform::graphics::RenderView* view, OXE_V_HANDLE* render,
            OXE_V_HANDLE* capture) {
    ASSERT_EQ(OXE_V_Render_Create(render, view, mode), 0);
    ASSERT_EQ(OXE_V_Capture_Create(capture, nullptr, 0), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(*render, *capture), 0);
    ASSERT_EQ(OXE_V_Render_Start(*render), 0);
    Settle();
  }
  // A caller image (an I420 gradient) drawn into the render, settled.
  static int32_t Show(OXE_V_HANDLE render, uint32_t w, uint32_t h, uint8_t seed) {
    std::vector<uint8_t> i420(w * h * 3 / 2, 128);
    for (uint32_t i = 0; i < w * h; ++i) i420[i] = static_cast<uint8_t>(16 + (i % w) * 2 + seed);
    OXE_V_IMAGE_FRAME f;
    memset(&f, 0, sizeof(f));
    f.eFormat = OXE_V_IMAGE_I420;
    f.uiWidth = w;
    f.uiHeight = h;
    f.pcData = i420.data();
    f.uiDataLen = static_cast<uint32_t>(i420.size());
    const int32_t result = OXE_V_Render_DisplayImage(render, &f);
    Settle();
    return result;
  }

  platform::SerialQueue* queue_ = nullptr;
};

TEST_F(RenderNotifyEngine, SizeFailureAndDowngradeReachTheApplication) {
  if (NoGl()) GTEST_SKIP() << platform::graphics::GlUnavailableReason();
  Inbox inbox;
  platform::graphics::RenderView gpuView(64, 48);
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE capture = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &gpuView, 20), 0);
  // Registered before the stream comes, as an application does.
  for (uint32_t type : {OXE_V_MSG_RENDER_SIZE_CHANGED, OXE_V_MSG_RENDER_FAIL,
                        OXE_V_MSG_RENDER_DOWNGRADE}) {
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(UserOf(&inbox), type, render, &OnMessage), 0) << type;
  }
  ASSERT_EQ(OXE_V_Capture_Create(&capture, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Render_AddStream(render, capture), 0);
  ASSERT_EQ(OXE_V_Render_Start(render), 0);
  Settle();

  // 500: the displayed size, width low and height high.
  ASSERT_EQ(Show(render, 64, 48, 0), 0);
  ASSERT_EQ(inbox.Count(OXE_V_MSG_RENDER_SIZE_CHANGED), 1u);
  EXPECT_EQ(inbox.sizes[0], 64u | (48u << 16));
  EXPECT_EQ(inbox.handles[0], UserOf(render));
  EXPECT_EQ(gpuView.PresentedCount(), 1u);

  // 502: the GPU fails its draws; the render goes on through OpenGL ES.
  platform::graphics::GpuSetDrawsFail(true);
  ASSERT_EQ(Show(render, 64, 48, 1), 0);
  ASSERT_EQ(inbox.Count(OXE_V_MSG_RENDER_DOWNGRADE), 1u);
  EXPECT_EQ(inbox.words.back(), oxe_engine::kRenderDowngradeToOpenGLES);
  ASSERT_EQ(Show(render, 64, 48, 2), 0);
  EXPECT_EQ(gpuView.PresentedCount(), 2u) << "drawn again, by OpenGL ES";
  EXPECT_EQ(inbox.Count(OXE_V_MSG_RENDER_FAIL), 0u) << "a downgrade is not a failure";

  // 501: an OpenGL ES render whose context the driver refuses.
  Inbox glInbox;
  platform::graphics::RenderView glView(64, 48);
  OXE_V_HANDLE glRender = nullptr;
  OXE_V_HANDLE glCapture = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&glRender, &glView, 21), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(UserOf(&glInbox), OXE_V_MSG_RENDER_FAIL, glRender,
                                        &OnMessage),
            0);
  platform::graphics::GlSetContextsRefused(true);
  ASSERT_EQ(OXE_V_Capture_Create(&glCapture, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Render_AddStream(glRender, glCapture), 0);
  ASSERT_EQ(OXE_V_Render_Start(glRender), 0);
  Settle();
  platform::graphics::GlSetContextsRefused(false);
  ASSERT_EQ(glInbox.Count(OXE_V_MSG_RENDER_FAIL), 1u);
  EXPECT_EQ(glInbox.words.back(), oxe_engine::kRenderFailContext);

  // Removed: nothing more reaches the application.
  for (uint32_t type : {OXE_V_MSG_RENDER_SIZE_CHANGED, OXE_V_MSG_RENDER_FAIL,
                        OXE_V_MSG_RENDER_DOWNGRADE}) {
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(UserOf(&inbox), type, render, nullptr), 0) << type;
  }
  const size_t before = inbox.types.size();
  ASSERT_EQ(Show(render, 32, 16, 3), 0);
  EXPECT_EQ(inbox.types.size(), before);

  // Deleted with a callback still registered: it goes with the render.
  ASSERT_EQ(OXE_V_Render_Delete(glRender), 0);
  ASSERT_EQ(OXE_V_Render_Delete(render), 0);
  ASSERT_EQ(OXE_V_Capture_Delete(glCapture), 0);
  ASSERT_EQ(OXE_V_Capture_Delete(capture), 0);
}

TEST_F(RenderNotifyEngine, HooksSeeTheCallersPicturesAndTheDrawnOnes) {
  platform::graphics::RenderView view(96, 96);
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE capture = nullptr;
  Open(20, &view, &render, &capture);
  ASSERT_EQ(OXE_V_Capture_Start(capture), 0);
  HookInbox hooks;
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(render, UserOf(&hooks), 9, &OnHook), 0);
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(render, UserOf(&hooks), 10, &OnHook), 0);

  std::vector<uint8_t> picture(96 * 96 * 3 / 2, 128);
  for (size_t i = 0; i < 96 * 96; ++i) picture[i] = static_cast<uint8_t>(i * 3);
  OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(picture, 96, 96);
  ASSERT_EQ(OXE_V_Capture_InputData(capture, &frame), 0);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return hooks.Count(10) >= 1; }))
      << "the drawn picture reaches the render hook";
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return hooks.Count(9) >= 1; }))
      << "the caller's picture reaches the input hook";
  {
    std::lock_guard<std::mutex> hold(hooks.mutex);
    for (size_t i = 0; i < hooks.kinds.size(); ++i) {
      EXPECT_EQ(hooks.pictures[i], picture) << "hook " << hooks.kinds[i] << " sees the picture";
    }
  }
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(render, UserOf(&hooks), 9, nullptr), 0);
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(render, UserOf(&hooks), 10, nullptr), 0);
  const size_t seen = hooks.Count(9) + hooks.Count(10);
  ASSERT_EQ(Show(render, 96, 96, 0), 0);
  EXPECT_EQ(hooks.Count(9) + hooks.Count(10), seen) << "removed hooks see nothing";
  // Registered again and left for the deletion to remove.
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(render, UserOf(&hooks), 10, &OnHook), 0);
  ASSERT_EQ(OXE_V_Render_Delete(render), 0);
  ASSERT_EQ(OXE_V_Capture_Delete(capture), 0);
}

TEST_F(RenderNotifyEngine, TheRenderModeChoosesTheDrawingPath) {
  if (NoGl()) GTEST_SKIP() << platform::graphics::GlUnavailableReason();
  struct Case {
    int32_t mode;
    bool onGpu;
  } cases[] = {{20, true}, {21, false}, {0, true}};
  for (const Case& c : cases) {
    platform::graphics::RenderView view(64, 48);
    OXE_V_HANDLE render = nullptr;
    OXE_V_HANDLE capture = nullptr;
    Open(c.mode, &view, &render, &capture);
    const uint64_t runs = platform::graphics::GpuCompletedRunCount();
    ASSERT_EQ(Show(render, 64, 48, 0), 0) << c.mode;
    EXPECT_EQ(view.PresentedCount(), 1u) << c.mode << ": drawn";
    EXPECT_EQ(platform::graphics::GpuCompletedRunCount() > runs, c.onGpu)
        << "mode " << c.mode << (c.onGpu ? " draws on the GPU" : " draws with OpenGL ES");
    ASSERT_EQ(OXE_V_Render_Delete(render), 0);
    ASSERT_EQ(OXE_V_Capture_Delete(capture), 0);
  }
}

}  // namespace
}  // namespace oxe_render_notify_test
