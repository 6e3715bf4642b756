// Region operations of GF(2^8) over whole symbols: the inner loops of both
// FEC codecs. They form one kernel family: a table of function pointers filled
// with the plain versions and then overridden by the vector versions the
// processor has (NEON on ARM; SSSE3, AVX2 and GFNI on x86-64), chosen once on
// first use from rtc_simd::SimdFeatures().
//
// Kernels take destinations and sources of `len` bytes (any alignment) and
// never read or write outside [ptr, ptr + len). Every entry accepts any
// constant; the helpers below the table skip the trivial constants 0 and 1.
#ifndef TRANSPORT_RECOVERY_FEC_GF_REGION_H
#define TRANSPORT_RECOVERY_FEC_GF_REGION_H

#include <cstddef>
#include <cstdint>

#include "transport/recovery/fec/gf256.h"

namespace trox {

struct GfRegionKernels {
  // dst[i] ^= src[i]
  void (*add)(uint8_t* dst, const uint8_t* src, size_t len);
  // dst[i] ^= c * src[i]
  void (*mulAdd)(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c);
  // dst[i] = c * src[i]; dst may equal src.
  void (*mul)(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c);
  // dst[j][i] ^= sum over s < srcCount of coef[j * srcCount + s] * src[s][i],
  // for every j < dstCount: several destinations per pass over each source,
  // so a source is read once per group of destinations rather than once per
  // destination. No destination may overlap a source or another destination.
  void (*dotAdd)(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                 uint32_t srcCount, const uint8_t* coef, size_t len);
};

// Fills `k` with the plain (portable, word-wide) kernels.
void GfRegionInitPlain(GfRegionKernels* k);
// Overrides the entries of `k` with the NEON kernels. They build everywhere
// (emulated off ARM), so the checker can compare them on any machine.
void GfRegionInitNeon(GfRegionKernels* k);
// Override the entries of `k` with the x86-64 kernels of one instruction set.
// Only for a processor that has it (rtc_simd::SimdFeatures()); elsewhere than
// x86-64 they leave `k` as it is.
void GfRegionInitSsse3(GfRegionKernels* k);
void GfRegionInitAvx2(GfRegionKernels* k);
void GfRegionInitGfni(GfRegionKernels* k);  // needs GFNI and AVX2

// The table for a set of rtc_simd features: plain, overridden by the best
// vector entries the features allow.
void GfRegionSelect(uint32_t features, GfRegionKernels* k);

// The kernels chosen for this processor (GfRegionSelect of SimdFeatures()).
const GfRegionKernels& GfRegion();

// dst ^= src over len bytes.
inline void GfRegionAdd(uint8_t* dst, const uint8_t* src, size_t len) {
  GfRegion().add(dst, src, len);
}

// dst ^= c * src: nothing for c = 0, a plain XOR for c = 1.
inline void GfRegionMulAdd(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (c == 0 || len == 0) return;
  if (c == 1) {
    GfRegion().add(dst, src, len);
    return;
  }
  GfRegion().mulAdd(dst, src, len, c);
}

// dst = c * src (dst may equal src).
void GfRegionMul(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c);

// dst[j] ^= sum_s coef[j * srcCount + s] * src[s] (see GfRegionKernels::dotAdd).
inline void GfRegionDotAdd(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                           uint32_t srcCount, const uint8_t* coef, size_t len) {
  if (dstCount == 0 || srcCount == 0 || len == 0) return;
  GfRegion().dotAdd(dst, dstCount, src, srcCount, coef, len);
}

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_GF_REGION_H
