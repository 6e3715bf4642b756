// The codec configuration: what it records from the engine's codec list, the
// summaries it derives, the per-resolution encoder choice, the readers'
// bounded wait on virtual sleeps and the reload on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/common/media_utils.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_codec_config.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace rtc_video_codec_config_test {
namespace {

using Config = CRTCVideoCodecConfigSingleton;

struct FakeCodec {
  uint32_t type;
  uint32_t instances;
  uint32_t layers;
  uint32_t width;
  uint32_t height;
  bool texture;
};

// The engine's codec list as the fake answers it.
std::vector<FakeCodec> g_codecs;
int32_t g_countResult = 0;
std::atomic<uint32_t> g_countCalls{0};

int32_t FakeGetCodecCount(uint32_t* count) {
  ++g_countCalls;
  *count = static_cast<uint32_t>(g_codecs.size());
  return g_countResult;
}

// While set, a load stops in its first EnumCodec until the test lets it go.
struct EnumGate {
  std::mutex lock;
  std::condition_variable cv;
  bool armed = false;
  bool entered = false;
  bool open = false;
};
EnumGate g_enumGate;

void PassEnumGate() {
  std::unique_lock<std::mutex> hold(g_enumGate.lock);
  if (!g_enumGate.armed) {
    return;
  }
  g_enumGate.armed = false;
  g_enumGate.entered = true;
  g_enumGate.cv.notify_all();
  g_enumGate.cv.wait(hold, [] { return g_enumGate.open; });
}

int32_t FakeEnumCodec(uint32_t index, OXE_V_CODEC_CAPABILITY* codec) {
  PassEnumGate();
  if (index >= g_codecs.size()) {
    return -1;
  }
  const FakeCodec& fake = g_codecs[index];
  codec->eCodecType = fake.type;
  codec->uiMaxInstanceNum = fake.instances;
  codec->uiMaxHierarchicalLayer = fake.layers;
  codec->uiMaxWidth = fake.width;
  codec->uiMaxHeight = fake.height;
  codec->uiMaxFps = 30;
  // Input formats {2, 1} with count 2 when the codec takes textures;
  // otherwise a texture word beyond the count, which must not count.
  const uint32_t words[6] = {2, fake.texture ? 1u : 3u, 1, 0, 0, 2};
  memcpy(codec->aucHwCapability, words, sizeof(words));
  codec->bExternalResample = fake.type == 1001 ? 1 : 0;
  codec->bExternalStreamCtrl = fake.type == 1031 ? 1 : 0;
  return 0;
}

class CodecConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WujGlobalCfgReset();
    api_ = *OxeVideoDefaultEngine();
    api_.Engine_GetCodecCount = FakeGetCodecCount;
    api_.Engine_EnumCodec = FakeEnumCodec;
    OxeVideoSetEngineForTesting(&api_);
    g_codecs.clear();
    g_countResult = 0;
    g_countCalls = 0;
    Config::ResetForTesting();
  }
  void TearDown() override {
    Config::SetWaitMsForTesting(kCodecConfigWaitMs);
    Config::ResetForTesting();
    OxeVideoSetEngineForTesting(nullptr);
    WujGlobalCfgReset();
  }
  void Load(std::vector<FakeCodec> codecs) {
    g_codecs = std::move(codecs);
    Config::LoadCodecConfigWhenInit();
  }
  static RtcVideoEncoderConfig Encoder(uint32_t protocol, uint32_t w, uint32_t h, int32_t* ret) {
    RtcVideoEncoderConfig config = {7, 7, 7};
    *ret = Config::GetEncoderConfig(protocol, w, h, &config);
    return config;
  }

  OxeVideoEngineApi api_{};
};

const FakeCodec kH264Soft = {1000, 4, 1, 1920, 1080, false};
const FakeCodec kH264SoftDec = {2000, 4, 0, 1920, 1080, false};

