// The quantiser set-up: multipliers and dead zones, the standard's
// dequantisation scales, the lambda tables and the motion-vector costs.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

// Checks tables that exist as soon as an encoder is created, so no picture is coded here. The
// fixture creates a new encoder for each of its tests, and T() reads the quantiser tables through
// the handle, which h_ has to keep alive meanwhile. Expected values are recomputed from closed
// formulas or short constant tables, then compared entry by entry. The lambda test needs no
// encoder because its tables are global constants.
class Qz264eQuantizer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(h_.Create(EncoderHarness::Options{}), QZ264E_OK); }
  const QZ264E_QuantTables& T() const { return h_.handle->stQuant; }
  EncoderHarness h_;
};

TEST_F(Qz264eQuantizer, MultipliersFollowTheQpRangesOfEachTransform) {
  // Coefficient 0 is class 0 (13107 at QP % 6 == 0), coefficient 5 class 2
  // in both coefficient layouts.
  EXPECT_EQ(T().pMf4[QUANT_INTRA_Y][0][0], 2 * 13107) << "QP 0-5: twice the base multiplier";
  EXPECT_EQ(T().pMf4[QUANT_INTRA_Y][6][0], 13107) << "QP 6-11: the base multiplier";
  EXPECT_EQ(T().pMf8[0][0][0], 13107) << "8x8 below QP 6: the base multiplier";
  // QP 51 is 8 * 6 + 3, so the base multiplier is that of remainder 3 and the shift is 8 - 1 = 7;
  // the same shift is -1 below QP 6, hence the doubling there.
  EXPECT_EQ(T().pMf4[QUANT_INTRA_Y][51][5], 28) << "(3647 + 64) >> 7 at QP 51";
  EXPECT_EQ(T().pBias4[QUANT_INTRA_Y][51][5], 768) << "min((21 * 1024 + 14) / 28, 32768 / 28)";
  for (int32_t cat = 0; cat < QUANT4_CATEGORIES; ++cat) {
    for (int32_t q = 0; q < QP_COUNT; ++q) {
      for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(T().pMf4[cat][q][k], T().pMf4[0][q][k]) << "flat lists share the multipliers";
      }
    }
  }
}

// The rounding offset puts the threshold of level 1 at d/64 of a step below
// the step: a third for intra blocks, a sixth for inter blocks.
TEST_F(Qz264eQuantizer, DeadZonesRoundAtTheirFractionOfAStep) {
  for (int32_t q = 0; q < QP_COUNT; ++q) {
    for (int32_t k = 0; k < 16; ++k) {
      for (int32_t cat : {QUANT_INTRA_Y, QUANT_INTER_Y}) {
        const double mf = T().pMf4[cat][q][k];
        // The coefficient size that makes one whole level in 16-bit fixed point. At QP 51,
        // coefficient 5, it is 65536 / 28 = 2340.6; the offset 768 lowers the threshold to 1572.6,
        // and 768 / 2340.6 = 0.328 is 21/64.
        const double step = 65536.0 / mf;
        const double threshold = step - T().pBias4[cat][q][k];
        const double want = (cat == QUANT_INTRA_Y ? 21.0 : 11.0) / 64.0;
        // Offsets are whole numbers, so rounding alone can shift the fraction by 0.5 / step: at
        // most 0.0125 from 40 up, inside the 0.02 tolerance.
        if (step < 40) continue;  // the offset cap governs the coarsest steps
        EXPECT_NEAR((step - threshold) / step, want, 0.02) << "QP " << q << " coefficient " << k << " category " << cat;
      }
      EXPECT_LE(T().pBias4[QUANT_INTRA_Y][q][k] * T().pMf4[QUANT_INTRA_Y][q][k], 32768)
          << "a zero coefficient must stay zero";
    }
  }
}

