#include "codecs/h264_decoder/macroblock/cavlc_residual.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/common/scan_tables.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/macroblock/cavlc_tables.h"
#include "codecs/h264_decoder/macroblock/dequant.h"
#include "codecs/h264_decoder/macroblock/residual_common.h"
#include "support/securec/securec.h"

namespace qz264d {
namespace {

// nC of the block at a cache index: the rounded mean of the counts left of
// and above it, an unavailable neighbour (128) leaving the other's count.
inline int32_t PredictNc(const MbContext* mb, int32_t idx) {
  const int32_t s = mb->nnz_cache[idx - 1] + mb->nnz_cache[idx - 16];
  return (s < 128 ? (s + 1) >> 1 : s) & 127;
}

// coeff_token: every class, the fixed-length one and chroma DC's included,
// through one table lookup, so choosing the class takes no branch.
inline uint32_t ReadCoeffToken(BitReader* br, const CavlcTableSet& t, int32_t nc, int32_t* trailing_ones,
                               int32_t* total) {
  // Class by nC + 1 (nC is -1 for chroma DC, 0 or more otherwise).
  static const uint8_t kClass[10] = {4, 0, 0, 1, 1, 2, 2, 2, 2, 3};
  // Bits consumed when a window matches no code: the longest code of
  // classes 0 to 2 (an empty block, as bits past the end read); chroma DC
  // consumes nothing; the fixed-length class always matches.
  static const uint8_t kWindow[5] = {16, 14, 10, 6, 0};
  const int32_t cls = kClass[nc < 8 ? nc + 1 : 9];
  const VlcEntry e = vlc_lz_lookup(t.token[cls], bs_show_bits(br, 16));
  if (e.len == 0) {
    bs_skip(br, kWindow[cls]);
    *trailing_ones = 0;
    *total = 0;
    return IQZ264D_OK;
  }
  bs_skip(br, e.len);
  *trailing_ones = e.a;
  *total = e.b;
  return e.invalid != 0 ? IQZ264D_ERR_BITSTREAM : IQZ264D_OK;
}

// level_prefix: the leading zeros before a 1 bit, IQZ264D_ERR_BITSTREAM
// past kMaxLevelPrefix of them (bits past the end read as zeros, so a
// corrupt block ends here).
inline uint32_t LevelPrefix(BitReader* br, int32_t* level_prefix) {
  const uint64_t w = bs_peek64(br);
  const int32_t zeros = w == 0 ? 64 : __builtin_clzll(w);
  if (zeros > kMaxLevelPrefix) {
    bs_skip(br, kMaxLevelPrefix + 1);
    return IQZ264D_ERR_BITSTREAM;
  }
  bs_skip(br, static_cast<uint32_t>(zeros) + 1);
  *level_prefix = zeros;
  return IQZ264D_OK;
}

// n (1 to 32) bits, consumed; past the end zeros and the overrun flag.
inline uint32_t TakeBits(BitReader* br, uint32_t n) {
  const uint32_t v = bs_show_bits(br, n);
  bs_skip(br, n);
  return v;
}

// A level whose level_prefix reaches 14 (escape codes, long suffixes):
// the prefix and suffix read as the standard spells them out.
inline uint32_t ReadLongLevel(BitReader* br, int32_t suffix_length, int32_t* level_code) {
  int32_t prefix = 0;
  const uint32_t ret = LevelPrefix(br, &prefix);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  int32_t code = (prefix < 15 ? prefix : 15) << suffix_length;
  int32_t suffix_size = suffix_length;
  if (prefix == 14 && suffix_length == 0) {
    suffix_size = 4;
  } else if (prefix >= 15) {
    suffix_size = prefix - 3;
  }
  if (suffix_size > 0) {
    code += static_cast<int32_t>(TakeBits(br, static_cast<uint32_t>(suffix_size)));
  }
  if (prefix >= 15 && suffix_length == 0) {
    code += 15;
  }
  if (prefix >= 16) {
    code += (1 << (prefix - 3)) - 4096;
  }
  *level_code = code;
  return IQZ264D_OK;
}

// The levels, highest frequency first. Random residuals make most
// data-dependent branches here mispredict, which costs more than the
// arithmetic: the trailing ones' signs, the first level's adjustment, the
// sign of a level and the suffix length's growth are computed without
// branches.
inline uint32_t ReadLevels(BitReader* br, int32_t trailing_ones, int32_t total, int32_t* levels) {
  // Up to three sign bits, written for all three entries (those past the
  // trailing ones are written again below; `levels` holds 16).
  const int32_t signs = static_cast<int32_t>(bs_show_bits(br, 3));
  levels[0] = 1 - ((signs >> 1) & 2);
  levels[1] = 1 - (signs & 2);
  levels[2] = 1 - ((signs << 1) & 2);
  bs_skip(br, static_cast<uint32_t>(trailing_ones));
  int32_t suffix_length = (total > 10 && trailing_ones < 3) ? 1 : 0;
  // The first level after fewer than three trailing ones cannot be +-1.
  int32_t first_bonus = trailing_ones < 3 ? 2 : 0;
  for (int32_t i = trailing_ones; i < total; ++i) {
    // Below 14 leading zeros the code is the prefix, its 1 and
    // suffix_length suffix bits (at most 20 bits): taken from one look-ahead.
    const uint64_t w = bs_peek64(br);
    int32_t level_code = 0;
    if (w >= (uint64_t{1} << 50)) {
      const int32_t prefix = __builtin_clzll(w);
      const uint64_t after = w << (prefix + 1);
      // Shifted in two steps so that a suffix length of 0 gives 0.
      const int32_t suffix = static_cast<int32_t>((after >> 1) >> (63 - suffix_length));
      level_code = (prefix << suffix_length) + suffix;
      bs_skip(br, static_cast<uint32_t>(prefix + 1 + suffix_length));
    } else {
      const uint32_t ret = ReadLongLevel(br, suffix_length, &level_code);
      if (ret != IQZ264D_OK) {
        return ret;
      }
    }
    level_code += first_bonus;
    first_bonus = 0;
    // levelCode even: (levelCode + 2) / 2; odd: -(levelCode + 1) / 2.
    const int32_t magnitude = (level_code + 2) >> 1;
    const int32_t negative = -(level_code & 1);
    levels[i] = (magnitude ^ negative) - negative;
    suffix_length += suffix_length == 0;
    suffix_length += static_cast<int32_t>(magnitude > (3 << (suffix_length - 1))) & static_cast<int32_t>(suffix_length < 6);
  }
  return IQZ264D_OK;
}

inline uint32_t ReadRuns(BitReader* br, const CavlcTableSet& t, int32_t nc, int32_t max_coeff, int32_t total,
                         int32_t* runs, int32_t* run_sum) {
  int32_t zeros_left = 0;
  if (total < max_coeff) {
    const uint32_t w = bs_show_bits(br, 16);
    VlcEntry e;
    if (nc < 0) {
      if (total > 3) {
        return IQZ264D_ERR_BITSTREAM;
      }
      e = vlc_direct_lookup(t.tz_dc[total], w);
    } else {
      e = vlc_direct_lookup(t.tz[total], w);
    }
    if (e.len == 0) {
      return IQZ264D_ERR_BITSTREAM;
    }
    bs_skip(br, e.len);
    zeros_left = e.b;
  }
  // Every run but the last, from the table of min(zerosLeft, 7); with no
  // zeros left (or fewer than none, after a corrupt run) the empty table
  // of index 0 gives runs of 0 that read no bits, so the loop has no
  // data-dependent exit.
  int32_t sum = 0;
  for (int32_t i = 0; i < total - 1; ++i) {
    const int32_t row = zeros_left < 0 ? 0 : (zeros_left > 7 ? 7 : zeros_left);
    const VlcEntry e = vlc_direct_lookup(t.rb[row], bs_show_bits(br, 16));
    if (static_cast<int32_t>(row > 0) & static_cast<int32_t>(e.len == 0)) {
      return IQZ264D_ERR_BITSTREAM;
    }
    bs_skip(br, e.len);
    runs[i] = e.b;
    sum += e.b;
    zeros_left -= e.b;
  }
  runs[total - 1] = zeros_left > 0 ? zeros_left : 0;
  *run_sum = sum + runs[total - 1];
  return IQZ264D_OK;
}

// One residual_block_cavlc (see residual_block_cavlc in the header).
inline uint32_t ReadResidualFrom(BitReader* br, const CavlcTableSet& t, int32_t nc, int32_t max_coeff,
                                 int32_t* levels, int32_t* runs, int32_t* total_coeff, int32_t* run_sum) {
  int32_t trailing_ones = 0;
  int32_t total = 0;
  uint32_t ret = ReadCoeffToken(br, t, nc, &trailing_ones, &total);
  *total_coeff = 0;
  if (ret != IQZ264D_OK) {
    return ret;
  }
  if (total == 0) {
    return IQZ264D_OK;
  }
  ret = ReadLevels(br, trailing_ones, total, levels);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  ret = ReadRuns(br, t, nc, max_coeff, total, runs, run_sum);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  *total_coeff = total;
  return IQZ264D_OK;
}

// The same over a local copy of the reader: its position stays in
// registers rather than being reloaded after every level or run stored.
inline uint32_t ReadResidual(BitReader* br, const CavlcTableSet& t, int32_t nc, int32_t max_coeff, int32_t* levels,
                             int32_t* runs, int32_t* total_coeff, int32_t* run_sum) {
  BitReader local = *br;
  const uint32_t ret = ReadResidualFrom(&local, t, nc, max_coeff, levels, runs, total_coeff, run_sum);
  *br = local;
  return ret;
}

// A block read: its levels from the highest frequency down, the run of
// zeros below each, and the scan position of the first (highest) one.
// Level i lies at top - i - (runs[0] + ... + runs[i - 1]).
struct BlockResult {
  int32_t total;
  int32_t top;
  int32_t levels[16];
  int32_t runs[16];
};

// Reads a block whose scan positions run from start to last. The highest
// position is the largest, so it alone is checked against `last`; the
// others follow it downwards in the store loops, which walk the block
// once.
inline uint32_t ReadBlock(QZ264D_Decoder* dec, const CavlcTableSet& t, int32_t nc, int32_t max_coeff, int32_t start,
                          int32_t last, BlockResult* r, const char* fail_msg, const char* pos_msg) {
  int32_t run_sum = 0;
  uint32_t ret = ReadResidual(dec->bs, t, nc, max_coeff, r->levels, r->runs, &r->total, &run_sum);
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, fail_msg);
    return IQZ264D_ERR_BITSTREAM;
  }
  r->top = start - 1 + r->total + run_sum;
  if (r->total > 0 && r->top > last) {
    QZ264D_LOG_ERROR(dec, pos_msg);
    return IQZ264D_ERR_BITSTREAM;
  }
  return IQZ264D_OK;
}

