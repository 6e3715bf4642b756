// AVX2 rows of the RGB conversions, sixteen pixel pairs (32 pixels of each
// row) per step, the remaining pairs through the plain rows' equations.
//
// Every sum stays exact in 16-bit lanes. I420 to RGB: with y' = Y - 16,
// u' = U - 128, v' = V - 128 the equations' 298 y' + 409 v' + 128 is
// 256 (y' + v') + (42 y' + 153 v' + 128), so R = y' + v' + ((42 y' + 153 v'
// + 128) >> 8) with the bracket within -20,128..29,597; likewise G = y' - v'
// + ((42 y' - 100 u' + 48 v' + 128) >> 8) (-19,388..29,062) and B = y' + 2 u'
// + ((42 y' + 4 u' + 128) >> 8). The results (-223..481) are clipped by the
// unsigned saturating pack. The rows work on pixel pairs: the first and
// second pixel of sixteen pairs in two vectors, so the pairs' chroma terms
// serve both as they are. RGB to I420: see the byte pairs below.
//
// AVX2 unpacks, packs and byte shuffles work within each 128-bit half; the
// rows below keep their lanes in the order those halves give and put them
// right with one permute before each store. The 3-byte layouts are
// gathered and scattered with byte shuffles, sixteen pixels per half.
#include <cstdint>

#include "support/simd/cpu_features.h"
#include "video_engine/common_video/vplib/conversion_kernels.h"
#include "video_engine/common_video/vplib/conversion_rows.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace oxe_engine {
namespace vplib {
namespace {
// Named apart from other kernels that may share a unity batch.
namespace conversion_rows_avx2 {

RTC_TARGET_AVX2 inline __m256i Widen(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

RTC_TARGET_AVX2 inline __m256i Set16(int16_t value) { return _mm256_set1_epi16(value); }

// A multiplier the compiler must keep as it is: GCC otherwise turns a
// multiply by a constant into shifts and adds, and shifts share the two
// pipes of this processor family that the shuffles need.
RTC_TARGET_AVX2 inline __m256i Multiplier(int16_t value) {
  __m256i m = _mm256_set1_epi16(value);
  __asm__("" : "+x"(m));
  return m;
}

// Factors of a byte-pair multiply-add: `low` for each lane's low byte,
// `high` for its high byte.
RTC_TARGET_AVX2 inline __m256i Factors(int8_t low, int8_t high) {
  return _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint8_t>(low) |
                                                (static_cast<uint16_t>(static_cast<uint8_t>(high)) << 8)));
}

// The chroma terms of sixteen pixel pairs: `lin` is added to the luma
// sample, `mix` to 42 times it before the shift. The offsets of Y, U and V
// (16, 128) are folded in: y' + v' = Y + (V - 144), 42 y' + 153 v' + 128 =
// 42 Y + (153 V - 20,128), and likewise for G and B.
struct Channel {
  __m256i lin;
  __m256i mix;
};
struct Terms {
  Channel r;
  Channel g;
  Channel b;
};

// Lanes hold pairs 0-15 in order; 16-bit products and sums wrap, which is
// exact since every term ends within the signed range.
RTC_TARGET_AVX2 inline Terms TermsOf(const uint8_t* u, const uint8_t* v) {
  const __m256i uu = Widen(u);
  const __m256i vv = Widen(v);
  return Terms{
      .r = {_mm256_sub_epi16(vv, Set16(144)),
            _mm256_add_epi16(_mm256_mullo_epi16(vv, Multiplier(153)), Set16(-20128))},
      .g = {_mm256_sub_epi16(Set16(112), vv),
            _mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(vv, Multiplier(48)),
                                              _mm256_mullo_epi16(uu, Multiplier(100))),
                             Set16(6112))},
      .b = {_mm256_sub_epi16(_mm256_add_epi16(uu, uu), Set16(272)),
            _mm256_add_epi16(_mm256_slli_epi16(uu, 2), Set16(-1056))},
  };
}

