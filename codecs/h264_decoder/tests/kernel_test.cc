// The kernel table checked slot by slot against the standard's equations
// (testing/h264_reference.h) on random samples, with guard bytes around
// every output; the dequantisation tables and the CAVLC code tables.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/common/h264d_context.h"
#include "codecs/h264_decoder/deblock/deblock.h"
#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "codecs/h264_decoder/macroblock/cavlc_tables.h"
#include "codecs/h264_decoder/macroblock/dequant.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_reference.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"
#include "support/simd/cpu_features.h"
#include "support/testing/alloc_counter.h"

namespace {

// Runs the entries of the decoder's kernel tables on seeded random samples and compares them with
// expected results. The plain table is checked first, against reference equations or numbers
// worked out by hand; the NEON and x86 tables are then checked against the plain one, so their
// correctness rests on those earlier tests. Inputs live in 64x64 areas and outputs either in
// guarded buffers or in a copy of the same area, which lets a comparison also catch writes outside
// the block. A final decoder test runs whole pictures through both the plain and the NEON table,
// and the last test looks up each listed CAVLC code in its table.
constexpr int kStride = 64;
constexpr int kRows = 64;
// A stray write that happens to store this same value goes unnoticed, so the guards rely on varied
// sample data.
constexpr uint8_t kGuard = 0xA5;

// A 64x64 sample area; blocks sit at (24, 24) so every tap stays inside.
struct Area {
  // Held in a vector, so copying an Area copies its samples. The tests use this to keep an
  // unfiltered original beside the one a kernel changes in place.
  std::vector<uint8_t> s = std::vector<uint8_t>(kStride * kRows);
  // Samples fall in 0 to spread - 1. Construction always takes 4096 draws from the generator, so
  // adding or removing an Area shifts the random input of everything after it in that test.
  explicit Area(std::mt19937& rng, int spread = 256) {
    for (auto& v : s) v = static_cast<uint8_t>(rng() % spread);
  }
  uint8_t* At(int x, int y) { return s.data() + y * kStride + x; }
};

// Output block with guard bytes on every side.
struct Guarded {
  std::vector<uint8_t> buf = std::vector<uint8_t>(kStride * kRows, kGuard);
  // The block starts at (8, 8), which leaves 8 guard samples above and to the left. A block 16
  // wide has 40 more on its right.
  uint8_t* Block() { return buf.data() + 8 * kStride + 8; }
  bool GuardsIntact(int w, int h) const {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kStride; ++x) {
        const bool inside = y >= 8 && y < 8 + h && x >= 8 && x < 8 + w;
        if (!inside && buf[y * kStride + x] != kGuard) return false;
      }
    }
    return true;
  }
};

const QZ264D_KernelTable& Kt() { return qz264d::plain_kernel_table(); }

TEST(KernelTest, QuarterSampleInterpolationAtEveryPosition) {
  std::mt19937 rng(7);
  // The first table index selects the block width in this order. The second packs the
  // quarter-sample offset as x + 4 * y, so position 6 is (2, 1).
  const int widths[4] = {16, 8, 4, 2};
  for (int trial = 0; trial < 4; ++trial) {
    Area src(rng, trial == 3 ? 2 : 256);  // the last trial is nearly flat
    if (trial == 3) {
      // Turns the samples 0 and 1 into 0 and 255, which push the six-tap sums past both ends of
      // the sample range and so exercise the clipping.
      for (auto& v : src.s) v = static_cast<uint8_t>(v * 255);
    }
    const h264_ref::RefPlane plane{src.s.data(), kStride, kStride, kRows};
    for (int row = 0; row < 4; ++row) {
      const int w = widths[row];
      for (int pos = 0; pos < 16; ++pos) {
        Guarded dst;
        // The destination shares the source's stride.
        Kt().qpel[row][pos](dst.Block(), src.At(24, 24), kStride);
        ASSERT_TRUE(dst.GuardsIntact(w, w)) << "width " << w << " position " << pos;
        for (int y = 0; y < w; ++y) {
          for (int x = 0; x < w; ++x) {
            const int want = h264_ref::LumaSample(plane, 24 + x, 24 + y, pos % 4, pos / 4);
            ASSERT_EQ(dst.Block()[y * kStride + x], want)
                << "width " << w << " position (" << pos % 4 << "," << pos / 4 << ") sample " << x
                << "," << y << " trial " << trial;
          }
        }
      }
    }
  }
}

TEST(KernelTest, CentreSampleComesFromUnroundedSums) {
  std::vector<uint8_t> src(kStride * kRows, 0);
  src[24 * kStride + 24] = 255;
  Guarded dst;
  // The lone 255 falls under one tap of weight 20: (20 * 255 + 16) >> 5 is 5116 >> 5, or 159.
  Kt().qpel[1][2](dst.Block(), src.data() + 24 * kStride + 24, kStride);
  EXPECT_EQ(dst.Block()[0], 159) << "half sample beside a lone 255";
  // Filtering in both directions without rounding in between gives (20 * 20 * 255 + 512) >> 10 =
  // 100. Starting from the rounded 159 would give (20 * 159 + 16) >> 5 = 99, so this sample tells
  // the two methods apart.
  Kt().qpel[1][10](dst.Block(), src.data() + 24 * kStride + 24, kStride);
  EXPECT_EQ(dst.Block()[0], 100) << "centre sample from unrounded sums";
  // (159 + 100 + 1) >> 1 is 130; an average that rounds down would give 129.
  Kt().qpel[1][6](dst.Block(), src.data() + 24 * kStride + 24, kStride);
  EXPECT_EQ(dst.Block()[0], 130) << "position (2,1) averages them rounding up";
}

