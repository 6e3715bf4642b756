// The one header NEON kernels include. On ARM it is the compiler's own
// arm_neon.h; elsewhere SIMDe's portable emulation provides the same
// intrinsic names, so every NEON kernel builds and is checked on any machine.
#ifndef SUPPORT_SIMD_NEON_H
#define SUPPORT_SIMD_NEON_H

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define RTC_NEON_NATIVE 1
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#define RTC_NEON_NATIVE 0
#endif

#endif  // SUPPORT_SIMD_NEON_H