// One channel of sixteen pixels (one of each pair) from Y, 42 Y and the
// pairs' terms: -223..481 before clipping.
RTC_TARGET_AVX2 inline __m256i ChannelOf(__m256i y, __m256i k, const Channel& c) {
  return _mm256_add_epi16(_mm256_add_epi16(y, c.lin),
                          _mm256_srai_epi16(_mm256_add_epi16(k, c.mix), 8));
}

// Bytes R, G and B of 32 pixels, each in pixel order.
struct Colours {
  __m256i r;
  __m256i g;
  __m256i b;
};

// The first and second pixels' values of sixteen pairs, clipped to bytes
// and interleaved back into pixel order.
RTC_TARGET_AVX2 inline __m256i PixelBytes(__m256i firsts, __m256i seconds) {
  // Per half: eight firsts, then eight seconds.
  const __m256i packed = _mm256_packus_epi16(firsts, seconds);
  const __m256i order = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                         0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  return _mm256_shuffle_epi8(packed, order);
}

// One row of 32 pixels. Each 16-bit lane of the luma row holds one pair,
// so its low and high bytes line up with the pairs' terms.
RTC_TARGET_AVX2 inline Colours ColoursOf(const uint8_t* y, const Terms& t) {
  const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i firsts = _mm256_and_si256(luma, Set16(0xFF));
  const __m256i seconds = _mm256_srli_epi16(luma, 8);
  // 42 Y of each pixel by a byte multiply-add (at most 10,710).
  const __m256i kFirsts = _mm256_maddubs_epi16(luma, Factors(42, 0));
  const __m256i kSeconds = _mm256_maddubs_epi16(luma, Factors(0, 42));
  return Colours{
      PixelBytes(ChannelOf(firsts, kFirsts, t.r), ChannelOf(seconds, kSeconds, t.r)),
      PixelBytes(ChannelOf(firsts, kFirsts, t.g), ChannelOf(seconds, kSeconds, t.g)),
      PixelBytes(ChannelOf(firsts, kFirsts, t.b), ChannelOf(seconds, kSeconds, t.b)),
  };
}

RTC_TARGET_AVX2 inline void StoreArgb(const Colours& c, uint8_t* out) {
  const __m256i alpha = _mm256_set1_epi8(-1);
  const __m256i bgLo = _mm256_unpacklo_epi8(c.b, c.g);  // pixels 0-7 | 16-23
  const __m256i bgHi = _mm256_unpackhi_epi8(c.b, c.g);  // pixels 8-15 | 24-31
  const __m256i raLo = _mm256_unpacklo_epi8(c.r, alpha);
  const __m256i raHi = _mm256_unpackhi_epi8(c.r, alpha);
  const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo);  // 0-3 | 16-19
  const __m256i p1 = _mm256_unpackhi_epi16(bgLo, raLo);  // 4-7 | 20-23
  const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi);  // 8-11 | 24-27
  const __m256i p3 = _mm256_unpackhi_epi16(bgHi, raHi);  // 12-15 | 28-31
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(p0, p1, 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
  _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
  _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// Byte shuffles for the 3-byte layouts, `order[c]` being the byte of
// channel c (R, G, B) in a pixel. Scatter: 32 pixels' channel bytes
// (sixteen per half) into three blocks of 16 bytes per half; entry
// [block][channel][j] names the channel byte that block byte j takes, 0x80
// for none. Gather: sixteen pixels (48 bytes) into byte pairs (B, G) and
// (G, R), one pair per 16-bit lane, half 0 taking pixels 0-7 from the
// blocks at bytes 0 and 8, half 1 pixels 8-15 from bytes 24 and 32; entry
// [pair][block][j] names the block byte that lane byte j takes (0x80: the
// other block has it).
struct ShuffleTables {
  uint8_t scatter[3][3][16];
  uint8_t gather[2][2][16];
  constexpr explicit ShuffleTables(const int (&order)[3]) : scatter(), gather() {
    const int pairs[2][2] = {{order[2], order[1]}, {order[1], order[0]}};  // (B, G), (G, R)
    for (int j = 0; j < 16; ++j) {
      for (int c = 0; c < 3; ++c) {
        for (int block = 0; block < 3; ++block) {
          const int index = 16 * block + j;
          scatter[block][c][j] = index % 3 == order[c] ? static_cast<uint8_t>(index / 3) : 0x80;
        }
      }
      for (int pair = 0; pair < 2; ++pair) {
        const int byte = 3 * (j / 2) + pairs[pair][j & 1];  // within the half's 24 bytes
        gather[pair][0][j] = byte < 16 ? static_cast<uint8_t>(byte) : 0x80;
        gather[pair][1][j] = byte >= 16 ? static_cast<uint8_t>(byte - 8) : 0x80;
      }
    }
  }
};

constexpr int kRgbOrder[3] = {0, 1, 2};  // R, G, B bytes
constexpr int kBgrOrder[3] = {2, 1, 0};  // B, G, R bytes
constexpr ShuffleTables kRgbShuffles(kRgbOrder);
constexpr ShuffleTables kBgrShuffles(kBgrOrder);

RTC_TARGET_AVX2 inline __m256i Both(const uint8_t* table16) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table16)));
}

