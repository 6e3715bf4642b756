// The timed video-engine wrappers on a fake engine and a watchdog on virtual
// time: the fake engine call moves the clock forward by its duration.
#include "media/api/rtc_media_qel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/common/media_utils.h"
#include "media/session/oxe_video_table.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_oxe_api.h"
#include "platform/os/step_clock.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace rtc_media_oxe_api_test {
namespace {

// Each test calls the `_QEL` wrappers and follows the call through a replaceable engine table into
// fakes that log their name, advance the manual clock and return a preset result. A timed call
// that ran too long comes back the other way, from the watchdog through ReportOXEfunctionTime and
// the media callback into g_reports. The fakes and the callback keep their state in the globals
// here, which the fixture resets before each of its tests. The last test stands apart from the
// fixture and drives the default table through a full init, use and exit cycle.
platform::os::ManualClock g_clock(1000 * 1000);
uint64_t g_callTakesMs = 0;
int32_t g_engineResult = 0;
std::vector<std::string> g_calls;

// The fakes are lambdas without captures, so the duration and the result reach them through
// globals. The clock moves before the return, which makes the time pass inside the wrapper's call.
int32_t Engine(const char* name) {
  g_calls.push_back(name);
  g_clock.AdvanceMs(static_cast<int64_t>(g_callTakesMs));
  return g_engineResult;
}

struct Report {
  uint32_t id;
  uint32_t length;
  TimeTakenReport record;
};
std::vector<Report> g_reports;

// Other media events are dropped, so g_reports holds time-taken events only and its size can be
// asserted exactly.
void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId != MEDIA_EVENT_VIDEO_TIME_TAKEN) {
    return;
  }
  // The record starts zeroed and is filled only when the length matches the struct. On a mismatch
  // the entry is still stored with its length, so a test sees that the event came, and nothing
  // past the event's data is read.
  Report r{event->eventId, event->length, {}};
  if (event->length == sizeof(TimeTakenReport)) {
    std::memcpy(&r.record, event->data, sizeof(r.record));
  }
  g_reports.push_back(r);
}

// Starts from a copy of the default table, so entries not replaced here still lead to the engine
// itself.
OxeVideoEngineApi FakeEngine() {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Engine_Init = [](OXE_V_INIT_PARAMS*) { return Engine("Engine_Init"); };
  api.Encoder_Start = [](OXE_V_HANDLE) { return Engine("Encoder_Start"); };
  api.Render_AddStream = [](OXE_V_HANDLE, OXE_V_HANDLE) { return Engine("Render_AddStream"); };
  api.Capture_Connect = [](OXE_V_HANDLE, OXE_V_HANDLE) { return Engine("Capture_Connect"); };
  api.Encoder_SetForceHardEncode = [](uint32_t) { return Engine("ForceHardEncode"); };
  api.Decoder_SetForceHardDecode = [](uint32_t) { return Engine("ForceHardDecode"); };
  return api;
}

class QelTest : public ::testing::Test {
 protected:
  // The watchdog and the table are handed out by address, so both must stay alive until the
  // destructor has unhooked them.
  QelTest() : watchdog(&g_clock), api(FakeEngine()) {
    g_calls.clear();
    g_reports.clear();
    g_callTakesMs = 0;
    g_engineResult = 0;
    // Index 0 is also the one the tests pass to RunningCount.
    watchdog.SetReport(0, ReportOXEfunctionTime);
    MediaSetQelWatchdogForTesting(&watchdog);
    OxeVideoSetEngineForTesting(&api);
    MEDIA_SetCallback(OnEvent, 0);
  }
  // The body runs before the members are destroyed, so the callback, the table and the watchdog
  // are detached while they still exist. The forced-codec setting is not a member and would
  // otherwise carry over into the next test.
  ~QelTest() override {
    MEDIA_SetCallback(nullptr, 0);
    OxeVideoSetEngineForTesting(nullptr);
    MediaSetQelWatchdogForTesting(nullptr);
    Media_SetHardCodecForced(0);
  }
  TimeTaken watchdog;
  OxeVideoEngineApi api;
};