TEST(KernelTest, ChromaInterpolationAtEveryEighth) {
  std::mt19937 rng(8);
  Area src(rng);
  const h264_ref::RefPlane plane{src.s.data(), kStride, kStride, kRows};
  const int widths[3] = {8, 4, 2};
  for (int k = 0; k < 3; ++k) {
    for (int my = 0; my < 8; ++my) {
      for (int mx = 0; mx < 8; ++mx) {
        Guarded dst;
        // The height is a separate argument of the kernel. Width 8 runs with 4 rows here, so a
        // kernel that assumed square blocks would write into the guards.
        const int h = widths[k] == 8 ? 4 : widths[k];
        Kt().chroma_mc[k](dst.Block(), src.At(24, 24), kStride, h, mx, my);
        ASSERT_TRUE(dst.GuardsIntact(widths[k], h)) << "width " << widths[k];
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < widths[k]; ++x) {
            ASSERT_EQ(dst.Block()[y * kStride + x], h264_ref::ChromaSample(plane, 24 + x, 24 + y, mx, my))
                << "width " << widths[k] << " mx " << mx << " my " << my;
          }
        }
      }
    }
  }
}

TEST(KernelTest, InverseTransform4x4AddsTheStandardResidual) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    int d[4][4];
    int16_t coef[16];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        d[i][j] = static_cast<int>(rng() % 2001) - 1000;
        // The kernel takes its coefficients column by column, so row i, column j goes to 4 * j +
        // i. The coefficient d[0][1] lands at index 4; filling row by row would transpose the
        // residual.
        coef[4 * j + i] = static_cast<int16_t>(d[i][j]);
      }
    }
    int r[4][4];
    h264_ref::Transform4x4(d, r);
    Area pred(rng);
    // The kernel adds the residual in place, so the untouched prediction has to be kept for
    // computing the expected samples.
    Area out = pred;
    Kt().idct4x4_add(out.At(8, 8), coef, kStride);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        ASSERT_EQ(*out.At(8 + j, 8 + i), h264_ref::Clip1(*pred.At(8 + j, 8 + i) + r[i][j]))
            << "trial " << trial << " row " << i << " column " << j;
      }
    }
  }
}

TEST(KernelTest, InverseTransform8x8OfOneBasisFunction) {
  // d[0][1] alone: each row is the second basis row of the 8-point
  // transform (12 10 6 3 -3 -6 -10 -12) scaled by the DC column.
  int16_t coef[64] = {};
  // Stored by columns as well, so index 8 is row 0, column 1. The value 512 makes the first sample
  // 512 * 12 / 8 = 768 = 64 * 12, and the final (768 + 32) >> 6 returns exactly 12.
  coef[8 * 1 + 0] = 64 * 8;  // horizontal frequency 1
  std::vector<uint8_t> px(16 * 8, 128);
  Kt().idct8x8_add(px.data(), coef, 16);
  const int basis[8] = {12, 10, 6, 3, -3, -6, -10, -12};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The row pass gives 64 x basis; each column then carries only its
      // DC term, so every row repeats it before (v + 32) >> 6.
      const int v = (64 * basis[x] + 32) >> 6;
      EXPECT_EQ(px[y * 16 + x], h264_ref::Clip1(128 + v)) << "sample " << x << "," << y;
    }
  }
}

TEST(KernelTest, DcTransformsMatchTheStandardScaling) {
  qz264d::DequantTables dq{};
  for (auto& list : dq.weights4x4) {
    for (auto& w : list) w = 16;
  }
  // Derives the scaling rows from the weights, so the weights must be filled in before this call
  // and the rows read after it. A weight of 16 throughout is the flat matrix.
  qz264d::CalculateQuant4x4Param(&dq);
  std::mt19937 rng(10);
  for (int qp = 0; qp <= 51; ++qp) {
    int c[4][4];
    int16_t coef[256] = {};
    // Maps a DC's raster place to the number of its 4x4 block. Blocks lie 16 coefficients apart
    // with the DC first, so row 0, column 2 is block 4 and its DC sits at coef[64].
    static const int kRasterToBlock[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        // Levels small enough for the scaled values to fit 16 bits.
        const int spread = qp < 30 ? 30 : 2;
        c[i][j] = static_cast<int>(rng() % (2 * spread + 1)) - spread;
        coef[16 * kRasterToBlock[4 * i + j]] = static_cast<int16_t>(c[i][j]);
      }
    }
    int dc[4][4];
    h264_ref::LumaDc(c, qp, dc);
    Kt().luma_dc_dequant(coef, static_cast<int32_t>(qz264d::dequant_row(&dq, 0, qp)[0]));
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        ASSERT_EQ(coef[16 * kRasterToBlock[4 * i + j]], dc[i][j]) << "luma DC at QP " << qp;
      }
    }
    int cc[2][2] = {{static_cast<int>(rng() % 41) - 20, static_cast<int>(rng() % 41) - 20},
                    {static_cast<int>(rng() % 41) - 20, static_cast<int>(rng() % 41) - 20}};
    // One chroma component: four blocks of 16 coefficients whose DCs form the 2x2 matrix in raster
    // order.
    int16_t chroma[64] = {};
    chroma[0] = static_cast<int16_t>(cc[0][0]);
    chroma[16] = static_cast<int16_t>(cc[0][1]);
    chroma[32] = static_cast<int16_t>(cc[1][0]);
    chroma[48] = static_cast<int16_t>(cc[1][1]);
    int cdc[2][2];
    // Chroma QP reaches at most 39 in the standard's mapping, so the rounds for QP 40 to 51 repeat
    // 39 with new levels.
    const int qpc = qp > 39 ? 39 : qp;
    h264_ref::ChromaDc(cc, qpc, cdc);
    Kt().chroma_dc_dequant(chroma, static_cast<int32_t>(qz264d::dequant_row(&dq, 1, qpc)[0]));
    EXPECT_EQ(chroma[0], cdc[0][0]) << "chroma DC at QPc " << qpc;
    EXPECT_EQ(chroma[16], cdc[0][1]);
    EXPECT_EQ(chroma[32], cdc[1][0]);
    EXPECT_EQ(chroma[48], cdc[1][1]);
  }
}

