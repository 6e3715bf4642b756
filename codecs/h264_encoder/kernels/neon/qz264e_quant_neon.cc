#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"
#include "support/simd/neon.h"

namespace qz264e {

namespace {

constexpr uint32_t kLevelAboveOne = 0xFFFFFFFFu;

// Bit i of the result is set when level i (of 16) is non-zero;
// kLevelAboveOne marks a block with a level of magnitude above 1.
uint32_t NonZeroMask16(int16x8_t lo, int16x8_t hi) {
  // Saturating narrowing keeps every magnitude above 1 above 1.
  const int8x16_t n = vcombine_s8(vqmovn_s16(lo), vqmovn_s16(hi));
  if (vmaxvq_u8(vreinterpretq_u8_s8(vqabsq_s8(n))) > 1) return kLevelAboveOne;
  static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(vtstq_s8(n, n), vld1q_u8(kBits));
  return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) |
         (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}

// Walks the set bits from the highest down, adding the weight of the zero run
// below each (down to bit `first`).
int32_t ScoreMask(uint32_t mask, int32_t first, const uint8_t* table) {
  if (mask == kLevelAboveOne) return 9;
  int32_t score = 0;
  while (mask != 0) {
    const int32_t i = 31 - __builtin_clz(mask);
    mask &= ~(1u << i);
    const int32_t below = mask != 0 ? 31 - __builtin_clz(mask) : first - 1;
    score += table[i - below - 1];
  }
  return score;
}

}  // namespace

int32_t qzenc_decimate_score15_neon_arch64(const int16_t* levels, const uint8_t table[16]) {
  // The DC at entry 0 is coded apart and never scored, whatever it holds.
  const int16x8_t lo = vsetq_lane_s16(0, vld1q_s16(levels), 0);
  return ScoreMask(NonZeroMask16(lo, vld1q_s16(levels + 8)), 1, table);
}

int32_t qzenc_decimate_score16_neon_arch64(const int16_t* levels, const uint8_t table[16]) {
  return ScoreMask(NonZeroMask16(vld1q_s16(levels), vld1q_s16(levels + 8)), 0, table);
}

int32_t qzenc_decimate_score15_arch64(const int16_t* levels) {
  return qzenc_decimate_score15_neon_arch64(levels, decimate_table4);
}

int32_t qzenc_decimate_score16_arch64(const int16_t* levels) {
  return qzenc_decimate_score16_neon_arch64(levels, decimate_table4);
}

void armneon_InitQuantFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  t->quant.decimate_score15 = qzenc_decimate_score15_arch64;
  t->quant.decimate_score16 = qzenc_decimate_score16_arch64;
}

}  // namespace qz264e
