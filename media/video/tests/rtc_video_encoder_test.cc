// The encoder set-up: what the layer writes into the engine's encoder
// records for a stream, the codec type it chooses, the configured raise of
// the maximum bit rate, and the channel's life (start, stop, delete) with
// the engine's failures.
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_encoder.h"

#include <gtest/gtest.h>

#include <memory>

#include "media/common/media_utils.h"
#include "media/video/tests/video_encoder_fake_engine.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace rtc_video_encoder_test {

namespace fake = video_encoder_fake;

// Every test starts with a new encoder for stream id 77, built on the fake engine table. A test
// calls the encoder, then reads what arrived through fake::S(), fake::Calls() and fake::CountOf().
// fake::SetResult() makes a named engine entry answer with a given code, and that answer stays in
// force until the test sets another one.
class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is cleared and installed before anything else because both the configuration load
    // and the encoder's creation go through the installed table. The encoder comes last, so it is
    // created under the reset global configuration.
    fake::Reset();
    OxeVideoSetEngineForTesting(fake::Table());
    // Codec queries wait up to three seconds for a configuration that was
    // never loaded; load it (empty, from the fake engine) first.
    CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
    WujGlobalCfgReset();
    encoder.reset(CRTCVideoEncoder::CreateEncoder(nullptr, 77));
    ASSERT_NE(encoder, nullptr);
  }
  void TearDown() override {
    // The encoder goes first, while the fake table is still installed, so that an engine call made
    // during its destruction lands in the fake. The configuration items and media switches are
    // process-wide; without the resets a ratio or a forced hardware codec set by one test would
    // leak into the next.
    encoder.reset();
    OxeVideoSetEngineForTesting(nullptr);
    WujGlobalCfgReset();
    Media_ResetSwitchesForTesting();
  }

  // The baseline stream that tests vary field by field. Zero initialisation leaves protocol 0, the
  // hardware flag, the data channel, VBR, LTRF and mirroring off, which makes it an H.264 software
  // camera stream. Only the pointer to the set is stored, so the set must outlive the
  // SetEncoderParams call.
  EncoderParams Params(const VideoResolutionSet* set) {
    EncoderParams p = {};
    p.uiWidth = 1280;
    p.uiHeight = 720;
    p.pResSet = set;
    p.fFrameRate = 30.0f;
    p.uiPayloadType = 109;
    p.uiKeyInterval = 120;
    p.uiScalePNum = 2;
    p.uiExtParam = 0xABCD;
    return p;
  }

  std::unique_ptr<CRTCVideoEncoder> encoder;
};

TEST_F(EncoderTest, CreationCarriesTheStreamIdAndFailureGivesNoWrapper) {
  // This reads the record left by the creation in SetUp. The codec type remains unset after
  // creation, because it is chosen by SetEncoderParams.
  EXPECT_EQ(fake::S().create.ulStreamId, 77u) << "the channel must be created for the stream id";
  EXPECT_EQ(encoder->GetCodecType(), kRtcEncoderCodecUnset);
  fake::SetResult("CreateEx", 0xF00007);
  EXPECT_EQ(CRTCVideoEncoder::CreateEncoder(nullptr, 1), nullptr)
      << "a refused channel must give no wrapper";
}

// The hardware flag counts for protocols 0 and 1 only. Protocol 9 with the flag set falls back to
// H.264 software, not H.264 hardware. One encoder runs through all cases, so each call must also
// replace the choice kept from the case before.
TEST_F(EncoderTest, CodecTypeFollowsProtocolAndHardwareFlag) {
  struct Case {
    const char* name;
    uint32_t protocol;
    uint32_t hard;
    int32_t codecType;
  } cases[] = {
      {"H.264 software", 0, 0, OXE_V_ENCODER_H264_SW},
      {"H.264 hardware", 0, 1, OXE_V_ENCODER_H264_HW},
      {"H.265 software", 1, 0, OXE_V_ENCODER_H265_SCC_SW},
      {"H.265 hardware", 1, 1, OXE_V_ENCODER_H265_HW},
      {"screen content ignores hardware", 2, 1, OXE_V_ENCODER_H265_SCC_SW},
      {"unknown protocol", 9, 1, OXE_V_ENCODER_H264_SW},
  };
  VideoResolutionSet set = fake::MakeResSet(3);
  for (const Case& c : cases) {
    EncoderParams p = Params(&set);
    p.emEncProtocol = c.protocol;
    p.bHardEncoder = c.hard;
    ASSERT_EQ(encoder->SetEncoderParams(p), 0) << c.name;
    EXPECT_EQ(fake::S().enc.eCodecType, c.codecType) << c.name;
    EXPECT_EQ(encoder->GetCodecType(), c.codecType) << c.name << ": the choice must be kept";
  }
}