uint32_t LumaIntra16x16Dc(QZ264D_Decoder* dec, const CavlcTableSet& t, MbContext* mb, int16_t* res) {
  static const uint8_t kDcBlock[16] = {0, 1, 2, 8, 3, 4, 5, 6, 9, 10, 11, 12, 7, 13, 14, 15};
  BlockResult r;
  const uint32_t ret = ReadBlock(dec, t, PredictNc(mb, kScan4x4Cache[0]), 16, 0, 15, &r,
                                 "cavlc_residual : i16x16 : residual_block_cavlc failed!\n",
                                 "cavlc_residual : i16x16 : coeff_idx exceeds 15 in residual zig-zag scan!\n");
  if (ret != IQZ264D_OK) {
    return ret;
  }
  if (r.total > 0) {
    for (int32_t i = 0, pos = r.top; i < r.total; pos -= 1 + r.runs[i], ++i) {
      res[16 * kDcBlock[pos]] = saturate_level(r.levels[i]);
    }
    dec->kt.luma_dc_dequant(res, static_cast<int32_t>(dequant_row(&dec->dq, 0, mb->qp)[0]));
    mb->cur->coded_mask = 0xFFFF;
  }
  return IQZ264D_OK;
}

uint32_t Luma8x8(QZ264D_Decoder* dec, const CavlcTableSet& t, MbContext* mb, int16_t* res, bool intra) {
  const uint32_t* scale = dequant_row(&dec->dq, intra ? 6 : 7, mb->qp);
  for (int32_t b8 = 0; b8 < 4; ++b8) {
    if ((mb->cbp & (1u << b8)) == 0) {
      continue;
    }
    bool any = false;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t blk = 4 * b8 + k;
      BlockResult r;
      const uint32_t ret = ReadBlock(
          dec, t, PredictNc(mb, kScan4x4Cache[blk]), 16, 0, 15, &r,
          "cavlc_residual : dct8x8 : residual_block_cavlc failed in sub4x4 part!\n",
          "cavlc_residual : 8x8 dct : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
      if (ret != IQZ264D_OK) {
        return ret;
      }
      for (int32_t i = 0, pos = r.top; i < r.total; pos -= 1 + r.runs[i], ++i) {
        const int32_t p = kZigzag8x8[4 * pos + k];
        res[64 * b8 + p] = dequant_level(r.levels[i], scale[p]);
      }
      mb->nnz_cache[kScan4x4Cache[blk]] = static_cast<uint8_t>(r.total);
      any = any || r.total > 0;
    }
    if (any) {
      mb->cur->coded_mask |= 0xFu << (4 * b8);
    }
  }
  return IQZ264D_OK;
}

