// The session's codec settings taken from the stream parameters, and the
// packet size and rate an engine codec record gets for each codec kind.
#include "media/audio/rtc_audio_coder.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "media/audio/rtc_audio_defs.h"
#include "media/audio/tests/rtc_audio_test_util.h"

namespace {

using rtc_audio_testing::OpusParams;

// Builds coders from stream parameters and compares their public fields, then calls the static
// SetCodecPacketParams directly for the packet size and rate. OpusParams supplies a complete
// record, and variants change only the fields under test, so a different result comes from those
// fields. Each case carries a text that names it in a failure message.
TEST(AudioCoderTest, FieldsFromTheStreamParameters) {
  struct Case {
    const char* what;
    RTCAudioCodecParams params;
    const char* name;
    uint32_t kind;
    uint32_t sampleRate;
    uint32_t packetTime;
    uint8_t redPt;
  };
  RTCAudioCodecParams aac = OpusParams(32, 20);
  aac.stCodec.enProtocolType = RTC_AUDIO_CODEC_TYPE_AAC_LD;
  RTCAudioCodecParams other = OpusParams(16, 40);
  other.stCodec.enProtocolType = 13;
  RTCAudioCodecParams red = OpusParams(16, 30);
  red.bRedEnable = 1;
  red.uiRedPayloadType = 110;
  red.uiRedParam = 2;
  // A packet time of 0 becomes 20 ms, and rates in kHz become Hz, 48 giving 48000. Type 13 gets an
  // empty name and the kind OTHER but keeps its rate and its 40 ms.
  const Case cases[] = {
      {"Opus 48 kHz, packet time 0", OpusParams(48, 0), "opus", RTC_AUDIO_CODEC_KIND_OPUS, 48000,
       20, RTC_AUDIO_NO_RED_PT},
      {"AAC-LD", aac, "AAC_LD", RTC_AUDIO_CODEC_KIND_AAC_LD, 32000, 20, RTC_AUDIO_NO_RED_PT},
      {"type 13", other, "", RTC_AUDIO_CODEC_KIND_OTHER, 16000, 40, RTC_AUDIO_NO_RED_PT},
      {"RED on", red, "opus", RTC_AUDIO_CODEC_KIND_OPUS, 16000, 30, 110},
  };
  for (const Case& c : cases) {
    const CRTCAudioCoder coder(c.params);
    EXPECT_EQ(std::string(coder.m_acCodecName), c.name) << c.what;
    EXPECT_EQ(coder.m_uiCodecKind, c.kind) << c.what;
    EXPECT_EQ(coder.m_uiSampleRate, c.sampleRate) << c.what;
    EXPECT_EQ(coder.m_uiSecondSampleRate, 16000u) << c.what;
    EXPECT_EQ(coder.m_uiPacketTime, c.packetTime) << c.what;
    EXPECT_EQ(coder.m_ucRedPayloadType.load(), c.redPt) << c.what;
    EXPECT_EQ(coder.m_uiCodecMode, 6u) << c.what;
    EXPECT_EQ(coder.m_uiBitRate, 32000u) << c.what;
  }
  const CRTCAudioCoder withRed(red);
  EXPECT_EQ(withRed.m_uiRedLevel, 2u);
  EXPECT_EQ(withRed.m_bRedEnable, 1u);
}

TEST(AudioCoderTest, AacLdParametersAreCopiedForAacLdOnly) {
  RTCAudioCodecParams p = OpusParams(32, 20);
  for (uint32_t i = 0; i < sizeof(p.stCodecExtParams); ++i) {
    // The cast keeps the low byte, so i = 37 gives 259 and stores 3. The varied pattern cannot be
    // mistaken for a zeroed area.
    p.stCodecExtParams[i] = static_cast<uint8_t>(i * 7);
  }
  // Built before the type changes, so both coders see the same parameter bytes and differ only in
  // protocol type.
  const CRTCAudioCoder opus(p);
  p.stCodec.enProtocolType = RTC_AUDIO_CODEC_TYPE_AAC_LD;
  const CRTCAudioCoder aac(p);
  const uint8_t zero[RTC_AUDIO_AAC_LD_PARAMS_SIZE] = {};
  EXPECT_EQ(memcmp(opus.m_aucAacLdParams, zero, sizeof(zero)), 0) << "Opus keeps the area zero";
  EXPECT_EQ(memcmp(aac.m_aucAacLdParams, p.stCodecExtParams, sizeof(zero)), 0);
}

TEST(AudioCoderTest, PacketSizeAndRateByCodecKind) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t packetTime;
    uint32_t sampleRate;
    int32_t packetSize;
    int32_t rate;  // -1: left as it was
  };
  // Opus sizes are samples per packet: 48000 * 40 / 1000 = 1920. At 44110 the 60 ms are not used:
  // 20 ms give 882.2, cut to 882. For the other kind, 40 ms gives 320, while 30 and 0 give 160.
  const Case cases[] = {
      {"Opus 48 kHz 20 ms", RTC_AUDIO_CODEC_KIND_OPUS, 20, 48000, 960, 64000},
      {"Opus 48 kHz 40 ms", RTC_AUDIO_CODEC_KIND_OPUS, 40, 48000, 1920, 64000},
      {"Opus 24 kHz", RTC_AUDIO_CODEC_KIND_OPUS, 20, 24000, 480, 31000},
      {"Opus 16 kHz", RTC_AUDIO_CODEC_KIND_OPUS, 20, 16000, 320, 30000},
      {"Opus at a rate not a multiple of 20 takes 20 ms", RTC_AUDIO_CODEC_KIND_OPUS, 60, 44110,
       882, 30000},
      {"AAC-LD at 60 ms", RTC_AUDIO_CODEC_KIND_AAC_LD, 60, 48000, 160, -1},
      {"other kind, 30 ms", RTC_AUDIO_CODEC_KIND_OTHER, 30, 8000, 160, -1},
      {"other kind, 40 ms", RTC_AUDIO_CODEC_KIND_OTHER, 40, 8000, 320, -1},
      {"other kind, 0 ms", RTC_AUDIO_CODEC_KIND_OTHER, 0, 8000, 160, -1},
  };
  for (const Case& c : cases) {
    OXE_CodecInst record;
    memset(&record, 0, sizeof(record));
    // A starting value of -1 tells a rate left alone from one written as 0.
    record.iRate = -1;
    CRTCAudioCoder::SetCodecPacketParams(c.kind, c.packetTime, c.sampleRate, &record);
    EXPECT_EQ(record.iPacketSize, c.packetSize) << c.what;
    EXPECT_EQ(record.iRate, c.rate) << c.what;
  }
}

}  // namespace
