// Quantisation, dequantisation, decimation scores, the last-coefficient
// search, the chroma DC optimisation and the motion-vector cost table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::Rng;

// Works on the magnitude and puts the sign back afterwards, so c and -c give opposite levels;
// shifting a negative product would round away from zero instead. With c = -300, mf = 13107 and
// bias = 2, 302 * 13107 >> 16 is 60, so the level is -60. With the tables of RandomTables the
// magnitude stays at or below 32767, which is why the callers can narrow the result to int16_t,
// even for c = -32768.
int32_t RefQuant(int32_t c, int32_t mf, int32_t bias) {
  const int64_t q = ((static_cast<int64_t>(std::abs(c)) + bias) * mf) >> 16;
  return c < 0 ? static_cast<int32_t>(-q) : static_cast<int32_t>(q);
}

// A multiplier and the largest offset the quantiser set-up allows with it.
void RandomTables(Rng& rng, uint16_t* mf, uint16_t* bias, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    mf[i] = static_cast<uint16_t>(rng.Uniform(1, 65535));
    // Keeps mf * bias at or below 32768, half a level after the shift by 16, so a zero coefficient
    // cannot become a level. For mf = 13107 the limit is 2; above 32768 it is 0. The multiplier
    // starts at 1 because it is the divisor here.
    bias[i] = static_cast<uint16_t>(rng.Uniform(0, 32768 / mf[i]));
  }
}

TEST(Qz264eQuant, QuantisersMatchTheDeadZoneFormula) {
  Rng rng(11);
  for (int32_t trial = 0; trial < 300; ++trial) {
    uint16_t mf[64], bias[64];
    RandomTables(rng, mf, bias, 64);
    int16_t c[64], ref[64];
    for (int32_t i = 0; i < 64; ++i) {
      // Every third trial spans the whole int16_t range, including -32768, whose magnitude does
      // not fit in 16 bits; the others stay within 300, where small levels and zeros are common.
      c[i] = static_cast<int16_t>(trial % 3 == 0 ? rng.Uniform(-32768, 32767) : rng.Uniform(-300, 300));
      ref[i] = static_cast<int16_t>(RefQuant(c[i], mf[i], bias[i]));
    }
    // The quantisers overwrite their input, so each one gets its own copy and c stays intact for
    // the checks that follow.
    int16_t q8[64];
    std::memcpy(q8, c, sizeof(q8));
    const int32_t nz8 = QZ264E_Quant8x8(q8, mf, bias);
    ASSERT_EQ(std::memcmp(q8, ref, sizeof(q8)), 0) << "quant_8x8 trial " << trial;
    bool any = false;
    for (int16_t v : ref) any = any || v != 0;
    EXPECT_EQ(nz8 != 0, any);

    // All four blocks share the first 16 table entries, unlike the 8x8 case, which uses all 64.
    // Bit b of the expected mask stands for block b: levels in blocks 0 and 2 only would give 5.
    int16_t q4[4][16];
    int32_t expectMask = 0;
    for (int32_t b = 0; b < 4; ++b) {
      bool blockAny = false;
      for (int32_t i = 0; i < 16; ++i) {
        q4[b][i] = c[16 * b + i];
        const int32_t r = RefQuant(c[16 * b + i], mf[i], bias[i]);
        blockAny = blockAny || r != 0;
      }
      if (blockAny) expectMask |= 1 << b;
    }
    EXPECT_EQ(QZ264E_Quant4x4x4(q4, mf, bias), expectMask) << "quant_4x4x4 mask";
    for (int32_t b = 0; b < 4; ++b) {
      for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(q4[b][i], RefQuant(c[16 * b + i], mf[i], bias[i]));
    }

    int16_t dc[16];
    std::memcpy(dc, c, sizeof(dc));
    // The DC quantisers take one multiplier and one offset for the whole block. The 4x4 answer is
    // held to exactly 1 or 0, the 2x2 answer only to zero or nonzero.
    const int32_t r = QZ264E_Quant4x4Dc(dc, mf[0], bias[0]);
    bool dcAny = false;
    for (int32_t i = 0; i < 16; ++i) {
      ASSERT_EQ(dc[i], RefQuant(c[i], mf[0], bias[0]));
      dcAny = dcAny || dc[i] != 0;
    }
    EXPECT_EQ(r, dcAny ? 1 : 0) << "quant_4x4_dc answers 1 or 0";
    int16_t dc2[4];
    std::memcpy(dc2, c, sizeof(dc2));
    const int32_t r2 = QZ264E_Quant2x2Dc(dc2, mf[1], bias[1]);
    bool dc2Any = false;
    for (int32_t i = 0; i < 4; ++i) {
      ASSERT_EQ(dc2[i], RefQuant(c[i], mf[1], bias[1]));
      dc2Any = dc2Any || dc2[i] != 0;
    }
    EXPECT_EQ(r2 != 0, dc2Any);
  }
}

