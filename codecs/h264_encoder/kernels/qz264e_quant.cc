/*
 * Quantises transform coefficients in place, scales levels back, and supports the decisions made
 * on levels: decimation scores, last nonzero position, nonzero count and trimming of chroma DC.
 * Dequantisation splits qp into qp % 6, which picks a row of the scale table, and qp / 6, which
 * becomes a power-of-two shift. A separate kernel fills a symmetric table of logarithmic costs.
 * InitQuantFxn stores the kernels in the function table, while coeff_last is a constant array.
 */
#include "codecs/h264_encoder/kernels/qz264e_quant.h"

#include <cmath>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

// Indexed by the number of zeros before a coefficient of magnitude 1: the longer the run, the
// lower the score.
const uint8_t decimate_table4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t QZ264E_decimate_table4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t QZ264E_decimate_table8[64] = {
    3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const CoeffLastFxnPtr coeff_last[6] = {
    QZ264E_coeff_last16,  // Intra 16x16 luma DC
    QZ264E_coeff_last15,  // Intra 16x16 luma AC
    QZ264E_coeff_last16,  // luma 4x4
    QZ264E_coeff_last4,   // chroma DC
    QZ264E_coeff_last15,  // chroma AC
    QZ264E_coeff_last64,  // luma 8x8
};

namespace {

// Products are unsigned 32-bit: the set-up keeps |c| + bias within 16 bits.
inline int16_t QuantOne(int32_t c, uint32_t mf, uint32_t bias) {
  // Works on the magnitude and restores the sign, so rounding is symmetric. With mf 8192 and bias
  // 2, 100 gives (102 * 8192) >> 16 = 12 and -100 gives -12.
  if (c > 0) return static_cast<int16_t>(((bias + static_cast<uint32_t>(c)) * mf) >> 16);
  return static_cast<int16_t>(-static_cast<int32_t>(((bias - static_cast<uint32_t>(c)) * mf) >> 16));
}

inline int32_t QuantBlock(int16_t* dct, const uint16_t* mf, const uint16_t* bias, int32_t n) {
  int32_t nz = 0;
  for (int32_t i = 0; i < n; ++i) {
    dct[i] = QuantOne(dct[i], mf[i], bias[i]);
    // ORing the levels gives a value that is nonzero exactly when some level is; it can be
    // negative, so compare it with zero only.
    nz |= dct[i];
  }
  return nz;
}

inline int32_t QuantBlockDc(int16_t* dct, int32_t mf, int32_t bias, int32_t n) {
  int32_t nz = 0;
  for (int32_t i = 0; i < n; ++i) {
    dct[i] = QuantOne(dct[i], static_cast<uint32_t>(mf), static_cast<uint32_t>(bias));
    nz |= dct[i];
  }
  return nz;
}

// c * scale << shift, in unsigned arithmetic so that the low 16 bits kept
// are those of the exact product.
inline int16_t ScaleUp(int32_t c, int32_t scale, int32_t shift) {
  return static_cast<int16_t>((static_cast<uint32_t>(c) * static_cast<uint32_t>(scale)) << shift);
}

// (c * scale + round) >> shift with an arithmetic shift of the exact value.
inline int16_t ScaleDown(int32_t c, int32_t scale, int32_t shift) {
  // The rounding term needs shift >= 1; callers take the ScaleUp path when the shift would be 0.
  const int64_t v = static_cast<int64_t>(c) * scale + (int64_t{1} << (shift - 1));
  return static_cast<int16_t>(v >> shift);
}

// Scans from the last nonzero level down to first. For levels 1, 0, 0, 1 the score is table[2] +
// table[0] = 2 + 3 = 5; an all-zero block scores 0.
int32_t DecimateScore(const int16_t* levels, int32_t first, int32_t count,
                      const uint8_t* table) {
  int32_t i = count - 1;
  while (i >= first && levels[i] == 0) --i;
  int32_t score = 0;
  while (i >= first) {
    // A level beyond +-1 ends the scan with a fixed 9, whatever was summed so far.
    if (levels[i] > 1 || levels[i] < -1) return 9;
    --i;
    int32_t run = 0;
    while (i >= first && levels[i] == 0) {
      ++run;
      --i;
    }
    score += table[run];
  }
  return score;
}

inline int32_t CoeffLast(const int16_t* levels, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (levels[i] != 0) return i;
  }
  return -1;
}

// The decoder's chroma DC values before the final (x + 32) >> 6, as 16-bit.
void ChromaDcRecon(const int16_t c[4], int32_t dmf, int16_t r[4]) {
  // Inverse 2x2 transform. The order of the four outputs does not matter here, because the caller
  // compares them position by position.
  const int32_t h[4] = {c[0] + c[1] + c[2] + c[3], c[0] + c[1] - c[2] - c[3],
                        c[0] - c[1] + c[2] - c[3], c[0] - c[1] - c[2] + c[3]};
  for (int32_t i = 0; i < 4; ++i) {
    r[i] = static_cast<int16_t>(((static_cast<int64_t>(h[i]) * dmf) >> 5) + 32);
  }
}

}  // namespace

