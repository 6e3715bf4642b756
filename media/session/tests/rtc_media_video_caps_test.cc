// MEDIA_SetVideoCaps and the session's video set-up operations: the order in
// which the parts of a caps record are applied, the result that survives,
// the process-resource part that runs before initialisation, the records
// each part hands on, and what the session operations answer without their
// objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/video/rtc_video_codec_config.h"
#include "media/api/rtc_media_api.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_media_video_caps.h"
#include "media/testing/media_test_support.h"

namespace rtc_media_video_caps_test {
namespace {

using media_testing::LogCapture;

// Both function slots of the hooks answer 0 at once, so MEDIA_Init in these tests depends on no
// real work behind them. SetUp installs the table before a test can initialise the layer.
int32_t QuietSrtp() { return 0; }
const MediaStartupHooks kQuietHooks = {QuietSrtp, QuietSrtp, nullptr};

// What the targets saw, and what each answers.
struct Seen {
  // Names in the order the targets ran. Tests compare the whole vector, so a part that is extra,
  // absent or out of turn fails the comparison.
  std::vector<std::string> calls;
  // Indexed by Target. Resetting g_seen zeroes it, so a target without a configured answer returns
  // 0.
  int32_t answer[16] = {};
  // Kept as the raw pointer, because a test compares its address with a field of the caller's
  // record.
  const void* processResourceInfo = nullptr;
  MEDIA_VIDEO_RENDER_INFO render = {};
  MEDIA_DATA_CALLBACK_INFO data = {};
};
Seen g_seen;

// The values index Seen::answer, and the answers array of the first test is written in this same
// order, so moving an enumerator changes which part gives which number. Padding, preview and cpu
// auto control have no entry because their targets return nothing.
enum Target {
  kResource,
  kCapture,
  kLclRender,
  kPreviewLclRender,
  kResTbl,
  kVideoCallback,
  kDataCallback,
  kProcess,
  kExtra,
};

// Logs the run first, then returns whatever the test configured for that target, 0 if nothing.
int32_t Record(Target t, const char* name) {
  g_seen.calls.push_back(name);
  return g_seen.answer[t];
}

const MediaVideoCapsTargets kRecorder = {
    .processResource =
        [](const void* info) {
          g_seen.processResourceInfo = info;
          return Record(kResource, "process resource");
        },
    .captureInfo = [](CMedia*, const MEDIA_VIDEO_CAPTURE_INFO*) { return Record(kCapture, "capture"); },
    .lclRenderInfo =
        [](CMedia*, const MEDIA_VIDEO_RENDER_INFO* info) {
          // Copied by value, so the test can inspect the fields after MEDIA_SetVideoCaps has
          // returned, whatever the lifetime of the record that was handed on.
          g_seen.render = *info;
          return Record(kLclRender, "local render");
        },
    .previewLclRenderInfo =
        [](CMedia*, const MEDIA_VIDEO_RENDER_INFO*) {
          return Record(kPreviewLclRender, "preview local render");
        },
    .resTblInfo = [](CMedia*, const MEDIA_VIDEO_RES_TBL*) { return Record(kResTbl, "resolution table"); },
    .videoCallbackInfo =
        [](CMedia*, const MEDIA_VIDEO_CALLBACK_INFO*) { return Record(kVideoCallback, "video callbacks"); },
    .dataCallbackInfo =
        [](CMedia*, const MEDIA_DATA_CALLBACK_INFO* info) {
          g_seen.data = *info;
          return Record(kDataCallback, "data callbacks");
        },
    .videoProcessInfo =
        [](CMedia*, const MEDIA_VIDEO_PROCESS_INFO*) { return Record(kProcess, "processing"); },
    .videoExtraInfo = [](CMedia*, const MEDIA_VIDEO_EXTRA_INFO*) { return Record(kExtra, "extra"); },
    .paddingSwitch = [](CMedia*, uint32_t) { g_seen.calls.push_back("padding"); },
    .videoPreview = [](CMedia*, const MEDIA_VIDEO_RENDER_INFO*) { g_seen.calls.push_back("preview"); },
    .cpuAutoControl = [](CMedia*, uint32_t) { g_seen.calls.push_back("cpu auto control"); },
};

// Never expected to run: the tests use its address as a non-null output function.
void DecoderOutput(uint32_t, void*) {}

// The record is large (about 5.8 kB): one per test, zeroed.
struct Caps {
  Caps() { std::memset(&caps, 0, sizeof(caps)); }
  MEDIA_VIDEO_CAPS caps;
};

// Runs MEDIA_SetVideoCaps against the recorder instead of the session's real operations. Init is
// separate from SetUp because some cases need the layer uninitialised.
class VideoCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    MediaSetVideoCapsTargetsForTesting(&kRecorder);
    MediaSetStartupHooksForTesting(&kQuietHooks);
  }
  // The session goes before the layer that holds it, and the hooks are put back last, so they
  // still apply during the shutdown. MEDIA_Uninit also runs when the test has already shut the
  // layer down itself.
  void TearDown() override {
    if (id_ != 0) {
      MEDIA_DeleteSession(id_);
    }
    MEDIA_Uninit();
    MediaSetStartupHooksForTesting(nullptr);
    MediaSetVideoCapsTargetsForTesting(nullptr);
  }
  void Init() {
    MEDIA_INIT_PARAMS init = {};
    ASSERT_EQ(MEDIA_Init(&init), 0u);
    ASSERT_EQ(MEDIA_CreateSessionByType(&id_, 0), 0u);
  }
  // 0 means no session was created, and TearDown then deletes none.
  uint32_t id_ = 0;
};

