/*
 * Builds the samples of one macroblock in the current picture: prediction is written first, then
 * the inverse transforms add the residual in place. Inter macroblocks predict partition by
 * partition and add the residual once at the end, while intra 4x4 and 8x8 macroblocks alternate
 * prediction and residual block by block. The coded_mask of the current record tells which blocks
 * of p_residual are to be transformed. I_PCM bypasses both steps and copies its samples from the
 * bitstream.
 */
#include "codecs/h264_decoder/macroblock/reconstruct.h"

#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {
namespace {

// 256 luma bytes plus 64 for each of the two chroma planes.
constexpr int32_t kPcmBytes = 384;
// Vectors reaching further than this outside the picture are clamped: the
// block then lies wholly in the replicated border, which the clamp keeps
// inside the 32-sample padding.
constexpr int32_t kMvReachBefore = 24;
// Both limits apply to the top-left sample of a partition. A 16-wide block clamped to -24 covers
// columns -24 to -9, and one clamped to width + 8 ends at width + 23, which leaves room in the
// padding for the interpolation filter's extra samples.
constexpr int32_t kMvReachAfter = 8;

struct Mv {
  int32_t x;
  int32_t y;
};

// Limits each component on its own. Example: px = 16 and mv[0] = -200 point to column 16 - 50 =
// -34, so x becomes 4 * (-24 - 16) = -160, which lands on column -24. A clamped component is a
// multiple of 4 and so has no fraction left; the record keeps the vector as decoded.
Mv ClampMv(const QZ264D_Decoder* dec, int32_t px, int32_t py, const int16_t* mv) {
  Mv v{mv[0], mv[1]};
  const Geometry& g = dec->geo;
  if (px + (v.x >> 2) < -kMvReachBefore) {
    v.x = 4 * (-kMvReachBefore - px);
  } else if (px + (v.x >> 2) > g.width + kMvReachAfter) {
    v.x = 4 * (g.width + kMvReachAfter - px);
  }
  if (py + (v.y >> 2) < -kMvReachBefore) {
    v.y = 4 * (-kMvReachBefore - py);
  } else if (py + (v.y >> 2) > g.height + kMvReachAfter) {
    v.y = 4 * (g.height + kMvReachAfter - py);
  }
  return v;
}

// Predicts one partition (w x h luma samples at x, y in the macroblock).
void PredictPartition(QZ264D_Decoder* dec, int32_t x, int32_t y, int32_t w, int32_t h,
                      const PictureRecord* ref, const int16_t* mv) {
  const MbContext& mb = dec->mb;
  const Geometry& g = dec->geo;
  const int32_t px = 16 * mb.mb_x + x;
  const int32_t py = 16 * mb.mb_y + y;
  const Mv v = ClampMv(dec, px, py, mv);
  const FrameStore* cur = dec->common->current;
  const int32_t ls = g.luma_stride;
  uint8_t* dst = cur->pic.y + py * ls + px;
  const uint8_t* src = ref->y + (py + (v.y >> 2)) * ls + px + (v.x >> 2);
  // Example: v.x = 5 and v.y = -3 give whole steps of 1 and -1 and fractions of 1 and 1, so phase
  // 5. The shift rounds down, which keeps the fraction between 0 and 3 for negative vectors too.
  const int32_t phase = 4 * (v.y & 3) + (v.x & 3);
  const int32_t side = w < h ? w : h;  // square calls of the shorter side
  const int32_t row = side == 16 ? 0 : (side == 8 ? 1 : 2);
  QpelFn fn = dec->kt.qpel[row][phase];
  // A 16x8 partition becomes two 8x8 calls side by side.
  for (int32_t oy = 0; oy < h; oy += side) {
    for (int32_t ox = 0; ox < w; ox += side) {
      fn(dst + oy * ls + ox, src + oy * ls + ox, ls);
    }
  }
  const int32_t cs = g.chroma_stride;
  // The same vector counts in eighths of a chroma sample, as the chroma planes have half the width
  // and height. The chroma kernel takes a height, so one call covers the partition whatever its
  // shape.
  const int32_t cx = px / 2 + (v.x >> 3);
  const int32_t cy = py / 2 + (v.y >> 3);
  const int32_t cw = w / 2;
  const int32_t index = cw == 8 ? 0 : (cw == 4 ? 1 : 2);
  ChromaMcFn cfn = dec->kt.chroma_mc[index];
  const int32_t dst_off = (py / 2) * cs + px / 2;
  const int32_t src_off = cy * cs + cx;
  cfn(cur->pic.u + dst_off, ref->u + src_off, cs, h / 2, v.x & 7, v.y & 7);
  cfn(cur->pic.v + dst_off, ref->v + src_off, cs, h / 2, v.x & 7, v.y & 7);
}

void AddLumaResidual(QZ264D_Decoder* dec, uint8_t* luma) {
  const MbContext& mb = dec->mb;
  const uint32_t mask = mb.cur->coded_mask;
  const int32_t ls = dec->geo.luma_stride;
  if (mb.cur->transform_8x8 != 0) {
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      // One set bit among the block's four is enough, as the 8x8 transform handles all 64
      // coefficients in one call.
      if ((mask & (0xFu << (4 * b8))) != 0) {
        dec->kt.idct8x8_add(luma + 8 * (b8 / 2) * ls + 8 * (b8 % 2), mb.p_residual + 64 * b8, ls);
      }
    }
    return;
  }
  // Only the coded blocks, taken bit by bit from the mask: a test per
  // block mispredicts on residuals that are anywhere.
  for (uint32_t m = mask & 0xFFFFu; m != 0; m &= m - 1) {
    const int32_t k = __builtin_ctz(m);
    // k orders the residual, r is the raster position: r = 6 is row 1, column 2, so 4 lines down
    // and 8 samples right.
    const int32_t r = kBlockToRaster[k];
    dec->kt.idct4x4_add(luma + 4 * (r / 4) * ls + 4 * (r % 4), mb.p_residual + 16 * k, ls);
  }
}

