// Bit-rate changes on an encoder channel made through the flat interface:
// the new rate reaches the codec and the channel goes on encoding, for the
// camera's H.264 channel and for the screen-share channels (screen-content
// and H.264 data channels) alike; rates the encoders cannot take are
// refused with a code and leave the channel as it was.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace oxe_encoder_bitrate_test {
namespace {

using oxe_engine_testing::EngineFixture;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kFrameBytes = kW * kH * 3 / 2;
constexpr uint32_t kRawI420 = 100;
constexpr uint32_t kStartKbit = 600;
// Frames awaited after each step: enough to show the channel still runs.
constexpr uint32_t kFramesPerStep = 5;

// Text-like marks on a plain background with a block that moves, so every
// picture differs from the one before.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kFrameBytes, 128);
  std::memset(p.data(), 220, kW * kH);
  for (uint32_t y = 16; y + 8 < kH; y += 20) {
    for (uint32_t x = 8; x + 6 < kW; x += 9) {
      for (uint32_t dy = 0; dy < 8; ++dy) std::memset(&p[(y + dy) * kW + x], 40, 6);
    }
  }
  const uint32_t bx = (n * 8) % (kW - 64);
  for (uint32_t y = 64; y < 128; ++y) std::memset(&p[y * kW + bx], 250, 64);
  return p;
}

std::atomic<uint32_t> g_frames{0};
void OnEncoded(uint64_t, const EncodedDataCallbackRecord* record) {
  if (record != nullptr && record->uiLength > 0) g_frames.fetch_add(1);
}

struct ChannelCase {
  const char* name;
  int32_t codecType;
  bool dataChannel;
};

class EncoderBitrate : public EngineFixture, public ::testing::WithParamInterface<ChannelCase> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
    g_frames = 0;
  }
  void TearDown() override {
    if (enc_ != nullptr) {
      OXE_V_Encoder_Stop(enc_);
      OXE_V_Encoder_Delete(enc_);
    }
    EngineFixture::TearDown();
  }

  void OpenChannel(const ChannelCase& c) {
    ASSERT_EQ(OXE_V_Encoder_Create(&enc_), 0);
    OXE_V_ENC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.eCodecType = c.codecType;
    p.bDataChannel = c.dataChannel ? 1 : 0;
    p.eRCType = 1;  // variable bit rate, the one a data channel takes
    p.uiPayloadType = 106;
    p.uiWidth = kW;
    p.uiHeight = kH;
    p.fFrameRate = 15.0f;
    p.uiBitRate = kStartKbit;
    p.uiMaxBitRate = kStartKbit;
    p.uiKeyInterval = 150;
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc_, &p), 0);
    if (c.codecType == OXE_V_ENCODER_H265_SCC_SW) {
      OXE_V_H265_PARAMS h;
      std::memset(&h, 0, sizeof(h));
      h.uiPeakRatio = 5;
      h.uiWppThreadNum = 1;
      h.eQualityLevel = 3;
      h.bSkipStaticFrameOn = 1;
      h.iTemporallayerNum = 1;
      ASSERT_EQ(OXE_V_Encoder_SetH265Params(enc_, &h), 0);
    }
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc_, 0, &OnEncoded), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc_), 0);
  }

  // Offers pictures until `more` further frames came out (the channel thins
  // pictures that come faster than its frame rate on the wall clock).
  bool EncodesFrames(uint32_t more) {
    const uint32_t goal = g_frames.load() + more;
    return rtc_testing::WaitUntil([&] {
      std::vector<uint8_t> picture = Picture(next_++);
      OXE_V_ENC_INPUT_FRAME in{kRawI420, kW, kH, picture.data(), kFrameBytes};
      EXPECT_EQ(OXE_V_Encoder_InputData(enc_, &in), 0) << next_;
      return g_frames.load() >= goal;
    });
  }

  // The rate the codec was last set to (kbit/s).
  uint32_t CodecRate() {
    oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
    oxe_engine::ViEEncoder* encoder =
        scoped.Encoder(static_cast<oxe_engine::OxeEncoderChannel*>(enc_)->channel_id);
    uint32_t rate = 0;
    if (encoder != nullptr && encoder->Vcm() != nullptr) encoder->Vcm()->EncoderBitrate(&rate);
    return rate;
  }

  int32_t SetRates(uint32_t ars, uint32_t encoder) {
    OXE_V_BITRATE_PARAMS rates{};
    rates.uiArsBitrate = ars;
    rates.uiEncBitrate = encoder;
    return OXE_V_Encoder_SetBitrate_Ext(enc_, &rates);
  }

  OXE_V_HANDLE enc_ = nullptr;
  uint32_t next_ = 0;
};

