// CAVLC macroblock layer: skip runs, mb_type, prediction modes, sub-types,
// reference indices, vector differences, coded_block_pattern, the transform
// size and mb_qp_delta, then the residual and the reconstruction.
#include "codecs/h264_decoder/macroblock/cavlc_mb.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/macroblock/cavlc_residual.h"
#include "codecs/h264_decoder/macroblock/mb_common.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"
#include "codecs/h264_decoder/macroblock/mv_pred.h"
#include "codecs/h264_decoder/macroblock/reconstruct.h"

namespace qz264d {

namespace {

// coded_block_pattern by codeNum (ChromaArrayType 1): intra, inter.
const uint8_t kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                               16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                               8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
// Code 0, the shortest, maps to 0 here but to 47 in the intra table, since an inter macroblock
// often has no residual at all.
const uint8_t kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                               14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                               17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Indexed by the P-slice mb_type, 0 to 4. Entries 3 and 4 are both four 8x8 blocks; they differ
// only in whether reference indices are coded.
const uint8_t kPartW[5] = {16, 16, 8, 8, 8};
const uint8_t kPartH[5] = {16, 8, 16, 8, 8};
const uint8_t kPartCount[5] = {1, 2, 2, 4, 4};
// Indexed by sub_mb_type, 0 to 3: one 8x8, two 8x4, two 4x8 or four 4x4.
const uint8_t kSubW[4] = {8, 8, 4, 4};
const uint8_t kSubH[4] = {8, 4, 8, 4};
const uint8_t kSubCount[4] = {1, 2, 2, 4};
constexpr uint32_t kMaxQpDelta = 25;
constexpr int32_t kMinQpDelta = -26;

inline void SetMv(int16_t* dst, const int16_t* pred, int32_t dx, int32_t dy) {
  dst[0] = static_cast<int16_t>(pred[0] + dx);
  dst[1] = static_cast<int16_t>(pred[1] + dy);
}

// Reads one mvd (x then y) and forms the vector.
inline void ReadVector(BitReader* br, const int16_t* pred, int16_t* mv) {
  // The two reads stay separate statements: as arguments of one call their order would be
  // unspecified, and x and y could swap.
  const int32_t dx = se_v(br);
  const int32_t dy = se_v(br);
  SetMv(mv, pred, dx, dy);
}

// With a single active reference the index is not in the stream, so 0 is inferred without
// consuming a bit. On an error `*ref` keeps its old value.
uint32_t ReadRefIdx(QZ264D_Decoder* dec, BitReader* br, int32_t* ref) {
  const int32_t last = dec->sh.num_ref_idx_l0_active_minus1;
  if (last <= 0) {
    *ref = 0;
    return IQZ264D_OK;
  }
  const uint32_t v = te_v(br, static_cast<uint32_t>(last));
  // Two limits apply: the count the slice header announces and the length of the list actually
  // built. With last = 3 and a list of 2 entries, v = 2 passes the first test and fails the
  // second.
  if (v > static_cast<uint32_t>(last) || static_cast<int32_t>(v) >= dec->ref_list0_len) {
    return IQZ264D_ERR_BITSTREAM;
  }
  *ref = static_cast<int32_t>(v);
  return IQZ264D_OK;
}

// The caches are 16 cells wide with the macroblock's top left 4x4 block at 24, so one block down
// is +16 and the bottom right one is 24 + 48 + 3 = 75. w4 and h4 count 4x4 blocks. Each partition
// is written as soon as its vector is known, because the next prediction reads it as a neighbour.
void FillCache(MbContext* mb, int32_t idx, int32_t w4, int32_t h4, int32_t ref, const int16_t* mv) {
  for (int32_t y = 0; y < h4; ++y) {
    for (int32_t x = 0; x < w4; ++x) {
      const int32_t i = idx + 16 * y + x;
      mb->ref_cache[i] = static_cast<int8_t>(ref);
      mb->mv_cache[i][0] = mv[0];
      mb->mv_cache[i][1] = mv[1];
    }
  }
}

// Gathers the 4x4 grid out of the wide cache into the record's 16 raster entries: row 2, column 1
// goes from cell 57 to entry 9. The reference indices are not copied here; the partition readers
// store them in the record themselves.
void CacheToRecordMvs(MbContext* mb) {
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      mb->cur->mv[4 * r + c][0] = mb->mv_cache[24 + 16 * r + c][0];
      mb->cur->mv[4 * r + c][1] = mb->mv_cache[24 + 16 * r + c][1];
    }
  }
}

