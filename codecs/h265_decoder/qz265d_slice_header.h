// The slice segment header (H.265 7.3.6.1): parsed into the decoder's one
// slice header record, checked against the active parameter sets, and at
// the first slice segment of a picture the start of the new picture (POC,
// reference picture sets and lists, picture slot, geometry). A dependent
// slice segment keeps the fields of the independent segment before it.
// Slice data is not read here; it starts at the next byte boundary.
#ifndef CODECS_H265_DECODER_QZ265D_SLICE_HEADER_H
#define CODECS_H265_DECODER_QZ265D_SLICE_HEADER_H

#include <cstdint>

#include "codecs/h265_decoder/qz265d_bit_reader.h"
#include "codecs/h265_decoder/qz265d_param_sets.h"
#include "codecs/h265_decoder/qz265d_ref_pics.h"

struct QZ265D_DecObj;
struct QZ265D_NalHeader;

enum { kQz265dSliceB = 0, kQz265dSliceP = 1, kQz265dSliceI = 2 };

// Explicit weighted prediction of one reference list (pred_weight_table).
struct QZ265D_PredWeights {
  int16_t LumaWeight[kQz265dMaxRefIdx + 1];
  int16_t LumaOffset[kQz265dMaxRefIdx + 1];
  int16_t ChromaWeight[kQz265dMaxRefIdx + 1][2];
  int16_t ChromaOffset[kQz265dMaxRefIdx + 1][2];
  uint8_t luma_weight_flag[kQz265dMaxRefIdx + 1];
  uint8_t chroma_weight_flag[kQz265dMaxRefIdx + 1];
};

struct QZ265D_SliceHeader {
  uint32_t first_slice_segment_in_pic_flag;
  uint32_t no_output_of_prior_pics_flag;
  uint32_t slice_pic_parameter_set_id;
  uint32_t dependent_slice_segment_flag;
  uint32_t slice_segment_address;
  uint32_t slice_type;
  uint32_t pic_output_flag;
  uint32_t colour_plane_id;
  uint32_t slice_pic_order_cnt_lsb;
  uint32_t short_term_ref_pic_set_sps_flag;
  uint32_t short_term_ref_pic_set_idx;
  const QZ265D_ShortTermRps* stRps;  // the chosen short-term set (an SPS array entry)
  uint32_t num_long_term_sps;
  uint32_t num_long_term_pics;
  uint32_t lt_idx_sps[kQz265dMaxLongTerm];
  uint32_t delta_poc_msb_present_flag[kQz265dMaxLongTerm];
  uint32_t delta_poc_msb_cycle_lt[kQz265dMaxLongTerm];
  uint32_t poc_lsb_lt[kQz265dMaxLongTerm];
  uint32_t used_by_curr_pic_lt_flag[kQz265dMaxLongTerm];
  uint32_t slice_temporal_mvp_enabled_flag;
  uint32_t slice_sao_luma_flag;
  uint32_t slice_sao_chroma_flag;
  uint32_t num_ref_idx_active_override_flag;
  uint32_t num_ref_idx_l0_active;
  uint32_t num_ref_idx_l1_active;
  uint32_t ref_pic_list_modification_flag_l0;
  uint32_t ref_pic_list_modification_flag_l1;
  uint32_t list_entry_l0[kQz265dMaxRefIdx + 1];
  uint32_t list_entry_l1[kQz265dMaxRefIdx + 1];
  uint32_t mvd_l1_zero_flag;
  uint32_t cabac_init_flag;
  uint32_t collocated_from_l0_flag;
  uint32_t collocated_ref_idx;
  uint32_t luma_log2_weight_denom;
  int32_t ChromaLog2WeightDenom;
  QZ265D_PredWeights weights[2];
  uint32_t MaxNumMergeCand;
  int32_t slice_qp_delta;
  int32_t slice_cb_qp_offset;
  int32_t slice_cr_qp_offset;
  int32_t slice_act_y_qp_offset;
  int32_t slice_act_cb_qp_offset;
  int32_t slice_act_cr_qp_offset;
  uint32_t cu_chroma_qp_offset_enabled_flag;
  uint8_t deblocking_filter_override_flag;
  uint8_t slice_deblocking_filter_disabled_flag;
  int32_t slice_beta_offset;  // slice_beta_offset_div2 * 2
  int32_t slice_tc_offset;    // slice_tc_offset_div2 * 2
  uint8_t slice_loop_filter_across_slices_enabled_flag;
  uint32_t num_entry_point_offsets;
  uint32_t offset_len;
  uint32_t entry_point_offset_minus1;  // only the last one is kept
  uint32_t slice_segment_header_extension_length;
  int8_t SliceQpY;
  uint32_t use_integer_mv_flag;
  uint32_t NumPicTotalCurr;
  int32_t SliceAddrRs;  // address of the first CTU of the independent segment
};

// Parses one slice segment header. The restore flag copies the saved NAL
// unit header back first (the re-parse path of the collecting driver).
uint32_t DecodeSliceHeader(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                           int32_t restoreNalHeader, int32_t reserved);
uint32_t DecodeSliceAddress(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                            const QZ265D_NalHeader* nal);
// Reads first_slice_segment_in_pic_flag and the address part only; answers
// dependent_slice_segment_flag (0 or 1) or an error of DecodeSliceAddress.
uint32_t PeekSliceHeader(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh);
uint32_t DecodeSliceBody(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_SliceHeader* sh,
                         const QZ265D_NalHeader* nal, int32_t* picOrderCntVal);

#endif  // CODECS_H265_DECODER_QZ265D_SLICE_HEADER_H