// Bytes R, G, B of 32 pixels (96 bytes).
RTC_TARGET_AVX2 inline void StoreRaw(const Colours& c, uint8_t* out) {
  const ShuffleTables& t = kRgbShuffles;
  __m256i blocks[3];
  for (int k = 0; k < 3; ++k) {
    blocks[k] = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(c.r, Both(t.scatter[k][0])),
                        _mm256_shuffle_epi8(c.g, Both(t.scatter[k][1]))),
        _mm256_shuffle_epi8(c.b, Both(t.scatter[k][2])));
  }
  // Low halves carry bytes 0-47, high halves bytes 48-95.
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(blocks[0], blocks[1], 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(blocks[2], blocks[0], 0x30));
  _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(blocks[1], blocks[2], 0x31));
}

RTC_TARGET_AVX2 inline __m256i Bits(__m256i x, int8_t mask) {
  return _mm256_and_si256(x, _mm256_set1_epi8(mask));
}

// Bytes shifted by `n` bits within each byte (16-bit shifts, then the bits
// that crossed from the neighbouring byte masked off).
RTC_TARGET_AVX2 inline __m256i Down(__m256i x, int n) {
  return Bits(_mm256_srli_epi16(x, n), static_cast<int8_t>(0xFF >> n));
}

// The 16-bit words of 32 pixels, built byte by byte: `low` and `high` hold
// each word's low and high bytes in pixel order.
template <RgbDestination kWords>
RTC_TARGET_AVX2 inline void StoreWords(const Colours& c, uint8_t* out) {
  __m256i low;
  __m256i high;
  if (kWords == RgbDestination::kRgb565) {  // R5 G6 B5
    high = _mm256_or_si256(Bits(c.r, static_cast<int8_t>(0xF8)), Down(c.g, 5));
    low = _mm256_or_si256(Bits(_mm256_slli_epi16(c.g, 3), static_cast<int8_t>(0xE0)), Down(c.b, 3));
  } else if (kWords == RgbDestination::kArgb1555) {  // A1 R5 G5 B5
    high = _mm256_or_si256(
        _mm256_or_si256(Bits(_mm256_srli_epi16(c.r, 1), 0x7C), Down(c.g, 6)),
        _mm256_set1_epi8(static_cast<int8_t>(0x80)));
    low = _mm256_or_si256(Bits(_mm256_slli_epi16(c.g, 2), static_cast<int8_t>(0xE0)), Down(c.b, 3));
  } else {  // A4 R4 G4 B4
    high = _mm256_or_si256(Down(c.r, 4), _mm256_set1_epi8(static_cast<int8_t>(0xF0)));
    low = _mm256_or_si256(Bits(c.g, static_cast<int8_t>(0xF0)), Down(c.b, 4));
  }
  const __m256i lo = _mm256_unpacklo_epi8(low, high);  // pixels 0-7 | 16-23
  const __m256i hi = _mm256_unpackhi_epi8(low, high);  // pixels 8-15 | 24-31
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
}

