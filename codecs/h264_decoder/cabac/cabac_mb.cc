#include "codecs/h264_decoder/cabac/cabac_mb.h"

#include <cstdint>
#include <cstdlib>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/cabac/cabac_residual.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/macroblock/mb_common.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"
#include "codecs/h264_decoder/macroblock/mv_pred.h"
#include "codecs/h264_decoder/macroblock/reconstruct.h"

namespace qz264d {
namespace {

// Each value is the first context index of a syntax element; the readers add an increment to it.
// kCtxMbTypeP + 3 and kCtxMbTypeIPrefixP are both 17, so the last mb_type bin of 16x8 and 8x16
// macroblocks and the first bin of the intra suffix in P slices adapt the same state.
enum Ctx : int32_t {
  kCtxMbTypeI = 3,
  kCtxSkip = 11,
  kCtxMbTypeP = 14,
  kCtxMbTypeIPrefixP = 17,
  kCtxSubMbType = 21,
  kCtxMvdX = 40,
  kCtxMvdY = 47,
  kCtxRefIdx = 54,
  kCtxQpDelta = 60,
  kCtxChromaMode = 64,
  kCtxPrevIntraMode = 68,
  kCtxRemIntraMode = 69,
  kCtxCbpLuma = 73,
  kCtxCbpChroma = 77,
  kCtxTransform8x8 = 399,
};

// One 4:2:0 macroblock at one byte per sample: 256 luma plus 2 * 64 chroma.
constexpr int32_t kPcmBytes = 384;
// Bounds the unary count on damaged data. The longest legal count is 52, which maps to -26, so the
// cap cuts off no valid value.
constexpr int32_t kMaxQpDeltaBins = 103;
constexpr int32_t kMaxRefIdxBins = 32;

inline int32_t Decision(CabacDecoder* c, int32_t ctx) {
  return cabac_decode_decision(c, &c->contexts[ctx]);
}

// Intra mb_type value 0 (I_NxN) to 25 (I_PCM) of an I slice (offset 3) or
// the suffix of a P slice (offset 17).
int32_t GetIntraMbType(QZ264D_Decoder* dec, bool i_slice) {
  MbContext* mb = &dec->mb;
  CabacDecoder* c = &mb->cabac;
  int32_t first_ctx = kCtxMbTypeIPrefixP;
  if (i_slice) {
    // An available neighbour of another type than I_NxN raises the context by one, giving 3 to 5.
    // The suffix in a P slice has no neighbour term and starts at 17.
    const int32_t a = (mb->avail & kAvailLeft) != 0 && mb->left->type != kMbINxN ? 1 : 0;
    const int32_t b = (mb->avail & kAvailTop) != 0 && mb->top->type != kMbINxN ? 1 : 0;
    first_ctx = kCtxMbTypeI + a + b;
  }
  if (Decision(c, first_ctx) == 0) {
    return 0;
  }
  // I_PCM is signalled by the terminate bin, not by a context coded one, which lets DecodePcm find
  // the byte position where the raw samples begin.
  if (cabac_decode_terminate(c) != 0) {
    return 25;
  }
  const int32_t o = i_slice ? 5 : 17;
  const int32_t i = i_slice ? 1 : 0;
  const int32_t luma = Decision(c, o + 1);
  int32_t chroma = Decision(c, o + 2);
  if (chroma != 0) {
    chroma = Decision(c, o + 2 + i) != 0 ? 2 : 1;
  }
  const int32_t m1 = Decision(c, o + 3 + i);
  const int32_t m0 = Decision(c, o + (i != 0 ? 5 : 3));
  // Packs the fields into the mb_type number that DecodeIntraMb takes apart again. With luma 1,
  // chroma 1, m1 0 and m0 1 the result is 1 + 12 + 4 + 0 + 1 = 18.
  return 1 + 12 * luma + 4 * chroma + 2 * m1 + m0;
}

// Reads mb_qp_delta as a unary count k and maps it to alternating signs: 1 gives 1, 2 gives -1, 3
// gives 2, 4 gives -2. The caller passes the log message, so intra and inter failures can be told
// apart.
uint32_t DecodeQpDelta(QZ264D_Decoder* dec, const char* message) {
  MbContext* mb = &dec->mb;
  CabacDecoder* c = &mb->cabac;
  int32_t k = 0;
  int32_t ctx = kCtxQpDelta + (mb->qp_change != 0 ? 1 : 0);
  while (c->error == 0 && k < kMaxQpDeltaBins && Decision(c, ctx) != 0) {
    ++k;
    ctx = k == 1 ? kCtxQpDelta + 2 : kCtxQpDelta + 3;
  }
  const int32_t delta = (k & 1) != 0 ? (k + 1) / 2 : -(k / 2);
  // The range is not symmetric: k = 51 maps to 26 and is refused, while k = 52 maps to -26 and is
  // accepted.
  if (k >= kMaxQpDeltaBins || delta < -26 || delta > 25) {
    QZ264D_LOG_ERROR(dec, message);
    return IQZ264D_ERR_BITSTREAM;
  }
  if (delta != 0) {
    apply_qp_delta(dec, delta);
  }
  return IQZ264D_OK;
}

// Reads the four luma bits and then the chroma value of coded_block_pattern. Neighbour records are
// read without an availability test, so mb->left and mb->top must point at a record even at a
// picture or slice edge, where a placeholder stands in.
uint32_t DecodeCbp(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  CabacDecoder* c = &mb->cabac;
  const uint32_t left = mb->left->cbp;
  const uint32_t top = mb->top->cbp;
  uint32_t cbp = 0;
  for (int32_t b8 = 0; b8 < 4; ++b8) {
    // A term is 1 when the neighbouring 8x8 block has its bit clear.
    uint32_t a_bit;
    uint32_t b_bit;
    // Blocks are numbered 0 and 1 in the upper row, 2 and 3 in the lower. Block 0 looks at block 1
    // of the left macroblock and block 2 of the one above; block 3 looks only at bits 2 and 1 just
    // decoded, so cbp must be filled in this order.
    switch (b8) {
      case 0:
        a_bit = (left >> 1) & 1;
        b_bit = (top >> 2) & 1;
        break;
      case 1:
        a_bit = cbp & 1;
        b_bit = (top >> 3) & 1;
        break;
      case 2:
        a_bit = (left >> 3) & 1;
        b_bit = cbp & 1;
        break;
      default:
        a_bit = (cbp >> 2) & 1;
        b_bit = (cbp >> 1) & 1;
        break;
    }
    // With the left bit clear and the top bit set, inc is 1 + 2 * 0 = 1 and the bin uses context
    // 74.
    const int32_t inc = static_cast<int32_t>((a_bit ^ 1) + 2 * (b_bit ^ 1));
    cbp |= static_cast<uint32_t>(Decision(c, kCtxCbpLuma + inc)) << b8;
  }
  const uint32_t lc = (left >> 4) & 3;
  const uint32_t tc = (top >> 4) & 3;
  // Chroma takes up to two bins: 0 means no chroma residual, 1 DC only and 2 DC and AC. The first
  // bin asks whether the neighbours have any chroma residual, the second whether they have AC,
  // using the next four contexts.
  if (Decision(c, kCtxCbpChroma + (lc != 0 ? 1 : 0) + (tc != 0 ? 2 : 0)) != 0) {
    const int32_t second = Decision(c, kCtxCbpChroma + 4 + (lc == 2 ? 1 : 0) + (tc == 2 ? 2 : 0));
    cbp |= (second != 0 ? 2u : 1u) << 4;
  }
  // This overwrites the whole field, so bits 6 to 8 start at zero; cabac_residual sets them later
  // for coded DC blocks.
  mb->cbp = cbp;
  return IQZ264D_OK;
}

// A neighbour counts only when it is available and uses the 8x8 transform, so the increment is 0
// to 2.
int32_t Transform8x8Inc(const MbContext* mb) {
  const int32_t a = (mb->avail & kAvailLeft) != 0 && mb->left->transform_8x8 != 0 ? 1 : 0;
  const int32_t b = (mb->avail & kAvailTop) != 0 && mb->top->transform_8x8 != 0 ? 1 : 0;
  return a + b;
}

// Reads the transform size flag, then one prediction mode for each 8x8 or 4x4 block. The flag has
// to come first because it decides whether 4 or 16 modes follow.
void DecodeIntraModes(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  CabacDecoder* c = &mb->cabac;
  if (dec->active_pps->transform_8x8_mode_flag != 0) {
    cur->transform_8x8 = Decision(c, kCtxTransform8x8 + Transform8x8Inc(mb));
  }
  const bool t8 = cur->transform_8x8 != 0;
  const int32_t count = t8 ? 4 : 16;
  for (int32_t b = 0; b < count; ++b) {
    const int32_t idx = t8 ? kScan4x4Cache[4 * b] : kScan4x4Cache[b];
    const int32_t left = mb->mode_cache[idx - 1];
    const int32_t top = mb->mode_cache[idx - 16];
    // A negative cache entry on either side makes the prediction 2, the DC mode; otherwise the
    // smaller neighbour mode is taken.
    const int32_t pred = (left < 0 || top < 0) ? 2 : (left < top ? left : top);
    int32_t mode = pred;
    if (Decision(c, kCtxPrevIntraMode) == 0) {
      int32_t rem = Decision(c, kCtxRemIntraMode);
      rem |= Decision(c, kCtxRemIntraMode) << 1;
      rem |= Decision(c, kCtxRemIntraMode) << 2;
      // The three bins, lowest first, skip over the predicted mode because the flag would have
      // signalled it. With pred 2, rem 1 stays mode 1 and rem 2 becomes mode 3.
      mode = rem + (rem >= pred ? 1 : 0);
    }
    mb->mode_cache[idx] = static_cast<int8_t>(mode);
    // An 8x8 mode fills all four of its 4x4 entries, so that later blocks find it whichever entry
    // they look up.
    if (t8) {
      mb->mode_cache[idx + 1] = static_cast<int8_t>(mode);
      mb->mode_cache[idx + 16] = static_cast<int8_t>(mode);
      mb->mode_cache[idx + 17] = static_cast<int8_t>(mode);
    }
  }
}

// Truncated unary code with a maximum of 3: bins 0, 10, 110 and 111 give 0 to 3. Only the first
// bin depends on the neighbours; the others share context 67.
int32_t DecodeChromaMode(MbContext* mb) {
  CabacDecoder* c = &mb->cabac;
  const int32_t a = (mb->avail & kAvailLeft) != 0 && mb->left->chroma_mode != 0 ? 1 : 0;
  const int32_t b = (mb->avail & kAvailTop) != 0 && mb->top->chroma_mode != 0 ? 1 : 0;
  if (Decision(c, kCtxChromaMode + a + b) == 0) {
    return 0;
  }
  if (Decision(c, kCtxChromaMode + 3) == 0) {
    return 1;
  }
  return Decision(c, kCtxChromaMode + 3) == 0 ? 2 : 3;
}

// Copies raw samples that sit byte aligned after the arithmetic coded bins, then resumes
// arithmetic decoding behind them.
uint32_t DecodePcm(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  CabacDecoder* c = &mb->cabac;
  const uint8_t* pcm = c->start + cabac_consumed_bytes(c);
  // The pointer comparison comes before the subtraction, so the remaining length is never negative
  // when it is compared with 384.
  if (c->error != 0 || pcm > c->end || c->end - pcm < kPcmBytes) {
    QZ264D_LOG_ERROR(dec, "cabac_decode_mb : pcm samples exceed the slice data!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  mb->cur->type = kMbIPCM;
  put_pcm_samples(dec, pcm);
  finish_pcm_mb(dec);
  // Only the engine restarts here, at the first byte after the samples. Contexts are initialised
  // by a separate call, which is not made.
  cabac_init_engine(c, pcm + kPcmBytes, c->end);
  return IQZ264D_OK;
}

// Takes the mb_type number t from GetIntraMbType: 0 is I_NxN, 1 to 24 are I_16x16 and 25 is I_PCM.
// PCM leaves early because it has no prediction mode, QP delta or residual.
uint32_t DecodeIntraMb(QZ264D_Decoder* dec, int32_t t) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  mb->num_parts = 1;
  cur->has_sub_partitions = 0;
  if (t == 25) {
    return DecodePcm(dec);
  }
  if (t >= 1) {
    cur->type = kMbI16x16;
    mb->i16_mode = (t - 1) % 4;
    // I_16x16 carries its coded block pattern inside mb_type, so DecodeCbp is not called for it.
    // For t = 18 the prediction mode is 17 % 4 = 1 and cbp is 16 * (5 / 4) + 15 = 31: all luma AC
    // and chroma DC.
    mb->cbp = t < 13 ? 16 * ((t - 1) / 4) : 16 * ((t - 13) / 4) + 15;
  } else {
    cur->type = kMbINxN;
  }
  if (dec->active_pps->constrained_intra_pred_flag != 0 && dec->slice_type == kSliceP) {
    constrained_intra_pred_mb_update(dec);
  }
  if (cur->type == kMbINxN) {
    DecodeIntraModes(dec);
  }
  // Counted only after DecodeIntraModes, which may have just set the transform size.
  count_mb_type(dec, cur->type, cur->transform_8x8);
  mb->chroma_mode = DecodeChromaMode(mb);
  if (cur->type == kMbINxN) {
    DecodeCbp(dec);
  }
  // I_16x16 has a QP delta even when cbp is 0, because its luma DC block is still to be read.
  if (mb->cbp != 0 || cur->type == kMbI16x16) {
    const uint32_t ret = DecodeQpDelta(dec, "cabac_decode_i_slice_mb : dqp exceeds range [-26,25]!\n");
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  cabac_residual(dec, mb->cbp & 0x3F);
  save_counts(mb);
  intra_mb_reconstrut(dec);
  return IQZ264D_OK;
}

// ref_idx_l0 of a partition whose left and above references are ra, rb.
uint32_t DecodeRefIdx(QZ264D_Decoder* dec, int32_t ra, int32_t rb, int32_t* ref) {
  const int32_t last = dec->sh.num_ref_idx_l0_active_minus1;
  // With a single active reference the index is not in the bitstream, and reading a bin here would
  // put the engine out of step.
  if (last <= 0) {
    *ref = 0;
    return IQZ264D_OK;
  }
  CabacDecoder* c = &dec->mb.cabac;
  // The first bin uses contexts 54 to 57; a neighbour counts only if its index is above 0. The
  // second bin uses 58 and all later ones 59.
  int32_t ctx = kCtxRefIdx + (ra > 0 ? 1 : 0) + (rb > 0 ? 2 : 0);
  int32_t v = 0;
  while (c->error == 0 && Decision(c, ctx) != 0) {
    ++v;
    if (v >= kMaxRefIdxBins) {
      // An overlong code becomes 127, so that the range check below turns it into an error.
      v = 127;
      break;
    }
    ctx = v == 1 ? kCtxRefIdx + 4 : kCtxRefIdx + 5;
  }
  // The index has to fit both the count in the slice header and the length of the list actually
  // built. On failure the caller's variable keeps its value.
  if (v > last || v >= dec->ref_list0_len) {
    return IQZ264D_ERR_BITSTREAM;
  }
  *ref = v;
  return IQZ264D_OK;
}

// One mvd component with `sum` = |mvd| of the left and above neighbours.
int32_t DecodeMvd(CabacDecoder* c, int32_t sum, int32_t base) {
  // The neighbour sum selects one of three contexts: 0 to 2, 3 to 32, and above 32.
  if (Decision(c, base + (sum > 2 ? 1 : 0) + (sum > 32 ? 1 : 0)) == 0) {
    return 0;
  }
  int32_t prefix = 1;
  static const uint8_t kInc[9] = {0, 3, 4, 5, 6, 6, 6, 6, 6};
  while (prefix < 9 && c->error == 0 && Decision(c, base + kInc[prefix]) != 0) {
    ++prefix;
  }
  int32_t value = prefix;
  // A full prefix of 9 is followed by an Exp-Golomb code of order 3 in bypass bins. Bins 1, 0 and
  // then 0101 give 9 + 8 = 17 with k = 4, plus 5, so 22.
  if (prefix >= 9) {
    int32_t k = 3;
    int32_t ones = 0;
    while (c->error == 0 && cabac_decode_bypass(c) != 0) {
      value += 1 << k;
      ++k;
      // The cap keeps the largest shift at 1 << 24, well inside int32_t.
      if (++ones >= 22) {
        return -1;
      }
    }
    int32_t suffix = 0;
    while (k-- > 0) {
      suffix = (suffix << 1) | cabac_decode_bypass(c);
    }
    value += suffix;
  }
  return cabac_decode_bypass(c) != 0 ? -value : value;
}

// Reads both mvd components of the partition at cache index idx, forms its
// vector and fills the caches over w4 x h4 blocks.
void DecodePartitionMv(MbContext* mb, int32_t idx, int32_t w4, int32_t h4, int32_t ref,
                       int32_t shape) {
  CabacDecoder* c = &mb->cabac;
  int16_t pred[2];
  // Prediction and both neighbour sums must be taken before the loop below overwrites the caches.
  // The next partition then finds this one's values there as its neighbour.
  get_mvp(mb, ref, w4, idx, shape, pred);
  const int32_t sx = std::abs(mb->mvd_cache[idx - 1][0]) + std::abs(mb->mvd_cache[idx - 16][0]);
  const int32_t dx = DecodeMvd(c, sx, kCtxMvdX);
  const int32_t sy = std::abs(mb->mvd_cache[idx - 1][1]) + std::abs(mb->mvd_cache[idx - 16][1]);
  const int32_t dy = DecodeMvd(c, sy, kCtxMvdY);
  const int16_t mv[2] = {static_cast<int16_t>(pred[0] + dx), static_cast<int16_t>(pred[1] + dy)};
  const int16_t mvd[2] = {static_cast<int16_t>(dx), static_cast<int16_t>(dy)};
  for (int32_t y = 0; y < h4; ++y) {
    for (int32_t x = 0; x < w4; ++x) {
      const int32_t i = idx + 16 * y + x;
      mb->ref_cache[i] = static_cast<int8_t>(ref);
      mb->mv_cache[i][0] = mv[0];
      mb->mv_cache[i][1] = mv[1];
      mb->mvd_cache[i][0] = mvd[0];
      mb->mvd_cache[i][1] = mvd[1];
    }
  }
}

void SetRefs(MbContext* mb, int32_t idx, int32_t w4, int32_t h4, int32_t ref) {
  for (int32_t y = 0; y < h4; ++y) {
    for (int32_t x = 0; x < w4; ++x) {
      mb->ref_cache[idx + 16 * y + x] = static_cast<int8_t>(ref);
    }
  }
}

uint32_t DecodeInterPartitions(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  CabacDecoder* c = &mb->cabac;
  switch (cur->type) {
    case kMbP16x16: {
      mb->part_list[0] = mb->part16x16;
      int32_t ref = 0;
      if (DecodeRefIdx(dec, mb->ref_cache[23], mb->ref_cache[8], &ref) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cabac_get_p16x16_ref_mvd : ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      for (int32_t i = 0; i < 4; ++i) {
        cur->ref_idx[i] = static_cast<int8_t>(ref);
      }
      DecodePartitionMv(mb, 24, 4, 4, ref, kShapeGeneral);
      return IQZ264D_OK;
    }
    case kMbP16x8: {
      mb->part_list[0] = mb->part16x8;
      int32_t r0 = 0;
      int32_t r1 = 0;
      if (DecodeRefIdx(dec, mb->ref_cache[23], mb->ref_cache[8], &r0) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cabac_get_p16x8_ref_mvd : first part ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      // The left neighbour of the lower half is entry 55, beside the third row, and its upper
      // neighbour is the r0 just read. Both indices come before any mvd in the bitstream.
      if (DecodeRefIdx(dec, mb->ref_cache[55], r0, &r1) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cabac_get_p16x8_ref_mvd : second part ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      cur->ref_idx[0] = cur->ref_idx[1] = static_cast<int8_t>(r0);
      cur->ref_idx[2] = cur->ref_idx[3] = static_cast<int8_t>(r1);
      SetRefs(mb, 24, 4, 2, r0);
      // The lower half is marked unavailable while the upper vector is predicted, as its cache
      // entries do not yet belong to this macroblock. DecodePartitionMv stores r1 there
      // afterwards.
      SetRefs(mb, 56, 4, 2, kCacheRefUnavailable);
      DecodePartitionMv(mb, 24, 4, 2, r0, kShape16x8);
      DecodePartitionMv(mb, 56, 4, 2, r1, kShape16x8);
      return IQZ264D_OK;
    }
    case kMbP8x16: {
      mb->part_list[0] = mb->part8x16;
      int32_t r0 = 0;
      int32_t r1 = 0;
      if (DecodeRefIdx(dec, mb->ref_cache[23], mb->ref_cache[8], &r0) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cabac_get_p8x16_ref_mvd : first part ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      // The right half has the left half's r0 beside it and entry 10, above its first column, as
      // its upper neighbour.
      if (DecodeRefIdx(dec, r0, mb->ref_cache[10], &r1) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cabac_get_p8x16_ref_mvd : second part ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
      cur->ref_idx[0] = cur->ref_idx[2] = static_cast<int8_t>(r0);
      cur->ref_idx[1] = cur->ref_idx[3] = static_cast<int8_t>(r1);
      SetRefs(mb, 24, 2, 4, r0);
      SetRefs(mb, 26, 2, 4, kCacheRefUnavailable);
      DecodePartitionMv(mb, 24, 2, 4, r0, kShape8x16);
      DecodePartitionMv(mb, 26, 2, 4, r1, kShape8x16);
      return IQZ264D_OK;
    }
    default:
      break;
  }
  static const uint8_t kBlockIdx[4] = {24, 26, 56, 58};
  static const uint8_t kSubW[4] = {8, 8, 4, 4};
  static const uint8_t kSubH[4] = {8, 4, 8, 4};
  static const uint8_t kSubCount[4] = {1, 2, 2, 4};
  int32_t sub_type[4];
  bool split = false;
  for (int32_t b = 0; b < 4; ++b) {
    int32_t t;
    // The bins are 1 for 8x8, 00 for 8x4, 011 for 4x8 and 010 for 4x4. The resulting 0 to 3 index
    // the size and count tables.
    if (Decision(c, kCtxSubMbType) != 0) {
      t = 0;
    } else if (Decision(c, kCtxSubMbType + 1) == 0) {
      t = 1;
    } else {
      t = Decision(c, kCtxSubMbType + 2) != 0 ? 2 : 3;
    }
    sub_type[b] = t;
    mb->num_sub_parts[b] = kSubCount[t];
    mb->sub_w[b] = kSubW[t];
    mb->sub_h[b] = kSubH[t];
    split = split || t != 0;
  }
  cur->has_sub_partitions = split ? 1 : 0;
  int32_t ref[4] = {0, 0, 0, 0};
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t idx = kBlockIdx[b];
    const int32_t ra = mb->ref_cache[idx - 1];
    const int32_t rb = mb->ref_cache[idx - 16];
    // Blocks of this macroblock not yet read count as unavailable.
    const int32_t a = (b == 1 || b == 3) ? ref[b - 1] : ra;
    const int32_t above = b >= 2 ? ref[b - 2] : rb;
    if (DecodeRefIdx(dec, a, above, &ref[b]) != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "cabac_get_p8x8_ref_mvd : ref_idx error!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  for (int32_t b = 0; b < 4; ++b) {
    cur->ref_idx[b] = static_cast<int8_t>(ref[b]);
    // All four quadrants are hidden first, and each gets its index back just before its own
    // vectors are decoded. For the second 8x4 part of quadrant 0, at entry 40, the block above and
    // to the right is entry 26 in quadrant 1, which has no vector yet.
    SetRefs(mb, kBlockIdx[b], 2, 2, kCacheRefUnavailable);
  }
  // Without a split, part_list[0] alone covers all four 8x8 parts; with one, every quadrant has
  // its own list.
  if (!split) {
    mb->part_list[0] = mb->part8x8;
  }
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t idx = kBlockIdx[b];
    const int32_t t = sub_type[b];
    if (split) {
      mb->part_list[b] = t == 0 ? &mb->part8x8[b]
                                : (t == 1 ? mb->part8x4[b] : (t == 2 ? mb->part4x8[b] : mb->part4x4[b]));
    }
    SetRefs(mb, idx, 2, 2, ref[b]);
    const int32_t w4 = kSubW[t] / 4;
    const int32_t h4 = kSubH[t] / 4;
    for (int32_t s = 0; s < kSubCount[t]; ++s) {
      // Turns the part number into a 4x4 offset inside the quadrant. Part 3 of a 4x4 split has sx
      // 1 and sy 3 / 2 = 1, so in quadrant 0 it lands on 24 + 1 + 16 = 41.
      const int32_t sx = (s * w4) % 2;
      const int32_t sy = t == 1 ? s : (t == 3 ? s / 2 : 0);
      DecodePartitionMv(mb, idx + sx + 16 * sy, w4, h4, ref[b], kShapeGeneral);
    }
  }
  return IQZ264D_OK;
}

// Stores the decoded vectors and differences in raster order, 4 * r + col, in the macroblock's
// lasting record. Reference indices are not copied, as DecodeInterPartitions has already written
// them.
void CachesToRecord(MbContext* mb) {
  MbRecord* cur = mb->cur;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t col = 0; col < 4; ++col) {
      const int32_t i = 24 + 16 * r + col;
      cur->mv[4 * r + col][0] = mb->mv_cache[i][0];
      cur->mv[4 * r + col][1] = mb->mv_cache[i][1];
      cur->mvd[4 * r + col][0] = mb->mvd_cache[i][0];
      cur->mvd[4 * r + col][1] = mb->mvd_cache[i][1];
    }
  }
}

// Unavailable neighbours count as uncoded for the coded_block_flag of an
// inter macroblock.
void PrepareInterNeighbours(MbContext* mb) {
  // Called after DecodeCbp, so the coded block pattern contexts still see the first placeholder.
  // The new one is a const object, so nothing may be written through mb->left or mb->top. The
  // cleared entries are the left column of luma, then of both chroma components.
  if (mb->left == &invalid_intra_neighbor) {
    mb->left = const_cast<MbRecord*>(&invalid_inter_neighbor);
    static const uint8_t kLeft[8] = {23, 39, 55, 71, 19, 35, 67, 83};
    for (uint8_t i : kLeft) {
      mb->nnz_cache[i] = 0;
    }
  }
  if (mb->top == &invalid_intra_neighbor) {
    mb->top = const_cast<MbRecord*>(&invalid_inter_neighbor);
    static const uint8_t kTop[8] = {8, 9, 10, 11, 4, 5, 52, 53};
    for (uint8_t i : kTop) {
      mb->nnz_cache[i] = 0;
    }
  }
}

}  // namespace

uint32_t cabac_decode_mb(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  CabacDecoder* c = &mb->cabac;
  if (dec->slice_type == kSliceI) {
    return DecodeIntraMb(dec, GetIntraMbType(dec, true));
  }
  // An available neighbour that is not skipped raises the context, so the skip flag uses 11 to 13.
  const int32_t a = (mb->avail & kAvailLeft) != 0 && mb->left->type != kMbPSkip ? 1 : 0;
  const int32_t b = (mb->avail & kAvailTop) != 0 && mb->top->type != kMbPSkip ? 1 : 0;
  if (Decision(c, kCtxSkip + a + b) != 0) {
    mb->skip_run = 1;
    decode_skip_mb(dec);
    return IQZ264D_OK;
  }
  mb->skip_run = 0;
  if (Decision(c, kCtxMbTypeP) != 0) {
    const uint32_t ret = DecodeIntraMb(dec, GetIntraMbType(dec, false));
    return ret;
  }
  int32_t type;
  // After the leading 0, the bins 00 mean 16x16, 01 8x8, 10 8x16 and 11 16x8. The second of them
  // takes its context from the first.
  if (Decision(c, kCtxMbTypeP + 1) != 0) {
    type = Decision(c, kCtxMbTypeP + 3) != 0 ? kMbP16x8 : kMbP8x16;
  } else {
    type = Decision(c, kCtxMbTypeP + 2) != 0 ? kMbP8x8 : kMbP16x16;
  }
  static const uint8_t kParts[4] = {1, 2, 2, 4};
  cur->type = static_cast<int8_t>(type);
  cur->has_sub_partitions = 0;
  // The table relies on the four inter types being consecutive values that start at kMbP16x16 and
  // end at kMbP8x8.
  mb->num_parts = kParts[type - kMbP16x16];
  // Defaults for whole partitions; only the 8x8 type replaces them with its sub-partition sizes.
  for (int32_t i = 0; i < 4; ++i) {
    mb->num_sub_parts[i] = 1;
    mb->sub_w[i] = 8;
    mb->sub_h[i] = 8;
  }
  count_mb_type(dec, type, 0);
  uint32_t ret = DecodeInterPartitions(dec);
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "cabac_decode_mb : cabac_get_p8x8_ref_mvd failed!\n");
    return ret;
  }
  CachesToRecord(mb);
  DecodeCbp(dec);
  // An inter macroblock sends the transform flag after cbp, and only if luma is coded and no
  // partition is smaller than 8x8, since an 8x8 transform would otherwise cross a prediction edge.
  if (cur->has_sub_partitions == 0 && (mb->cbp & 15) != 0 &&
      dec->active_pps->transform_8x8_mode_flag != 0) {
    cur->transform_8x8 = Decision(c, kCtxTransform8x8 + Transform8x8Inc(mb));
  }
  if (mb->cbp != 0) {
    ret = DecodeQpDelta(dec, "cabac_decode_mb : dqp exceeds range [-26,25]!\n");
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  PrepareInterNeighbours(mb);
  cabac_residual(dec, mb->cbp & 0x3F);
  save_counts(mb);
  if (!resolve_refs(dec)) {
    QZ264D_LOG_ERROR(dec, "cabac_decode_mb : ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  inter_mb_reconstruct(dec);
  return IQZ264D_OK;
}

}  // namespace qz264d
