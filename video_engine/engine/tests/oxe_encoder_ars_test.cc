// Adaptive resolution end to end through the flat interface: a camera
// channel fed by the application's pictures, configured with two levels
// (320 x 180 and 640 x 360) and their quality-mode rate ranges. With ARS
// on (size and frame-rate control) a falling bandwidth makes the encoder
// send the smaller level, and once the bandwidth is back (and looked
// sustainable on the seventh look) the larger one again; with ARS off the
// configured size stays whatever the bandwidth. The encoded sizes are read
// from the data callback.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"

namespace oxe_encoder_ars_test {
namespace {

using oxe_engine_testing::EngineFixture;

constexpr uint32_t kW = 640;
constexpr uint32_t kH = 360;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kRawI420 = 100;
// Encoded frames of one size awaited after each change.
constexpr uint32_t kFramesAtSize = 3;

std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes, 128);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) p[y * kW + x] = static_cast<uint8_t>((x + y + 4 * n) & 0xFF);
  }
  return p;
}

// The size of every encoded frame, packed as width << 16 | height.
std::atomic<uint32_t> g_lastSize{0};
std::atomic<uint32_t> g_sameSizeRun{0};
void OnEncoded(uint64_t, const EncodedDataCallbackRecord* record) {
  if (record == nullptr || record->uiLength == 0) return;
  const uint32_t size = (record->uiWidth << 16) | (record->uiHeight & 0xFFFF);
  if (g_lastSize.exchange(size) == size) {
    g_sameSizeRun.fetch_add(1);
  } else {
    g_sameSizeRun.store(1);
  }
}

class EncoderArs : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
    g_lastSize = 0;
    g_sameSizeRun = 0;
    ASSERT_EQ(OXE_V_Encoder_Create(&enc_), 0);
    OXE_V_ENC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.eCodecType = OXE_V_ENCODER_H264_SW;
    p.uiPayloadType = 106;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 15.0f;
    p.uiBitRate = 800;
    p.uiMaxBitRate = 800;
    p.uiKeyInterval = 150;
    p.uiResolutionLevel = 2;
    p.stResolutionArch[0] = OXE_V_RESOLUTION_ARCH{320, 180, 7, 15, {0, 0}};
    p.stResolutionArch[1] = OXE_V_RESOLUTION_ARCH{640, 360, 10, 15, {0, 0}};
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc_, &p), 0);
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc_, 0, &OnEncoded), 0);
  }

  // The rate range of each level: what the adaptation weighs a bandwidth
  // against. With `enable` 0 the call changes nothing.
  int32_t SetLevelRates(tBOOL enable) {
    OXE_V_QM_PARAMS qm;
    std::memset(&qm, 0, sizeof(qm));
    qm.uiResolutionLevel = 2;
    qm.qmRateArch[0].uiMinQmRate = 100;
    qm.qmRateArch[0].uiMaxQmRate = 300;
    qm.qmRateArch[1].uiMinQmRate = 300;
    qm.qmRateArch[1].uiMaxQmRate = 800;
    return OXE_V_Encoder_SetQulityModeParams(enc_, enable, &qm);
  }
  void TearDown() override {
    OXE_V_Encoder_Stop(enc_);
    OXE_V_Encoder_Delete(enc_);
    EngineFixture::TearDown();
  }

  int32_t SetArs(tBOOL enable) {
    OXE_V_ARS_PARAMS a;
    std::memset(&a, 0, sizeof(a));
    a.bCtrlResolution = 1;
    a.bCtrlFrameRate = 1;
    a.uiMaxBitRate = 800;
    a.uiMinBitRate = 100;
    a.uiMaxFrameRate = 15;
    a.uiMinFrameRate = 7;
    return OXE_V_Encoder_SetArsParams(enc_, enable, &a);
  }

  int32_t SetBandwidth(uint32_t kbit) {
    OXE_V_BITRATE_PARAMS rates{};
    rates.uiArsBitrate = kbit;
    rates.uiEncBitrate = kbit;
    return OXE_V_Encoder_SetBitrate_Ext(enc_, &rates);
  }

  // Offers the camera's pictures until kFramesAtSize frames in a row came
  // out at width x height (pictures still in the encoder may come out at
  // the size before).
  bool EncodesAt(uint32_t width, uint32_t height) {
    const uint32_t want = (width << 16) | height;
    return rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(next_++);
      OXE_V_ENC_INPUT_FRAME in{kRawI420, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc_, &in), 0);
      return g_lastSize.load() == want && g_sameSizeRun.load() >= kFramesAtSize;
    });
  }

  // Offers pictures until `more` further frames came out; answers whether
  // every one of them was at width x height.
  bool AllAt(uint32_t width, uint32_t height, uint32_t more) {
    const uint32_t want = (width << 16) | height;
    g_sameSizeRun = 0;
    bool ok = true;
    const bool done = rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(next_++);
      OXE_V_ENC_INPUT_FRAME in{kRawI420, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc_, &in), 0);
      if (g_sameSizeRun.load() > 0 && g_lastSize.load() != want) ok = false;
      return g_sameSizeRun.load() >= more || !ok;
    });
    return done && ok;
  }

  OXE_V_HANDLE enc_ = nullptr;
  uint32_t next_ = 0;
};

