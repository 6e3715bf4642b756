// Checker of the GF(2^8) region kernel family: every entry of every vector
// table the processor can run, against the plain table, bit for bit, on
// random data, lengths around every vector width, misaligned pointers and
// guard bytes on both sides of each destination. Tables the processor
// cannot run are reported as skipped (by name, so CI shows which).
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/simd/cpu_features.h"
#include "transport/recovery/fec/gf_region.h"

namespace trox {
namespace {

struct Tier {
  const char* name;
  uint32_t needs;  // rtc_simd features the processor must have
  // The initialiser overrides entries in a table that is already filled. Off x86-64 the three x86
  // initialisers have empty bodies, so the plain entries would stay in place.
  void (*init)(GfRegionKernels*);
};

const Tier kTiers[] = {
    {"neon", 0u, GfRegionInitNeon},  // emulated off ARM: runs everywhere
    {"ssse3", rtc_simd::kSimdSsse3, GfRegionInitSsse3},
    {"avx2", rtc_simd::kSimdAvx2, GfRegionInitAvx2},
    {"gfni", rtc_simd::kSimdAvx2 | rtc_simd::kSimdGfni, GfRegionInitGfni},
};

// As wide as the largest vector used here, so a stray store of one whole 32-byte vector next to
// the region still lands inside the allocation and is seen.
constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// A region of `len` random bytes at a chosen misalignment, between guards.
struct Region {
  // Layout is guard, offset bytes, region, guard. With len 100 and offset 5 the vector has 169
  // bytes: the region is 37 to 136 and the tail guard 137 to 168.
  std::vector<uint8_t> bytes;
  size_t offset = 0;
  size_t len = 0;
  // Computed from the vector on each call rather than stored, so a copied Region points into its
  // own bytes and not into those of the Region it was copied from.
  uint8_t* data() { return bytes.data() + kGuard + offset; }
};

// Fills the whole buffer with the guard value first and then overwrites only the region, so the
// offset bytes count as leading guard too.
Region MakeRegion(std::mt19937& rng, size_t len, size_t offset) {
  Region r;
  r.offset = offset;
  r.len = len;
  r.bytes.assign(len + offset + 2 * kGuard, kGuardByte);
  for (size_t i = 0; i < len; ++i) r.data()[i] = static_cast<uint8_t>(rng());
  return r;
}

::testing::AssertionResult GuardsIntact(const Region& r) {
  // The leading check runs up to the region itself: with offset 5 it covers bytes 0 to 36, not
  // just the first 32.
  for (size_t i = 0; i < kGuard + r.offset; ++i) {
    if (r.bytes[i] != kGuardByte) return ::testing::AssertionFailure() << "wrote before the region";
  }
  for (size_t i = kGuard + r.offset + r.len; i < r.bytes.size(); ++i) {
    if (r.bytes[i] != kGuardByte) return ::testing::AssertionFailure() << "wrote after the region";
  }
  return ::testing::AssertionSuccess();
}

// Lengths 0 to 100 reach every remainder of the 16-, 32- and 64-byte loops, including the empty
// region and those too short for a vector. The longer ones mix the loops: 1205 is 18 steps of 64,
// one of 32 and a tail of 21.
std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t len = 0; len <= 100; ++len) lengths.push_back(len);
  for (size_t len : {127u, 128u, 129u, 255u, 1205u, 1350u, 1500u}) lengths.push_back(len);
  return lengths;
}

class GfRegionKernelCheck : public ::testing::TestWithParam<Tier> {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so entries the processor cannot
  // execute are never called.
  void SetUp() override {
    const Tier& tier = GetParam();
    if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), tier.needs)) {
      GTEST_SKIP() << "GF(2^8) region kernels: " << tier.name << " skipped, the processor lacks it";
    }
    GfRegionInitPlain(&plain_);
    // Starting from the plain table keeps an entry callable when the tier's initialiser leaves it
    // alone; the comparison for that entry is then plain against plain.
    vec_ = plain_;
    tier.init(&vec_);
  }

  GfRegionKernels plain_{};
  GfRegionKernels vec_{};
};

