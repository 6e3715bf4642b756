// NEON forward and inverse transforms of the encoder. Every intermediate that
// the plain kernel keeps in 32 bits and that can leave the 16-bit range is
// kept in 32-bit lanes here too, so the results match bit for bit on any
// coefficients, not only on those a real residual produces.
#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qz264e {

namespace {

// Transposes four rows of four 32-bit lanes in place.
inline void Transpose4x4(int32x4_t& r0, int32x4_t& r1, int32x4_t& r2, int32x4_t& r3) {
  const int32x4_t t0 = vtrn1q_s32(r0, r1);
  const int32x4_t t1 = vtrn2q_s32(r0, r1);
  const int32x4_t t2 = vtrn1q_s32(r2, r3);
  const int32x4_t t3 = vtrn2q_s32(r2, r3);
  r0 = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  r2 = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  r1 = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
  r3 = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
}

// The forward 4-point butterfly (weights 2 and 1) on whole vectors.
inline void Fdct4(int32x4_t x[4]) {
  const int32x4_t s03 = vaddq_s32(x[0], x[3]);
  const int32x4_t s12 = vaddq_s32(x[1], x[2]);
  const int32x4_t d03 = vsubq_s32(x[0], x[3]);
  const int32x4_t d12 = vsubq_s32(x[1], x[2]);
  x[0] = vaddq_s32(s03, s12);
  x[1] = vaddq_s32(vshlq_n_s32(d03, 1), d12);
  x[2] = vsubq_s32(s03, s12);
  x[3] = vsubq_s32(d03, vshlq_n_s32(d12, 1));
}

// The standard's inverse 4-point transform on whole vectors.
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

// The encoder's forward 8-point butterfly; 16-bit lanes hold every
// intermediate of a residual of 8-bit samples.
inline void Fdct8(int16x8_t x[8]) {
  const int16x8_t s07 = vaddq_s16(x[0], x[7]);
  const int16x8_t s16 = vaddq_s16(x[1], x[6]);
  const int16x8_t s25 = vaddq_s16(x[2], x[5]);
  const int16x8_t s34 = vaddq_s16(x[3], x[4]);
  const int16x8_t d07 = vsubq_s16(x[0], x[7]);
  const int16x8_t d16 = vsubq_s16(x[1], x[6]);
  const int16x8_t d25 = vsubq_s16(x[2], x[5]);
  const int16x8_t d34 = vsubq_s16(x[3], x[4]);
  const int16x8_t a0 = vaddq_s16(s07, s34);
  const int16x8_t a1 = vaddq_s16(s16, s25);
  const int16x8_t a2 = vsubq_s16(s07, s34);
  const int16x8_t a3 = vsubq_s16(s16, s25);
  const int16x8_t a4 = vaddq_s16(vaddq_s16(d16, d25), vaddq_s16(d07, vshrq_n_s16(d07, 1)));
  const int16x8_t a5 = vsubq_s16(vsubq_s16(d07, d34), vaddq_s16(d25, vshrq_n_s16(d25, 1)));
  const int16x8_t a6 = vsubq_s16(vaddq_s16(d07, d34), vaddq_s16(d16, vshrq_n_s16(d16, 1)));
  const int16x8_t a7 = vaddq_s16(vsubq_s16(d16, d25), vaddq_s16(d34, vshrq_n_s16(d34, 1)));
  x[0] = vaddq_s16(a0, a1);
  x[1] = vaddq_s16(a4, vshrq_n_s16(a7, 2));
  x[2] = vaddq_s16(a2, vshrq_n_s16(a3, 1));
  x[3] = vaddq_s16(a5, vshrq_n_s16(a6, 2));
  x[4] = vsubq_s16(a0, a1);
  x[5] = vsubq_s16(a6, vshrq_n_s16(a5, 2));
  x[6] = vsubq_s16(vshrq_n_s16(a2, 1), a3);
  x[7] = vsubq_s16(vshrq_n_s16(a4, 2), a7);
}

// The standard's inverse 8-point transform on 32-bit lanes.
inline void Idct8(int32x4_t d[8]) {
  const int32x4_t a0 = vaddq_s32(d[0], d[4]);
  const int32x4_t a4 = vsubq_s32(d[0], d[4]);
  const int32x4_t a2 = vsubq_s32(vshrq_n_s32(d[2], 1), d[6]);
  const int32x4_t a6 = vaddq_s32(d[2], vshrq_n_s32(d[6], 1));
  const int32x4_t b0 = vaddq_s32(a0, a6);
  const int32x4_t b2 = vaddq_s32(a4, a2);
  const int32x4_t b4 = vsubq_s32(a4, a2);
  const int32x4_t b6 = vsubq_s32(a0, a6);
  const int32x4_t a1 = vsubq_s32(vsubq_s32(vsubq_s32(d[5], d[3]), d[7]), vshrq_n_s32(d[7], 1));
  const int32x4_t a3 = vsubq_s32(vsubq_s32(vaddq_s32(d[1], d[7]), d[3]), vshrq_n_s32(d[3], 1));
  const int32x4_t a5 = vaddq_s32(vaddq_s32(vsubq_s32(d[7], d[1]), d[5]), vshrq_n_s32(d[5], 1));
  const int32x4_t a7 = vaddq_s32(vaddq_s32(vaddq_s32(d[3], d[5]), d[1]), vshrq_n_s32(d[1], 1));
  const int32x4_t b1 = vaddq_s32(a1, vshrq_n_s32(a7, 2));
  const int32x4_t b7 = vsubq_s32(a7, vshrq_n_s32(a1, 2));
  const int32x4_t b3 = vaddq_s32(a3, vshrq_n_s32(a5, 2));
  const int32x4_t b5 = vsubq_s32(vshrq_n_s32(a3, 2), a5);
  d[0] = vaddq_s32(b0, b7);
  d[1] = vaddq_s32(b2, b5);
  d[2] = vaddq_s32(b4, b3);
  d[3] = vaddq_s32(b6, b1);
  d[4] = vsubq_s32(b6, b1);
  d[5] = vsubq_s32(b4, b3);
  d[6] = vsubq_s32(b2, b5);
  d[7] = vsubq_s32(b0, b7);
}

inline int32x4_t Residual4(const uint8_t* fenc, const uint8_t* fdec) {
  const uint8x8_t e = rtc_neon::Load4Dup(fenc);
  const uint8x8_t d = rtc_neon::Load4Dup(fdec);
  return vmovl_s16(vget_low_s16(vreinterpretq_s16_u16(vsubl_u8(e, d))));
}

// Adds four 32-bit residuals to four prediction samples with saturation.
inline void AddRow4(uint8_t* p, int32x4_t r) {
  const uint8x8_t pred = rtc_neon::Load4Dup(p);
  const int32x4_t sum = vaddw_s16(r, vget_low_s16(vreinterpretq_s16_u16(vmovl_u8(pred))));
  const uint8x8_t out = vqmovun_s16(vcombine_s16(vqmovn_s32(sum), vdup_n_s16(0)));
  const uint32_t word = vget_lane_u32(vreinterpret_u32_u8(out), 0);
  __builtin_memcpy(p, &word, 4);
}

// Adds eight 32-bit residuals (two halves) to eight samples with saturation.
inline void AddRow8(uint8_t* p, int32x4_t lo, int32x4_t hi) {
  const int16x8_t pred = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(p)));
  const int32x4_t sumLo = vaddw_s16(lo, vget_low_s16(pred));
  const int32x4_t sumHi = vaddw_s16(hi, vget_high_s16(pred));
  vst1_u8(p, vqmovun_s16(vcombine_s16(vqmovn_s32(sumLo), vqmovn_s32(sumHi))));
}