TEST(KernelTest, AcScalingMatchesTheStandard) {
  qz264d::DequantTables dq{};
  for (auto& list : dq.weights4x4) {
    for (auto& w : list) w = 16;
  }
  qz264d::CalculateQuant4x4Param(&dq);
  // The rows carry six fractional bits: 10 * 16 * 4 = 640, and 640 / 64 is the factor 10 that the
  // standard gives for QP 0 at this position.
  EXPECT_EQ(qz264d::dequant_row(&dq, 0, 0)[0], 640u);
  // QP 51 splits into 8 full doublings and remainder 3, whose factor at (1,1) is 23. So 23 * 16 *
  // 4 = 1472, shifted left by 8, is 376832.
  EXPECT_EQ(qz264d::dequant_row(&dq, 0, 51)[5], 376832u) << "QP 51, position (1,1)";
  for (int qp = 0; qp <= 51; ++qp) {
    for (int k = 0; k < 16; ++k) {
      // Levels alternate in sign and grow with the position: 3, -4, 5 and so on to -18. Negative
      // ones show whether the rounding before the shift agrees.
      const int level = (k % 2 == 0 ? 1 : -1) * (k + 3);
      // Widening the level first keeps its sign in the product even where the table entry is
      // unsigned.
      const int64_t got = (static_cast<int64_t>(level) * qz264d::dequant_row(&dq, 3, qp)[k] + 32) >> 6;
      ASSERT_EQ(got, h264_ref::Scale4x4(level, qp, k % 4, k / 4)) << "QP " << qp << " position " << k;
    }
  }
}

// Collects the samples around a block in the form the reference predictors take. It reads 16
// samples above whatever the size, so for a 4x4 block entries 4 to 7 are the top-right neighbours.
// Left entries past the block height repeat its last row; with size 4, entries 4 to 15 all equal
// the sample beside row 3.
void IntraNeighbours(Area& a, int x0, int y0, int size, h264_ref::Neighbours* n) {
  for (int i = 0; i < 16; ++i) {
    n->top[i] = *a.At(x0 + i, y0 - 1);
    n->left[i] = *a.At(x0 - 1, y0 + (i < size ? i : size - 1));
  }
  n->corner = *a.At(x0 - 1, y0 - 1);
}

TEST(KernelTest, Intra4x4PredictorsForEveryModeAndNeighbourSet) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    for (int mode = 0; mode < 9; ++mode) {
      for (int avail = 0; avail < 8; ++avail) {
        Area a(rng);
        h264_ref::Neighbours n{};
        // Neighbours are gathered before the kernel runs, and the kernel then predicts inside the
        // same area, reading its neighbours straight from the surrounding samples.
        IntraNeighbours(a, 24, 24, 4, &n);
        // Without top-right samples the standard repeats the last sample above the block. The
        // reference gets that substitution done here, while the kernel has only the flag and must
        // do it itself.
        if ((avail & qz264d::kAvailTopRight) == 0) {
          for (int i = 4; i < 8; ++i) n.top[i] = n.top[3];
        }
        int pred[4][4];
        h264_ref::Intra4x4(mode, n, avail & 1, (avail >> 1) & 1, pred);
        Kt().pred4x4[mode](a.At(24, 24), kStride, avail);
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 4; ++x) {
            ASSERT_EQ(*a.At(24 + x, 24 + y), pred[y][x]) << "mode " << mode << " avail " << avail;
          }
        }
      }
    }
  }
}

TEST(KernelTest, Intra16x16AndChromaPredictors) {
  std::mt19937 rng(12);
  // Pairs the standard's mode number with the table slot that implements it. The two differ for
  // DC, which has one slot per neighbour set: 6 with both sides, 5 with left only, 4 with top only
  // and 7 with neither.
  struct Case {
    int mode;
    int slot;
    int left, top;
  } luma[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {3, 3, 1, 1}, {2, 6, 1, 1}, {2, 5, 1, 0}, {2, 4, 0, 1}, {2, 7, 0, 0}};
  for (int trial = 0; trial < 10; ++trial) {
    for (const Case& c : luma) {
      Area a(rng);
      h264_ref::Neighbours n{};
      IntraNeighbours(a, 24, 24, 16, &n);
      int pred[16][16];
      h264_ref::Intra16x16(c.mode, n, c.left, c.top, pred);
      Kt().pred16x16[c.slot](a.At(24, 24), kStride);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          ASSERT_EQ(*a.At(24 + x, 24 + y), pred[y][x]) << "16x16 mode " << c.mode << " slot " << c.slot;
        }
      }
    }
  }
  // For chroma, DC is mode 0 and not 2, but it uses the same four slots, 4 to 7, for the same
  // neighbour sets.
  Case chroma[] = {{1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}, {0, 6, 1, 1}, {0, 5, 1, 0}, {0, 4, 0, 1}, {0, 7, 0, 0}};
  for (int trial = 0; trial < 10; ++trial) {
    for (const Case& c : chroma) {
      Area cb(rng);
      // Cb and Cr get different random samples, so a kernel that mixed up the two planes or
      // predicted both from one would fail.
      Area cr(rng);
      h264_ref::Neighbours ncb{}, ncr{};
      IntraNeighbours(cb, 24, 24, 8, &ncb);
      IntraNeighbours(cr, 24, 24, 8, &ncr);
      int pcb[8][8], pcr[8][8];
      h264_ref::IntraChroma(c.mode, ncb, c.left, c.top, pcb);
      h264_ref::IntraChroma(c.mode, ncr, c.left, c.top, pcr);
      Kt().pred_chroma[c.slot](cb.At(24, 24), cr.At(24, 24), kStride);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          ASSERT_EQ(*cb.At(24 + x, 24 + y), pcb[y][x]) << "chroma mode " << c.mode << " slot " << c.slot;
          ASSERT_EQ(*cr.At(24 + x, 24 + y), pcr[y][x])
              << "chroma mode " << c.mode << " slot " << c.slot << " sample " << x << "," << y;
        }
      }
    }
  }
}

TEST(KernelTest, Intra8x8FiltersItsReferences) {
  // A top row of 0, 100, 0, 100, ... with the top-left missing: the first
  // filtered sample is (3 p[0] + p[1] + 2) >> 2.
  std::vector<uint8_t> px(32 * 32, 0);
  uint8_t* blk = px.data() + 8 * 32 + 8;
  for (int x = -1; x < 16; ++x) blk[x - 32] = static_cast<uint8_t>(x >= 0 && (x & 1) ? 100 : 0);
  Kt().pred8x8l[0](blk, 0, 1, 32);  // vertical
  EXPECT_EQ(blk[0], (3 * 0 + 100 + 2) >> 2);
  // Sample 1 is a 100 between two zeros and comes out as 202 >> 2 = 50. An unfiltered vertical
  // prediction would give 100 here, and 0 instead of 25 at sample 0.
  EXPECT_EQ(blk[1], (0 + 200 + 0 + 2) >> 2);
  // Read in the last row, to show that the filtered value is carried down the whole block.
  EXPECT_EQ(blk[7 * 32 + 2], (100 + 0 + 100 + 2) >> 2);
}

