/*
 * Moves macroblock state between the per-picture records and a working context whose caches hold
 * the current macroblock with a border of neighbour values. mb_update selects the record and loads
 * the border, decoding fills the caches, and mb_save writes the results back for later
 * macroblocks, so it must run before the next mb_update. When intra prediction is constrained,
 * constrained_intra_pred_mb_update narrows availability after mb_update. mb_init and block_init
 * prepare the buffer and partition geometry beforehand.
 */
#include "codecs/h264_decoder/macroblock/mb_state.h"

#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"

namespace qz264d {

// Cache position of each 4x4 block in coding order. Rows are 16 entries apart and the grid starts
// at 24, so the left neighbour is at -1 and the upper one at -16. Block 6 lies in row 1, column 2:
// 24 + 16 + 2 = 42.
const uint8_t kScan4x4Cache[16] = {24, 25, 40, 41, 26, 27, 42, 43,
                                   56, 57, 72, 73, 58, 59, 74, 75};
// Coding order to raster order: block 4 is the third block of the top row, raster 2.
const uint8_t kBlockToRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

namespace {

// Room for 256 luma and 2 x 64 chroma coefficients, 768 bytes.
constexpr uint32_t kResidualBytes = 384 * sizeof(int16_t);

// A record with defined values in every field, so that code following a neighbour pointer need not
// test for null.
MbRecord MakeInvalid(uint16_t cbp) {
  MbRecord r;
  std::memset(&r, 0, sizeof(r));
  r.type = kMbUnavailable;
  r.qp = -1;
  r.qpc_cb = -1;
  r.qpc_cr = -1;
  for (int32_t i = 0; i < 4; ++i) {
    r.ref_idx[i] = kCacheRefUnavailable;
    r.ref_pic[i] = kCacheRefUnavailable;
  }
  for (int32_t i = 0; i < 16; ++i) {
    r.intra_modes[i] = -1;
  }
  r.cbp = cbp;
  return r;
}

inline void SetMv(int16_t* dst, const int16_t* src) {
  dst[0] = src[0];
  dst[1] = src[1];
}

inline void ClearMv(int16_t* dst) {
  dst[0] = 0;
  dst[1] = 0;
}

// Copies the right column of the left macroblock into the entries just before each luma row.
// References are held per 8x8 quadrant, so rows 0 and 1 take quadrant 1, and rows 2 and 3 take
// quadrant 3.
void LoadLeft(MbContext* mb, const MbRecord* a, bool available) {
  static const uint8_t kRows[4] = {23, 39, 55, 71};
  for (int32_t r = 0; r < 4; ++r) {
    const int32_t idx = kRows[r];
    const int32_t raster = 4 * r + 3;
    if (available) {
      mb->mode_cache[idx] = a->intra_modes[raster];
      mb->ref_cache[idx] = a->ref_idx[r < 2 ? 1 : 3];
      SetMv(mb->mv_cache[idx], a->mv[raster]);
      SetMv(mb->mvd_cache[idx], a->mvd[raster]);
      mb->nnz_cache[idx] = a->nnz_luma[raster];
    } else {
      // The border must be overwritten even without a neighbour, or values from the previous
      // macroblock would remain.
      mb->mode_cache[idx] = -1;
      mb->ref_cache[idx] = kCacheRefUnavailable;
      ClearMv(mb->mv_cache[idx]);
      ClearMv(mb->mvd_cache[idx]);
      mb->nnz_cache[idx] = kNnzUnavailable;
    }
  }
  // Right column of each 2x2 chroma group: counts 1 and 3 for Cb, 5 and 7 for Cr.
  mb->nnz_cache[19] = available ? a->nnz_chroma[1] : kNnzUnavailable;
  mb->nnz_cache[35] = available ? a->nnz_chroma[3] : kNnzUnavailable;
  mb->nnz_cache[67] = available ? a->nnz_chroma[5] : kNnzUnavailable;
  mb->nnz_cache[83] = available ? a->nnz_chroma[7] : kNnzUnavailable;
}

// Copies the bottom row of the macroblock above into entries 8 to 11. Column 2, for example, takes
// block 14 and quadrant 3 into entry 10.
void LoadTop(MbContext* mb, const MbRecord* b, bool available) {
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t idx = 8 + c;
    const int32_t raster = 12 + c;
    if (available) {
      mb->mode_cache[idx] = b->intra_modes[raster];
      mb->ref_cache[idx] = b->ref_idx[c < 2 ? 2 : 3];
      SetMv(mb->mv_cache[idx], b->mv[raster]);
      SetMv(mb->mvd_cache[idx], b->mvd[raster]);
      mb->nnz_cache[idx] = b->nnz_luma[raster];
    } else {
      mb->mode_cache[idx] = -1;
      mb->ref_cache[idx] = kCacheRefUnavailable;
      ClearMv(mb->mv_cache[idx]);
      ClearMv(mb->mvd_cache[idx]);
      mb->nnz_cache[idx] = kNnzUnavailable;
    }
  }
  mb->nnz_cache[4] = available ? b->nnz_chroma[2] : kNnzUnavailable;
  mb->nnz_cache[5] = available ? b->nnz_chroma[3] : kNnzUnavailable;
  mb->nnz_cache[52] = available ? b->nnz_chroma[6] : kNnzUnavailable;
  mb->nnz_cache[53] = available ? b->nnz_chroma[7] : kNnzUnavailable;
}

// Example for x = 8, y = 4: block4x4 is 6, the luma offset is 4 strides + 8, and the chroma
// offset, at half resolution, is 2 strides + 4.
void FillPartition(PartitionDesc* d, int32_t x, int32_t y, int32_t b8, int32_t w, int32_t h,
                   int32_t group, int32_t chroma, int32_t luma_stride, int32_t chroma_stride) {
  d->x = static_cast<uint8_t>(x);
  d->y = static_cast<uint8_t>(y);
  d->block8x8 = static_cast<uint8_t>(b8);
  d->block4x4 = static_cast<uint8_t>((y / 4) * 4 + x / 4);
  d->luma_offset = y * luma_stride + x;
  d->chroma_offset = (y / 2) * chroma_stride + x / 2;
  d->width = w;
  d->height = h;
  d->luma_group = group;
  d->chroma_index = chroma;
}

}  // namespace

