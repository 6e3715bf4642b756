// x86-64 versions of the GF(2^8) region kernels, one set per instruction set,
// each function compiled for its own set through a target attribute, so this
// file builds into a library that runs on any x86-64 and only the dispatch
// decides which set executes.
//
// SSSE3 and AVX2 split a product by nibbles, c * x = c * (x & 0x0F) XOR
// c * (x >> 4 << 4), each half one 16-entry byte shuffle over 16 or 32 bytes.
// GFNI does the whole product in one affine transform: multiplication by c is
// linear over GF(2), an 8 x 8 bit matrix applied to every byte.
//
// The last partial vector of a region is handled by one vector over the
// region's last bytes: for the accumulating kernels the bytes already done
// are masked to zero before the XOR; the multiply computes that vector from
// the untouched source before the main loop, so in-place operation stays
// right. Regions shorter than one vector take the plain byte loop.
#include "support/simd/cpu_features.h"
#include "transport/recovery/fec/gf_region.h"

#if RTC_SIMD_X86
#include <immintrin.h>
#endif

namespace trox {

#if RTC_SIMD_X86
namespace {

// The alignment puts lo at offset 0 and hi at 16 of a 32-byte row, so both can be read with the
// aligned 16-byte load; dropping it could make that load fault.
struct alignas(32) NibbleRow {
  uint8_t lo[16];  // c * i
  uint8_t hi[16];  // c * (i << 4)
};

struct X86Tables {
  NibbleRow nibble[256];
  // The matrix of multiplication by c in gf2p8affineqb's layout: byte 7 - i
  // of the word selects the input bits that make output bit i.
  uint64_t affine[256];
};

// Fills one static table in place, so it has to run once and finish before any reader. Tables() is
// its caller and sees to that.
const X86Tables* BuildTables() {
  static X86Tables t;
  const Gf256Tables& gf = Gf256();
  for (int c = 0; c < 256; ++c) {
    for (int i = 0; i < 16; ++i) {
      // The two halves join by XOR: 0x53 is 0x03 ^ 0x50, so c * 0x53 is lo[3] ^ hi[5].
      t.nibble[c].lo[i] = gf.mul[c][i];
      t.nibble[c].hi[i] = gf.mul[c][i << 4];
    }
    uint64_t m = 0;
    for (int out = 0; out < 8; ++out) {
      uint64_t row = 0;
      for (int in = 0; in < 8; ++in) {
        // Multiplying the single bit 1 << in by c shows which output bits that input bit flips. As
        // the product is linear over XOR, these eight results describe it for every byte.
        if ((gf.mul[c][1 << in] >> out) & 1) row |= uint64_t{1} << in;
      }
      // Output bit 0 goes to the top byte of the word. For c = 1 each row has just its own bit
      // set, which gives 0x0102040810204080, the identity.
      m |= row << (8 * (7 - out));
    }
    t.affine[c] = m;
  }
  return &t;
}

const X86Tables& Tables() {
  // A function-local static is initialised once even when several threads arrive together, so
  // kernels may call this at any time; later calls only read the pointer.
  static const X86Tables* const t = BuildTables();
  return *t;
}

// 32 zero bytes then 32 0xFF bytes: a 32-byte load at offset r (a 16-byte
// load at offset 16 + r) keeps the last r bytes of a vector.
alignas(64) const uint8_t kTailMask[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Plain byte loops for regions shorter than one vector.
void MulAddBytes(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  const uint8_t* row = Gf256().mul[c];
  for (size_t i = 0; i < len; ++i) dst[i] ^= row[src[i]];
}

void MulBytes(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  // Each byte is read before it is written at the same index, so dst may equal src.
  const uint8_t* row = Gf256().mul[c];
  for (size_t i = 0; i < len; ++i) dst[i] = row[src[i]];
}

// Takes the factors in the same row-per-destination layout as the vector versions, so they can
// pass their arguments straight through for short regions.
void DotAddBytes(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                 uint32_t srcCount, const uint8_t* coef, size_t len) {
  for (uint32_t j = 0; j < dstCount; ++j) {
    for (uint32_t s = 0; s < srcCount; ++s) {
      MulAddBytes(dst[j], src[s], len, coef[j * srcCount + s]);
    }
  }
}

// ------------------------------------------------------------------ SSSE3

RTC_TARGET_SSSE3 inline __m128i Load16(const uint8_t* p) {
  // Unaligned access, because callers may pass regions at any address.
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

RTC_TARGET_SSSE3 inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

struct Nibbles16 {
  __m128i lo;
  __m128i hi;
};

RTC_TARGET_SSSE3 inline Nibbles16 Split16(__m128i x) {
  const __m128i m = _mm_set1_epi8(0x0F);
  // There is no per-byte shift, so 16-bit lanes are shifted and the mask removes the bits that
  // cross over from the neighbouring byte. Bytes 0xCD, 0xAB form 0xABCD; shifted it is 0x0ABC, and
  // masked the bytes are 0x0C and 0x0A, the two high nibbles.
  return {_mm_and_si128(x, m), _mm_and_si128(_mm_srli_epi16(x, 4), m)};
}

RTC_TARGET_SSSE3 inline __m128i Product16(const NibbleRow& r, Nibbles16 n) {
  const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(r.lo));
  const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(r.hi));
  // The byte shuffle uses each nibble as an index into the 16-entry row. Split16 leaves indexes of
  // 15 or less; an index with its top bit set would give zero instead of a table entry.
  return _mm_xor_si128(_mm_shuffle_epi8(lo, n.lo), _mm_shuffle_epi8(hi, n.hi));
}

RTC_TARGET_SSSE3 void AddSsse3(uint8_t* dst, const uint8_t* src, size_t len) {
  // The tail step below loads the 16 bytes ending at len, which would start before the region when
  // len is under 16.
  if (len < 16) {
    for (size_t i = 0; i < len; ++i) dst[i] ^= src[i];
    return;
  }
  size_t i = 0;
  for (; i + 16 <= len; i += 16) Store16(dst + i, _mm_xor_si128(Load16(dst + i), Load16(src + i)));
  if (i < len) {
    const size_t at = len - 16;
    // With len 20 the loop stops at i = 16 and the last vector starts at 4. The mask loaded at
    // offset 20 is 12 zero bytes and then 4 of 0xFF, so bytes 4 to 15 are stored back unchanged
    // and only 16 to 19 take the XOR. Without the mask, 4 to 15 would be added twice and cancel
    // out.
    const __m128i keep = Load16(kTailMask + 16 + (len - i));
    Store16(dst + at, _mm_xor_si128(Load16(dst + at), _mm_and_si128(Load16(src + at), keep)));
  }
}

RTC_TARGET_SSSE3 void MulAddSsse3(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 16) return MulAddBytes(dst, src, len, c);
  const NibbleRow& r = Tables().nibble[c];
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    Store16(dst + i, _mm_xor_si128(Load16(dst + i), Product16(r, Split16(Load16(src + i)))));
  }
  if (i < len) {
    const size_t at = len - 16;
    const __m128i keep = Load16(kTailMask + 16 + (len - i));
    // The product is masked rather than the destination, so bytes already finished are XORed with
    // zero.
    const __m128i p = _mm_and_si128(Product16(r, Split16(Load16(src + at))), keep);
    Store16(dst + at, _mm_xor_si128(Load16(dst + at), p));
  }
}