// Eleven bits are set, 0 to 5 and 7 to 11, matching the eleven names expected by the "every part"
// case.
constexpr uint32_t kAllParts = 0xFBF;  // every part bit, 0x40 is no part
// Belongs in stVideoProcess.uiParamMask, not in the caps record's own mask, and counts only when
// the processing part is present too.
constexpr uint32_t kResourceBit = MEDIA_VIDEO_PROCESS_RESOURCE_MASK;

TEST_F(VideoCapsTest, PartsApplyInTheirFixedOrderAndTheLastAnsweringPartWins) {
  Init();
  struct Case {
    const char* name;
    uint32_t mask;
    std::vector<std::string> order;
    int32_t result;
  };
  // The expected result is the number of the last part that returns a value. With every part
  // present that is extra, 8, since the three after it are void. Capture (1) followed by the video
  // callbacks (0) gives 0: the last answer wins, not the first failure.
  const std::vector<Case> cases = {
      {"nothing present", 0, {}, 0},
      {"every part",
       kAllParts,
       {"capture", "local render", "preview local render", "resolution table", "video callbacks",
        "data callbacks", "processing", "extra", "padding", "preview", "cpu auto control"},
       8},
      {"silent parts leave the earlier answer",
       MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_PADDING_MASK | MEDIA_VIDEO_CAPS_PREVIEW_MASK |
           MEDIA_VIDEO_CAPS_CPU_AUTO_CONTROL_MASK,
       {"capture", "padding", "preview", "cpu auto control"},
       1},
      {"a later success overrides an earlier failure",
       MEDIA_VIDEO_CAPS_DEVICE_MASK | MEDIA_VIDEO_CAPS_VIDEO_CALLBACK_MASK,
       {"capture", "video callbacks"},
       0},
      {"preview local render after local render, before the table",
       MEDIA_VIDEO_CAPS_PREVIEW_LCL_RENDER_MASK | MEDIA_VIDEO_CAPS_RES_TBL_MASK |
           MEDIA_VIDEO_CAPS_LCL_RENDER_MASK,
       {"local render", "preview local render", "resolution table"},
       4},
      {"only silent parts answer 0", MEDIA_VIDEO_CAPS_PADDING_MASK, {"padding"}, 0},
  };
  for (const Case& c : cases) {
    // Calls pile up in g_seen, so each case needs a fresh one; the reset also clears the answers,
    // which is why they are filled in again below.
    g_seen = Seen();
    // Each answering part answers its own number, the video callbacks 0.
    const int32_t answers[] = {9, 1, 2, 3, 4, 0, 6, 7, 8};
    std::memcpy(g_seen.answer, answers, sizeof(answers));
    Caps rec;
    rec.caps.sessionId = id_;
    rec.caps.uiParamMask = c.mask;
    EXPECT_EQ(MEDIA_SetVideoCaps(&rec.caps), c.result) << c.name;
    EXPECT_EQ(g_seen.calls, c.order) << c.name;
  }
}