// mb_update points missing neighbours here through a const_cast, so nothing may write through
// those pointers: the objects are const and shared.
const MbRecord invalid_intra_neighbor = MakeInvalid(0x1CF);
const MbRecord invalid_inter_neighbor = MakeInvalid(0);

uint32_t mb_init(QZ264D_Decoder* dec) {
  dec->mb.p_residual = static_cast<int16_t*>(mm_malloc(&dec->mm, kResidualBytes, kAlign));
  if (dec->mb.p_residual == nullptr) {
    QZ264D_LOG_ERROR(dec, "mb_init : p_residual malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  return IQZ264D_OK;
}

void mb_reset(QZ264D_Decoder* dec) { dec->cur_mb = -1; }

// The strides are built into the offsets, so this has to run again whenever the picture geometry
// changes. The group argument is 0 for 16x16, 1 for the other sizes down to 8x8 and 2 below that;
// the chroma index follows the width: 16, 8 or 4 gives 0, 1 or 2.
void block_init(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  const int32_t ls = dec->geo.luma_stride;
  const int32_t cs = dec->geo.chroma_stride;
  FillPartition(&mb->part16x16[0], 0, 0, 0, 16, 16, 0, 0, ls, cs);
  FillPartition(&mb->part16x8[0], 0, 0, 0, 16, 8, 1, 0, ls, cs);
  FillPartition(&mb->part16x8[1], 0, 8, 2, 16, 8, 1, 0, ls, cs);
  FillPartition(&mb->part8x16[0], 0, 0, 0, 8, 16, 1, 1, ls, cs);
  FillPartition(&mb->part8x16[1], 8, 0, 1, 8, 16, 1, 1, ls, cs);
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t bx = 8 * (b % 2);
    const int32_t by = 8 * (b / 2);
    FillPartition(&mb->part8x8[b], bx, by, b, 8, 8, 1, 1, ls, cs);
    FillPartition(&mb->part8x4[b][0], bx, by, b, 8, 4, 2, 1, ls, cs);
    FillPartition(&mb->part8x4[b][1], bx, by + 4, b, 8, 4, 2, 1, ls, cs);
    FillPartition(&mb->part4x8[b][0], bx, by, b, 4, 8, 2, 2, ls, cs);
    FillPartition(&mb->part4x8[b][1], bx + 4, by, b, 4, 8, 2, 2, ls, cs);
    FillPartition(&mb->part4x4[b][0], bx, by, b, 4, 4, 2, 2, ls, cs);
    FillPartition(&mb->part4x4[b][1], bx + 4, by, b, 4, 4, 2, 2, ls, cs);
    FillPartition(&mb->part4x4[b][2], bx, by + 4, b, 4, 4, 2, 2, ls, cs);
    FillPartition(&mb->part4x4[b][3], bx + 4, by + 4, b, 4, 4, 2, 2, ls, cs);
  }
}

// Works out, for each block, which of its four neighbours can be used for intra prediction.
// Neighbours inside the macroblock count once they precede the block in coding order; the others
// follow mb->avail. With only the left macroblock available, blocks 0 and 1 get just the left
// flag, while block 2 gets all four.
void derive_block_masks(MbContext* mb) {
  const int32_t avail = static_cast<int32_t>(mb->avail);
  const bool left = (avail & kAvailLeft) != 0;
  const bool top = (avail & kAvailTop) != 0;
  const int32_t b0 = (avail & (kAvailLeft | kAvailTop | kAvailTopLeft)) | (top ? kAvailTopRight : 0);
  const int32_t b1 = kAvailLeft | (avail & kAvailTopRight) | (top ? kAvailTop | kAvailTopLeft : 0);
  const int32_t b2 = left ? 15 : (kAvailTop | kAvailTopRight);
  // The upper right neighbour of block 3 lies in the macroblock to the right, which is not decoded
  // yet.
  const int32_t b3 = kAvailLeft | kAvailTop | kAvailTopLeft;
  mb->mask8x8[0] = b0;
  mb->mask8x8[1] = b1;
  mb->mask8x8[2] = b2;
  mb->mask8x8[3] = b3;
  // Blocks 1 and 4 touch only the macroblock above, so all their outer neighbours come and go
  // together.
  const int32_t top_row = top ? 15 : kAvailLeft;
  mb->mask4x4[0] = b0;
  mb->mask4x4[1] = top_row;
  mb->mask4x4[4] = top_row;
  mb->mask4x4[2] = b2;
  mb->mask4x4[8] = b2;
  mb->mask4x4[10] = b2;
  mb->mask4x4[5] = b1;
  // These blocks have all four neighbours inside the macroblock and already decoded.
  mb->mask4x4[6] = 15;
  mb->mask4x4[9] = 15;
  mb->mask4x4[12] = 15;
  mb->mask4x4[14] = 15;
  // The upper right neighbour of these blocks comes later in coding order or lies to the right, so
  // that flag is never set.
  mb->mask4x4[3] = b3;
  mb->mask4x4[7] = b3;
  mb->mask4x4[11] = b3;
  mb->mask4x4[13] = b3;
  mb->mask4x4[15] = b3;
}

// A neighbour is usable only if it lies inside the picture and its address is not below the
// slice's first. With width 10, first 5 and address 15, the left (14), upper (5) and upper right
// (6) count, but the upper left (4) belongs to an earlier slice.
void mb_update(QZ264D_Decoder* dec, int32_t addr) {
  MbContext* mb = &dec->mb;
  const int32_t w = dec->geo.mb_width;
  const int32_t first = dec->first_mb_of_slice;
  mb->mb_addr = addr;
  mb->mb_x = addr % w;
  mb->mb_y = addr / w;
  if (addr == first) {
    mb->qp_change = 0;
    mb->qp_pred = dec->slice_qp;
  } else {
    // mb->qp still holds the previous macroblock's final QP, and qp_pred the QP before it, so the
    // difference is the change that macroblock made. Both must be read before parsing updates
    // mb->qp.
    mb->qp_change = mb->qp - mb->qp_pred;
    mb->qp_pred = mb->qp;
  }
  MbRecord* cur = &dec->mb_records[addr];
  mb->cur = cur;
  // The record may hold values from an earlier picture, and paths such as decode_skip_mb do not
  // set this flag.
  cur->transform_8x8 = 0;
  mb->avail = 0;
  for (int32_t r = 1; r <= 4; ++r) {
    // The column right of the grid belongs to a macroblock not yet decoded, so it must never look
    // usable.
    mb->ref_cache[16 * r + 12] = kCacheRefUnavailable;
    ClearMv(mb->mv_cache[16 * r + 12]);
  }

  // Without the column test, column 0 would take the last macroblock of an earlier row as its
  // neighbour.
  const bool has_d = mb->mb_x > 0 && addr - w - 1 >= first;
  if (has_d) {
    mb->top_left = &dec->mb_records[addr - w - 1];
    mb->avail |= kAvailTopLeft;
    // Entry 7 is diagonally above the grid's start at 24; it takes the neighbour's bottom right
    // quadrant and block.
    mb->ref_cache[7] = mb->top_left->ref_idx[3];
    SetMv(mb->mv_cache[7], mb->top_left->mv[15]);
  } else {
    mb->top_left = const_cast<MbRecord*>(&invalid_intra_neighbor);
    mb->ref_cache[7] = kCacheRefUnavailable;
    ClearMv(mb->mv_cache[7]);
  }

  const bool has_a = mb->mb_x > 0 && addr - 1 >= first;
  mb->left = has_a ? &dec->mb_records[addr - 1] : const_cast<MbRecord*>(&invalid_intra_neighbor);
  if (has_a) {
    mb->avail |= kAvailLeft;
  }
  LoadLeft(mb, mb->left, has_a);

  const bool has_c = mb->mb_x < w - 1 && addr - w + 1 >= first;
  if (has_c) {
    mb->top_right = &dec->mb_records[addr - w + 1];
    mb->avail |= kAvailTopRight;
    // Entry 12 follows the upper row and takes the neighbour's bottom left corner: quadrant 2,
    // block 12.
    mb->ref_cache[12] = mb->top_right->ref_idx[2];
    SetMv(mb->mv_cache[12], mb->top_right->mv[12]);
  } else {
    mb->top_right = const_cast<MbRecord*>(&invalid_intra_neighbor);
    mb->ref_cache[12] = kCacheRefUnavailable;
    ClearMv(mb->mv_cache[12]);
  }

  // No column test is needed, and in the top row addr - w is negative, so it is below any first
  // address.
  const bool has_b = addr - w >= first;
  mb->top = has_b ? &dec->mb_records[addr - w] : const_cast<MbRecord*>(&invalid_intra_neighbor);
  if (has_b) {
    mb->avail |= kAvailTop;
  }
  LoadTop(mb, mb->top, has_b);

  // Kept before constrained intra prediction can clear bits, because mb_save stores this
  // unrestricted value.
  mb->avail_saved = mb->avail;
  derive_block_masks(mb);
}

// Withdraws neighbours of a type above 3 from intra prediction only. Their cached references,
// vectors and counts stay, as do the left and top pointers. The availability bit is tested first,
// so the record for a missing neighbour is never judged by its type.
void constrained_intra_pred_mb_update(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  if ((mb->avail & kAvailLeft) != 0 && mb->left->type > 3) {
    mb->avail &= ~static_cast<uint32_t>(kAvailLeft);
    mb->mode_cache[23] = -1;
    mb->mode_cache[39] = -1;
    mb->mode_cache[55] = -1;
    mb->mode_cache[71] = -1;
  }
  if ((mb->avail & kAvailTop) != 0 && mb->top->type > 3) {
    mb->avail &= ~static_cast<uint32_t>(kAvailTop);
    for (int32_t i = 8; i < 12; ++i) {
      mb->mode_cache[i] = -1;
    }
  }
  if ((mb->avail & kAvailTopLeft) != 0 && mb->top_left->type > 3) {
    mb->avail &= ~static_cast<uint32_t>(kAvailTopLeft);
    mb->top_left = const_cast<MbRecord*>(&invalid_intra_neighbor);
  }
  if ((mb->avail & kAvailTopRight) != 0 && mb->top_right->type > 3) {
    mb->avail &= ~static_cast<uint32_t>(kAvailTopRight);
    mb->top_right = const_cast<MbRecord*>(&invalid_intra_neighbor);
  }
  // The masks from mb_update were based on the wider availability and would still admit the
  // neighbours just removed.
  derive_block_masks(mb);
}

void mb_save(QZ264D_Decoder* dec) {
  MbContext* mb = &dec->mb;
  MbRecord* cur = mb->cur;
  cur->avail = static_cast<uint8_t>(mb->avail_saved);
  cur->cbp = static_cast<uint16_t>(mb->cbp);
  // finish_pcm_mb has already recorded QP 0 and its chroma QPs; copying mb->qp would overwrite
  // them.
  if (cur->type != kMbIPCM) {
    cur->qp = static_cast<int8_t>(mb->qp);
    cur->qpc_cb = mb->qpc_cb;
    cur->qpc_cr = mb->qpc_cr;
  }
  if (cur->type == kMbINxN) {
    for (int32_t r = 0; r < 4; ++r) {
      for (int32_t c = 0; c < 4; ++c) {
        cur->intra_modes[4 * r + c] = mb->mode_cache[24 + 16 * r + c];
      }
    }
  } else {
    // Mode 2 is DC, the value H.264 prescribes when a neighbour is not coded as 4x4 or 8x8 intra.
    // The memset relies on one-byte elements.
    std::memset(cur->intra_modes, 2, sizeof(cur->intra_modes));
  }
  // Clears motion so that neighbours do not predict from values left in the record earlier.
  if (IsIntraType(cur->type)) {
    for (int32_t i = 0; i < 4; ++i) {
      cur->ref_idx[i] = -1;
      cur->ref_pic[i] = -1;
    }
    std::memset(cur->mv, 0, sizeof(cur->mv));
    cur->has_sub_partitions = 0;
  }
  if (dec->active_pps->entropy_coding_mode_flag != 0) {
    cur->chroma_mode = IsIntraType(cur->type) && cur->type != kMbIPCM
                           ? static_cast<uint8_t>(mb->chroma_mode)
                           : 0;
    // These types carry no vector differences, so zeros must replace whatever the record held.
    // Both fields are maintained only when entropy_coding_mode_flag is set.
    if (IsIntraType(cur->type) || cur->type == kMbPSkip) {
      std::memset(cur->mvd, 0, sizeof(cur->mvd));
    }
  }
  // Stored per macroblock because slices of one picture can differ. The syntax elements hold half
  // the offset: 3 becomes 6.
  cur->filter_idc = dec->disable_deblocking_filter_idc;
  cur->filter_offset_a = dec->slice_alpha_c0_offset_div2 * 2;
  cur->filter_offset_b = dec->slice_beta_offset_div2 * 2;
}

}  // namespace qz264d