void AddChromaResidual(QZ264D_Decoder* dec, uint8_t* cb, uint8_t* cr) {
  const MbContext& mb = dec->mb;
  const uint32_t mask = mb.cur->coded_mask;
  const int32_t cs = dec->geo.chroma_stride;
  // Bits 16-19 Cb, 20-23 Cr, each block 16 residuals on from 256.
  for (uint32_t m = (mask >> 16) & 0xFFu; m != 0; m &= m - 1) {
    // Example: mask bit 21 gives k = 5 and c = 1, the top right Cr block, with its residual at 256
    // + 80 = 336.
    const int32_t k = __builtin_ctz(m);
    const int32_t c = k & 3;
    uint8_t* plane = k < 4 ? cb : cr;
    dec->kt.idct4x4_add(plane + 4 * (c / 2) * cs + 4 * (c % 2), mb.p_residual + 256 + 16 * k, cs);
  }
}

// Whether a mode's needed neighbours (bits of `needed`) are all missing.
inline bool Refused(int32_t avail, int32_t needed) { return needed != 0 && (avail & needed) == 0; }

}  // namespace

uint8_t* mb_luma(const QZ264D_Decoder* dec) {
  const int32_t ls = dec->geo.luma_stride;
  return dec->common->current->pic.y + 16 * dec->mb.mb_y * ls + 16 * dec->mb.mb_x;
}

uint8_t* mb_cb(const QZ264D_Decoder* dec) {
  const int32_t cs = dec->geo.chroma_stride;
  return dec->common->current->pic.u + 8 * dec->mb.mb_y * cs + 8 * dec->mb.mb_x;
}

uint8_t* mb_cr(const QZ264D_Decoder* dec) {
  const int32_t cs = dec->geo.chroma_stride;
  return dec->common->current->pic.v + 8 * dec->mb.mb_y * cs + 8 * dec->mb.mb_x;
}