RTC_TARGET_SSSE3 void MulSsse3(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 16) return MulBytes(dst, src, len, c);
  const NibbleRow& r = Tables().nibble[c];
  // Taken before the loop stores anything. With len 20 and dst equal to src, the loop overwrites
  // bytes 0 to 15, and loading bytes 4 to 19 afterwards would multiply 4 to 15 a second time.
  const __m128i last = Product16(r, Split16(Load16(src + len - 16)));
  for (size_t i = 0; i + 16 <= len; i += 16) {
    Store16(dst + i, Product16(r, Split16(Load16(src + i))));
  }
  // Overlapping bytes are written again with the same values, so no mask is needed here. When len
  // is a multiple of 16 this merely repeats the last full vector.
  Store16(dst + len - 16, last);
}

// Handles 16 bytes of G destinations in one pass over the sources. The sums stay in acc until the
// end, so each destination is loaded and stored once per window however many sources there are.
// keep selects the bytes that may change.
template <int G>
RTC_TARGET_SSSE3 inline void DotWindow16(uint8_t* const* dst, const uint8_t* const* src,
                                         uint32_t srcCount, const uint8_t* coef, size_t at,
                                         __m128i keep) {
  const X86Tables& t = Tables();
  __m128i acc[G];
  for (int g = 0; g < G; ++g) acc[g] = _mm_setzero_si128();
  for (uint32_t s = 0; s < srcCount; ++s) {
    // A source vector is split once and its nibbles serve all G products.
    const Nibbles16 n = Split16(Load16(src[s] + at));
    for (int g = 0; g < G; ++g) {
      // coef points at the row of the group's first destination, so g counts from that row and not
      // from the first destination of the whole call.
      acc[g] = _mm_xor_si128(acc[g], Product16(t.nibble[coef[g * srcCount + s]], n));
    }
  }
  for (int g = 0; g < G; ++g) {
    Store16(dst[g] + at, _mm_xor_si128(Load16(dst[g] + at), _mm_and_si128(acc[g], keep)));
  }
}

