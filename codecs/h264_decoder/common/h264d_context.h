// The decoder object behind an IQZ264D_HANDLE: the caller's functions, the
// memory manager, the parameter-set table, the slice and picture state, the
// macroblock layer and the kernel table. One object per stream, used by one
// thread at a time.
#ifndef CODECS_H264_DECODER_COMMON_H264D_CONTEXT_H
#define CODECS_H264_DECODER_COMMON_H264D_CONTEXT_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_types.h"
#include "codecs/h264_decoder/interface/iqz264d.h"

namespace qz264d {

constexpr uint32_t kHandleWord = 0x11335577u;
constexpr int32_t kMmBlockCount = 512;
constexpr uint32_t kAlign = 16;

// Every block of a decoder (except the decoder object) comes from here: the
// caller's functions, 16-byte aligned, zero-filled and recorded so that
// delete can release everything at once.
struct QZ264D_MM {
  void* user;
  int32_t enabled;          // 0 after the first failed allocation
  int32_t count;            // successful allocations
  void* blocks[kMmBlockCount];
  QZ264D_MallocFxn malloc_fxn;
  QZ264D_FreeFxn free_fxn;
};

// Dequantisation tables: per list, 52 QP rows of 16 (4x4) or 64 (8x8)
// scales in column order.
struct DequantTables {
  int32_t weights4x4[6][16];
  int32_t weights8x8[2][64];
  uint32_t table4x4[6][52][16];
  uint32_t table8x8[2][52][64];
  const uint32_t* rows[8];  // first row of each table; the row of QP is rows[i] + QP * size
};

// Picture geometry of the active sequence.
struct Geometry {
  int32_t mb_width;
  int32_t mb_height;
  int32_t mb_count;
  int32_t width;           // luma samples
  int32_t height;
  int32_t luma_stride;     // width + 64
  int32_t chroma_stride;   // width / 2 + 32
};

}  // namespace qz264d

struct QZ264D_Decoder {
  uint32_t handle_word;
  void* user;
  QZ264D_LogFxn log;
  qz264d::QZ264D_MM mm;
  qz264d::BitReader* bs;
  qz264d::CommonState* common;
  qz264d::Dpb* dpb;
  QZ264D_MbStat* mb_stat;

  // Parameter sets: records are allocated on first use of their id and kept;
  // a unit is parsed into the scratch record and copied in only when valid.
  qz264d::Sps* sps_list[qz264d::kMaxSpsCount];
  qz264d::Pps* pps_list[qz264d::kMaxPpsCount];
  qz264d::Sps* active_sps;
  qz264d::Pps* active_pps;
  qz264d::Sps scratch_sps;
  qz264d::Pps scratch_pps;
  int32_t sps_received;
  int32_t pps_received;

  // Slice state.
  qz264d::SliceHeader sh;
  int32_t slice_type;       // kSliceP or kSliceI
  int32_t cabac_init_idc;
  int32_t slice_qp_delta;
  int32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
  int32_t slice_qp;
  int32_t slices_in_picture;
  int64_t picture_counter;
  int32_t cur_mb;           // -1 before the first macroblock of a picture
  int32_t end_of_prev_slice;
  int32_t first_mb_of_slice;

  // Sequence set-up in force.
  qz264d::Geometry geo;
  int32_t store_num_ref_frames;  // num_ref_frames the store was built for
  int32_t configured;            // a store has been built

  // Reference list 0.
  qz264d::PictureRecord* ref_list0[qz264d::kRefListSize];
  int32_t num_ref_idx_active[2];
  int32_t ref_list0_len;         // entries after initialisation

  QZ264D_KernelTable kt;
  qz264d::DequantTables dq;
  qz264d::MbContext mb;
  qz264d::MbRecord* mb_records;
  uint8_t* slice_group_map;

  QZ264D_OutArgs out_template;
  int32_t wait_state;

  // RBSP copy of the unit being decoded (emulation-prevention bytes removed,
  // zero-padded).
  uint8_t* rbsp;
  uint32_t rbsp_capacity;
};

#endif  // CODECS_H264_DECODER_COMMON_H264D_CONTEXT_H