// The vector must already be in mv[0] of the current record. No residual is added here.
void mc_skip(QZ264D_Decoder* dec) {
  PredictPartition(dec, 0, 0, 16, 16, dec->ref_list0[0], dec->mb.cur->mv[0]);
}

void inter_mb_reconstruct(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  const bool split = cur->has_sub_partitions != 0;
  if (!split) {
    for (int32_t p = 0; p < mb->num_parts; ++p) {
      // Without sub-partitions the list for the whole macroblock sits in part_list[0]; otherwise
      // each 8x8 block has its own list, whose entries share one reference index.
      const PartitionDesc& d = mb->part_list[0][p];
      PredictPartition(dec, d.x, d.y, d.width, d.height, dec->ref_list0[cur->ref_idx[d.block8x8]],
                       cur->mv[d.block4x4]);
    }
  } else {
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      for (int32_t s = 0; s < mb->num_sub_parts[b8]; ++s) {
        const PartitionDesc& d = mb->part_list[b8][s];
        PredictPartition(dec, d.x, d.y, d.width, d.height, dec->ref_list0[cur->ref_idx[b8]],
                         cur->mv[d.block4x4]);
      }
    }
  }
  // Must follow the last partition: prediction overwrites the destination, while the transforms
  // add to it.
  AddLumaResidual(dec, mb_luma(dec));
  AddChromaResidual(dec, mb_cb(dec), mb_cr(dec));
}

