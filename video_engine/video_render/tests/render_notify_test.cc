// What the render module tells its owner and what it draws where, on the
// real drawing channels over the stand-ins: a view that loses its surface
// (render lost, once per loss), a driver that refuses the OpenGL ES context
// (render failure), a GPU that fails its draws (downgrade to OpenGL ES,
// after which the same picture is drawn by GL), the size notification, the
// render hook and the output recorder, the stream's region and the desktop
// region and layer settings read back from the view's pixels.
// The OpenGL ES cases skip when EGL cannot be opened, and fail instead in
// CI or where Mesa's EGL is installed.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_view.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_file_impl.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/render_channel_factory.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"
#include "video_engine/video_render/video_render_impl.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace render_notify_test {
namespace {

using namespace oxe_engine;
using platform::graphics::RenderView;
using render_test_support::FillPattern;

// Answers yes on every machine, so a module asked for kRenderTypeMetal takes the GPU channel,
// which then runs on the CPU-backed device that SetUp switches on.
bool GpuPresent() { return true; }

// Notification receivers that count what they got.
struct Lost : RenderLost {
  std::atomic<int> count{0};
  std::atomic<uint32_t> stream{0};
  // The id is stored before the count goes up, so a reader that sees the new count also sees the
  // id that belongs to it. The two receivers below keep the same order.
  void RenderLostNotify(uint32_t streamId) override {
    stream.store(streamId);
    count.fetch_add(1);
  }
};
struct Fail : RenderFailNotify {
  std::atomic<int> count{0};
  std::atomic<int32_t> reason{0};
  void RenderFail(int32_t r) override {
    reason.store(r);
    count.fetch_add(1);
  }
};
struct Downgrade : RenderDowngradeNotify {
  std::atomic<int> count{0};
  std::atomic<int32_t> value{0};
  void RenderDowngrade(int32_t v) override {
    value.store(v);
    count.fetch_add(1);
  }
};
struct Sizes : RenderRdrInfoCallback {
  std::mutex mutex;
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  // Takes the lock because the report need not come on the thread that reads the list. Sizes are
  // kept in the order they arrive, repeats included, so a size told twice would show.
  void RenderRdrInfoChange(int32_t, uint32_t w, uint32_t h) override {
    std::lock_guard<std::mutex> hold(mutex);
    seen.emplace_back(w, h);
  }
};
struct Hook : DataHook {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> pictures;
  // Copies the bytes during the call, so the later comparison does not depend on how long the
  // frame's buffer lives.
  void OutputHookData(DataHookFrame& frame) override {
    std::lock_guard<std::mutex> hold(mutex);
    pictures.emplace_back(frame.data, frame.data + frame.length);
  }
};

// The real channels (GPU channel over the CPU-run GPU, OpenGL ES over
// Mesa) with the render main queue held for the test.
class RenderNotify : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderChannelCreators creators;
    creators.createGpuChannel = &CreateGpuRenderChannel;
    creators.createGlesChannel = &CreateGlesRenderChannel;
    creators.gpuAvailable = &GpuPresent;
    // The creators and the CPU-backed device are set here, before a test body can make a module
    // and ask for a channel. A test that wants recording channels puts its own ChannelScope over
    // these.
    InstallRenderChannelCreators(&creators);
    platform::graphics::GpuDeviceSetCpuBacked(true);
    queue_ = AcquireRenderMainQueue();
    ASSERT_NE(queue_, nullptr);
  }
  void TearDown() override {
    // Drains first, so that work still queued runs while the creators and the CPU-backed device
    // are in place. The two fault switches are then put back, since a test may leave them on and
    // the next one would start with failing draws or refused contexts.
    DrainRenderMainQueue();
    platform::graphics::GpuSetDrawsFail(false);
    platform::graphics::GlSetContextsRefused(false);
    ReleaseRenderMainQueue(queue_);
    platform::graphics::GpuDeviceSetCpuBacked(false);
    InstallRenderChannelCreators(nullptr);
  }
  // True when the OpenGL ES case must be left (skipped); fails the test
  // where GL must be there.
  static bool NoGl() {
    // With GL there the expectation below is not reached. Without it the caller skips the case
    // either way, and the expectation adds a failure only where GL is required.
    if (platform::graphics::GlAvailable()) return false;
    EXPECT_FALSE(render_test_support::GlesRequired())
        << "OpenGL ES is not available although it should be: "
        << platform::graphics::GlUnavailableReason();
    return true;
  }
  // Runs what the main queue has, and what that work queued behind it: a
  // report is queued by the draw or set-up that found the fault, and a
  // downgrade queues its new channel's set-up.
  static void Settle() {
    // Each pass can queue work for the next. For a failing GPU draw the first pass runs the draw,
    // the second the report and the third the new channel's set-up; a longer chain would need more
    // passes.
    for (int i = 0; i < 3; ++i) DrainRenderMainQueue();
  }
  // One picture into the stream, then every queued draw and report.
  static void Show(VideoRenderCallback* stream, uint32_t id, uint32_t w, uint32_t h,
                   uint8_t seed) {
    VideoFrame frame;
    FillPattern(&frame, w, h, seed);
    // The answer is not checked, because several tests send pictures that must not appear. They
    // look at PresentedCount() or at the channel instead.
    stream->RenderFrame(id, frame);
    Settle();
  }
  // The size is dropped, as each caller knows its view. The result starts out empty, so check its
  // length before reading a pixel from it.
  static std::vector<uint8_t> Pixels(const RenderView& view) {
    std::vector<uint8_t> rgba;
    int32_t w = 0;
    int32_t h = 0;
    view.CopyPresented(&rgba, &w, &h);
    return rgba;
  }

  platform::SerialQueue* queue_ = nullptr;
};

