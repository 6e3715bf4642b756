// NEON 4x4 inverse transform with addition of the decoder. The passes run
// in 32-bit lanes, as the plain kernel's arithmetic does, so corrupt
// coefficients give the same clipped samples. The coefficient group is left
// zeroed.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"

namespace qz264d {

namespace {

inline void Idct4(int32x4_t d[4]) {
  const int32x4_t e0 = vaddq_s32(d[0], d[2]);
  const int32x4_t e1 = vsubq_s32(d[0], d[2]);
  const int32x4_t e2 = vsubq_s32(vshrq_n_s32(d[1], 1), d[3]);
  const int32x4_t e3 = vaddq_s32(d[1], vshrq_n_s32(d[3], 1));
  d[0] = vaddq_s32(e0, e3);
  d[1] = vaddq_s32(e1, e2);
  d[2] = vsubq_s32(e1, e2);
  d[3] = vsubq_s32(e0, e3);
}

inline void Transpose4x4(int32x4_t r[4]) {
  const int32x4_t t0 = vtrn1q_s32(r[0], r[1]), t1 = vtrn2q_s32(r[0], r[1]);
  const int32x4_t t2 = vtrn1q_s32(r[2], r[3]), t3 = vtrn2q_s32(r[2], r[3]);
  r[0] = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  r[2] = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  r[1] = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
  r[3] = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
}

}  // namespace

void qzdec_h264_idct_add_neon_arch64(uint8_t* dst, int16_t* coef, int32_t stride) {
  int32x4_t c[4];  // vectors: horizontal frequency j; lanes: row i
  for (int32_t j = 0; j < 4; ++j) c[j] = vmovl_s16(vld1_s16(coef + 4 * j));
  Idct4(c);        // the row pass: vectors column x, lanes row i
  Transpose4x4(c);  // vectors row i, lanes column x
  Idct4(c);        // the column pass: vectors output row, lanes column
  for (int32_t i = 0; i < 4; ++i) {
    uint8_t* row = dst + i * stride;
    uint32_t word;
    std::memcpy(&word, row, 4);
    const int16x4_t pred = vget_low_s16(vreinterpretq_s16_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(word)))));
    const int32x4_t sum = vaddw_s16(vshrq_n_s32(vaddq_s32(c[i], vdupq_n_s32(32)), 6), pred);
    const uint8x8_t out = vqmovun_s16(vcombine_s16(vqmovn_s32(sum), vdup_n_s16(0)));
    word = vget_lane_u32(vreinterpret_u32_u8(out), 0);
    std::memcpy(row, &word, 4);
  }
  vst1q_s16(coef, vdupq_n_s16(0));
  vst1q_s16(coef + 8, vdupq_n_s16(0));
}

int32_t init_idct_neon_arch64(QZ264D_KernelTable* kt) {
  kt->idct4x4_add = qzdec_h264_idct_add_neon_arch64;
  return 1;
}

}  // namespace qz264d