TEST_F(EncoderTest, EncoderRecordOfACameraStream) {
  VideoResolutionSet set = fake::MakeResSet(3, 2500);
  EncoderParams p = Params(&set);
  p.bMirrorY = 1;
  ASSERT_EQ(encoder->SetEncoderParams(p), 0);
  const OXE_V_ENC_PARAMS& e = fake::S().enc;
  EXPECT_EQ(e.eChannelMode, 2u);
  EXPECT_EQ(e.eRCType, 0u) << "a camera stream without VBR is constant bit rate";
  EXPECT_EQ(e.uiEncQuality, 2u);
  EXPECT_EQ(e.eEffectPriority, 1u);
  EXPECT_EQ(e.uiPayloadType, 109u);
  EXPECT_EQ(e.uiKeyInterval, 120u);
  EXPECT_EQ(e.uiWidth, 1280u);
  EXPECT_EQ(e.uiHeight, 720u);
  EXPECT_FLOAT_EQ(e.fFrameRate, 30.0f);
  EXPECT_EQ(e.uiExtParam, 0xABCDu) << "the extension value passes through";
  EXPECT_EQ(e.bMirrorY, 1u);
  // The set's rate of 2500 lies below the 3200 cap on the starting rate and no raise is
  // configured, so the starting and maximum rates are equal here.
  EXPECT_EQ(e.uiBitRate, 2500u);
  EXPECT_EQ(e.uiMaxBitRate, 2500u);
  ASSERT_EQ(e.uiResolutionLevel, 3u);
  // Largest first in the set, smallest first for the engine.
  EXPECT_EQ(e.stResolutionArch[0].uiWidth, 320u);
  EXPECT_EQ(e.stResolutionArch[0].uiHeight, 180u);
  EXPECT_EQ(e.stResolutionArch[2].uiWidth, 1280u);
  EXPECT_EQ(e.stResolutionArch[2].uiMinFrameRate, 15u);
  EXPECT_EQ(e.stResolutionArch[2].uiMaxFrameRate, 30u);
  EXPECT_EQ(encoder->GetWidth(), 1280u);
  EXPECT_EQ(encoder->GetScalePNum(), 2u);

  const OXE_V_QULITY_MODE_PARAMS& q = fake::S().quality;
  ASSERT_EQ(q.uiResolutionLevel, 3u);
  // The quality ranges are reversed together with the resolutions: with three levels, set entry 2
  // lands in slot 0 and set entry 0 in slot 2. If only one of the two records were reversed, a
  // level would get another level's range.
  EXPECT_EQ(q.qmRateArch[0].uiMinQmRate, 102u) << "the smallest level's range comes first";
  EXPECT_EQ(q.qmRateArch[0].uiMaxQmRate, 500u);
  EXPECT_EQ(q.qmRateArch[2].uiMaxQmRate, 2000u);
}

// At most eleven levels are sent, and the reversal works on that clamped count: entry 0 goes to
// slot 10 and entry 10 to slot 0. Entry 11 is dropped, so with a set ordered largest first it is
// the smallest resolution that is lost.
TEST_F(EncoderTest, TwelveEntriesSendTheFirstElevenReversed) {
  VideoResolutionSet set = fake::MakeResSet(12);
  ASSERT_EQ(encoder->SetEncoderParams(Params(&set)), 0);
  const OXE_V_ENC_PARAMS& e = fake::S().enc;
  ASSERT_EQ(e.uiResolutionLevel, 11u);
  for (uint32_t i = 0; i < 11; ++i) {
    EXPECT_EQ(e.stResolutionArch[10 - i].uiWidth, set.astRes[i].usWidth) << "entry " << i;
    EXPECT_EQ(e.stResolutionArch[10 - i].uiMaxFrameRate, set.astRes[i].usMaxFrameRate)
        << "entry " << i;
  }
  EXPECT_EQ(e.stResolutionArch[11].uiWidth, 0u) << "the twelfth engine slot stays empty";
  EXPECT_EQ(fake::S().quality.uiResolutionLevel, 11u);
}