// A luma value of the view's picture as the channels write it (R = G = B
// for a grey picture).
int Grey(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  // Rows follow each other without gaps at 4 bytes a pixel, and the first byte of the pixel is
  // returned. With width 64 the point (2, 2) is byte (2 * 64 + 2) * 4 = 520. The point must lie
  // inside the picture, since the index is not checked.
  return rgba[(static_cast<size_t>(y) * width + x) * 4];
}

struct Path {
  const char* name;
  int32_t renderType;
  bool gl;
};

TEST_F(RenderNotify, ALostSurfaceIsReportedOncePerLossThroughTheManager) {
  const Path paths[] = {{"GPU", kRenderTypeMetal, false}, {"OpenGL ES", kRenderTypeOpenGLES, true}};
  for (const Path& p : paths) {
    // Only the OpenGL ES pass is left out; the GPU pass comes first in the table and has run by
    // then.
    if (p.gl && NoGl()) continue;
    RenderView view(64, 48);
    Lost lost;
    {
      // The manager lives in an inner block so that it is gone before the last drain, while the
      // view and the receiver declared outside are still there for work left on the queue.
      ViERenderManager manager(0);
      ASSERT_EQ(manager.CreateRenderer(&view, p.renderType, 0), 0) << p.name;
      ASSERT_NE(manager.CreateRenderStream(&view), nullptr) << p.name;
      ASSERT_EQ(manager.RegisterRenderLost(&view, &lost), 0) << p.name;
      ViERenderer* renderer = manager.AddRenderStream(5, &view);
      ASSERT_NE(renderer, nullptr) << p.name;
      ASSERT_EQ(renderer->StartRender(), 0) << p.name;
      Settle();  // the channel's view is ready
      VideoRenderCallback* stream = renderer->RenderCallback();

      Show(stream, 5, 64, 48, 1);
      ASSERT_EQ(view.PresentedCount(), 1u) << p.name << ": a picture is shown";
      view.SetSurfaceLost(true);
      // Two pictures meet the same loss, so a report made per picture would give a count of 2
      // below.
      Show(stream, 5, 64, 48, 2);
      Show(stream, 5, 64, 48, 3);
      EXPECT_EQ(view.PresentedCount(), 1u) << p.name << ": nothing shown without a surface";
      EXPECT_EQ(lost.count.load(), 1) << p.name << ": one report for one loss";
      EXPECT_EQ(lost.stream.load(), 5u) << p.name;
      // The surface comes back and picture 4 is shown before it is lost again, so picture 5 meets
      // a new loss and not the old one, and the count goes from 1 to 2.
      view.SetSurfaceLost(false);
      Show(stream, 5, 64, 48, 4);
      EXPECT_EQ(view.PresentedCount(), 2u) << p.name << ": shown again with the surface back";
      view.SetSurfaceLost(true);
      Show(stream, 5, 64, 48, 5);
      EXPECT_EQ(lost.count.load(), 2) << p.name << ": a second loss is reported again";
      // The surface is lost at this point, and that loss has been told. It is therefore given
      // back, picture 6 is shown and the surface is lost anew: without that round a count still at
      // 2 would prove nothing, as one loss is not told twice anyway.
      ASSERT_EQ(manager.DeregisterRenderLost(&view), 0) << p.name;
      view.SetSurfaceLost(false);
      Show(stream, 5, 64, 48, 6);
      view.SetSurfaceLost(true);
      Show(stream, 5, 64, 48, 7);
      EXPECT_EQ(lost.count.load(), 2) << p.name << ": nobody is told once deregistered";
      ASSERT_EQ(manager.RemoveRenderStream(5, &view), 0) << p.name;
      ASSERT_EQ(manager.DeleteRenderer(&view), 0) << p.name;
    }
    DrainRenderMainQueue();
  }
}

