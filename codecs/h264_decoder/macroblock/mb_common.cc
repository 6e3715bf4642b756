/*
 * Finishes macroblocks by moving results from the working context into the record that neighbours
 * read later. The functions write through mb->cur, so mb_update must have selected the record
 * first, and mb_save completes it afterwards. P_Skip and I_PCM fill in here what parsing would
 * otherwise have supplied.
 */
#include "codecs/h264_decoder/macroblock/mb_common.h"

#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/common/scan_tables.h"
#include "codecs/h264_decoder/macroblock/mv_pred.h"
#include "codecs/h264_decoder/macroblock/reconstruct.h"

namespace qz264d {
namespace {

// Keeps the index inside the 52-entry QP range before the chroma lookup: QP 50 with offset 12
// becomes 51, not 62.
inline int32_t ClipQp(int32_t v) { return v < 0 ? 0 : (v > 51 ? 51 : v); }

}  // namespace

void apply_qp_delta(QZ264D_Decoder* dec, int32_t delta) {
  MbContext* mb = &dec->mb;
  int32_t qp = mb->qp + delta;
  // One correction is enough for a delta in range: 50 + 5 = 55 wraps to 3, and 2 - 5 = -3 wraps to
  // 49. The chroma QPs must be derived from the wrapped value.
  if (qp < 0) {
    qp += 52;
  } else if (qp > 51) {
    qp -= 52;
  }
  mb->qp = qp;
  mb->qpc_cb = kChromaQp[ClipQp(qp + dec->active_pps->chroma_qp_index_offset)];
  mb->qpc_cr = kChromaQp[ClipQp(qp + dec->active_pps->second_chroma_qp_index_offset)];
}

void save_counts(MbContext* mb) {
  MbRecord* cur = mb->cur;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      // Cache rows are 16 entries apart and luma starts at 24, so r = 2, c = 1 reads entry 57 into
      // count 9.
      cur->nnz_luma[4 * r + c] = mb->nnz_cache[24 + 16 * r + c];
    }
  }
  // Two 2x2 groups in raster order, Cb then Cr; LoadLeft and LoadTop rely on this order.
  static const uint8_t kChroma[8] = {20, 21, 36, 37, 68, 69, 84, 85};
  for (int32_t i = 0; i < 8; ++i) {
    cur->nnz_chroma[i] = mb->nnz_cache[kChroma[i]];
  }
}

// Counts blocks or partitions rather than macroblocks, except for Intra 16x16 and P_Skip. I_PCM
// matches no case and adds nothing.
void count_mb_type(QZ264D_Decoder* dec, int32_t type, int32_t transform_8x8) {
  QZ264D_MbStat* s = dec->mb_stat;
  switch (type) {
    case kMbINxN:
      if (transform_8x8 != 0) {
        s->iIntra8x8Blocks += 4;
      } else {
        s->iIntra4x4Blocks += 16;
      }
      break;
    case kMbI16x16:
      s->iIntra16x16Mbs += 1;
      break;
    case kMbP16x16:
      s->iP16x16Parts += 1;
      break;
    case kMbP16x8:
      s->iP16x8Parts += 2;
      break;
    case kMbP8x16:
      s->iP8x16Parts += 2;
      break;
    case kMbP8x8:
    case kMbP8x8Ref0:
      s->iP8x8Parts += 4;
      break;
    case kMbPSkip:
      s->iSkipMbs += 1;
      break;
    default:
      break;
  }
}

void decode_skip_mb(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  cur->type = kMbPSkip;
  cur->has_sub_partitions = 0;
  mb->cbp = 0;
  cur->coded_mask = 0;
  std::memset(cur->nnz_luma, 0, sizeof(cur->nnz_luma));
  std::memset(cur->nnz_chroma, 0, sizeof(cur->nnz_chroma));
  // Skip always predicts from reference 0, so list 0 must have a picture there before the call.
  const int8_t pic = static_cast<int8_t>(dec->ref_list0[0]->store_index);
  for (int32_t i = 0; i < 4; ++i) {
    cur->ref_idx[i] = 0;
    cur->ref_pic[i] = pic;
  }
  int16_t mv[2];
  skip_mv(mb, mv);
  for (int32_t i = 0; i < 16; ++i) {
    cur->mv[i][0] = mv[0];
    cur->mv[i][1] = mv[1];
  }
  mc_skip(dec);
  count_mb_type(dec, kMbPSkip, 0);
}

void finish_pcm_mb(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  cur->type = kMbIPCM;
  // Only the record gets QP 0. mb->qp is left alone, so the next delta still builds on the QP
  // before this macroblock, and mb_save leaves these three values untouched.
  cur->qp = 0;
  cur->qpc_cb = kChromaQp[ClipQp(dec->active_pps->chroma_qp_index_offset)];
  cur->qpc_cr = kChromaQp[ClipQp(dec->active_pps->second_chroma_qp_index_offset)];
  cur->coded_mask = 0xFFFF;
  cur->transform_8x8 = 0;
  mb->cbp = 0x1EF;  // all luma and chroma AC bits and the three DC flags
  mb->chroma_mode = 0;
  std::memset(cur->nnz_luma, 16, sizeof(cur->nnz_luma));
  std::memset(cur->nnz_chroma, 16, sizeof(cur->nnz_chroma));
}

// Stops at the first bad index, so on false the earlier quadrants already have their ref_pic set.
bool resolve_refs(QZ264D_Decoder* dec) {
  MbRecord* cur = dec->mb.cur;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t ref = cur->ref_idx[i];
    if (ref < 0 || ref >= dec->ref_list0_len || dec->ref_list0[ref] == nullptr) {
      return false;
    }
    cur->ref_pic[i] = static_cast<int8_t>(dec->ref_list0[ref]->store_index);
  }
  return true;
}

}  // namespace qz264d
