// Background-processing resources: the ability chosen from the engine's
// mask, the model directory that goes with it, and the order and content
// of the engine calls of a load and an unload, through a fake engine table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_bg_process.h"

namespace rtc_video_bg_process_test {
namespace {

namespace bp = rtc_bp_pos;

struct FakeAlgoEngine {
  std::vector<std::string> calls;
  std::vector<OXE_V_ALGO_INIT_PARAMS> inits;
  int32_t initResult = 0;
  int32_t uninitResult = 0;
  int32_t msgResult = 0;
};
FakeAlgoEngine* g_fake = nullptr;

int32_t FakeAlgoInit(OXE_V_ALGO_INIT_PARAMS* params) {
  g_fake->calls.push_back("init");
  g_fake->inits.push_back(*params);
  return g_fake->initResult;
}
int32_t FakeAlgoUninit(uint32_t mask) {
  g_fake->calls.push_back("uninit " + std::to_string(mask));
  return g_fake->uninitResult;
}
int32_t FakeSetMsgCallback(uint64_t, uint32_t type, OXE_V_HANDLE, OXE_V_MSG_CALLBACK callback) {
  g_fake->calls.push_back((callback != nullptr ? "register " : "remove ") + std::to_string(type));
  return g_fake->msgResult;
}

class BackgroundProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeAlgoEngine();
    g_fake = &fake;
    api = *OxeVideoDefaultEngine();
    api.Engine_AlgoInit = FakeAlgoInit;
    api.Engine_AlgoUninit = FakeAlgoUninit;
    api.Engine_SetMsgCallback = FakeSetMsgCallback;
    OxeVideoSetEngineForTesting(&api);
    ResetBackgroundProcessForTesting();
    SetBackgroundProcessAbilityMask(0);
    record.assign(kRtcProcessResourceInfoSize, 0);
  }
  void TearDown() override {
    OxeVideoSetEngineForTesting(nullptr);
    SetBackgroundProcessAbilityMask(0);
    ResetBackgroundProcessForTesting();
    g_fake = nullptr;
  }
  void Put32(uint32_t at, uint32_t value) { memcpy(&record[at], &value, sizeof(value)); }
  void PutText(uint32_t at, const std::string& text) { memcpy(&record[at], text.data(), text.size()); }
  // A background load request with the two segmentation directories set.
  void LoadRequest() {
    Put32(bp::kInfoMask, kRtcResourceInfoBackground);
    Put32(bp::kLoadSwitch, 1);
    PutText(bp::kSegProcDir, "/data/seg");
    PutText(bp::kSegDumpDir, "/data/dump");
  }

  FakeAlgoEngine fake;
  OxeVideoEngineApi api;
  std::vector<uint8_t> record;
};

TEST_F(BackgroundProcessTest, BestAbilityFollowsThePreferenceOrder) {
  const struct {
    uint32_t mask, best;
  } cases[] = {{0x8A, 0x80}, {0x828, 0x800}, {0x68, 0x40}, {0x28, 0x8}, {0x20, 0x20}, {0x7, 0}};
  for (const auto& c : cases) {
    SetBackgroundProcessAbilityMask(c.mask);
    EXPECT_EQ(FindBestBackGroundProcessAbility(), c.best) << "mask 0x" << std::hex << c.mask;
  }
}

TEST_F(BackgroundProcessTest, RecordWithoutBackgroundInformationChangesNothing) {
  Put32(bp::kInfoMask, 0x3);
  Put32(bp::kLoadSwitch, 1);
  EXPECT_EQ(CRTCVideo::SetGlobalProcessResourceInfo(record.data()), 0);
  EXPECT_TRUE(fake.calls.empty()) << "no engine call without the background bit";
  EXPECT_EQ(CRTCVideo::SetGlobalProcessResourceInfo(nullptr), -1) << "a null record is refused";
  EXPECT_EQ(CRTCVideo::ManageProcessResource(1, kRtcAlgoBackground, nullptr), -1);
}

