// The render and capture settings of the flat interface: what each entry
// refuses before it touches a channel, what a refused call leaves stored,
// and the desktop-only entries this platform does not serve.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"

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
