// CABAC residual of one macroblock: coded_block_flag, the significance map
// and the levels of every block that the coded block pattern calls for,
// placed and dequantised like the CAVLC residual.
#include "codecs/h264_decoder/cabac/cabac_residual.h"

#include <cstdint>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/common/scan_tables.h"
#include "codecs/h264_decoder/macroblock/dequant.h"
#include "codecs/h264_decoder/macroblock/residual_common.h"
#include "support/securec/securec.h"

namespace qz264d {
namespace {

// The values index the offset tables below and also scale the coded_block_flag context, 85 + 4 *
// category, so they cannot be renumbered.
enum BlockCat : int32_t {
  kCatLumaDc = 0,
  kCatLumaAc = 1,
  kCatLuma4x4 = 2,
  kCatChromaDc = 3,
  kCatChromaAc = 4,
  kCatLuma8x8 = 5,
};

// Context bases by category. The 8x8 category lies apart from the first five, and position 3 of a
// luma AC block uses 120 + 3 = 123 for its significance flag.
const int16_t kSigOffset[6] = {105, 120, 134, 149, 152, 402};
const int16_t kLastOffset[6] = {166, 181, 195, 210, 213, 417};
const int16_t kAbsOffset[6] = {227, 237, 247, 257, 266, 426};
constexpr int32_t kCodedBlockFlagOffset = 85;

// ctxIdxInc of significant_coeff_flag and last_significant_coeff_flag of
// frame-coded 8x8 blocks by scan position.
const uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,
                             4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,
                             7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6,  11,
                             12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
// There are 63 entries for 64 positions, because the last position never has flags of its own.
const uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                              2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                              4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};

// Level context state: first-bin and further-bin increments, transitions.
const uint8_t kFirstInc[8] = {1, 2, 3, 4, 0, 0, 0, 0};
const uint8_t kRestInc[8] = {5, 5, 5, 5, 6, 7, 8, 9};
// States 0 to 3 count levels equal to 1, and 4 to 7 count larger ones. Levels 1, 1, 3, 1 move the
// state 0, 1, 2, 4, 4. Chroma DC has at most four levels, so it decodes none above state 6 and
// stays below context 266, where chroma AC begins.
const uint8_t kAfterOne[8] = {1, 2, 3, 3, 4, 5, 6, 7};
const uint8_t kAfterLarger[8] = {4, 4, 4, 4, 5, 6, 7, 7};

// Intra 16x16 DC scan: the first value of the luma block that receives
// each scan position.
const uint8_t kDcScan[16] = {0, 16, 32, 128, 48, 64, 80, 96, 144, 160, 176, 192, 112, 208, 224, 240};
// Chroma DC scan: value c of a component's four blocks.
const uint8_t kChromaDcScan[4] = {0, 16, 32, 48};
// Count cache entries of the four Cb blocks, then the four Cr blocks, placed so that idx - 1 and
// idx - 16 are again the neighbours.
const uint8_t kChromaCache[8] = {20, 21, 36, 37, 68, 69, 84, 85};

// Keeps the shift and the resulting level inside int32_t when damaged data gives an endless run of
// ones.
constexpr int32_t kMaxEgPrefix = 23;

// Returns a magnitude of at least 1, since the position is already known to be significant. Up to
// 14 context coded bins are followed by an Exp-Golomb code of order 0: with k = 2 and suffix 01
// the result is 15 + 3 + 1 = 19.
int32_t DecodeAbsLevel(CabacDecoder* c, uint8_t* ctx, int32_t state) {
  if (cabac_decode_decision(c, ctx + kFirstInc[state]) == 0) {
    return 1;
  }
  int32_t prefix = 1;
  uint8_t* rest = ctx + kRestInc[state];
  while (prefix < 14 && c->error == 0 && cabac_decode_decision(c, rest) != 0) {
    ++prefix;
  }
  if (prefix < 14) {
    return prefix + 1;
  }
  int32_t k = 0;
  while (k < kMaxEgPrefix && c->error == 0 && cabac_decode_bypass(c) != 0) {
    ++k;
  }
  int32_t suffix = 0;
  for (int32_t i = 0; i < k; ++i) {
    suffix = (suffix << 1) | cabac_decode_bypass(c);
  }
  return 15 + ((1 << k) - 1) + suffix;
}

// Decodes one residual_block_cabac into `coef` (via `scan`, dequantised
// with `scale` unless it is null). Returns the number of coefficients.
int32_t ResidualBlock(MbContext* mb, int16_t* coef, int32_t cat, const uint8_t* scan,
                      const uint32_t* scale, int32_t max_coeff, int32_t cbf_inc, bool has_cbf) {
  CabacDecoder* c = &mb->cabac;
  uint8_t* ctx = c->contexts;
  if (has_cbf &&
      cabac_decode_decision(c, &ctx[kCodedBlockFlagOffset + 4 * cat + cbf_inc]) == 0) {
    return 0;
  }
  int32_t positions[64];
  int32_t count = 0;
  int32_t i = 0;
  // Each significant position is followed by a flag that says whether it is the last, which ends
  // the map early.
  for (; i < max_coeff - 1; ++i) {
    const int32_t sig_inc = cat == kCatLuma8x8 ? kSig8x8[i] : (cat == kCatChromaDc ? (i < 2 ? i : 2) : i);
    if (cabac_decode_decision(c, &ctx[kSigOffset[cat] + sig_inc]) != 0) {
      positions[count++] = i;
      const int32_t last_inc = cat == kCatLuma8x8 ? kLast8x8[i] : (cat == kCatChromaDc ? (i < 2 ? i : 2) : i);
      if (cabac_decode_decision(c, &ctx[kLastOffset[cat] + last_inc]) != 0) {
        break;
      }
    }
  }
  // Reached only when no last flag was set, so the final position must be significant and has no
  // bin. After a break, i is at most max_coeff - 2.
  if (i == max_coeff - 1) {
    positions[count++] = i;
  }
  uint8_t* abs_ctx = &ctx[kAbsOffset[cat]];
  int32_t state = 0;
  // Levels are coded from the highest position down, and the state carries over from one to the
  // next. An engine error leaves the remaining coefficients at zero, though count still includes
  // them.
  for (int32_t k = count - 1; k >= 0; --k) {
    if (c->error != 0) {
      break;
    }
    const int32_t abs_level = DecodeAbsLevel(c, abs_ctx, state);
    state = abs_level == 1 ? kAfterOne[state] : kAfterLarger[state];
    const int32_t level = cabac_decode_bypass(c) != 0 ? -abs_level : abs_level;
    const int32_t p = scan[positions[k]];
    // Both scan and scale are used with the position inside the block. DC blocks pass no scale and
    // are only saturated here, as they are dequantised as a whole later.
    coef[p] = scale == nullptr ? saturate_level(level) : dequant_level(level, scale[p]);
  }
  return count;
}

// coded_block_flag increment from the count cache (AC and 4x4 blocks).
inline int32_t CountInc(const MbContext* mb, int32_t idx) {
  return (mb->nnz_cache[idx - 1] != 0 ? 1 : 0) + (mb->nnz_cache[idx - 16] != 0 ? 2 : 0);
}

// coded_block_flag increment of a DC block from the neighbours' cbp bits.
inline int32_t DcInc(const MbContext* mb, uint32_t bit) {
  // Bit 8 stands for luma DC, 6 for Cb DC and 7 for Cr DC, the bits cabac_residual adds to
  // mb->cbp.
  return ((mb->left->cbp >> bit) & 1) + 2 * ((mb->top->cbp >> bit) & 1);
}

}  // namespace

