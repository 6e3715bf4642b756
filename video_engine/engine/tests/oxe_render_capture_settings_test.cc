// The render and capture settings of the flat interface: what each entry
// refuses before it touches a channel, what a refused call leaves stored,
// and the desktop-only entries this platform does not serve.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_render_capture_settings_test {
namespace {

using oxe_engine_testing::EngineFixture;

class RenderCaptureSettings : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  static OXE_V_RENDER_PARAMS Display(uint32_t mode, uint32_t angle, uint32_t fps) {
    OXE_V_RENDER_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eDisplayMode = mode;
    p.eRotateAngle = angle;
    p.uiFrameRate = fps;
    return p;
  }
};

TEST(RenderCaptureUnsupported, DesktopEntriesAnswerUnsupportedWithoutAnEngine) {
  uint32_t x = 0, y = 0;
  float scale = 0;
  OXE_V_IMAGE_FRAME image;
  memset(&image, 0, sizeof(image));
  EXPECT_EQ(OXE_V_Render_SetRegion(nullptr, 0, 0, 10, 10), OXE_V_ERR_UNSUPPORTED);
  EXPECT_EQ(OXE_V_Render_GetRegion(nullptr, &x, &y, &scale), OXE_V_ERR_UNSUPPORTED);
  EXPECT_EQ(OXE_V_Render_SetStartImage(nullptr, &image), OXE_V_ERR_UNSUPPORTED);
  EXPECT_EQ(OXE_V_Render_SetD3DCacheDeviceNum(2), OXE_V_ERR_UNSUPPORTED);
  EXPECT_EQ(OXE_V_Render_GetOptimalMode(), OXE_V_ERR_NOT_INITED);
}

TEST_F(RenderCaptureSettings, DisplayParametersAreCheckedBeforeAnythingIsApplied) {
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  OXE_V_RENDER_PARAMS first = Display(2, 90, 15);
  first.bMirrorXAxis = 1;
  first.bMirrorYAxis = 1;
  ASSERT_EQ(OXE_V_Render_SetParams(render, &first), 0);
  struct Case {
    const char* name;
    OXE_V_RENDER_PARAMS params;
  } cases[] = {
      {"rotation 45", Display(0, 45, 15)},
      {"display mode 3", Display(3, 0, 15)},
      {"frame rate 0", Display(0, 0, 0)},
      {"frame rate 31", Display(0, 0, 31)},
  };
  for (Case& c : cases) {
    EXPECT_EQ(OXE_V_Render_SetParams(render, &c.params), OXE_V_ERR_BAD_PARAM) << c.name;
    OXE_V_RENDER_PARAMS stored;
    ASSERT_EQ(OXE_V_Render_GetParams(render, &stored), 0);
    EXPECT_EQ(stored.eDisplayMode, 2u) << c.name << ": the earlier values stay";
    EXPECT_EQ(stored.eRotateAngle, 90u) << c.name;
    EXPECT_EQ(stored.uiFrameRate, 15u) << c.name;
    EXPECT_EQ(stored.bMirrorXAxis, 0u) << "mirror X is always stored as 0";
    EXPECT_EQ(stored.bMirrorYAxis, 1u);
  }
  EXPECT_EQ(OXE_V_Render_SetParams(render, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Render_GetParams(render, nullptr), OXE_V_ERR_BAD_PARAM);
  int other;
  EXPECT_EQ(OXE_V_Render_GetParams(&other, &first), OXE_V_ERR_BAD_HANDLE);
  const int32_t mode = OXE_V_Render_GetOptimalMode();
  EXPECT_TRUE(mode == 20 || mode == 21) << mode;
}

TEST_F(RenderCaptureSettings, ImagesAndSnapshotsAreCheckedBeforeAnyByteIsRead) {
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  std::vector<uint8_t> bytes(64 * 64 * 4, 7);
  auto image = [&](uint32_t format, uint32_t w, uint32_t h, uint32_t len, uint8_t* data) {
    OXE_V_IMAGE_FRAME f;
    memset(&f, 0, sizeof(f));
    f.eFormat = format;
    f.uiWidth = w;
    f.uiHeight = h;
    f.pcData = data;
    f.uiDataLen = len;
    return f;
  };
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  struct Case {
    const char* name;
    OXE_V_IMAGE_FRAME frame;
  } refused[] = {
      {"JPEG is not drawn", image(300, 64, 64, n, bytes.data())},
      {"8193 wide", image(100, 8193, 64, n, bytes.data())},
      {"no data", image(100, 64, 64, n, nullptr)},
      {"32-bit picture longer than its bytes", image(200, 64, 65, n, bytes.data())},
      {"I420 longer than its bytes", image(100, 128, 128, n, bytes.data())},
      {"empty picture", image(100, 0, 0, n, bytes.data())},
  };
  for (Case& c : refused) {
    EXPECT_EQ(OXE_V_Render_DisplayImage(render, &c.frame), OXE_V_ERR_BAD_PARAM) << c.name;
  }
  OXE_V_IMAGE_FRAME good = image(200, 64, 64, n, bytes.data());
  EXPECT_EQ(OXE_V_Render_DisplayImage_Ex(render, &good, nullptr), OXE_V_ERR_BAD_PARAM)
      << "the extra record must be given";
  EXPECT_EQ(OXE_V_Render_DisplayImage(render, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Render_DisplayImage(render, &good), 0);

  OXE_V_IMAGE_FRAME shot = image(100, 5, 6, n, bytes.data());
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, nullptr), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &shot), 0) << "a render not started";
  EXPECT_EQ(shot.uiWidth, 5u) << "leaves the frame as it was";
  ASSERT_EQ(OXE_V_Render_Start(render), 0);
  Case bad_shots[] = {
      {"no buffer", image(100, 0, 0, n, nullptr)},
      {"empty buffer", image(100, 0, 0, 0, bytes.data())},
      {"format 400", image(400, 0, 0, n, bytes.data())},
  };
  for (Case& c : bad_shots) {
    EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &c.frame), OXE_V_ERR_BAD_PARAM) << c.name;
  }
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render, &shot), OXE_V_ERR_FAILED) << "nothing presented yet";
  EXPECT_EQ(shot.uiWidth, 0u);
  EXPECT_EQ(shot.uiHeight, 0u);
  EXPECT_EQ(shot.uiDataLen, 0u);
}