int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }

// The standard's luma filter of one line with bS < 4 (8.7.2.3).
void RefLumaLine(int* p, int* q, int alpha, int beta, int tc0) {
  if (!(std::abs(p[0] - q[0]) < alpha && std::abs(p[1] - p[0]) < beta && std::abs(q[1] - q[0]) < beta)) {
    return;
  }
  const int ap = std::abs(p[2] - p[0]);
  const int aq = std::abs(q[2] - q[0]);
  const int tc = tc0 + (ap < beta) + (aq < beta);
  // With p = 100, 100, 100 and q = 108, 108, 108, tc0 = 1 and both sides flat, tc is 3. The step
  // is (32 - 8 + 4) >> 3 = 3, so the edge samples become 103 and 105.
  const int delta = Clip3(-tc, tc, (((q[0] - p[0]) * 4) + (p[1] - q[1]) + 4) >> 3);
  // The new edge samples wait in locals because the updates of p[1] and q[1] below need the old
  // p[0] and q[0]. Storing them at once would change those results.
  const int p0 = h264_ref::Clip1(p[0] + delta);
  const int q0 = h264_ref::Clip1(q[0] - delta);
  // The second sample is limited by tc0 and not by the widened tc. For the values 100 and 108 with
  // tc0 = 1, (100 + 104 - 200) >> 1 is 2, clipped to 1, so p[1] becomes 101.
  if (ap < beta) p[1] += Clip3(-tc0, tc0, (p[2] + ((p[0] + q[0] + 1) >> 1) - (p[1] * 2)) >> 1);
  if (aq < beta) q[1] += Clip3(-tc0, tc0, (q[2] + ((p[0] + q[0] + 1) >> 1) - (q[1] * 2)) >> 1);
  p[0] = p0;
  q[0] = q0;
}

TEST(KernelTest, NormalLumaFilterAcrossBothEdgeDirections) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 300; ++trial) {
    // Starts at 16 because the standard's alpha is 0 below that index and no line would be
    // filtered.
    const int index_a = 16 + static_cast<int>(rng() % 36);
    const int alpha = qz264d::kAlphaTable[index_a];
    const int beta = qz264d::kBetaTable[index_a];
    int8_t tc0[4];
    // About one segment in four gets -1, which switches it off; the others get 0 to 13.
    for (auto& t : tc0) t = static_cast<int8_t>(static_cast<int>(rng() % 4) == 0 ? -1 : rng() % 14);
    Area vert(rng, 64);  // small spread: most lines pass the thresholds
    // Moves the samples to 96 to 159, far enough from 0 and 255 that the final clip to the sample
    // range plays no part in this test.
    for (auto& v : vert.s) v = static_cast<uint8_t>(v + 96);
    Area horz = vert;
    Area expect = vert;
    Kt().lf_luma_vedge(vert.At(24, 24), kStride, alpha, beta, tc0);
    for (int line = 0; line < 16; ++line) {
      int p[3], q[3];
      for (int k = 0; k < 3; ++k) {
        // Reads the lines from the untouched copy, since the kernel has already changed the other
        // one.
        p[k] = *expect.At(23 - k, 24 + line);
        q[k] = *expect.At(24 + k, 24 + line);
      }
      if (tc0[line / 4] >= 0) RefLumaLine(p, q, alpha, beta, tc0[line / 4]);
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(*vert.At(23 - k, 24 + line), p[k]) << "vertical edge, line " << line << " p" << k;
        ASSERT_EQ(*vert.At(24 + k, 24 + line), q[k]) << "vertical edge, line " << line << " q" << k;
      }
    }
    // The same samples transposed through the horizontal-edge kernel.
    Area t(rng);
    // Overwrites the whole area with the unfiltered samples, rows and columns swapped. The block
    // origin (24, 24) lies on the diagonal and stays put, so the same strengths apply to the same
    // segments.
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kStride; ++x) *t.At(x, y) = *horz.At(y, x);
    Kt().lf_luma_hedge(t.At(24, 24), kStride, alpha, beta, tc0);
    // The window covers all 16 lines of the edge and four samples on its near side, so changes
    // beyond the filtered samples show up too.
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 40; ++x)
        ASSERT_EQ(*t.At(x, y), *vert.At(y, x)) << "horizontal edge differs from the vertical one";
  }
}

TEST(KernelTest, SegmentsWithoutStrengthStayUnchanged) {
  std::mt19937 rng(14);
  // Samples of 0 to 7 pass every threshold with alpha 255 and beta 18, so the strength of -1 is
  // the only thing that can hold the filter back.
  Area a(rng, 8);
  Area before = a;
  const int8_t tc0[4] = {-1, -1, 0, 0};
  Kt().lf_luma_vedge(a.At(24, 24), kStride, 255, 18, tc0);
  // Only the first two segments are compared. A luma strength of 0 still filters, because each
  // flat side adds 1 to the clipping range.
  for (int line = 0; line < 8; ++line) {
    for (int x = 20; x < 28; ++x) {
      ASSERT_EQ(*a.At(x, 24 + line), *before.At(x, 24 + line)) << "segment with tc0 -1 changed";
    }
  }
  const int8_t tc[4] = {0, 0, 0, 0};
  Area c = before;
  // The chroma filter takes its limit as passed, without additions for flat sides, so 0 clips the
  // step to nothing.
  Kt().lf_chroma_vedge(c.At(24, 24), kStride, 255, 18, tc);
  EXPECT_EQ(c.s, before.s) << "chroma tc 0 must leave the edge";
}

// ---------------------------------------------------------------- NEON
// Every NEON entry against the plain kernel of its slot, bit for bit, on
// random, nearly flat and extreme samples, with guard bytes around every
// output. The NEON kernels run natively on ARM and through SIMDe elsewhere.