TEST_F(CodecConfigTest, ReaderBeforeLoadWaitsBoundedThenAnswersFromEmptyRecord) {
  media_testing::LogCapture log;
  Config::SetWaitMsForTesting(20);
  EXPECT_EQ(0u, Config::IsSupportH265Encoder()) << "nothing is loaded";
  EXPECT_TRUE(log.Contains("IsSupportH265Encoder times = ")) << "the bounded wait is logged";
  EXPECT_FALSE(log.Contains("IsSupportH265Encoder times = 0"));

  Load({kH264Soft});
  EXPECT_TRUE(Config::WaitLoadCodecConfigFinish("again"));
  EXPECT_FALSE(log.Contains("again times")) << "a loaded configuration is not waited for, nor logged";
}

// A reader that came before the load is woken by it: the load thread's end,
// not the reader's bound, ends the wait.
TEST_F(CodecConfigTest, ReaderWaitingBeforeTheLoadIsWokenByIt) {
  Config::SetWaitMsForTesting(10u * 60u * 1000u);  // far past the test's patience
  std::atomic<int> answer{-1};
  std::thread reader([&] { answer.store(Config::WaitLoadCodecConfigFinish("early") ? 1 : 0); });
  Load({kH264Soft});
  ASSERT_TRUE(media_testing::WaitFor([&] { return answer.load() != -1; }))
      << "the load did not wake the reader";
  reader.join();
  EXPECT_EQ(1, answer.load()) << "the woken reader sees the load";
}

// On virtual time the reader's bound is the process clock's: the wait ends
// when the driver moves the clock past it, not after real time.
TEST_F(CodecConfigTest, ReaderBoundFollowsTheVirtualClock) {
  media_testing::LogCapture log;
  Config::SetWaitMsForTesting(500);
  platform::os::ResetVirtualClockUs(1000000);
  std::atomic<int> answer{-1};
  std::thread reader([&] { answer.store(Config::WaitLoadCodecConfigFinish("virtual") ? 1 : 0); });
  // The reader's own sleep, by its deadline: a thread another test left
  // behind may sleep on the clock too, and moving the clock before the
  // reader's wait began would leave it waiting for a time that never comes.
  const bool slept = platform::os::ClockAwaitSleeperUntilUs(1000000 + 500 * 1000, 10000);
  EXPECT_TRUE(slept) << "the reader does not wait on the process clock";
  EXPECT_EQ(-1, answer.load()) << "the reader left before its bound";
  platform::os::AdvanceVirtualClockMs(500);
  ASSERT_TRUE(media_testing::WaitFor([&] { return answer.load() != -1; }));
  reader.join();
  platform::os::ClearVirtualClock();
  EXPECT_EQ(0, answer.load()) << "nothing was loaded";
  EXPECT_TRUE(log.Contains("virtual times = 500")) << "the wait is measured on the same clock";
}

TEST_F(CodecConfigTest, SoftwareOnlyDeviceSummaries) {
  Load({kH264Soft, kH264SoftDec, {2030, 4, 0, 1920, 1080, false}});
  RtcVideoCodecCaps caps[2] = {};
  ASSERT_EQ(kRtcCodecConfigOk, Config::GetVideoCodecCaps(caps));
  const RtcVideoCodecCaps h264 = {1, 0, 1, 0, 1, 1280, 720, 30, 1280, 720, 1};
  const RtcVideoCodecCaps h265 = {1, 1, 0, 0, 1, 0, 0, 0, 1280, 720, 0};
  EXPECT_EQ(0, memcmp(&h264, &caps[0], sizeof(h264))) << "H.264 summary of a software device";
  EXPECT_EQ(0, memcmp(&h265, &caps[1], sizeof(h265))) << "H.265 summary: decoder only";
  EXPECT_EQ(kRtcCodecConfigErr, Config::GetVideoCodecCaps(nullptr));
}