TEST_F(RenderCaptureSettings, ExtendedAttributes) {
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  uint8_t on = 1;
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(render, 102, &on), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(render, OXE_V_RENDER_DEV_ORITATION, nullptr),
            OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(render, OXE_V_RENDER_DEV_ORITATION, &on), 0);
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(render, OXE_V_RENDER_NEED_REMAIN_FRAME, &on), 0);
  EXPECT_EQ(OXE_V_Render_SetHighExtAttribute(nullptr, OXE_V_RENDER_NEED_REMAIN_FRAME, &on),
            OXE_V_ERR_BAD_HANDLE);
  OXE_V_RENDER_STATISTICS stats;
  memset(&stats, 0xAB, sizeof(stats));
  EXPECT_EQ(OXE_V_Render_GetRenderStatistics(render, &stats), 0);
  EXPECT_EQ(stats.uiIncomingFrameRate, 0u) << "no stream: no frames";
  EXPECT_EQ(stats.stChr.ulRenderedFrames, 0u);
}

TEST_F(RenderCaptureSettings, CaptureSettingsByChannelType) {
  OXE_V_CAMERA_INFO camera;
  memset(&camera, 0, sizeof(camera));
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
  OXE_V_HANDLE cam = nullptr;
  OXE_V_HANDLE ext = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cam, &camera, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Create(&ext, nullptr, 0), 0);
  OXE_V_CAPTURE_ENCODE_PARAMS encode;
  memset(&encode, 0, sizeof(encode));
  encode.stEncodeResolution[0] = {1280, 720, 15, 30, 1500, 0};
  OXE_V_CAPTURE_CHR_PARAMS chr = {3000};
  OXE_V_CAPTURE_STATISTICS stats;
  int view;
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  } cases[] = {
      {"encode params, no record", OXE_V_Capture_SetEncodeParams(cam, nullptr), OXE_V_ERR_BAD_PARAM},
      {"encode params, external", OXE_V_Capture_SetEncodeParams(ext, &encode), 0},
      {"encode params, camera", OXE_V_Capture_SetEncodeParams(cam, &encode), 0},
      {"over-time interval, no record", OXE_V_Capture_SetChrParams(cam, nullptr), OXE_V_ERR_BAD_PARAM},
      {"over-time interval, external", OXE_V_Capture_SetChrParams(ext, &chr), OXE_V_ERR_BAD_HANDLE},
      {"over-time interval, camera", OXE_V_Capture_SetChrParams(cam, &chr), 0},
      {"preview, no view", OXE_V_Capture_SetVideoPreview(cam, nullptr), OXE_V_ERR_BAD_PARAM},
      {"preview, external", OXE_V_Capture_SetVideoPreview(ext, &view), OXE_V_ERR_BAD_HANDLE},
      {"statistics, no record", OXE_V_Capture_GetChrStatistics(cam, nullptr), OXE_V_ERR_BAD_PARAM},
      {"statistics, external", OXE_V_Capture_GetChrStatistics(ext, &stats), OXE_V_ERR_BAD_HANDLE},
      {"statistics, not started", OXE_V_Capture_GetChrStatistics(cam, &stats), OXE_V_ERR_NOT_STARTED},
      {"process params, no record", OXE_V_Capture_SetProcessParams(cam, nullptr), OXE_V_ERR_BAD_PARAM},
      {"deleted handle", OXE_V_Capture_SetChrParams(&view, &chr), OXE_V_ERR_BAD_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST_F(RenderCaptureSettings, BackgroundDirectoryMustResolveAndFit) {
  OXE_V_CAMERA_INFO camera;
  memset(&camera, 0, sizeof(camera));
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
  OXE_V_HANDLE cam = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cam, &camera, 0), 0);
  std::string deep = dir_;
  while (deep.size() < 480) {
    deep += "/dddddddddddddddddddddddddddddddddddddddddddddddddd";
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
  }
  // A directory that passes reaches the capturer, whose processing module
  // may still refuse the mode (no segmentation resources in a test).
  struct Case {
    const char* name;
    int32_t mode;
    std::string directory;
    bool refused;
  } cases[] = {
      {"a picture background in a missing directory", 2, dir_ + "/missing", true},
      {"a path past 471 bytes", 3, deep, true},
      {"an existing directory", 2, dir_ + "/./", false},
      {"blur needs no directory", 1, dir_ + "/missing", false},
  };
  for (const Case& c : cases) {
    OXE_V_CAPTURE_PROCESS_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.eBackgroundMode = c.mode;
    snprintf(p.szBRImgDirectory, sizeof(p.szBRImgDirectory), "%s", c.directory.c_str());
    const int32_t r = OXE_V_Capture_SetProcessParams(cam, &p);
    if (c.refused) {
      EXPECT_EQ(r, OXE_V_ERR_BG_IMAGE_DIR) << c.name;
    } else {
      EXPECT_NE(r, OXE_V_ERR_BG_IMAGE_DIR) << c.name;
    }
  }
}

}  // namespace
}  // namespace oxe_render_capture_settings_test