TEST_F(VideoCapsTest, ProcessResourcePartRunsFirstAndIsOverriddenByTheSessionParts) {
  Init();
  // 5 is distinct from the processing part's 0, so the result shows which of the two answers
  // survived.
  g_seen.answer[kResource] = 5;
  g_seen.answer[kProcess] = 0;
  Caps rec;
  rec.caps.sessionId = id_;
  rec.caps.uiParamMask = MEDIA_VIDEO_CAPS_PROCESS_MASK;
  rec.caps.stVideoProcess.uiParamMask = kResourceBit;
  EXPECT_EQ(MEDIA_SetVideoCaps(&rec.caps), 0) << "the processing part answers after it";
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"process resource", "processing"}));
  // Comparing addresses shows that the target receives a pointer into the caller's own record, not
  // into a copy.
  EXPECT_EQ(g_seen.processResourceInfo, rec.caps.stVideoProcess.aucRest)
      << "the process-resource part is what follows the processing mask";

  g_seen = Seen();
  rec.caps.stVideoProcess.uiParamMask = 0;
  MEDIA_SetVideoCaps(&rec.caps);
  EXPECT_EQ(g_seen.calls, std::vector<std::string>{"processing"})
      << "without bit 28 the process resources are left alone";
}

// Init is not used, so id_ stays 0 and each case decides whether the layer is up. With the
// resource part present its answer is the result, 0 or 6; without it the result is
// MEDIA_ERR_NOT_INIT before initialisation and -1 for an unknown session.
TEST_F(VideoCapsTest, WithoutASessionTheProcessResourceAnswerStandsIn) {
  struct Case {
    const char* name;
    bool init;
    uint32_t mask;
    uint32_t processMask;
    int32_t resourceAnswer;
    int32_t expected;
  };
  const Case cases[] = {
      {"before init, no resource part", false, kAllParts, 0, 0, MEDIA_ERR_NOT_INIT},
      {"before init, resource part succeeds", false, MEDIA_VIDEO_CAPS_PROCESS_MASK, kResourceBit, 0, 0},
      {"before init, resource part fails", false, MEDIA_VIDEO_CAPS_PROCESS_MASK, kResourceBit, 6, 6},
      {"resource bit without the processing part", false, MEDIA_VIDEO_CAPS_DEVICE_MASK, kResourceBit,
       6, MEDIA_ERR_NOT_INIT},
      {"unknown session, no resource part", true, kAllParts, 0, 0, -1},
      {"unknown session, resource part", true, MEDIA_VIDEO_CAPS_PROCESS_MASK, kResourceBit, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.init) {
      MEDIA_INIT_PARAMS init = {};
      ASSERT_EQ(MEDIA_Init(&init), 0u);
    }
    g_seen = Seen();
    g_seen.answer[kResource] = c.resourceAnswer;
    Caps rec;
    rec.caps.sessionId = 4242;
    rec.caps.uiParamMask = c.mask;
    rec.caps.stVideoProcess.uiParamMask = c.processMask;
    EXPECT_EQ(MEDIA_SetVideoCaps(&rec.caps), c.expected) << c.name;
    // An empty list passes as well: this only rules out session parts, while the result above
    // tells whether the resource part answered.
    for (const std::string& call : g_seen.calls) {
      EXPECT_EQ(call, "process resource") << c.name << ": no session part may run";
    }
    // Needed so that the next case starts uninitialised, whatever the order of the table.
    MEDIA_Uninit();
  }
  EXPECT_EQ(MEDIA_SetVideoCaps(nullptr), MEDIA_ERR_NULL_PARAM);
}

