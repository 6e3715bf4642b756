// The video object's capture control and local render control on
// "rtc_m_v", against a fake engine: what a capture-information change
// restarts, the open and close outcome events, the preprocessing callback
// while a camera is shared, and the self-view and preview render records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "media/session/media_msg.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_capture.h"
#include "support/msg/qarn_os.h"

namespace rtc_video_capture_ctrl_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;

constexpr uint32_t kRunnerId = 79;
constexpr uint32_t kSessionId = 7272;

// ---- fake engine ----
struct Engine {
  std::vector<std::string> cameraIds;
  int32_t createResult = 0;
  uint32_t creates = 0;
  uint32_t deletes = 0;
  uint32_t setParams = 0;
  bool shareWithOther = false;
  // The capture-output hook the capture registered (null: none), which
  // the fake runs once more when it is replaced or its capture deleted,
  // as an engine ends a call in flight before such a call returns.
  uint64_t hookUser = 0;
  OXE_V_HOOK_CALLBACK hook = nullptr;
  uint32_t hooksEnded = 0;
  // Called right before that last run (the test looks at its object).
  std::function<void()> onHookEnd;
};
Engine* g_engine = nullptr;
std::vector<std::vector<uint32_t>> g_events;
CRTCVideoCapture* g_other = nullptr;

int32_t CameraCount(uint32_t* n) {
  *n = static_cast<uint32_t>(g_engine->cameraIds.size());
  return 0;
}
int32_t EnumCamera(uint32_t i, OXE_V_CAMERA_INFO* info) {
  if (i >= g_engine->cameraIds.size()) {
    return -1;
  }
  memset(info, 0, sizeof(*info));
  snprintf(info->szCameraID, sizeof(info->szCameraID), "%s", g_engine->cameraIds[i].c_str());
  snprintf(info->szCameraName, sizeof(info->szCameraName), "name %u", i);
  return 0;
}
int32_t CapCount(OXE_V_CAMERA_INFO*, uint32_t* n) {
  *n = 1;
  return 0;
}
int32_t EnumCap(OXE_V_CAMERA_INFO*, uint32_t, OXE_V_CAPABILITY* cap) {
  *cap = {1280, 720, 30, 100};
  return 0;
}
int32_t Create(OXE_V_HANDLE* h, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) {
  if (g_engine->createResult != 0) {
    return g_engine->createResult;
  }
  *h = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(++g_engine->creates));
  return 0;
}
// The last run of the registered hook, with a usable picture.
void EndHook() {
  if (g_engine->hook == nullptr) {
    return;
  }
  const OXE_V_HOOK_CALLBACK hook = g_engine->hook;
  const uint64_t user = g_engine->hookUser;
  g_engine->hook = nullptr;
  ++g_engine->hooksEnded;
  if (g_engine->onHookEnd) {
    g_engine->onHookEnd();
  }
  static uint8_t pixels[64] = {};
  RtcEngineHookFrame frame = {};
  frame.uiWidth = 4;
  frame.uiHeight = 4;
  frame.pData = pixels;
  frame.uiLength = sizeof(pixels);
  hook(user, 0, &frame);
}
int32_t Delete(OXE_V_HANDLE) {
  ++g_engine->deletes;
  EndHook();
  return 0;
}
int32_t Ok(OXE_V_HANDLE) { return 0; }
int32_t SetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) {
  ++g_engine->setParams;
  return 0;
}
int32_t GetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return kOxeCaptureParamsNotSet; }
int32_t Chr(OXE_V_HANDLE, OXE_V_CAPTURE_CHR_PARAMS*) { return 0; }
int32_t Process(OXE_V_HANDLE, OXE_V_CAPTURE_PROCESS_PARAMS*) { return 0; }
int32_t Msg(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }
int32_t Hook(OXE_V_HANDLE, uint64_t user, uint32_t type, OXE_V_HOOK_CALLBACK callback) {
  if (type != OXE_V_HOOK_CAPTURE_OUTPUT) {
    return 0;
  }
  EndHook();
  g_engine->hookUser = user;
  g_engine->hook = callback;
  return 0;
}
int32_t Orientation(OXE_V_CAMERA_INFO*, int32_t* o) {
  *o = 0;
  return 0;
}
int32_t Input(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME*) { return 0; }

int32_t NoUpStreams(uint32_t) { return 0; }
CRTCVideoCapture* Other(uint32_t, CRTCVideoCapture*) {
  return g_engine != nullptr && g_engine->shareWithOther ? g_other : nullptr;
}
void Event(uint32_t, uint32_t eventId, const void* data, uint32_t length) {
  if (eventId == 1012) {
    const uint32_t* words = static_cast<const uint32_t*>(data);
    g_events.emplace_back(words, words + length / 4);
  }
}
uint32_t Level() { return 0; }
const RtcCaptureSessionOps kOps = {
    .GetVideoUpStreamCount = NoUpStreams,
    .FindOtherCapture = Other,
    .VideoEvent = Event,
    .GetCodecPerformanceLevel = Level,
};
// Real but short waits between the picture thread's passes: nothing here
// depends on how many passes ran.
void ShortWait(void*, uint32_t) { QARN_Sleep(1); }

