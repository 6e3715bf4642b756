// The one header NEON kernels include. On ARM it is the compiler's own
// arm_neon.h; elsewhere SIMDe's portable emulation provides the same
// intrinsic names, so every NEON kernel builds and is checked on any machine.
#ifndef SUPPORT_SIMD_NEON_H
#define SUPPORT_SIMD_NEON_H

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define RTC_NEON_NATIVE 1
#else
// The emulation must not use MMX registers: it never clears them (no EMMS),
// so after a NEON kernel ran, x87 long double arithmetic later in the same
// thread (std::generate_canonical, for one) computes NaN. Defined here for
// every user, so all translation units see the same inline functions.
#ifndef SIMDE_X86_MMX_NO_NATIVE
#define SIMDE_X86_MMX_NO_NATIVE
#endif
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#define RTC_NEON_NATIVE 0
#endif

#endif  // SUPPORT_SIMD_NEON_H