// The cap comes before the raise. With a maximum of 5000 and a ratio of 10, the start is 3200 *
// 110 / 100 = 3520 and the maximum 5000 * 110 / 100 = 5500; raising first and capping afterwards
// would give a start of 3200. A data channel skips the cap and starts at 5000.
TEST_F(EncoderTest, BitRatesFollowTheConfiguredRaise) {
  struct Case {
    const char* name;
    int32_t ratio264;
    uint32_t dataChannel;
    uint32_t bitRate;
    uint32_t maxBitRate;
  } cases[] = {
      {"no raise: start capped at 3200", 0, 0, 3200, 5000},
      {"10 percent on both", 10, 0, 3520, 5500},
      {"ratio above 100 is ignored", 101, 0, 3200, 5000},
      {"data channel starts at its full rate", 0, 1, 5000, 5000},
  };
  VideoResolutionSet set = fake::MakeResSet(1, 5000);
  for (const Case& c : cases) {
    // The ratio is picked up on each SetEncoderParams call, so changing it between calls on the
    // same encoder takes effect with the next call.
    WujSetGlobalInt32Cfg(kCfgH264MaxBitrateRatio, c.ratio264);
    EncoderParams p = Params(&set);
    p.bDataChannel = c.dataChannel;
    ASSERT_EQ(encoder->SetEncoderParams(p), 0) << c.name;
    EXPECT_EQ(fake::S().enc.uiBitRate, c.bitRate) << c.name;
    EXPECT_EQ(fake::S().enc.uiMaxBitRate, c.maxBitRate) << c.name;
  }
  // The H.265 item does not raise H.264 rates, and vice versa.
  WujSetGlobalInt32Cfg(kCfgH264MaxBitrateRatio, 0);
  // A ratio of 50 would turn 5000 into 5000 * 150 / 100 = 7500. The H.264 stream must stay at
  // 5000, and only the H.265 stream may reach 7500.
  WujSetGlobalInt32Cfg(kCfgH265MaxBitrateRatio, 50);
  ASSERT_EQ(encoder->SetEncoderParams(Params(&set)), 0);
  EXPECT_EQ(fake::S().enc.uiMaxBitRate, 5000u) << "an H.264 stream must not take the H.265 raise";
  EncoderParams h265 = Params(&set);
  h265.emEncProtocol = kRtcEncProtocolH265;
  ASSERT_EQ(encoder->SetEncoderParams(h265), 0);
  EXPECT_EQ(fake::S().enc.uiMaxBitRate, 7500u) << "an H.265 stream takes the H.265 raise";
}

// A data channel gets the variable rate mode without bVbr being set, and also its own channel mode
// 3. The second call returns to mode 2, which shows that the data channel setting does not stick
// to the encoder.
TEST_F(EncoderTest, DataChannelAndVbrChooseVariableRate) {
  VideoResolutionSet set = fake::MakeResSet(2);
  EncoderParams data = Params(&set);
  data.bDataChannel = 1;
  ASSERT_EQ(encoder->SetEncoderParams(data), 0);
  EXPECT_EQ(fake::S().enc.eChannelMode, 3u);
  EXPECT_EQ(fake::S().enc.eRCType, 1u);
  EncoderParams vbr = Params(&set);
  vbr.bVbr = 1;
  ASSERT_EQ(encoder->SetEncoderParams(vbr), 0);
  EXPECT_EQ(fake::S().enc.eChannelMode, 2u);
  EXPECT_EQ(fake::S().enc.eRCType, 1u) << "VBR must force the variable rate mode";
}