TEST_F(QelTest, WrappersPassTheEngineResultThroughAndEndTheirTask) {
  // Zero, a positive engine code and a negative number: a wrapper that reduced failures to one
  // value or tested only the sign would fail one of them.
  for (int32_t result : {0, 0xF00002, -5}) {
    g_engineResult = result;
    EXPECT_EQ(OXE_V_Encoder_Start_QEL(nullptr), result) << "result " << result;
    EXPECT_EQ(watchdog.RunningCount(0), 0u) << "the watchdog task ended";
  }
  // g_engineResult still holds -5 from the last pass of the loop.
  EXPECT_EQ(OXE_V_Capture_Connect_QEL(nullptr, nullptr), -5) << "plain forwards pass it too";
  // FakeEngine replaces no recorder entry, so this 0 does not come from g_engineResult, which is
  // still -5.
  EXPECT_EQ(OXE_V_Recorder_Stop_QEL(), 0);
  EXPECT_TRUE(g_reports.empty()) << "quick calls are not reported";
}

TEST_F(QelTest, SlowEngineCallRaisesEvent1031WithTheWatchdogReport) {
  g_callTakesMs = 2100;
  EXPECT_EQ(OXE_V_Render_AddStream_QEL(nullptr, nullptr), 0);
  // An assert rather than an expect, because the lines below index the first report.
  ASSERT_EQ(g_reports.size(), 1u);
  // OnEvent copies the record only if this length equals sizeof(TimeTakenReport). The useTime of
  // 2100 below therefore also shows that the struct is 2328 bytes; with another size it would read
  // 0.
  EXPECT_EQ(g_reports[0].length, 2328u);
  EXPECT_EQ(g_reports[0].record.useTime, 2100u);
  EXPECT_STREQ(g_reports[0].record.funcName,
               "int32 OXE_V_Render_AddStream_QEL(OXE_V_HANDLE, OXE_V_HANDLE)");
  EXPECT_NE(std::string(g_reports[0].record.subEvent).find("OXE_V_Render_AddStream"),
            std::string::npos);

  g_reports.clear();
  g_calls.clear();
  g_callTakesMs = 0;
  EXPECT_EQ(OXE_V_Capture_Connect_QEL(nullptr, nullptr), 0);
  EXPECT_EQ(watchdog.RunningCount(0), 0u) << "untimed wrappers start no task";
}

TEST_F(QelTest, EngineInitAppliesForcedHardwareEvenWhenItFails) {
  g_engineResult = 0xF00001;
  Media_SetHardCodecForced(1);
  EXPECT_EQ(OXE_V_Engine_Init_QEL(nullptr), 0xF00001);
  // Which sides are forced is asked rather than assumed, and the expected log is built from the
  // answer, encoder first. With both forced it is Engine_Init, ForceHardEncode, ForceHardDecode.
  const bool encoder = Media_IsHardEncoderForced() != 0;
  const bool decoder = Media_IsHardDecoderForced() != 0;
  std::vector<std::string> expected = {"Engine_Init"};
  if (encoder) {
    expected.push_back("ForceHardEncode");
  }
  if (decoder) {
    expected.push_back("ForceHardDecode");
  }
  EXPECT_EQ(g_calls, expected);
  // Without this check, a setting that forced neither side would leave only Engine_Init expected,
  // and the comparison above would pass with nothing applied.
  EXPECT_TRUE(encoder || decoder) << "forcing selects at least one side by default";

  g_calls.clear();
  Media_SetHardCodecForced(0);
  OXE_V_Engine_Init_QEL(nullptr);
  EXPECT_EQ(g_calls, std::vector<std::string>{"Engine_Init"});
}

