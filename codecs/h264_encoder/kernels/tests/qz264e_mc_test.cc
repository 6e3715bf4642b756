// Motion-compensation kernels: averages, the half-sample filters (known
// values and agreement between the plane filter and the per-block ones),
// chroma interpolation, down-sampling and the chroma moves.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_mc.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace qz264e_mc_test {
namespace {

using qz264e_test::GuardedBytes;
using qz264e_test::Rng;

// Checks the motion-compensation kernels against values worked out by hand, against formulas
// written in the test, and against each other. Planes share one stride and one origin with room
// around it, so the plane-wide half-sample filter and the per-block filters can be compared at the
// same coordinates. Chroma tests rely on interleaved U and V pairs, where one sample step is two
// bytes, and the move tests go out and back to confirm nothing is lost. Several checks look just
// outside the block for stray writes.
TEST(Qz264eMc, WeightedAverage) {
  uint8_t a[16 * 16], b[16 * 16], d[16 * 16];
  std::memset(a, 0, sizeof(a));
  std::memset(b, 1, sizeof(b));
  PixelWAvg16x16(d, 16, a, 16, b, 16, 32);
  EXPECT_EQ(d[0], 1) << "(0 + 1 + 1) >> 1";
  Rng rng(41);
  rng.FillBytes(a, sizeof(a));
  rng.FillBytes(b, sizeof(b));
  PixelWAvg8x8(d, 16, a, 16, b, 16, 64);
  for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(d + 16 * y, a + 16 * y, 8), 0) << "weight 64 is src1";
  PixelWAvg8x8(d, 16, a, 16, b, 16, 0);
  for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(std::memcmp(d + 16 * y, b + 16 * y, 8), 0) << "weight 0 is src2";
  // The weights add up to 64, here 20 and 44; with a = 10 and b = 20 the result is (200 + 880 +
  // 32) >> 6 = 17.
  PixelWAvg4x4(d, 16, a, 16, b, 16, 20);
  EXPECT_EQ(d[17], (20 * a[17] + 44 * b[17] + 32) >> 6);
  QZ264E_PixelAvg2x2(d, 16, a, 16, b, 16);
  EXPECT_EQ(d[16], (a[16] + b[16] + 1) >> 1);
  // Exactly the block: a 2x4 average leaves the third column alone.
  d[2] = 0xEE;
  PixelWAvg2x4(d, 16, a, 16, b, 16, 32);
  EXPECT_EQ(d[2], 0xEE);
}

constexpr int32_t kStride = 64;

// A plane of 64 x 48 with the region of interest at (16, 16).
struct Plane {
  std::vector<uint8_t> px = std::vector<uint8_t>(kStride * 48);
  // Maps block coordinates to the buffer: at(0, 0) is byte 1040 and at(-2, 0) is byte 1038. The
  // margin allows x from -16 to 47 and y from -16 to 31, so filters can read taps outside the
  // block.
  uint8_t* at(int32_t x, int32_t y) { return px.data() + (16 + y) * kStride + 16 + x; }
};

TEST(Qz264eMc, HalfSampleValuesOnKnownEdges) {
  Plane src, h, v, c;
  std::vector<int16_t> buf(64);
  std::memset(src.px.data(), 77, src.px.size());
  HPelFilter(h.at(0, 0), v.at(0, 0), c.at(0, 0), src.at(0, 0), kStride, 16, 8, buf.data());
  EXPECT_EQ(*h.at(5, 3), 77);
  EXPECT_EQ(*v.at(5, 3), 77);
  EXPECT_EQ(*c.at(5, 3), 77) << "a flat plane stays flat in all three half planes";
  struct Case {
    const char* name;
    uint8_t row[6];
    uint8_t expect;
  };
  // The taps are 1, -5, 20, 20, -5, 1 with rounding 16 and shift 5. Step: 16 * 255 = 4080, and
  // (4080 + 16) >> 5 = 128. Spike: 20 * 255 = 5100, giving 159. Dip: -8 * 255 = -2040, clipped to
  // 0.
  const Case cases[] = {{"step", {0, 0, 0, 255, 255, 255}, 128},
                        {"spike", {0, 0, 0, 255, 0, 0}, 159},
                        {"dip clips", {255, 255, 0, 0, 255, 255}, 0}};
  for (const Case& k : cases) {
    for (int32_t i = 0; i < 6; ++i) *src.at(i - 2, 0) = k.row[i];
    uint8_t out[1];
    McHorVer20_c(src.at(0, 0), kStride, out, 1, 1, 1);
    EXPECT_EQ(out[0], k.expect) << k.name;
    for (int32_t i = 0; i < 6; ++i) *src.at(i - 2, 0) = 77;
  }
}