uint32_t Luma4x4(QZ264D_Decoder* dec, const CavlcTableSet& t, MbContext* mb, int16_t* res, bool intra,
                 bool i16) {
  const uint32_t* scale = dequant_row(&dec->dq, intra ? 0 : 3, mb->qp);
  const int32_t start = i16 ? 1 : 0;
  const int32_t max_coeff = i16 ? 15 : 16;
  // The coded 8x8 quadrants bit by bit, and a block's results stored
  // without a test on whether it is empty (its count was cleared to 0):
  // on residuals that fall anywhere such tests mispredict.
  for (uint32_t quads = mb->cbp & 0xFu; quads != 0; quads &= quads - 1) {
    const int32_t b8 = __builtin_ctz(quads);
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t blk = 4 * b8 + k;
      BlockResult r;
      const uint32_t ret = ReadBlock(
          dec, t, PredictNc(mb, kScan4x4Cache[blk]), max_coeff, start, 15, &r,
          "cavlc_residual : dct4x4 : residual_block_cavlc failed!\n",
          "cavlc_residual : dct8x8 : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
      if (ret != IQZ264D_OK) {
        return ret;
      }
      for (int32_t i = 0, pos = r.top; i < r.total; pos -= 1 + r.runs[i], ++i) {
        const int32_t p = kZigzag4x4[pos];
        res[16 * blk + p] = dequant_level(r.levels[i], scale[p]);
      }
      mb->nnz_cache[kScan4x4Cache[blk]] = static_cast<uint8_t>(r.total);
      mb->cur->coded_mask |= static_cast<uint32_t>(r.total > 0) << blk;
    }
  }
  return IQZ264D_OK;
}

