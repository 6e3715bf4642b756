// Pixel metrics against straightforward references (SAD, SSD, the Hadamard
// metrics as matrix products), the multi-candidate and intra mode-cost
// kernels, variance, level check and chroma residual energy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_pixel.h"
#include "codecs/h264_encoder/kernels/qz264e_predict.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::Rng;

// Recomputes pixel metrics with slow, direct loops and compares them with the kernels in a
// plain-filled table, over random, extreme and hand-worked inputs. The multi-candidate and intra
// mode-cost kernels are then checked mostly against the single-block kernels, so an error in those
// would spread to the later tests. Size index s selects both the table slot and the matching
// dimensions, and the order of the two has to agree. The last tests cover variance, level check
// and residual energy, with expected values taken from sums or counts over the samples.
struct Size {
  const char* name;
  int32_t w, h;
};
// The order must match the slot order of the metric arrays, since the tests use one index for
// both. The first four sizes are multiples of 8 in both directions, which is what the s < 4 checks
// for the 8x8 metric depend on.
constexpr Size kSizes[7] = {{"16x16", 16, 16}, {"16x8", 16, 8}, {"8x16", 8, 16}, {"8x8", 8, 8},
                            {"8x4", 8, 4},     {"4x8", 4, 8},   {"4x4", 4, 4}};

int32_t RefSad(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int32_t w, int32_t h) {
  int32_t s = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s += std::abs(a[y * sa + x] - b[y * sb + x]);
  return s;
}

int32_t RefSsd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int32_t w, int32_t h) {
  int32_t s = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s += (a[y * sa + x] - b[y * sb + x]) * (a[y * sa + x] - b[y * sb + x]);
  return s;
}

// Entry (i, j) of the Sylvester Hadamard matrix (of any power-of-two order).
int32_t H(int32_t i, int32_t j) { return (__builtin_popcount(static_cast<uint32_t>(i & j)) & 1) ? -1 : 1; }

// Sum of |H D H| over n x n tiles of the block.
int32_t RefHadamardSum(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int32_t w, int32_t h, int32_t n) {
  // Evaluates the matrix product directly for each tile and coefficient, which is slow but shares
  // no code with the kernels. n has to divide w and h, or the last tile would read past the block.
  int32_t total = 0;
  for (int32_t ty = 0; ty < h; ty += n) {
    for (int32_t tx = 0; tx < w; tx += n) {
      for (int32_t u = 0; u < n; ++u) {
        for (int32_t v = 0; v < n; ++v) {
          int32_t t = 0;
          for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
              t += H(u, y) * (a[(ty + y) * sa + tx + x] - b[(ty + y) * sb + tx + x]) * H(x, v);
          total += std::abs(t);
        }
      }
    }
  }
  return total;
}

// Halves the sum of the 4x4 tiles: a constant difference of 7 in one 4x4 block gives 16 * 7 = 112,
// so 56.
int32_t RefSatd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int32_t w, int32_t h) {
  return RefHadamardSum(a, sa, b, sb, w, h, 4) / 2;
}
// Rounds once, after adding up the 8x8 tiles of the whole block: for an 8x8 block with constant
// difference 7, (448 + 2) >> 2 = 112.
int32_t RefSa8d(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int32_t w, int32_t h) {
  return (RefHadamardSum(a, sa, b, sb, w, h, 8) + 2) >> 2;
}

KernelFxnTable PlainTable() {
  KernelFxnTable t{};
  KernelFillTable(&t, false);
  return t;
}

