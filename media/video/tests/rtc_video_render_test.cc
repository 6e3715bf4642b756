// Video renders against a fake engine: the stream id the engine render is
// created with, one render per window, the parameters applied, clean-up on
// every failure path, combined renders and the registry engine messages use.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/common/media_log.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_render.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/temp_dir.h"

namespace rtc_video_render_test {
namespace {

// What the fake engine saw.
struct FakeRenderEngine {
  // Handles are plain counters, not pointers to anything: the first render gets 0x100, the next
  // 0x101. Tests rely on this to foresee a handle or to scan the range in use.
  uintptr_t nextHandle = 0x100;
  std::vector<uint64_t> createdStreamIds;
  std::vector<OXE_V_RENDER_MODE> createdModes;
  // Renders created and not yet deleted, in creation order. A test that ends with this empty has
  // shown that no engine render leaked.
  std::vector<OXE_V_HANDLE> live;
  std::vector<OXE_V_RENDER_PARAMS> params;
  std::vector<OXE_V_RENDER_MERGE_PARAMS> merges;
  std::vector<uint32_t> addExMerge;
  std::vector<uint32_t> extAttributes;
  std::vector<uint8_t> startImage;
  uint32_t startImageFormat = 0;
  int adds = 0, starts = 0, stops = 0, removes = 0, deletes = 0;
  // Zero lets a call succeed. A test sets one of these to a non-zero value to make just that step
  // fail.
  int32_t startResult = 0, deleteResult = 0, setParamsResult = 0, addResult = 0;
  // Non-zero from the start, so start images are refused in this fixture unless a test changes it.
  int32_t startImageResult = 0xF00004;
  // A refused attach deletes the render, as the engine does when the
  // render module a capture needs cannot be made.
  bool addDeletesRender = false;
};
// The engine table holds plain function pointers with no context argument, so the fakes reach the
// current test's state through this global. SetUp points it at the fixture's member and TearDown
// clears it.
FakeRenderEngine* g_fake = nullptr;

// Creation cannot fail here. The stream id, the mode and the handle are recorded together, so the
// vectors grow in step until a delete shortens `live`.
int32_t FakeCreateEx(OXE_V_HANDLE* out, void*, OXE_V_RENDER_MODE mode,
                     OXE_V_RENDERCREATE_EX_PARAMS* params) {
  *out = reinterpret_cast<OXE_V_HANDLE>(g_fake->nextHandle++);
  g_fake->createdStreamIds.push_back(params->streamId);
  g_fake->createdModes.push_back(mode);
  g_fake->live.push_back(*out);
  return 0;
}
// Takes `handle` out of the live renders; false when it is not one.
bool Forget(OXE_V_HANDLE handle) {
  for (auto it = g_fake->live.begin(); it != g_fake->live.end(); ++it) {
    if (*it == handle) {
      g_fake->live.erase(it);
      return true;
    }
  }
  return false;
}
// The call is counted before any failure, so `deletes` holds attempts, not successes. With
// `deleteResult` set, the handle stays in `live`, as for a render the engine would not let go.
int32_t FakeDelete(OXE_V_HANDLE handle) {
  ++g_fake->deletes;
  if (g_fake->deleteResult != 0) {
    return g_fake->deleteResult;
  }
  // The engine answers a handle that is not a render of its own so.
  return Forget(handle) ? 0 : OXE_V_ERR_BAD_HANDLE;
}
// A refusal alone leaves the render live, so the caller still has to delete it. Only with
// `addDeletesRender` set as well does the handle vanish here, and a later FakeDelete then answers
// OXE_V_ERR_BAD_HANDLE.
int32_t FakeAdd(OXE_V_HANDLE render, OXE_V_HANDLE) {
  ++g_fake->adds;
  if (g_fake->addResult != 0 && g_fake->addDeletesRender) {
    Forget(render);
  }
  return g_fake->addResult;
}
// Leaves `adds` alone, which lets a test tell a merged attach from a plain one. It shares
// `addResult` with FakeAdd but does not act on `addDeletesRender`.
int32_t FakeAddEx(OXE_V_HANDLE, OXE_V_HANDLE, OXE_V_RENDER_ADDSTREAM_EX_PARAMS* p) {
  g_fake->addExMerge.push_back(p->bMerge);
  return g_fake->addResult;
}
int32_t FakeSetWindowResolution(OXE_V_HANDLE, OXE_V_RENDER_MERGE_PARAMS* p) {
  g_fake->merges.push_back(*p);
  return 0;
}
int32_t FakeRemove(OXE_V_HANDLE) {
  ++g_fake->removes;
  return 0;
}
int32_t FakeStart(OXE_V_HANDLE) {
  ++g_fake->starts;
  return g_fake->startResult;
}
int32_t FakeStop(OXE_V_HANDLE) {
  ++g_fake->stops;
  return 0;
}
// Stores a copy before answering, so the parameters can be inspected even when the call is
// refused.
int32_t FakeSetParams(OXE_V_HANDLE, OXE_V_RENDER_PARAMS* p) {
  g_fake->params.push_back(*p);
  return g_fake->setParamsResult;
}
int32_t FakeSetStartImage(OXE_V_HANDLE, OXE_V_IMAGE_FRAME* image) {
  g_fake->startImageFormat = image->eFormat;
  // The bytes are copied out, so the test can compare them after the call whatever becomes of the
  // caller's buffer.
  g_fake->startImage.assign(image->pcData, image->pcData + image->uiDataLen);
  return g_fake->startImageResult;
}
int32_t FakeSetHighExt(OXE_V_HANDLE, uint32_t type, void* param) {
  uint32_t value = 0;
  memcpy(&value, param, sizeof(value));
  // Type and value are packed into one number: type 101 with value 3 becomes 101003. The two stay
  // separable as long as the value is below 1000.
  g_fake->extAttributes.push_back(type * 1000 + value);
  return 0;
}

// Made-up addresses that serve as identities only. The fakes do not dereference them, and nothing
// is mapped there.
void* const kWindowA = reinterpret_cast<void*>(0xA000);
void* const kWindowB = reinterpret_cast<void*>(0xB000);
void* const kStream = reinterpret_cast<void*>(0x5000);

// Everything but the window is zero, so each test sets only the fields it is about.
RtcVideoRenderInfo Info(void* window) {
  RtcVideoRenderInfo info = {};
  info.hWindow = window;
  return info;
}

class VideoRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WujGlobalCfgReset();
    g_fake = &fake_;
    // Starting from the default table keeps entries without a fake filled in. The copy is a
    // fixture member because the installed pointer has to stay valid until TearDown takes it out.
    api_ = *OxeVideoDefaultEngine();
    api_.Render_CreateEx = FakeCreateEx;
    api_.Render_Delete = FakeDelete;
    api_.Render_AddStream = FakeAdd;
    api_.Render_AddStream_Ex = FakeAddEx;
    api_.Render_SetWindowResolution_Ex = FakeSetWindowResolution;
    api_.Render_RemoveStream = FakeRemove;
    api_.Render_Start = FakeStart;
    api_.Render_Stop = FakeStop;
    api_.Render_SetParams = FakeSetParams;
    api_.Render_SetStartImage = FakeSetStartImage;
    api_.Render_SetHighExtAttribute = FakeSetHighExt;
    OxeVideoSetEngineForTesting(&api_);
  }
  void TearDown() override {
    // Renders local to a test body are destroyed before this runs, so their deletes still reach
    // the fakes. The table is removed before `g_fake` is cleared, since a fake called after that
    // would dereference null.
    OxeVideoSetEngineForTesting(nullptr);
    WujGlobalCfgReset();
    g_fake = nullptr;
  }