TEST_P(GfRegionKernelCheck, SingleRegionEntriesMatchPlain) {
  std::mt19937 rng(3);
  for (size_t len : Lengths()) {
    for (int trial = 0; trial < 6; ++trial) {
      // Trials 0 to 5 give source offsets 0, 5, 10, 15, 20, 25 and destination offsets 0, 7, 14,
      // 21, 28, 3, so after the first trial the two pointers are misaligned differently.
      const size_t srcOffset = static_cast<size_t>(trial) * 5 % 32;
      const size_t dstOffset = static_cast<size_t>(trial) * 7 % 32;
      // The first three trials fix the coefficient at 0, 1 and 0xFF, the edge cases of a multiply;
      // the other three draw it at random.
      const uint8_t c =
          trial < 3 ? static_cast<uint8_t>(trial == 2 ? 0xFF : trial) : static_cast<uint8_t>(rng());
      const Region src = MakeRegion(rng, len, srcOffset);
      const uint8_t* s = src.bytes.data() + kGuard + srcOffset;
      const Region start = MakeRegion(rng, len, dstOffset);
      const std::string where = "len " + std::to_string(len) + " c " + std::to_string(c);

      // Both copies begin with the same random destination, which the accumulating entries need
      // because their result depends on the old contents.
      Region p = start, v = start;
      plain_.add(p.data(), s, len);
      vec_.add(v.data(), s, len);
      // This compares the guards as well as the region. The separate guard check still matters,
      // because two kernels making the same stray write would compare equal.
      ASSERT_EQ(p.bytes, v.bytes) << "add differs, " << where;
      ASSERT_TRUE(GuardsIntact(v)) << "add, " << where;

      p = start, v = start;
      plain_.mulAdd(p.data(), s, len, c);
      vec_.mulAdd(v.data(), s, len, c);
      ASSERT_EQ(p.bytes, v.bytes) << "mulAdd differs, " << where;
      ASSERT_TRUE(GuardsIntact(v)) << "mulAdd, " << where;

      p = start, v = start;
      plain_.mul(p.data(), s, len, c);
      vec_.mul(v.data(), s, len, c);
      ASSERT_EQ(p.bytes, v.bytes) << "mul differs, " << where;
      ASSERT_TRUE(GuardsIntact(v)) << "mul, " << where;

      // Source and destination are the same buffer here. A kernel that read its overlapping last
      // vector after the main loop had stored would multiply some bytes twice and differ.
      p = start, v = start;
      plain_.mul(p.data(), p.data(), len, c);
      vec_.mul(v.data(), v.data(), len, c);
      ASSERT_EQ(p.bytes, v.bytes) << "mul in place differs, " << where;
    }
  }
}

