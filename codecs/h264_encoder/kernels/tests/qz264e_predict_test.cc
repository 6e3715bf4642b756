// Intra predictors: the DC rules by availability, the plane modes, the
// directional modes' geometry (checked through the symmetries of the
// standard's equations and hand-worked values) and the 8x8 edge filter.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_predict.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::Rng;

// An fdec area with one row and one column of neighbours around a block at
// (1, 1) sample offset... the block starts at row 1, column 8 so that the
// top-left and top-right neighbours exist.
struct Fdec {
  uint8_t buf[20 * FDEC_STRIDE];
  uint8_t* block() { return buf + FDEC_STRIDE + 8; }
  void SetTop(int32_t x, uint8_t v) { block()[x - FDEC_STRIDE] = v; }
  void SetLeft(int32_t y, uint8_t v) { block()[y * FDEC_STRIDE - 1] = v; }
  uint8_t At(int32_t x, int32_t y) { return block()[y * FDEC_STRIDE + x]; }
};

bool BlockIs(Fdec& f, int32_t w, int32_t h, uint8_t v) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (f.At(x, y) != v) return false;
    }
  }
  return true;
}

TEST(Qz264ePredict, DcModesFollowAvailability) {
  Fdec f;
  std::memset(f.buf, 0, sizeof(f.buf));
  for (int32_t i = 0; i < 16; ++i) {
    f.SetLeft(i, 10);
    f.SetTop(i, 30);
  }
  PredI16x16DC(f.block());
  EXPECT_TRUE(BlockIs(f, 16, 16, 20)) << "16x16 DC of left 10 and top 30";
  PredI16x16DCLeft(f.block());
  EXPECT_TRUE(BlockIs(f, 16, 16, 10)) << "16x16 DC_LEFT";
  PredI16x16DCTop(f.block());
  EXPECT_TRUE(BlockIs(f, 16, 16, 30)) << "16x16 DC_TOP";
  PredI16x16DC128(f.block());
  EXPECT_TRUE(BlockIs(f, 16, 16, 128)) << "16x16 DC_128";
  PredI4x4DC128(f.block());
  EXPECT_TRUE(BlockIs(f, 4, 4, 128)) << "4x4 DC_128";
  PredChromaDC128(f.block());
  EXPECT_TRUE(BlockIs(f, 8, 8, 128)) << "chroma DC_128";
  uint8_t edge[PRED8x8_EDGE_SIZE] = {};
  QZ264E_predict_8x8_dc_128_c(f.block(), edge);
  EXPECT_TRUE(BlockIs(f, 8, 8, 128)) << "8x8 DC_128";

  f.SetLeft(0, 1);  // 4x4 DC: (4 top + 4 left + 4) >> 3 = (120 + 31 + 4) >> 3
  PredI4x4DC(f.block());
  EXPECT_TRUE(BlockIs(f, 4, 4, (120 + 31 + 4) >> 3));
  PredI4x4DCLeft(f.block());
  EXPECT_TRUE(BlockIs(f, 4, 4, (31 + 2) >> 2));
  PredI4x4DCTop(f.block());
  EXPECT_TRUE(BlockIs(f, 4, 4, 30));
}

TEST(Qz264ePredict, ChromaDcUsesTheQuadrantRule) {
  Fdec f;
  std::memset(f.buf, 0, sizeof(f.buf));
  const uint8_t left[8] = {0, 0, 0, 0, 8, 8, 8, 8};
  const uint8_t top[8] = {4, 4, 4, 4, 40, 40, 40, 40};
  for (int32_t i = 0; i < 8; ++i) {
    f.SetLeft(i, left[i]);
    f.SetTop(i, top[i]);
  }
  PredChromaDCLeft(f.block());
  EXPECT_EQ(f.At(7, 0), 0) << "rows 0-3 take the upper left samples";
  EXPECT_EQ(f.At(0, 4), 8) << "rows 4-7 take the lower left samples";
  PredChromaDCTop(f.block());
  EXPECT_EQ(f.At(0, 7), 4);
  EXPECT_EQ(f.At(4, 0), 40);
  PredChromaDC(f.block());
  EXPECT_EQ(f.At(0, 0), (16 + 0 + 4) >> 3) << "top-left: its top and left";
  EXPECT_EQ(f.At(4, 0), 40) << "top-right: its top only";
  EXPECT_EQ(f.At(0, 4), 8) << "bottom-left: its left only";
  EXPECT_EQ(f.At(4, 4), (160 + 32 + 4) >> 3) << "bottom-right: its top and left";
}