TEST_F(BackgroundProcessTest, LoadPicksAbilityAndModelDirectory) {
  struct Case {
    const char* name;
    uint32_t engineMask;
    const char* first;
    const char* second;
    uint32_t loadedAbility;
    const char* loadedDir;
  };
  const Case cases[] = {
      {"ability served by the first directory", 0x8A, "/m/mnn", "", 0x80, "/m/mnn"},
      {"0x10 with only the first directory becomes 0x20", 0x10, "/m/mnn", "", 0x20, "/m/mnn"},
      {"0x40 with only the second directory becomes 0x8", 0x40, "", "/m/ov", 0x8, "/m/ov"},
      {"the first directory wins over the second", 0x800, "/m/mnn", "/m/ov", 0x20, "/m/mnn"},
      {"no directory: the ability found, an empty directory", 0x10, "", "", 0x10, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    SetBackgroundProcessAbilityMask(c.engineMask);
    LoadRequest();
    PutText(bp::kBPModelDirFirst, c.first);
    PutText(bp::kBPModelDirSecond, c.second);
    ASSERT_EQ(CRTCVideo::SetGlobalProcessResourceInfo(record.data()), 0) << c.name;
    ASSERT_EQ(fake.inits.size(), 1u) << c.name;
    const OXE_V_ALGO_INIT_PARAMS& init = fake.inits[0];
    EXPECT_EQ(init.uiAlgoMask, kRtcAlgoBackground) << c.name;
    EXPECT_EQ(init.uiBPAbilityMask, c.loadedAbility) << c.name;
    EXPECT_STREQ(init.pszBPModelDirectory, c.loadedDir) << c.name;
    EXPECT_STREQ(init.pszSegProcDirectory, "/data/seg") << c.name;
    EXPECT_STREQ(init.pszSegDumpDirectory, "/data/dump") << c.name;
    EXPECT_EQ(CRTCVideo::GetAbilityMask(), FindBestBackGroundProcessAbility())
        << c.name << ": the ability found before the directory check is kept";
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"register 630", "init"}))
        << c.name << ": the result message is registered before the engine loads";
    char kept[kRtcKeptModelPathSize];
    EXPECT_EQ(GetBPKeptModelPath(kept, sizeof(kept)), 9u) << c.name;
    EXPECT_STREQ(kept, "/data/seg") << c.name;
    EXPECT_NE(GetBPLoadTimeMs(), 0u) << c.name;
    TearDown();
  }
}

TEST_F(BackgroundProcessTest, UnloadRemovesTheResultCallbackFirstAndReportsEngineFailure) {
  Put32(bp::kInfoMask, kRtcResourceInfoBackground);
  Put32(bp::kLoadSwitch, 0);
  EXPECT_EQ(CRTCVideo::SetGlobalProcessResourceInfo(record.data()), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"remove 630", "uninit 2"}));

  fake.calls.clear();
  fake.uninitResult = 0xF00003;
  EXPECT_EQ(CRTCVideo::ManageProcessResource(0, kRtcAlgoVqa, record.data()), 0xF00003)
      << "the engine's unload failure is returned";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"uninit 8"}))
      << "without the background bit the result callback stays";
}

TEST_F(BackgroundProcessTest, LoadFailuresAreReturnedAndStopBeforeTheEngine) {
  media_testing::LogCapture log;
  SetBackgroundProcessAbilityMask(0x80);
  LoadRequest();
  fake.initResult = 0xF0000C;
  EXPECT_EQ(CRTCVideo::SetGlobalProcessResourceInfo(record.data()), 0xF0000C);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"register 630", "init"}))
      << "a failure after the copies leaves the result callback registered";

  // A segmentation directory that fills its whole field has no room for
  // its terminator: refused before anything is registered or loaded.
  SetUp();
  SetBackgroundProcessAbilityMask(0x80);
  LoadRequest();
  memset(&record[bp::kSegDumpDir], 'x', kRtcBPDirSize);
  EXPECT_NE(CRTCVideo::SetGlobalProcessResourceInfo(record.data()), 0);
  EXPECT_TRUE(fake.calls.empty()) << "nothing reaches the engine after a failed copy";
  EXPECT_TRUE(log.Contains("Memcpy failed."));
}

TEST_F(BackgroundProcessTest, SuperResolutionAndQualityAssessmentCopyTheirDirectories) {
  record[bp::kSRAbility] = 3;
  record[bp::kSRMaxStreams] = 2;
  PutText(bp::kSRModelDir, "/m/sr");
  PutText(bp::kVqaModelDir, "/m/vqa");
  ASSERT_EQ(CRTCVideo::ManageProcessResource(1, kRtcAlgoSuperResolution | kRtcAlgoVqa,
                                             record.data()),
            0);
  ASSERT_EQ(fake.inits.size(), 1u);
  EXPECT_EQ(fake.inits[0].uiSRAbilityMask, 3);
  EXPECT_EQ(fake.inits[0].uiMaxSupportSRCnt, 2);
  EXPECT_STREQ(fake.inits[0].pszSRModelDirectory, "/m/sr");
  EXPECT_STREQ(fake.inits[0].pszVqaModelDirectory, "/m/vqa");
  EXPECT_EQ(fake.inits[0].uiBPAbilityMask, 0u) << "no background part without its bit";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"init"}));
}

TEST_F(BackgroundProcessTest, AbilityMessageRegistrationUsesItsOwnType) {
  EXPECT_EQ(RegisterBPAbilityCallback(), 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"register 631"}));
}

}  // namespace
}  // namespace rtc_video_bg_process_test