TEST_F(Qz264eQuantizer, DequantisationIsTheStandardsLevelScale) {
  const int32_t v4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20}, {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
  for (int32_t m = 0; m < 6; ++m) {
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t i = k >> 2;
      const int32_t j = k & 3;
      // Swapping i and j gives the same class, so the check holds for row-first and column-first
      // layouts. Coefficient 5 is (1, 1), class 2: 16 * 16 = 256 at remainder 0.
      const int32_t cls = (i % 2 == 0 && j % 2 == 0) ? 0 : ((i % 2 == 1 && j % 2 == 1) ? 2 : 1);
      for (int32_t cat = 0; cat < QUANT4_CATEGORIES; ++cat) {
        EXPECT_EQ(T().pDequant4[cat][m][k], 16 * v4[m][cls]) << "QP % 6 " << m << " coefficient " << k;
      }
    }
  }
  const int32_t v8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                            {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
  for (int32_t m = 0; m < 6; ++m) {
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t i = k >> 3;
      const int32_t j = k & 7;
      // Class 5 is what no branch below claims: one index odd, the other 2 or 6.
      int32_t cls = 5;
      if (i % 4 == 0 && j % 4 == 0) {
        cls = 0;
      } else if (i % 2 == 1 && j % 2 == 1) {
        cls = 1;
      } else if (i % 4 == 2 && j % 4 == 2) {
        cls = 2;
      } else if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) {
        cls = 3;
      } else if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) {
        cls = 4;
      }
      EXPECT_EQ(T().pDequant8[0][m][k], 16 * v8[m][cls]) << "QP % 6 " << m << " coefficient " << k;
    }
  }
}

TEST(Qz264eLambda, TablesFollowFromTheLambdaRule) {
  int32_t rank = 0;
  for (int32_t q = 0; q < QP_COUNT; ++q) {
    // Without the floor of 1, low QPs would get lambda 0: QP 0 gives 2^-2 = 0.25.
    const int32_t lambda = std::max(1, static_cast<int32_t>(std::lround(std::pow(2.0, (q - 12) / 6.0))));
    EXPECT_EQ(QP_LAMBDA_TABLE[q], lambda) << "QP " << q;
    if (q > 0 && QP_LAMBDA_TABLE[q] != QP_LAMBDA_TABLE[q - 1]) ++rank;
    EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[q], rank) << "QP " << q;
    EXPECT_EQ(QP_LAMBDA_FLOAT_TABLE[q], static_cast<int16_t>(0.718 * lambda + 0.5)) << "QP " << q;
  }
  EXPECT_EQ(rank, MV_COST_TABLES - 1) << "one cost table per distinct lambda";
}

TEST_F(Qz264eQuantizer, MotionVectorCostsGrowWithTheDifferenceAndShareTablesByLambda) {
  // A zero difference costs 0.718 * lambda + 0.5, truncated: 65 for lambda 91, 4 for lambda 5.
  EXPECT_EQ(T().apMvCost[51][0], 65);
  EXPECT_EQ(T().apMvCost[26][0], 4);
  EXPECT_EQ(T().apMvCost[0][1], 4) << "trunc(2 + 1.718 + 0.5) at lambda 1";
  for (int32_t q = 0; q < QP_COUNT; ++q) {
    // The pointer addresses the middle of its table, so negative differences index it directly.
    const uint16_t* c = T().apMvCost[q];
    for (int32_t k = 1; k <= MV_COST_RANGE; ++k) {
      ASSERT_EQ(c[k], c[-k]) << "QP " << q << " difference " << k;
      ASSERT_GE(c[k], c[k - 1]) << "QP " << q << " difference " << k;
    }
    if (q > 0 && QP_LAMBDA_TABLE[q] == QP_LAMBDA_TABLE[q - 1]) {
      // Compares addresses, not contents.
      EXPECT_EQ(T().apMvCost[q], T().apMvCost[q - 1]) << "QP " << q << " has its own copy of a shared table";
    }
  }
  // About lambda * (2 log2(k + 1) + 1.718) + 0.5.
  const double want = 91 * (2 * std::log2(1001.0) + 1.718) + 0.5;
  // Comes to about 1971, so the tolerance is about 20.
  EXPECT_NEAR(T().apMvCost[51][1000], want, 0.01 * want);
}

}  // namespace
}  // namespace qz264e_test