template <RgbDestination kDestination>
RTC_TARGET_AVX2 inline void StoreColours(const Colours& c, uint8_t* out) {
  if (kDestination == RgbDestination::kArgb) {
    StoreArgb(c, out);
  } else if (kDestination == RgbDestination::kRaw) {
    StoreRaw(c, out);
  } else {
    StoreWords<kDestination>(c, out);
  }
}

constexpr uint32_t BytesPerPixel(RgbDestination d) {
  return d == RgbDestination::kArgb ? 4 : (d == RgbDestination::kRaw ? 3 : 2);
}

template <RgbDestination kDestination>
RTC_TARGET_AVX2 void I420ToRgbOf(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                 const uint8_t* v, uint8_t* out0, uint8_t* out1, uint32_t pairs) {
  constexpr uint32_t kPairBytes = 2 * BytesPerPixel(kDestination);
  uint32_t q = 0;
  for (; q + 16 <= pairs; q += 16) {
    const Terms terms = TermsOf(u + q, v + q);
    StoreColours<kDestination>(ColoursOf(y0 + 2 * q, terms), out0 + kPairBytes * q);
    StoreColours<kDestination>(ColoursOf(y1 + 2 * q, terms), out1 + kPairBytes * q);
  }
  if (q < pairs) {
    PlainConversionRows().i420ToRgb(y0 + 2 * q, y1 + 2 * q, u + q, v + q, out0 + kPairBytes * q,
                                    out1 + kPairBytes * q, pairs - q, kDestination);
  }
}

RTC_TARGET_AVX2 void I420ToRgb(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                               const uint8_t* v, uint8_t* out0, uint8_t* out1, uint32_t pairs,
                               RgbDestination destination) {
  switch (destination) {
    case RgbDestination::kArgb:
      return I420ToRgbOf<RgbDestination::kArgb>(y0, y1, u, v, out0, out1, pairs);
    case RgbDestination::kRaw:
      return I420ToRgbOf<RgbDestination::kRaw>(y0, y1, u, v, out0, out1, pairs);
    case RgbDestination::kRgb565:
      return I420ToRgbOf<RgbDestination::kRgb565>(y0, y1, u, v, out0, out1, pairs);
    case RgbDestination::kArgb1555:
      return I420ToRgbOf<RgbDestination::kArgb1555>(y0, y1, u, v, out0, out1, pairs);
    case RgbDestination::kArgb4444:
      return I420ToRgbOf<RgbDestination::kArgb4444>(y0, y1, u, v, out0, out1, pairs);
  }
}

// The reading rows multiply byte pairs: each 16-bit lane holds one
// pixel's (B, G) or (G, R) bytes, and one multiply-add of unsigned bytes by
// signed byte factors gives two terms of a sum at once. Every factor pair
// below keeps its result within the signed 16-bit range the instruction
// saturates to: Y = (25 B + 100 G) + (29 G + 66 R), at most 31,875 and
// 24,225 (their sum, with 128 + 16 x 256, at most 60,324, read unsigned);
// U = (112 B - 74 G) + (-38 R) and V = (-18 B - 94 G) + (112 R), within
// -18,870..28,560 and -28,560..28,560.
struct BytePairs {
  __m256i bg;  // sixteen pixels in order
  __m256i gr;
};

RTC_TARGET_AVX2 inline __m256i LumaOf(const BytePairs& p) {
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_maddubs_epi16(p.bg, Factors(25, 100)),
                       _mm256_maddubs_epi16(p.gr, Factors(29, 66))),
      Set16(4224));
  return _mm256_srli_epi16(sum, 8);
}

// (U or V sum + 128) >> 8, the value less 128.
RTC_TARGET_AVX2 inline __m256i ChromaLess128(const BytePairs& p, int8_t b, int8_t g, int8_t r) {
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_maddubs_epi16(p.bg, Factors(b, g)),
                       _mm256_maddubs_epi16(p.gr, Factors(0, r))),
      Set16(128));
  return _mm256_srai_epi16(sum, 8);
}