TEST_F(VideoCapsTest, DataCallbacksGetTheDefaultFormatOnlyForAnOutputWithoutOne) {
  Init();
  struct Case {
    const char* name;
    uint32_t format;
    MEDIA_VIDEO_FRAME_OUTPUT_FUNC output;
    uint32_t expected;
  };
  const Case cases[] = {
      {"output without a format", 0, DecoderOutput, MEDIA_DATA_DEFAULT_DATA_FORMAT},
      {"no output", 0, nullptr, 0},
      {"output with its own format", 7, DecoderOutput, 7},
  };
  for (const Case& c : cases) {
    Caps rec;
    rec.caps.sessionId = id_;
    rec.caps.uiParamMask = MEDIA_VIDEO_CAPS_DATA_CALLBACK_MASK;
    rec.caps.stDataCallback.uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK;
    rec.caps.stDataCallback.uiDataFormat = c.format;
    rec.caps.stDataCallback.pfnDecoderOutput = c.output;
    MEDIA_SetVideoCaps(&rec.caps);
    EXPECT_EQ(g_seen.data.uiDataFormat, c.expected) << c.name;
    EXPECT_EQ(g_seen.data.pfnDecoderOutput, c.output) << c.name;
    // The default has to be filled into a copy: in the first case the target sees the default
    // format while the caller's field still reads 0.
    EXPECT_EQ(rec.caps.stDataCallback.uiDataFormat, c.format)
        << c.name << ": the application's record is not changed";
  }
}

TEST_F(VideoCapsTest, LocalRenderGetsABoundedCopyWithTheMirrorByteFilled) {
  Init();
  LogCapture log;
  Caps rec;
  rec.caps.sessionId = id_;
  rec.caps.uiParamMask = MEDIA_VIDEO_CAPS_LCL_RENDER_MASK;
  MEDIA_VIDEO_RENDER_INFO& r = rec.caps.stVideoLclRender;
  r.uiParamMask = 0x3;
  r.eRenderMode = 2;
  r.uiDisplayType = 1;
  // A value different from uiMirrorType, so the 3 expected below can only come from the byte being
  // overwritten.
  r.ucMirrorCopy = 0x55;
  r.uiMirrorType = 3;
  r.uiRotateType = 2;
  r.uiDevideOrientation = 1;
  std::strcpy(r.startImage, "/data/start.bmp");
  MEDIA_SetVideoCaps(&rec.caps);
  EXPECT_EQ(g_seen.render.hRenderHandle, nullptr);
  EXPECT_TRUE(log.Contains("Render is wrong")) << "a null view is reported";
  EXPECT_EQ(g_seen.render.ucMirrorCopy, 3) << "the byte after the display type carries the mirror";
  EXPECT_EQ(g_seen.render.uiMirrorType, 3);
  EXPECT_EQ(g_seen.render.uiRotateType, 2);
  EXPECT_EQ(g_seen.render.uiDevideOrientation, 1);
  EXPECT_EQ(g_seen.render.eRenderMode, 2u);
  EXPECT_STREQ(g_seen.render.startImage, "/data/start.bmp");

  int view = 0;
  r.hRenderHandle = &view;
  // Fills the array to its last byte, leaving no room for a terminator; the target must then see
  // an empty path.
  std::memset(r.startImage, 'a', sizeof(r.startImage));  // not terminated
  MEDIA_SetVideoCaps(&rec.caps);
  EXPECT_EQ(g_seen.render.hRenderHandle, &view);
  EXPECT_STREQ(g_seen.render.startImage, "") << "an unterminated path is refused, not overread";
}

TEST_F(VideoCapsTest, ATableOfTwentyRowsLogsSixteenAndIsHandedOnWhole) {
  Init();
  LogCapture log;
  Caps rec;
  rec.caps.sessionId = id_;
  rec.caps.uiParamMask = MEDIA_VIDEO_CAPS_RES_TBL_MASK;
  rec.caps.stVideoResTbl.usTblNum = 20;
  // The -1 comes from the recorder, so getting it back shows that a count of 20 was passed on to
  // the table's operation and not rejected earlier.
  g_seen.answer[kResTbl] = -1;
  EXPECT_EQ(MEDIA_SetVideoCaps(&rec.caps), -1) << "the table goes on; its operation judges the count";
  EXPECT_EQ(g_seen.calls, std::vector<std::string>{"resolution table"});
  EXPECT_EQ(log.Count("], ["), 16u) << "one line per row, never past the table's 16";
}