uint32_t ReadQpDelta(QZ264D_Decoder* dec, BitReader* br) {
  const int32_t delta = se_v(br);
  // se_v returns only a value, so running past the end of the data has to be asked of the reader.
  // The upper bound is cast to signed, as an unsigned comparison would turn negative deltas into
  // huge values.
  if (delta < kMinQpDelta || delta > static_cast<int32_t>(kMaxQpDelta) || br->overrun != 0) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : mb_qp_delta exceeds range [-26,25]!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (delta != 0) {
    apply_qp_delta(dec, delta);
  }
  return IQZ264D_OK;
}

}  // namespace

// cur->type must be set before the call, as it picks the table: code 3 gives 0 for kMbINxN but 2
// for an inter macroblock. The low four bits of the result flag the luma 8x8 blocks, the bits
// above them the chroma residual.
uint32_t decode_cbp(QZ264D_Decoder* dec) {
  const uint32_t code = ue_v(dec->bs);
  if (code > 47) {
    QZ264D_LOG_ERROR(dec, "decode_cbp : cbp exceeds 47!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  dec->mb.cbp = dec->mb.cur->type == kMbINxN ? kCbpIntra[code] : kCbpInter[code];
  return IQZ264D_OK;
}

// Reads the transform size flag if the picture parameters allow it, then one mode per 4x4 or 8x8
// block. Each mode is predicted from the left and upper cells of mode_cache, so the neighbouring
// macroblocks' modes must already be there, and blocks must be decoded in scan order. Without the
// flag, transform_8x8 keeps the value it came in with.
uint32_t cavlc_get_i4x4_pred_mode(QZ264D_Decoder* dec, BitReader* br) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  if (dec->active_pps->transform_8x8_mode_flag != 0) {
    uint32_t flag = 0;
    if (bs_read_1_bits(br, &flag) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    cur->transform_8x8 = static_cast<int32_t>(flag);
  }
  const bool t8 = cur->transform_8x8 != 0;
  const int32_t count = t8 ? 4 : 16;
  for (int32_t b = 0; b < count; ++b) {
    // Every fourth entry of the 4x4 scan is the top left cell of an 8x8 block.
    const int32_t idx = t8 ? kScan4x4Cache[4 * b] : kScan4x4Cache[b];
    const int32_t left = mb->mode_cache[idx - 1];
    const int32_t top = mb->mode_cache[idx - 16];
    // The smaller neighbouring mode is the prediction; a negative entry on either side forces mode
    // 2 (DC).
    const int32_t pred = (left < 0 || top < 0) ? 2 : (left < top ? left : top);
    uint32_t flag = 0;
    if (bs_read_1_bits(br, &flag) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    int32_t mode = pred;
    if (flag == 0) {
      const int32_t rem = static_cast<int32_t>(bs_get_bits(br, 3));
      // Three bits cover the eight modes other than the predicted one, so values from pred upward
      // shift by one: with pred = 4, rem 3 means mode 3 and rem 4 means mode 5.
      mode = rem + (rem >= pred ? 1 : 0);
    }
    // An 8x8 mode fills all four of its cells, so that later blocks find it whichever edge cell
    // they look at.
    if (t8) {
      mb->mode_cache[idx] = static_cast<int8_t>(mode);
      mb->mode_cache[idx + 1] = static_cast<int8_t>(mode);
      mb->mode_cache[idx + 16] = static_cast<int8_t>(mode);
      mb->mode_cache[idx + 17] = static_cast<int8_t>(mode);
    } else {
      mb->mode_cache[idx] = static_cast<int8_t>(mode);
    }
  }
  return IQZ264D_OK;
}

// t is the intra mb_type counted from 0, with the P-slice offset already removed: 0 is kMbINxN, 1
// to 24 are kMbI16x16, and 25 is PCM, which has neither prediction modes nor residual and so
// returns early.
uint32_t decode_intra_mb_cavlc(QZ264D_Decoder* dec, int32_t t) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  BitReader* br = dec->bs;
  mb->num_parts = 1;
  cur->has_sub_partitions = 0;
  if (t >= 25) {
    cur->type = kMbIPCM;
    const uint32_t ret = decode_intra_pcm(dec, br);
    if (ret != IQZ264D_OK) {
      return ret;
    }
    finish_pcm_mb(dec);
    return IQZ264D_OK;
  }
  if (t >= 1) {
    cur->type = kMbI16x16;
    // The type itself packs the prediction mode and the coded block pattern. For t = 18 the mode
    // is 17 % 4 = 1 and the pattern is 16 * (5 / 4) + 15 = 31: all luma blocks plus chroma level
    // 1.
    mb->i16_mode = (t - 1) % 4;
    mb->cbp = t < 13 ? 16 * ((t - 1) / 4) : 16 * ((t - 13) / 4) + 15;
  } else {
    cur->type = kMbINxN;
  }
  // Constrained intra prediction bars inter-coded neighbours as predictors, which matters only in
  // P slices, where both kinds mix.
  if (dec->active_pps->constrained_intra_pred_flag != 0 && dec->slice_type == kSliceP) {
    constrained_intra_pred_mb_update(dec);
  }
  uint32_t ret = IQZ264D_OK;
  if (cur->type == kMbINxN) {
    ret = cavlc_get_i4x4_pred_mode(dec, br);
    if (ret != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "decode_intra_mb_cavlc : cavlc_get_i4x4_pred_mode failed!\n");
      return ret;
    }
  }
  // Counting waits until the modes are parsed, because transform_8x8 is read there.
  count_mb_type(dec, cur->type, cur->transform_8x8);
  const uint32_t chroma_mode = ue_v(br);
  if (chroma_mode > 3) {
    QZ264D_LOG_ERROR(dec, "decode_intra_mb_cavlc : chroma_pred_mode error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  mb->chroma_mode = static_cast<int32_t>(chroma_mode);
  // kMbI16x16 already has its pattern from the type, so only kMbINxN reads one.
  if (cur->type == kMbINxN) {
    ret = decode_cbp(dec);
    if (ret != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "decode_intra_mb_cavlc : decode_cbp failed!\n");
      return ret;
    }
  }
  // kMbI16x16 carries a QP delta even when cbp is 0, since its luma DC coefficients are coded
  // regardless.
  if (mb->cbp != 0 || cur->type == kMbI16x16) {
    ret = ReadQpDelta(dec, br);
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  ret = cavlc_residual(dec);
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "decode_intra_mb_cavlc : cavlc_residual failed!\n");
    return ret;
  }
  save_counts(mb);
  // A refused prediction mode is logged and leaves the macroblock partly
  // predicted; decoding goes on.
  intra_mb_reconstrut(dec);
  return IQZ264D_OK;
}

uint32_t get_p16x16_ref_mvd(QZ264D_Decoder* dec, BitReader* br) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  mb->part_list[0] = mb->part16x16;
  int32_t ref = 0;
  if (ReadRefIdx(dec, br, &ref) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "get_p16x16_ref_mvd : ref_idx exceeds max_ref_idx!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The record holds one reference per 8x8 quadrant, so the single partition fills all four.
  for (int32_t i = 0; i < 4; ++i) {
    cur->ref_idx[i] = static_cast<int8_t>(ref);
  }
  int16_t pred[2];
  get_16x16_mvp(mb, ref, pred);
  int16_t mv[2];
  ReadVector(br, pred, mv);
  FillCache(mb, 24, 4, 4, ref, mv);
  return IQZ264D_OK;
}

uint32_t get_p16x8_ref_mvd(QZ264D_Decoder* dec, BitReader* br) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  mb->part_list[0] = mb->part16x8;
  int32_t ref[2] = {0, 0};
  // Both reference indices precede both vector differences in the stream, so they are read before
  // any prediction starts.
  if (ReadRefIdx(dec, br, &ref[0]) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "get_p16x8_ref_mvd : first part ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (ReadRefIdx(dec, br, &ref[1]) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "get_p16x8_ref_mvd : second part ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  cur->ref_idx[0] = cur->ref_idx[1] = static_cast<int8_t>(ref[0]);
  cur->ref_idx[2] = cur->ref_idx[3] = static_cast<int8_t>(ref[1]);
  int16_t pred[2];
  int16_t mv[2];
  get_mvp(mb, ref[0], 4, 24, kShape16x8, pred);
  ReadVector(br, pred, mv);
  FillCache(mb, 24, 4, 2, ref[0], mv);
  // Cell 56 is 24 + 2 * 16, the start of the lower half. Its prediction has to follow the
  // FillCache above, as the upper half is its neighbour.
  get_mvp(mb, ref[1], 4, 56, kShape16x8, pred);
  ReadVector(br, pred, mv);
  FillCache(mb, 56, 4, 2, ref[1], mv);
  return IQZ264D_OK;
}

uint32_t get_p8x16_ref_mvd(QZ264D_Decoder* dec, BitReader* br) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  mb->part_list[0] = mb->part8x16;
  int32_t ref[2] = {0, 0};
  if (ReadRefIdx(dec, br, &ref[0]) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "get_p8x16_ref_mvd : first part ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  if (ReadRefIdx(dec, br, &ref[1]) != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "get_p8x16_ref_mvd : second part ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // Quadrants 0 and 2 form the left half, 1 and 3 the right.
  cur->ref_idx[0] = cur->ref_idx[2] = static_cast<int8_t>(ref[0]);
  cur->ref_idx[1] = cur->ref_idx[3] = static_cast<int8_t>(ref[1]);
  int16_t pred[2];
  int16_t mv[2];
  get_mvp(mb, ref[0], 2, 24, kShape8x16, pred);
  ReadVector(br, pred, mv);
  FillCache(mb, 24, 2, 4, ref[0], mv);
  // Cell 26 is two blocks right of 24; the left half must already be in the cache as its
  // neighbour.
  get_mvp(mb, ref[1], 2, 26, kShape8x16, pred);
  ReadVector(br, pred, mv);
  FillCache(mb, 26, 2, 4, ref[1], mv);
  return IQZ264D_OK;
}

// Parses in stream order: all four sub-types, then all references, then the vectors block by
// block. The sub-types replace the 8x8 defaults set by cavlc_decode_mb.
uint32_t cavlc_get_p8x8_ref_mvd(QZ264D_Decoder* dec, BitReader* br) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  static const uint8_t kBlockIdx[4] = {24, 26, 56, 58};
  int32_t sub_type[4];
  for (int32_t b = 0; b < 4; ++b) {
    const uint32_t t = ue_v(br);
    if (t > 3) {
      QZ264D_LOG_ERROR(dec, "cavlc_get_p8x8_ref_mvd : sub_mb_type error!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    sub_type[b] = static_cast<int32_t>(t);
    mb->num_sub_parts[b] = kSubCount[t];
    mb->sub_w[b] = kSubW[t];
    mb->sub_h[b] = kSubH[t];
  }
  int32_t ref[4] = {0, 0, 0, 0};
  // For kMbP8x8Ref0 no index is coded, and all four references stay 0.
  if (cur->type != kMbP8x8Ref0) {
    for (int32_t b = 0; b < 4; ++b) {
      if (ReadRefIdx(dec, br, &ref[b]) != IQZ264D_OK) {
        QZ264D_LOG_ERROR(dec, "cavlc_get_p8x8_ref_mvd : ref_idx error!\n");
        return IQZ264D_ERR_BITSTREAM;
      }
    }
  }
  bool split = false;
  for (int32_t b = 0; b < 4; ++b) {
    cur->ref_idx[b] = static_cast<int8_t>(ref[b]);
    split = split || sub_type[b] != 0;
  }
  // This also decides whether cavlc_decode_mb may read the transform size flag: an 8x8 transform
  // must not cross smaller partitions.
  cur->has_sub_partitions = split ? 1 : 0;
  // Blocks not yet decoded are unavailable to the prediction of earlier ones.
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t idx = kBlockIdx[b];
    // For example, the lower 8x4 of block 0 starts at cell 40, and its above-right cell is 26, in
    // block 1, whose vector is still unread.
    mb->ref_cache[idx] = mb->ref_cache[idx + 1] = kCacheRefUnavailable;
    mb->ref_cache[idx + 16] = mb->ref_cache[idx + 17] = kCacheRefUnavailable;
  }
  // Unsplit, slot 0 leads to all four 8x8 partitions as one list; when split, each block gets a
  // slot of its own in the loop below.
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
    // The block's own reference replaces the unavailable mark before its first vector is
    // predicted.
    mb->ref_cache[idx] = mb->ref_cache[idx + 1] = static_cast<int8_t>(ref[b]);
    mb->ref_cache[idx + 16] = mb->ref_cache[idx + 17] = static_cast<int8_t>(ref[b]);
    const int32_t w4 = kSubW[t] / 4;
    const int32_t h4 = kSubH[t] / 4;
    for (int32_t s = 0; s < kSubCount[t]; ++s) {
      // Sub-block offsets in 4x4 units. For 4x4, s = 3 gives sx = 1 and sy = 1, hence idx + 17;
      // for 8x4, w4 = 2 keeps sx at 0 and s = 1 moves one row down.
      const int32_t sx = (s * w4) % 2;
      const int32_t sy = t == 1 ? s : (t == 3 ? s / 2 : 0);
      const int32_t sidx = idx + sx + 16 * sy;
      int16_t pred[2];
      int16_t mv[2];
      get_mvp(mb, ref[b], w4, sidx, kShapeGeneral, pred);
      ReadVector(br, pred, mv);
      FillCache(mb, sidx, w4, h4, ref[b], mv);
    }
  }
  return IQZ264D_OK;
}