// Offsets of 4x4 block k (macroblock block order) inside a macroblock.
inline int32_t BlockX(int32_t k) { return 4 * (((k >> 2) & 1) * 2 + (k & 1)); }
inline int32_t BlockY(int32_t k) { return 4 * (((k >> 3) & 1) * 2 + ((k >> 1) & 1)); }

}  // namespace

void qzenc_sub4x4_dct_neon_arch64(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec) {
  int32x4_t r[4];  // rows y, lanes x
  for (int32_t y = 0; y < 4; ++y) r[y] = Residual4(fenc + y * FENC_STRIDE, fdec + y * FDEC_STRIDE);
  // The 4-point transform has no rounding, so the vertical pass may run
  // first: rows become vertical frequencies v, lanes stay x.
  Fdct4(r);
  Transpose4x4(r[0], r[1], r[2], r[3]);  // vectors x, lanes v
  Fdct4(r);                              // vectors u, lanes v: index 4u + v
  for (int32_t u = 0; u < 4; ++u) vst1_s16(dct + 4 * u, vmovn_s32(r[u]));
}

void qzenc_sub8x8_dct_neon_arch64(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec) {
  qzenc_sub4x4_dct_neon_arch64(dct[0], fenc, fdec);
  qzenc_sub4x4_dct_neon_arch64(dct[1], fenc + 4, fdec + 4);
  qzenc_sub4x4_dct_neon_arch64(dct[2], fenc + 4 * FENC_STRIDE, fdec + 4 * FDEC_STRIDE);
  qzenc_sub4x4_dct_neon_arch64(dct[3], fenc + 4 * FENC_STRIDE + 4, fdec + 4 * FDEC_STRIDE + 4);
}