TEST_F(RenderNotify, AContextTheDriverRefusesIsARenderFailure) {
  if (NoGl()) GTEST_SKIP() << platform::graphics::GlUnavailableReason();
  RenderView view(64, 48);
  Fail fail;
  VideoRender* module = CreateVideoRender(1, &view, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->RegisterRenderFailNotify(&fail), 0);
  // Set before the stream is added, because the channel's context is made later on the main queue.
  // Set after that, the context could already have been granted. TearDown allows contexts again.
  platform::graphics::GlSetContextsRefused(true);
  VideoRenderCallback* stream = module->AddIncomingRenderStream(3, 0, 0.0f, 0.0f, 1.0f, 1.0f);
  ASSERT_NE(stream, nullptr) << "the channel is built; its context comes on the main queue";
  ASSERT_EQ(module->StartRender(3), 0);
  // Runs the queued set-up, which is refused, and then the failure report queued behind it. No
  // picture has been sent yet, so the report comes from the set-up alone.
  Settle();
  EXPECT_EQ(fail.count.load(), 1) << "the failed context is reported";
  EXPECT_EQ(fail.reason.load(), kRenderFailContext);
  Show(stream, 3, 64, 48, 1);
  EXPECT_EQ(view.PresentedCount(), 0u) << "nothing can be drawn";
  EXPECT_EQ(fail.count.load(), 1) << "reported once, not per picture";
  ASSERT_EQ(module->DeRegisterRenderFailNotify(), 0);
  DestroyVideoRender(module);
}