TEST_F(CodecConfigTest, HardwareDeviceSummariesAndTextureBits) {
  Load({{1001, 2, 2, 1920, 1080, true},
        {1031, 4, 2, 1920, 1080, false},
        {2001, 4, 0, 1920, 1080, true},
        {2032, 4, 0, 1920, 1080, true}});
  RtcVideoCodecCaps caps[2] = {};
  ASSERT_EQ(kRtcCodecConfigOk, Config::GetVideoCodecCaps(caps));
  const RtcVideoCodecCaps h264 = {1, 0, 1, 1, 1, 1920, 1080, 30, 1920, 1080, 1};
  const RtcVideoCodecCaps h265 = {1, 1, 1, 1, 1, 1920, 1080, 30, 1920, 1080, 0};
  EXPECT_EQ(0, memcmp(&h264, &caps[0], sizeof(h264)));
  EXPECT_EQ(0, memcmp(&h265, &caps[1], sizeof(h265)));
  EXPECT_EQ(kCodecTextureH264HardEncoder | kCodecTextureH264HardDecoder |
                kCodecTextureH265HardDecoder,
            Config::GetCodecPerformanceLevel())
      << "texture bits follow the declared input formats only";
  EXPECT_EQ(1u, Config::IsSupportH264HardDecoder());
  EXPECT_EQ(1u, Config::GetResampleFlag(1001));
  EXPECT_EQ(0u, Config::GetStreamControlFlag(1001));
  EXPECT_EQ(1u, Config::GetStreamControlFlag(1031));
  EXPECT_EQ(0u, Config::GetResampleFlag(1000)) << "software encoders have no resample flag";
}

