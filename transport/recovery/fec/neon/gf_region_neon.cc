// NEON versions of the GF(2^8) region kernels. A product c * x is split by
// nibbles, c * x = c * (x & 0x0F) XOR c * (x & 0xF0), and each half is one
// 16-entry table lookup (vqtbl1q_u8) over 16 bytes at once.
#include <cstring>

#include "support/simd/neon.h"
#include "transport/recovery/fec/gf_region.h"

namespace trox {
namespace {

struct NibbleTables {
  uint8x16_t lo;
  uint8x16_t hi;
};

inline NibbleTables MakeTables(uint8_t c) {
  const uint8_t* row = Gf256().mul[c];
  uint8_t lo[16];
  uint8_t hi[16];
  for (int i = 0; i < 16; ++i) {
    lo[i] = row[i];
    hi[i] = row[i << 4];
  }
  return {vld1q_u8(lo), vld1q_u8(hi)};
}

inline uint8x16_t Product(const NibbleTables& t, uint8x16_t s) {
  const uint8x16_t mask = vdupq_n_u8(0x0F);
  const uint8x16_t pl = vqtbl1q_u8(t.lo, vandq_u8(s, mask));
  const uint8x16_t ph = vqtbl1q_u8(t.hi, vshrq_n_u8(s, 4));
  return veorq_u8(pl, ph);
}

void AddNeon(uint8_t* dst, const uint8_t* src, size_t len) {
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    uint8x16_t d0 = vld1q_u8(dst + i);
    uint8x16_t d1 = vld1q_u8(dst + i + 16);
    d0 = veorq_u8(d0, vld1q_u8(src + i));
    d1 = veorq_u8(d1, vld1q_u8(src + i + 16));
    vst1q_u8(dst + i, d0);
    vst1q_u8(dst + i + 16, d1);
  }
  for (; i + 16 <= len; i += 16) {
    vst1q_u8(dst + i, veorq_u8(vld1q_u8(dst + i), vld1q_u8(src + i)));
  }
  for (; i < len; ++i) dst[i] ^= src[i];
}

void MulAddNeon(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  const NibbleTables t = MakeTables(c);
  const uint8_t* row = Gf256().mul[c];
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    const uint8x16_t p = Product(t, vld1q_u8(src + i));
    vst1q_u8(dst + i, veorq_u8(vld1q_u8(dst + i), p));
  }
  for (; i < len; ++i) dst[i] ^= row[src[i]];
}

void MulNeon(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  const NibbleTables t = MakeTables(c);
  const uint8_t* row = Gf256().mul[c];
  size_t i = 0;
  for (; i + 16 <= len; i += 16) vst1q_u8(dst + i, Product(t, vld1q_u8(src + i)));
  for (; i < len; ++i) dst[i] = row[src[i]];
}

// Product by product over the single-row kernel, so ARM keeps its vector
// speed for the codecs' matrix products.
void DotAddNeon(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                uint32_t srcCount, const uint8_t* coef, size_t len) {
  for (uint32_t j = 0; j < dstCount; ++j) {
    for (uint32_t s = 0; s < srcCount; ++s) MulAddNeon(dst[j], src[s], len, coef[j * srcCount + s]);
  }
}

}  // namespace

void GfRegionInitNeon(GfRegionKernels* k) {
  k->add = AddNeon;
  k->mulAdd = MulAddNeon;
  k->mul = MulNeon;
  k->dotAdd = DotAddNeon;
}

}  // namespace trox