TEST(Qz264ePredict, PlaneModesReproduceARampAndClip) {
  Fdec f;
  std::memset(f.buf, 0, sizeof(f.buf));
  // A horizontal ramp of 4 per sample, constant vertically: p[x, y] = 50 + 4x.
  for (int32_t i = 0; i < 16; ++i) {
    f.SetTop(i, static_cast<uint8_t>(50 + 4 * i));
    f.SetLeft(i, 46);  // the sample at x = -1
  }
  f.block()[-FDEC_STRIDE - 1] = 46;
  PredI16x16P(f.block());
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      ASSERT_EQ(f.At(x, y), 50 + 4 * x) << "16x16 plane at (" << x << "," << y << ")";
    }
  }
  // A steep ramp leaves the 0..255 range and clips at both ends.
  for (int32_t i = 0; i < 16; ++i) f.SetTop(i, static_cast<uint8_t>(i < 8 ? 0 : 255));
  PredI16x16P(f.block());
  EXPECT_EQ(f.At(0, 0), 0);
  EXPECT_EQ(f.At(15, 0), 255);
  // Chroma plane on a ramp of 8 per sample.
  for (int32_t i = 0; i < 8; ++i) {
    f.SetTop(i, static_cast<uint8_t>(20 + 8 * i));
    f.SetLeft(i, 12);
  }
  f.block()[-FDEC_STRIDE - 1] = 12;
  PredChromaP(f.block());
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(f.At(x, y), 20 + 8 * x) << "chroma plane";
  }
}

// Directional 4x4 modes on hand-worked neighbours: top row t[x] = 10x for
// x = 0..7, left column l[y] = 100 + 20y, corner 50.
TEST(Qz264ePredict, Directional4x4ModesOnKnownNeighbours) {
  Fdec f;
  std::memset(f.buf, 0, sizeof(f.buf));
  for (int32_t i = 0; i < 8; ++i) f.SetTop(i, static_cast<uint8_t>(10 * i));
  for (int32_t i = 0; i < 4; ++i) f.SetLeft(i, static_cast<uint8_t>(100 + 20 * i));
  f.block()[-FDEC_STRIDE - 1] = 50;
  PredI4x4DDL(f.block());
  EXPECT_EQ(f.At(0, 0), 10) << "DDL: (t0 + 2 t1 + t2 + 2) >> 2";
  EXPECT_EQ(f.At(2, 1), 40);
  EXPECT_EQ(f.At(3, 3), (60 + 3 * 70 + 2) >> 2) << "DDL corner";
  PredI4x4DDR(f.block());
  EXPECT_EQ(f.At(0, 0), (0 + 2 * 50 + 100 + 2) >> 2) << "DDR diagonal";
  EXPECT_EQ(f.At(1, 0), (50 + 0 + 10 + 2) >> 2) << "DDR above the diagonal";
  EXPECT_EQ(f.At(0, 1), (50 + 200 + 120 + 2) >> 2) << "DDR below the diagonal";
  PredI4x4VR(f.block());
  EXPECT_EQ(f.At(0, 0), (50 + 0 + 1) >> 1) << "VR zVR 0";
  EXPECT_EQ(f.At(0, 1), (100 + 100 + 0 + 2) >> 2) << "VR zVR -1";
  EXPECT_EQ(f.At(0, 2), (120 + 200 + 50 + 2) >> 2) << "VR zVR -2";
  PredI4x4HD(f.block());
  EXPECT_EQ(f.At(0, 0), (50 + 100 + 1) >> 1) << "HD zHD 0";
  EXPECT_EQ(f.At(1, 0), (100 + 100 + 0 + 2) >> 2) << "HD zHD -1";
  EXPECT_EQ(f.At(2, 0), (10 + 0 + 50 + 2) >> 2) << "HD zHD -2";
  PredI4x4VL(f.block());
  EXPECT_EQ(f.At(0, 0), (0 + 10 + 1) >> 1) << "VL even row";
  EXPECT_EQ(f.At(3, 3), (40 + 100 + 60 + 2) >> 2) << "VL odd row";
  PredI4x4HU(f.block());
  EXPECT_EQ(f.At(0, 0), (100 + 120 + 1) >> 1) << "HU zHU 0";
  EXPECT_EQ(f.At(1, 1), (120 + 2 * 140 + 160 + 2) >> 2) << "HU zHU 3";
  EXPECT_EQ(f.At(3, 2), 160) << "HU zHU 7 is past 5: the last sample";
  EXPECT_EQ(f.At(1, 2), (140 + 3 * 160 + 2) >> 2) << "HU zHU 5";
  EXPECT_EQ(f.At(3, 3), 160);
}

// Copies the neighbours of a block with rows and columns swapped.
void TransposeNeighbours(Fdec& from, Fdec& to, int32_t n) {
  to.block()[-FDEC_STRIDE - 1] = from.block()[-FDEC_STRIDE - 1];
  for (int32_t i = 0; i < n; ++i) {
    to.SetTop(i, from.block()[i * FDEC_STRIDE - 1]);
    to.SetLeft(i, from.block()[i - FDEC_STRIDE]);
  }
}

