/*
 * Reorders 4x4 and 8x8 blocks of 16-bit coefficients into frame zig-zag order with NEON byte-table
 * lookups, giving the same levels as the plain loops over ZIGZAG_4x4 and ZIGZAG_8x8. The tables
 * hold byte positions, two per coefficient, and thin wrappers bind them to the kernels so that the
 * signatures fit KernelFxnTable. A 4x4 block fits one two-register lookup. An 8x8 block is 128
 * bytes, twice what a four-register lookup reaches, so it is read through three overlapping
 * windows and eight lanes are patched afterwards.
 */
#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/simd/neon.h"

namespace qz264e {

// Bytes 2k and 2k + 1 locate the coefficient of level k: the pair 8, 9 at k = 1 picks element 4,
// which is ZIGZAG_4x4[1].
const uint8_t scan4x4_table[32] = {0,  1,  8,  9,  2,  3,  4,  5,  10, 11, 16,
                                   17, 24, 25, 18, 19, 12, 13, 6,  7,  14, 15,
                                   20, 21, 26, 27, 28, 29, 22, 23, 30, 31};

// Byte pairs of the 8x8 scan, eight outputs per row. Windows: rows 1-3 and
// 5 coefficients 0-31, row 4 coefficients 24-55, rows 6-8 32-63.
const uint8_t scan8x8_table[128] = {
    0, 1, 16, 17, 2, 3, 4, 5, 18, 19, 32, 33, 48, 49, 34, 35,
    20, 21, 6, 7, 8, 9, 22, 23, 36, 37, 50, 51, 64, 65, 80, 81,
    66, 67, 52, 53, 38, 39, 24, 25, 10, 11, 12, 13, 26, 27, 40, 41,
    6, 7, 20, 21, 34, 35, 48, 49, 64, 65, 50, 51, 36, 37, 22, 23,
    56, 57, 42, 43, 28, 29, 14, 15, 30, 31, 44, 45, 58, 59, 72, 73,
    22, 23, 36, 37, 50, 51, 52, 53, 38, 39, 24, 25, 10, 11, 252, 253,
    238, 239, 254, 255, 12, 13, 26, 27, 40, 41, 54, 55, 56, 57, 42, 43,
    28, 29, 14, 15, 30, 31, 44, 45, 58, 59, 60, 61, 46, 47, 62, 63,
};

void qzenc_zigzag_scan_4x4_frame_neon_arch64(int16_t level[16], const int16_t dct[16],
                                             const uint8_t table[32]) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(dct);
  uint8x16x2_t coef;
  coef.val[0] = vld1q_u8(src);
  coef.val[1] = vld1q_u8(src + 16);
  uint8_t* dst = reinterpret_cast<uint8_t*>(level);
  // Both source registers are already loaded, so storing the first half cannot disturb the second
  // lookup even if level and dct are the same block.
  vst1q_u8(dst, vqtbl2q_u8(coef, vld1q_u8(table)));
  vst1q_u8(dst + 16, vqtbl2q_u8(coef, vld1q_u8(table + 16)));
}

void qzenc_zigzag_scan_8x8_frame_neon_arch64(int16_t level[64], const int16_t dct[64],
                                             const uint8_t table[128]) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(dct);
  uint8x16_t c[8];
  for (int32_t i = 0; i < 8; ++i) c[i] = vld1q_u8(src + 16 * i);
  uint8x16x4_t low;   // coefficients 0-31
  uint8x16x4_t mid;   // 24-55
  uint8x16x4_t high;  // 32-63
  for (int32_t i = 0; i < 4; ++i) {
    low.val[i] = c[i];
    mid.val[i] = c[i + 3];
    high.val[i] = c[i + 4];
  }
  int16x8_t out[8];
  // Table positions count from the start of the row's window: byte 6 in the mid row means
  // coefficient 24 + 3 = 27. A coefficient outside the window gets an index of 64 or more, for
  // example (30 - 32) * 2 wrapping to 252, and the lookup yields 0 there until the lane is patched
  // below.
  out[0] = vreinterpretq_s16_u8(vqtbl4q_u8(low, vld1q_u8(table)));
  out[1] = vreinterpretq_s16_u8(vqtbl4q_u8(low, vld1q_u8(table + 16)));
  out[2] = vreinterpretq_s16_u8(vqtbl4q_u8(low, vld1q_u8(table + 32)));
  out[3] = vreinterpretq_s16_u8(vqtbl4q_u8(mid, vld1q_u8(table + 48)));
  out[4] = vreinterpretq_s16_u8(vqtbl4q_u8(low, vld1q_u8(table + 64)));
  out[5] = vreinterpretq_s16_u8(vqtbl4q_u8(high, vld1q_u8(table + 80)));
  out[6] = vreinterpretq_s16_u8(vqtbl4q_u8(high, vld1q_u8(table + 96)));
  out[7] = vreinterpretq_s16_u8(vqtbl4q_u8(high, vld1q_u8(table + 112)));
  // The eight outputs whose coefficient lies outside their row's window.
  const int16x8_t c4 = vreinterpretq_s16_u8(c[4]);  // coefficients 32-39
  const int16x8_t c5 = vreinterpretq_s16_u8(c[5]);  // 40-47
  const int16x8_t c7 = vreinterpretq_s16_u8(c[7]);  // 56-63
  const int16x8_t c2 = vreinterpretq_s16_u8(c[2]);  // 16-23
  const int16x8_t c3 = vreinterpretq_s16_u8(c[3]);  // 24-31
  out[1] = vsetq_lane_s16(vgetq_lane_s16(c4, 0), out[1], 6);  // 14 <- 32
  out[1] = vsetq_lane_s16(vgetq_lane_s16(c5, 0), out[1], 7);  // 15 <- 40
  out[2] = vsetq_lane_s16(vgetq_lane_s16(c4, 1), out[2], 0);  // 16 <- 33
  out[3] = vsetq_lane_s16(vgetq_lane_s16(c7, 0), out[3], 4);  // 28 <- 56
  out[4] = vsetq_lane_s16(vgetq_lane_s16(c4, 4), out[4], 7);  // 39 <- 36
  out[5] = vsetq_lane_s16(vgetq_lane_s16(c3, 6), out[5], 7);  // 47 <- 30
  out[6] = vsetq_lane_s16(vgetq_lane_s16(c2, 7), out[6], 0);  // 48 <- 23
  out[6] = vsetq_lane_s16(vgetq_lane_s16(c3, 7), out[6], 1);  // 49 <- 31
  for (int32_t i = 0; i < 8; ++i) vst1q_s16(level + 8 * i, out[i]);
}

void qzenc_zigzag_scan_4x4_frame_arch64(int16_t level[16], const int16_t dct[16]) {
  qzenc_zigzag_scan_4x4_frame_neon_arch64(level, dct, scan4x4_table);
}

void qzenc_zigzag_scan_8x8_frame_arch64(int16_t level[64], const int16_t dct[64]) {
  qzenc_zigzag_scan_8x8_frame_neon_arch64(level, dct, scan8x8_table);
}

// Replaces only the two full-block scans. The 4x4ac and 2x2dc entries keep what InitZigzagFxn
// stored, so that function has to run first; run afterwards, it would put the plain scans back.
void armneon_InitZigzagFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  t->zigzag.zigzag_scan_4x4_frame = qzenc_zigzag_scan_4x4_frame_arch64;
  t->zigzag.zigzag_scan_8x8_frame = qzenc_zigzag_scan_8x8_frame_arch64;
}

}  // namespace qz264e