uint32_t Chroma(QZ264D_Decoder* dec, const CavlcTableSet& t, MbContext* mb, int16_t* res, bool intra) {
  static const uint8_t kChromaCache[2][4] = {{20, 21, 36, 37}, {68, 69, 84, 85}};
  const uint32_t chroma_cbp = mb->cbp >> 4;
  if (chroma_cbp == 0) {
    return IQZ264D_OK;
  }
  const int32_t qpc[2] = {mb->qpc_cb, mb->qpc_cr};
  for (int32_t c = 0; c < 2; ++c) {
    BlockResult r;
    const uint32_t ret = ReadBlock(
        dec, t, -1, 4, 0, 3, &r, "cavlc_residual : chroma dc : residual_block_cavlc failed!\n",
        "cavlc_residual : chroma dc : the coeff_idx exceeds 3 in 2x2 residual zig-zag scan!\n");
    if (ret != IQZ264D_OK) {
      return ret;
    }
    if (r.total > 0) {
      int16_t* plane = res + 256 + 64 * c;
      for (int32_t i = 0, pos = r.top; i < r.total; pos -= 1 + r.runs[i], ++i) {
        plane[16 * pos] = saturate_level(r.levels[i]);
      }
      const int32_t list = (intra ? 1 : 4) + c;
      dec->kt.chroma_dc_dequant(plane, static_cast<int32_t>(dequant_row(&dec->dq, list, qpc[c])[0]));
      mb->cur->coded_mask |= 0xFu << (16 + 4 * c);
    }
  }
  if (chroma_cbp < 2) {
    return IQZ264D_OK;
  }
  for (int32_t c = 0; c < 2; ++c) {
    const uint32_t* scale = dequant_row(&dec->dq, (intra ? 1 : 4) + c, qpc[c]);
    for (int32_t b = 0; b < 4; ++b) {
      const int32_t idx = kChromaCache[c][b];
      BlockResult r;
      const uint32_t ret = ReadBlock(
          dec, t, PredictNc(mb, idx), 15, 1, 15, &r,
          "cavlc_residual : chroma ac : residual_block_cavlc failed!\n",
          "cavlc_residual : chroma ac : the coeff_idx exceeds 15 in sub4x4 residual zig-zag scan!\n");
      if (ret != IQZ264D_OK) {
        return ret;
      }
      int16_t* block = res + 256 + 64 * c + 16 * b;
      for (int32_t i = 0, pos = r.top; i < r.total; pos -= 1 + r.runs[i], ++i) {
        const int32_t p = kZigzag4x4[pos];
        block[p] = dequant_level(r.levels[i], scale[p]);
      }
      mb->nnz_cache[idx] = static_cast<uint8_t>(r.total);
      mb->cur->coded_mask |= static_cast<uint32_t>(r.total > 0) << (16 + 4 * c + b);
    }
  }
  return IQZ264D_OK;
}

}  // namespace