namespace oxe_render_capture_settings_test {
namespace {

using oxe_engine_testing::PictureWindow;

class RenderPictures : public EngineFixture {
 protected:
  void SetUp() override {
    oxe_engine_testing::UsePictureWindows(true);
    EngineFixture::SetUp();
    Start();
    ASSERT_EQ(OXE_V_Render_Create(&render_, &window_, 21), 0);
    ASSERT_EQ(OXE_V_Capture_Create(&capture_, nullptr, 0), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(render_, capture_), 0);
    ASSERT_EQ(OXE_V_Render_Start(render_), 0);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    oxe_engine_testing::UsePictureWindows(false);
  }
  static OXE_V_IMAGE_FRAME Image(uint32_t format, uint32_t w, uint32_t h,
                                 std::vector<uint8_t>& bytes) {
    OXE_V_IMAGE_FRAME f;
    memset(&f, 0, sizeof(f));
    f.eFormat = format;
    f.uiWidth = w;
    f.uiHeight = h;
    f.pcData = bytes.data();
    f.uiDataLen = static_cast<uint32_t>(bytes.size());
    return f;
  }

  PictureWindow window_;
  OXE_V_HANDLE render_ = nullptr;
  OXE_V_HANDLE capture_ = nullptr;
};

TEST_F(RenderPictures, CallerImagesReachTheWindowAndTheSnapshotIsTheLastOne) {
  constexpr uint32_t kW = 64;
  constexpr uint32_t kH = 48;
  std::vector<uint8_t> i420(kW * kH * 3 / 2);
  for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i * 7 + i / 64);
  OXE_V_IMAGE_FRAME yuv = Image(OXE_V_IMAGE_I420, kW, kH, i420);
  ASSERT_EQ(OXE_V_Render_DisplayImage(render_, &yuv), 0);
  ASSERT_EQ(window_.Count(), 1u);
  EXPECT_EQ(window_.pictures[0], i420) << "an I420 image is drawn as it was given";

