// Region operations of GF(2^8) over whole symbols: the inner loops of both
// FEC codecs. They form one kernel family: a table of function pointers filled
// with the plain versions and then, where the processor has NEON, overridden
// by the NEON versions; the choice is made once, on first use.
//
// Kernels take a destination and a source of `len` bytes (any alignment) and,
// for the products, the 256-entry product row of the constant c (Gf256().mul[c]).
// They never read or write outside [ptr, ptr + len). The helpers below the
// table handle the trivial constants 0 and 1 before calling a kernel.
#ifndef TRANSPORT_RECOVERY_FEC_GF_REGION_H
#define TRANSPORT_RECOVERY_FEC_GF_REGION_H

#include <cstddef>
#include <cstdint>

#include "transport/recovery/fec/gf256.h"

namespace trox {

struct GfRegionKernels {
  // dst[i] ^= src[i]
  void (*add)(uint8_t* dst, const uint8_t* src, size_t len);
  // dst[i] ^= row[src[i]]
  void (*mulAdd)(uint8_t* dst, const uint8_t* src, size_t len, const uint8_t* row);
  // dst[i] = row[src[i]]; dst may equal src.
  void (*mul)(uint8_t* dst, const uint8_t* src, size_t len, const uint8_t* row);
};

// Fills `k` with the plain (portable, word-wide) kernels.
void GfRegionInitPlain(GfRegionKernels* k);
// Overrides the entries of `k` with the NEON kernels. They build everywhere
// (emulated off ARM), so the checker can compare them on any machine.
void GfRegionInitNeon(GfRegionKernels* k);

// The kernels chosen for this processor: plain, overridden by NEON where it
// is native.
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
  GfRegion().mulAdd(dst, src, len, Gf256().mul[c]);
}

// dst = c * src (dst may equal src).
void GfRegionMul(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_GF_REGION_H