TEST(Qz264eMc, BlockFiltersAgreeWithThePlaneFilter) {
  Rng rng(42);
  Plane src, h, v, c;
  rng.FillBytes(src.px.data(), src.px.size());
  std::vector<int16_t> buf(64);
  // The plane filter covers 20 x 12 samples, and the three block comparisons below stay inside
  // that area, reaching x = 18 and y = 10 at most.
  HPelFilter(h.at(0, 0), v.at(0, 0), c.at(0, 0), src.at(0, 0), kStride, 20, 12, buf.data());
  uint8_t out[17 * 17];
  McHorVer20_c(src.at(1, 2), kStride, out, 17, 17, 9);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 17; ++x) ASSERT_EQ(out[y * 17 + x], *h.at(1 + x, 2 + y)) << "hv20";
  McHorVer02_c(src.at(0, 1), kStride, out, 17, 16, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(out[y * 17 + x], *v.at(x, 1 + y)) << "hv02";
  McHorVer22_c(src.at(2, 0), kStride, out, 17, 17, 11);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 17; ++x) ASSERT_EQ(out[y * 17 + x], *c.at(2 + x, y)) << "hv22 (width 17)";
  // The vertical plane is also produced two columns left and three right.
  uint8_t col[1];
  McHorVer02_c(src.at(-2, 0), kStride, col, 1, 1, 1);
  EXPECT_EQ(col[0], *v.at(-2, 0));
  // With width 20 the vertical plane spans columns -2 to 22, so 22 is its last column.
  McHorVer02_c(src.at(22, 0), kStride, col, 1, 1, 1);
  EXPECT_EQ(col[0], *v.at(22, 0));
}

TEST(Qz264eMc, FiltersTouchExactlyTheirRegion) {
  Rng rng(43);
  Plane src;
  rng.FillBytes(src.px.data(), src.px.size());
  const int32_t w = 17, hgt = 5;
  GuardedBytes out(static_cast<size_t>(w * hgt));
  McHorVer22_c(src.at(0, 0), kStride, out.get(), w, w, hgt);
  EXPECT_TRUE(out.GuardsIntact()) << "hv22 wrote outside its 17 columns";
  McHorVer20_c(src.at(0, 0), kStride, out.get(), w, w, hgt);
  McHorVer02_c(src.at(0, 0), kStride, out.get(), w, w, hgt);
  EXPECT_TRUE(out.GuardsIntact());
  // The plane filter writes dstv over width + 5 columns and nothing else.
  Plane h, v, c;
  const std::vector<uint8_t> before = v.px;
  std::vector<int16_t> buf(16 + 5);
  HPelFilter(h.at(0, 0), v.at(0, 0), c.at(0, 0), src.at(0, 0), kStride, 16, 1, buf.data());
  for (int32_t x = -8; x < 24; ++x) {
    const bool inside = x >= -2 && x < 19;
    if (!inside) {
      EXPECT_EQ(*v.at(x, 0), before[(16) * kStride + 16 + x]) << "dstv column " << x;
    }
  }
}

TEST(Qz264eMc, ChromaInterpolation) {
  Rng rng(44);
  std::vector<uint8_t> ref(64 * 24);
  rng.FillBytes(ref.data(), ref.size());
  const uint8_t* src = ref.data() + 8 * 64 + 16;  // interleaved U, V
  uint8_t u[8 * 8], v[8 * 8];
  McChroma(u, v, 8, src, 64, 0, 0, 8, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      ASSERT_EQ(u[y * 8 + x], src[y * 64 + 2 * x]) << "zero vector copies U";
      ASSERT_EQ(v[y * 8 + x], src[y * 64 + 2 * x + 1]) << "zero vector copies V";
    }
  // Vectors are in eighths of a sample, so 4 is one half and the four weights are 16 each; (16 *
  // sum + 32) >> 6 equals (sum + 2) >> 2.
  McChroma(u, v, 8, src, 64, 4, 4, 4, 2);
  EXPECT_EQ(u[0], (src[0] + src[2] + src[64] + src[66] + 2) >> 2) << "half way both ways";
  EXPECT_EQ(v[8 + 1], (src[64 + 3] + src[64 + 5] + src[128 + 3] + src[128 + 5] + 2) >> 2);
  McChroma(u, v, 8, src, 64, -1, 0, 2, 1);
  EXPECT_EQ(u[0], (8 * src[-2] + 56 * src[0] + 32) >> 6) << "mvx -1: one pair left, fraction 7";
  EXPECT_EQ(v[1], (8 * src[1] + 56 * src[3] + 32) >> 6);
  McChroma(u, v, 8, src, 64, 13, -9, 2, 1);  // (1, 5/8) right, (-2, 7/8) down
  // The whole part of -9 is -2 because the split rounds down (-16 + 7). One whole step right is 2
  // bytes in the pair layout. The weights 3, 5, 21 and 35 add up to 64.
  const uint8_t* s = src - 2 * 64 + 2;
  EXPECT_EQ(u[0], (3 * 1 * s[0] + 5 * 1 * s[2] + 3 * 7 * s[64] + 5 * 7 * s[66] + 32) >> 6);
}

