// Render module and platform renderer: channel choice (GPU or OpenGL ES),
// one channel per stream, stream look-ups for unknown ids, start and stop
// order, and a window change with two streams drawing (under the address
// sanitizer: no stream may keep a channel of the renderer that went).
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"

namespace render_module_test {
namespace {

using namespace oxe_engine;
using namespace render_test_support;

// The tests use only the addresses of these two ints, as window handles to compare with what
// view() and GetWindow() return.
int g_window_a = 0;
int g_window_b = 0;

// Builds a fresh 32x16 picture from the seed and pushes it straight into the stream's callback.
// The answer is RenderFrame's own, so a test that expects 0 checks that the stream took the
// picture.
int32_t DeliverTo(VideoRenderCallback* callback, uint32_t streamId, uint8_t seed) {
  VideoFrame frame;
  FillPattern(&frame, 32, 16, seed);
  return callback->RenderFrame(streamId, frame);
}

TEST(RenderModule, ChannelChoiceFollowsRenderTypeAndDevice) {
  struct Case {
    const char* name;
    int32_t renderType;
    bool gpu;
    const char* kind;
    // How often the fallback message must be traced. The zeros matter too: a choice that needs no
    // fallback must not log the error.
    int errorLines;
  } cases[] = {
      {"OpenGL ES asked, GPU present", kRenderTypeOpenGLES, true, "gles", 0},
      {"GPU asked, GPU present", kRenderTypeMetal, true, "gpu", 0},
      {"GPU asked, no GPU", kRenderTypeMetal, false, "gles", 1},
  };
  for (const Case& c : cases) {
    TraceScope trace;
    // Stands before the module is made, so that the case's GPU answer and the recording channels
    // are in place when the stream asks for its channel.
    ChannelScope channels(c.gpu);
    VideoRender* module = CreateVideoRender(1, &g_window_a, c.renderType, 0);
    ASSERT_NE(module, nullptr) << c.name;
    // The channel is made for a stream, not for the module, so there is nothing to look at before
    // this call. It is an ASSERT because Last() is dereferenced below.
    ASSERT_NE(module->AddIncomingRenderStream(5, 0, 0.f, 0.f, 1.f, 1.f), nullptr) << c.name;
    EXPECT_EQ(channels.LastKind(), c.kind) << c.name;
    EXPECT_EQ(channels.Last()->view(), &g_window_a) << c.name << ": the channel draws into the window";
    EXPECT_EQ(trace.lines.Count("Error, the device not support metal! Transfer to OpenGL"),
              c.errorLines)
        << c.name;
    DestroyVideoRender(module);
  }
}

TEST(RenderModule, WithoutDrawingChannelsTheStreamIsRefused) {
  // The default creators: no GPU here, and the OpenGL ES channel answers
  // "not available" until EGL is wired in.
  InstallRenderChannelCreators(nullptr);
  TraceScope trace;
  VideoRender* module = CreateVideoRender(1, &g_window_a, kRenderTypeMetal, 0);
  ASSERT_NE(module, nullptr);
  // A refused stream must leave no entry behind: the callback is null and the count stays 0.
  EXPECT_EQ(module->AddIncomingRenderStream(5, 0, 0.f, 0.f, 1.f, 1.f), nullptr);
  EXPECT_EQ(module->GetNumIncomingRenderStreams(), 0u);
  EXPECT_EQ(trace.lines.Count("Can't create incoming stream in renderer"), 1);
  DestroyVideoRender(module);
}

TEST(RenderModule, StreamOperationsAnswerForUnknownIds) {
  ChannelScope channels;
  VideoRender* module = CreateVideoRender(1, &g_window_a, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->AddIncomingRenderStream(5, 0, 0.f, 0.f, 1.f, 1.f), nullptr);
  EXPECT_EQ(module->AddIncomingRenderStream(5, 0, 0.f, 0.f, 1.f, 1.f), nullptr)
      << "the same id twice";
  VideoFrame frame;
  uint32_t ts = 0;
  // The initializer makes the calls itself, from top to bottom, and the loop only compares the
  // stored results. For id 99 some functions answer 0 and others -1, so a 0 from the first group
  // does not tell a caller that the stream exists. Stream 5 does exist but was not started, which
  // is why stopping it gives -1.
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"GetLastRenderedFrame", module->GetLastRenderedFrame(99, frame), 0},
      {"MirrorRenderStream", module->MirrorRenderStream(99, 1, 0, 1), 0},
      {"SetRotation", module->SetRotation(99, 90), 0},
      {"SetDisplayMode", module->SetDisplayMode(99, 1, 0), 0},
      {"GetCurFrameTS", module->GetCurFrameTS(99, &ts), 0},
      {"SetStartImage", module->SetStartImage(99, frame), -1},
      {"RegisterRenderRdrCB", module->RegisterRenderRdrCB(99, nullptr), -1},
      {"StartRender", module->StartRender(99), -1},
      {"StopRender of a stream never started", module->StopRender(5), -1},
      {"SetRenderScaleRate", module->SetRenderScaleRate(), -1},
      {"GetRenderData of a stream", module->GetRenderData(5), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  DestroyVideoRender(module);
}

TEST(RenderModule, TwoStreamsKeepTheirOwnChannels) {
  ChannelScope channels;
  VideoRender* module = CreateVideoRender(1, &g_window_a, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  VideoRenderCallback* first = module->AddIncomingRenderStream(1, 0, 0.f, 0.f, 1.f, 1.f);
  // Last() gives the newest channel, so it has to be read after each add; once stream 2 is added
  // it no longer leads to the first channel.
  RecordingChannel* firstChannel = channels.Last();
  VideoRenderCallback* second = module->AddIncomingRenderStream(2, 0, 0.f, 0.f, 1.f, 1.f);
  RecordingChannel* secondChannel = channels.Last();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(firstChannel, secondChannel);
  ASSERT_EQ(module->StartRender(1), 0);
  ASSERT_EQ(module->StartRender(2), 0);
  // The first stream's channel is still alive and still its own.
  EXPECT_EQ(DeliverTo(first, 1, 1), 0);
  EXPECT_EQ(DeliverTo(second, 2, 2), 0);
  EXPECT_EQ(firstChannel->PictureCount(), 1u);
  EXPECT_EQ(secondChannel->PictureCount(), 1u);
  ASSERT_EQ(module->DeleteIncomingRenderStream(2), 0);
  // Stream 1's channel goes from 1 picture to 2, so its channel outlived the removal of stream 2.
  EXPECT_EQ(DeliverTo(first, 1, 3), 0) << "deleting one stream leaves the other drawing";
  EXPECT_EQ(firstChannel->PictureCount(), 2u);
  DestroyVideoRender(module);
}

TEST(RenderModule, WindowChangeMovesEveryStreamBeforeTheOldRendererGoes) {
  ChannelScope channels;
  VideoRender* module = CreateVideoRender(1, &g_window_a, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  VideoRenderCallback* first = module->AddIncomingRenderStream(1, 0, 0.f, 0.f, 1.f, 1.f);
  VideoRenderCallback* second = module->AddIncomingRenderStream(2, 0, 0.f, 0.f, 1.f, 1.f);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(module->StartRender(1), 0);
  ASSERT_EQ(module->StartRender(2), 0);
  // The counter is static and may already include channels of earlier tests, so only its rise
  // across ChangeWindow is compared.
  const int destroyedBefore = RecordingChannel::destroyed.load();
  EXPECT_EQ(module->ChangeWindow(&g_window_b), 0);
  EXPECT_EQ(RecordingChannel::destroyed.load() - destroyedBefore, 2)
      << "the old renderer's two channels are gone";
  EXPECT_EQ(module->GetWindow(), &g_window_b);
  // Two channels for the first window plus two for the second, one per stream each time.
  ASSERT_EQ(channels.Made(), 4u);
  // Frames now reach the new channels (the old ones are freed: a stream still
  // pointing at one would be a use after free under the address sanitizer).
  EXPECT_EQ(DeliverTo(first, 1, 1), 0);
  EXPECT_EQ(DeliverTo(second, 2, 2), 0);
  RecordingChannel* newest = channels.Last();
  EXPECT_EQ(newest->view(), &g_window_b);
  EXPECT_TRUE(newest->running) << "running streams keep running on the new window";
  // Two pictures were delivered, one per stream. A count of 2 here would mean that both streams
  // had ended on the same channel.
  EXPECT_EQ(newest->PictureCount(), 1u);
  DestroyVideoRender(module);
}

}  // namespace
}  // namespace render_module_test