TEST_F(CodecConfigTest, H265EncodersThatCannotServeAreNotRecorded) {
  struct Case {
    const char* name;
    FakeCodec codec;
    int32_t h265Disabled;
  };
  const Case cases[] = {
      {"hardware encoder with 3 instances", {1031, 3, 2, 1920, 1080, false}, 0},
      {"hardware encoder on a device with H.265 off", {1031, 4, 2, 1920, 1080, false}, 1},
      {"software screen-content encoder", {1030, 8, 1, 1920, 1080, false}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Media_SetH265Disabled(c.h265Disabled);
    Load({kH264Soft, c.codec});
    Media_SetH265Disabled(0);
    EXPECT_EQ(0u, Config::IsSupportH265Encoder()) << c.name;
    uint32_t hardware = 9;
    EXPECT_EQ(0u, Config::IsSupportHardDEncoder(kRtcCodecProtocolH265, &hardware)) << c.name;
    EXPECT_EQ(0u, hardware) << c.name;
    RtcVideoCodecCaps caps[2] = {};
    Config::GetVideoCodecCaps(caps);
    EXPECT_EQ(0u, caps[1].bSupportEncoder) << c.name;
    EXPECT_EQ(1280u, caps[0].uiMaxEncWidth) << c.name << ": no hardware, level 11";
  }
}

TEST_F(CodecConfigTest, H264EncoderChoicePerResolution) {
  struct Case {
    const char* name;
    FakeCodec hard;  // type 0: software only
    uint32_t w, h;
    RtcVideoEncoderConfig want;
  };
  const Case cases[] = {
      {"one instance, two layers, VGA", {1001, 1, 2, 1920, 1080, false}, 640, 480, {1, 2, 0}},
      {"one instance, one layer, VGA", {1001, 1, 1, 1920, 1080, false}, 640, 480, {1, 0, 0}},
      {"one instance, QVGA", {1001, 1, 2, 1920, 1080, false}, 320, 240, {0, 3, 0}},
      {"hardware, thumbnail", {1001, 1, 2, 1920, 1080, false}, 160, 90, {0, 1, 0}},
      {"two instances, two layers", {1001, 2, 2, 1920, 1080, false}, 320, 240, {1, 2, 0}},
      {"two instances, one layer", {1001, 2, 1, 1920, 1080, false}, 1280, 720, {0, 3, 0}},
      {"software, thumbnail", {0, 0, 0, 0, 0, false}, 160, 90, {0, 1, 1}},
      {"software, 720p", {0, 0, 0, 0, 0, false}, 1280, 720, {0, 3, 1}},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<FakeCodec> codecs = {kH264Soft};
    if (c.hard.type != 0) {
      codecs.push_back(c.hard);
    }
    Load(codecs);
    int32_t ret = -9;
    const RtcVideoEncoderConfig got = Encoder(kRtcCodecProtocolH264, c.w, c.h, &ret);
    EXPECT_EQ(kRtcCodecConfigOk, ret) << c.name;
    EXPECT_EQ(c.want.bSupportHardEncoder, got.bSupportHardEncoder) << c.name;
    EXPECT_EQ(c.want.uiScalePNum, got.uiScalePNum) << c.name;
    EXPECT_EQ(c.want.bEnableLtrf, got.bEnableLtrf) << c.name;
  }
}

TEST_F(CodecConfigTest, H265EncoderChoiceAndRefusal) {
  int32_t ret = 0;
  Load({kH264Soft});
  RtcVideoEncoderConfig got = Encoder(kRtcCodecProtocolH265, 160, 90, &ret);
  EXPECT_EQ(kRtcCodecConfigOk, ret) << "the thumbnail needs no H.265 encoder";
  EXPECT_EQ(0u, got.bSupportHardEncoder);
  EXPECT_EQ(1u, got.uiScalePNum);
  got = Encoder(kRtcCodecProtocolH265, 640, 360, &ret);
  EXPECT_EQ(kRtcCodecConfigErr, ret) << "no H.265 encoder";
  EXPECT_EQ(7u, got.bSupportHardEncoder) << "a refusal leaves the choice untouched";
  EXPECT_EQ(7u, got.uiScalePNum);
  EXPECT_EQ(0u, got.bEnableLtrf);
  got = Encoder(5, 640, 360, &ret);
  EXPECT_EQ(kRtcCodecConfigErr, ret) << "unknown protocol";
  EXPECT_EQ(7u, got.bEnableLtrf) << "unknown protocol leaves the record untouched";

  SetUp();
  Load({kH264Soft, {1031, 4, 2, 1920, 1080, false}});
  got = Encoder(kRtcCodecProtocolH265, 640, 360, &ret);
  EXPECT_EQ(kRtcCodecConfigOk, ret);
  EXPECT_EQ(1u, got.bSupportHardEncoder);
  EXPECT_EQ(2u, got.uiScalePNum);
  uint32_t hardware = 0;
  EXPECT_EQ(1u, Config::IsSupportHardDEncoder(kRtcCodecProtocolH265, &hardware));
  EXPECT_EQ(1u, hardware);
  EXPECT_EQ(1u, Config::IsSupportHardDEncoder(kRtcCodecProtocolH264, &hardware))
      << "H.264 can always be encoded";
  EXPECT_EQ(0u, hardware) << "no H.264 hardware encoder";
  EXPECT_EQ(0u, Config::IsSupportHardDEncoder(7, &hardware));
}

TEST_F(CodecConfigTest, FailedCountKeepsSummariesAndReloadRunsOnDemand) {
  Load({{1001, 2, 2, 1920, 1080, false}, kH264SoftDec});
  g_countResult = -1;
  Config::SetUpdateCodec();
  RtcVideoCodecCaps caps[2] = {};
  ASSERT_EQ(kRtcCodecConfigOk, Config::GetVideoCodecCaps(caps));
  EXPECT_EQ(0u, Config::IsUpdatePending()) << "the reload clears the flag";
  EXPECT_EQ(1u, caps[0].bSupportHardEncoder) << "a failed count keeps the earlier summaries";
  EXPECT_EQ(1920u, caps[0].uiMaxEncWidth);

  g_countResult = 0;
  g_codecs = {kH264Soft};
  const uint32_t calls = g_countCalls.load();
  Config::GetVideoCodecCaps(caps);
  EXPECT_EQ(calls, g_countCalls.load()) << "no reload without the update flag";
  Config::SetUpdateCodec();
  Config::GetVideoCodecCaps(caps);
  EXPECT_EQ(0u, caps[0].bSupportHardEncoder) << "the reload sees the new codec list";
  EXPECT_EQ(0u, caps[0].bSupportDecoder);
  EXPECT_EQ(1280u, caps[0].uiMaxEncWidth);
}

TEST_F(CodecConfigTest, VideoCapsRecordCarriesBothSummaries) {
  Load({{1001, 2, 2, 1920, 1080, false}, kH264SoftDec, {2030, 4, 0, 1920, 1080, false}});
  CRTCVideo* video = CRTCVideo::Create(78);
  ASSERT_NE(nullptr, video);
  std::vector<uint8_t> caps(1048, 0xEE);
  const uint32_t mask = 0x2;
  memcpy(caps.data() + 4, &mask, sizeof(mask));
  EXPECT_EQ(0, video->GetVideoCaps(caps.data()));
  video->Release();
  RtcVideoCodecCaps want[2] = {};
  ASSERT_EQ(kRtcCodecConfigOk, Config::GetVideoCodecCaps(want));
  // Each summary's first 40 bytes, then its last word after a gap.
  const uint32_t entryAt[2] = {32, 404};
  const uint32_t lastWordAt[2] = {400, 772};
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(0, memcmp(caps.data() + entryAt[i], &want[i], 40)) << "summary " << i;
    EXPECT_EQ(0, memcmp(caps.data() + lastWordAt[i], &want[i].bLast, 4)) << "last word " << i;
  }
  uint32_t gap = 0;
  memcpy(&gap, caps.data() + 72, sizeof(gap));
  EXPECT_EQ(0xEEEEEEEEu, gap) << "bytes between an entry and its last word stay untouched";
}

