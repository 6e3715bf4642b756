/*
 * Builds one bit mask of usable vector features: compile-time branches and CPU queries set the
 * bits, a cap looked up by name masks them, and a function-local static keeps the result.
 */
#include "support/simd/cpu_features.h"

#include <cstdlib>
#include <cstring>

#include "support/simd/neon.h"

namespace rtc_simd {

uint32_t SimdDetected() {
  uint32_t f = 0;
#if RTC_SIMD_X86
  // The compiler's runtime checks the CPUID bits and, for AVX, that the
  // operating system saves the wide registers.
  __builtin_cpu_init();
  f |= kSimdSse2;
  if (__builtin_cpu_supports("ssse3")) f |= kSimdSsse3;
  if (__builtin_cpu_supports("avx2")) f |= kSimdAvx2;
  if (__builtin_cpu_supports("gfni")) f |= kSimdGfni;
#endif
#if RTC_NEON_NATIVE
  f |= kSimdNeon;
#endif
  return f;
}

uint32_t SimdApplyCap(const char* text, uint32_t detected) {
  if (text == nullptr) return detected;
  struct Cap {
    const char* name;
    uint32_t allowed;
  };
  // Each row lists its whole allowed set, so a new feature bit stays masked out under every name
  // but "all" until added here.
  static const Cap kCaps[] = {
      {"plain", 0u},
      {"sse2", kSimdSse2},
      {"ssse3", kSimdSse2 | kSimdSsse3},
      {"avx2", kSimdSse2 | kSimdSsse3 | kSimdAvx2},
      {"neon", kSimdNeon},
      {"all", ~0u},
  };
  for (const Cap& c : kCaps) {
    // With detected 0b1111, "ssse3" allows 0b0011 and yields 0b0011; "neon" yields 0 there.
    if (std::strcmp(text, c.name) == 0) return detected & c.allowed;
  }
  // The match is exact and case-sensitive, so "AVX2" caps nothing.
  return detected;
}

uint32_t SimdFeatures() {
  static const uint32_t features = SimdApplyCap(std::getenv("RTC_SIMD"), SimdDetected());
  return features;
}

const char* SimdFeatureName(uint32_t feature) {
  // Zero also falls to the default.
  switch (feature) {
    case kSimdSse2:
      return "sse2";
    case kSimdSsse3:
      return "ssse3";
    case kSimdAvx2:
      return "avx2";
    case kSimdGfni:
      return "gfni";
    case kSimdNeon:
      return "neon";
    default:
      return "?";
  }
}

}  // namespace rtc_simd