// The session operations behind the targets, on a session whose video object
// exists and whose auxiliary object has not landed.
TEST_F(VideoCapsTest, SessionOperationsAnswerForNullRecordsAndMissingObjects) {
  MediaSetVideoCapsTargetsForTesting(nullptr);
  Init();
  LogCapture log;
  // Keeps the session held while the test uses its members. It is a local, so it lets go before
  // TearDown deletes the session.
  CMediaHold media(id_);
  ASSERT_TRUE(media);
  ASSERT_NE(media->m_pVideo, nullptr);

  MEDIA_VIDEO_CALLBACK_INFO video = {};
  const uint32_t formatBefore = media->m_pVideo->GetDecoderDataFormat();
  // Set while the mask is still 0, so the first call must ignore it; the same 321 takes effect
  // once bit 0 is set.
  video.uiExtDataFormat = 321;
  EXPECT_EQ(media->SetVideoCallbackInfo(&video), 0) << "mask 0 is accepted";
  EXPECT_EQ(media->m_pVideo->GetDecoderDataFormat(), formatBefore) << "mask 0 changes nothing";
  video.uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK;
  video.pfnDecoderPostProcOutput = DecoderOutput;
  EXPECT_EQ(media->SetVideoCallbackInfo(&video), 0);
  EXPECT_EQ(media->m_pVideo->GetDecoderDataFormat(), 321u) << "bit 0 sets the decoder output";

  MEDIA_DATA_CALLBACK_INFO data = {};
  data.uiParamMask = MEDIA_VIDEO_CBK_DECODE_OUTPUT_MASK;
  data.uiDataFormat = 654;
  data.pfnDecoderOutput = DecoderOutput;
  // Must come before the table below, whose data callbacks case expects to reach this object.
  ASSERT_NE(media->m_pAux, nullptr);
  MEDIA_VIDEO_RENDER_INFO render = {};
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
    const char* line;
  };
  // The operations run while this array is being built, from top to bottom. By the time the loop
  // starts all log lines are captured, and the distinct texts tell the cases apart.
  const Case cases[] = {
      {"null capture", media->SetVideoCaptureInfo(nullptr), -1,
       "SetCameraInfo error, pstCameraInfo is null"},
      {"null callbacks", media->SetVideoCallbackInfo(nullptr), -1,
       "SetVideoCallbackInfo error, pstCallbackInfo is null"},
      {"null data callbacks", media->SetDataCallbackInfo(nullptr), -1,
       "SetDataCallbackInfo error, pstCallbackInfo is null"},
      {"data callbacks reach the auxiliary object", media->SetDataCallbackInfo(&data), 0,
       nullptr},
      {"null processing", media->SetVideoProcessInfo(nullptr), -1,
       "SetVideoProcessInfo error, pstProcessInfo is null"},
      {"null extra", media->SetVideoExtraInfo(nullptr), -1,
       "SetVideoExtraInfo error, pstVideoExtraInfo is null"},
      {"null preview", media->SetVideoPreview(nullptr), -1,
       "SetVideoPreview error, pstVideoRenderInfo is null"},
      {"preview", media->SetVideoPreview(&render), 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.name;
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << c.line;
    }
  }
  EXPECT_EQ(media->m_pAux->GetDecoderDataFormat(), 654u) << "bit 0 sets the aux decoder output";
  // One call has to set both objects; each is read back on its own.
  media->SetPaddingSwitch(1);
  EXPECT_EQ(media->m_pVideo->GetPaddingSwitch(), 1u) << "the padding switch reaches the video object";
  EXPECT_EQ(media->m_pAux->GetPaddingSwitch(), 1u) << "and the aux object";
  EXPECT_EQ(media->GetVideoUpStreamCount(), 0) << "a fresh video object has no up stream";
  EXPECT_EQ(media->GetVideoCapture(), media->m_pVideo->GetCapture());
}

// Uses no fixture and no session, as the switches are global. The hardware switch is read back
// after 1 and after 0 and ends at 0; for the mute image switch only the return codes are checked.
TEST(VideoSwitchTest, GlobalVideoSwitchesReachTheirOwners) {
  EXPECT_EQ(Media_EnableVideoH264HW(1), 0);
  EXPECT_EQ(CRTCVideoCodecConfigSingleton::GetVideoH264HW(), 1u) << "the codec configuration keeps it";
  EXPECT_EQ(Media_EnableVideoH264HW(0), 0);
  EXPECT_EQ(CRTCVideoCodecConfigSingleton::GetVideoH264HW(), 0u);
  EXPECT_EQ(Media_EnableVideoMuteForceImage(1), 0);
  EXPECT_EQ(Media_EnableVideoMuteForceImage(0), 0);
}

}  // namespace
}  // namespace rtc_media_video_caps_test
