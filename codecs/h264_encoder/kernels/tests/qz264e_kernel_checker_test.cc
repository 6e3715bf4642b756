// One checker per kernel family: every entry of each vector table (NEON,
// and the x86 SSE2, SSSE3 and AVX2 sets) against the plain kernel of its
// slot on random and edge inputs, with guard bytes around every output to
// catch writes out of bounds and misaligned pointers and strides for every
// input. The NEON entries run natively on ARM and through SIMDe's emulation
// elsewhere; an x86 set the processor lacks is skipped. Slots that have no
// vector kernel compare the plain kernel with itself, which still exercises
// the guards. Timing both versions is the benchmarks' job.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"
#include "support/simd/cpu_features.h"

namespace qz264e {
namespace {

using qz264e_test::Guarded;
using qz264e_test::GuardedBytes;
using qz264e_test::Rng;

// The reference table is built once, on first use, and shared by all tests of the suite. It is
// value-initialised before the fill, and callers get it as const so that no test can alter the
// reference of another.
const KernelFxnTable& Plain() {
  static const KernelFxnTable t = [] {
    KernelFxnTable k{};
    KernelFillTable(&k, false);
    return k;
  }();
  return t;
}

// A vector table under test: the plain kernels with one family of vector
// entries over them (NEON, emulated off ARM, or the x86 sets up to one).
struct Tier {
  const char* name;
  // NEON needs no feature bits because its entries can run through emulation, so that tier is not
  // skipped on any processor.
  uint32_t needs;  // rtc_simd features the processor must have
  // Writes over a table that already holds the plain kernels; slots the tier does not provide keep
  // the plain entry.
  void (*fill)(KernelFxnTable*);
};

// The masks accumulate: a tier asks for its own instruction set and the ones below it, and passes
// the same mask to the fill function. A new tier has to keep both uses in step.
constexpr uint32_t kUpToSsse3 = rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3;
constexpr uint32_t kUpToAvx2 = kUpToSsse3 | rtc_simd::kSimdAvx2;

// The names end up as the suffix of the test names, so they must be distinct and made of
// characters that GoogleTest accepts there.
const Tier kTiers[] = {
    {"neon", 0u, [](KernelFxnTable* t) { KernelFillTable(t, true); }},
    {"sse2", rtc_simd::kSimdSse2, [](KernelFxnTable* t) { KernelFillX86(t, rtc_simd::kSimdSse2); }},
    {"ssse3", kUpToSsse3, [](KernelFxnTable* t) { KernelFillX86(t, kUpToSsse3); }},
    {"avx2", kUpToAvx2, [](KernelFxnTable* t) { KernelFillX86(t, kUpToAvx2); }},
};

// Runs each test body once per tier. SetUp builds a fresh table for every test, and the body
// compares Vec() with Plain() slot by slot.
class Qz264eKernelChecker : public ::testing::TestWithParam<Tier> {
 protected:
  void SetUp() override {
    const Tier& tier = GetParam();
    // Skipping in SetUp keeps GoogleTest from running the test body. That matters because the
    // return below leaves vec_ empty, and calling through it would jump to a null pointer.
    if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), tier.needs)) {
      GTEST_SKIP() << "H.264 encoder kernels: " << tier.name << " skipped, the processor lacks it";
    }
    // The plain fill has to come first: done after tier.fill it would overwrite the vector
    // entries, and the tests would compare the plain kernels with themselves.
    KernelFillTable(&vec_, false);
    tier.fill(&vec_);
  }
  const KernelFxnTable& Vec() const { return vec_; }

 private:
  KernelFxnTable vec_{};
};

constexpr int32_t kTrials = 40;

// A guarded picture area with a block at a misaligned position inside it,
// so that kernels may read the neighbours above and to the left.
struct Area {
  // Holds exactly stride * height bytes, so a write past the end of the last row lands in the
  // guard. A stray write inside the area is found by the comparison with the other run instead.
  GuardedBytes bytes;
  int32_t stride;
  int32_t offset;
  Area(int32_t h, int32_t strideIn, int32_t offsetIn)
      : bytes(static_cast<size_t>(strideIn * h)), stride(strideIn), offset(offsetIn) {}
  // The block's first sample. The caller chooses the offset and must leave room for the block's
  // full width on its last row.
  uint8_t* at() { return bytes.get() + offset; }
};

// Two identical random areas for the plain and the NEON run.
struct AreaPair {
  Area a, b;
  AreaPair(Rng& rng, int32_t h, int32_t stride, int32_t offset, int32_t spread)
      : a(h, stride, offset), b(h, stride, offset) {
    // Selects the kind of content: 128 and more gives bytes over the full range, less gives
    // samples near each other, so that small differences and threshold decisions are exercised
    // too.
    if (spread >= 128) {
      rng.FillBytes(a.bytes.get(), a.bytes.size());
    } else {
      rng.FillNear(a.bytes.get(), a.bytes.size(), spread);
    }
    // Both runs must start from identical bytes, including those outside the block, or the
    // comparison afterwards would report differences that no kernel caused.
    std::memcpy(b.bytes.get(), a.bytes.get(), a.bytes.size());
  }
  // Compares the entire areas, not just the block, so a vector kernel that stores a full register
  // over a narrow block fails even when it stays inside the buffer.
  bool Same() const { return a.bytes.GuardsIntact() && b.bytes.GuardsIntact() && a.bytes.SameAs(b.bytes); }
};

// ------------------------------------------------------------------ predict