TEST_F(EncoderArs, FallingBandwidthStepsTheSizeDownAndItsReturnStepsItBackUp) {
  ASSERT_EQ(SetLevelRates(1), 0);
  ASSERT_EQ(SetArs(1), 0);
  tBOOL enabled = 0;
  OXE_V_ARS_PARAMS read;
  ASSERT_EQ(OXE_V_Encoder_GetArsParams(enc_, &enabled, &read), 0);
  EXPECT_EQ(enabled, 1);
  ASSERT_EQ(OXE_V_Encoder_Start(enc_), 0);
  ASSERT_EQ(SetBandwidth(700), 0);
  ASSERT_TRUE(EncodesAt(640, 360)) << "enough bandwidth: the configured size";

  // 200 kbit/s gives the larger level 200 / (300 / 10) = 6 frames per
  // second, below its minimum of 10: the smaller level at once.
  ASSERT_EQ(SetBandwidth(200), 0);
  ASSERT_TRUE(EncodesAt(320, 180)) << "the size steps down within the configured levels";

  // The bandwidth returns. The larger level must look sustainable on more
  // than six looks before the encoder steps up; each new rate is a look
  // (an unchanged one would be looked at only every 6 s).
  for (uint32_t look = 1; look <= 6; ++look) {
    ASSERT_EQ(SetBandwidth(600 + look), 0);
  }
  ASSERT_TRUE(AllAt(320, 180, kFramesAtSize)) << "six looks are not enough to step up";
  ASSERT_EQ(SetBandwidth(607), 0);
  EXPECT_TRUE(EncodesAt(640, 360)) << "the size steps back up after the bandwidth returned";
}

// The levels give sizes and frame rates; without their rate ranges there
// is nothing to weigh a bandwidth against, and the configured size stays.
TEST_F(EncoderArs, WithoutTheLevelsRateRangesTheConfiguredSizeStays) {
  ASSERT_EQ(SetLevelRates(0), 0);
  ASSERT_EQ(SetArs(1), 0);
  ASSERT_EQ(OXE_V_Encoder_Start(enc_), 0);
  ASSERT_EQ(SetBandwidth(700), 0);
  ASSERT_TRUE(EncodesAt(640, 360));
  ASSERT_EQ(SetBandwidth(200), 0);
  EXPECT_TRUE(AllAt(640, 360, 2 * kFramesAtSize)) << "no level's rate range to step down to";
  for (uint32_t look = 1; look <= 8; ++look) ASSERT_EQ(SetBandwidth(100 + look), 0);
  EXPECT_TRUE(AllAt(640, 360, kFramesAtSize));
}

}  // namespace
}  // namespace oxe_encoder_ars_test