const QZ264D_KernelTable& Neon() { return qz264d::neon_kernel_table(); }

// Fills an area with one of the sample patterns the NEON checks draw from.
void FillPattern(Area& a, std::mt19937& rng, int pattern) {
  for (size_t i = 0; i < a.s.size(); ++i) {
    const int x = static_cast<int>(i % kStride), y = static_cast<int>(i / kStride);
    // Pattern 2 is a checkerboard of 0 and 255 and draws nothing from the generator. The last case
    // stays within 3 of either end, so small steps can cross the sample range.
    switch (pattern) {
      case 0: a.s[i] = static_cast<uint8_t>(rng()); break;                        // anything
      case 1: a.s[i] = static_cast<uint8_t>(120 + rng() % 12); break;             // nearly flat
      case 2: a.s[i] = ((x ^ y) & 1) ? 255 : 0; break;                            // extremes
      default: a.s[i] = static_cast<uint8_t>(rng() % 2 ? 255 - rng() % 4 : rng() % 4); break;
    }
  }
}

TEST(NeonKernelTest, QuarterSampleKernelsMatchThePlainOnes) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 24; ++trial) {
    Area src(rng);
    FillPattern(src, rng, trial % 4);
    // Rows 0 and 1 (widths 16 and 8) have NEON entries; the others must
    // match trivially and are checked for the guards all the same.
    for (int row = 0; row < 4; ++row) {
      const int w = 16 >> row;
      for (int pos = 0; pos < 16; ++pos) {
        Guarded a, b;
        Kt().qpel[row][pos](a.Block(), src.At(24, 24), kStride);
        Neon().qpel[row][pos](b.Block(), src.At(24, 24), kStride);
        // The guard check comes first to name an overrun clearly; comparing whole buffers would
        // report it only as a mismatch.
        ASSERT_TRUE(b.GuardsIntact(w, w)) << "width " << w << " position " << pos << " wrote outside its block";
        ASSERT_EQ(a.buf, b.buf) << "width " << w << " position (" << pos % 4 << "," << pos / 4 << ") pattern "
                                << trial % 4;
      }
    }
  }
}

// The x86 table (every set this processor has) against the plain one, the
// same way: every position of every width, guards around each block.
// Both x86 rows: every set-up this processor has (AVX2 over SSE2 for width
// 16), and the SSE2 set-ups alone.
TEST(X86KernelTest, QuarterSampleKernelsMatchThePlainOnes) {
  const struct {
    const char* name;
    const QZ264D_KernelTable& table;
  } tables[] = {{"x86", qz264d::x86_kernel_table()}, {"SSE2", qz264d::x86_sse2_kernel_table()}};
  // Equal output cannot show that the wider code runs, so the addresses are compared as well.
  // Without AVX2 on the processor there is nothing to tell apart and the check is skipped.
  if (rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) {
    EXPECT_NE(tables[0].table.qpel[0][10], tables[1].table.qpel[0][10]) << "the AVX2 row is not installed";
  }
  std::mt19937 rng(37);
  for (int trial = 0; trial < 24; ++trial) {
    Area src(rng);
    FillPattern(src, rng, trial % 4);
    for (const auto& t : tables) {
      for (int row = 0; row < 4; ++row) {
        const int w = 16 >> row;
        for (int pos = 0; pos < 16; ++pos) {
          Guarded a, b;
          Kt().qpel[row][pos](a.Block(), src.At(24, 24), kStride);
          t.table.qpel[row][pos](b.Block(), src.At(24, 24), kStride);
          ASSERT_TRUE(b.GuardsIntact(w, w)) << t.name << " width " << w << " position " << pos
                                            << " wrote outside its block";
          ASSERT_EQ(a.buf, b.buf) << t.name << " width " << w << " position (" << pos % 4 << "," << pos / 4
                                  << ") pattern " << trial % 4;
        }
      }
    }
  }
}

TEST(X86KernelTest, InverseTransformsMatchThePlainOnes) {
  const QZ264D_KernelTable& x86 = qz264d::x86_kernel_table();
  std::mt19937 rng(38);
  for (int trial = 0; trial < 400; ++trial) {
    // Every fourth trial covers the whole 16-bit range, -32768 to 32767; the others stay within
    // -2000 to 2000.
    const int range = trial % 4 == 0 ? 65536 : 4001;
    for (int n : {4, 8}) {
      int16_t ca[64], cb[64];
      for (int i = 0; i < n * n; ++i) ca[i] = static_cast<int16_t>(static_cast<int>(rng() % range) - range / 2);
      if (trial % 8 == 1) {  // only the DC, or only the highest frequency, at the extremes
        std::memset(ca, 0, sizeof(ca));
        // The divisions step through four cases over 32 trials. Trial 1 sets the DC to 32767,
        // trial 9 the last coefficient to 32767, trial 17 the DC to -32768 and trial 25 the last
        // one to -32768.
        ca[(trial / 8) % 2 == 0 ? 0 : n * n - 1] = (trial / 16) % 2 == 0 ? 32767 : -32768;
      }
      // Each kernel gets its own coefficients, because a transform may clear its input and would
      // leave nothing for the second one.
      std::memcpy(cb, ca, sizeof(cb));
      Guarded a, b;
      Area pred(rng);
      FillPattern(pred, rng, trial % 4);
      for (int y = 0; y < n; ++y) {
        // Both blocks start from the same prediction, since the transforms add to what is already
        // there.
        std::memcpy(a.Block() + y * kStride, pred.At(24, 24 + y), n);
        std::memcpy(b.Block() + y * kStride, pred.At(24, 24 + y), n);
      }
      (n == 4 ? Kt().idct4x4_add : Kt().idct8x8_add)(a.Block(), ca, kStride);
      (n == 4 ? x86.idct4x4_add : x86.idct8x8_add)(b.Block(), cb, kStride);
      ASSERT_TRUE(b.GuardsIntact(n, n)) << n << "x" << n << " wrote outside its block";
      ASSERT_EQ(a.buf, b.buf) << n << "x" << n << " trial " << trial;
    }
  }
}