// A load in progress (the load thread of one engine loading, a reload on
// the video queue, or a second loading's thread) must leave the readers the
// table in place, whole, until the new one is complete.
TEST_F(CodecConfigTest, ReadersDuringAReloadSeeTheWholeTableInPlace) {
  const FakeCodec hardDecoder = {kOxeCodecH264HardDecoder, 2, 0, 1920, 1080, false};
  Load({kH264Soft, hardDecoder});
  ASSERT_EQ(Config::IsSupportH264HardDecoder(), 1u);
  {
    std::lock_guard<std::mutex> hold(g_enumGate.lock);
    g_enumGate.armed = true;
    g_enumGate.entered = false;
    g_enumGate.open = false;
  }
  std::thread reload([] { Config::LoadCodecConfig(); });
  {
    std::unique_lock<std::mutex> hold(g_enumGate.lock);
    ASSERT_TRUE(g_enumGate.cv.wait_for(hold, std::chrono::seconds(30),
                                       [] { return g_enumGate.entered; }))
        << "the reload never reached the engine's codec list";
  }
  const uint32_t during = Config::IsSupportH264HardDecoder();
  {
    std::lock_guard<std::mutex> hold(g_enumGate.lock);
    g_enumGate.open = true;
    g_enumGate.cv.notify_all();
  }
  reload.join();
  EXPECT_EQ(during, 1u) << "a reader saw the table cleared by a load in progress";
  EXPECT_EQ(Config::IsSupportH264HardDecoder(), 1u) << "the reloaded table";
}

TEST_F(CodecConfigTest, StoredSettings) {
  media_testing::LogCapture log;
  Config::SetVideoH264HW(1);
  Config::UpdateCpuLevel(3);
  Config::SetVideoExtraInfo(0x55);
  EXPECT_EQ(1u, Config::GetVideoH264HW());
  EXPECT_EQ(3u, Config::GetCpuLevel());
  EXPECT_EQ(0x55u, Config::GetVideoExtraInfo());
  EXPECT_TRUE(log.Contains("SetVideoH264HW, enable: 1"));
  EXPECT_TRUE(log.Contains("cpu level: 3"));
}

}  // namespace
}  // namespace rtc_video_codec_config_test