template <int G>
RTC_TARGET_SSSE3 void DotGroup16(uint8_t* const* dst, const uint8_t* const* src, uint32_t srcCount,
                                 const uint8_t* coef, size_t len) {
  const __m128i all = _mm_set1_epi8(-1);
  size_t i = 0;
  // Full windows pass an all-ones mask, which lets the same window code serve both the body and
  // the partial end.
  for (; i + 16 <= len; i += 16) DotWindow16<G>(dst, src, srcCount, coef, i, all);
  if (i < len) {
    DotWindow16<G>(dst, src, srcCount, coef, len - 16, Load16(kTailMask + 16 + (len - i)));
  }
}

// Destinations must not overlap sources: a group finishes all its windows before the next group
// starts and reads every source again, so changed source bytes would enter the later sums.
RTC_TARGET_SSSE3 void DotAddSsse3(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                                  uint32_t srcCount, const uint8_t* coef, size_t len) {
  if (len < 16) return DotAddBytes(dst, dstCount, src, srcCount, coef, len);
  uint32_t j = 0;
  // Both dst and the factor rows advance by j. Seven destinations run as one group of four and
  // then the case of three, starting at coef + 4 * srcCount.
  for (; j + 4 <= dstCount; j += 4) DotGroup16<4>(dst + j, src, srcCount, coef + j * srcCount, len);
  // The group size is a template argument, as it sets the size of acc, so the remainder has to be
  // turned into a constant by the switch. With none left nothing more is done.
  switch (dstCount - j) {
    case 3:
      DotGroup16<3>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    case 2:
      DotGroup16<2>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    case 1:
      DotGroup16<1>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------------- AVX2

RTC_TARGET_AVX2 inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

RTC_TARGET_AVX2 inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// rest is the number of bytes still to do, 1 to 31 at the callers. For 5 the load covers mask
// bytes 5 to 36, which are 27 zeros and then 5 of 0xFF. A value above 32 would read past the mask.
RTC_TARGET_AVX2 inline __m256i TailKeep32(size_t rest) { return Load32(kTailMask + rest); }

struct Nibbles32 {
  __m256i lo;
  __m256i hi;
};

RTC_TARGET_AVX2 inline Nibbles32 Split32(__m256i x) {
  // The same shift in 16-bit lanes as Split16, so the mask on the high nibble is needed here as
  // well.
  const __m256i m = _mm256_set1_epi8(0x0F);
  return {_mm256_and_si256(x, m), _mm256_and_si256(_mm256_srli_epi16(x, 4), m)};
}

RTC_TARGET_AVX2 inline __m256i Product32(const NibbleRow& r, Nibbles32 n) {
  // The AVX2 byte shuffle looks up inside each 128-bit half separately, so the 16-entry row is
  // copied into both halves. A single 32-byte load of the row would put hi in the upper half and
  // give wrong products there.
  const __m256i lo =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(r.lo)));
  const __m256i hi =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(r.hi)));
  return _mm256_xor_si256(_mm256_shuffle_epi8(lo, n.lo), _mm256_shuffle_epi8(hi, n.hi));
}