int32_t Preprocess(uint32_t, void*) { return 0; }

struct OpenRecord {
  uint32_t width, height, frameRate, renderFormat;
  CRTCVideo::FrameOutputFunc preprocess;
  CRTCVideo::FrameOutputFunc render;
  uint32_t reserved, needCallback;
};

class CaptureCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine_;
    g_events.clear();
    g_other = nullptr;
    table_ = *OxeVideoDefaultEngine();
    table_.Engine_GetCameraCount = CameraCount;
    table_.Engine_EnumCamera = EnumCamera;
    table_.Engine_GetCapabilityCount = CapCount;
    table_.Engine_EnumCapability = EnumCap;
    table_.Capture_Create = Create;
    table_.Capture_Delete = Delete;
    table_.Capture_Start = Ok;
    table_.Capture_Stop = Ok;
    table_.Capture_SetParams = SetParams;
    table_.Capture_GetParams = GetParams;
    table_.Capture_SetChrParams = Chr;
    table_.Capture_SetProcessParams = Process;
    table_.Engine_SetMsgCallback = Msg;
    table_.DFX_SetHookCallback = Hook;
    table_.Engine_GetOrientation = Orientation;
    table_.Capture_InputData = Input;
    OxeVideoSetEngineForTesting(&table_);
    RtcCaptureSetSessionOpsForTesting(&kOps);
    const RtcCapturePassGate gate = {.AwaitNextPass = ShortWait, .user = nullptr};
    RtcCaptureSetPassGateForTesting(&gate);
    CRTCVideoCapture::ResetProcessStateForTesting();
    CRTCVideo::ResetProcessStateForTesting();
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video_ = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video_, nullptr);
  }
  void TearDown() override {
    DrainQueue(kRtcVideoMsgQueue);
    if (video_ != nullptr) {
      RunOnVideoThread([&] { video_->CloseCapture(0); });
      video_->Release();
    }
    engine_.onHookEnd = nullptr;
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    media_testing::QueueRunner::Clear();
    CRTCVideo::ResetProcessStateForTesting();
    CRTCVideoCapture::ResetProcessStateForTesting();
    RtcCaptureSetPassGateForTesting(nullptr);
    RtcCaptureSetSessionOpsForTesting(nullptr);
    OxeVideoSetEngineForTesting(nullptr);
    g_engine = nullptr;
  }
  void RunOnVideoThread(std::function<void()> body) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }
  RtcCaptureInfo PictureInfo(const char* path) {
    RtcCaptureInfo info = {};
    info.uiParamMask = 0x8 | 0x2 | 0x20 | 0x80;
    info.uiCaptureType = kRtcCaptureTypePicture;
    snprintf(info.szPicturePath, sizeof(info.szPicturePath), "%s", path);
    info.usPictureFrameRate = 10;
    info.usMaxFrameRate = 30;
    return info;
  }
  int32_t Open(uint32_t needCallback) {
    OpenRecord record = {640, 480, 15, 0, Preprocess, nullptr, 0, needCallback};
    int32_t ret = 0;
    RunOnVideoThread([&] { ret = video_->OpenCapture(&record); });
    return ret;
  }

  Engine engine_;
  OxeVideoEngineApi table_ = {};
  CRTCVideo* video_ = nullptr;
};