TEST(X86KernelTest, ChromaKernelsMatchThePlainOnesAtEveryEighth) {
  const QZ264D_KernelTable& x86 = qz264d::x86_kernel_table();
  std::mt19937 rng(39);
  const int widths[3] = {8, 4, 2};
  for (int trial = 0; trial < 4; ++trial) {
    Area src(rng);
    FillPattern(src, rng, trial);
    for (int k = 0; k < 3; ++k) {
      // Every width runs with all three heights, so row loops that handle several rows at a time
      // are also tested on the shortest block.
      for (int h : {2, 4, 8}) {
        for (int my = 0; my < 8; ++my) {
          for (int mx = 0; mx < 8; ++mx) {
            Guarded a, b;
            Kt().chroma_mc[k](a.Block(), src.At(24, 24), kStride, h, mx, my);
            x86.chroma_mc[k](b.Block(), src.At(24, 24), kStride, h, mx, my);
            ASSERT_TRUE(b.GuardsIntact(widths[k], h)) << "width " << widths[k] << " wrote outside its block";
            ASSERT_EQ(a.buf, b.buf) << "width " << widths[k] << " rows " << h << " mx " << mx << " my " << my;
          }
        }
      }
    }
  }
}

TEST(NeonKernelTest, ChromaKernelsMatchThePlainOnesAtEveryEighth) {
  std::mt19937 rng(32);
  const int widths[3] = {8, 4, 2};
  for (int trial = 0; trial < 4; ++trial) {
    Area src(rng);
    FillPattern(src, rng, trial);
    for (int k = 0; k < 3; ++k) {
      for (int h : {2, 4, 8}) {
        for (int my = 0; my < 8; ++my) {
          for (int mx = 0; mx < 8; ++mx) {
            Guarded a, b;
            Kt().chroma_mc[k](a.Block(), src.At(24, 24), kStride, h, mx, my);
            // Offsets of 0 are included in both directions, so shortcuts for whole-sample or
            // one-directional positions are compared too.
            Neon().chroma_mc[k](b.Block(), src.At(24, 24), kStride, h, mx, my);
            ASSERT_TRUE(b.GuardsIntact(widths[k], h)) << "width " << widths[k] << " wrote outside its block";
            ASSERT_EQ(a.buf, b.buf) << "width " << widths[k] << " rows " << h << " mx " << mx << " my " << my;
          }
        }
      }
    }
  }
}

TEST(NeonKernelTest, InverseTransformMatchesThePlainOneAndClearsItsCoefficients) {
  std::mt19937 rng(33);
  for (int trial = 0; trial < 400; ++trial) {
    // Dequantised ranges and, every fourth trial, any 16-bit value (a
    // corrupt stream): the samples must still agree.
    const int range = trial % 4 == 0 ? 65536 : 4001;
    int16_t coef[16];
    for (auto& c : coef) c = static_cast<int16_t>(static_cast<int>(rng() % range) - range / 2);
    int16_t ca[16], cb[16];
    std::memcpy(ca, coef, sizeof(ca));
    std::memcpy(cb, coef, sizeof(cb));
    Area a(rng);
    FillPattern(a, rng, trial % 4);
    Area b = a;
    Kt().idct4x4_add(a.At(24, 24), ca, kStride);
    Neon().idct4x4_add(b.At(24, 24), cb, kStride);
    ASSERT_EQ(a.s, b.s) << "trial " << trial;
    // The kernel must hand back a zeroed buffer. A caller that reuses it without clearing would
    // otherwise add old coefficients to the next block.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(cb[i], 0) << "coefficient " << i << " left after the transform";
  }
}

// Every loop filter slot of `table` against the plain one, on nearly flat
// areas (where the filters act), random samples and extremes (0 and 255,
// where a missing clip shows), at random strengths.
void CheckLoopFiltersMatchThePlainOnes(const QZ264D_KernelTable& table, uint32_t seed) {
  std::mt19937 rng(seed);
  struct Slot {
    const char* name;
    // A pointer to member names the slot, so one loop can call the same entry in the plain table
    // and in the table under test.
    qz264d::LoopFilterFn QZ264D_KernelTable::*fn;
    bool chroma;
  };
  const Slot slots[] = {
      {"luma vertical edge", &QZ264D_KernelTable::lf_luma_vedge, false},
      {"luma horizontal edge", &QZ264D_KernelTable::lf_luma_hedge, false},
      {"chroma vertical edge", &QZ264D_KernelTable::lf_chroma_vedge, true},
      {"chroma horizontal edge", &QZ264D_KernelTable::lf_chroma_hedge, true},
  };
  // Strong filters take no clipping strengths, so their function type differs and they need a list
  // of their own.
  struct StrongSlot {
    const char* name;
    qz264d::LoopFilterStrongFn QZ264D_KernelTable::*fn;
  };
  const StrongSlot strong_slots[] = {
      {"strong luma vertical edge", &QZ264D_KernelTable::lf_luma_strong_vedge},
      {"strong luma horizontal edge", &QZ264D_KernelTable::lf_luma_strong_hedge},
      {"strong chroma vertical edge", &QZ264D_KernelTable::lf_chroma_strong_vedge},
      {"strong chroma horizontal edge", &QZ264D_KernelTable::lf_chroma_strong_hedge},
  };
  // Indices into the sample patterns. The nearly flat one appears twice in five trials, because
  // lines with large steps fail the thresholds and would leave the filters idle.
  const int kPatterns[5] = {1, 1, 3, 0, 2};
  for (int trial = 0; trial < 500; ++trial) {
    const int index_a = static_cast<int>(rng() % 52);
    const int alpha = qz264d::kAlphaTable[index_a];
    // Beta gets an index of its own, as a slice can offset the two thresholds differently. Low
    // indices, where the filter does nothing, are part of the range.
    const int beta = qz264d::kBetaTable[static_cast<int>(rng() % 52)];
    const int pattern = kPatterns[trial % 5];
    int8_t tc[4];
    for (const Slot& slot : slots) {
      for (auto& t : tc) {
        const int v = static_cast<int>(rng() % 27) - 1;  // -1 (off) .. 25, chroma 0 .. 26 after +1
        t = static_cast<int8_t>(slot.chroma ? v + 1 - static_cast<int>(rng() % 2) : v);
      }
      Area a(rng);
      FillPattern(a, rng, pattern);
      Area b = a;
      (Kt().*slot.fn)(a.At(24, 24), kStride, alpha, beta, tc);
      (table.*slot.fn)(b.At(24, 24), kStride, alpha, beta, tc);
      // Comparing the full areas also catches a filter that writes beyond the samples it may
      // change.
      ASSERT_EQ(a.s, b.s) << slot.name << " alpha " << alpha << " beta " << beta << " tc " << int{tc[0]} << ","
                          << int{tc[1]} << "," << int{tc[2]} << "," << int{tc[3]} << " pattern " << pattern;
    }
    for (const StrongSlot& slot : strong_slots) {
      Area a(rng);
      FillPattern(a, rng, pattern);
      Area b = a;
      (Kt().*slot.fn)(a.At(24, 24), kStride, alpha, beta);
      (table.*slot.fn)(b.At(24, 24), kStride, alpha, beta);
      ASSERT_EQ(a.s, b.s) << slot.name << " alpha " << alpha << " beta " << beta << " pattern " << pattern;
    }
  }
}