TEST_P(GfRegionKernelCheck, DotAddMatchesPlainForEveryGroupShape) {
  std::mt19937 rng(5);
  // The counts cover every remainder of the group sizes in use: 13 splits into 4 + 4 + 4 + 1 for
  // SSSE3 and AVX2 and into 6 + 6 + 1 for GFNI, and 5 is 4 + 1 or one group of five.
  const uint32_t dstCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13};
  const uint32_t srcCounts[] = {1, 2, 5, 40};
  const size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 100, 1205, 1350};
  for (uint32_t dstCount : dstCounts) {
    for (uint32_t srcCount : srcCounts) {
      for (size_t len : lengths) {
        std::vector<Region> srcs;
        std::vector<const uint8_t*> srcPtr;
        for (uint32_t s = 0; s < srcCount; ++s) srcs.push_back(MakeRegion(rng, len, s % 7));
        for (Region& r : srcs) srcPtr.push_back(r.data());
        // One row per destination: the factor of source s for destination j is at j * srcCount +
        // s.
        std::vector<uint8_t> coef(static_cast<size_t>(dstCount) * srcCount);
        // About one draw in five is forced to 0 or 1, values that uniform random bytes would
        // seldom give.
        for (uint8_t& c : coef) c = static_cast<uint8_t>(rng() % 5 == 0 ? rng() % 2 : rng());
        std::vector<Region> p, v;
        for (uint32_t j = 0; j < dstCount; ++j) p.push_back(MakeRegion(rng, len, (3 * j) % 11));
        // The copy has to come before the pointers are collected, so that vPtr refers to the
        // buffers v finally holds.
        v = p;
        std::vector<uint8_t*> pPtr, vPtr;
        for (uint32_t j = 0; j < dstCount; ++j) {
          pPtr.push_back(p[j].data());
          vPtr.push_back(v[j].data());
        }
        plain_.dotAdd(pPtr.data(), dstCount, srcPtr.data(), srcCount, coef.data(), len);
        vec_.dotAdd(vPtr.data(), dstCount, srcPtr.data(), srcCount, coef.data(), len);
        for (uint32_t j = 0; j < dstCount; ++j) {
          ASSERT_EQ(p[j].bytes, v[j].bytes) << "dotAdd destination " << j << " of " << dstCount
                                            << ", " << srcCount << " sources, len " << len;
          ASSERT_TRUE(GuardsIntact(v[j])) << "dotAdd destination " << j << ", len " << len;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, GfRegionKernelCheck, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<Tier>& info) {
                           return std::string(info.param.name);
                         });

// The plain dot product is the sum of single products: the reference the
// vector entries are held to is itself right.
TEST(GfRegionPlain, DotAddIsTheSumOfProducts) {
  GfRegionKernels k;
  GfRegionInitPlain(&k);
  std::mt19937 rng(9);
  const size_t len = 77;
  std::vector<std::vector<uint8_t>> src(3, std::vector<uint8_t>(len));
  for (auto& s : src) {
    for (uint8_t& b : s) b = static_cast<uint8_t>(rng());
  }
  const uint8_t coef[6] = {0, 1, 2, 0x8E, 0xFF, 29};
  // A non-zero start shows that dotAdd adds into the destination; an entry that overwrote it would
  // miss the 0x33 in every byte.
  std::vector<std::vector<uint8_t>> dst(2, std::vector<uint8_t>(len, 0x33));
  const uint8_t* sp[3] = {src[0].data(), src[1].data(), src[2].data()};
  uint8_t* dp[2] = {dst[0].data(), dst[1].data()};
  k.dotAdd(dp, 2, sp, 3, coef, len);
  for (int j = 0; j < 2; ++j) {
    for (size_t i = 0; i < len; ++i) {
      uint8_t want = 0x33;
      for (int s = 0; s < 3; ++s) want ^= GfMul(coef[j * 3 + s], src[s][i]);
      ASSERT_EQ(dst[j][i], want) << "destination " << j << " byte " << i;
    }
  }
}

// The dispatch: no features give the plain table; each feature set gives the
// entries of the best set it allows; the process table is the one for the
// features chosen at start.
TEST(GfRegionDispatch, FeaturesChooseTheEntries) {
  GfRegionKernels plain, got, want;
  GfRegionInitPlain(&plain);
  GfRegionSelect(0u, &got);
  EXPECT_EQ(got.mulAdd, plain.mulAdd) << "no features must give the plain table";
  EXPECT_EQ(got.dotAdd, plain.dotAdd) << "no features must give the plain table";
#if RTC_SIMD_X86
  GfRegionSelect(rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3, &got);
  want = plain;
  GfRegionInitSsse3(&want);
  EXPECT_EQ(got.mulAdd, want.mulAdd) << "SSSE3 alone must give the SSSE3 entries";
  GfRegionSelect(rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3 | rtc_simd::kSimdAvx2, &got);
  // The initialisers only override entries, so the expected table is reset to plain before each
  // one; nothing from the previous case can remain in it.
  want = plain;
  GfRegionInitAvx2(&want);
  EXPECT_EQ(got.dotAdd, want.dotAdd) << "AVX2 without GFNI must give the AVX2 entries";
  // The GFNI entries work on 32-byte AVX2 vectors, so GFNI alone has to fall back to the SSSE3
  // set.
  GfRegionSelect(rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3 | rtc_simd::kSimdGfni, &got);
  want = plain;
  GfRegionInitSsse3(&want);
  EXPECT_EQ(got.dotAdd, want.dotAdd) << "GFNI without AVX2 must not choose the GFNI entries";
  GfRegionSelect(
      rtc_simd::kSimdSse2 | rtc_simd::kSimdSsse3 | rtc_simd::kSimdAvx2 | rtc_simd::kSimdGfni, &got);
  want = plain;
  GfRegionInitGfni(&want);
  EXPECT_EQ(got.mulAdd, want.mulAdd) << "GFNI with AVX2 must give the GFNI entries";
#endif
  // The process table is compared with SimdFeatures(), the set in use, while the tier checks above
  // ask SimdDetected().
  GfRegionSelect(rtc_simd::SimdFeatures(), &want);
  EXPECT_EQ(GfRegion().mulAdd, want.mulAdd) << "the process table must follow SimdFeatures()";
  EXPECT_EQ(GfRegion().dotAdd, want.dotAdd) << "the process table must follow SimdFeatures()";
}

}  // namespace
}  // namespace trox