RTC_TARGET_AVX2 void AddAvx2(uint8_t* dst, const uint8_t* src, size_t len) {
  if (len < 32) {
    for (size_t i = 0; i < len; ++i) dst[i] ^= src[i];
    return;
  }
  size_t i = 0;
  // Two vectors a turn. For len 100 this loop does bytes 0 to 63, the next one 64 to 95, and the
  // tail vector starts at 68 and keeps only its last 4 bytes.
  for (; i + 64 <= len; i += 64) {
    const __m256i a = _mm256_xor_si256(Load32(dst + i), Load32(src + i));
    const __m256i b = _mm256_xor_si256(Load32(dst + i + 32), Load32(src + i + 32));
    Store32(dst + i, a);
    Store32(dst + i + 32, b);
  }
  // Fewer than 64 bytes are left at this point, so this runs at most once.
  for (; i + 32 <= len; i += 32) {
    Store32(dst + i, _mm256_xor_si256(Load32(dst + i), Load32(src + i)));
  }
  if (i < len) {
    const size_t at = len - 32;
    const __m256i p = _mm256_and_si256(Load32(src + at), TailKeep32(len - i));
    Store32(dst + at, _mm256_xor_si256(Load32(dst + at), p));
  }
}

RTC_TARGET_AVX2 void MulAddAvx2(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 32) return MulAddBytes(dst, src, len, c);
  const NibbleRow& r = Tables().nibble[c];
  size_t i = 0;
  for (; i + 32 <= len; i += 32) {
    Store32(dst + i, _mm256_xor_si256(Load32(dst + i), Product32(r, Split32(Load32(src + i)))));
  }
  if (i < len) {
    const size_t at = len - 32;
    const __m256i p =
        _mm256_and_si256(Product32(r, Split32(Load32(src + at))), TailKeep32(len - i));
    Store32(dst + at, _mm256_xor_si256(Load32(dst + at), p));
  }
}

RTC_TARGET_AVX2 void MulAvx2(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 32) return MulBytes(dst, src, len, c);
  const NibbleRow& r = Tables().nibble[c];
  // Must stay ahead of the loop for the same in-place reason as in MulSsse3, here with the last 32
  // bytes.
  const __m256i last = Product32(r, Split32(Load32(src + len - 32)));
  for (size_t i = 0; i + 32 <= len; i += 32) {
    Store32(dst + i, Product32(r, Split32(Load32(src + i))));
  }
  Store32(dst + len - 32, last);
}

// The 32-byte form of DotWindow16, with the same factor layout and the same rule that bytes
// outside keep stay as they are.
template <int G>
RTC_TARGET_AVX2 inline void DotWindow32(uint8_t* const* dst, const uint8_t* const* src,
                                        uint32_t srcCount, const uint8_t* coef, size_t at,
                                        __m256i keep) {
  const X86Tables& t = Tables();
  __m256i acc[G];
  for (int g = 0; g < G; ++g) acc[g] = _mm256_setzero_si256();
  for (uint32_t s = 0; s < srcCount; ++s) {
    const Nibbles32 n = Split32(Load32(src[s] + at));
    for (int g = 0; g < G; ++g) {
      acc[g] = _mm256_xor_si256(acc[g], Product32(t.nibble[coef[g * srcCount + s]], n));
    }
  }
  for (int g = 0; g < G; ++g) {
    Store32(dst[g] + at, _mm256_xor_si256(Load32(dst[g] + at), _mm256_and_si256(acc[g], keep)));
  }
}