TEST_F(CaptureCtrlTest, CaptureInformationChangesStoreOrRestartAsNeeded) {
  CRTCVideoCapture* capture = video_->GetCapture();
  ASSERT_NE(capture, nullptr);
  RtcCaptureInfo info = PictureInfo("/tmp/none.bmp");
  int32_t ret = 0;
  RunOnVideoThread([&] { ret = video_->SetCaptureInfo(&info); });
  EXPECT_EQ(0, ret);
  EXPECT_EQ(0u, engine_.creates) << "a stopped capture only stores the information";

  RtcCaptureInfo rotation = {};
  rotation.uiParamMask = 0x4;
  rotation.ucRotation = 3;
  RunOnVideoThread([&] { ret = video_->SetCaptureInfo(&rotation); });
  RtcCaptureInfo now = {};
  capture->GetCaptureInfo(&now);
  EXPECT_EQ(3, now.ucRotation);
  EXPECT_STREQ("/tmp/none.bmp", now.szPicturePath) << "fields outside the mask stay";

  RtcCaptureInfo badCamera = {};
  badCamera.uiParamMask = 0x10 | 0x4;
  badCamera.uiCameraIndex = 4;
  badCamera.ucRotation = 1;
  RunOnVideoThread([&] { ret = video_->SetCaptureInfo(&badCamera); });
  EXPECT_EQ(-1, ret) << "a camera index that does not exist";
  capture->GetCaptureInfo(&now);
  EXPECT_EQ(3, now.ucRotation) << "a refused change leaves the capture as it was";

  ASSERT_EQ(0, Open(0));
  EXPECT_EQ(1u, engine_.creates);
  RtcCaptureInfo samePath = PictureInfo("/tmp/none.bmp");
  RunOnVideoThread([&] { ret = video_->SetCaptureInfo(&samePath); });
  EXPECT_EQ(1u, engine_.creates) << "nothing changed that needs a restart";
  RtcCaptureInfo newPath = PictureInfo("/tmp/other.bmp");
  RunOnVideoThread([&] { ret = video_->SetCaptureInfo(&newPath); });
  EXPECT_EQ(0, ret);
  EXPECT_EQ(1u, engine_.deletes) << "a new picture closes the capture";
  EXPECT_EQ(2u, engine_.creates) << "and opens it again";
  EXPECT_EQ(0u, video_->IsCaptureClosed());
}

TEST_F(CaptureCtrlTest, OpenAndCloseReportTheirOutcome) {
  struct Case {
    const char* name;
    int32_t createResult;
    std::vector<uint32_t> event;
  };
  const Case cases[] = {
      {"opened", 0, {1, 0, 0}},
      {"engine busy", 0xF00010, {3, 111, 0}},
      {"engine refused", 9, {3, 2, 0}},
  };
  for (const Case& c : cases) {
    g_events.clear();
    engine_.createResult = c.createResult;
    Open(1);
    ASSERT_EQ(1u, g_events.size()) << c.name;
    EXPECT_EQ(c.event, g_events[0]) << c.name;
    RunOnVideoThread([&] { video_->CloseCapture(0); });
  }
  engine_.createResult = 0;
  Open(0);
  g_events.clear();
  int32_t ret = -1;
  RunOnVideoThread([&] { ret = video_->CloseCapture(1); });
  EXPECT_EQ(0, ret);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), g_events[0]) << "closed";
  EXPECT_EQ(1u, video_->IsCaptureClosed());
  EXPECT_EQ(nullptr, video_->GetPreprocessingOutput()) << "an own capture drops the callback";
  g_events.clear();
  Open(0);
  EXPECT_TRUE(g_events.empty()) << "no event unless asked";
}

TEST_F(CaptureCtrlTest, ClosingASharedCameraKeepsThePreprocessingCallback) {
  engine_.cameraIds = {"front"};
  RtcCameraInfo camera = {};
  ASSERT_EQ(0, CRTCVideoCapture::GetCameraInfo(0, &camera));
  CRTCVideoCapture other;
  other.SetMediaId(kSessionId + 1);
  RtcCaptureInfo info = {};
  info.uiCaptureType = kRtcCaptureTypeCamera;
  info.uiCameraCRCId = camera.uiCameraCRCId;
  info.usMaxFrameRate = 30;
  other.SetCaptureInfo(&info);
  ASSERT_EQ(0, other.EnableCapture());
  g_other = &other;
  engine_.shareWithOther = true;
  info.uiParamMask = 0x8;
  RunOnVideoThread([&] { video_->SetCaptureInfo(&info); });
  RunOnVideoThread([&] { video_->GetCapture()->SetCameraCRCId(camera.uiCameraCRCId); });
  ASSERT_EQ(0, Open(0));
  EXPECT_EQ(other.GetHandle(), video_->GetCapture()->GetHandle()) << "one engine capture";
  RunOnVideoThread([&] { video_->CloseCapture(0); });
  EXPECT_EQ(reinterpret_cast<void*>(Preprocess),
            reinterpret_cast<void*>(video_->GetPreprocessingOutput()))
      << "the other session still shows this camera";
  EXPECT_EQ(0u, engine_.deletes) << "the shared engine capture keeps running";
  engine_.shareWithOther = false;
  g_other = nullptr;
  other.DisableCapture();
}

// The capture belongs to the video object's base, which destroys it after
// the object's own parts: a capture still open when the last reference
// goes (a session deleted without MEDIA_CloseCapture) must end its hooks,
// whose user value is the object, before any of the object is taken apart.
TEST_F(CaptureCtrlTest, ReleasedWithItsCaptureOpenTheHooksEndWhileTheObjectIsWhole) {
  ASSERT_EQ(0, Open(0));
  ASSERT_NE(engine_.hook, nullptr) << "the open registers the pre-processing hook";
  bool whole = false;
  CRTCVideo* video = video_;
  engine_.onHookEnd = [&] { whole = video->GetUpStream(0) != nullptr; };
  video_ = nullptr;
  video->Release();
  EXPECT_EQ(1u, engine_.hooksEnded) << "the release ends the hook";
  EXPECT_TRUE(whole) << "the hook's last call found the object's streams gone";
  EXPECT_EQ(1u, engine_.deletes) << "and deletes the engine capture";
}