// The same picture, seed 9, is sent three times: the GPU draws the first, the second fails and
// sets off the downgrade, and GL draws the third. Equal input is what lets the two shown pictures
// be compared byte by byte.
TEST_F(RenderNotify, AFailingGpuHandsTheStreamToOpenGlesAndSaysSo) {
  if (NoGl()) GTEST_SKIP() << platform::graphics::GlUnavailableReason();
  RenderView view(64, 48);
  Downgrade downgrade;
  VideoRender* module = CreateVideoRender(1, &view, kRenderTypeMetal, 0);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->RegisterRenderDowngradeNotify(&downgrade), 0);
  VideoRenderCallback* stream = module->AddIncomingRenderStream(4, 0, 0.0f, 0.0f, 1.0f, 1.0f);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(module->StartRender(4), 0);
  Settle();

  // The count of completed GPU runs tells which path drew: it must rise for the first picture and
  // stand still for the third.
  const uint64_t runsBefore = platform::graphics::GpuCompletedRunCount();
  Show(stream, 4, 64, 48, 9);
  ASSERT_EQ(view.PresentedCount(), 1u);
  EXPECT_GT(platform::graphics::GpuCompletedRunCount(), runsBefore) << "drawn on the GPU";
  // Copied now, because the next picture shown replaces what the view holds.
  const std::vector<uint8_t> byGpu = Pixels(view);

  platform::graphics::GpuSetDrawsFail(true);
  // The picture whose draw failed is not drawn again by the new channel. Settle() has run the
  // downgrade and the set-up by the next line, yet the view still counts 1; the owner has to send
  // another frame.
  Show(stream, 4, 64, 48, 9);
  EXPECT_EQ(view.PresentedCount(), 1u) << "the failed draw shows nothing";
  EXPECT_EQ(downgrade.count.load(), 1) << "the downgrade is told to the owner";
  EXPECT_EQ(downgrade.value.load(), kRenderDowngradeToOpenGLES);

  // The GPU stays failed: the picture now comes through OpenGL ES.
  const uint64_t runsAfter = platform::graphics::GpuCompletedRunCount();
  Show(stream, 4, 64, 48, 9);
  ASSERT_EQ(view.PresentedCount(), 2u) << "drawn again, by GL";
  EXPECT_EQ(platform::graphics::GpuCompletedRunCount(), runsAfter) << "not on the GPU";
  const std::vector<uint8_t> byGl = Pixels(view);
  ASSERT_EQ(byGl.size(), byGpu.size());
  // The GPU channel converts with the full-range matrix, the GL channel
  // with the video-range one: the same picture, a few levels apart.
  double sum = 0.0;
  size_t n = 0;
  for (size_t i = 0; i < byGl.size(); ++i) {
    // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Where it agrees it would only
    // pull the mean down, so of the 64 * 48 * 4 = 12288 bytes 9216 are compared.
    if (i % 4 == 3) continue;  // alpha
    sum += std::abs(static_cast<int>(byGl[i]) - static_cast<int>(byGpu[i]));
    ++n;
  }
  // The limit is on the mean difference, not on each byte, so single pixels may differ by more
  // than 12 levels.
  EXPECT_LE(sum / static_cast<double>(n), 12.0) << "the same picture drawn by the other path";
  // Two flat pictures of similar brightness would pass the mean check as well, so two points far
  // apart must differ.
  EXPECT_NE(Grey(byGl, 64, 2, 2), Grey(byGl, 64, 60, 40)) << "the pattern, not a flat colour";
  EXPECT_EQ(downgrade.count.load(), 1) << "one downgrade";
  DestroyVideoRender(module);
}

TEST_F(RenderNotify, ADowngradeReportChangesNothingWhereThereIsNoGpuPathToLeave) {
  // Puts recording channels in place of the fixture's real ones, so this case needs no OpenGL ES
  // and can count the channels made.
  render_test_support::ChannelScope channels;
  int window = 0;
  Downgrade downgrade;
  VideoRender* module = CreateVideoRender(1, &window, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->AddIncomingRenderStream(2, 0, 0.0f, 0.0f, 1.0f, 1.0f), nullptr);
  module->RegisterRenderDowngradeNotify(&downgrade);
  // Started after the set-up, so that only lines traced by the report itself are counted.
  render_test_support::TraceScope trace;
  // Hands the report straight to the module, with no GPU having to fail. The first cast goes down
  // from the interface to the implementation and the second up to its notify base; this holds only
  // while CreateVideoRender() makes a ModuleVideoRenderImpl.
  static_cast<RenderDowngradeNotify*>(static_cast<ModuleVideoRenderImpl*>(module))
      ->RenderDowngrade(kRenderDowngradeToOpenGLES);
  EXPECT_EQ(trace.lines.Count("only deal D3D11 error"), 1);
  // A downgrade that was carried out would have made a second channel for the stream.
  EXPECT_EQ(channels.Made(), 1u) << "the stream keeps its channel";
  EXPECT_EQ(downgrade.count.load(), 0);
  DestroyVideoRender(module);
}