TEST_P(EncoderBitrate, RateChangesReachTheCodecAndEncodingGoesOn) {
  OpenChannel(GetParam());
  ASSERT_TRUE(EncodesFrames(kFramesPerStep)) << "the channel encodes before any rate change";
  EXPECT_EQ(CodecRate(), kStartKbit);

  struct Step {
    const char* name;
    uint32_t ars;
    uint32_t encoder;
    uint32_t applied;  // the smaller of the two
  };
  const Step steps[] = {
      {"down, encoder rate the smaller", 500, 300, 300},
      {"up, adaptive rate the smaller", 450, 900, 450},
      {"both equal", 200, 200, 200},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(SetRates(s.ars, s.encoder), 0);
    EXPECT_EQ(CodecRate(), s.applied) << "the send rate reached the codec";
    ASSERT_TRUE(EncodesFrames(kFramesPerStep)) << "encoding goes on after the change";
  }

  // Once the level carries a bit-rate range, its maximum caps the target.
  OXE_V_QM_PARAMS qm;
  std::memset(&qm, 0, sizeof(qm));
  qm.uiResolutionLevel = 1;
  qm.qmRateArch[0].uiMinQmRate = 100;
  qm.qmRateArch[0].uiMaxQmRate = 250;
  ASSERT_EQ(OXE_V_Encoder_SetQulityModeParams(enc_, 1, &qm), 0);
  ASSERT_EQ(SetRates(500, 500), 0);
  EXPECT_EQ(CodecRate(), 250u) << "capped to the level's maximum";
  EXPECT_TRUE(EncodesFrames(kFramesPerStep));
  EXPECT_EQ(ErrorLog().find("Unsupport enc bitrate"), std::string::npos) << "no rate of 0 reached the codec";
}

TEST_P(EncoderBitrate, UnusableRatesAreRefusedAndChangeNothing) {
  OpenChannel(GetParam());
  ASSERT_TRUE(EncodesFrames(kFramesPerStep));
  ASSERT_EQ(SetRates(400, 400), 0);

  struct Refusal {
    const char* name;
    uint32_t ars;
    uint32_t encoder;
  };
  const Refusal refusals[] = {
      {"zero encoder rate", 400, 0},
      {"zero adaptive rate", 0, 400},
      {"both zero", 0, 0},
      {"encoder rate above the encoders' range", 400, 30001},
      {"adaptive rate above the encoders' range", 30001, 400},
      {"rate in bit/s", 400000, 400000},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(SetRates(r.ars, r.encoder), OXE_V_ERR_BAD_PARAM);
    EXPECT_EQ(CodecRate(), 400u) << "the codec keeps its rate";
  }
  ASSERT_TRUE(EncodesFrames(kFramesPerStep)) << "a refused rate does not stop encoding";
  EXPECT_EQ(OXE_V_Encoder_SetBitrate(enc_, 0), OXE_V_ERR_BAD_PARAM) << "the one-rate form alike";
  EXPECT_EQ(OXE_V_Encoder_SetBitrate(enc_, 350), 0);
  EXPECT_EQ(CodecRate(), 350u);
  EXPECT_TRUE(EncodesFrames(kFramesPerStep));
}

INSTANTIATE_TEST_SUITE_P(Channels, EncoderBitrate,
                         ::testing::Values(ChannelCase{"CameraH264", OXE_V_ENCODER_H264_SW, false},
                                           ChannelCase{"ShareH264", OXE_V_ENCODER_H264_SW, true},
                                           ChannelCase{"ShareScreenContent", OXE_V_ENCODER_H265_SCC_SW,
                                                       true}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace oxe_encoder_bitrate_test
