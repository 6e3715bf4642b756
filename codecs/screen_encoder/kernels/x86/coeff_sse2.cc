// SSE2 significance search (see coeff_sse2.h). The sixteen levels of a
// group are gathered in scan order; compares and movemask give the group's
// significance and sign masks (bit k: scan position k of the group). The
// plain search shifts each position's significance in from the right, so
// a group's significance bits are its mask reversed (the latest position
// in bit 0); the signs go to consecutive bits, one per non-zero level.
#include "codecs/screen_encoder/kernels/x86/coeff_sse2.h"

#include <cstring>

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

constexpr uint8_t Reverse8(uint32_t v) {
  return static_cast<uint8_t>(((v & 1) << 7) | ((v & 2) << 5) | ((v & 4) << 3) | ((v & 8) << 1) |
                              ((v & 16) >> 1) | ((v & 32) >> 3) | ((v & 64) >> 5) | ((v & 128) >> 7));
}

struct ReverseTable {
  uint8_t v[256];
  constexpr ReverseTable() : v() {
    for (uint32_t i = 0; i < 256; ++i) v[i] = Reverse8(i);
  }
};
constexpr ReverseTable kReverse;

inline uint32_t Reverse16(uint32_t m) { return (uint32_t{kReverse.v[m & 255]} << 8) | kReverse.v[(m >> 8) & 255]; }

}  // namespace

int32_t SearchNonZeroSse2(const uint16_t* scan, const int16_t* levels, ResidualCodingInfo* info, int32_t nonZero) {
  std::memset(info->cgNonZero, 0, sizeof(info->cgNonZero));
  std::memset(info->cgSignBits, 0, sizeof(info->cgSignBits));
  std::memset(info->cgSigBits, 0, sizeof(info->cgSigBits));
  if (nonZero <= 0) return -1;
  const __m128i zero = _mm_setzero_si128();
  int32_t remaining = nonZero;
  for (int32_t g = 0;; ++g) {
    alignas(16) int16_t v[16];
    const uint16_t* s = scan + 16 * g;
    for (int32_t k = 0; k < 16; ++k) v[k] = levels[s[k]];
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(v + 8));
    const uint32_t zeroMask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, zero), _mm_cmpeq_epi16(hi, zero))));
    const uint32_t negMask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmplt_epi16(lo, zero), _mm_cmplt_epi16(hi, zero))));
    uint32_t sig = ~zeroMask & 0xFFFFu;
    const int32_t count = __builtin_popcount(sig);
    int32_t last = 15;  // the group's last scan position the search reaches
    if (count >= remaining) {
      // The search ends at the remaining-th non-zero level of this group.
      uint32_t m = sig;
      for (int32_t k = 1; k < remaining; ++k) m &= m - 1;
      last = __builtin_ctz(m);
      sig &= (2u << last) - 1u;
    }
    // One sign bit per non-zero level, in scan order.
    uint16_t signs = 0;
    int32_t j = 0;
    for (uint32_t m = sig; m != 0; m &= m - 1, ++j) {
      if ((negMask >> __builtin_ctz(m)) & 1u) signs = static_cast<uint16_t>(signs | (1u << j));
    }
    info->cgNonZero[g] = static_cast<uint8_t>(j);
    info->cgSignBits[g] = signs;
    info->cgSigBits[g] = static_cast<uint16_t>(Reverse16(sig) >> (15 - last));
    remaining -= j;
    if (remaining == 0) return 16 * g + last;
  }
}

#else

int32_t SearchNonZeroSse2(const uint16_t* scan, const int16_t* levels, ResidualCodingInfo* info, int32_t nonZero) {
  return SearchNonZero(scan, levels, info, nonZero);
}

#endif

}  // namespace qze