TEST(Qz264ePixel, CompareKernelsMatchReferencesOnRandomPaddedBuffers) {
  const KernelFxnTable t = PlainTable();
  Rng rng(31);
  std::vector<uint8_t> a(64 * 40), b(64 * 40);
  for (int32_t trial = 0; trial < 60; ++trial) {
    // Odd strides and offsets: no alignment is assumed.
    const int32_t sa = rng.Uniform(16, 40), sb = rng.Uniform(16, 40);
    const uint8_t* pa = a.data() + rng.Uniform(0, 7) + sa;
    const uint8_t* pb = b.data() + rng.Uniform(0, 7) + sb;
    if (trial % 2) {
      rng.FillBytes(a.data(), a.size());
      rng.FillBytes(b.data(), b.size());
    } else {
      rng.FillNear(a.data(), a.size(), 20);
      rng.FillNear(b.data(), b.size(), 20);
    }
    for (int32_t s = 0; s < 7; ++s) {
      const Size& z = kSizes[s];
      EXPECT_EQ(t.pixel.sad[s](pa, sa, pb, sb), RefSad(pa, sa, pb, sb, z.w, z.h)) << "SAD " << z.name;
      EXPECT_EQ(t.pixel.sad_alt[s](pa, sa, pb, sb), RefSad(pa, sa, pb, sb, z.w, z.h)) << "SAD alt " << z.name;
      EXPECT_EQ(t.pixel.ssd[s](pa, sa, pb, sb), RefSsd(pa, sa, pb, sb, z.w, z.h)) << "SSD " << z.name;
      EXPECT_EQ(t.pixel.satd[s](pa, sa, pb, sb), RefSatd(pa, sa, pb, sb, z.w, z.h)) << "SATD " << z.name;
      if (s < 4) {
        EXPECT_EQ(t.pixel.sa8d[s](pa, sa, pb, sb), RefSa8d(pa, sa, pb, sb, z.w, z.h)) << "SA8D " << z.name;
      }
    }
  }
}

TEST(Qz264ePixel, ExtremeDifferencesStayExact) {
  // All-0 against all-255 and a checkerboard: the packed 8x4 SATD must not
  // overflow its halves.
  const KernelFxnTable t = PlainTable();
  uint8_t a[16 * 16], b[16 * 16];
  for (int32_t pattern = 0; pattern < 3; ++pattern) {
    for (int32_t i = 0; i < 256; ++i) {
      // The XOR of column and row parity makes the checkerboard: i = 1 gives 255, i = 17 (row 1,
      // column 1) gives 0. Pattern 2 inverts b, so differences alternate between -255 and 255;
      // pattern 0 puts the whole load on the DC coefficient, 16 * 255 = 4080 in magnitude per 4x4
      // tile.
      a[i] = pattern == 0 ? 0 : static_cast<uint8_t>(((i ^ (i >> 4)) & 1) * 255);
      b[i] = pattern == 2 ? static_cast<uint8_t>(255 - a[i]) : 255;
    }
    for (int32_t s = 0; s < 7; ++s) {
      const Size& z = kSizes[s];
      EXPECT_EQ(t.pixel.satd[s](a, 16, b, 16), RefSatd(a, 16, b, 16, z.w, z.h)) << "SATD " << z.name;
      if (s < 4) {
        EXPECT_EQ(t.pixel.sa8d[s](a, 16, b, 16), RefSa8d(a, 16, b, 16, z.w, z.h)) << "SA8D " << z.name;
      }
    }
  }
}

TEST(Qz264ePixel, KnownMetricValues) {
  uint8_t a[16 * 16], b[16 * 16];
  std::memset(a, 90, sizeof(a));
  std::memset(b, 90, sizeof(b));
  for (int32_t s = 0; s < 7; ++s) {
    EXPECT_EQ(PlainTable().pixel.sad[s](a, 16, b, 16), 0);
    EXPECT_EQ(PlainTable().pixel.satd[s](a, 16, b, 16), 0);
    EXPECT_EQ(PlainTable().pixel.ssd[s](a, 16, b, 16), 0);
  }
  std::memset(b, 83, sizeof(b));  // constant difference 7
  EXPECT_EQ(QZ264E_SAD_16x16(a, 16, b, 16), 256 * 7);
  EXPECT_EQ(QZ264E_SATD4_16x16(a, 16, b, 16), 128 * 7);
  EXPECT_EQ(QZ264E_SATD8_16x16(a, 16, b, 16), 64 * 7);
  EXPECT_EQ(QZ264E_SATD4_4x4(a, 16, b, 16), 8 * 7);
  std::memcpy(b, a, sizeof(b));
  b[3 * 16 + 5] = 91;  // a single difference of 1
  // A single difference of 1 turns into 64 coefficients of magnitude 1, so (64 + 2) >> 2 = 16. The
  // untouched second tile of the 16x8 block adds 0.
  EXPECT_EQ(QZ264E_SATD8_8x8(a, 16, b, 16), 16);
  EXPECT_EQ(QZ264E_SATD8_16x8(a, 16, b, 16), 16) << "rounded once over the block, not per tile";
}