// The plain forwards: each reaches the engine entry of its own name with its
// arguments in order and hands the engine's answer back untimed.
uint64_t g_args[5];
// Five slots fit the widest entry, Render_SetRegion, with its handle and four numbers. Each call
// overwrites all five, so arguments an entry does not have read as 0.
int32_t Seen(const char* name, uint64_t a0 = 0, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0,
             uint64_t a4 = 0) {
  const uint64_t args[5] = {a0, a1, a2, a3, a4};
  std::memcpy(g_args, args, sizeof(g_args));
  return Engine(name);
}
// Pointers become integers so that handles, buffers and plain numbers can share one array and one
// comparison.
uint64_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Callback parameters are left unnamed and unrecorded, so the expected lists for those entries
// hold only the other arguments.
OxeVideoEngineApi PlainForwardEngine() {
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  api.Engine_Exit = [] { return Seen("Engine_Exit"); };
  api.Engine_SetAndroidObjects = [](void* p) { return Seen("Engine_SetAndroidObjects", W(p)); };
  api.Engine_SetMsgCallback = [](uint64_t u, uint32_t t, OXE_V_HANDLE h, OXE_V_MSG_CALLBACK) {
    return Seen("Engine_SetMsgCallback", u, t, W(h));
  };
  api.Engine_SetCameraMode = [](int32_t m) { return Seen("Engine_SetCameraMode", static_cast<uint64_t>(m)); };
  api.Capture_SetEncodeParams = [](OXE_V_HANDLE h, OXE_V_CAPTURE_ENCODE_PARAMS* p) {
    return Seen("Capture_SetEncodeParams", W(h), W(p));
  };
  api.Encoder_SetQulityModeParams = [](OXE_V_HANDLE h, tBOOL e, OXE_V_QM_PARAMS* p) {
    return Seen("Encoder_SetQulityModeParams", W(h), static_cast<uint64_t>(e), W(p));
  };
  api.Encoder_GetStatistics = [](OXE_V_HANDLE h, uint32_t t, OXE_V_ENC_STATISTICS* p) {
    return Seen("Encoder_GetStatistics", W(h), t, W(p));
  };
  api.Encoder_SetChrParams = [](OXE_V_HANDLE h, OXE_V_ENC_CHR_PARAMS* p) {
    return Seen("Encoder_SetChrParams", W(h), W(p));
  };
  api.Encoder_SetKeyFrame = [](OXE_V_HANDLE h) { return Seen("Encoder_SetKeyFrame", W(h)); };
  api.Decoder_SetBufPtrCallback = [](OXE_V_HANDLE h, uint64_t u, OXE_V_GET_BUF_PTR_CALLBACK) {
    return Seen("Decoder_SetBufPtrCallback", W(h), u);
  };
  api.Render_SetRegion = [](OXE_V_HANDLE h, uint32_t x, uint32_t y, uint32_t a, uint32_t b) {
    return Seen("Render_SetRegion", W(h), x, y, a, b);
  };
  api.Render_GetRegion = [](OXE_V_HANDLE h, uint32_t* x, uint32_t* y, float* s) {
    return Seen("Render_GetRegion", W(h), W(x), W(y), W(s));
  };
  api.Render_GetParams = [](OXE_V_HANDLE h, OXE_V_RENDER_PARAMS* p) { return Seen("Render_GetParams", W(h), W(p)); };
  api.Render_DisplayImage = [](OXE_V_HANDLE h, OXE_V_IMAGE_FRAME* f) {
    return Seen("Render_DisplayImage", W(h), W(f));
  };
  api.Render_GetSnapshot = [](OXE_V_HANDLE h, OXE_V_IMAGE_FRAME* f) { return Seen("Render_GetSnapshot", W(h), W(f)); };
  api.DFX_SetHookCallback = [](OXE_V_HANDLE h, uint64_t u, uint32_t id, OXE_V_DATA_HOOK_CALLBACK) {
    return Seen("DFX_SetHookCallback", W(h), u, id);
  };
  api.Hook_Enable = [] { return Seen("Hook_Enable"); };
  return api;
}