TEST_F(RenderNotify, SizesHookAndOutputRecorderSeeTheShownPictures) {
  render_test_support::ChannelScope channels;
  // Has to be a writable array, because mkdtemp() puts the real name over the X's in place.
  char pattern[] = "/tmp/render_notify_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  int window = 0;
  VideoRender* module = CreateVideoRender(1, &window, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  VideoRenderCallback* stream = module->AddIncomingRenderStream(6, 0, 0.0f, 0.0f, 1.0f, 1.0f);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(module->StartRender(6), 0);
  Sizes sizes;
  Hook hook;
  DataPreRecode recorder;
  recorder.SetParam(6, kDumpRenderOutput);
  ASSERT_EQ(recorder.SetDumpDirectory(pattern), 0);
  ASSERT_EQ(module->RegisterRenderRdrCB(6, &sizes), 0);
  ASSERT_EQ(module->RegisterRenderHook(&hook, 0), 0);
  ASSERT_EQ(module->SetRenderOutPreRecord(&recorder), 0);
  ASSERT_EQ(module->MirrorRenderStream(6, 1, 0, 1), 0);  // the hook sees the mirrored picture

  // Both pictures bring a new size: there is none before 64x48, and 32x16 differs from it. Two
  // sizes must therefore be told.
  Show(stream, 6, 64, 48, 1);
  Show(stream, 6, 32, 16, 2);
  render_test_support::RecordingChannel* channel = channels.Last();
  ASSERT_NE(channel, nullptr);
  {
    std::lock_guard<std::mutex> hold(sizes.mutex);
    ASSERT_EQ(sizes.seen.size(), 2u) << "each new size is told";
    EXPECT_EQ(sizes.seen[0], std::make_pair(64u, 48u));
    EXPECT_EQ(sizes.seen[1], std::make_pair(32u, 16u));
  }
  {
    std::lock_guard<std::mutex> hold(hook.mutex);
    const std::vector<render_test_support::SeenPicture> drawn = channel->Pictures();
    ASSERT_EQ(hook.pictures.size(), 2u);
    ASSERT_EQ(drawn.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(hook.pictures[i], drawn[i].bytes) << "the hook sees what the channel drew " << i;
    }
    // Made with the size and seed of the first picture sent, so these are its bytes before
    // mirroring. A hook called too early would have seen exactly these.
    VideoFrame plain;
    FillPattern(&plain, 64, 48, 1);
    const std::vector<uint8_t> unmirrored(plain.Buffer(), plain.Buffer() + plain.Length());
    EXPECT_NE(hook.pictures[0], unmirrored)
        << "after mirroring";
  }
  int files = 0;
  // Names that start with a dot are not counted, which leaves out the entries "." and "..". If the
  // directory cannot be opened the count stays 0 and the check below fails.
  if (DIR* dir = opendir(pattern)) {
    while (dirent* e = readdir(dir)) files += e->d_name[0] != '.';
    closedir(dir);
  }
  EXPECT_GE(files, 1) << "the output recorder wrote the shown pictures";

  ASSERT_EQ(module->DeRegisterRenderRdrCB(6), 0);
  ASSERT_EQ(module->DeregisterRenderHook(), 0);
  ASSERT_EQ(module->SetRenderOutPreRecord(nullptr), 0);
  // 16x16 is again a new size, so the size receiver would be told if it were still registered. A
  // repeated 32x16 would not show that.
  Show(stream, 6, 16, 16, 3);
  EXPECT_EQ(sizes.seen.size(), 2u) << "removed: not told";
  EXPECT_EQ(hook.pictures.size(), 2u) << "removed: not shown";
  DestroyVideoRender(module);
  recorder.Reset();
  std::string command = std::string("rm -rf '") + pattern + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(RenderNotify, TheStreamRegionPlacesThePictureAndDesktopRegionsAndLayersChangeNothing) {
  struct Case {
    const char* name;
    int32_t renderType;
    bool gl;
    bool regionApplied;  // the GPU channel draws the whole view
  } cases[] = {{"OpenGL ES", kRenderTypeOpenGLES, true, true},
               {"GPU", kRenderTypeMetal, false, false}};
  for (const Case& c : cases) {
    if (c.gl && NoGl()) continue;
    RenderView view(128, 96);
    VideoRender* module = CreateVideoRender(1, &view, c.renderType, 0);
    ASSERT_NE(module, nullptr) << c.name;
    // The top-right quarter of the view.
    VideoRenderCallback* stream = module->AddIncomingRenderStream(8, 0, 0.5f, 0.0f, 1.0f, 0.5f);
    ASSERT_NE(stream, nullptr) << c.name;
    ASSERT_EQ(module->StartRender(8), 0) << c.name;
    DrainRenderMainQueue();
    VideoFrame white;
    FillPattern(&white, 64, 48, 0);
    // FillPattern() is used only to give the frame its size and buffer, which is then overwritten.
    // The luma plane takes 64 * 48 = 3072 bytes and the two chroma planes together half of that,
    // 1536. Chroma of 128 means no colour, so Grey() may read one byte per pixel.
    memset(white.Buffer(), 235, 64 * 48);
    memset(white.Buffer() + 64 * 48, 128, 64 * 48 / 2);
    stream->RenderFrame(8, white);
    DrainRenderMainQueue();
    const std::vector<uint8_t> first = Pixels(view);
    ASSERT_EQ(first.size(), 128u * 96u * 4u) << c.name;
    // On the 128x96 view the region runs from x = 64 to 128 and from y = 0 to 48. The point (96,
    // 24) is its middle, (32, 24) lies to its left and (96, 72) below it.
    EXPECT_GT(Grey(first, 128, 96, 24), 200) << c.name << ": inside the region";
    if (c.regionApplied) {
      EXPECT_LT(Grey(first, 128, 32, 24), 30) << c.name << ": left of the region stays black";
      EXPECT_LT(Grey(first, 128, 96, 72), 30) << c.name << ": below the region stays black";
    } else {
      // This point is in the bottom-left quarter, diagonally opposite the region, so white here
      // means that the region was not applied.
      EXPECT_GT(Grey(first, 128, 32, 72), 200) << c.name << ": the whole view";
    }

    RenderRegion region;
    region.x = 10;
    region.y = 20;
    region.width = 30;
    region.height = 40;
    EXPECT_EQ(module->SetRegion(region), 0) << c.name << ": accepted";
    EXPECT_EQ(module->SetRegionV2(5, 6, 0.5f), 0) << c.name << ": accepted";
    // Start values that none of the calls above has set: x was given as 10 and then as 5. Finding
    // 77 afterwards shows that GetRegion() answered 0 without writing to it.
    uint32_t x = 77;
    uint32_t y = 78;
    float scale = 7.0f;
    EXPECT_EQ(module->GetRegion(&x, &y, &scale), 0) << c.name;
    EXPECT_EQ(x, 77u) << c.name << ": no window region is kept to read back";
    EXPECT_EQ(module->SetLayer(2), -1) << c.name << ": layers are refused";
    EXPECT_EQ(module->SetRenderScaleRate(), -1) << c.name;
    // The settings could not show in pixels already presented, so the same white picture is drawn
    // again. It takes the same path as before, which is why the two results can be compared
    // exactly.
    stream->RenderFrame(8, white);
    DrainRenderMainQueue();
    EXPECT_EQ(Pixels(view), first) << c.name << ": the drawing is as it was";
    DestroyVideoRender(module);
    // Finishes what is left on the queue while this pass's view still exists; the view goes at the
    // closing brace.
    DrainRenderMainQueue();
  }
}

// The file facet finds a window's renderer through the render manager: a
// start picture set through it is what the window's snapshot gives until a
// picture is shown, and a window without a render has no renderer.
TEST_F(RenderNotify, TheFileFacetReachesTheWindowsRendererThroughTheManager) {
  render_test_support::ChannelScope channels;
  int window = 0;
  // Gets no renderer, so its address is a window the manager does not know.
  int other = 0;
  ViERenderManager manager(0);
  ASSERT_EQ(manager.CreateRenderer(&window, kRenderTypeOpenGLES, 0), 0);
  ASSERT_NE(manager.CreateRenderStream(&window), nullptr);
  ViERenderer* renderer = manager.AddRenderStream(7, &window);
  ASSERT_NE(renderer, nullptr);
  // The facet is given the manager's address and is declared after it, so it goes first when the
  // test ends.
  ViEFileImpl file(0, nullptr, &manager);

  std::vector<uint8_t> i420(32 * 16 * 3 / 2);
  // The values wrap at 256: byte 51 is 255 and byte 52 is 260 - 256 = 4. The chroma planes begin
  // at bytes 512 and 640, with the values 0 and 128, so a snapshot with the planes swapped would
  // not match.
  for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i * 5);
  // Only points at the bytes of i420, so the vector has to live through the SetRenderStartImage()
  // calls.
  ViEPicture start;
  start.data = i420.data();
  start.size = static_cast<uint32_t>(i420.size());
  start.width = 32;
  start.height = 16;
  start.type = kViEPictureI420;
  ASSERT_EQ(file.SetRenderStartImage(&window, start), 0);
  EXPECT_EQ(file.SetRenderStartImage(&other, start), -1) << "no render for that window";

  ViEPicture shot;
  shot.type = kViEPictureI420;
  ASSERT_EQ(file.GetRenderSnapshot(7, &window, shot), 0);
  ASSERT_EQ(shot.size, i420.size());
  EXPECT_EQ(std::vector<uint8_t>(shot.data, shot.data + shot.size), i420)
      << "the start picture, as no picture was shown";
  // The snapshot's buffer goes back through the facet that filled it. The comparison above worked
  // on its own copy, and shot.data is not read after this.
  file.ReleasePictureData(shot);
  ASSERT_EQ(manager.RemoveRenderStream(7, &window), 0);
}

// No stream is added here, so an answer of 0 says only that the call is accepted and not that it
// had a stream to act on. Mode 3 shows the same: setting it gives 0, yet reading the mode gives
// -1.
TEST_F(RenderNotify, ModesSurfaceAndSuperResolutionAnswers) {
  render_test_support::ChannelScope channels;
  int window = 0;
  VideoRender* module = CreateVideoRender(1, &window, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->SetRenderMode(3), 0);
  EXPECT_EQ(module->GetRenderMode(), -1) << "no desktop render mode to read";
  EXPECT_EQ(module->SetRenderSurface(), 0);
  EXPECT_EQ(module->SetRenderOrvaleSuperResolution(1, 1.5f, 2.0f), 0);
  EXPECT_EQ(module->RenderFrameRate(1), 0);
  EXPECT_EQ(module->SetIsDataChannel(1), 0);
  EXPECT_EQ(module->SetIsPictureStream(1), 0);
  EXPECT_EQ(module->RegisterSurfaceSettingCallBack(nullptr), 0);
  EXPECT_EQ(module->DeRegisterSurfaceSettingCallBack(nullptr), 0);
  EXPECT_EQ(module->DisplayImage(99, nullptr, 0, 0), -1) << "no such stream";
  DestroyVideoRender(module);
}

}  // namespace
}  // namespace render_notify_test
