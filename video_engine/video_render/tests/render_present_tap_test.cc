// A window made through the flat C calls (virtual_camera_api.h) as the
// render module's window: every I420 picture a render stream presents
// reaches the window's callback with its stream id, planes and time, and its
// Y4M file byte for byte; a picture of another size is skipped by the file;
// a destroyed window's target takes nothing more, and a plain window has no
// target at all.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/camera/virtual_camera_api.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"

namespace render_present_tap_test {
namespace {

using namespace oxe_engine;
using namespace render_test_support;

struct Presented {
  void* window = nullptr;
  uint32_t streamId = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> i420;  // packed
  int64_t presentUs = 0;
  int32_t reentry = VCAMERA_OK;
};

void KeepPresented(void* user, void* window, uint32_t streamId, const VCAMERA_I420* picture,
                   int64_t presentUs) {
  auto* seen = static_cast<std::vector<Presented>*>(user);
  Presented p;
  p.window = window;
  p.streamId = streamId;
  p.width = picture->iWidth;
  p.height = picture->iHeight;
  p.presentUs = presentUs;
  const int32_t cw = (picture->iWidth + 1) / 2;
  const int32_t ch = (picture->iHeight + 1) / 2;
  for (int32_t r = 0; r < picture->iHeight; ++r) {
    const uint8_t* row = picture->pY + static_cast<size_t>(r) * picture->iStrideY;
    p.i420.insert(p.i420.end(), row, row + picture->iWidth);
  }
  for (const auto& plane : {std::make_pair(picture->pU, picture->iStrideU),
                            std::make_pair(picture->pV, picture->iStrideV)}) {
    for (int32_t r = 0; r < ch; ++r) {
      const uint8_t* row = plane.first + static_cast<size_t>(r) * plane.second;
      p.i420.insert(p.i420.end(), row, row + cw);
    }
  }
  // The callback runs with no render lock held, but must not re-enter the
  // target it is called from.
  p.reentry = VCAMERA_SetRenderCallback(window, nullptr, nullptr);
  seen->push_back(std::move(p));
}

std::vector<uint8_t> Bytes(const VideoFrame& frame) {
  return std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length());
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

TEST(RenderPresentTap, PresentedPicturesReachTheWindowsCallbackAndY4m) {
  ChannelScope channels;
  void* window = nullptr;
  ASSERT_EQ(VCAMERA_CreateWindow(64, 32, &window), VCAMERA_OK);
  const std::string path = "/tmp/render_present_tap_" + std::to_string(getpid()) + ".y4m";
  std::vector<Presented> seen;
  ASSERT_EQ(VCAMERA_SetRenderCallback(window, KeepPresented, &seen), VCAMERA_OK);
  ASSERT_EQ(VCAMERA_SetRenderY4m(window, path.c_str(), 25), VCAMERA_OK);
  VideoRender* module = CreateVideoRender(1, window, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  VideoRenderCallback* stream = module->AddIncomingRenderStream(7, 0, 0.f, 0.f, 1.f, 1.f);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(module->StartRender(7), 0);

  std::vector<std::vector<uint8_t>> sent;
  for (uint8_t seed = 1; seed <= 3; ++seed) {
    VideoFrame frame;
    FillPattern(&frame, 32, 16, seed);
    sent.push_back(Bytes(frame));
    ASSERT_EQ(stream->RenderFrame(7, frame), 0);
  }
  VideoFrame wider;
  FillPattern(&wider, 48, 16, 9);
  sent.push_back(Bytes(wider));
  ASSERT_EQ(stream->RenderFrame(7, wider), 0);
  EXPECT_EQ(channels.Last()->PictureCount(), 4u) << "the channel still draws every picture";

  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].window, window);
    EXPECT_EQ(seen[i].streamId, 7u);
    EXPECT_EQ(seen[i].width, i < 3 ? 32 : 48);
    EXPECT_EQ(seen[i].height, 16);
    EXPECT_EQ(seen[i].i420, sent[i]) << "picture " << i << " arrives as it was delivered";
    EXPECT_EQ(seen[i].reentry, VCAMERA_ERR_STATE);
    if (i > 0) {
      EXPECT_GE(seen[i].presentUs, seen[i - 1].presentUs);
    }
  }
  uint64_t presented = 0, written = 0, skipped = 0;
  ASSERT_EQ(VCAMERA_GetRenderCounts(window, &presented, &written, &skipped), VCAMERA_OK);
  EXPECT_EQ(presented, 4u);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(skipped, 1u) << "a Y4M stream keeps the first picture's size";
  ASSERT_EQ(VCAMERA_SetRenderY4m(window, nullptr, 0), VCAMERA_OK);  // closes the file

  std::string expected = "YUV4MPEG2 W32 H16 F25:1 Ip A1:1 C420jpeg\n";
  for (size_t i = 0; i < 3; ++i) {
    expected += "FRAME\n";
    expected.append(sent[i].begin(), sent[i].end());
  }
  EXPECT_EQ(ReadFile(path), expected);
  std::remove(path.c_str());

  // Once the window is gone its target takes nothing, and delivery goes on.
  ASSERT_EQ(VCAMERA_DestroyWindow(window), VCAMERA_OK);
  VideoFrame after;
  FillPattern(&after, 32, 16, 4);
  EXPECT_EQ(stream->RenderFrame(7, after), 0);
  EXPECT_EQ(seen.size(), 4u);
  DestroyVideoRender(module);
}

TEST(RenderPresentTap, AWindowNotMadeForTargetsHasNone) {
  ChannelScope channels;
  int plainWindow = 0;
  VideoRender* module = CreateVideoRender(1, &plainWindow, kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  VideoRenderCallback* stream = module->AddIncomingRenderStream(3, 0, 0.f, 0.f, 1.f, 1.f);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(module->StartRender(3), 0);
  VideoFrame frame;
  FillPattern(&frame, 32, 16, 1);
  EXPECT_EQ(stream->RenderFrame(3, frame), 0);
  EXPECT_EQ(channels.Last()->PictureCount(), 1u);
  DestroyVideoRender(module);
}

}  // namespace
}  // namespace render_present_tap_test