TEST(Qz264ePixel, MultiCandidateScoresEqualSingleBlockMetrics) {
  const KernelFxnTable t = PlainTable();
  Rng rng(32);
  uint8_t fenc[16 * FENC_STRIDE];
  std::vector<uint8_t> ref(48 * 64);
  rng.FillBytes(fenc, sizeof(fenc));
  rng.FillBytes(ref.data(), ref.size());
  const int32_t stride = 48;
  const uint8_t* c[4] = {ref.data() + 1, ref.data() + 17 * stride + 3, ref.data() + 30 * stride + 20,
                         ref.data() + 5 * stride + 31};
  for (int32_t s = 0; s < 7; ++s) {
    int32_t s3[3], s4[4], t3[3], t4[4];
    // The multi-candidate kernels take no source stride; the source has to be laid out with
    // FENC_STRIDE, which the single-block calls below pass explicitly.
    t.pixel.sad_x3[s](fenc, c[0], c[1], c[2], stride, s3);
    t.pixel.sad_x4[s](fenc, c[0], c[1], c[2], c[3], stride, s4);
    t.pixel.satd_x3[s](fenc, c[0], c[1], c[2], stride, t3);
    t.pixel.satd_x4[s](fenc, c[0], c[1], c[2], c[3], stride, t4);
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t sad = t.pixel.sad[s](fenc, FENC_STRIDE, c[k], stride);
      const int32_t satd = t.pixel.satd[s](fenc, FENC_STRIDE, c[k], stride);
      EXPECT_EQ(s4[k], sad) << "sad_x4 " << kSizes[s].name << " candidate " << k;
      EXPECT_EQ(t4[k], satd) << "satd_x4 " << kSizes[s].name << " candidate " << k;
      if (k < 3) {
        EXPECT_EQ(s3[k], sad) << "sad_x3 " << kSizes[s].name << " candidate " << k;
        EXPECT_EQ(t3[k], satd) << "satd_x3 " << kSizes[s].name << " candidate " << k;
      }
    }
  }
  // A candidate identical to the source scores 0 whatever the others hold.
  uint8_t same[16 * 16];
  for (int32_t y = 0; y < 16; ++y) std::memcpy(same + 16 * y, fenc + y * FENC_STRIDE, 16);
  int32_t s3[3];
  // The candidates share one stride, so it is 16 to suit same; the other two are then read at a
  // stride they were not laid out for, which does not matter since their scores are ignored.
  QZ264E_SAD_16x16_M3(fenc, c[0], same, c[2], 16, s3);
  EXPECT_EQ(s3[1], 0);
}

// fdec with the block at row 1, column 8 and all neighbours set to v.
struct IntraFixture {
  uint8_t fdec[20 * FDEC_STRIDE];
  uint8_t fenc[16 * FENC_STRIDE];
  uint8_t* block() { return fdec + FDEC_STRIDE + 8; }
};