uint32_t intra_mb_reconstrut(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  const QZ264D_KernelTable& kt = dec->kt;
  uint8_t* luma = mb_luma(dec);
  const int32_t ls = dec->geo.luma_stride;
  const int32_t avail = static_cast<int32_t>(mb->avail);
  const int32_t lt = avail & (kAvailLeft | kAvailTop);
  if (cur->type == kMbI16x16) {
    static const int32_t kNeeded[4] = {kAvailTop, kAvailLeft, 0,
                                       kAvailLeft | kAvailTop | kAvailTopLeft};
    const int32_t mode = mb->i16_mode;
    // Mode 2 is DC, which has a kernel for each combination of available sides, so it is not
    // refused.
    if (mode == 2) {
      kt.pred16x16[kDc16x16Slot[lt]](luma, ls);
    } else if (Refused(avail, kNeeded[mode])) {
      QZ264D_LOG_ERROR(dec, "intra_mb_reconstrut : intra 16x16 predict mode error!\n");
      return IQZ264D_ERR_BITSTREAM;
    } else {
      kt.pred16x16[mode](luma, ls);
    }
    AddLumaResidual(dec, luma);
  } else if (cur->transform_8x8 != 0) {
    static const int32_t kNeeded[9] = {kAvailTop, kAvailLeft, 0, kAvailTop, 11, 11, 11, kAvailTop,
                                       kAvailLeft};
    static const uint8_t kFirst[4] = {24, 26, 56, 58};
    // Each block is finished, residual included, before the next one starts, because later blocks
    // predict from its reconstructed edge samples.
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      uint8_t* dst = luma + 8 * (b8 / 2) * ls + 8 * (b8 % 2);
      const int32_t mask = mb->mask8x8[b8];
      const int32_t mode = mb->mode_cache[kFirst[b8]];
      const int32_t tl = (mask & kAvailTopLeft) != 0;
      const int32_t tr = (mask & kAvailTopRight) != 0;
      if (mode == 2) {
        kt.pred8x8l[kDc8x8Slot[mask & 3]](dst, tl, tr, ls);
      } else if (mode < 0 || mode > 8 || Refused(mask, kNeeded[mode])) {
        QZ264D_LOG_ERROR(dec, "intra_mb_reconstrut : intra 8x8 predict mode error!\n");
        return IQZ264D_ERR_BITSTREAM;
      } else {
        kt.pred8x8l[mode](dst, tl, tr, ls);
      }
      if ((cur->coded_mask & (0xFu << (4 * b8))) != 0) {
        kt.idct8x8_add(dst, mb->p_residual + 64 * b8, ls);
      }
    }
  } else {
    static const int32_t kNeeded[9] = {kAvailTop, kAvailLeft, 0, kAvailTop, 11, 11, 11, kAvailTop,
                                       kAvailLeft};
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t r = kBlockToRaster[k];
      uint8_t* dst = luma + 4 * (r / 4) * ls + 4 * (r % 4);
      const int32_t mask = mb->mask4x4[k];
      const int32_t mode = mb->mode_cache[kScan4x4Cache[k]];
      if (mode < 0 || mode > 8 || (mode != 2 && Refused(mask, kNeeded[mode]))) {
        QZ264D_LOG_WARNING(dec, "intra_mb_reconstrut : intra 4x4 predict mode error!\n");
        return IQZ264D_WARN_INTRA4x4_MODE;
      }
      // DC gets the full mask to know which sides it can average; the other modes are only told
      // whether the top right samples exist.
      kt.pred4x4[mode](dst, ls, mode == 2 ? mask : (mask & kAvailTopRight));
      if ((cur->coded_mask & (1u << k)) != 0) {
        kt.idct4x4_add(dst, mb->p_residual + 16 * k, ls);
      }
    }
  }
  static const int32_t kChromaNeeded[4] = {0, kAvailLeft, kAvailTop,
                                           kAvailLeft | kAvailTop | kAvailTopLeft};
  uint8_t* cb = mb_cb(dec);
  uint8_t* cr = mb_cr(dec);
  const int32_t cmode = mb->chroma_mode;
  const int32_t cs = dec->geo.chroma_stride;
  // Chroma numbers its modes differently from 16x16 luma: DC is 0 here. Luma is complete by now,
  // so a refusal below leaves only chroma undone.
  if (cmode == 0) {
    kt.pred_chroma[kDcChromaSlot[lt]](cb, cr, cs);
  } else if (Refused(avail, kChromaNeeded[cmode])) {
    QZ264D_LOG_ERROR(dec, "intra_mb_reconstrut : chroma predict mode error!\n");
    return IQZ264D_ERR_BITSTREAM;
  } else {
    kt.pred_chroma[cmode](cb, cr, cs);
  }
  AddChromaResidual(dec, cb, cr);
  return IQZ264D_OK;
}

void put_pcm_samples(QZ264D_Decoder* dec, const uint8_t* src) {
  const int32_t ls = dec->geo.luma_stride;
  const int32_t cs = dec->geo.chroma_stride;
  uint8_t* luma = mb_luma(dec);
  for (int32_t y = 0; y < 16; ++y) {
    std::memcpy(luma + y * ls, src + 16 * y, 16);
  }
  uint8_t* cb = mb_cb(dec);
  uint8_t* cr = mb_cr(dec);
  for (int32_t y = 0; y < 8; ++y) {
    std::memcpy(cb + y * cs, src + 256 + 8 * y, 8);
    std::memcpy(cr + y * cs, src + 320 + 8 * y, 8);
  }
}

uint32_t decode_intra_pcm(QZ264D_Decoder* dec, BitReader* br) {
  // Alignment comes before the length test, so padding bits are not counted as sample data. On
  // failure no sample is written.
  bs_byte_align(br);
  if (bs_bits_left(br) < static_cast<uint32_t>(kPcmBytes * 8)) {
    QZ264D_LOG_ERROR(dec, "decode_intra_pcm : pcm samples exceed the slice data!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The position is on a byte boundary here, so the shift loses nothing. The copy has to come
  // before bs_skip moves past the samples.
  put_pcm_samples(dec, br->data + (br->pos >> 3));
  bs_skip(br, kPcmBytes * 8);
  return IQZ264D_OK;
}

}  // namespace qz264d