// HD is VR with the roles of the top row and left column swapped, and DDR is
// its own transpose: a misplaced index in either breaks the symmetry.
TEST(Qz264ePredict, DirectionalModesKeepTheirTransposeSymmetry) {
  Rng rng(7);
  for (int32_t trial = 0; trial < 50; ++trial) {
    Fdec a, b;
    rng.FillBytes(a.buf, sizeof(a.buf));
    std::memset(b.buf, 0, sizeof(b.buf));
    TransposeNeighbours(a, b, 4);
    PredI4x4VR(a.block());
    PredI4x4HD(b.block());
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(a.At(x, y), b.At(y, x)) << "4x4 VR/HD";
    }
    PredI4x4DDR(a.block());
    PredI4x4DDR(b.block());
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(a.At(x, y), b.At(y, x)) << "4x4 DDR";
    }
    // The 8x8 modes on a random edge and on its transpose.
    uint8_t e[PRED8x8_EDGE_SIZE], t[PRED8x8_EDGE_SIZE];
    rng.FillBytes(e, sizeof(e));
    std::memcpy(t, e, sizeof(t));
    for (int32_t i = 0; i < 8; ++i) {
      t[16 + i] = e[14 - i];
      t[14 - i] = e[16 + i];
    }
    QZ264E_predict_8x8_vr_c(a.block(), e);
    QZ264E_predict_8x8_hd_c(b.block(), t);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(a.At(x, y), b.At(y, x)) << "8x8 VR/HD";
    }
    QZ264E_predict_8x8_ddr_c(a.block(), e);
    QZ264E_predict_8x8_ddr_c(b.block(), t);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(a.At(x, y), b.At(y, x)) << "8x8 DDR";
    }
  }
}

// The 8x8 modes on an edge whose entries are the 4x4 neighbours spread out
// agree with the 4x4 equations where both apply (first rows and columns).
TEST(Qz264ePredict, Luma8x8ModesOnKnownEdges) {
  uint8_t edge[PRED8x8_EDGE_SIZE] = {};
  for (int32_t x = 0; x < 16; ++x) edge[16 + x] = static_cast<uint8_t>(8 * x);  // top
  for (int32_t y = 0; y < 8; ++y) edge[14 - y] = static_cast<uint8_t>(200 - 10 * y);  // left
  edge[15] = 100;
  Fdec f;
  std::memset(f.buf, 0, sizeof(f.buf));
  QZ264E_predict_8x8_v_c(f.block(), edge);
  EXPECT_EQ(f.At(5, 7), 40);
  QZ264E_predict_8x8_h_c(f.block(), edge);
  EXPECT_EQ(f.At(7, 5), 150);
  QZ264E_predict_8x8_dc_c(f.block(), edge);
  EXPECT_TRUE(BlockIs(f, 8, 8, (8 * 28 + (1600 - 280) + 8) >> 4));
  QZ264E_predict_8x8_dc_left_c(f.block(), edge);
  EXPECT_TRUE(BlockIs(f, 8, 8, (1600 - 280 + 4) >> 3));
  QZ264E_predict_8x8_dc_top_c(f.block(), edge);
  EXPECT_TRUE(BlockIs(f, 8, 8, (8 * 28 + 4) >> 3));
  QZ264E_predict_8x8_ddl_c(f.block(), edge);
  EXPECT_EQ(f.At(3, 2), 8 * 6) << "DDL on a linear top row is its middle sample";
  EXPECT_EQ(f.At(7, 7), (8 * 14 + 3 * 8 * 15 + 2) >> 2) << "DDL corner";
  QZ264E_predict_8x8_vl_c(f.block(), edge);
  EXPECT_EQ(f.At(7, 7), (80 + 2 * 88 + 96 + 2) >> 2) << "VL reaches the top-right row";
  QZ264E_predict_8x8_hu_c(f.block(), edge);
  EXPECT_EQ(f.At(1, 6), (140 + 3 * 130 + 2) >> 2) << "HU zHU 13";
  EXPECT_EQ(f.At(7, 7), 130) << "HU past 13: the last left sample";
  EXPECT_EQ(f.At(0, 0), (200 + 190 + 1) >> 1);
}

