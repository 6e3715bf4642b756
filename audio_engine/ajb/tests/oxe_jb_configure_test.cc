/*
 * Pins the jitter buffer's clock arithmetic and default parameters with literal expected values,
 * calling the plain functions directly, so no test depends on another or on a running buffer.
 */
#include <stdint.h>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb_configure.h"

namespace {

struct TsCase {
  const char* name;
  uint32_t a;
  uint32_t b;
  // Signed a - b across the wrap: 100 - 4294967000 is 396 modulo 2^32.
  int32_t dif;
  // Held apart from the sign of dif: both 2^32/3 rows expect a positive dif (866 and 1431654900)
  // with later 0.
  int32_t later;  // a later than b
};

TEST(OxeJbConfigureTest, TimestampDifferenceAndOrderAcrossWraps) {
  const TsCase cases[] = {
      {"equal", 5000, 5000, 0, 0},
      {"one packet ahead", 1320, 1000, 320, 1},
      {"one packet behind", 1000, 1320, -320, 0},
      {"32-bit wrap forward", 100, 4294967000u, 396, 1},
      {"32-bit wrap backward", 4294967000u, 100, -396, 0},
      {"just past 2^32/3 wrap of a 48k-derived clock", 100, 1431655000u, 866, 0},
      {"pre-wrap 2^32/3 stamp against a post-wrap one: plain difference, not later",
       1431655000u, 100, 1431654900, 0},
      {"large but ordinary forward step", 1000000, 10, 999990, 1},
      {"half the clock away: the most negative difference", 0x80001000u, 0x1000u, INT32_MIN, 0},
      {"half the clock away the other way round", 0x1000u, 0x80001000u, INT32_MIN, 0},
  };
  for (const TsCase& c : cases) {
    EXPECT_EQ(OXE_JB_TimestampDif(c.a, c.b), c.dif) << c.name;
    EXPECT_EQ(OXE_JB_TimestampLater(c.a, c.b), c.later) << c.name;
  }
}

TEST(OxeJbConfigureTest, SequenceDifferenceWrapsAt16Bits) {
  const struct {
    uint16_t a;
    uint16_t b;
    // 2 - 65533 is 5 modulo 65536. Exactly half the range stays positive, 32768, whereas
    // timestamps half their range apart give INT32_MIN.
    int32_t d;
  } cases[] = {{5, 3, 2}, {3, 5, -2}, {0, 65535, 1}, {65535, 0, -1}, {2, 65533, 5}, {32768, 0, 32768}};
  for (const auto& c : cases) {
    EXPECT_EQ(OXE_JB_SeqDif(c.a, c.b), c.d) << c.a << " - " << c.b;
  }
}

TEST(OxeJbConfigureTest, ConversionsUseTheRate) {
  EXPECT_EQ(OXE_JB_SamplesToMs(320, 16000), 20);
  EXPECT_EQ(OXE_JB_SamplesToMs(960, 48000), 20);
  EXPECT_EQ(OXE_JB_MsToSamples(5, 8000), 40);
  // A rate of 0 yields 0 instead of a division by zero.
  EXPECT_EQ(OXE_JB_SamplesToMs(100, 0), 0);
  EXPECT_EQ(OXE_JB_SamplesToMs(int64_t{1} << 40, 1000), INT32_MAX) << "saturates, never wraps";
  EXPECT_EQ(OXE_JB_SamplesToMs(-(int64_t{1} << 40), 1000), INT32_MIN) << "saturates, never wraps";
  // 134217727 ms at 48 samples each is about 6.4 billion, beyond int32_t.
  EXPECT_EQ(OXE_JB_MsToSamples(INT32_MAX / 16, 48000), INT32_MAX) << "saturates, never wraps";
  EXPECT_EQ(OXE_JB_MsToSamples(INT32_MIN / 16, 48000), INT32_MIN) << "saturates, never wraps";
  OXE_JB_Params params;
  OXE_JB_Params_Default(&params);
  EXPECT_EQ(params.enJBMode, 1u);
  // kInitDepthMs in oxe_jb_call_schedule.h repeats this 40, so the two must change together.
  EXPECT_EQ(params.initDepth, 40);
  EXPECT_EQ(params.maxDelay, 1000);
  EXPECT_EQ(params.plcMode, 0u);
}

}  // namespace