TEST_F(EncoderTest, MissingSetOrRefusedParametersStopEarly) {
  // The second reset discards the calls recorded during SetUp, so the empty call list below speaks
  // for SetEncoderParams alone.
  fake::Reset();
  EncoderParams none = Params(nullptr);
  EXPECT_EQ(encoder->SetEncoderParams(none), kRtcEncoderErr);
  EXPECT_TRUE(fake::Calls().empty()) << "nothing may reach the engine without a resolution set";

  VideoResolutionSet set = fake::MakeResSet(2);
  fake::SetResult("SetParams", 0xF00001);
  EXPECT_EQ(encoder->SetEncoderParams(Params(&set)), 0xF00001) << "the engine's answer is returned";
  EXPECT_EQ(fake::CountOf("SetQulityModeParams"), 0u) << "a refused record skips the quality mode";

  // The refusal of the first record has to be lifted before the second can be tested, because the
  // quality mode is sent only after SetParams has succeeded.
  fake::SetResult("SetParams", 0);
  fake::SetResult("SetQulityModeParams", 0xF00001);
  EXPECT_EQ(encoder->SetEncoderParams(Params(&set)), 0xF00001)
      << "the quality-mode answer is the result";
}

// The adaptive range takes the highest maximum and the lowest minimum over the entries, wherever
// they stand in the set. For one entry the 2200 is its 2000 raised by 10 percent, so the
// configured raise applies here as it does to the encoder record.
TEST_F(EncoderTest, ArsBoundsSpanAllEntries) {
  VideoResolutionSet one = fake::MakeResSet(1);
  WujSetGlobalInt32Cfg(kCfgH264MaxBitrateRatio, 10);
  ASSERT_EQ(encoder->SetEncoderParams(Params(&one)), 0);
  ASSERT_EQ(encoder->SetArsParams(one, 0), 0);
  const OXE_V_ARS_PARAMS& a = fake::S().ars;
  EXPECT_EQ(fake::S().arsEnable, 1);
  EXPECT_EQ(a.bCtrlResolution, 1u);
  EXPECT_EQ(a.bCtrlFrameRate, 1u);
  EXPECT_EQ(a.bMotiondetect, 0u);
  EXPECT_EQ(a.uiMaxBitRate, 2200u) << "one entry: its maximum with the configured raise";
  EXPECT_EQ(a.uiMinBitRate, 100u);
  EXPECT_EQ(a.uiMaxFrameRate, 30u);
  EXPECT_EQ(a.uiMinFrameRate, 15u);

  WujSetGlobalInt32Cfg(kCfgH264MaxBitrateRatio, 0);
  VideoResolutionSet three = fake::MakeResSet(3);
  three.astRes[2].usMaxBitRate = 2600;  // the largest rate need not be first
  // The second argument works inverted: 0 turns resolution control on and 1 turns it off. The
  // raise is back at 0, so the 2600 of the last entry arrives unchanged, and the minimum frame
  // rate of 13 also comes from an entry after the first.
  ASSERT_EQ(encoder->SetArsParams(three, 1), 0);
  EXPECT_EQ(fake::S().ars.bCtrlResolution, 0u) << "resolution control off";
  EXPECT_EQ(fake::S().ars.uiMaxBitRate, 2600u);
  EXPECT_EQ(fake::S().ars.uiMinBitRate, 100u);
  EXPECT_EQ(fake::S().ars.uiMinFrameRate, 13u);

  VideoResolutionSet lying = fake::MakeResSet(16);
  lying.uiNum = 4000;  // must not read beyond the 16 entries
  EXPECT_EQ(encoder->SetArsParams(lying, 0), 0);
  fake::SetResult("SetArsParams", 0xF00001);
  // The engine's own code is replaced by the general error here, whereas SetEncoderParams hands
  // the engine's code back.
  EXPECT_EQ(encoder->SetArsParams(three, 0), kRtcEncoderErr);
}