template <int G>
RTC_TARGET_AVX2 void DotGroup32(uint8_t* const* dst, const uint8_t* const* src, uint32_t srcCount,
                                const uint8_t* coef, size_t len) {
  const __m256i all = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + 32 <= len; i += 32) DotWindow32<G>(dst, src, srcCount, coef, i, all);
  // The tail window ends exactly at len, so it never touches bytes after the region; callers
  // guarantee len of at least 32, which keeps len - 32 from wrapping.
  if (i < len) DotWindow32<G>(dst, src, srcCount, coef, len - 32, TailKeep32(len - i));
}

RTC_TARGET_AVX2 void DotAddAvx2(uint8_t* const* dst, uint32_t dstCount, const uint8_t* const* src,
                                uint32_t srcCount, const uint8_t* coef, size_t len) {
  // Regions of 16 to 31 bytes also take the byte loop here, since this set has no 16-byte step.
  if (len < 32) return DotAddBytes(dst, dstCount, src, srcCount, coef, len);
  uint32_t j = 0;
  for (; j + 4 <= dstCount; j += 4) DotGroup32<4>(dst + j, src, srcCount, coef + j * srcCount, len);
  switch (dstCount - j) {
    case 3:
      DotGroup32<3>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    case 2:
      DotGroup32<2>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    case 1:
      DotGroup32<1>(dst + j, src, srcCount, coef + j * srcCount, len);
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------ GFNI + AVX2

RTC_TARGET_GFNI_AVX2 inline __m256i Affine32(__m256i x, uint64_t matrix) {
  // The instruction applies each 64-bit matrix to the eight bytes of its own lane, so the same
  // word is repeated in all four lanes. The final 0 is a constant XORed onto the result, which a
  // pure multiplication does not want.
  return _mm256_gf2p8affine_epi64_epi8(x, _mm256_set1_epi64x(static_cast<long long>(matrix)), 0);
}

RTC_TARGET_GFNI_AVX2 void MulAddGfni(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 32) return MulAddBytes(dst, src, len, c);
  // One matrix stands for the whole multiplication, so it is loaded once and the bytes need no
  // nibble split.
  const __m256i m = _mm256_set1_epi64x(static_cast<long long>(Tables().affine[c]));
  size_t i = 0;
  for (; i + 64 <= len; i += 64) {
    const __m256i a = _mm256_gf2p8affine_epi64_epi8(Load32(src + i), m, 0);
    const __m256i b = _mm256_gf2p8affine_epi64_epi8(Load32(src + i + 32), m, 0);
    Store32(dst + i, _mm256_xor_si256(Load32(dst + i), a));
    Store32(dst + i + 32, _mm256_xor_si256(Load32(dst + i + 32), b));
  }
  for (; i + 32 <= len; i += 32) {
    const __m256i a = _mm256_gf2p8affine_epi64_epi8(Load32(src + i), m, 0);
    Store32(dst + i, _mm256_xor_si256(Load32(dst + i), a));
  }
  if (i < len) {
    const size_t at = len - 32;
    const __m256i p = _mm256_and_si256(_mm256_gf2p8affine_epi64_epi8(Load32(src + at), m, 0),
                                       TailKeep32(len - i));
    Store32(dst + at, _mm256_xor_si256(Load32(dst + at), p));
  }
}

RTC_TARGET_GFNI_AVX2 void MulGfni(uint8_t* dst, const uint8_t* src, size_t len, uint8_t c) {
  if (len < 32) return MulBytes(dst, src, len, c);
  const __m256i m = _mm256_set1_epi64x(static_cast<long long>(Tables().affine[c]));
  // Computed from the source while it is still unchanged, as in the other two multiplies, so dst
  // may equal src.
  const __m256i last = _mm256_gf2p8affine_epi64_epi8(Load32(src + len - 32), m, 0);
  for (size_t i = 0; i + 32 <= len; i += 32) {
    Store32(dst + i, _mm256_gf2p8affine_epi64_epi8(Load32(src + i), m, 0));
  }
  Store32(dst + len - 32, last);
}

template <int G>
RTC_TARGET_GFNI_AVX2 inline void DotWindowGfni(uint8_t* const* dst, const uint8_t* const* src,
                                               uint32_t srcCount, const uint8_t* coef, size_t at,
                                               __m256i keep) {
  const uint64_t* affine = Tables().affine;
  __m256i acc[G];
  for (int g = 0; g < G; ++g) acc[g] = _mm256_setzero_si256();
  for (uint32_t s = 0; s < srcCount; ++s) {
    const __m256i x = Load32(src[s] + at);
    for (int g = 0; g < G; ++g) {
      // Each product needs only the matrix picked by its factor; x is used whole by all G
      // destinations.
      acc[g] = _mm256_xor_si256(acc[g], Affine32(x, affine[coef[g * srcCount + s]]));
    }
  }
  for (int g = 0; g < G; ++g) {
    Store32(dst[g] + at, _mm256_xor_si256(Load32(dst[g] + at), _mm256_and_si256(acc[g], keep)));
  }
}

template <int G>
RTC_TARGET_GFNI_AVX2 void DotGroupGfni(uint8_t* const* dst, const uint8_t* const* src,
                                       uint32_t srcCount, const uint8_t* coef, size_t len) {
  const __m256i all = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + 32 <= len; i += 32) DotWindowGfni<G>(dst, src, srcCount, coef, i, all);
  if (i < len) DotWindowGfni<G>(dst, src, srcCount, coef, len - 32, TailKeep32(len - i));
}