// Decodes one macroblock per call. In P slices mb->skip_run carries state between calls: negative
// means a run must be read first, positive counts skips still due, and 0 means a coded macroblock
// follows.
uint32_t cavlc_decode_mb(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  BitReader* br = dec->bs;
  if (dec->slice_type == kSliceI) {
    const uint32_t type = ue_v(br);
    if (type >= 26) {
      QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : mb_type error!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    return decode_intra_mb_cavlc(dec, static_cast<int32_t>(type));
  }
  if (mb->skip_run < 0) {
    const uint32_t run = ue_v(br);
    if (run > static_cast<uint32_t>(dec->geo.mb_count)) {
      QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : mb_skip_run error!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    mb->skip_run = static_cast<int32_t>(run);
  }
  // A run of 2 makes this call and the next produce skipped macroblocks; the third finds 0 and
  // goes on to mb_type without reading another run.
  if (mb->skip_run > 0) {
    decode_skip_mb(dec);
    --mb->skip_run;
    return IQZ264D_OK;
  }
  const uint32_t type = ue_v(br);
  if (type >= 31) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : mb_type error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The coded macroblock ends the run, so the next call reads a new one.
  mb->skip_run = -1;
  // In P slices types 5 to 30 are the intra types 0 to 25 shifted by 5.
  if (type >= 5) {
    const uint32_t ret = decode_intra_mb_cavlc(dec, static_cast<int32_t>(type - 5));
    return ret;
  }
  // Relies on the P type constants being consecutive and in mb_type order from kMbP16x16.
  cur->type = static_cast<int8_t>(kMbP16x16 + type);
  cur->has_sub_partitions = 0;
  mb->num_parts = kPartCount[type];
  mb->part_w = kPartW[type];
  mb->part_h = kPartH[type];
  for (int32_t b = 0; b < 4; ++b) {
    mb->num_sub_parts[b] = 1;
    mb->sub_w[b] = 8;
    mb->sub_h[b] = 8;
  }
  // The transform size is passed as 0 because its flag comes only after the coded block pattern.
  count_mb_type(dec, cur->type, 0);
  uint32_t ret;
  switch (cur->type) {
    case kMbP16x16:
      ret = get_p16x16_ref_mvd(dec, br);
      break;
    case kMbP16x8:
      ret = get_p16x8_ref_mvd(dec, br);
      break;
    case kMbP8x16:
      ret = get_p8x16_ref_mvd(dec, br);
      break;
    default:
      ret = cavlc_get_p8x8_ref_mvd(dec, br);
      break;
  }
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : get refidx and mv failed!\n");
    return ret;
  }
  // Done once all partitions are in the cache, as the vectors are written there first.
  CacheToRecordMvs(mb);
  ret = decode_cbp(dec);
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : decode_cbp failed!\n");
    return ret;
  }
  // The flag is present only when some luma 8x8 block has coefficients (cbp & 15) and no 8x8 block
  // is split further.
  if (cur->has_sub_partitions == 0 && dec->active_pps->transform_8x8_mode_flag != 0 &&
      (mb->cbp & 15) != 0) {
    uint32_t flag = 0;
    if (bs_read_1_bits(br, &flag) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    cur->transform_8x8 = static_cast<int32_t>(flag);
  }
  // With no residual there is no delta in the stream, and the QP stays as it was.
  if (mb->cbp != 0) {
    ret = ReadQpDelta(dec, br);
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  ret = cavlc_residual(dec);
  if (ret != IQZ264D_OK) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : cavlc_residual failed!\n");
    return ret;
  }
  save_counts(mb);
  // References must resolve before motion compensation; on failure the macroblock is parsed but
  // not reconstructed.
  if (!resolve_refs(dec)) {
    QZ264D_LOG_ERROR(dec, "cavlc_decode_mb : ref_idx error!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  inter_mb_reconstruct(dec);
  return IQZ264D_OK;
}

}  // namespace qz264d