void qzenc_sub16x16_dct_neon_arch64(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec) {
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t x = 8 * (q & 1), y = 8 * (q >> 1);
    qzenc_sub8x8_dct_neon_arch64(dct + 4 * q, fenc + y * FENC_STRIDE + x, fdec + y * FDEC_STRIDE + x);
  }
}

void qzenc_sub8x8_dct8_neon_arch64(int16_t dct[64], const uint8_t* fenc, const uint8_t* fdec) {
  int16x8_t r[8];  // rows y, lanes x
  for (int32_t y = 0; y < 8; ++y) {
    r[y] = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(fenc + y * FENC_STRIDE), vld1_u8(fdec + y * FDEC_STRIDE)));
  }
  Fdct8(r);         // vertical pass first, as the plain kernel does: vectors v
  rtc_neon::Transpose8x8(r);  // vectors x, lanes v
  Fdct8(r);         // vectors u, lanes v: index 8u + v
  for (int32_t u = 0; u < 8; ++u) vst1q_s16(dct + 8 * u, r[u]);
}

void qzenc_sub16x16_dct8_neon_arch64(int16_t dct[4][64], const uint8_t* fenc, const uint8_t* fdec) {
  qzenc_sub8x8_dct8_neon_arch64(dct[0], fenc, fdec);
  qzenc_sub8x8_dct8_neon_arch64(dct[1], fenc + 8, fdec + 8);
  qzenc_sub8x8_dct8_neon_arch64(dct[2], fenc + 8 * FENC_STRIDE, fdec + 8 * FDEC_STRIDE);
  qzenc_sub8x8_dct8_neon_arch64(dct[3], fenc + 8 * FENC_STRIDE + 8, fdec + 8 * FDEC_STRIDE + 8);
}

void qzenc_sub8x8_dct_dc_neon_arch64(int16_t dc[4], const uint8_t* fenc, const uint8_t* fdec) {
  // Sums of the left and right halves of each 4-row band.
  int32_t s[4];
  for (int32_t band = 0; band < 2; ++band) {
    int16x8_t acc = vdupq_n_s16(0);
    for (int32_t y = 4 * band; y < 4 * band + 4; ++y) {
      acc = vaddq_s16(acc, vreinterpretq_s16_u16(vsubl_u8(vld1_u8(fenc + y * FENC_STRIDE),
                                                          vld1_u8(fdec + y * FDEC_STRIDE))));
    }
    s[2 * band] = vaddlv_s16(vget_low_s16(acc));
    s[2 * band + 1] = vaddlv_s16(vget_high_s16(acc));
  }
  const int32_t s01 = s[0] + s[1], d01 = s[0] - s[1], s23 = s[2] + s[3], d23 = s[2] - s[3];
  dc[0] = static_cast<int16_t>(s01 + s23);
  dc[1] = static_cast<int16_t>(s01 - s23);
  dc[2] = static_cast<int16_t>(d01 + d23);
  dc[3] = static_cast<int16_t>(d01 - d23);
}