TEST(Qz264eMc, DownSamplingAndChromaMoves) {
  const uint8_t src[4] = {0, 0, 1, 0};  // r0 = 0, 0; r1 = 1, 0
  uint8_t d[1];
  // Averaging in pairs with rounding gives (0 + 1 + 1) >> 1 = 1 and then (1 + 0 + 1) >> 1 = 1,
  // where a single (sum + 2) >> 2 would give 0.
  DownSampleLowres(src, d, 2, 1, 1, 1);
  EXPECT_EQ(d[0], 1) << "every step rounds up";

  Rng rng(45);
  uint8_t plane[8 * 40];
  rng.FillBytes(plane, sizeof(plane));
  uint8_t fdec[8 * FDEC_STRIDE] = {};
  LoadDeinterleaveChromaFdec(fdec, plane, 40, 8);
  EXPECT_EQ(fdec[3 * FDEC_STRIDE + 2], plane[3 * 40 + 4]);
  EXPECT_EQ(fdec[3 * FDEC_STRIDE + 16 + 2], plane[3 * 40 + 5]);
  uint8_t back[8 * 40];
  std::memcpy(back, plane, sizeof(back));
  // Clears the 16 bytes per row that the store has to rebuild; bytes 16 to 39 keep their values,
  // so the comparison also catches a store that runs too wide.
  for (int32_t y = 0; y < 8; ++y) std::memset(back + y * 40, 0, 16);
  StoreInterleaveCbCr(back, 40, fdec, fdec + 16, 8);
  EXPECT_EQ(std::memcmp(back, plane, sizeof(plane)), 0) << "load then store restores the rows";
  uint8_t fenc[8 * FENC_STRIDE];
  LoadDeinterleaveChromaFenc(fenc, plane, 40, 8);
  EXPECT_EQ(fenc[7 * FENC_STRIDE + 7], plane[7 * 40 + 14]);
  EXPECT_EQ(fenc[7 * FENC_STRIDE + 15], plane[7 * 40 + 15]);

  uint8_t us[6 * 9], vs[6 * 9], inter[6 * 20], u2[6 * 9], v2[6 * 9];
  rng.FillBytes(us, sizeof(us));
  rng.FillBytes(vs, sizeof(vs));
  Interleave(inter, 20, us, 9, vs, 9, 9, 6);
  Deinterleave(u2, 9, v2, 9, inter, 20, 9, 6);
  EXPECT_EQ(std::memcmp(us, u2, sizeof(us)), 0);
  EXPECT_EQ(std::memcmp(vs, v2, sizeof(vs)), 0);

  uint8_t m[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A negative size turned into an unsigned count would be huge, so these calls must return before
  // touching memory.
  MemzeroAligned(m, 0);
  MemzeroAligned(m, -5);
  MemcpyAligned(m, inter, -1);
  EXPECT_EQ(m[0], 1) << "non-positive sizes do nothing";
  MemzeroAligned(m, 4);
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[4], 5);
}

TEST(Qz264eMc, TableHoldsTheWidth16CopyTwice) {
  KernelFxnTable t{};
  InitPixelMcFxn(&t, 0);
  EXPECT_EQ(t.mc.copy[0], t.mc.copy[3]);
  uint8_t src[16 * 16], dst[16 * 16] = {};
  for (int32_t i = 0; i < 256; ++i) src[i] = static_cast<uint8_t>(i);
  t.mc.copy[2](dst, 16, src, 16, 8);
  EXPECT_EQ(dst[7 * 16 + 3], src[7 * 16 + 3]);
  // The source holds 116 at this position, so a copied fifth column could not pass as the zero the
  // buffer started with.
  EXPECT_EQ(dst[7 * 16 + 4], 0) << "width-4 copy wrote a fifth column";
}

}  // namespace
}  // namespace qz264e_mc_test
}  // namespace qz264e