  FakeRenderEngine fake_;
  OxeVideoEngineApi api_{};
};

// A caller's own id goes through unchanged, 42 or 77. Without one, a local render is created with
// 111 and a remote render flagged as having none with 999. A remote id of 0 without the flag is
// passed on as 0.
TEST_F(VideoRenderTest, EngineRenderStreamIdWhenCallerHasNone) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t local;
    uint64_t streamId;
    uint32_t noStreamId;
    uint64_t want;
  };
  const Case cases[] = {
      {"local render without id", kRtcRenderTypeLocal, 1, 0, 0, 111},
      {"local render with id", kRtcRenderTypeLocal, 1, 42, 0, 42},
      {"remote render flagged without id", kRtcRenderTypeRemote, 0, 0, 1, 999},
      {"remote render with id", kRtcRenderTypeRemote, 0, 77, 0, 77},
      {"remote render with id 0, no flag", kRtcRenderTypeRemote, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The fake outlives the cases, so the ids are cleared to let index 0 belong to this case. The
    // render itself is destroyed at the end of each round, which frees the window for the next.
    fake_.createdStreamIds.clear();
    CRTCVideoRender render(c.type, nullptr, c.local);
    RtcVideoRenderInfo info = Info(kWindowA);
    ASSERT_EQ(kRtcRenderOk, render.SetRenderInfo(&info)) << c.name;
    ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, c.streamId, c.noStreamId)) << c.name;
    ASSERT_EQ(1u, fake_.createdStreamIds.size()) << c.name;
    EXPECT_EQ(c.want, fake_.createdStreamIds[0]) << c.name;
    EXPECT_EQ(1u, render.IsRenderStarted()) << c.name;
  }
  EXPECT_TRUE(fake_.live.empty()) << "destroyed renders must delete their engine renders";
}