TEST(Qz264eQuant, AllZeroBlocksStayZeroEverywhere) {
  uint16_t mf[64], bias[64];
  for (int32_t i = 0; i < 64; ++i) {
    // Stays within uint16_t: the last entry is 1 + 997 * 63 = 62812. Entry 0 pairs a multiplier of
    // 1 with an offset of 32768, the largest product allowed.
    mf[i] = static_cast<uint16_t>(1 + 997 * i);
    bias[i] = static_cast<uint16_t>(32768 / mf[i]);  // the largest allowed offset
  }
  int16_t z[64] = {};
  EXPECT_EQ(QZ264E_Quant8x8(z, mf, bias), 0);
  EXPECT_EQ(QZ264E_Quant4x4(z, mf, bias), 0);
  EXPECT_EQ(QZ264E_Quant4x4Dc(z, 1, 32768), 0);
  EXPECT_EQ(QZ264E_Quant2x2Dc(z, 1, 32768), 0);
  for (int16_t v : z) ASSERT_EQ(v, 0);
  // An empty block answers -1, because 0 already means that the last coefficient is at index 0.
  EXPECT_EQ(QZ264E_coeff_last4(z), -1);
  EXPECT_EQ(QZ264E_coeff_last15(z), -1);
  EXPECT_EQ(QZ264E_coeff_last16(z), -1);
  EXPECT_EQ(QZ264E_coeff_last64(z), -1);
  EXPECT_EQ(DecimateScore15(z), 0);
  EXPECT_EQ(DecimateScore16(z), 0);
  EXPECT_EQ(DecimateScore64(z), 0);
  EXPECT_EQ(QZ264E_GetNonZeroCount(z, 64), 0);
}

TEST(Qz264eQuant, DequantisationSwitchesShiftAtTheStandardsThresholds) {
  int32_t t16[6][16];
  int32_t t64[6][64];
  for (int32_t r = 0; r < 6; ++r) {
    // Each row has its own values, so choosing the wrong qp % 6 row shows up. Entry 0 is 160 in
    // row 0 and 240 in row 5, hence -480 at qp 24 and -360 at qp 23.
    for (int32_t i = 0; i < 16; ++i) t16[r][i] = 16 * (10 + r + i % 3);
    for (int32_t i = 0; i < 64; ++i) t64[r][i] = 16 * (20 + r + i % 5);
  }
  struct Case {
    const char* name;
    int32_t qp;
    int32_t expect;  // for a coefficient of -3 at position 0
  };
  // 4x4: qp 23 (s = 3): (c * T + 1) >> 1; qp 24 (s = 4): c * T.
  const Case c4[] = {{"4x4 qp 23", 23, (-3 * t16[5][0] + 1) >> 1}, {"4x4 qp 24", 24, -3 * t16[0][0]},
                     {"4x4 qp 51", 51, -3 * t16[3][0] * 16}, {"4x4 qp 0", 0, (-3 * t16[0][0] + 8) >> 4}};
  for (const Case& c : c4) {
    int16_t d[16];
    for (auto& v : d) v = -3;
    QZ264E_Dequant4x4(d, t16, c.qp);
    EXPECT_EQ(d[0], c.expect) << c.name;
  }
  const Case c8[] = {{"8x8 qp 35", 35, (-3 * t64[5][0] + 1) >> 1}, {"8x8 qp 36", 36, -3 * t64[0][0]},
                     {"8x8 qp 0", 0, (-3 * t64[0][0] + 32) >> 6}};
  for (const Case& c : c8) {
    int16_t d[64];
    for (auto& v : d) v = -3;
    QZ264E_Dequant8x8(d, t64, c.qp);
    EXPECT_EQ(d[0], c.expect) << c.name;
  }
  const Case cdc[] = {{"4x4 DC qp 35", 35, (-3 * t16[5][0] + 1) >> 1},
                      {"4x4 DC qp 36", 36, -3 * t16[0][0]},
                      {"4x4 DC qp 42", 42, -3 * t16[0][0] * 2}};
  for (const Case& c : cdc) {
    int16_t d[16];
    for (auto& v : d) v = -3;
    QZ264E_Dequant4x4Dc(d, t16, c.qp);
    // Neighbouring table entries differ (160 and 176 in row 0), so a lookup by position would fail
    // here.
    for (int16_t v : d) EXPECT_EQ(v, c.expect) << c.name << ": every DC uses entry 0";
  }
  // Chroma DC: qp 29 shifts right by 1 without rounding (towards minus
  // infinity for a negative product); qp 30 multiplies.
  int16_t d2[4] = {-3, 3, -1, 1};
  // 29 is 4 * 6 + 5, so row 5 applies and its entry 0, 240, serves all four values: -3 becomes
  // -720 >> 1 = -360.
  QZ264E_Dequant2x2Dc(d2, t16, 29);
  const int32_t e29 = t16[5][0];
  EXPECT_EQ(d2[0], (-3 * e29) >> 1);
  EXPECT_EQ(d2[1], (3 * e29) >> 1);
  EXPECT_EQ(d2[2], (-e29) >> 1);
  int16_t d3[4] = {-3, 3, -1, 1};
  QZ264E_Dequant2x2Dc(d3, t16, 30);
  EXPECT_EQ(d3[0], -3 * t16[0][0]);
  EXPECT_EQ(d3[3], t16[0][0]);
}