RTC_TARGET_AVX2 inline __m256i ULess128(const BytePairs& p) { return ChromaLess128(p, 112, -74, -38); }
RTC_TARGET_AVX2 inline __m256i VLess128(const BytePairs& p) { return ChromaLess128(p, -18, -94, 112); }

RTC_TARGET_AVX2 inline __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Sixteen 3-byte pixels (48 bytes, none read past them).
RTC_TARGET_AVX2 inline BytePairs GatherPairs(const uint8_t* p, const ShuffleTables& t) {
  const __m256i first = LoadHalves(p, p + 24);
  const __m256i second = LoadHalves(p + 8, p + 32);
  __m256i pairs[2];
  for (int k = 0; k < 2; ++k) {
    pairs[k] = _mm256_or_si256(_mm256_shuffle_epi8(first, Both(t.gather[k][0])),
                               _mm256_shuffle_epi8(second, Both(t.gather[k][1])));
  }
  return BytePairs{pairs[0], pairs[1]};
}

// Sixteen samples of each of three planes.
RTC_TARGET_AVX2 inline BytePairs InterleavePlanes(const uint8_t* r, const uint8_t* g,
                                                  const uint8_t* b) {
  const __m128i rr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
  const __m128i gg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
  const __m128i bb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return BytePairs{_mm256_setr_m128i(_mm_unpacklo_epi8(bb, gg), _mm_unpackhi_epi8(bb, gg)),
                   _mm256_setr_m128i(_mm_unpacklo_epi8(gg, rr), _mm_unpackhi_epi8(gg, rr))};
}

// Sixteen RGB565 words: B << 3 | G << 10 and G << 2 | R << 11 read in place.
RTC_TARGET_AVX2 inline BytePairs Pairs565(const uint8_t* p) {
  const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i bg = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w, 3), Set16(0xF8)),
                                     _mm256_and_si256(_mm256_slli_epi16(w, 5), Set16(static_cast<int16_t>(0xFC00))));
  const __m256i gr = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 3), Set16(0xFC)),
                                     _mm256_and_si256(w, Set16(static_cast<int16_t>(0xF800))));
  return BytePairs{bg, gr};
}

template <RgbSource kSource>
RTC_TARGET_AVX2 inline BytePairs LoadPairs(const uint8_t* const* rows, uint32_t x) {
  if (kSource == RgbSource::kPlanes) return InterleavePlanes(rows[0] + x, rows[1] + x, rows[2] + x);
  if (kSource == RgbSource::kBgr) return GatherPairs(rows[0] + 3 * static_cast<size_t>(x), kBgrShuffles);
  if (kSource == RgbSource::kRgb) return GatherPairs(rows[0] + 3 * static_cast<size_t>(x), kRgbShuffles);
  return Pairs565(rows[0] + 2 * static_cast<size_t>(x));
}

// Sixteen 16-bit lanes in the order pairs 0-3, 8-11 | 4-7, 12-15 (what a
// pack or horizontal add of two pixel-order halves gives) to sixteen bytes
// in pair order.
RTC_TARGET_AVX2 inline void StorePairBytes(uint8_t* out, __m256i lanes) {
  const __m256i ordered = _mm256_permute4x64_epi64(lanes, 0xD8);
  const __m256i packed = _mm256_packus_epi16(ordered, ordered);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
}

// Sixteen 16-bit lanes of each of two halves: pixels 0-15 and 16-31.
struct Wide {
  __m256i a;
  __m256i b;
};

// The even lanes (each pair's first pixel) of two pixel-order halves, in
// the order pairs 0-3, 8-11 | 4-7, 12-15.
RTC_TARGET_AVX2 inline __m256i EvenLanes(const Wide& w) {
  const __m256i mask = _mm256_set1_epi32(0xFFFF);
  return _mm256_packus_epi32(_mm256_and_si256(w.a, mask), _mm256_and_si256(w.b, mask));
}