TEST_F(VideoRenderTest, EnablingOnAHeldWindowDisablesTheHolderFirst) {
  CRTCVideoRender first(kRtcRenderTypeRemote, nullptr);
  CRTCVideoRender second(kRtcRenderTypeRemote, nullptr);
  RtcVideoRenderInfo info = Info(kWindowA);
  first.SetRenderInfo(&info);
  second.SetRenderInfo(&info);
  ASSERT_EQ(kRtcRenderOk, first.EnableRender(kStream, 1, 0));
  // Saved now because the takeover below resets the first render's handle to null, while the
  // registry check still needs the old value.
  const OXE_V_HANDLE firstHandle = first.getRenderHandle();
  EXPECT_EQ(&first, CRTCVideoRender::FindRenderByWindow(kWindowA));

  ASSERT_EQ(kRtcRenderOk, second.EnableRender(kStream, 2, 0));
  EXPECT_EQ(0u, first.IsRenderStarted()) << "the previous holder must stop drawing the window";
  EXPECT_EQ(nullptr, first.getRenderHandle());
  EXPECT_EQ(1u, fake_.live.size()) << "only one engine render may draw the window";
  EXPECT_EQ(&second, CRTCVideoRender::FindRenderByWindow(kWindowA));
  // Starts at an unrelated value, so the last check shows that the successful lookup wrote the
  // type.
  uint32_t type = 9;
  EXPECT_FALSE(CRTCVideoRender::FindRenderTypeByHandle(firstHandle, &type))
      << "the old engine handle must not find a render any more";
  EXPECT_TRUE(CRTCVideoRender::FindRenderTypeByHandle(second.getRenderHandle(), &type));
  EXPECT_EQ(kRtcRenderTypeRemote, type);
}

// The rotation input counts quarter turns: 1 becomes 90, 3 becomes 270, and 4, being out of range,
// falls back to 0. Mirror type 2 sets a flag while type 1 leaves it at 0, and item 144 lowers the
// rate from 20 to 15 only when its value is 1.
TEST_F(VideoRenderTest, RenderParametersFromInfoAndPlatformItems) {
  struct Case {
    const char* name;
    uint8_t mirror, rotation, display;
    uint32_t local;
    int32_t item144, item42;
    OXE_V_RENDER_PARAMS want;
  };
  const Case cases[] = {
      {"plain remote", 0, 0, 1, 0, -1, -1, {1, 0, 0, 0, 20, 2, 0, 0}},
      {"y mirror, 270 degrees", 2, 3, 1, 0, -1, -1, {1, 270, 0, 1, 20, 2, 0, 0}},
      {"x mirror is not applied", 1, 1, 1, 0, -1, -1, {1, 90, 0, 0, 20, 2, 0, 0}},
      {"rotation out of range", 0, 4, 1, 0, -1, -1, {1, 0, 0, 0, 20, 2, 0, 0}},
      {"local renders data type 1", 0, 0, 1, 1, -1, -1, {1, 0, 0, 0, 20, 2, 1, 0}},
      {"low frame rate item", 0, 0, 1, 0, 1, -1, {1, 0, 0, 0, 15, 2, 0, 0}},
      {"item 144 other value", 0, 0, 1, 0, 2, -1, {1, 0, 0, 0, 20, 2, 0, 0}},
      {"data device class forces type 1", 0, 0, 1, 0, -1, 10, {1, 0, 0, 0, 20, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    // A platform item set by one case would otherwise carry over: the low frame rate case would
    // make the rows after it expect 20 and get 15.
    WujGlobalCfgReset();
    // In the table -1 means that the item is not set at all, which differs from setting it to 0.
    if (c.item144 >= 0) WujSetGlobalInt32Cfg(kCfgRenderLowFrameRate, c.item144);
    if (c.item42 >= 0) WujSetGlobalInt32Cfg(kCfgRenderDeviceClass, c.item42);
    fake_.params.clear();
    CRTCVideoRender render(c.local != 0 ? kRtcRenderTypeLocal : kRtcRenderTypeRemote, nullptr,
                           c.local);
    RtcVideoRenderInfo info = Info(kWindowA);
    info.ucMirrorType = c.mirror;
    info.ucRotation = c.rotation;
    info.ucDisplayType = c.display;
    render.SetRenderInfo(&info);
    ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, 5, 0)) << c.name;
    ASSERT_FALSE(fake_.params.empty()) << c.name;
    // Comparing the whole struct also catches a change in a field that no row varies.
    EXPECT_EQ(0, memcmp(&c.want, &fake_.params[0], sizeof(c.want))) << c.name;
    EXPECT_EQ(kRtcKeepLastFrameNone, render.GetLastFrameKeepMode()) << c.name;
  }
}