TEST_F(CaptureCtrlTest, UpdateWithTheSameModeTouchesNothing) {
  uint32_t params[10] = {1080, 720, 30};
  int32_t ret = -1;
  RunOnVideoThread([&] { ret = video_->UpdateCapture(params); });
  EXPECT_EQ(0, ret);
  EXPECT_EQ(0u, engine_.setParams);
  RtcCaptureCapability wanted = {};
  video_->GetCapture()->GetCurrentCaptureCapability(&wanted);
  params[0] = 640;
  params[1] = 360;
  RunOnVideoThread([&] { ret = video_->UpdateCapture(params); });
  EXPECT_EQ(0, ret) << "a picture capture only keeps the new mode";
  video_->GetCapture()->GetCurrentCaptureCapability(&wanted);
  EXPECT_EQ(640u, wanted.uiWidth);
  EXPECT_EQ(-1, video_->UpdateCapture(nullptr));
}

// ---- local render control ----

RtcVideoRenderInfo RenderRequest(uint32_t mask, void* window) {
  RtcVideoRenderInfo info = {};
  info.uiParamMask = mask;
  info.hWindow = window;
  return info;
}

TEST_F(CaptureCtrlTest, PreviewIsCreatedOnlyWithAWindowAndStartsFromTheSelfView) {
  int32_t ret = -1;
  RtcVideoRenderInfo noWindow = RenderRequest(0x2, nullptr);
  RunOnVideoThread([&] { ret = video_->SetPreviewLocalRenderInfo(&noWindow); });
  EXPECT_EQ(0, ret);
  EXPECT_EQ(nullptr, video_->GetPreviewRender()) << "no window, no preview";

  RtcVideoRenderInfo local = RenderRequest(0x2 | 0x4 | 0x20 | 0x40 | 0x8, nullptr);
  local.eRenderMode = 5;
  local.ucDisplayType = 2;
  local.ucRotation = 1;
  local.ucDevOrientation = 3;
  snprintf(local.acStartImage, sizeof(local.acStartImage), "/img/start.png");
  RunOnVideoThread([&] { ret = video_->SetLclRenderInfo(&local); });
  EXPECT_EQ(5u, video_->GetLclRenderMode());

  int window = 0;
  RtcVideoRenderInfo preview = RenderRequest(0x1 | 0x4, &window);
  preview.ucDisplayType = 7;
  RunOnVideoThread([&] { ret = video_->SetPreviewLocalRenderInfo(&preview); });
  ASSERT_NE(nullptr, video_->GetPreviewRender());
  RtcVideoRenderInfo got = {};
  video_->GetPreviewRender()->GetRenderInfo(&got);
  EXPECT_EQ(&window, got.hWindow);
  EXPECT_EQ(5u, got.eRenderMode) << "copied from the self-view";
  EXPECT_EQ(1, got.ucRotation) << "copied from the self-view";
  EXPECT_EQ(3, got.ucDevOrientation) << "copied from the self-view";
  EXPECT_STREQ("/img/start.png", got.acStartImage) << "copied from the self-view";
  EXPECT_EQ(7, got.ucDisplayType) << "the request's own change applies last";
}

TEST_F(CaptureCtrlTest, MirrorOnAPictureIsKeptButNotApplied) {
  RtcVideoRenderInfo mirror = RenderRequest(0x10, nullptr);
  mirror.ucCacheMirrorType = 2;
  mirror.ucMirrorType = 2;
  RunOnVideoThread([&] { video_->SetLclRenderInfo(&mirror); });
  RtcVideoRenderInfo got = {};
  video_->GetLocalRender()->GetRenderInfo(&got);
  EXPECT_EQ(2, got.ucCacheMirrorType) << "the request is kept";
  EXPECT_EQ(0, got.ucMirrorType) << "a picture capture is never mirrored";
}

TEST_F(CaptureCtrlTest, WindowResolutionOnlyForTheSelfViewWindow) {
  int window = 0;
  RtcVideoRenderInfo local = RenderRequest(0x1, &window);
  RunOnVideoThread([&] { video_->SetLclRenderInfo(&local); });
  LogCapture log;
  struct {
    void* hWnd;
    uint32_t w, h;
  } other = {&other, 640, 360};
  RunOnVideoThread([&] { video_->SetWindowResolution(&other); });
  EXPECT_TRUE(log.Contains("hWnd error! hWnd:")) << "another window's size is refused";
}

}  // namespace
}  // namespace rtc_video_capture_ctrl_test
