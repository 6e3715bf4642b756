// The timed video-engine wrappers on a fake engine and a watchdog on virtual
// time: the fake engine call moves the clock forward by its duration.
#include "media/api/rtc_media_qel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/common/media_utils.h"
#include "media/session/oxe_video_pending.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_oxe_api.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace rtc_media_oxe_api_test {
namespace {

uint64_t g_nowMs = 1000;
uint64_t g_callTakesMs = 0;
int32_t g_engineResult = 0;
std::vector<std::string> g_calls;

uint64_t VirtualClock(void*) { return g_nowMs; }

int32_t Engine(const char* name) {
  g_calls.push_back(name);
  g_nowMs += g_callTakesMs;
  return g_engineResult;
}

struct Report {
  uint32_t id;
  uint32_t length;
  TimeTakenReport record;
};
std::vector<Report> g_reports;

void OnEvent(uintptr_t, const MEDIA_EVENT* event) {
  if (event->eventId != MEDIA_EVENT_VIDEO_TIME_TAKEN) {
    return;
  }
  Report r{event->eventId, event->length, {}};
  if (event->length == sizeof(TimeTakenReport)) {
    std::memcpy(&r.record, event->data, sizeof(r.record));
  }
  g_reports.push_back(r);
}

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
  QelTest() : watchdog(VirtualClock, nullptr), api(FakeEngine()) {
    g_calls.clear();
    g_reports.clear();
    g_callTakesMs = 0;
    g_engineResult = 0;
    watchdog.SetReport(0, ReportOXEfunctionTime);
    MediaSetQelWatchdogForTesting(&watchdog);
    OxeVideoSetEngineForTesting(&api);
    MEDIA_SetCallback(OnEvent, 0);
  }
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
  for (int32_t result : {0, 0xF00002, -5}) {
    g_engineResult = result;
    EXPECT_EQ(OXE_V_Encoder_Start_QEL(nullptr), result) << "result " << result;
    EXPECT_EQ(watchdog.RunningCount(0), 0u) << "the watchdog task ended";
  }
  EXPECT_EQ(OXE_V_Capture_Connect_QEL(nullptr, nullptr), -5) << "plain forwards pass it too";
  EXPECT_EQ(OXE_V_Recorder_Stop_QEL(), 0);
  EXPECT_TRUE(g_reports.empty()) << "quick calls are not reported";
}

TEST_F(QelTest, SlowEngineCallRaisesEvent1031WithTheWatchdogReport) {
  g_callTakesMs = 2100;
  EXPECT_EQ(OXE_V_Render_AddStream_QEL(nullptr, nullptr), 0);
  ASSERT_EQ(g_reports.size(), 1u);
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
  EXPECT_TRUE(encoder || decoder) << "forcing selects at least one side by default";

  g_calls.clear();
  Media_SetHardCodecForced(0);
  OXE_V_Engine_Init_QEL(nullptr);
  EXPECT_EQ(g_calls, std::vector<std::string>{"Engine_Init"});
}

TEST(QelDefaultEngineTest, WithoutTheVideoEngineEveryCallIsNotAvailable) {
  OxeVideoSetEngineForTesting(nullptr);
  EXPECT_EQ(OXE_V_Decoder_Create_QEL(nullptr), -1);
  EXPECT_EQ(OXE_V_Engine_GetCapabilityCount_QEL(nullptr, nullptr), -1);
}

}  // namespace
}  // namespace rtc_media_oxe_api_test