TEST_F(EncoderTest, CodecRecords) {
  VideoResolutionSet set = fake::MakeResSet(1);
  EncoderParams p = Params(&set);
  p.bEnableLtrf = 1;
  p.uiScalePNum = 3;
  // This call must come first: the encoder keeps the scale and LTRF values from it, and the codec
  // records below are filled from them. The 3 shows up as uiScalePNum for H.264 and as the
  // temporal layer count for H.265.
  ASSERT_EQ(encoder->SetEncoderParams(p), 0);
  ASSERT_EQ(encoder->SetEncoder264Params(4), 0);
  EXPECT_EQ(fake::S().h264.eProfile, OXE_V_H264_HP);
  EXPECT_EQ(fake::S().h264.bCabac, 1u);
  EXPECT_EQ(fake::S().h264.uiPeakRatio, 4u);
  EXPECT_EQ(fake::S().h264.uiScalePNum, 3u);
  EXPECT_EQ(fake::S().h264.iLongTermRefFrmCnt, 1);
  EXPECT_EQ(fake::S().h264.bEnableLtrf, 1u);
  // The switch is read when the H.264 record is built, so it changes the profile without another
  // SetEncoderParams call.
  Media_SetHardCodecForced(1);
  ASSERT_EQ(encoder->SetEncoder264Params(8), 0);
  EXPECT_EQ(fake::S().h264.eProfile, OXE_V_H264_BP) << "forced hardware asks for baseline";

  // The argument selects a pair of settings: 1 gives quality level 4 with static-frame skipping
  // off, 0 gives level 3 with skipping on.
  ASSERT_EQ(encoder->SetEncoder265Params(1), 0);
  EXPECT_EQ(fake::S().h265.eQualityLevel, 4u);
  EXPECT_EQ(fake::S().h265.bSkipStaticFrameOn, 0u);
  EXPECT_EQ(fake::S().h265.iTemporallayerNum, 3);
  EXPECT_EQ(fake::S().h265.uiPeakRatio, 5u);
  EXPECT_EQ(fake::S().h265.uiWppThreadNum, 2u);
  ASSERT_EQ(encoder->SetEncoder265Params(0), 0);
  EXPECT_EQ(fake::S().h265.eQualityLevel, 3u);
  EXPECT_EQ(fake::S().h265.bSkipStaticFrameOn, 1u);

  ASSERT_EQ(encoder->SetChrParams(), 0);
  EXPECT_EQ(fake::S().chr.uiEncOverTimeInterval, 33u);
  EXPECT_EQ(fake::S().chr.uiEncDelayOverTimeInterval, 5u);
  ASSERT_EQ(encoder->SetPreProcessParams(4), 0);
  EXPECT_EQ(fake::S().pre.eResizeMode, 4u);

  fake::SetResult("SetH264Params", 0xF00001);
  fake::SetResult("SetH265Params", 0xF00001);
  EXPECT_EQ(encoder->SetEncoder264Params(4), kRtcEncoderErr);
  EXPECT_EQ(encoder->SetEncoder265Params(0), kRtcEncoderErr);
}

TEST_F(EncoderTest, H264UpdateSetsOnlyWhatChanged) {
  VideoResolutionSet set = fake::MakeResSet(1);
  EncoderParams p = Params(&set);
  p.uiScalePNum = 2;
  p.bEnableLtrf = 1;
  ASSERT_EQ(encoder->SetEncoderParams(p), 0);

  // Resetting the fake clears its call counts while the encoder keeps its wanted values, scale 2
  // and LTRF 1. h264Current is what the engine reports as its present state, and the update
  // compares the two.
  fake::Reset();
  fake::S().h264Current.uiScalePNum = 2;
  fake::S().h264Current.bEnableLtrf = 1;
  EXPECT_EQ(encoder->UpdateEncoder264Params(), 0);
  EXPECT_EQ(fake::CountOf("SetH264Params"), 0u) << "nothing changed: nothing set";

  fake::S().h264Current.uiScalePNum = 1;
  fake::S().h264Current.bEnableLtrf = 0;
  EXPECT_EQ(encoder->UpdateEncoder264Params(), 0);
  EXPECT_EQ(fake::CountOf("SetH264Params"), 2u) << "scale and LTR changes are each set";
  EXPECT_EQ(fake::S().h264.uiScalePNum, 2u);
  EXPECT_EQ(fake::S().h264.bEnableLtrf, 1u);

  // When the current record cannot be read there is nothing to compare with, and the engine's code
  // is returned as it is.
  fake::SetResult("GetH264Params", 0xF00002);
  EXPECT_EQ(encoder->UpdateEncoder264Params(), 0xF00002);
}