int32_t QZ264E_Quant4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]) {
  return QuantBlock(dct, mf, bias, 16);
}

int32_t QZ264E_Quant8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]) {
  return QuantBlock(dct, mf, bias, 64);
}

// Bit k of the result tells whether block k kept a nonzero level.
int32_t QZ264E_Quant4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]) {
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (QZ264E_Quant4x4(dct[k], mf, bias) != 0) mask |= 1 << k;
  }
  return mask;
}

int32_t QZ264E_Quant4x4Dc(int16_t dct[16], int32_t mf, int32_t bias) {
  return QuantBlockDc(dct, mf, bias, 16) != 0 ? 1 : 0;
}

// Returns the raw OR of the levels, unlike QZ264E_Quant4x4Dc, which reduces it to 0 or 1.
int32_t QZ264E_Quant2x2Dc(int16_t dct[4], int32_t mf, int32_t bias) {
  return QuantBlockDc(dct, mf, bias, 4);
}

// At qp 28 row 4 is used with no shift; at qp 20 row 2 is used and the product is halved with
// rounding. qp must not be negative, since qp % 6 is an index.
void QZ264E_Dequant4x4(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp) {
  const int32_t* scale = dequant_mf[qp % 6];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 16; ++i) {
    dct[i] = s >= 4 ? ScaleUp(dct[i], scale[i], s - 4) : ScaleDown(dct[i], scale[i], 4 - s);
  }
}

void QZ264E_Dequant8x8(int16_t dct[64], const int32_t dequant_mf[6][64], int32_t qp) {
  const int32_t* scale = dequant_mf[qp % 6];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 64; ++i) {
    dct[i] = s >= 6 ? ScaleUp(dct[i], scale[i], s - 6) : ScaleDown(dct[i], scale[i], 6 - s);
  }
}

void QZ264E_Dequant4x4Dc(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp) {
  // All DC levels share the scale of position 0, and the shift turns at qp 36 instead of 24.
  const int32_t d = dequant_mf[qp % 6][0];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 16; ++i) {
    dct[i] = s >= 6 ? ScaleUp(dct[i], d, s - 6) : ScaleDown(dct[i], d, 6 - s);
  }
}

void QZ264E_Dequant2x2Dc(int16_t dct[4], const int32_t dequant_mf[6][16], int32_t qp) {
  const int32_t d = dequant_mf[qp % 6][0];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 4; ++i) {
    if (s >= 5) {
      dct[i] = ScaleUp(dct[i], d, s - 5);
    } else {
      // No rounding term: negative products round towards minus infinity.
      dct[i] = static_cast<int16_t>((static_cast<int64_t>(dct[i]) * d) >> (5 - s));
    }
  }
}

// Skips levels[0] and scores 1 to 15, whereas QZ264E_coeff_last15 looks at 0 to 14.
int32_t DecimateScore15(const int16_t* levels) {
  return DecimateScore(levels, 1, 16, QZ264E_decimate_table4);
}

int32_t DecimateScore16(const int16_t* levels) {
  return DecimateScore(levels, 0, 16, QZ264E_decimate_table4);
}

int32_t DecimateScore64(const int16_t* levels) {
  return DecimateScore(levels, 0, 64, QZ264E_decimate_table8);
}