// Fills p_residual, the count cache and coded_mask. The mask has bits 0 to 15 for luma, 16 to 19
// for Cb and 20 to 23 for Cr. With nothing to read the buffer is left as it was, and the zero mask
// alone says there is no residual.
uint32_t cabac_residual(QZ264D_Decoder* dec, uint32_t cbp) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  cur->coded_mask = 0;
  const bool i16 = cur->type == kMbI16x16;
  if (cbp == 0 && !i16) {
    clear_current_counts(mb);
    return 0;
  }
  int16_t* res = mb->p_residual;
  // Blocks write only their significant coefficients, so all 256 luma and 128 chroma values must
  // be zero beforehand.
  memset_s(res, 384 * sizeof(int16_t), 0, 384 * sizeof(int16_t));
  const bool intra = IsIntraType(cur->type);
  if (i16) {
    const int32_t n = ResidualBlock(mb, res, kCatLumaDc, kDcScan, nullptr, 16, DcInc(mb, 8), true);
    if (n > 0) {
      mb->cbp |= 1u << 8;
    }
    if ((cbp & 15) != 0) {
      const uint32_t* scale = dequant_row(&dec->dq, 0, mb->qp);
      for (int32_t blk = 0; blk < 16; ++blk) {
        const int32_t idx = kScan4x4Cache[blk];
        // Starting the scan at its second entry keeps AC levels out of value 0 of each block,
        // where the DC scan has put its level.
        const int32_t count = ResidualBlock(mb, res + 16 * blk, kCatLumaAc, kZigzag4x4 + 1, scale,
                                            15, CountInc(mb, idx), true);
        // The count covers AC only; the DC block is tracked by bit 8 of cbp.
        mb->nnz_cache[idx] = static_cast<uint8_t>(count);
        if (count > 0) {
          cur->coded_mask |= 1u << blk;
        }
      }
    } else {
      for (int32_t blk = 0; blk < 16; ++blk) {
        mb->nnz_cache[kScan4x4Cache[blk]] = 0;
      }
    }
    if (n > 0) {
      // The DC transform spreads over all 16 blocks, so each may now hold a value even if its AC
      // count is 0.
      cur->coded_mask = 0xFFFF;
      dec->kt.luma_dc_dequant(res, static_cast<int32_t>(dequant_row(&dec->dq, 0, mb->qp)[0]));
    }
  } else {
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      if ((cbp & (1u << b8)) == 0) {
        for (int32_t k = 0; k < 4; ++k) {
          // Uncoded blocks must be zeroed too, because CountInc of later blocks reads these
          // entries.
          mb->nnz_cache[kScan4x4Cache[4 * b8 + k]] = 0;
        }
        continue;
      }
      if (cur->transform_8x8 != 0) {
        // Dequantisation lists 0 to 2 serve intra luma, Cb and Cr, 3 to 5 the same for inter, and
        // 6 and 7 the 8x8 luma blocks.
        const uint32_t* scale = dequant_row(&dec->dq, intra ? 6 : 7, mb->qp);
        const int32_t count =
            ResidualBlock(mb, res + 64 * b8, kCatLuma8x8, kZigzag8x8, scale, 64, 0, false);
        // No coded_block_flag is read for an 8x8 block, and its count goes to all four entries so
        // that neighbouring 4x4 blocks see it as coded.
        for (int32_t k = 0; k < 4; ++k) {
          mb->nnz_cache[kScan4x4Cache[4 * b8 + k]] = static_cast<uint8_t>(count);
        }
        if (count > 0) {
          cur->coded_mask |= 0xFu << (4 * b8);
        }
        continue;
      }
      const uint32_t* scale = dequant_row(&dec->dq, intra ? 0 : 3, mb->qp);
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t blk = 4 * b8 + k;
        const int32_t idx = kScan4x4Cache[blk];
        const int32_t count = ResidualBlock(mb, res + 16 * blk, kCatLuma4x4, kZigzag4x4, scale, 16,
                                            CountInc(mb, idx), true);
        mb->nnz_cache[idx] = static_cast<uint8_t>(count);
        if (count > 0) {
          cur->coded_mask |= 1u << blk;
        }
      }
    }
  }
  const uint32_t chroma = (cbp >> 4) & 3;
  const int32_t qpc[2] = {mb->qpc_cb, mb->qpc_cr};
  // The DC blocks of both components precede any AC block in the bitstream, hence two separate
  // loops.
  if (chroma != 0) {
    for (int32_t c = 0; c < 2; ++c) {
      int16_t* plane = res + 256 + 64 * c;
      const int32_t n = ResidualBlock(mb, plane, kCatChromaDc, kChromaDcScan, nullptr, 4,
                                      DcInc(mb, 6 + static_cast<uint32_t>(c)), true);
      if (n > 0) {
        mb->cbp |= 1u << (6 + c);
        cur->coded_mask |= 0xFu << (16 + 4 * c);
        const int32_t list = (intra ? 1 : 4) + c;
        dec->kt.chroma_dc_dequant(plane, static_cast<int32_t>(dequant_row(&dec->dq, list, qpc[c])[0]));
      }
    }
  }
  if (chroma == 2) {
    for (int32_t c = 0; c < 2; ++c) {
      const uint32_t* scale = dequant_row(&dec->dq, (intra ? 1 : 4) + c, qpc[c]);
      for (int32_t b = 0; b < 4; ++b) {
        const int32_t idx = kChromaCache[4 * c + b];
        // For Cr block 2 the coefficients start at 256 + 64 + 32 = 352 and the mask bit is 16 + 4
        // + 2 = 22.
        const int32_t count = ResidualBlock(mb, res + 256 + 64 * c + 16 * b, kCatChromaAc,
                                            kZigzag4x4 + 1, scale, 15, CountInc(mb, idx), true);
        mb->nnz_cache[idx] = static_cast<uint8_t>(count);
        if (count > 0) {
          cur->coded_mask |= 1u << (16 + 4 * c + b);
        }
      }
    }
  } else {
    for (uint8_t idx : kChromaCache) {
      mb->nnz_cache[idx] = 0;
    }
  }
  return 0;
}

}  // namespace qz264d
