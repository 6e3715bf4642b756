// Small NEON building blocks the codecs' kernels share: four-byte loads and
// stores through memcpy (no alignment assumed, no byte past the four
// touched) and in-register transposes of 8x8 and 8x16 blocks.
#ifndef SUPPORT_SIMD_NEON_UTIL_H
#define SUPPORT_SIMD_NEON_UTIL_H

#include <cstdint>
#include <cstring>

#include "support/simd/neon.h"

namespace rtc_neon {

// Four bytes into lanes 0..3; lanes 4..7 repeat them.
inline uint8x8_t Load4Dup(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  return vreinterpret_u8_u32(vdup_n_u32(word));
}

// Four bytes into lanes 0..3; lanes 4..7 zero (for sums over all lanes).
inline uint8x8_t Load4Low(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof(word));
  return vreinterpret_u8_u32(vset_lane_u32(word, vdup_n_u32(0), 0));
}

// Eight bytes widened to signed 16-bit lanes.
inline int16x8_t Widen(uint8x8_t v) { return vreinterpretq_s16_u16(vmovl_u8(v)); }

// Lanes 0..3 to four bytes.
inline void Store4(uint8_t* p, uint8x8_t v) {
  const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(v), 0);
  std::memcpy(p, &word, sizeof(word));
}

// Transposes eight rows of eight bytes in place (its own inverse).
inline void Transpose8x8(uint8x8_t r[8]) {
  const uint8x8x2_t b0 = vtrn_u8(r[0], r[1]);
  const uint8x8x2_t b1 = vtrn_u8(r[2], r[3]);
  const uint8x8x2_t b2 = vtrn_u8(r[4], r[5]);
  const uint8x8x2_t b3 = vtrn_u8(r[6], r[7]);
  const uint16x4x2_t c0 = vtrn_u16(vreinterpret_u16_u8(b0.val[0]), vreinterpret_u16_u8(b1.val[0]));
  const uint16x4x2_t c1 = vtrn_u16(vreinterpret_u16_u8(b0.val[1]), vreinterpret_u16_u8(b1.val[1]));
  const uint16x4x2_t c2 = vtrn_u16(vreinterpret_u16_u8(b2.val[0]), vreinterpret_u16_u8(b3.val[0]));
  const uint16x4x2_t c3 = vtrn_u16(vreinterpret_u16_u8(b2.val[1]), vreinterpret_u16_u8(b3.val[1]));
  const uint32x2x2_t d0 = vtrn_u32(vreinterpret_u32_u16(c0.val[0]), vreinterpret_u32_u16(c2.val[0]));
  const uint32x2x2_t d1 = vtrn_u32(vreinterpret_u32_u16(c1.val[0]), vreinterpret_u32_u16(c3.val[0]));
  const uint32x2x2_t d2 = vtrn_u32(vreinterpret_u32_u16(c0.val[1]), vreinterpret_u32_u16(c2.val[1]));
  const uint32x2x2_t d3 = vtrn_u32(vreinterpret_u32_u16(c1.val[1]), vreinterpret_u32_u16(c3.val[1]));
  r[0] = vreinterpret_u8_u32(d0.val[0]);
  r[1] = vreinterpret_u8_u32(d1.val[0]);
  r[2] = vreinterpret_u8_u32(d2.val[0]);
  r[3] = vreinterpret_u8_u32(d3.val[0]);
  r[4] = vreinterpret_u8_u32(d0.val[1]);
  r[5] = vreinterpret_u8_u32(d1.val[1]);
  r[6] = vreinterpret_u8_u32(d2.val[1]);
  r[7] = vreinterpret_u8_u32(d3.val[1]);
}

// Transposes eight rows of eight 16-bit lanes in place.
inline void Transpose8x8(int16x8_t r[8]) {
  int16x8_t a[8];
  for (int32_t i = 0; i < 8; i += 2) {
    a[i] = vtrn1q_s16(r[i], r[i + 1]);
    a[i + 1] = vtrn2q_s16(r[i], r[i + 1]);
  }
  int32x4_t b[8];
  for (int32_t i = 0; i < 8; i += 4) {
    for (int32_t j = 0; j < 2; ++j) {
      b[i + j] = vtrn1q_s32(vreinterpretq_s32_s16(a[i + j]), vreinterpretq_s32_s16(a[i + j + 2]));
      b[i + j + 2] = vtrn2q_s32(vreinterpretq_s32_s16(a[i + j]), vreinterpretq_s32_s16(a[i + j + 2]));
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    r[j] = vreinterpretq_s16_s64(vtrn1q_s64(vreinterpretq_s64_s32(b[j]), vreinterpretq_s64_s32(b[j + 4])));
    r[j + 4] = vreinterpretq_s16_s64(vtrn2q_s64(vreinterpretq_s64_s32(b[j]), vreinterpretq_s64_s32(b[j + 4])));
  }
}

// 16 rows of 8 bytes held as v[r] = row r | row r + 8 become v[c] = column c
// of rows 0-7 | column c of rows 8-15 (its own inverse).
inline void Transpose8x16(uint8x16_t v[8]) {
  uint8x16_t a[8];
  for (int32_t i = 0; i < 8; i += 2) {
    a[i] = vtrn1q_u8(v[i], v[i + 1]);
    a[i + 1] = vtrn2q_u8(v[i], v[i + 1]);
  }
  uint16x8_t b[8];
  for (int32_t i = 0; i < 8; i += 4) {
    for (int32_t j = 0; j < 2; ++j) {
      b[i + j] = vtrn1q_u16(vreinterpretq_u16_u8(a[i + j]), vreinterpretq_u16_u8(a[i + j + 2]));
      b[i + j + 2] = vtrn2q_u16(vreinterpretq_u16_u8(a[i + j]), vreinterpretq_u16_u8(a[i + j + 2]));
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    v[j] = vreinterpretq_u8_u32(vtrn1q_u32(vreinterpretq_u32_u16(b[j]), vreinterpretq_u32_u16(b[j + 4])));
    v[j + 4] = vreinterpretq_u8_u32(vtrn2q_u32(vreinterpretq_u32_u16(b[j]), vreinterpretq_u32_u16(b[j + 4])));
  }
}

}  // namespace rtc_neon

#endif  // SUPPORT_SIMD_NEON_UTIL_H
