/*
 * Checks how a text cap narrows a bit mask of SIMD features, first on made-up masks and then on
 * the running processor. The table gives SimdApplyCap its detected mask directly, so x86 and NEON
 * rows both run on whatever machine executes the test. The second test compares what
 * SimdFeatures() chose with what SimdDetected() found.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "support/simd/cpu_features.h"

namespace rtc_simd {
namespace {

constexpr uint32_t kAllX86 = kSimdSse2 | kSimdSsse3 | kSimdAvx2 | kSimdGfni;

TEST(SimdCap, EachValueCapsWhatTheTablesMayUse) {
  // Names are matched by case, so "AVX2" counts as unknown text. "avx2" keeps the sets below it
  // but drops kSimdGfni.
  struct Case {
    const char* text;
    uint32_t detected;
    uint32_t expected;
  } cases[] = {
      {nullptr, kAllX86, kAllX86},
      {"all", kAllX86, kAllX86},
      {"plain", kAllX86, 0u},
      {"plain", kSimdNeon, 0u},
      {"sse2", kAllX86, kSimdSse2},
      {"ssse3", kAllX86, kSimdSse2 | kSimdSsse3},
      {"avx2", kAllX86, kSimdSse2 | kSimdSsse3 | kSimdAvx2},
      {"neon", kSimdNeon, kSimdNeon},
      // A cap never adds what the processor lacks.
      {"avx2", kSimdSse2 | kSimdSsse3, kSimdSse2 | kSimdSsse3},
      {"all", kSimdSse2, kSimdSse2},
      // Unknown text leaves the detection as it is.
      {"AVX2", kAllX86, kAllX86},
      {"", kSimdSse2, kSimdSse2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimdApplyCap(c.text, c.detected), c.expected)
        << "RTC_SIMD=" << (c.text ? c.text : "(unset)") << " on features " << c.detected;
  }
}

TEST(SimdCap, ChosenFeaturesAreASubsetOfTheProcessors) {
  const uint32_t detected = SimdDetected();
  EXPECT_EQ(SimdFeatures() & ~detected, 0u) << "a feature the processor lacks was chosen";
#if RTC_SIMD_X86
  EXPECT_TRUE(SimdHas(detected, kSimdSse2)) << "every x86-64 has SSE2";
  if (SimdHas(detected, kSimdAvx2)) {
    EXPECT_TRUE(SimdHas(detected, kSimdSsse3)) << "AVX2 without SSSE3 is not a real processor";
  }
#endif
}

TEST(SimdCap, FeaturesHaveNames) {
  EXPECT_STREQ(SimdFeatureName(kSimdAvx2), "avx2");
  EXPECT_STREQ(SimdFeatureName(kSimdGfni), "gfni");
  // A name belongs to a single feature bit; a combined mask gives "?".
  EXPECT_STREQ(SimdFeatureName(kSimdAvx2 | kSimdGfni), "?");
}

}  // namespace
}  // namespace rtc_simd