TEST(Qz264ePixel, IntraModeCostsOnFlatBlocks) {
  for (auto kernel : {IPredict_V_H_DC_SATD_16x16_M3, IPredict_V_H_DC_SAD_16x16_M3}) {
    IntraFixture f;
    std::memset(f.fdec, 61, sizeof(f.fdec));
    std::memset(f.fenc, 61, sizeof(f.fenc));
    // The later check for 61 at this position also proves that the kernel wrote the prediction
    // over it.
    f.block()[0] = 0;  // the block's own samples do not matter
    int32_t res[3];
    kernel(f.fenc, f.block(), res);
    EXPECT_EQ(res[0] + res[1] + res[2], 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(f.block()[y * FDEC_STRIDE + x], 61) << "fdec keeps the DC prediction";
  }
  for (auto kernel : {IPredict_V_H_DC_SATD_Chroma_M3, IPredict_V_H_DC_SAD_Chroma_M3}) {
    IntraFixture f;
    std::memset(f.fdec, 40, sizeof(f.fdec));
    std::memset(f.fenc, 40, sizeof(f.fenc));
    // The three predictions are flat at 40, so they leave the same residual, a lone 5 in the first
    // sample.
    f.fenc[0] = 45;  // costs every mode the same
    int32_t res[3];
    kernel(f.fenc, f.block(), res);
    EXPECT_EQ(res[0], res[1]);
    EXPECT_EQ(res[0], res[2]);
  }
}

TEST(Qz264ePixel, IntraModeCostsPickTheMatchingMode) {
  Rng rng(33);
  IntraFixture f;
  rng.FillBytes(f.fdec, sizeof(f.fdec));
  // 4x4: every row equals the row above the block, so vertical costs 0.
  for (int32_t y = 0; y < 4; ++y) std::memcpy(f.fenc + y * FENC_STRIDE, f.block() - FDEC_STRIDE, 4);
  int32_t res[3];
  IPredict_V_H_DC_SATD_4x4_M3(f.fenc, f.block(), res);
  EXPECT_EQ(res[0], 0) << "vertical";
  IPredict_V_H_DC_SAD_4x4_M3(f.fenc, f.block(), res);
  EXPECT_EQ(res[0], 0) << "vertical";
  // Every column equals the column to its left: horizontal costs 0.
  for (int32_t y = 0; y < 4; ++y) std::memset(f.fenc + y * FENC_STRIDE, f.block()[y * FDEC_STRIDE - 1], 4);
  IPredict_V_H_DC_SATD_4x4_M3(f.fenc, f.block(), res);
  EXPECT_EQ(res[1], 0) << "horizontal";

  // Chroma: the costs come back as DC, H, V and fdec keeps the vertical one.
  rng.FillBytes(f.fdec, sizeof(f.fdec));
  rng.FillBytes(f.fenc, sizeof(f.fenc));
  uint8_t copy[20 * FDEC_STRIDE];
  std::memcpy(copy, f.fdec, sizeof(copy));
  uint8_t* cb = copy + FDEC_STRIDE + 8;
  int32_t expect[3];
  // The copy is predicted and scored one mode at a time. A predictor overwrites the block but
  // leaves its neighbours alone, so the next one starts from the same input; vertical has to come
  // last because the whole copy is compared with fdec afterwards.
  PredChromaDC(cb);
  expect[0] = QZ264E_SAD_8x8(f.fenc, FENC_STRIDE, cb, FDEC_STRIDE);
  PredChromaH(cb);
  expect[1] = QZ264E_SAD_8x8(f.fenc, FENC_STRIDE, cb, FDEC_STRIDE);
  PredChromaV(cb);
  expect[2] = QZ264E_SAD_8x8(f.fenc, FENC_STRIDE, cb, FDEC_STRIDE);
  IPredict_V_H_DC_SAD_Chroma_M3(f.fenc, f.block(), res);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(res[i], expect[i]) << "chroma cost " << i;
  EXPECT_EQ(std::memcmp(f.fdec, copy, sizeof(copy)), 0) << "chroma fdec should hold the vertical prediction";

  // 8x8: scored from the edge array; fdec untouched.
  uint8_t edge[PRED8x8_EDGE_SIZE];
  rng.FillBytes(edge, sizeof(edge));
  std::memcpy(copy, f.fdec, sizeof(copy));
  uint8_t pred[8 * FDEC_STRIDE];
  QZ264E_predict_8x8_h_c(pred, edge);
  IPredict_V_H_DC_SATD_8x8_M3(f.fenc, edge, res);
  EXPECT_EQ(res[1], Satd8Blocks(f.fenc, pred, 8, 8, FENC_STRIDE, FDEC_STRIDE));
  IPredict_V_H_DC_SAD_8x8_M3(f.fenc, edge, res);
  QZ264E_predict_8x8_dc_c(pred, edge);
  EXPECT_EQ(res[2], QZ264E_SAD_8x8(f.fenc, FENC_STRIDE, pred, FDEC_STRIDE));
  EXPECT_EQ(std::memcmp(f.fdec, copy, sizeof(copy)), 0) << "the 8x8 kernels must not write fdec";
}

TEST(Qz264ePixel, VarianceLevelCheckAndChromaEnergy) {
  uint8_t blk[16 * 20];
  std::memset(blk, 9, sizeof(blk));
  // The result packs the sum in the low 32 bits and the sum of squares in the high 32, here 2304
  // and 20736. For 256 samples of 8 bits they reach at most 65280 and 16646400, so neither half
  // overflows.
  EXPECT_EQ(PixelVar16x16(blk, 20), 256u * 9 | (uint64_t{256u * 81} << 32));
  EXPECT_EQ(PixelVar8x8(blk, 20), 64u * 9 | (uint64_t{64u * 81} << 32));
  Rng rng(34);
  rng.FillBytes(blk, sizeof(blk));
  uint64_t sum = 0, sqr = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      sum += blk[y * 20 + x];
      sqr += blk[y * 20 + x] * blk[y * 20 + x];
    }
  EXPECT_EQ(PixelVar16x16(blk, 20), sum | (sqr << 32));

  struct Case {
    const char* name;
    int32_t listed;  // samples holding a listed value; the rest hold 0
    int32_t expect;
  };
  const Case cases[] = {{"none", 0, 0}, {"119", 119, 0}, {"120", 120, 1},
                        {"253", 253, 1}, {"254", 254, 0}, {"all 256", 256, 0}};
  const uint8_t listed[8] = {15, 16, 17, 18, 142, 143, 144, 145};
  for (const Case& c : cases) {
    uint8_t b[256] = {};
    // Cycles through the eight values, so the number of listed samples decides the outcome rather
    // than one particular value: 120 to 253 gives 1, fewer or more gives 0.
    for (int32_t i = 0; i < c.listed; ++i) b[i] = listed[i % 8];
    EXPECT_EQ(PixelLevelCheck16x16(b, 16), c.expect) << c.name;
  }
  // A flat block holds either 256 listed samples, above 253, or none, below 120, so one end of the
  // window or the other rejects it.
  for (int32_t v = 0; v < 256; ++v) {
    uint8_t b[256];
    std::memset(b, v, sizeof(b));
    ASSERT_EQ(PixelLevelCheck16x16(b, 16), 0) << "flat block of " << v;
  }

  // Chroma energy: a constant difference carries no energy beyond its mean.
  uint8_t fenc[8 * FENC_STRIDE], fdec[8 * FDEC_STRIDE];
  std::memset(fenc, 100, sizeof(fenc));
  std::memset(fdec, 100, sizeof(fdec));
  for (int32_t y = 0; y < 8; ++y) std::memset(fenc + y * FENC_STRIDE, 103, 8);  // U differs by 3
  int32_t ssd[2];
  // For U the squares sum to 64 * 9 = 576 and the mean part is 192 * 192 / 64 = 576, leaving 0;
  // ssd still reports the squares without the mean removed.
  EXPECT_EQ(QZ264E_pixel_var2_8x8(fenc, fdec, ssd), 0);
  EXPECT_EQ(ssd[0], 64 * 9);
  EXPECT_EQ(ssd[1], 0);
  rng.FillBytes(fenc, sizeof(fenc));
  rng.FillBytes(fdec, sizeof(fdec));
  int32_t su = 0, sv = 0, qu = 0, qv = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t du = fenc[y * FENC_STRIDE + x] - fdec[y * FDEC_STRIDE + x];
      // The second component starts 8 columns in for fenc but 16 columns in for fdec.
      const int32_t dv = fenc[y * FENC_STRIDE + 8 + x] - fdec[y * FDEC_STRIDE + 16 + x];
      su += du, sv += dv, qu += du * du, qv += dv * dv;
    }
  EXPECT_EQ(QZ264E_pixel_var2_8x8(fenc, fdec, ssd), qu + qv - su * su / 64 - sv * sv / 64);
  EXPECT_EQ(ssd[0], qu);
  EXPECT_EQ(ssd[1], qv);
}

TEST(Qz264ePixel, GeneralSsd) {
  // Null pointers make the early return testable, since reading either plane would crash.
  EXPECT_EQ(PixelSSD(nullptr, nullptr, 0, 16, 16, 16), 0) << "width 0 reads nothing";
  EXPECT_EQ(PixelSSD(nullptr, nullptr, 16, -1, 16, 16), 0);
  Rng rng(35);
  std::vector<uint8_t> a(100 * 30), b(100 * 30);
  rng.FillBytes(a.data(), a.size());
  rng.FillBytes(b.data(), b.size());
  // Neither 37 nor 23 is a multiple of 4 or 8, and the differing strides show that each plane is
  // stepped by its own.
  EXPECT_EQ(PixelSSD(a.data(), b.data(), 37, 23, 100, 90), RefSsd(a.data(), 100, b.data(), 90, 37, 23));
}

}  // namespace
}  // namespace qz264e
