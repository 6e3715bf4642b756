// Which vector instruction sets the kernel tables may use on this processor.
//
// Each kernel family (GF(2^8) regions, voice enhancement spectra and
// filters) fills its table with the plain entries and then overrides them
// with the fastest entries whose features SimdFeatures() reports. The answer
// is fixed on the first call (thread-safe), so every table is chosen once at
// start and never changes.
//
// The environment variable "RTC_SIMD" caps what the tables may use, so the
// fallbacks can be exercised on a machine that has everything:
//   plain         no vector entries at all (not even the x86-64 baseline)
//   sse2          the x86-64 baseline only
//   ssse3         up to SSSE3
//   avx2          up to AVX2 (no GFNI)
//   neon          NEON where native (ARM)
//   all, unset    everything the processor has
// Any other value is ignored. A cap never adds a feature the processor lacks.
//
// x86 kernels live in their own files and carry function target attributes
// (RTC_TARGET_*), so the rest of the build stays runnable on any x86-64.
#ifndef SUPPORT_SIMD_CPU_FEATURES_H
#define SUPPORT_SIMD_CPU_FEATURES_H

#include <cstdint>

namespace rtc_simd {

enum SimdFeature : uint32_t {
  kSimdSse2 = 1u << 0,   // x86-64 baseline
  kSimdSsse3 = 1u << 1,  // byte shuffles (pshufb)
  kSimdAvx2 = 1u << 2,   // 256-bit integer and float vectors
  kSimdGfni = 1u << 3,   // GF(2^8) affine transforms
  kSimdNeon = 1u << 4,   // ARM NEON, executed natively
};

// What the processor and the operating system support, ignoring the cap.
uint32_t SimdDetected();

// The cap that the text of "RTC_SIMD" puts on `detected` (null: no cap).
uint32_t SimdApplyCap(const char* text, uint32_t detected);

// Detected features under the cap of the environment, fixed at first call.
uint32_t SimdFeatures();

// True when every feature of `wanted` is in `features`.
inline bool SimdHas(uint32_t features, uint32_t wanted) { return (features & wanted) == wanted; }

// Lower-case name of one feature ("avx2"), or "?" for a combination.
const char* SimdFeatureName(uint32_t feature);

}  // namespace rtc_simd

#if defined(__x86_64__) || defined(__i386__)
#define RTC_SIMD_X86 1
#define RTC_TARGET_SSSE3 __attribute__((target("ssse3")))
#define RTC_TARGET_AVX2 __attribute__((target("avx2")))
#define RTC_TARGET_GFNI_AVX2 __attribute__((target("gfni,avx2")))
#else
#define RTC_SIMD_X86 0
#endif

#endif  // SUPPORT_SIMD_CPU_FEATURES_H