uint32_t ce_LevelPrefix(QZ264D_Decoder* dec, BitReader* br, int32_t* level_prefix) {
  (void)dec;
  return LevelPrefix(br, level_prefix);
}

uint32_t residual_block_cavlc(QZ264D_Decoder* dec, int32_t nc, int32_t max_coeff, int32_t* levels,
                              int32_t* runs, int32_t* total_coeff) {
  int32_t run_sum = 0;
  return ReadResidual(dec->bs, cavlc_table_set(), nc, max_coeff, levels, runs, total_coeff, &run_sum);
}

uint32_t cavlc_residual(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  int16_t* res = mb->p_residual;
  cur->coded_mask = 0;
  memset_s(res, 384 * sizeof(int16_t), 0, 384 * sizeof(int16_t));
  clear_current_counts(mb);
  const bool intra = IsIntraType(cur->type);
  const bool i16 = cur->type == kMbI16x16;
  const CavlcTableSet& t = cavlc_table_set();
  uint32_t ret = IQZ264D_OK;
  if (i16) {
    ret = LumaIntra16x16Dc(dec, t, mb, res);
  }
  if (ret == IQZ264D_OK) {
    ret = cur->transform_8x8 != 0 ? Luma8x8(dec, t, mb, res, intra) : Luma4x4(dec, t, mb, res, intra, i16);
  }
  if (ret == IQZ264D_OK) {
    ret = Chroma(dec, t, mb, res, intra);
  }
  return ret;
}

}  // namespace qz264d