void qzenc_add4x4_idct_neon_arch64(uint8_t* fdec, int16_t dct[16]) {
  int32x4_t c[4];  // vectors u, lanes v
  for (int32_t u = 0; u < 4; ++u) c[u] = vmovl_s16(vld1_s16(dct + 4 * u));
  Idct4(c);                              // horizontal pass: vectors x, lanes v
  Transpose4x4(c[0], c[1], c[2], c[3]);  // vectors v, lanes x
  Idct4(c);                              // vectors y, lanes x
  const int32x4_t round = vdupq_n_s32(32);
  for (int32_t y = 0; y < 4; ++y) {
    const int32x4_t r = vshrq_n_s32(vaddq_s32(c[y], round), 6);
    // The coefficient block is left holding the residual, as the plain
    // kernel leaves it.
    vst1_s16(dct + 4 * y, vmovn_s32(r));
    AddRow4(fdec + y * FDEC_STRIDE, r);
  }
}

void qzenc_add8x8_idct_neon_arch64(uint8_t* fdec, int16_t dct[4][16]) {
  qzenc_add4x4_idct_neon_arch64(fdec, dct[0]);
  qzenc_add4x4_idct_neon_arch64(fdec + 4, dct[1]);
  qzenc_add4x4_idct_neon_arch64(fdec + 4 * FDEC_STRIDE, dct[2]);
  qzenc_add4x4_idct_neon_arch64(fdec + 4 * FDEC_STRIDE + 4, dct[3]);
}

void qzenc_add16x16_idct_neon_arch64(uint8_t* fdec, int16_t dct[16][16]) {
  for (int32_t k = 0; k < 16; ++k) qzenc_add4x4_idct_neon_arch64(fdec + BlockY(k) * FDEC_STRIDE + BlockX(k), dct[k]);
}

void qzenc_add8x8_idct8_neon_arch64(uint8_t* fdec, int16_t dct[64]) {
  // The rounding term rides on the DC (it reaches every output with weight
  // 1), stored back in 16 bits as the plain kernel does.
  dct[0] = static_cast<int16_t>(dct[0] + 32);
  int32x4_t lo[8], hi[8];  // vectors u, lanes v
  for (int32_t u = 0; u < 8; ++u) {
    const int16x8_t c = vld1q_s16(dct + 8 * u);
    lo[u] = vmovl_s16(vget_low_s16(c));
    hi[u] = vmovl_s16(vget_high_s16(c));
  }
  Idct8(lo);
  Idct8(hi);  // vectors x, lanes v
  int16x8_t t[8];
  for (int32_t x = 0; x < 8; ++x) {
    // The row pass keeps 16 bits between the passes, as the plain kernel's
    // in-place store does.
    t[x] = vcombine_s16(vmovn_s32(lo[x]), vmovn_s32(hi[x]));
    vst1q_s16(dct + 8 * x, t[x]);
  }
  rtc_neon::Transpose8x8(t);  // vectors v, lanes x
  for (int32_t v = 0; v < 8; ++v) {
    lo[v] = vmovl_s16(vget_low_s16(t[v]));
    hi[v] = vmovl_s16(vget_high_s16(t[v]));
  }
  Idct8(lo);
  Idct8(hi);  // vectors y, lanes x
  for (int32_t y = 0; y < 8; ++y) {
    AddRow8(fdec + y * FDEC_STRIDE, vshrq_n_s32(lo[y], 6), vshrq_n_s32(hi[y], 6));
  }
}

namespace {

// Adds (dc + 32) >> 6 to every sample of a block 4 wide and 4 tall whose
// left half and right half take the two DC values of `add` (lanes 0-3 and
// 4-7 of an 8-wide band).
inline void AddDcBand8(uint8_t* p, int16x8_t add) {
  for (int32_t y = 0; y < 4; ++y) {
    uint8_t* row = p + y * FDEC_STRIDE;
    const int16x8_t pred = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(row)));
    vst1_u8(row, vqmovun_s16(vaddq_s16(pred, add)));
  }
}

// The rounded DC adds of two blocks side by side.
inline int16x8_t DcPair(int32_t a, int32_t b) {
  const int16x4_t lo = vdup_n_s16(static_cast<int16_t>((a + 32) >> 6));
  const int16x4_t hi = vdup_n_s16(static_cast<int16_t>((b + 32) >> 6));
  return vcombine_s16(lo, hi);
}

}  // namespace