  // A 32-bit picture (B, G, R, A in memory): left half red, right half
  // blue. Its I420 values follow the studio-range BT.601 matrix.
  std::vector<uint8_t> argb(kW * kH * 4);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &argb[(y * kW + x) * 4];
      const bool red = x < kW / 2;
      p[0] = red ? 0 : 255;
      p[1] = 0;
      p[2] = red ? 255 : 0;
      p[3] = 255;
    }
  }
  OXE_V_IMAGE_FRAME rgb = Image(OXE_V_IMAGE_ARGB, kW, kH, argb);
  ASSERT_EQ(OXE_V_Render_DisplayImage(render_, &rgb), 0);
  ASSERT_EQ(window_.Count(), 2u);
  const std::vector<uint8_t>& drawn = window_.pictures[1];
  ASSERT_EQ(drawn.size(), i420.size());
  struct Probe {
    const char* name;
    size_t offset;
    int want;
  } probes[] = {
      {"red luma", 5 * kW + 3, 82},
      {"blue luma", 5 * kW + kW - 3, 41},
      {"red U", kW * kH + 2 * (kW / 2) + 1, 90},
      {"blue U", kW * kH + 2 * (kW / 2) + kW / 2 - 2, 240},
      {"red V", kW * kH * 5 / 4 + 2 * (kW / 2) + 1, 240},
      {"blue V", kW * kH * 5 / 4 + 2 * (kW / 2) + kW / 2 - 2, 110},
  };
  for (const Probe& p : probes) {
    EXPECT_NEAR(drawn[p.offset], p.want, 2) << p.name;
  }

  std::vector<uint8_t> buffer(i420.size());
  OXE_V_IMAGE_FRAME small = Image(OXE_V_IMAGE_I420, 0, 0, buffer);
  small.uiDataLen = static_cast<uint32_t>(buffer.size() - 1);
  EXPECT_EQ(OXE_V_Render_GetSnapshot(render_, &small), OXE_V_ERR_BAD_PARAM) << "a buffer too small";
  OXE_V_IMAGE_FRAME shot = Image(OXE_V_IMAGE_I420, 0, 0, buffer);
  ASSERT_EQ(OXE_V_Render_GetSnapshot(render_, &shot), 0);
  EXPECT_EQ(shot.uiWidth, kW);
  EXPECT_EQ(shot.uiHeight, kH);
  ASSERT_EQ(shot.uiDataLen, drawn.size());
  EXPECT_EQ(buffer, drawn) << "the snapshot is the picture last presented";

  OXE_V_RENDER_STATISTICS stats;
  memset(&stats, 0, sizeof(stats));
  ASSERT_EQ(OXE_V_Render_GetRenderStatistics(render_, &stats), 0);
  EXPECT_EQ(stats.stChr.ulRenderedFrames, 2u) << "both pictures were counted";
}

// Drawing caller images is a per-frame path (a caller's own video): once
// warm it allocates nothing, for either picture format.
TEST_F(RenderPictures, CallerImagesAllocateNothingOnceWarm) {
  window_.keep = PictureWindow::Keep::kNone;
  constexpr uint32_t kW = 640;
  constexpr uint32_t kH = 360;
  std::vector<uint8_t> i420(kW * kH * 3 / 2, 90);
  std::vector<uint8_t> argb(kW * kH * 4, 200);
  OXE_V_IMAGE_FRAME images[] = {Image(OXE_V_IMAGE_I420, kW, kH, i420),
                                Image(OXE_V_IMAGE_ARGB, kW, kH, argb)};
  for (int i = 0; i < 4; ++i) {
    for (OXE_V_IMAGE_FRAME& image : images) ASSERT_EQ(OXE_V_Render_DisplayImage(render_, &image), 0);
  }
  const uint32_t before = window_.drawn.load();
  {
    rtc_testing::AllocScope allocations;
    for (int i = 0; i < 50; ++i) {
      for (OXE_V_IMAGE_FRAME& image : images) {
        ASSERT_EQ(OXE_V_Render_DisplayImage(render_, &image), 0);
      }
    }
    EXPECT_EQ(allocations.Count(), 0u);
  }
  EXPECT_EQ(window_.drawn.load() - before, 100u) << "every image reached the window";
}

// Attaching a decoder stream to a render looks the stream up among the
// captures and then among the channels; disconnecting a capture from an
// encoder looks at both managers too. Both must take them in the one order
// the engine keeps (ThreadSanitizer reports the other order as a potential
// deadlock in this test).
TEST_F(RenderPictures, ManagersAreTakenInOneOrderByRenderAndCapturePaths) {
  PictureWindow window;
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE dec = nullptr;
  OXE_V_HANDLE enc = nullptr;
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Connect(cap, enc), 0);
  ASSERT_EQ(OXE_V_Render_AddStream(render, dec), 0);
  EXPECT_EQ(OXE_V_Capture_Disconnect(cap, enc), 0);
  ASSERT_EQ(OXE_V_Capture_Connect(cap, enc), 0);
  // The engine's exit disconnects the capture from its encoder.
  ASSERT_EQ(OXE_V_Engine_Exit(), 0);
}

}  // namespace
}  // namespace oxe_render_capture_settings_test