TEST_F(VideoRenderTest, DeviceOrientationDisplaySetsTheExtendedAttribute) {
  CRTCVideoRender render(kRtcRenderTypeRemote, nullptr);
  RtcVideoRenderInfo info = Info(kWindowA);
  info.ucDisplayType = 6;
  info.ucDevOrientation = 3;
  render.SetRenderInfo(&info);
  ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, 5, 0));
  ASSERT_EQ(1u, fake_.extAttributes.size());
  EXPECT_EQ(101u * 1000 + 3, fake_.extAttributes[0]) << "attribute 101 with the orientation";
}

// The number of detaches shows how far the enable got. A refused attach leaves nothing to detach,
// refused parameters come after the attach and cost one detach, and a refused start is cleaned up
// by the delete without a detach.
TEST_F(VideoRenderTest, EveryFailedEnableDeletesTheEngineRender) {
  struct Case {
    const char* name;
    int32_t addResult, setParamsResult, startResult;
    int removesWanted;
  };
  const Case cases[] = {
      {"attach refused", -5, 0, 0, 0},
      {"parameters refused", 0, -5, 0, 1},
      {"start refused", 0, 0, -5, 0},
  };
  for (const Case& c : cases) {
    // A new fake clears the counters and restarts handles at 0x100. The previous round's render is
    // already destroyed by then, so it cannot touch the new state.
    fake_ = FakeRenderEngine{};
    fake_.addResult = c.addResult;
    fake_.setParamsResult = c.setParamsResult;
    fake_.startResult = c.startResult;
    CRTCVideoRender render(kRtcRenderTypeRemote, nullptr);
    RtcVideoRenderInfo info = Info(kWindowB);
    render.SetRenderInfo(&info);
    EXPECT_EQ(kRtcRenderErr, render.EnableRender(kStream, 5, 0)) << c.name;
    EXPECT_TRUE(fake_.live.empty()) << c.name << ": the engine render must be deleted";
    EXPECT_EQ(nullptr, render.getRenderHandle()) << c.name;
    EXPECT_EQ(0u, render.IsRenderStarted()) << c.name;
    EXPECT_EQ(nullptr, CRTCVideoRender::FindRenderByWindow(kWindowB)) << c.name;
    EXPECT_EQ(c.removesWanted, fake_.removes) << c.name;
  }
}

std::string g_reported;
int32_t TakeReported(uint32_t, uint32_t, void* data, uint32_t length) {
  // Assigns rather than appends: if the reporter calls back more than once, the last text remains.
  g_reported.assign(static_cast<const char*>(data), length);
  return 0;
}
// The engine-interface errors reported so far (the video ring).
std::string ReportedErrors() {
  // Without this, a reporter that has nothing to say and does not call back would leave the text
  // of an earlier query as the answer.
  g_reported.clear();
  RTCNotifyOxeInterfaceErrors(1, TakeReported, 1030);
  return g_reported;
}