RTC_TARGET_GFNI_AVX2 void DotAddGfni(uint8_t* const* dst, uint32_t dstCount,
                                     const uint8_t* const* src, uint32_t srcCount,
                                     const uint8_t* coef, size_t len) {
  if (len < 32) return DotAddBytes(dst, dstCount, src, srcCount, coef, len);
  uint32_t j = 0;
  // Groups are six wide here, against four in the other sets: 13 destinations run as 6, 6 and 1.
  for (; j + 6 <= dstCount; j += 6) {
    DotGroupGfni<6>(dst + j, src, srcCount, coef + j * srcCount, len);
  }
  // The first factor row not yet used, shared by every case below; with no destinations left it is
  // not read.
  const uint8_t* rest = coef + j * srcCount;
  switch (dstCount - j) {
    case 5:
      DotGroupGfni<5>(dst + j, src, srcCount, rest, len);
      break;
    case 4:
      DotGroupGfni<4>(dst + j, src, srcCount, rest, len);
      break;
    case 3:
      DotGroupGfni<3>(dst + j, src, srcCount, rest, len);
      break;
    case 2:
      DotGroupGfni<2>(dst + j, src, srcCount, rest, len);
      break;
    case 1:
      DotGroupGfni<1>(dst + j, src, srcCount, rest, len);
      break;
    default:
      break;
  }
}

}  // namespace

void GfRegionInitSsse3(GfRegionKernels* k) {
  // Builds the tables during set-up, so the first region processed does not pay for it. The
  // kernels fetch them through Tables() themselves, so correctness does not depend on this call.
  Tables();
  k->add = AddSsse3;
  k->mulAdd = MulAddSsse3;
  k->mul = MulSsse3;
  k->dotAdd = DotAddSsse3;
}

void GfRegionInitAvx2(GfRegionKernels* k) {
  Tables();
  k->add = AddAvx2;
  k->mulAdd = MulAddAvx2;
  k->mul = MulAvx2;
  k->dotAdd = DotAddAvx2;
}

void GfRegionInitGfni(GfRegionKernels* k) {
  Tables();
  // Has to come before the assignments, because it writes all four entries and would undo them. It
  // also supplies add, a plain XOR that gains nothing from GFNI.
  GfRegionInitAvx2(k);
  k->mulAdd = MulAddGfni;
  k->mul = MulGfni;
  k->dotAdd = DotAddGfni;
}

#else  // not x86-64: nothing to override

// The table is left as the caller filled it, so it must already hold usable entries.
void GfRegionInitSsse3(GfRegionKernels*) {}
void GfRegionInitAvx2(GfRegionKernels*) {}
void GfRegionInitGfni(GfRegionKernels*) {}

#endif

}  // namespace trox