void qzenc_add8x8_idct_dc_neon_arch64(uint8_t* fdec, int16_t dc[4]) {
  AddDcBand8(fdec, DcPair(dc[0], dc[1]));
  AddDcBand8(fdec + 4 * FDEC_STRIDE, DcPair(dc[2], dc[3]));
}

void qzenc_add16x16_idct_dc_neon_arch64(uint8_t* fdec, int16_t dc[16]) {
  for (int32_t band = 0; band < 4; ++band) {
    uint8_t* p = fdec + 4 * band * FDEC_STRIDE;
    AddDcBand8(p, DcPair(dc[4 * band], dc[4 * band + 1]));
    AddDcBand8(p + 8, DcPair(dc[4 * band + 2], dc[4 * band + 3]));
  }
}

namespace {

// The unweighted 4-point Hadamard butterfly on whole vectors.
inline void Hadamard4(int32x4_t x[4]) {
  const int32x4_t s03 = vaddq_s32(x[0], x[3]);
  const int32x4_t s12 = vaddq_s32(x[1], x[2]);
  const int32x4_t d03 = vsubq_s32(x[0], x[3]);
  const int32x4_t d12 = vsubq_s32(x[1], x[2]);
  x[0] = vaddq_s32(s03, s12);
  x[1] = vaddq_s32(d03, d12);
  x[2] = vsubq_s32(s03, s12);
  x[3] = vsubq_s32(d03, d12);
}

// Both Hadamard passes over 16 values stored four by four: the first across
// each group of four, the second across the groups; result k of group m
// lands at 4k + m.
inline void Hadamard4x4(const int16_t d[16], int32x4_t out[4]) {
  for (int32_t r = 0; r < 4; ++r) out[r] = vmovl_s16(vld1_s16(d + 4 * r));
  Transpose4x4(out[0], out[1], out[2], out[3]);  // vectors: position in group, lanes: group
  Hadamard4(out);                                // vectors k, lanes r
  Transpose4x4(out[0], out[1], out[2], out[3]);  // vectors r, lanes k
  Hadamard4(out);                                // vectors m, lanes k
  Transpose4x4(out[0], out[1], out[2], out[3]);  // vectors k, lanes m
}

}  // namespace

void qzenc_dct4x4dc_neon_arch64(int16_t d[16]) {
  int32x4_t h[4];
  Hadamard4x4(d, h);
  const int32x4_t one = vdupq_n_s32(1);
  for (int32_t k = 0; k < 4; ++k) vst1_s16(d + 4 * k, vmovn_s32(vshrq_n_s32(vaddq_s32(h[k], one), 1)));
}

void qzenc_idct4x4dc_neon_arch64(int16_t d[16]) {
  int32x4_t h[4];
  Hadamard4x4(d, h);
  for (int32_t k = 0; k < 4; ++k) vst1_s16(d + 4 * k, vmovn_s32(h[k]));
}

void armneon_InitDctFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  DctFxn& d = t->dct;
  d.sub4x4_dct = qzenc_sub4x4_dct_neon_arch64;
  d.sub8x8_dct = qzenc_sub8x8_dct_neon_arch64;
  d.sub16x16_dct = qzenc_sub16x16_dct_neon_arch64;
  d.sub8x8_dct8 = qzenc_sub8x8_dct8_neon_arch64;
  d.sub16x16_dct8 = qzenc_sub16x16_dct8_neon_arch64;
  d.sub8x8_dct_dc = qzenc_sub8x8_dct_dc_neon_arch64;
  d.add4x4_idct = qzenc_add4x4_idct_neon_arch64;
  d.add8x8_idct = qzenc_add8x8_idct_neon_arch64;
  d.add16x16_idct = qzenc_add16x16_idct_neon_arch64;
  d.add8x8_idct8 = qzenc_add8x8_idct8_neon_arch64;
  d.add8x8_idct_dc = qzenc_add8x8_idct_dc_neon_arch64;
  d.add16x16_idct_dc = qzenc_add16x16_idct_dc_neon_arch64;
  d.dct4x4dc = qzenc_dct4x4dc_neon_arch64;
  d.idct4x4dc = qzenc_idct4x4dc_neon_arch64;
}

}  // namespace qz264e