// The started flag guards Stop, and only a successful engine stop clears it, so a failed stop can
// be tried again. Delete differs: it drops the handle whatever the engine answers, so it reaches
// the engine once and cannot be retried.
TEST_F(EncoderTest, ChannelLife) {
  EXPECT_EQ(encoder->Stop(), 0) << "stopping a stopped encoder is not an error";
  EXPECT_EQ(fake::CountOf("Stop"), 0u) << "and does not reach the engine";
  ASSERT_EQ(encoder->Start(), 0);
  EXPECT_EQ(encoder->IsStarted(), 1u);
  fake::SetResult("Stop", 0xF00002);
  EXPECT_EQ(encoder->Stop(), kRtcEncoderErr);
  EXPECT_EQ(encoder->IsStarted(), 1u) << "a failed stop leaves the encoder started";
  fake::SetResult("Stop", 0);
  EXPECT_EQ(encoder->Stop(), 0);
  EXPECT_EQ(encoder->IsStarted(), 0u);

  fake::SetResult("Delete", 0xF00002);
  EXPECT_EQ(encoder->Delete(), 0xF00002) << "the engine's answer is returned";
  EXPECT_EQ(encoder->GetHandle(), nullptr) << "the handle is forgotten even on failure";
  EXPECT_EQ(encoder->Delete(), 0) << "a second delete is a no-op";
  EXPECT_EQ(fake::CountOf("Delete"), 1u);

  fake::SetResult("Start", 0xF00006);
  EXPECT_EQ(encoder->Start(), kRtcEncoderErr);
}

TEST_F(EncoderTest, CallbacksAndRuntimeControls) {
  // The two locals serve only as distinct addresses, to tell the accepted user value from the
  // refused one.
  int owner = 0;
  int other = 0;
  OXE_V_ENC_DATA_CALLBACK callback = [](uint64_t, const EncodedDataCallbackRecord*) {};
  ASSERT_EQ(encoder->RegisterEncoderDataCallBack(&owner, callback), 0);
  fake::SetResult("SetDataCallBack", 0xF00002);
  EXPECT_EQ(encoder->RegisterEncoderDataCallBack(&other, callback), 0xF00002);
  fake::SetResult("SetDataCallBack", 0);
  // Removal is a registration of a null callback under the remembered user value. Had the refused
  // attempt overwritten that value, the engine would be given &other here, which it never
  // accepted.
  ASSERT_EQ(encoder->DeregisterEncoderDataCallback(), 0);
  EXPECT_EQ(fake::S().dataCallback, nullptr);
  EXPECT_EQ(fake::S().dataUser, reinterpret_cast<uintptr_t>(&owner))
      << "the removal must name the user value that was registered, not a refused one";

  ASSERT_EQ(encoder->RegisterEncoderErrorCallback(42, nullptr), 0);
  EXPECT_EQ(fake::S().msgUser, 42u);
  EXPECT_EQ(fake::S().msgType, OXE_V_MSG_HARD_ENCODER_ERROR);

  EXPECT_EQ(encoder->SendKeyFrame(), 0);
  // Both 32-bit halves of the value are non-zero, so a truncation to 32 bits or a swap of the
  // halves would show.
  EXPECT_EQ(encoder->SetLtrfInfo(0x0000002A00001234ull, 1), 0);
  EXPECT_EQ(fake::S().ltrInfo, 0x0000002A00001234ull) << "the LTR value passes unchanged";
  // The two rates differ so that the check can tell which one reaches the engine: the first
  // argument.
  EXPECT_EQ(encoder->SetEncBitrate(900, 1100), 0);
  EXPECT_EQ(fake::S().bitrate, 900u) << "the encoder takes the encoder bit rate";
  EXPECT_EQ(encoder->DropFrame(), 0);
  for (const char* entry : {"SetKeyFrame", "SetLtrfInfo", "SetBitrate", "DropFrame"}) {
    fake::SetResult(entry, 0xF00002);
  }
  EXPECT_EQ(encoder->SendKeyFrame(), kRtcEncoderErr);
  EXPECT_EQ(encoder->SetLtrfInfo(1, 1), kRtcEncoderErr);
  EXPECT_EQ(encoder->SetEncBitrate(1, 1), kRtcEncoderErr);
  EXPECT_EQ(encoder->DropFrame(), kRtcEncoderErr);

  OXE_V_ENC_STATISTICS stat = {};
  fake::SetResult("GetStatistics", 0xF00008);
  // The engine is told to fail, yet the caller gets 0. The null call returns before the engine is
  // reached, so the count below stays at the one call made here.
  EXPECT_EQ(encoder->GetSendStatisticInfo(&stat), 0) << "statistics never fail the caller";
  EXPECT_EQ(encoder->GetSendStatisticInfo(nullptr), 0);
  EXPECT_EQ(fake::CountOf("GetStatistics"), 1u) << "no record, no engine call";
}

}  // namespace rtc_video_encoder_test