TEST(Qz264ePredict, EdgeFilterBuildsTheStandardsReferenceSamples) {
  Fdec f;
  Rng rng(8);
  rng.FillBytes(f.buf, sizeof(f.buf));
  auto t = [&](int32_t x) { return static_cast<int32_t>(f.block()[x - FDEC_STRIDE]); };
  auto l = [&](int32_t y) { return static_cast<int32_t>(f.block()[y * FDEC_STRIDE - 1]); };
  const int32_t lt = f.block()[-FDEC_STRIDE - 1];
  uint8_t edge[PRED8x8_EDGE_SIZE];
  std::memset(edge, 0xEE, sizeof(edge));
  QZ264E_predict_8x8_filter_c(f.block(), edge, MB_TOPLEFT | MB_TOPRIGHT,
                              PRED_EDGE_LEFT | PRED_EDGE_TOP | PRED_EDGE_TOPRIGHT);
  EXPECT_EQ(edge[15], (t(0) + 2 * lt + l(0) + 2) >> 2);
  EXPECT_EQ(edge[14], (lt + 2 * l(0) + l(1) + 2) >> 2);
  EXPECT_EQ(edge[10], (l(3) + 2 * l(4) + l(5) + 2) >> 2);
  EXPECT_EQ(edge[7], (l(6) + 3 * l(7) + 2) >> 2);
  EXPECT_EQ(edge[16], (lt + 2 * t(0) + t(1) + 2) >> 2);
  EXPECT_EQ(edge[23], (t(6) + 2 * t(7) + t(8) + 2) >> 2);
  EXPECT_EQ(edge[24], (t(7) + 2 * t(8) + t(9) + 2) >> 2);
  EXPECT_EQ(edge[30], (t(13) + 2 * t(14) + t(15) + 2) >> 2);
  EXPECT_EQ(edge[31], (t(14) + 3 * t(15) + 2) >> 2);
  EXPECT_EQ(edge[32], edge[31]);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(edge[i], 0xEE) << "entry " << i << " is never written";

  // Without the corner and the top-right: the ends repeat their own sample,
  // and a requested but missing top-right row is the unfiltered t(7).
  std::memset(edge, 0xEE, sizeof(edge));
  QZ264E_predict_8x8_filter_c(f.block(), edge, 0, PRED_EDGE_LEFT | PRED_EDGE_TOP | PRED_EDGE_TOPRIGHT);
  EXPECT_EQ(edge[14], (3 * l(0) + l(1) + 2) >> 2);
  EXPECT_EQ(edge[16], (3 * t(0) + t(1) + 2) >> 2);
  EXPECT_EQ(edge[23], (t(6) + 3 * t(7) + 2) >> 2);
  for (int32_t i = 24; i <= 32; ++i) EXPECT_EQ(edge[i], t(7)) << "missing top-right entry " << i;

  // Only the parts asked for are built.
  std::memset(edge, 0xEE, sizeof(edge));
  QZ264E_predict_8x8_filter_c(f.block(), edge, MB_TOPLEFT | MB_TOPRIGHT, PRED_EDGE_TOP);
  EXPECT_EQ(edge[14], 0xEE) << "left column built without being asked";
  EXPECT_EQ(edge[24], 0xEE) << "top-right row built without being asked";
  EXPECT_NE(edge[16], 0xEE);
}

TEST(Qz264ePredict, FlatNeighboursGiveAFlatPredictionInEveryMode) {
  Fdec f;
  std::memset(f.buf, 77, sizeof(f.buf));
  uint8_t edge[PRED8x8_EDGE_SIZE];
  QZ264E_predict_8x8_filter_c(f.block(), edge, MB_TOPLEFT | MB_TOPRIGHT,
                              PRED_EDGE_LEFT | PRED_EDGE_TOP | PRED_EDGE_TOPRIGHT);
  KernelFxnTable t{};
  InitPredictFxn(&t, 0);
  for (int32_t m = 0; m < I_PRED_16x16_DC_128; ++m) {
    std::memset(f.buf, 77, sizeof(f.buf));
    t.predict.predict_16x16[m](f.block());
    EXPECT_TRUE(BlockIs(f, 16, 16, 77)) << "16x16 mode " << m;
    std::memset(f.buf, 77, sizeof(f.buf));
    t.predict.predict_8x8c[m](f.block());
    EXPECT_TRUE(BlockIs(f, 8, 8, 77)) << "chroma mode " << m;
  }
  for (int32_t m = 0; m < I_PRED_4x4_DC_128; ++m) {
    std::memset(f.buf, 77, sizeof(f.buf));
    t.predict.predict_4x4[m](f.block());
    EXPECT_TRUE(BlockIs(f, 4, 4, 77)) << "4x4 mode " << m;
    std::memset(f.buf, 0, sizeof(f.buf));
    t.predict.predict_8x8[m](f.block(), edge);
    EXPECT_TRUE(BlockIs(f, 8, 8, 77)) << "8x8 mode " << m;
  }
}

}  // namespace
}  // namespace qz264e