// Shrinks levels towards zero as long as the decoded chroma DC stays the same. With dequant_mf
// 256, {5, 1, 0, 0} becomes {4, 0, 0, 0}: all four outputs stay 1, but a first level of 3 would
// give 0.
int32_t optimize_chroma_2x2_dc_c(int16_t dct[4], int32_t dequant_mf) {
  int16_t ref[4];
  ChromaDcRecon(dct, dequant_mf, ref);
  // All outputs already decode to zero. The levels are left as they are, so the caller has to go
  // by the returned 0.
  if (((ref[0] >> 6) | (ref[1] >> 6) | (ref[2] >> 6) | (ref[3] >> 6)) == 0) return 0;
  int32_t remains = 0;
  // Starts at the last level, so the higher frequencies are removed first.
  for (int32_t i = 3; i >= 0; --i) {
    while (dct[i] != 0) {
      const int16_t keep = dct[i];
      dct[i] = static_cast<int16_t>(keep > 0 ? keep - 1 : keep + 1);
      int16_t r[4];
      ChromaDcRecon(dct, dequant_mf, r);
      bool same = true;
      for (int32_t k = 0; k < 4; ++k) same = same && (r[k] >> 6) == (ref[k] >> 6);
      if (!same) {
        dct[i] = keep;
        remains = 1;
        break;
      }
    }
  }
  return remains;
}

int32_t QZ264E_coeff_last4(const int16_t* levels) { return CoeffLast(levels, 4); }
int32_t QZ264E_coeff_last15(const int16_t* levels) { return CoeffLast(levels, 15); }
int32_t QZ264E_coeff_last16(const int16_t* levels) { return CoeffLast(levels, 16); }
int32_t QZ264E_coeff_last64(const int16_t* levels) { return CoeffLast(levels, 64); }

int32_t QZ264E_GetNonZeroCount(const int16_t* levels, int32_t n) {
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += levels[i] != 0;
  return count;
}

namespace {

// 2 * log2(1 + j / 128), the logarithm rounded to five decimals.
struct Log2Lut {
  float v[128];
  Log2Lut() {
    for (int32_t j = 0; j < 128; ++j) {
      const double l = std::round(std::log2(1.0 + j / 128.0) * 100000.0) / 100000.0;
      v[j] = static_cast<float>(2.0 * l);
    }
  }
};

}  // namespace

// Fills centre[-8192] to centre[8192] except centre[0], so centre must point into the middle of
// the array and entry 0 is left to the caller.
void FloatLog2f_c(uint16_t* centre, int32_t lambda, float add) {
  static const Log2Lut lut;
  const float fl = static_cast<float>(lambda);
  for (int32_t k = 1; k <= 8192; ++k) {
    const uint32_t x = static_cast<uint32_t>(k + 1);
    const int32_t z = __builtin_clz(x);
    // Takes the seven bits after the leading one. For k = 2, x is 3 and j is 64, so l is 1.16992 +
    // 2 = 3.16992, or 2 * log2(3).
    const int32_t j = static_cast<int32_t>(((x << z) >> 24) & 0x7F);
    const float l = lut.v[j] + static_cast<float>(2 * (31 - z));
    const float prod = l * fl;
    const float cost = prod + add;
    // l reaches 26 at k = 8192, so 26 * lambda + add has to stay below 65536 to fit the entry.
    const uint16_t v = static_cast<uint16_t>(static_cast<int32_t>(cost));
    centre[k] = v;
    centre[-k] = v;
  }
}

void InitQuantFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  QuantFxn& q = t->quant;
  q.quant_4x4 = QZ264E_Quant4x4;
  q.quant_8x8 = QZ264E_Quant8x8;
  q.quant_4x4x4 = QZ264E_Quant4x4x4;
  q.quant_4x4_dc = QZ264E_Quant4x4Dc;
  q.quant_2x2_dc = QZ264E_Quant2x2Dc;
  q.dequant_4x4 = QZ264E_Dequant4x4;
  q.dequant_8x8 = QZ264E_Dequant8x8;
  q.dequant_4x4_dc = QZ264E_Dequant4x4Dc;
  q.dequant_2x2_dc = QZ264E_Dequant2x2Dc;
  q.decimate_score15 = DecimateScore15;
  q.decimate_score16 = DecimateScore16;
  q.decimate_score64 = DecimateScore64;
  // These two slots sit directly in the table, outside the quant group.
  t->log2_cost_table = FloatLog2f_c;
  t->optimize_chroma_2x2_dc = optimize_chroma_2x2_dc_c;
  // coeff_last is a constant table (see its declaration): nothing to store.
}

}  // namespace qz264e