// An attach the engine refuses by deleting the render (the render module a
// capture needs cannot be made): the handle is no longer the engine's, so
// the delete that follows is answered "bad handle". The render is gone
// already and is forgotten as after a delete: no registry entry under the
// old handle (an engine render later made at that address would be taken
// for this one) and no failed delete reported as an interface error.
TEST_F(VideoRenderTest, ARenderTheEngineDeletedWithItsFailedAttachIsForgotten) {
  // Errors kept from earlier tests, refused attaches among them, would otherwise be found by the
  // searches below. The reset at the end does the same for the tests that follow.
  RTCResetOxeInterfaceErrorsForTesting();
  fake_.addResult = oxe_engine::kViERenderWindowInUse;
  fake_.addDeletesRender = true;
  CRTCVideoRender render(kRtcRenderTypeLocal, nullptr, 1);
  RtcVideoRenderInfo info = Info(kWindowB);
  render.SetRenderInfo(&info);
  // The handle is read ahead from the counter, as FakeCreateEx hands out this very value next.
  // After the failed enable the render reports null, so it could not be asked then.
  const OXE_V_HANDLE handle = reinterpret_cast<OXE_V_HANDLE>(fake_.nextHandle);
  EXPECT_EQ(kRtcRenderErr, render.EnableRender(kStream, 0, 0));
  ASSERT_EQ(1u, fake_.createdStreamIds.size());
  EXPECT_TRUE(fake_.live.empty()) << "the engine deleted its render with the attach";
  EXPECT_EQ(1, fake_.deletes) << "the media layer still asks";
  EXPECT_EQ(nullptr, render.getRenderHandle());
  EXPECT_EQ(0u, render.IsRenderStarted());
  EXPECT_FALSE(CRTCVideoRender::FindRenderTypeByHandle(handle, nullptr))
      << "no registry entry under the handle the engine no longer has";
  EXPECT_EQ(nullptr, CRTCVideoRender::FindRenderByWindow(kWindowB));
  const std::string reported = ReportedErrors();
  EXPECT_EQ(std::string::npos, reported.find("OXE_V_Render_Delete"))
      << "a render already gone is no failed delete: " << reported;
  EXPECT_NE(std::string::npos, reported.find("OXE_V_Render_AddStream"))
      << "the refused attach is reported";
  RTCResetOxeInterfaceErrorsForTesting();
}

TEST_F(VideoRenderTest, DestroyedRenderIsNeverFoundEvenWhenEngineDeleteFails) {
  OXE_V_HANDLE handle = nullptr;
  {
    CRTCVideoRender render(kRtcRenderTypeRemote, nullptr);
    RtcVideoRenderInfo info = Info(kWindowA);
    render.SetRenderInfo(&info);
    ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, 5, 0));
    handle = render.getRenderHandle();
    // Set only after the enable succeeded, so the failure hits the delete made by the destructor
    // at the closing brace. Taking the render out of the registry must not depend on the engine's
    // answer.
    fake_.deleteResult = -3;
  }
  EXPECT_FALSE(CRTCVideoRender::FindRenderTypeByHandle(handle, nullptr))
      << "an engine message must not reach a destroyed render";
  EXPECT_EQ(nullptr, CRTCVideoRender::FindRenderByWindow(kWindowA));
}

// The window size, 1280 by 720, must arrive as the render size and the picture size, 1920 by 1080,
// as the decoded size. Swapping the two pairs would fail the checks.
TEST_F(VideoRenderTest, CombinedRenderMergesAndTheStandInDoesNothing) {
  RtcVideoCombineInfo combine = {};
  combine.isCombine = 1;
  combine.uiWindowWidth = 1280;
  combine.uiWindowHeight = 720;
  combine.combineCount = 4;
  combine.uiPictureWidth = 1920;
  combine.uiPictureHeight = 1080;
  CRTCVideoRender render(kRtcRenderTypeRemote, &combine);
  RtcVideoRenderInfo info = Info(kWindowA);
  render.SetRenderInfo(&info);
  ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, 5, 0));
  ASSERT_EQ(1u, fake_.merges.size());
  EXPECT_EQ(1280u, fake_.merges[0].renderWidth);
  EXPECT_EQ(720u, fake_.merges[0].renderHeight);
  EXPECT_EQ(1920u, fake_.merges[0].decWidth);
  EXPECT_EQ(1080u, fake_.merges[0].decHeight);
  ASSERT_EQ(1u, fake_.addExMerge.size());
  EXPECT_EQ(1u, fake_.addExMerge[0]);
  EXPECT_EQ(0, fake_.adds) << "a merged stream is not attached plainly";

  CRTCVideoRenderCombine standIn;
  void* window = kWindowB;
  standIn.getWindowHandle(&window);
  EXPECT_EQ(kWindowB, window) << "the stand-in leaves the window untouched";
  EXPECT_EQ(kRtcRenderTypeRemote, standIn.getRenderType());
  EXPECT_EQ(0u, standIn.IsRenderStarted());
  EXPECT_EQ(nullptr, standIn.getRenderHandle());
  EXPECT_EQ(0, standIn.EnableRender(kStream, 1, 0));
  EXPECT_EQ(0u, standIn.IsLocalRender());
}