TEST_P(Qz264eKernelChecker, PredictFamily) {
  // Each family has its own fixed seed, so a failing trial number can be reproduced and a change
  // in one family does not shift the inputs of another.
  Rng rng(101);
  for (int32_t trial = 0; trial < kTrials; ++trial) {
    const int32_t spread = trial % 2 ? 255 : 10;
    for (int32_t m = 0; m < I_PRED_16x16_COUNT; ++m) {
      // Eighteen rows are one row of neighbours above, the sixteen of the block and a spare one
      // below. Starting at column 8 gives room for the left neighbours.
      AreaPair p(rng, 18, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
      Plain().predict.predict_16x16[m](p.a.at());
      Vec().predict.predict_16x16[m](p.b.at());
      ASSERT_TRUE(p.Same()) << "16x16 mode " << m << " trial " << trial;
    }
    for (int32_t m = 0; m < I_PRED_CHROMA_COUNT; ++m) {
      AreaPair p(rng, 10, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
      Plain().predict.predict_8x8c[m](p.a.at());
      Vec().predict.predict_8x8c[m](p.b.at());
      ASSERT_TRUE(p.Same()) << "chroma mode " << m << " trial " << trial;
    }
    for (int32_t m = 0; m < I_PRED_4x4_COUNT; ++m) {
      // The column moves through 4, 8 and 12 with the trial, so the 4x4 predictors meet different
      // alignments and still have samples on both sides.
      AreaPair p(rng, 6, FDEC_STRIDE, FDEC_STRIDE + 4 + 4 * (trial % 3), spread);
      Plain().predict.predict_4x4[m](p.a.at());
      Vec().predict.predict_4x4[m](p.b.at());
      ASSERT_TRUE(p.Same()) << "4x4 mode " << m << " trial " << trial;
    }
    // Covers the four combinations of available corner neighbours, because the filter has to
    // substitute samples differently where the top left or the top right is missing.
    for (int32_t neighbours : {int32_t{0}, int32_t{MB_TOPLEFT}, int32_t{MB_TOPRIGHT},
                               int32_t{MB_TOPLEFT | MB_TOPRIGHT}}) {
      // Walks through all non-zero values of a three-bit mask, so each part of the edge is
      // requested alone and together with the others.
      for (int32_t filters = 1; filters <= 7; ++filters) {
        AreaPair p(rng, 10, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
        Guarded<uint8_t> ea(PRED8x8_EDGE_SIZE), eb(PRED8x8_EDGE_SIZE);
        // A kernel need not write the entries that were not requested. Zeroing both arrays makes
        // those entries equal, so only real differences in what was written are reported.
        std::memset(ea.get(), 0, PRED8x8_EDGE_SIZE);
        std::memset(eb.get(), 0, PRED8x8_EDGE_SIZE);
        Plain().predict.predict_8x8_filter(p.a.at(), ea.get(), neighbours, filters);
        Vec().predict.predict_8x8_filter(p.b.at(), eb.get(), neighbours, filters);
        ASSERT_TRUE(p.Same() && ea.GuardsIntact() && eb.GuardsIntact() && ea.SameAs(eb))
            << "8x8 filter neighbours " << neighbours << " filters " << filters;
      }
    }
    // The predictors get random edge bytes instead of the filter's output, so a fault in the
    // filter cannot hide or cause a failure here.
    uint8_t edge[PRED8x8_EDGE_SIZE];
    rng.FillBytes(edge, sizeof(edge));
    for (int32_t m = 0; m < I_PRED_4x4_COUNT; ++m) {
      AreaPair p(rng, 10, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
      Plain().predict.predict_8x8[m](p.a.at(), edge);
      Vec().predict.predict_8x8[m](p.b.at(), edge);
      ASSERT_TRUE(p.Same()) << "8x8 mode " << m << " trial " << trial;
    }
  }
}

// ------------------------------------------------------------------ pixel

TEST_P(Qz264eKernelChecker, PixelFamily) {
  Rng rng(102);
  for (int32_t trial = 0; trial < kTrials; ++trial) {
    const int32_t spread = trial % 3 == 0 ? 255 : 12;
    // Strides are drawn without regard to alignment, and the two blocks get different ones, so a
    // kernel that mixes them up or assumes multiples of 16 is found.
    const int32_t s1 = rng.Uniform(16, 41), s2 = rng.Uniform(16, 41);
    // The two rows beyond sixteen absorb the offset: with stride 16 and offset 15 the last sample
    // lies at 15 + 15 * 16 + 15 = 270, inside the 288 bytes.
    AreaPair p1(rng, 18, s1, rng.Uniform(0, 15), spread);
    AreaPair p2(rng, 18, s2, rng.Uniform(0, 15), spread);
    const uint8_t* a = p1.a.at();
    const uint8_t* b = p2.a.at();
    for (int32_t s = 0; s < 7; ++s) {
      ASSERT_EQ(Plain().pixel.sad[s](a, s1, b, s2), Vec().pixel.sad[s](a, s1, b, s2)) << "sad " << s;
      ASSERT_EQ(Plain().pixel.sad_alt[s](a, s1, b, s2), Vec().pixel.sad_alt[s](a, s1, b, s2)) << "sad_alt " << s;
      ASSERT_EQ(Plain().pixel.satd[s](a, s1, b, s2), Vec().pixel.satd[s](a, s1, b, s2)) << "satd " << s;
      ASSERT_EQ(Plain().pixel.ssd[s](a, s1, b, s2), Vec().pixel.ssd[s](a, s1, b, s2)) << "ssd " << s;
      if (s < 4) {
        ASSERT_EQ(Plain().pixel.sa8d[s](a, s1, b, s2), Vec().pixel.sa8d[s](a, s1, b, s2)) << "sa8d " << s;
      }
    }
    // Multi-candidate: a fenc block and four candidates in one reference.
    uint8_t fenc[16 * FENC_STRIDE];
    // FillNear replaces the full-range fill of AreaPair here, so a spread of 255 is lowered to
    // 127.
    rng.FillNear(fenc, sizeof(fenc), spread >= 128 ? 127 : spread);
    const int32_t rs = 40 + rng.Uniform(0, 9);
    std::vector<uint8_t> ref(static_cast<size_t>(rs * 40));
    rng.FillNear(ref.data(), ref.size(), spread >= 128 ? 127 : spread);
    const uint8_t* c[4];
    // The start is limited so that a 16x16 candidate stays inside the reference: row 20 + 15 = 35
    // of 40, and column rs - 17 + 15 = rs - 2. Candidates may overlap or coincide.
    for (auto& cand : c) cand = ref.data() + rng.Uniform(0, 20) * rs + rng.Uniform(0, rs - 17);
    for (int32_t s = 0; s < 7; ++s) {
      // The arrays have exactly as many entries as there are candidates, so an x3 kernel that
      // stores a full vector of four results damages the guard.
      Guarded<int32_t> x3a(3), x3b(3), x4a(4), x4b(4);
      Plain().pixel.sad_x3[s](fenc, c[0], c[1], c[2], rs, x3a.get());
      Vec().pixel.sad_x3[s](fenc, c[0], c[1], c[2], rs, x3b.get());
      Plain().pixel.sad_x4[s](fenc, c[0], c[1], c[2], c[3], rs, x4a.get());
      Vec().pixel.sad_x4[s](fenc, c[0], c[1], c[2], c[3], rs, x4b.get());
      ASSERT_TRUE(x3a.SameAs(x3b) && x4a.SameAs(x4b) && x3b.GuardsIntact() && x4b.GuardsIntact()) << "sad_x " << s;
      // The same arrays are reused, which is why the SAD results had to be checked before this
      // call.
      Plain().pixel.satd_x3[s](fenc, c[0], c[1], c[2], rs, x3a.get());
      Vec().pixel.satd_x3[s](fenc, c[0], c[1], c[2], rs, x3b.get());
      Plain().pixel.satd_x4[s](fenc, c[0], c[1], c[2], c[3], rs, x4a.get());
      Vec().pixel.satd_x4[s](fenc, c[0], c[1], c[2], c[3], rs, x4b.get());
      ASSERT_TRUE(x3a.SameAs(x3b) && x4a.SameAs(x4b) && x3b.GuardsIntact() && x4b.GuardsIntact()) << "satd_x " << s;
    }
    // Intra three-mode kernels: fdec area with neighbours, or an edge array.
    for (int32_t slot = 0; slot < 4; ++slot) {
      for (int32_t satd = 0; satd < 2; ++satd) {
        // Choosing both pointers from one flag keeps the pair on the same metric and slot, so one
        // body serves the SAD and the SATD tables.
        const IntraCmpX3FxnPtr pa = satd ? Plain().pixel.intra_satd_x3[slot] : Plain().pixel.intra_sad_x3[slot];
        const IntraCmpX3FxnPtr pb = satd ? Vec().pixel.intra_satd_x3[slot] : Vec().pixel.intra_sad_x3[slot];
        AreaPair f(rng, 18, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
        Guarded<int32_t> ra(3), rb(3);
        // The 8x8 slot takes its neighbours from an edge array in place of the picture area, so
        // the second argument has a different meaning for this slot alone.
        if (slot == INTRA_COST_8x8) {
          uint8_t edge[PRED8x8_EDGE_SIZE];
          rng.FillBytes(edge, sizeof(edge));
          // Each run gets its own copy of the edge, so that a kernel which writes to this input is
          // noticed by the comparison after the calls.
          uint8_t edgeB[PRED8x8_EDGE_SIZE];
          std::memcpy(edgeB, edge, sizeof(edge));
          pa(fenc, edge, ra.get());
          pb(fenc, edgeB, rb.get());
          ASSERT_EQ(std::memcmp(edge, edgeB, sizeof(edge)), 0);
        } else {
          pa(fenc, f.a.at(), ra.get());
          pb(fenc, f.b.at(), rb.get());
        }
        ASSERT_TRUE(f.Same() && ra.SameAs(rb) && rb.GuardsIntact()) << "intra cost slot " << slot << " satd " << satd;
      }
    }
    ASSERT_EQ(Plain().pixel.var[0](a, s1), Vec().pixel.var[0](a, s1));
    ASSERT_EQ(Plain().pixel.var[1](a, s1), Vec().pixel.var[1](a, s1));
    ASSERT_EQ(Plain().pixel.level_check(a, s1), Vec().pixel.level_check(a, s1));
    uint8_t fdec[8 * FDEC_STRIDE];
    rng.FillNear(fdec, sizeof(fdec), spread >= 128 ? 127 : spread);
    Guarded<int32_t> ssdA(2), ssdB(2);
    // This kernel has two kinds of result, a return value and two stored sums, and both must
    // agree.
    ASSERT_EQ(Plain().var2_8x8(fenc, fdec, ssdA.get()), Vec().var2_8x8(fenc, fdec, ssdB.get()));
    ASSERT_TRUE(ssdA.SameAs(ssdB) && ssdB.GuardsIntact());
  }
}

// Blocks at the limits of the sample range, where a lane that is too narrow
// or a halving done in the wrong place shows: all 0 against all 255, and
// 0/255 checkerboards (the largest Hadamard coefficients).
TEST_P(Qz264eKernelChecker, PixelFamilyAtTheSampleLimits) {
  // The samples are functions of the position, so each pattern continues over the whole buffer,
  // including the columns and the row that only shifted candidates read.
  struct Pattern {
    const char* name;
    uint8_t (*a)(int32_t x, int32_t y);
    uint8_t (*b)(int32_t x, int32_t y);
  };
  // For a 16x16 block, 0 against 255 gives a SAD of 256 * 255 = 65280, which fits an unsigned
  // 16-bit lane but not a signed one, and an SSD of 256 * 65025 = 16646400, which needs 32 bits.
  // Both directions are listed because a signed difference has its extremes at both ends.
  const Pattern patterns[] = {
      {"0 against 255", [](int32_t, int32_t) -> uint8_t { return 0; }, [](int32_t, int32_t) -> uint8_t { return 255; }},
      {"255 against 0", [](int32_t, int32_t) -> uint8_t { return 255; }, [](int32_t, int32_t) -> uint8_t { return 0; }},
      {"checkerboards in opposition",
       [](int32_t x, int32_t y) -> uint8_t { return ((x ^ y) & 1) ? 255 : 0; },
       [](int32_t x, int32_t y) -> uint8_t { return ((x ^ y) & 1) ? 0 : 255; }},
      {"stripes against flat", [](int32_t x, int32_t) -> uint8_t { return (x & 1) ? 255 : 0; },
       [](int32_t, int32_t) -> uint8_t { return 0; }},
  };
  // Wide enough for the candidate that starts two columns to the right, which reads up to column
  // 17.
  constexpr int32_t kS = 24;
  for (const Pattern& pat : patterns) {
    // One spare row below `a` for the candidates that start a row lower.
    uint8_t a[17 * kS], b[16 * FENC_STRIDE];
    for (int32_t y = 0; y < 17; ++y) {
      for (int32_t x = 0; x < kS; ++x) a[y * kS + x] = pat.a(x, y);
    }
    for (int32_t y = 0; y < 16; ++y) {
      for (int32_t x = 0; x < FENC_STRIDE; ++x) b[y * FENC_STRIDE + x] = pat.b(x, y);
    }
    for (int32_t s = 0; s < 7; ++s) {
      // EXPECT instead of ASSERT lets the remaining sizes and patterns run, so one execution shows
      // which of them are affected.
      EXPECT_EQ(Plain().pixel.sad[s](a, kS, b, FENC_STRIDE), Vec().pixel.sad[s](a, kS, b, FENC_STRIDE)) << pat.name << " sad " << s;
      EXPECT_EQ(Plain().pixel.satd[s](a, kS, b, FENC_STRIDE), Vec().pixel.satd[s](a, kS, b, FENC_STRIDE)) << pat.name << " satd " << s;
      EXPECT_EQ(Plain().pixel.ssd[s](a, kS, b, FENC_STRIDE), Vec().pixel.ssd[s](a, kS, b, FENC_STRIDE)) << pat.name << " ssd " << s;
      if (s < 4) {
        EXPECT_EQ(Plain().pixel.sa8d[s](a, kS, b, FENC_STRIDE), Vec().pixel.sa8d[s](a, kS, b, FENC_STRIDE)) << pat.name << " sa8d " << s;
      }
      int32_t pa[4], pb[4];
      // Shifting changes the case: with the opposed checkerboards, a + 1 and a + kS coincide with
      // b and cost 0, while a and a + 2 cost the maximum. Results written in the wrong order
      // therefore show up.
      Plain().pixel.sad_x4[s](b, a, a + 1, a + kS, a + 2, kS, pa);
      Vec().pixel.sad_x4[s](b, a, a + 1, a + kS, a + 2, kS, pb);
      EXPECT_EQ(std::memcmp(pa, pb, sizeof(pa)), 0) << pat.name << " sad_x4 " << s;
      Plain().pixel.sad_x3[s](b, a, a + 1, a + kS, kS, pa);
      Vec().pixel.sad_x3[s](b, a, a + 1, a + kS, kS, pb);
      // Only three entries belong to the x3 call; the fourth still holds the x4 result from above.
      EXPECT_EQ(std::memcmp(pa, pb, 3 * sizeof(int32_t)), 0) << pat.name << " sad_x3 " << s;
    }
    EXPECT_EQ(Plain().pixel.var[0](a, kS), Vec().pixel.var[0](a, kS)) << pat.name << " var 16x16";
    EXPECT_EQ(Plain().pixel.var[1](a, kS), Vec().pixel.var[1](a, kS)) << pat.name << " var 8x8";
  }
}

// ------------------------------------------------------------------ dct

TEST_P(Qz264eKernelChecker, DctFamily) {
  Rng rng(103);
  for (int32_t trial = 0; trial < kTrials; ++trial) {
    // At 127 the samples spread over nearly the full range and give large residuals; at 20 the
    // coefficients stay small.
    const int32_t spread = trial % 2 ? 127 : 20;
    uint8_t fenc[16 * FENC_STRIDE], fdec[16 * FDEC_STRIDE];
    rng.FillNear(fenc, sizeof(fenc), spread);
    rng.FillNear(fdec, sizeof(fdec), spread);
    {
      Guarded<int16_t> a(16), b(16);
      Plain().dct.sub4x4_dct(a.get(), fenc, fdec);
      Vec().dct.sub4x4_dct(b.get(), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub4x4_dct";
    }
    {
      Guarded<int16_t> a(64), b(64);
      // The kernel takes rows of 16 coefficients, while the guarded buffer is flat; the cast views
      // the same 64 consecutive values as four blocks.
      Plain().dct.sub8x8_dct(reinterpret_cast<int16_t(*)[16]>(a.get()), fenc, fdec);
      Vec().dct.sub8x8_dct(reinterpret_cast<int16_t(*)[16]>(b.get()), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub8x8_dct";
      // Reusing the buffers is possible because this transform writes all 64 values again, leaving
      // nothing of the previous result to compare.
      Plain().dct.sub8x8_dct8(a.get(), fenc, fdec);
      Vec().dct.sub8x8_dct8(b.get(), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub8x8_dct8";
    }
    {
      Guarded<int16_t> a(256), b(256);
      Plain().dct.sub16x16_dct(reinterpret_cast<int16_t(*)[16]>(a.get()), fenc, fdec);
      Vec().dct.sub16x16_dct(reinterpret_cast<int16_t(*)[16]>(b.get()), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub16x16_dct";
      Plain().dct.sub16x16_dct8(reinterpret_cast<int16_t(*)[64]>(a.get()), fenc, fdec);
      Vec().dct.sub16x16_dct8(reinterpret_cast<int16_t(*)[64]>(b.get()), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub16x16_dct8";
    }
    {
      Guarded<int16_t> a(4), b(4);
      Plain().dct.sub8x8_dct_dc(a.get(), fenc, fdec);
      Vec().dct.sub8x8_dct_dc(b.get(), fenc, fdec);
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "sub8x8_dct_dc";
    }
    // Inverse transforms: coefficients a dequantiser could produce. The
    // coefficient blocks are consumed, so only the reconstruction is compared.
    int16_t coef[256];
    const int32_t range = trial % 4 == 0 ? 4000 : 600;
    for (auto& c : coef) c = static_cast<int16_t>(rng.Uniform(-range, range));
    // These values go beyond what ordinary trials reach, so both versions must also agree where
    // 16-bit sums would overflow. The first four entries already hold both extremes, so the 2x2
    // transform sees them as well.
    if (trial % 5 == 1) {  // the extremes and zero in every 8-wide group
      for (int32_t i = 0; i < 64; i += 8) {
        coef[i] = INT16_MIN;
        coef[i + 3] = INT16_MAX;
        coef[i + 5] = 0;
      }
    }
    // Gives each inverse a new picture and its own coefficient copies, since the call destroys
    // them. All 256 coefficients are copied whatever the kernel's size. A failed ASSERT leaves
    // only this lambda, so the kernels listed after it are still checked.
    auto inverse = [&](const char* name, auto call) {
      // One row of margin above the block, and eight columns to its left, reveal writes that start
      // too early.
      AreaPair p(rng, 17, FDEC_STRIDE, FDEC_STRIDE + 8, spread);
      int16_t ca[256], cb[256];
      std::memcpy(ca, coef, sizeof(ca));
      std::memcpy(cb, coef, sizeof(cb));
      call(Plain(), p.a.at(), ca);
      call(Vec(), p.b.at(), cb);
      ASSERT_TRUE(p.Same()) << name << " trial " << trial;
    };
    inverse("add4x4_idct", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) { t.dct.add4x4_idct(d, c); });
    inverse("add8x8_idct", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) {
      t.dct.add8x8_idct(d, reinterpret_cast<int16_t(*)[16]>(c));
    });
    inverse("add16x16_idct", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) {
      t.dct.add16x16_idct(d, reinterpret_cast<int16_t(*)[16]>(c));
    });
    inverse("add8x8_idct8", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) { t.dct.add8x8_idct8(d, c); });
    inverse("add16x16_idct8", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) {
      t.dct.add16x16_idct8(d, reinterpret_cast<int16_t(*)[64]>(c));
    });
    inverse("add8x8_idct_dc", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) { t.dct.add8x8_idct_dc(d, c); });
    inverse("add16x16_idct_dc", [](const KernelFxnTable& t, uint8_t* d, int16_t* c) { t.dct.add16x16_idct_dc(d, c); });
    // In-place DC transforms.
    auto inPlace = [&](const char* name, size_t n, auto call) {
      Guarded<int16_t> a(n), b(n);
      a.Fill(coef, n);
      b.Fill(coef, n);
      call(Plain(), a.get());
      call(Vec(), b.get());
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << name << " trial " << trial;
    };
    inPlace("dct2x2dc", 4, [](const KernelFxnTable& t, int16_t* d) { t.dct.dct2x2dc(d); });
    inPlace("dct4x4dc", 16, [](const KernelFxnTable& t, int16_t* d) { t.dct.dct4x4dc(d); });
    inPlace("idct4x4dc", 16, [](const KernelFxnTable& t, int16_t* d) { t.dct.idct4x4dc(d); });
  }
}

// ------------------------------------------------------------------ zigzag

TEST_P(Qz264eKernelChecker, ZigzagFamily) {
  Rng rng(104);
  for (int32_t trial = 0; trial < 200; ++trial) {
    int16_t coef[64];
    // Every fifth trial uses the full 16-bit range. A scan only moves values, so a vector version
    // that narrows or saturates them on the way is caught there.
    for (auto& c : coef) c = static_cast<int16_t>(trial % 5 == 0 ? rng.Uniform(-32768, 32767) : rng.Uniform(-40, 40));
    int16_t keep[64];
    std::memcpy(keep, coef, sizeof(keep));
    Guarded<int16_t> a(64), b(64);
    Plain().zigzag.zigzag_scan_8x8_frame(a.get(), coef);
    Vec().zigzag.zigzag_scan_8x8_frame(b.get(), coef);
    ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << "8x8 scan trial " << trial;
    Guarded<int16_t> c(16), d(16);
    Plain().zigzag.zigzag_scan_4x4_frame(c.get(), coef);
    Vec().zigzag.zigzag_scan_4x4_frame(d.get(), coef);
    ASSERT_TRUE(c.SameAs(d) && d.GuardsIntact()) << "4x4 scan trial " << trial;
    // Exactly 15 entries: a kernel that stores two full vectors of eight would write a sixteenth
    // value into the guard.
    Guarded<int16_t> e(15), f(15);
    Plain().zigzag.zigzag_scan_4x4ac_frame(e.get(), coef);
    Vec().zigzag.zigzag_scan_4x4ac_frame(f.get(), coef);
    ASSERT_TRUE(e.SameAs(f) && f.GuardsIntact()) << "4x4 AC scan";
    Guarded<int16_t> g(4), h(4);
    Plain().zigzag.zigzag_scan_2x2dc_frame(g.get(), coef);
    Vec().zigzag.zigzag_scan_2x2dc_frame(h.get(), coef);
    ASSERT_TRUE(g.SameAs(h) && h.GuardsIntact()) << "2x2 DC scan";
    // The one source block feeds all four scans, so it must still be unchanged at the end.
    ASSERT_EQ(std::memcmp(keep, coef, sizeof(keep)), 0) << "a scan wrote its source";
  }
}

// ------------------------------------------------------------------ quant

TEST_P(Qz264eKernelChecker, QuantFamily) {
  Rng rng(105);
  for (int32_t trial = 0; trial < 200; ++trial) {
    uint16_t mf[64], bias[64];
    for (int32_t i = 0; i < 64; ++i) {
      mf[i] = static_cast<uint16_t>(rng.Uniform(1, 65535));
      // Keeps the offset within the quantiser's rule of 32768 / multiplier. A multiplier above
      // 32768 leaves an offset of 0, and small multipliers allow large offsets, so both ends are
      // covered.
      bias[i] = static_cast<uint16_t>(rng.Uniform(0, 32768 / mf[i]));
    }
    int16_t coef[64];
    const int32_t range = trial % 4 == 0 ? 32767 : 2000;
    for (auto& c : coef) c = static_cast<int16_t>(rng.Uniform(-range, range));
    if (trial % 5 == 1) {  // the extremes and zero in every 8-wide group
      for (int32_t i = 0; i < 64; i += 8) {
        // The magnitude of this value, 32768, does not fit a signed 16-bit lane. With the largest
        // multiplier the level is 32768 * 65535 >> 16 = 32767, which still fits.
        coef[i] = INT16_MIN;
        coef[i + 3] = INT16_MAX;
        coef[i + 5] = 0;
      }
    }
    // The levels must match exactly, but the return value only in being zero or not. Whether the
    // two answers are identical is returned for kernels with a stricter contract. EXPECT is needed
    // because ASSERT cannot be used in a lambda that returns a value.
    auto quant = [&](const char* name, size_t n, auto call) {
      Guarded<int16_t> a(n), b(n);
      a.Fill(coef, n);
      b.Fill(coef, n);
      const int32_t ra = call(Plain(), a.get());
      const int32_t rb = call(Vec(), b.get());
      EXPECT_TRUE(a.SameAs(b) && b.GuardsIntact()) << name << " trial " << trial;
      EXPECT_EQ(ra != 0, rb != 0) << name << " result";
      return ra == rb;
    };
    // Callers may test this answer only against zero, so a vector kernel can return any non-zero
    // value and the lambda's result is ignored.
    quant("quant_4x4", 16, [&](const KernelFxnTable& t, int16_t* d) { return t.quant.quant_4x4(d, mf, bias); });
    quant("quant_8x8", 64, [&](const KernelFxnTable& t, int16_t* d) { return t.quant.quant_8x8(d, mf, bias); });
    // Here the exact value matters: each bit stands for one of the four blocks, so two non-zero
    // masks can still mean different things.
    EXPECT_TRUE(quant("quant_4x4x4", 64, [&](const KernelFxnTable& t, int16_t* d) {
      return t.quant.quant_4x4x4(reinterpret_cast<int16_t(*)[16]>(d), mf, bias);
    })) << "quant_4x4x4 masks differ";
    EXPECT_TRUE(quant("quant_4x4_dc", 16, [&](const KernelFxnTable& t, int16_t* d) {
      return t.quant.quant_4x4_dc(d, mf[0], bias[0]);
    })) << "quant_4x4_dc answers differ";
    quant("quant_2x2_dc", 4, [&](const KernelFxnTable& t, int16_t* d) { return t.quant.quant_2x2_dc(d, mf[1], bias[1]); });

    // Dequantisation with tables of the standard's size (LevelScale * 16).
    int32_t t16[6][16], t64[6][64];
    for (int32_t r = 0; r < 6; ++r) {
      // Only qp % 6 selects the row, so all six are filled and a kernel that picks the wrong one
      // produces different values.
      for (int32_t i = 0; i < 16; ++i) t16[r][i] = 16 * rng.Uniform(10, 29);
      for (int32_t i = 0; i < 64; ++i) t64[r][i] = 16 * rng.Uniform(18, 58);
    }
    // The full range passes through both forms of the standard's scaling: a rounded right shift at
    // low qp and a left shift at high qp. For 4x4 blocks the change comes at qp 24, for 8x8 blocks
    // at qp 36.
    const int32_t qp = rng.Uniform(0, 51);
    int16_t small[64];
    // At the top of the qp range even these small levels can exceed 16 bits, as in (60 * 464) << 4
    // = 445440, so the versions have to agree on how they narrow the product too.
    for (auto& c : small) c = static_cast<int16_t>(rng.Uniform(-60, 60));
    auto dequant = [&](const char* name, size_t n, auto call) {
      Guarded<int16_t> a(n), b(n);
      a.Fill(small, n);
      b.Fill(small, n);
      call(Plain(), a.get());
      call(Vec(), b.get());
      ASSERT_TRUE(a.SameAs(b) && b.GuardsIntact()) << name << " qp " << qp;
    };
    dequant("dequant_4x4", 16, [&](const KernelFxnTable& t, int16_t* d) { t.quant.dequant_4x4(d, t16, qp); });
    dequant("dequant_8x8", 64, [&](const KernelFxnTable& t, int16_t* d) { t.quant.dequant_8x8(d, t64, qp); });
    dequant("dequant_4x4_dc", 16, [&](const KernelFxnTable& t, int16_t* d) { t.quant.dequant_4x4_dc(d, t16, qp); });
    dequant("dequant_2x2_dc", 4, [&](const KernelFxnTable& t, int16_t* d) { t.quant.dequant_2x2_dc(d, t16, qp); });

    // Decimation: sparse levels of magnitude 1 (sometimes a larger one, and
    // sometimes a large DC that the 15-entry score must ignore).
    int16_t levels[64] = {};
    // A count of 0 leaves the block empty, which must score 0. Positions may repeat, so the block
    // can hold fewer levels than the count.
    const int32_t count = rng.Uniform(0, 8);
    for (int32_t i = 0; i < count; ++i) levels[rng.Uniform(0, 63)] = static_cast<int16_t>(rng.Uniform(0, 1) ? 1 : -1);
    // A magnitude above 1 ends the scoring with 9, wherever it falls in the range of entries that
    // the function looks at.
    if (trial % 7 == 0) levels[rng.Uniform(0, 63)] = static_cast<int16_t>(rng.Uniform(-300, 300));
    if (trial % 5 == 0) levels[0] = static_cast<int16_t>(rng.Uniform(-2000, 2000));
    // Dense blocks of levels -2 to 2: every run length, and a level of 2
    // anywhere (also below the 15-entry score's range).
    int16_t dense[64];
    for (auto& l : dense) l = static_cast<int16_t>(rng.Uniform(0, 3) == 0 ? rng.Uniform(-2, 2) : 0);
    // All three functions get the same pointer; the 15-entry score skips entry 0 itself, so the
    // caller does not advance the pointer.
    ASSERT_EQ(Plain().quant.decimate_score15(dense), Vec().quant.decimate_score15(dense)) << "dense score15 trial " << trial;
    ASSERT_EQ(Plain().quant.decimate_score16(dense), Vec().quant.decimate_score16(dense)) << "dense score16 trial " << trial;
    ASSERT_EQ(Plain().quant.decimate_score64(dense), Vec().quant.decimate_score64(dense)) << "dense score64 trial " << trial;
    ASSERT_EQ(Plain().quant.decimate_score15(levels), Vec().quant.decimate_score15(levels)) << "score15 trial " << trial;
    ASSERT_EQ(Plain().quant.decimate_score16(levels), Vec().quant.decimate_score16(levels)) << "score16 trial " << trial;
    ASSERT_EQ(Plain().quant.decimate_score64(levels), Vec().quant.decimate_score64(levels)) << "score64 trial " << trial;

    int16_t dcA[4], dcB[4];
    // One draw feeds both arrays, since the search lowers the levels in place and each run needs
    // the same start.
    for (int32_t i = 0; i < 4; ++i) dcA[i] = dcB[i] = static_cast<int16_t>(rng.Uniform(-5, 5));
    const int32_t dmf = rng.Uniform(16, 2048);
    ASSERT_EQ(Plain().optimize_chroma_2x2_dc(dcA, dmf), Vec().optimize_chroma_2x2_dc(dcB, dmf));
    // Equal return values are not enough: the answer tells only whether a level remains, while the
    // levels themselves are what gets coded.
    ASSERT_EQ(std::memcmp(dcA, dcB, sizeof(dcA)), 0);
  }
  // The cost table: centre of a guarded table of 2 * 8192 + 1 entries.
  Guarded<uint16_t> a(2 * 8192 + 1), b(2 * 8192 + 1);
  // The kernel leaves centre[0] to its caller, so that entry has to start out equal in both tables
  // for the comparison to hold.
  std::memset(a.get(), 0, (2 * 8192 + 1) * sizeof(uint16_t));
  std::memset(b.get(), 0, (2 * 8192 + 1) * sizeof(uint16_t));
  // The pointer is the middle of the table, and k = 8192 reaches index 0 on one side and index
  // 16384 on the other. Those are the first and last entries, so going one step too far in either
  // direction hits a guard.
  Plain().log2_cost_table(a.get() + 8192, 7, 7 * 1.718f + 0.5f);
  Vec().log2_cost_table(b.get() + 8192, 7, 7 * 1.718f + 0.5f);
  EXPECT_TRUE(a.SameAs(b) && a.GuardsIntact() && b.GuardsIntact()) << "log2 cost table";
}

// ------------------------------------------------------------------ mc

// The whole-picture shift's kernels: row and column sums of half-size
// planes of widths around the vector width (the tails run the scalar
// rest), flat planes of 255 (the largest sums), and the capped profile
// distance at every length, with differences on both sides of the cap,
// negative ones and a cap of 0.
TEST_P(Qz264eKernelChecker, ProfileFamily) {
  Rng rng(109);
  const int32_t widths[] = {1, 15, 16, 17, 31, 64, 200, 320};
  for (int32_t w : widths) {
    const int32_t h = rng.Uniform(1, 40);
    // The stride may exceed the width by up to nine random bytes, which must not be counted in any
    // sum.
    const int32_t stride = w + rng.Uniform(0, 9);
    GuardedBytes plane(static_cast<size_t>(stride * h));
    if (w == 64) {
      std::memset(plane.get(), 255, plane.size());
    } else {
      rng.FillBytes(plane.get(), plane.size());
    }
    // The outputs have exactly one entry per row and per column, so a kernel that rounds the width
    // up to a full vector writes into the guard.
    Guarded<int32_t> rowsA(h), rowsB(h), colsA(w), colsB(w);
    Plain().plane_profiles(plane.get(), stride, w, h, rowsA.get(), colsA.get());
    Vec().plane_profiles(plane.get(), stride, w, h, rowsB.get(), colsB.get());
    ASSERT_TRUE(rowsA.SameAs(rowsB) && rowsB.GuardsIntact()) << "plane_profiles rows, width " << w;
    ASSERT_TRUE(colsA.SameAs(colsB) && colsB.GuardsIntact()) << "plane_profiles columns, width " << w;
    ASSERT_TRUE(plane.GuardsIntact()) << "plane_profiles wrote into its input, width " << w;
  }
  for (int32_t n = 1; n <= 40; ++n) {
    std::vector<int32_t> a(n), b(n);
    const int32_t across = rng.Uniform(1, 2048);
    // Differences reach 8 * across while the cap is 4 * across, so a good share of the entries is
    // capped and the rest is not. Every seventh length uses a cap of 0, where no difference may
    // contribute.
    const int32_t cap = n % 7 == 0 ? 0 : 4 * across;
    for (int32_t i = 0; i < n; ++i) {
      a[i] = rng.Uniform(0, 255 * across);
      // The second profile may drop below zero when the first is small, so the distance cannot
      // rely on unsigned inputs.
      b[i] = a[i] + rng.Uniform(-8 * across, 8 * across);
    }
    EXPECT_EQ(Plain().profile_error(a.data(), b.data(), n, cap), Vec().profile_error(a.data(), b.data(), n, cap))
        << "profile_error, " << n << " entries, cap " << cap;
  }
}

TEST_P(Qz264eKernelChecker, McFamily) {
  Rng rng(106);
  for (int32_t trial = 0; trial < kTrials; ++trial) {
    const int32_t spread = trial % 2 ? 255 : 16;
    const int32_t s1 = rng.Uniform(16, 40), s2 = rng.Uniform(16, 40), sd = rng.Uniform(16, 40);
    AreaPair src1(rng, 17, s1, rng.Uniform(0, 7), spread);
    AreaPair src2(rng, 17, s2, rng.Uniform(0, 7), spread);
    // The middle of the weight range, a random value, and one of its two ends, alternating with
    // the trial. The middle and the ends are where an implementation would take a shortcut, and it
    // must still give the plain result.
    const int32_t weights[3] = {32, rng.Uniform(0, 64), trial % 2 ? 0 : 64};
    // The order has to follow the slots of the avg table: s indexes both, and the height given
    // here sets the number of rows between the guards.
    const int32_t sizes[10][2] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}, {4, 2}, {2, 4}, {2, 2}};
    for (int32_t s = 0; s < 10; ++s) {
      for (int32_t w : weights) {
        // The destination starts out random instead of zero, so a write to the right of a narrow
        // block is visible against the untouched bytes.
        AreaPair dst(rng, sizes[s][1], sd, 0, 255);
        Plain().mc.avg[s](dst.a.at(), sd, src1.a.at(), s1, src2.a.at(), s2, w);
        Vec().mc.avg[s](dst.b.at(), sd, src1.a.at(), s1, src2.a.at(), s2, w);
        ASSERT_TRUE(dst.Same()) << "avg " << sizes[s][0] << "x" << sizes[s][1] << " weight " << w;
      }
    }
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t h = 4 * rng.Uniform(1, 4);
      AreaPair dst(rng, h, sd, 0, 255);
      Plain().mc.copy[c](dst.a.at(), sd, src1.a.at(), s1, h);
      Vec().mc.copy[c](dst.b.at(), sd, src1.a.at(), s1, h);
      ASSERT_TRUE(dst.Same()) << "copy slot " << c << " height " << h;
    }
    // Chroma interpolation from an interleaved plane with a margin for the
    // vector's whole-sample part.
    {
      // The block sits at row 12 and byte 32, leaving margin on all sides. A vector component of
      // -60 moves it by -60 >> 3 = -8 chroma samples, that is 8 rows up or 16 bytes to the left in
      // the interleaved plane.
      const int32_t rs = 96;
      AreaPair ref(rng, 40, rs, 12 * rs + 32, spread);
      for (int32_t width : {2, 4, 8}) {
        const int32_t mvx = rng.Uniform(-60, 60), mvy = rng.Uniform(-60, 60);
        // The 8-wide block is run with 8 rows only; the narrower ones alternate between 4 and 2.
        const int32_t height = width == 8 ? 8 : (trial % 2 ? 4 : 2);
        AreaPair du(rng, 8, 16, 0, 255), dv(rng, 8, 16, 0, 255);
        Plain().mc.mc_chroma(du.a.at(), dv.a.at(), 16, ref.a.at(), rs, mvx, mvy, width, height);
        Vec().mc.mc_chroma(du.b.at(), dv.b.at(), 16, ref.a.at(), rs, mvx, mvy, width, height);
        ASSERT_TRUE(du.Same() && dv.Same()) << "mc_chroma width " << width << " mv " << mvx << "," << mvy;
      }
    }
    // Half-sample planes of a region inside a padded plane. The NEON filter
    // works in 16-sample groups and may write up to 15 samples either side,
    // so the planes are compared over the region (and dstv's extra columns)
    // and the guards sit beyond that margin.
    {
      const int32_t ps = 96, width = 16 * rng.Uniform(1, 3), height = rng.Uniform(1, 6);
      // The region starts at row 3 and leaves five rows below it, enough for a six-tap filter that
      // reads two rows above and three below the current one.
      AreaPair src(rng, height + 8, ps, 3 * ps + 32, spread);
      AreaPair h(rng, height + 8, ps, 3 * ps + 32, 255), v(rng, height + 8, ps, 3 * ps + 32, 255),
          c(rng, height + 8, ps, 3 * ps + 32, 255);
      // Scratch space for the kernels. Its content is not compared, since the versions may use it
      // differently.
      std::vector<int16_t> bufA(static_cast<size_t>(width + 32)), bufB(static_cast<size_t>(width + 32));
      Plain().mc.hpel_filter(h.a.at(), v.a.at(), c.a.at(), src.a.at(), ps, width, height, bufA.data());
      Vec().mc.hpel_filter(h.b.at(), v.b.at(), c.b.at(), src.a.at(), ps, width, height, bufB.data());
      for (int32_t y = 0; y < height; ++y) {
        ASSERT_EQ(std::memcmp(h.a.at() + y * ps, h.b.at() + y * ps, static_cast<size_t>(width)), 0) << "hpel h";
        ASSERT_EQ(std::memcmp(c.a.at() + y * ps, c.b.at() + y * ps, static_cast<size_t>(width)), 0) << "hpel c";
        // Two columns before the region and three after it belong to the result: a horizontal
        // six-tap pass over the vertical results needs them.
        ASSERT_EQ(std::memcmp(v.a.at() + y * ps - 2, v.b.at() + y * ps - 2, static_cast<size_t>(width + 5)), 0)
            << "hpel v";
      }
      ASSERT_TRUE(h.a.bytes.GuardsIntact() && h.b.bytes.GuardsIntact() && v.b.bytes.GuardsIntact() &&
                  c.b.bytes.GuardsIntact());
    }
    // The centre filter runs eight or sixteen outputs at a time: widths
    // below, at and past a group, up to the plain kernel's 17.
    const int32_t kCentreWidths[6] = {17, 16, 8, 7, 15, 1};
    for (int32_t slot = 0; slot < 3; ++slot) {
      const int32_t ps = 64, height = rng.Uniform(1, 17);
      // The list has six widths and the trial number walks through it, so each of them comes up
      // several times, whereas a random choice could miss one.
      const int32_t width = slot == 2 ? kCentreWidths[trial % 6] : rng.Uniform(1, 17);
      AreaPair src(rng, 24, ps, 3 * ps + 8, spread);
      AreaPair dst(rng, 17, 40, 0, 255);
      // Returns the kernel pointer of the current slot from whichever table it is given, so both
      // runs are certain to use the same slot.
      auto fn = [&](const KernelFxnTable& t) { return slot == 0 ? t.mc.mc_hv20 : (slot == 1 ? t.mc.mc_hv02 : t.mc.mc_hv22); };
      fn(Plain())(src.a.at(), ps, dst.a.at(), 40, width, height);
      fn(Vec())(src.a.at(), ps, dst.b.at(), 40, width, height);
      ASSERT_TRUE(dst.Same()) << "mc_hv slot " << slot << " width " << width;
    }
    {
      // Low-resolution picture: the caller leaves the last 16 columns and the
      // last row to its own code, so only the region is compared.
      const int32_t lw = 16 * rng.Uniform(1, 3), lh = rng.Uniform(1, 6), ss = 2 * lw + 40, ds = lw + 24;
      AreaPair src(rng, 2 * lh + 2, ss, 0, spread);
      AreaPair dst(rng, lh, ds, 0, 255);
      Plain().mc.init_lowres(src.a.at(), dst.a.at(), ss, ds, lw, lh);
      Vec().mc.init_lowres(src.a.at(), dst.b.at(), ss, ds, lw, lh);
      for (int32_t y = 0; y < lh; ++y) {
        ASSERT_EQ(std::memcmp(dst.a.at() + y * ds, dst.b.at() + y * ds, static_cast<size_t>(lw)), 0) << "init_lowres";
      }
      ASSERT_TRUE(dst.b.bytes.GuardsIntact());
    }
    {
      AreaPair chroma(rng, 8, 40, 0, spread);
      uint8_t fdecSrc[8 * FDEC_STRIDE];
      rng.FillBytes(fdecSrc, sizeof(fdecSrc));
      // Both chroma planes lie side by side in one buffer, the second 16 bytes after the first,
      // and share its stride.
      Plain().mc.store_interleave_chroma(chroma.a.at(), 40, fdecSrc, fdecSrc + 16, 8);
      Vec().mc.store_interleave_chroma(chroma.b.at(), 40, fdecSrc, fdecSrc + 16, 8);
      ASSERT_TRUE(chroma.Same()) << "store_interleave_chroma";
      AreaPair fe(rng, 8, FENC_STRIDE, 0, 255), fd(rng, 8, FDEC_STRIDE, 0, 255);
      // Both versions split the same plane, chroma.a, so this part depends on the plain
      // interleaving above but not on the vector one.
      Plain().mc.load_deinterleave_chroma_fenc(fe.a.at(), chroma.a.at(), 40, 8);
      Vec().mc.load_deinterleave_chroma_fenc(fe.b.at(), chroma.a.at(), 40, 8);
      Plain().mc.load_deinterleave_chroma_fdec(fd.a.at(), chroma.a.at(), 40, 8);
      Vec().mc.load_deinterleave_chroma_fdec(fd.b.at(), chroma.a.at(), 40, 8);
      ASSERT_TRUE(fe.Same() && fd.Same()) << "load_deinterleave_chroma";
    }
    {
      AreaPair dst(rng, 1, 512, 0, 255), src(rng, 1, 512, 0, 255);
      Plain().mc.memcpy_aligned(dst.a.at(), src.a.at(), 512);
      Vec().mc.memcpy_aligned(dst.b.at(), src.a.at(), 512);
      ASSERT_TRUE(dst.Same()) << "memcpy_aligned";
      Plain().mc.memzero_aligned(dst.a.at(), 128);
      // Clears only the first 128 of the 512 bytes copied before. The rest must keep its content,
      // which the comparison of the whole row confirms.
      Vec().mc.memzero_aligned(dst.b.at(), 128);
      ASSERT_TRUE(dst.Same()) << "memzero_aligned";
    }
    {
      const int32_t w = 16 * rng.Uniform(1, 3), h = rng.Uniform(1, 5);
      AreaPair u(rng, h, 64, 0, spread), v(rng, h, 64, 0, spread);
      AreaPair inter(rng, h, 2 * 64, 0, 255);
      Plain().plane_copy_interleave(inter.a.at(), 128, u.a.at(), 64, v.a.at(), 64, w, h);
      Vec().plane_copy_interleave(inter.b.at(), 128, u.a.at(), 64, v.a.at(), 64, w, h);
      ASSERT_TRUE(inter.Same()) << "plane_copy_interleave";
      // Again one input for both runs: inter.a has to be filled by the interleaving first, and the
      // planes it came from are now the destinations.
      Plain().plane_copy_deinterleave(u.a.at(), 64, v.a.at(), 64, inter.a.at(), 128, w, h);
      Vec().plane_copy_deinterleave(u.b.at(), 64, v.b.at(), 64, inter.a.at(), 128, w, h);
      ASSERT_TRUE(u.Same() && v.Same()) << "plane_copy_deinterleave";
    }
  }
}

// Counts and sizes beyond what the encoder passes (copies whose count is not
// a multiple of 16, low-resolution widths that are not a multiple of 16, a
// chroma width without a vector form): the NEON kernels must still write
// exactly what the plain ones write, with the guards around the exact size.
TEST_P(Qz264eKernelChecker, McFamilyOddSizesWriteExactlyTheBlock) {
  Rng rng(108);
  for (int32_t n : {16, 48, 112, 512, 7, 100, 1}) {
    // The area is as long as the copy, so the guard follows the last byte directly. A copy of 100
    // bytes rounded up to 112 would overwrite it.
    AreaPair dst(rng, 1, n, 0, 255), src(rng, 1, n, 0, 255);
    Plain().mc.memcpy_aligned(dst.a.at(), src.a.at(), n);
    Vec().mc.memcpy_aligned(dst.b.at(), src.a.at(), n);
    ASSERT_TRUE(dst.Same()) << "memcpy_aligned of " << n << " bytes";
  }
  for (int32_t n : {128, 384, 100, 5, 144}) {
    AreaPair dst(rng, 1, n, 0, 255);
    Plain().mc.memzero_aligned(dst.a.at(), n);
    Vec().mc.memzero_aligned(dst.b.at(), n);
    ASSERT_TRUE(dst.Same()) << "memzero_aligned of " << n << " bytes";
  }
  // These widths leave a remainder after groups of 16 or are smaller than one group: 17 leaves a
  // single column, which has to be written without touching the guard behind it.
  for (int32_t lw : {1, 5, 17, 33}) {
    const int32_t lh = 3;
    AreaPair src(rng, 2 * lh, 2 * lw, 0, 255);  // exactly the rows and columns read
    AreaPair dst(rng, lh, lw, 0, 255);
    Plain().mc.init_lowres(src.a.at(), dst.a.at(), 2 * lw, lw, lw, lh);
    Vec().mc.init_lowres(src.a.at(), dst.b.at(), 2 * lw, lw, lw, lh);
    ASSERT_TRUE(dst.Same() && src.Same()) << "init_lowres width " << lw;
  }
  for (int32_t width : {2, 4, 8, 3, 6}) {
    // Interpolation needs one more chroma sample to the right and one more row. For width 3 that
    // makes 2 * 3 + 2 = 8 bytes in each of five rows.
    const int32_t rs = 2 * width + 2, height = 4;
    AreaPair ref(rng, height + 1, rs, 0, 255);  // the rows and neighbours read, no more
    // With the stride equal to the width there is no gap between rows, so a store that is too wide
    // damages the next row or, on the last one, the guard.
    AreaPair du(rng, height, width, 0, 255), dv(rng, height, width, 0, 255);
    const int32_t mvx = 5, mvy = 3;  // fractional only: the block stays at the area's corner
    Plain().mc.mc_chroma(du.a.at(), dv.a.at(), width, ref.a.at(), rs, mvx, mvy, width, height);
    Vec().mc.mc_chroma(du.b.at(), dv.b.at(), width, ref.a.at(), rs, mvx, mvy, width, height);
    ASSERT_TRUE(du.Same() && dv.Same()) << "mc_chroma width " << width;
  }
}

// ------------------------------------------------------------------ deblock

TEST_P(Qz264eKernelChecker, DeblockFamily) {
  Rng rng(107);
  for (int32_t trial = 0; trial < 200; ++trial) {
    const int32_t stride = rng.Uniform(40, 64);
    const int32_t alpha = rng.Uniform(0, 255), beta = rng.Uniform(0, 18);
    int8_t tc0[4], tc[4];
    for (int32_t i = 0; i < 4; ++i) {
      tc0[i] = static_cast<int8_t>(rng.Uniform(-1, 25));
      // The chroma filters take the threshold already raised by one, so a segment to be skipped
      // has tc0 = -1 for luma and tc = 0 for chroma. Both cases occur among the random values.
      tc[i] = static_cast<int8_t>(tc0[i] + 1);
    }
    // Close samples mostly stay below alpha and beta and are filtered; full-range samples mostly
    // fail the test, so the path that leaves lines alone is checked as well.
    const int32_t spread = trial % 3 == 0 ? 255 : 10;
    // The edge lies at row 4 and at least 16 columns in, which gives the four samples that a luma
    // filter reads on its near side. The random 0 to 3 extra columns shift the alignment.
    const int32_t offset = 4 * stride + 16 + rng.Uniform(0, 3);
    // Draws a new picture per kernel, so no filter works on the output of another. The thresholds
    // stay the same for all eight kernels within a trial.
    auto check = [&](const char* name, auto call) {
      AreaPair p(rng, 24, stride, offset, spread);
      call(Plain(), p.a.at());
      call(Vec(), p.b.at());
      ASSERT_TRUE(p.Same()) << name << " trial " << trial;
    };
    check("h luma", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_h_luma(px, stride, alpha, beta, tc0); });
    check("v luma", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_v_luma(px, stride, alpha, beta, tc0); });
    check("h chroma", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_h_chroma(px, stride, alpha, beta, tc); });
    check("v chroma", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_v_chroma(px, stride, alpha, beta, tc); });
    check("h luma intra", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_h_luma_intra(px, stride, alpha, beta); });
    check("v luma intra", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_v_luma_intra(px, stride, alpha, beta); });
    check("h chroma intra", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_h_chroma_intra(px, stride, alpha, beta); });
    check("v chroma intra", [&](const KernelFxnTable& t, uint8_t* px) { t.deblock.deblock_v_chroma_intra(px, stride, alpha, beta); });
  }
}

// Creates one instance of each test per entry in kTiers and uses the tier's name as the suffix, so
// a single instruction set can be selected with a test filter.
INSTANTIATE_TEST_SUITE_P(Tiers, Qz264eKernelChecker, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<Tier>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qz264e
