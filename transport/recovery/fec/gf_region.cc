/*
 * Supplies portable kernels that add, scale and accumulate byte regions, and picks the kernel
 * table the process uses. The first GfRegion call runs Select, which fills one static table from
 * the processor's features; later calls return that same table. The portable loops take eight
 * bytes at a time and finish bytewise, so 19 bytes become two words and three single bytes.
 */
#include "transport/recovery/fec/gf_region.h"

#include <cstring>

#include "support/simd/cpu_features.h"

namespace trox {
namespace {

// Copying through memcpy lets p have any alignment.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, sizeof(v)); }

void AddPlain(uint8_t* dst, const uint8_t* src, size_t len) {
  size_t i = 0;
  for (; i + 8 <= len; i += 8) Store64(dst + i, Load64(dst + i) ^ Load64(src + i));
  for (; i < len; ++i) dst[i] ^= src[i];
}

// Eight table lookups gathered into one word, so the destination is read and
// written a machine word at a time.
inline uint64_t Gather8(const uint8_t* row, uint64_t s) {
  // Byte b of s is looked up and put back at byte b, so the result matches the bytewise loop in
  // either byte order.
  uint64_t p = 0;
  for (int b = 0; b < 8; ++b) {
    p |= static_cast<uint64_t>(row[(s >> (8 * b)) & 0xFF]) << (8 * b);
  }
  return p;
}

void MulAddPlain(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  const uint8_t* row = Gf256().mul[c];
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    Store64(dst + i, Load64(dst + i) ^ Gather8(row, Load64(src + i)));
  }
  for (; i < len; ++i) dst[i] ^= row[src[i]];
}

void MulPlain(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  const uint8_t* row = Gf256().mul[c];
  size_t i = 0;
  for (; i + 8 <= len; i += 8) Store64(dst + i, Gather8(row, Load64(src + i)));
  for (; i < len; ++i) dst[i] = row[src[i]];
}

void DotAddPlain(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                 uint32_t srcCount, const uint8_t* coef, size_t len) {
  for (uint32_t j = 0; j < dstCount; ++j) {
    for (uint32_t s = 0; s < srcCount; ++s) {
      // Row j of coef belongs to dst[j]: with srcCount = 3, dst[1] uses coef[3] to coef[5].
      MulAddPlain(dst[j], src[s], len, coef[j * srcCount + s]);
    }
  }
}

const GfRegionKernels* Select() {
  static GfRegionKernels k;
  GfRegionSelect(rtc_simd::SimdFeatures(), &k);
  return &k;
}

}  // namespace

void GfRegionInitPlain(GfRegionKernels* k) {
  k->add = AddPlain;
  k->mulAdd = MulAddPlain;
  k->mul = MulPlain;
  k->dotAdd = DotAddPlain;
}

void GfRegionSelect(uint32_t features, GfRegionKernels* k) {
  using rtc_simd::SimdHas;
  GfRegionInitPlain(k);
  // Later calls override entries set by earlier ones, so this order decides which kernel wins when
  // several features are present.
  if (SimdHas(features, rtc_simd::kSimdNeon)) GfRegionInitNeon(k);
  if (SimdHas(features, rtc_simd::kSimdSsse3)) GfRegionInitSsse3(k);
  if (SimdHas(features, rtc_simd::kSimdAvx2)) GfRegionInitAvx2(k);
  if (SimdHas(features, rtc_simd::kSimdAvx2 | rtc_simd::kSimdGfni)) GfRegionInitGfni(k);
}

const GfRegionKernels& GfRegion() {
  static const GfRegionKernels* const kernels = Select();
  return *kernels;
}

void GfRegionMul(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len == 0) return;
  if (c == 0) {
    // The product is zero, but dst must still be overwritten, whereas GfRegionMulAdd can simply
    // return.
    std::memset(dst, 0, len);
    return;
  }
  if (c == 1) {
    if (dst != src) std::memmove(dst, src, len);
    return;
  }
  GfRegion().mul(dst, src, len, c);
}

}  // namespace trox