TEST(NeonKernelTest, LoopFiltersMatchThePlainOnes) { CheckLoopFiltersMatchThePlainOnes(Neon(), 34); }

TEST(X86KernelTest, LoopFiltersMatchThePlainOnes) {
  CheckLoopFiltersMatchThePlainOnes(qz264d::x86_kernel_table(), 36);
}

TEST(NeonKernelTest, SlotsWithoutANeonKernelKeepThePlainOne) {
  for (int row = 0; row < 4; ++row) {
    // Position 0 is the whole-sample copy, which stays with the plain kernel even for the widths
    // that have NEON interpolation.
    EXPECT_EQ(Neon().qpel[row][0], Kt().qpel[row][0]) << "the copy of width " << (16 >> row);
  }
  for (int row = 2; row < 4; ++row) {
    for (int pos = 0; pos < 16; ++pos) EXPECT_EQ(Neon().qpel[row][pos], Kt().qpel[row][pos]) << "width " << (16 >> row);
  }
  EXPECT_EQ(Neon().lf_luma_strong_hedge, Kt().lf_luma_strong_hedge);
  EXPECT_EQ(Neon().lf_chroma_strong_vedge, Kt().lf_chroma_strong_vedge);
  EXPECT_EQ(Neon().idct8x8_add, Kt().idct8x8_add);
  EXPECT_EQ(Neon().luma_dc_dequant, Kt().luma_dc_dequant);
  // The comparison tests would pass just as well if the NEON table were a copy of the plain one.
  // Different addresses prove that it is not.
  EXPECT_NE(Neon().qpel[0][10], Kt().qpel[0][10]) << "the NEON set is not installed";
  EXPECT_NE(Neon().idct4x4_add, Kt().idct4x4_add) << "the NEON set is not installed";
}

// The NEON kernels run per block and per edge: none may allocate.
TEST(NeonKernelTest, KernelsAllocateNothing) {
  std::mt19937 rng(35);
  Area src(rng);
  Guarded dst;
  int16_t coef[16] = {100, -3, 7};
  const int8_t tc0[4] = {1, 2, 0, 3};
  // Opened after the sample buffers exist, because their vectors allocate and would be counted.
  // Everything up to the check must therefore work on memory already taken.
  rtc_testing::AllocScope scope;
  for (int row = 0; row < 2; ++row) {
    for (int pos = 0; pos < 16; ++pos) Neon().qpel[row][pos](dst.Block(), src.At(24, 24), kStride);
  }
  // Both fractions are nonzero, so the kernels interpolate in two directions.
  for (int k = 0; k < 3; ++k) Neon().chroma_mc[k](dst.Block(), src.At(24, 24), kStride, 2, 3, 5);
  Neon().idct4x4_add(src.At(24, 24), coef, kStride);
  Neon().lf_luma_vedge(src.At(24, 24), kStride, 40, 8, tc0);
  Neon().lf_luma_hedge(src.At(24, 24), kStride, 40, 8, tc0);
  Neon().lf_chroma_vedge(src.At(24, 24), kStride, 40, 8, tc0);
  Neon().lf_chroma_hedge(src.At(24, 24), kStride, 40, 8, tc0);
  EXPECT_EQ(scope.Count(), 0u) << "a NEON kernel allocated";
}

// The decoder with the NEON table outputs the same pictures as with the
// plain one: P pictures with every partition size (quarter-sample luma and
// chroma interpolation), deblocked, in CAVLC and CABAC.
TEST(NeonKernelTest, DecoderOutputIsTheSameWithTheNeonKernels) {
  const int wm = 4, hm = 3;
  for (bool cabac : {false, true}) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      h264_test::SpsParams sps;
      sps.width_mbs = wm;
      sps.height_mbs = hm;
      // Main profile, since Baseline does not allow CABAC and the same set serves both rounds.
      sps.profile_idc = 77;
      sps.num_ref_frames = 3;
      h264_test::PpsParams pps;
      pps.cabac = cabac;
      // Three list entries, matching the three reference frames the SPS allows.
      pps.num_ref_idx_l0_default_minus1 = 2;
      h264_test::Harness plain, neon;
      ASSERT_NE(neon.handle(), nullptr);
      // The table is replaced before the first unit is decoded, so no picture is built with a
      // mixture of kernels.
      neon.handle()->kt = qz264d::neon_kernel_table();
      plain.handle()->kt = qz264d::plain_kernel_table();  // a decoder on x86 takes its x86 sets
      for (h264_test::Harness* h : {&plain, &neon}) {
        ASSERT_EQ(h->Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
        ASSERT_EQ(h->Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
      }
      h264_test::StreamModel model(wm, hm, seed);
      model.EnablePartitions(3);
      model.EnableDeblocking();
      for (int f = 0; f < 6; ++f) {
        // The model moves on with each picture it writes, so it is called once and both decoders
        // get the same bytes.
        const std::vector<uint8_t> unit = model.Picture(f == 0, f, cabac);
        ASSERT_EQ(plain.Decode(unit), IQZ264D_OK) << "picture " << f;
        ASSERT_EQ(neon.Decode(unit), IQZ264D_OK) << "picture " << f;
        // The plain decoder must match the model first; otherwise the two decoders could agree on
        // the same wrong picture.
        ASSERT_EQ(plain.Luma(), model.Current().y) << "the plain decoder leaves the model, picture " << f;
        EXPECT_EQ(neon.Luma(), plain.Luma()) << "luma differs, picture " << f << " seed " << seed << " cabac " << cabac;
        EXPECT_EQ(neon.Cb(), plain.Cb()) << "Cb differs, picture " << f << " seed " << seed;
        EXPECT_EQ(neon.Cr(), plain.Cr()) << "Cr differs, picture " << f << " seed " << seed;
      }
    }
  }
}