template <RgbSource kSource>
RTC_TARGET_AVX2 void RgbToI420Of(const RgbRowPair& in, uint8_t* y0, uint8_t* y1, uint8_t* u,
                                 uint8_t* v, uint32_t pairs, bool meanChroma) {
  uint8_t* ys[2] = {y0, y1};
  uint32_t q = 0;
  for (; q + 16 <= pairs; q += 16) {
    const uint32_t x = 2 * q;
    // Halves: pixels 0-15 and 16-31 of the step.
    __m256i uSum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i vSum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int row = 0; row < 2; ++row) {
      const BytePairs half[2] = {LoadPairs<kSource>(in.rows[row], x),
                                 LoadPairs<kSource>(in.rows[row], x + 16)};
      const __m256i luma = _mm256_packus_epi16(LumaOf(half[0]), LumaOf(half[1]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(ys[row] + x),
                          _mm256_permute4x64_epi64(luma, 0xD8));
      if (meanChroma) {
        for (int h = 0; h < 2; ++h) {
          uSum[h] = _mm256_add_epi16(uSum[h], ULess128(half[h]));
          vSum[h] = _mm256_add_epi16(vSum[h], VLess128(half[h]));
        }
      } else if (row == 0) {
        // Only each pair's first pixel: its byte pairs, then the sums.
        const BytePairs firsts = {EvenLanes(Wide{half[0].bg, half[1].bg}),
                                  EvenLanes(Wide{half[0].gr, half[1].gr})};
        const __m256i back = Set16(128);
        StorePairBytes(u + q, _mm256_add_epi16(ULess128(firsts), back));
        StorePairBytes(v + q, _mm256_add_epi16(VLess128(firsts), back));
      }
    }
    if (meanChroma) {
      // Four values less 128 each: adding 512 back gives the sum (64 to
      // 960), whose shift is the truncated mean.
      const __m256i back = Set16(512);
      StorePairBytes(u + q, _mm256_srli_epi16(
                                _mm256_add_epi16(_mm256_hadd_epi16(uSum[0], uSum[1]), back), 2));
      StorePairBytes(v + q, _mm256_srli_epi16(
                                _mm256_add_epi16(_mm256_hadd_epi16(vSum[0], vSum[1]), back), 2));
    }
  }
  if (q < pairs) {
    const uint32_t x = 2 * q;
    const size_t step = kSource == RgbSource::kPlanes ? 1 : (kSource == RgbSource::kRgb565 ? 2 : 3);
    RgbRowPair rest = in;
    for (int row = 0; row < 2; ++row) {
      for (int c = 0; c < (kSource == RgbSource::kPlanes ? 3 : 1); ++c) {
        rest.rows[row][c] = in.rows[row][c] + step * x;
      }
    }
    PlainConversionRows().rgbToI420(rest, y0 + x, y1 + x, u + q, v + q, pairs - q, meanChroma);
  }
}

RTC_TARGET_AVX2 void RgbToI420(const RgbRowPair& in, uint8_t* y0, uint8_t* y1, uint8_t* u,
                               uint8_t* v, uint32_t pairs, bool meanChroma) {
  switch (in.source) {
    case RgbSource::kPlanes:
      return RgbToI420Of<RgbSource::kPlanes>(in, y0, y1, u, v, pairs, meanChroma);
    case RgbSource::kBgr:
      return RgbToI420Of<RgbSource::kBgr>(in, y0, y1, u, v, pairs, meanChroma);
    case RgbSource::kRgb:
      return RgbToI420Of<RgbSource::kRgb>(in, y0, y1, u, v, pairs, meanChroma);
    case RgbSource::kRgb565:
      return RgbToI420Of<RgbSource::kRgb565>(in, y0, y1, u, v, pairs, meanChroma);
  }
}

}  // namespace conversion_rows_avx2
}  // namespace

const ConversionRows* Avx2ConversionRowsTable() {
  static const ConversionRows kAvx2 = {
      .i420ToRgb = conversion_rows_avx2::I420ToRgb,
      .rgbToI420 = conversion_rows_avx2::RgbToI420,
  };
  return &kAvx2;
}

}  // namespace vplib
}  // namespace oxe_engine

#endif  // RTC_SIMD_X86