TEST_F(VideoRenderTest, RenderInfoRoundTripAndRestartDecision) {
  CRTCVideoRender render(kRtcRenderTypeRemote, nullptr);
  RtcVideoRenderInfo info = Info(kWindowA);
  info.eRenderMode = 20;
  info.ucMirrorType = 2;
  info.ucFrameRate = 25;
  // An unterminated path: only the 255 characters that fit are kept.
  memset(info.acStartImage, 'p', sizeof(info.acStartImage));
  ASSERT_EQ(kRtcRenderOk, render.SetRenderInfo(&info));
  RtcVideoRenderInfo out = {};
  ASSERT_EQ(kRtcRenderOk, render.GetRenderInfo(&out));
  // The mask went in as zero and comes out with all bits set, so it does not simply echo what the
  // caller stored.
  EXPECT_EQ(0xFFFFFFFFu, out.uiParamMask);
  EXPECT_EQ(kWindowA, out.hWindow);
  EXPECT_EQ(20u, out.eRenderMode);
  EXPECT_EQ(2u, out.ucMirrorType);
  EXPECT_EQ(25u, out.ucFrameRate);
  // The bounded length keeps this check inside the array. Without a terminator it would return the
  // full array size and fail instead of running on.
  EXPECT_EQ(255u, strnlen(out.acStartImage, sizeof(out.acStartImage)));
  EXPECT_EQ(kRtcRenderErr, render.SetRenderInfo(nullptr));
  EXPECT_EQ(kRtcRenderErr, render.GetRenderInfo(nullptr));

  RtcVideoRenderInfo other = Info(kWindowB);
  // The decision compares the windows and needs no enabled render. The keep mode is read after the
  // question about the same window, because that is the decision it reflects here.
  EXPECT_EQ(1u, render.ShouldRenderRestart(&other));
  EXPECT_EQ(0u, render.ShouldRenderRestart(&info));
  EXPECT_EQ(kRtcKeepLastFrameKeep, render.GetLastFrameKeepMode())
      << "keeping the window keeps the last frame";
}

TEST_F(VideoRenderTest, StartImageIsReadWholeAndARefusalDoesNotStopTheRender) {
  rtc_testing::TempDir dir("render_image");
  const std::string path = dir.File("start.jpg");
  // The space after the second escape matters: a hex escape takes in every hex digit that follows
  // it, and the space ends it.
  const std::string bytes = "\xFF\xD8 start picture bytes";
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  fwrite(bytes.data(), 1, bytes.size(), file);
  // The file has to be closed before the render is enabled, since written bytes may still sit in
  // the stdio buffer and the render opens the file by its path.
  fclose(file);

  CRTCVideoRender render(kRtcRenderTypeRemote, nullptr);
  RtcVideoRenderInfo info = Info(kWindowA);
  snprintf(info.acStartImage, sizeof(info.acStartImage), "%s", path.c_str());
  render.SetRenderInfo(&info);
  ASSERT_EQ(kRtcRenderOk, render.EnableRender(kStream, 5, 0))
      << "an unsupported start image must not stop the render";
  EXPECT_EQ(300u, fake_.startImageFormat);
  EXPECT_EQ(bytes, std::string(fake_.startImage.begin(), fake_.startImage.end()));
}

TEST_F(VideoRenderTest, RegistryLookupsRaceWithRenderLifetimes) {
  std::atomic<bool> stop{false};
  std::atomic<uintptr_t> seen{0};
  std::thread reader([&] {
    while (!stop.load()) {
      // The scan covers 64 handles, 0x100 to 0x13F. The 40 renders below take 0x100 to 0x127, so
      // each of them can be looked up while it is being registered or removed.
      for (uintptr_t h = 0x100; h < 0x140; ++h) {
        uint32_t type = 0;
        if (CRTCVideoRender::FindRenderTypeByHandle(reinterpret_cast<OXE_V_HANDLE>(h), &type)) {
          // A separate load and store are enough, because the reader thread is the only one that
          // writes this counter.
          seen = seen + 1;
        }
      }
    }
  });
  for (int i = 0; i < 40; ++i) {
    CRTCVideoRender render(kRtcRenderTypeLocal, nullptr, 1);
    RtcVideoRenderInfo info = Info(kWindowA);
    render.SetRenderInfo(&info);
    render.EnableRender(kStream, 0, 0);
  }
  // Has to come before the join, as the reader loops until it sees the flag.
  stop = true;
  reader.join();
  EXPECT_TRUE(fake_.live.empty());
}

}  // namespace
}  // namespace rtc_video_render_test