TEST(CavlcTablesTest, EveryCodeDecodesToItsOwnEntry) {
  for (int cls = 0; cls < 4; ++cls) {
    int count = 0;
    const qz264d::VlcCode* codes = qz264d::coeff_token_codes(cls, &count);
    for (int i = 0; i < count; ++i) {
      uint32_t value = 0;
      int len = 0;
      // Reads the code's text of 0s and 1s as a number and counts its length, which matters
      // because leading zeros vanish from the value.
      for (const char* b = codes[i].bits; *b != '\0'; ++b, ++len) value = (value << 1) | (*b == '1');
      for (uint32_t tail = 0; tail < 4; ++tail) {
        // Puts the code at the top of a 16-bit window and fills the rest with one of four bit
        // patterns. The code 01 with tail 1 gives 0x4000 | 0x0444 = 0x4444. The entry found must
        // not depend on those trailing bits.
        const uint32_t window = ((value << (16 - len)) | (tail * 0x1111u >> len)) & 0xFFFF;
        // The chroma DC list is looked up both directly and as class 4 of
        // the leading-zero tables (the decoder's path).
        const qz264d::VlcEntry e = cls < 3 ? qz264d::vlc_lz_lookup(qz264d::coeff_token_table(cls), window)
                                           : qz264d::vlc_direct_lookup(qz264d::coeff_token_chroma_dc_table(), window);
        const qz264d::VlcEntry l = qz264d::vlc_lz_lookup(qz264d::coeff_token_table(cls < 3 ? cls : 4), window);
        for (const qz264d::VlcEntry& x : {e, l}) {
          ASSERT_EQ(x.len, len) << "table " << cls << " code " << codes[i].bits;
          ASSERT_EQ(x.a, codes[i].a) << "table " << cls << " code " << codes[i].bits;
          ASSERT_EQ(x.b, codes[i].b) << "table " << cls << " code " << codes[i].bits;
          ASSERT_EQ(x.invalid, 0) << "table " << cls << " code " << codes[i].bits;
        }
      }
      for (int j = 0; j < count; ++j) {
        // No code may begin another one, or the decoder could not tell where a code ends.
        ASSERT_TRUE(i == j || std::strncmp(codes[i].bits, codes[j].bits, std::strlen(codes[i].bits)) != 0)
            << "table " << cls << ": " << codes[i].bits << " is a prefix of " << codes[j].bits;
      }
    }
  }
  // 8 <= nC: the 6-bit fixed-length code, TotalCoeff - 1 then
  // TrailingOnes, 000011 for no coefficient, TrailingOnes above TotalCoeff
  // invalid.
  for (uint32_t c = 0; c < 64; ++c) {
    // The code takes the top 6 bits and the constant fills the 10 below it, which the lookup has
    // to ignore.
    const uint32_t window = (c << 10) | 0x2A5;
    const qz264d::VlcEntry e = qz264d::vlc_lz_lookup(qz264d::coeff_token_table(3), window);
    // Code 5 (000101) means one trailing one out of two coefficients. Code 2 (000010) would mean
    // two out of one and must be marked invalid. Code 3 fits that second pattern too, but is set
    // aside for no coefficients.
    const int ones = c == 3 ? 0 : static_cast<int>(c & 3);
    const int total = c == 3 ? 0 : static_cast<int>(c >> 2) + 1;
    ASSERT_EQ(e.len, 6) << "fixed-length code " << c;
    ASSERT_EQ(e.a, ones) << "fixed-length code " << c;
    ASSERT_EQ(e.b, total) << "fixed-length code " << c;
    ASSERT_EQ(e.invalid != 0, ones > total) << "fixed-length code " << c;
  }
  for (int tc = 1; tc <= 15; ++tc) {
    int count = 0;
    const qz264d::VlcCode* codes = qz264d::total_zeros_codes(tc, &count);
    // With tc of 16 coefficients present, at most 16 - tc zeros can precede the last one.
    // TotalCoeff 1 therefore has 16 codes and TotalCoeff 15 has two.
    EXPECT_EQ(count, 17 - tc) << "total_zeros values 0.." << 16 - tc << " for TotalCoeff " << tc;
    for (int i = 0; i < count; ++i) {
      uint32_t value = 0;
      int len = 0;
      for (const char* b = codes[i].bits; *b != '\0'; ++b, ++len) value = (value << 1) | (*b == '1');
      const qz264d::VlcEntry e = qz264d::vlc_direct_lookup(qz264d::total_zeros_table(tc), value << (16 - len));
      ASSERT_EQ(e.b, codes[i].b) << "total_zeros TotalCoeff " << tc << " code " << codes[i].bits;
      ASSERT_EQ(e.len, len);
    }
  }
  // In the standard the seventh table serves every zerosLeft above 6, so seven tables cover all
  // cases.
  for (int zl = 1; zl <= 7; ++zl) {
    int count = 0;
    const qz264d::VlcCode* codes = qz264d::run_before_codes(zl, &count);
    for (int i = 0; i < count; ++i) {
      uint32_t value = 0;
      int len = 0;
      for (const char* b = codes[i].bits; *b != '\0'; ++b, ++len) value = (value << 1) | (*b == '1');
      const qz264d::VlcEntry e = qz264d::vlc_direct_lookup(qz264d::run_before_table(zl), value << (16 - len));
      ASSERT_EQ(e.b, codes[i].b) << "run_before zerosLeft " << zl << " code " << codes[i].bits;
    }
  }
}

}  // namespace