TEST(Qz264eQuant, DecimationScores) {
  struct Case {
    const char* name;
    // Entries not listed are zero. A level of magnitude 1 scores by the run of zeros before it,
    // and a larger magnitude makes the whole score 9.
    int16_t levels[16];
    int32_t score16;
    int32_t score15;
  };
  const Case cases[] = {
      {"single 2 anywhere", {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 9, 9},
      {"ones after runs of 1 and 2", {0, 1, 0, 0, 1}, 4, 2 + 3},
      {"one at the start", {1}, 3, 0},
      {"large DC ignored by the 15-entry score", {-900, 0, 1}, 9, 2},
      {"minus one counts as one", {0, 0, 0, 0, 0, 0, -1}, 0, 1},
      {"tail one after a long run", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3, 0},
      {"run of three", {0, 0, 0, 1}, 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimateScore16(c.levels), c.score16) << c.name;
    // Gets the same pointer as the 16-entry score and skips entry 0 itself, which also shortens
    // the first run: {0, 1, 0, 0, 1} has runs of 1 and 2 for one score, 0 and 2 for the other.
    EXPECT_EQ(DecimateScore15(c.levels), c.score15) << c.name;
  }
  int16_t l64[64] = {};
  l64[63] = 1;  // run of 63: weight 0
  l64[3] = -1;  // run of 3: weight 3
  EXPECT_EQ(DecimateScore64(l64), 3);
  l64[10] = 1;  // run of 6 before it: 2; the 63 now follows a run of 52: 0
  EXPECT_EQ(DecimateScore64(l64), 3 + 2);
  l64[40] = 3;
  EXPECT_EQ(DecimateScore64(l64), 9);
}

TEST(Qz264eQuant, LastCoefficientAndCounts) {
  // The array fills up as the test goes on, so the order of the assignments matters: each expected
  // index or count depends on the levels set before it.
  int16_t l[64] = {};
  l[2] = 5;
  EXPECT_EQ(QZ264E_coeff_last4(l), 2);
  l[14] = -1;
  EXPECT_EQ(QZ264E_coeff_last15(l), 14);
  EXPECT_EQ(QZ264E_coeff_last16(l), 14);
  l[15] = 1;
  // The search drops the last entry, whereas DecimateScore15 drops the first; the two 15-entry
  // conventions are not interchangeable.
  EXPECT_EQ(QZ264E_coeff_last15(l), 14) << "the 15-entry search ignores entry 15";
  EXPECT_EQ(QZ264E_coeff_last16(l), 15);
  l[63] = 7;
  EXPECT_EQ(QZ264E_coeff_last64(l), 63);
  EXPECT_EQ(QZ264E_GetNonZeroCount(l, 16), 3);
  EXPECT_EQ(QZ264E_GetNonZeroCount(l, 64), 4);
  EXPECT_EQ(QZ264E_GetNonZeroCount(l, 0), 0);
  EXPECT_EQ(QZ264E_GetNonZeroCount(l, -4), 0);
  const CoeffLastFxnPtr expect[6] = {QZ264E_coeff_last16, QZ264E_coeff_last15, QZ264E_coeff_last16,
                                     QZ264E_coeff_last4,  QZ264E_coeff_last15, QZ264E_coeff_last64};
  for (int32_t cat = 0; cat < 6; ++cat) EXPECT_EQ(coeff_last[cat], expect[cat]) << "ctxBlockCat " << cat;
}

// The decoder's value of a chroma DC before its final (x + 32) >> 6.
void Recon(const int16_t c[4], int32_t dmf, int32_t out[4]) {
  const int32_t h[4] = {c[0] + c[1] + c[2] + c[3], c[0] + c[1] - c[2] - c[3], c[0] - c[1] + c[2] - c[3],
                        c[0] - c[1] - c[2] + c[3]};
  // The result already includes the rounding and the shift by 6. Levels {1, -1, 0, 0} with a
  // factor of 16 transform to 0, 0, 2, 2; 2 * 16 >> 5 is 1, and (1 + 32) >> 6 is 0.
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(((h[i] * dmf) >> 5) + 32) >> 6;
}

TEST(Qz264eQuant, ChromaDcOptimisationKeepsTheReconstruction) {
  int16_t zero[4] = {1, -1, 0, 0};  // reconstructs to nothing with a small factor
  // The return value is 0 although nonzero levels remain in the array, so the array alone does not
  // tell whether the block counts as coded.
  EXPECT_EQ(optimize_chroma_2x2_dc_c(zero, 16), 0);
  EXPECT_EQ(zero[0], 1) << "levels that reconstruct to zero are left as they were";
  EXPECT_EQ(zero[1], -1);

  Rng rng(12);
  int32_t lowered = 0;
  for (int32_t trial = 0; trial < 2000; ++trial) {
    const int32_t dmf = rng.Uniform(16, 2048);
    int16_t c[4], orig[4];
    for (int32_t i = 0; i < 4; ++i) orig[i] = c[i] = static_cast<int16_t>(rng.Uniform(-4, 4));
    int32_t before[4], after[4];
    Recon(orig, dmf, before);
    const bool allZero = (before[0] | before[1] | before[2] | before[3]) == 0;
    const int32_t r = optimize_chroma_2x2_dc_c(c, dmf);
    if (allZero) {
      ASSERT_EQ(r, 0);
      ASSERT_EQ(std::memcmp(c, orig, sizeof(c)), 0);
      continue;
    }
    Recon(c, dmf, after);
    ASSERT_EQ(std::memcmp(before, after, sizeof(before)), 0) << "reconstruction changed, trial " << trial;
    bool any = false;
    for (int32_t i = 0; i < 4; ++i) {
      ASSERT_LE(std::abs(c[i]), std::abs(orig[i])) << "a level grew";
      ASSERT_TRUE(c[i] == 0 || (c[i] > 0) == (orig[i] > 0)) << "a level changed sign";
      any = any || c[i] != 0;
      if (c[i] != orig[i]) ++lowered;
    }
    // The reconstruction is nonzero and unchanged at this point, which all-zero levels could not
    // produce, so the answer has to be 1.
    ASSERT_EQ(r, any ? 1 : 0);
  }
  // A function that left every level alone could pass all the checks above; this one demands that
  // some level was really reduced.
  EXPECT_GT(lowered, 0) << "no level was ever lowered";
}

TEST(Qz264eQuant, MotionVectorCostTable) {
  // Holds indices -8192 to 8192 around the centre pointer, both ends included.
  uint16_t table[2 * 8192 + 1];
  uint16_t* centre = table + 8192;
  centre[0] = 1234;
  FloatLog2f_c(centre, 1, 1.718f + 0.5f);
  EXPECT_EQ(centre[1], 4) << "one quarter sample at lambda 1: trunc(2 + 1.718 + 0.5)";
  EXPECT_EQ(centre[0], 1234) << "the centre is the caller's";
  for (int32_t k = 1; k <= 8192; ++k) {
    ASSERT_EQ(centre[k], centre[-k]) << "asymmetric at " << k;
    if (k > 1) {
      // The comparison starts at k = 2 because centre[0] holds the marker 1234, which is larger
      // than the cost at 1.
      ASSERT_GE(centre[k], centre[k - 1]) << "cost fell at " << k;
    }
  }
  FloatLog2f_c(centre, 4, 4 * 1.718f + 0.5f);
  // x = 8: 2 log2 8 = 6, times 4 plus 7.372: trunc(31.372).
  EXPECT_EQ(centre[7], 31);
}

}  // namespace
}  // namespace qz264e