TEST_F(QelTest, PlainForwardsReachTheirOwnEntryWithTheArgumentsInOrderUntimed) {
  // The fixture installed the address of api, so assigning new contents switches the fakes without
  // installing the table again.
  api = PlainForwardEngine();
  g_callTakesMs = 5000;  // slow, yet never reported: these are not timed
  g_engineResult = 0xF00004;
  // Made-up addresses: the fakes only turn them into integers and never read through them.
  auto* h = reinterpret_cast<OXE_V_HANDLE>(0x1234);
  auto* p = reinterpret_cast<void*>(0x5678);
  // One signature serves every row; a row ignores the parameter its wrapper does not take. The
  // length of args also sets how many recorded slots are compared.
  struct Case {
    const char* entry;
    int32_t (*call)(OXE_V_HANDLE, void*);
    std::vector<uint64_t> args;
  };
  const uint64_t hw = 0x1234, pw = 0x5678;
  const std::vector<Case> cases = {
      {"Engine_Exit", [](OXE_V_HANDLE, void*) { return OXE_V_Engine_Exit_QEL(); }, {}},
      {"Engine_SetAndroidObjects", [](OXE_V_HANDLE, void* q) { return OXE_V_Engine_SetAndroidObjects_QEL(q); }, {pw}},
      {"Engine_SetMsgCallback",
       [](OXE_V_HANDLE g, void*) { return OXE_V_Engine_SetMsgCallback_QEL(77, 500, g, nullptr); },
       {77, 500, hw}},
      {"Engine_SetCameraMode", [](OXE_V_HANDLE, void*) { return OXE_V_Engine_SetCameraMode_QEL(4); }, {4}},
      {"Capture_SetEncodeParams",
       [](OXE_V_HANDLE g, void* q) {
         return OXE_V_Capture_SetEncodeParams_QEL(g, static_cast<OXE_V_CAPTURE_ENCODE_PARAMS*>(q));
       },
       {hw, pw}},
      {"Encoder_SetQulityModeParams",
       [](OXE_V_HANDLE g, void* q) {
         return OXE_V_Encoder_SetQulityModeParams_QEL(g, 1, static_cast<OXE_V_QM_PARAMS*>(q));
       },
       {hw, 1, pw}},
      {"Encoder_GetStatistics",
       [](OXE_V_HANDLE g, void* q) {
         return OXE_V_Encoder_GetStatistics_QEL(g, 3, static_cast<OXE_V_ENC_STATISTICS*>(q));
       },
       {hw, 3, pw}},
      {"Encoder_SetChrParams",
       [](OXE_V_HANDLE g, void* q) { return OXE_V_Encoder_SetChrParams_QEL(g, static_cast<OXE_V_ENC_CHR_PARAMS*>(q)); },
       {hw, pw}},
      {"Encoder_SetKeyFrame", [](OXE_V_HANDLE g, void*) { return OXE_V_Encoder_SetKeyFrame_QEL(g); }, {hw}},
      {"Decoder_SetBufPtrCallback",
       [](OXE_V_HANDLE g, void*) { return OXE_V_Decoder_SetBufPtrCallback_QEL(g, 99, nullptr); },
       {hw, 99}},
      {"Render_SetRegion", [](OXE_V_HANDLE g, void*) { return OXE_V_Render_SetRegion_QEL(g, 1, 2, 3, 4); },
       {hw, 1, 2, 3, 4}},
      {"Render_GetRegion",
       [](OXE_V_HANDLE g, void* q) {
         return OXE_V_Render_GetRegion_QEL(g, static_cast<uint32_t*>(q), static_cast<uint32_t*>(q),
                                           static_cast<float*>(q));
       },
       {hw, pw, pw, pw}},
      {"Render_GetParams",
       [](OXE_V_HANDLE g, void* q) { return OXE_V_Render_GetParams_QEL(g, static_cast<OXE_V_RENDER_PARAMS*>(q)); },
       {hw, pw}},
      {"Render_DisplayImage",
       [](OXE_V_HANDLE g, void* q) { return OXE_V_Render_DisplayImage_QEL(g, static_cast<OXE_V_IMAGE_FRAME*>(q)); },
       {hw, pw}},
      {"Render_GetSnapshot",
       [](OXE_V_HANDLE g, void* q) { return OXE_V_Render_GetSnapshot_QEL(g, static_cast<OXE_V_IMAGE_FRAME*>(q)); },
       {hw, pw}},
      {"DFX_SetHookCallback",
       [](OXE_V_HANDLE g, void*) { return OXE_V_DFX_SetHookCallback_QEL(g, 55, 6, nullptr); },
       {hw, 55, 6}},
      {"Hook_Enable", [](OXE_V_HANDLE, void*) { return OXE_V_Hook_Enable_QEL(); }, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    // If a wrapper reached no fake, the previous row's arguments would still be here and could
    // match by chance.
    std::memset(g_args, 0, sizeof(g_args));
    EXPECT_EQ(c.call(h, p), 0xF00004) << c.entry << ": the engine's answer is passed back";
    EXPECT_EQ(g_calls, std::vector<std::string>{c.entry}) << c.entry << ": reached its own entry once";
    // Only the leading slots are compared. For Engine_SetMsgCallback these are 77, 500 and 0x1234,
    // and slots 3 and 4 are ignored; for Engine_Exit both vectors are empty.
    std::vector<uint64_t> seen(g_args, g_args + c.args.size());
    EXPECT_EQ(seen, c.args) << c.entry << ": arguments in order";
  }
  EXPECT_EQ(watchdog.RunningCount(0), 0u);
  EXPECT_TRUE(g_reports.empty()) << "plain forwards are never timed";
}

// The default table is the engine itself: the wrappers reach its channel
// functions.
TEST(QelDefaultEngineTest, WrappersReachTheEngineItself) {
  // This test has no fixture, so it selects the default table itself.
  OxeVideoSetEngineForTesting(nullptr);
  OXE_V_HANDLE decoder = nullptr;
  // Must come before the init below, since the code expected here is the one for an engine that is
  // not running.
  EXPECT_EQ(OXE_V_Decoder_Create_QEL(&decoder), 0xF00003) << "the engine's not-initialised code";

  // mkdtemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char directory[] = "/tmp/qel_default_engine_XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  OXE_V_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.eLogLevel = 3;
  init.uiLogSize = 8u << 20;
  snprintf(init.szLogDirectory, sizeof(init.szLogDirectory), "%s/", directory);
  ASSERT_EQ(OXE_V_Engine_Init_QEL(&init), 0);
  ASSERT_EQ(OXE_V_Decoder_Create_QEL(&decoder), 0);
  EXPECT_NE(decoder, nullptr);
  EXPECT_EQ(OXE_V_Decoder_Delete_QEL(decoder), 0);
  // Deleting does not change the local variable, so the same stale value is passed again and must
  // be refused.
  EXPECT_EQ(OXE_V_Decoder_Delete_QEL(decoder), 0xF00002) << "a deleted handle";

  OXE_V_H264_PARAMS h264 = {};
  EXPECT_EQ(OXE_V_Encoder_SetH264Params_QEL(nullptr, &h264), 0xF00002)
      << "the engine checks the handle of every entry";
  EXPECT_EQ(OxeVideoEngine()->Render_GetOptimalMode(), 21) << "no Metal device here";

  EXPECT_EQ(OXE_V_Engine_Exit_QEL(), 0);
  EXPECT_EQ(OXE_V_Decoder_Create_QEL(&decoder), 0xF00003) << "the engine is down again";
  // Runs after the engine's exit and removes the directory with whatever was logged into it.
  const std::string command = std::string("rm -rf '") + directory + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace
}  // namespace rtc_media_oxe_api_test
